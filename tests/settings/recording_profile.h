/*
 * Logs the calls made on a profile and passes them on to MemoryProfile, which still keeps the
 * values. Each override calls Note before the base method, so calls holds reads and writes in the
 * order they were made. Sync is only counted, and its result can be set by the test.
 */
#pragma once
// A memory profile that remembers every call in order, so that a test can
// compare the sequence of reads and writes with the layout of the profile.

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/profile.h"

namespace tessel::settings_test {

// The order must match kNames in the output operator, which uses the value as an index.
enum class Call { kGetInt, kGetString, kWriteInt, kWriteString };

// Holds where a call went, not the value written or the default passed.
struct Access {
  Call call;
  std::string section;
  std::string key;
  friend bool operator==(const Access&, const Access&) = default;
};

// Makes a failed comparison of call lists readable in GoogleTest's output.
inline std::ostream& operator<<(std::ostream& out, const Access& a) {
  static constexpr const char* kNames[] = {"GetInt", "GetString", "WriteInt", "WriteString"};
  return out << kNames[static_cast<int>(a.call)] << "(\"" << a.section << "\", \"" << a.key << "\")";
}

class RecordingProfile : public common::MemoryProfile {
 public:
  int GetInt(std::string_view section, std::string_view key, int defaultValue) override {
    Note(Call::kGetInt, section, key);
    return MemoryProfile::GetInt(section, key, defaultValue);
  }
  std::string GetString(std::string_view section, std::string_view key, std::string_view defaultValue) override {
    Note(Call::kGetString, section, key);
    return MemoryProfile::GetString(section, key, defaultValue);
  }
  void WriteInt(std::string_view section, std::string_view key, int value) override {
    Note(Call::kWriteInt, section, key);
    MemoryProfile::WriteInt(section, key, value);
  }
  void WriteString(std::string_view section, std::string_view key, std::string_view value) override {
    Note(Call::kWriteString, section, key);
    MemoryProfile::WriteString(section, key, value);
  }
  // Leaves no entry in calls, so a count of calls covers values only.
  bool Sync() override {
    ++syncs;
    return syncResult;
  }

  std::vector<Access> calls;
  int syncs = 0;
  // Set to false to play a profile that cannot store its values.
  bool syncResult = true;

 private:
  // Copies the texts, because the views may end with the call.
  void Note(Call call, std::string_view section, std::string_view key) {
    calls.push_back({call, std::string(section), std::string(key)});
  }
};

}  // namespace tessel::settings_test
