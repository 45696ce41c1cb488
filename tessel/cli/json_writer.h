#pragma once
// A small writer of one JSON object per run, for scripts reading the output
// of tessel-cli.

#include <string>
#include <string_view>
#include <vector>

namespace tessel::cli {

std::string JsonString(std::string_view text);  // quoted and escaped; bytes that are not UTF-8 become U+FFFD
std::string JsonNumber(double value);           // null when not finite

// Collects "key": value pairs in order; values are already JSON text.
class JsonObject {
 public:
  JsonObject& Add(std::string_view key, std::string value);
  JsonObject& Add(std::string_view key, std::string_view text) { return Add(key, JsonString(text)); }
  JsonObject& Add(std::string_view key, const char* text) { return Add(key, JsonString(text)); }
  JsonObject& Add(std::string_view key, double value) { return Add(key, JsonNumber(value)); }
  JsonObject& Add(std::string_view key, long long value) { return Add(key, std::to_string(value)); }
  JsonObject& Add(std::string_view key, int value) { return Add(key, std::to_string(value)); }
  JsonObject& Add(std::string_view key, unsigned value) { return Add(key, std::to_string(value)); }
  JsonObject& Add(std::string_view key, bool value) { return Add(key, std::string(value ? "true" : "false")); }
  JsonObject& AddNull(std::string_view key) { return Add(key, std::string("null")); }
  std::string Text() const;

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

std::string JsonArray(const std::vector<std::string>& values);

}  // namespace tessel::cli
