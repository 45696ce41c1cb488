#pragma once
// The profile in an INI file of the user, ~/.config/Norvane/<program>.ini,
// with the sections and value names the programs always used.

#include <QSettings>

#include <string>
#include <string_view>

#include "common/profile.h"

namespace common {

inline constexpr std::string_view kCompanyName = "Norvane";

class QtProfile : public Profile {
 public:
  explicit QtProfile(std::string_view program);

  // False when the file exists but cannot be read or parsed: writing over it
  // at exit would lose what it holds.
  bool IsUsable() const { return settings_.status() == QSettings::NoError; }
  std::string FileName() const;

  int GetInt(std::string_view section, std::string_view key, int defaultValue) override;
  std::string GetString(std::string_view section, std::string_view key, std::string_view defaultValue) override;
  void WriteInt(std::string_view section, std::string_view key, int value) override;
  void WriteString(std::string_view section, std::string_view key, std::string_view value) override;
  bool Sync() override;

 private:
  QSettings settings_;
};

}  // namespace common
