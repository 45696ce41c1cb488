#pragma once
// Texts with numbered inserts, as the programs' message texts are written:
// "%1!s!" is the first argument as a string, "%2!d!" the second as a decimal
// number, "%1!03d!" with printf's flags, width and precision. "%1" alone is
// "%1!s!". The escapes "%%", "%!", "%.", "% " give the character itself,
// "%n" a line break, "%t" a tab, and "%0" ends the text.

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace common {

class TextArgument {
 public:
  TextArgument(const char* text) : value_(std::string(text)) {}
  TextArgument(std::string_view text) : value_(std::string(text)) {}
  TextArgument(const std::string& text) : value_(text) {}
  template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>)
  TextArgument(T number) {
    if constexpr (std::is_signed_v<T>) {
      value_ = static_cast<std::int64_t>(number);
    } else {
      value_ = static_cast<std::uint64_t>(number);
    }
  }
  template <std::floating_point T>
  TextArgument(T number) : value_(static_cast<double>(number)) {}

  const std::variant<std::string, std::int64_t, std::uint64_t, double>& Value() const { return value_; }

 private:
  std::variant<std::string, std::int64_t, std::uint64_t, double> value_;
};

// Throws std::invalid_argument when an insert names a missing argument, its
// conversion does not suit the argument (a number for "!s!", a text for
// "!d!"), or its format is malformed.
std::string FormatText(std::string_view pattern, std::span<const TextArgument> args);
std::string FormatText(std::string_view pattern, std::initializer_list<TextArgument> args);

}  // namespace common
