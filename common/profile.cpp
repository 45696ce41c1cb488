/*
 * Both kinds of value share one map under the pair of section and key, so a write replaces
 * whatever stood there, its kind included.
 */
#include "common/profile.h"

namespace common {

Profile::~Profile() = default;

int MemoryProfile::GetInt(std::string_view section, std::string_view key, int defaultValue) {
  auto it = values_.find({std::string(section), std::string(key)});
  if (it == values_.end()) return defaultValue;
  // get_if gives null when the variant holds the other kind: after WriteString stored "5", GetInt
  // returns the default, not 5. A read never converts and never adds an entry.
  const int* value = std::get_if<int>(&it->second);
  return value != nullptr ? *value : defaultValue;
}

std::string MemoryProfile::GetString(std::string_view section, std::string_view key, std::string_view defaultValue) {
  auto it = values_.find({std::string(section), std::string(key)});
  if (it == values_.end()) return std::string(defaultValue);
  const std::string* value = std::get_if<std::string>(&it->second);
  return value != nullptr ? *value : std::string(defaultValue);
}

void MemoryProfile::WriteInt(std::string_view section, std::string_view key, int value) {
  values_[{std::string(section), std::string(key)}] = value;
}

void MemoryProfile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  values_[{std::string(section), std::string(key)}] = std::string(value);
}

}  // namespace common
