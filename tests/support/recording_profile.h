#pragma once
// A memory profile that remembers every call in order, so that a test can
// compare the sequence of reads and writes with the layout of the profile,
// count them to see that settings are read and written once, and make the
// final Sync fail.

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "common/profile.h"

namespace testsupport {

enum class Call { kGetInt, kGetString, kWriteInt, kWriteString };

struct Access {
  Call call;
  std::string section;
  std::string key;
  friend bool operator==(const Access&, const Access&) = default;
};

std::ostream& operator<<(std::ostream& out, const Access& a);

class RecordingProfile : public common::MemoryProfile {
 public:
  int GetInt(std::string_view section, std::string_view key, int defaultValue) override;
  std::string GetString(std::string_view section, std::string_view key, std::string_view defaultValue) override;
  void WriteInt(std::string_view section, std::string_view key, int value) override;
  void WriteString(std::string_view section, std::string_view key, std::string_view value) override;
  bool Sync() override;

  int ReadCount() const;
  int WriteCount() const;

  std::vector<Access> calls;
  int syncs = 0;
  bool syncResult = true;

 private:
  void Note(Call call, std::string_view section, std::string_view key);
};

}  // namespace testsupport
