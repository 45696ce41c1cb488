/*
 * Builds JSON as plain strings from the inside out: JsonString and JsonNumber turn single values
 * into JSON text, and JsonObject and JsonArray join such texts without looking into them. Whatever
 * is handed over as a finished value must therefore already be valid JSON, or the whole output is
 * not.
 */
#include "tessel/cli/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "tessel/cli/printable_text.h"

namespace tessel::cli {

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    std::uint32_t cp = 0;
    const std::size_t n = Utf8Sequence(text, i, cp);
    if (n == 0) {
      // Only the one bad byte is replaced and decoding resumes at the next, so a three-byte
      // character cut after two bytes gives two replacements.
      out += "\\ufffd";
      ++i;
      continue;
    }
    // Controls, C1 and DEL among them, as escapes: the text may reach a terminal.
    if (IsControl(cp) && c != '\n' && c != '\r' && c != '\t') {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(cp));
      out += buffer;
      i += n;
      continue;
    }
    if (n > 1) {
      out.append(text.substr(i, n));
      i += n;
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
    ++i;
  }
  return out + "\"";
}

std::string JsonNumber(double value) {
  if (!std::isfinite(value)) return "null";
  char buffer[64];
  // The text has no terminating zero, so the string is built from the range that ends at r.ptr.
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);  // shortest form that reads back exactly
  return std::string(buffer, r.ptr);
}

JsonObject& JsonObject::Add(std::string_view key, std::string value) {
  fields_.emplace_back(std::string(key), std::move(value));
  return *this;
}

std::string JsonObject::Text() const {
  std::string out = "{";
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (i) out += ", ";
    out += JsonString(fields_[i].first) + ": " + fields_[i].second;
  }
  return out + "}";
}

std::string JsonArray(const std::vector<std::string>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += ", ";
    out += values[i];
  }
  return out + "]";
}

}  // namespace tessel::cli
