#pragma once
// The editor's settings file read without Qt: the INI form that QSettings
// writes (and reads back) for the editor's profile, so that tessel-cli finds
// in it exactly the texts the editor finds. Only reading is needed here; what
// is written stays in memory.

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/profile.h"

namespace tessel::cli {

// ~/.config/Norvane/Tessel.ini, or under $XDG_CONFIG_HOME when that is set:
// where the editor keeps its profile.
std::filesystem::path DefaultSettingsPath();

// A file that QSettings itself reports as malformed (a section line without
// its "]"): the editor starts with its defaults and keeps nothing, and the
// command line refuses it.
class IniFormatError : public std::runtime_error {
 public:
  IniFormatError(const std::filesystem::path& path, std::size_t line);
  std::size_t Line() const { return line_; }

 private:
  std::size_t line_;
};

class IniProfile : public common::Profile {
 public:
  // The values of the text, parsed as QSettings parses an INI file. nullopt
  // when QSettings would call it malformed; line is then the (1-based) line
  // where that was found.
  static std::optional<IniProfile> Parse(std::string_view text, std::size_t* badLine = nullptr);
  // The file, of at most kMaxFileBytes; common::FileError when it cannot be
  // read, IniFormatError when it is malformed.
  static IniProfile Read(const std::filesystem::path& path);

  static constexpr std::uint64_t kMaxFileBytes = 4u << 20;

  // As the editor's QSettings profile answers: a list (a text with commas
  // outside quotes) reads as its items joined with commas; an integer is the
  // text, trimmed, in decimal.
  int GetInt(std::string_view section, std::string_view key, int defaultValue) override;
  std::string GetString(std::string_view section, std::string_view key, std::string_view defaultValue) override;
  void WriteInt(std::string_view section, std::string_view key, int value) override;
  void WriteString(std::string_view section, std::string_view key, std::string_view value) override;
  // Nothing is ever written to the file.
  bool Sync() override { return false; }

  // Every key path ("Regions/Region Name-0") with its text, for tests.
  struct Value {
    std::string text;    // UTF-8; a list's items joined with commas
    bool list = false;   // a list (an integer read of it gives the default)
    bool valid = true;   // false for "@Invalid()": the key is there, without a value
  };
  const std::map<std::string, Value>& Values() const { return values_; }

 private:
  std::map<std::string, Value> values_;
};

}  // namespace tessel::cli
