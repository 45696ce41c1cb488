#pragma once
// The per-user settings profile: named values in named sections, integers and
// strings, as the programs kept them in the registry. The window programs use
// an INI file through Qt; MemoryProfile holds them for as long as it lives.

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace common {

class Profile {
 public:
  virtual ~Profile();
  // A value that is missing, or is not of the kind asked for, gives the default.
  virtual int GetInt(std::string_view section, std::string_view key, int defaultValue) = 0;
  virtual std::string GetString(std::string_view section, std::string_view key, std::string_view defaultValue) = 0;
  virtual void WriteInt(std::string_view section, std::string_view key, int value) = 0;
  virtual void WriteString(std::string_view section, std::string_view key, std::string_view value) = 0;
  // Makes the written values permanent; false when they could not be stored.
  virtual bool Sync() { return true; }
};

// Keeps the values in memory and remembers their kind, as the registry did: an
// integer read as a string, or a string read as an integer, gives the default.
class MemoryProfile : public Profile {
 public:
  using Value = std::variant<int, std::string>;
  using Key = std::pair<std::string, std::string>;  // section, key

  int GetInt(std::string_view section, std::string_view key, int defaultValue) override;
  std::string GetString(std::string_view section, std::string_view key, std::string_view defaultValue) override;
  void WriteInt(std::string_view section, std::string_view key, int value) override;
  void WriteString(std::string_view section, std::string_view key, std::string_view value) override;

  const std::map<Key, Value>& Values() const { return values_; }

 private:
  std::map<Key, Value> values_;
};

}  // namespace common
