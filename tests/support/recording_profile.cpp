/*
 * Notes each read and write before passing it on to the memory profile, so the list holds the
 * calls in the order they were made, values left out. The counts are worked out from that list on
 * demand, so a test that clears it starts them again from zero. Sync is answered here from
 * syncResult and does not reach the base class.
 */
#include "tests/support/recording_profile.h"

#include <algorithm>
#include <ostream>

namespace testsupport {

std::ostream& operator<<(std::ostream& out, const Access& a) {
  // The call's number is the index, so the names must stay in the order of the enumerators of
  // Call.
  static constexpr const char* kNames[] = {"GetInt", "GetString", "WriteInt", "WriteString"};
  return out << kNames[static_cast<int>(a.call)] << "(\"" << a.section << "\", \"" << a.key << "\")";
}

int RecordingProfile::GetInt(std::string_view section, std::string_view key, int defaultValue) {
  Note(Call::kGetInt, section, key);
  return MemoryProfile::GetInt(section, key, defaultValue);
}

std::string RecordingProfile::GetString(std::string_view section, std::string_view key,
                                        std::string_view defaultValue) {
  Note(Call::kGetString, section, key);
  return MemoryProfile::GetString(section, key, defaultValue);
}

void RecordingProfile::WriteInt(std::string_view section, std::string_view key, int value) {
  Note(Call::kWriteInt, section, key);
  MemoryProfile::WriteInt(section, key, value);
}

void RecordingProfile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  Note(Call::kWriteString, section, key);
  MemoryProfile::WriteString(section, key, value);
}

bool RecordingProfile::Sync() {
  // Counted even when the result is false, and kept apart from the list.
  ++syncs;
  return syncResult;
}

int RecordingProfile::ReadCount() const {
  return static_cast<int>(std::count_if(calls.begin(), calls.end(), [](const Access& a) {
    return a.call == Call::kGetInt || a.call == Call::kGetString;
  }));
}

int RecordingProfile::WriteCount() const {
  return static_cast<int>(std::count_if(calls.begin(), calls.end(), [](const Access& a) {
    return a.call == Call::kWriteInt || a.call == Call::kWriteString;
  }));
}

void RecordingProfile::Note(Call call, std::string_view section, std::string_view key) {
  calls.push_back({call, std::string(section), std::string(key)});
}

}  // namespace testsupport
