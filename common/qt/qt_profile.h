#pragma once
// The profile in an INI file of the user, ~/.config/Norvane/<program>.ini,
// with the sections and value names the programs always used.

#include <QSettings>

#include <optional>
#include <string>
#include <string_view>

#include "common/profile.h"

namespace common {

inline constexpr std::string_view kCompanyName = "Norvane";

class QtProfile : public Profile {
 public:
  // A file that is not a regular file (a FIFO, on which reading would wait
  // for ever; a device; a folder) is not opened at all: the profile then
  // holds the defaults in memory and writes nothing.
  explicit QtProfile(std::string_view program);

  // False when the file exists but cannot be read or parsed, or is not a
  // regular file: writing over it at exit would lose what it holds.
  bool IsUsable() const { return refused_.empty() && settings_->status() == QSettings::NoError; }
  // Why the file was not opened ("a pipe, not a file"), or empty.
  const std::string& Refusal() const { return refused_; }
  std::string FileName() const;

  int GetInt(std::string_view section, std::string_view key, int defaultValue) override;
  std::string GetString(std::string_view section, std::string_view key, std::string_view defaultValue) override;
  void WriteInt(std::string_view section, std::string_view key, int value) override;
  void WriteString(std::string_view section, std::string_view key, std::string_view value) override;
  bool Sync() override;

 private:
  std::string path_;
  std::string refused_;
  std::optional<QSettings> settings_;  // none when refused
  MemoryProfile memory_;                // the values of a refused file's run
};

}  // namespace common
