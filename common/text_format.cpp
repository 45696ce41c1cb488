/*
 * Expands a message pattern in one pass from left to right. FormatText copies plain characters and
 * escapes; for an insert, ParseConversion splits the form between the exclamation marks and Insert
 * checks it against the type the argument holds. Numbers go through PrintfFormat, which rebuilds a
 * format with the length modifier of the type really passed, and Printf, which runs it; texts are
 * cut and padded by hand. A malformed insert throws, so a half-expanded text is not returned.
 */
#include "common/text_format.h"

#include <cctype>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace common {
namespace {

struct Conversion {
  std::string flags;
  int width = -1;
  int precision = -1;
  char type = 's';
};

// Compared by hand because isdigit is undefined for negative char values, such as bytes of UTF-8
// text where char is signed.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Parses the printf form between the two '!' of an insert.
Conversion ParseConversion(std::string_view form) {
  Conversion c;
  std::size_t k = 0;
  while (k < form.size() && std::string_view("-+ #0").find(form[k]) != std::string_view::npos) c.flags += form[k++];
  // Leaves out untouched when no digit stands here, so a missing width stays -1 and a bare point
  // means precision 0.
  auto number = [&](int& out) {
    if (k >= form.size() || !IsDigit(form[k])) return;
    out = 0;
    while (k < form.size() && IsDigit(form[k])) {
      // Tested before the next digit is taken in: 10000 may still grow to 100009, but a further
      // digit throws, so the int cannot overflow.
      if (out > 10000) throw std::invalid_argument("FormatText: width or precision too large");
      out = out * 10 + (form[k++] - '0');
    }
  };
  number(c.width);
  if (k < form.size() && form[k] == '.') {
    ++k;
    c.precision = 0;
    number(c.precision);
  }
  // Size prefixes say how wide the argument was on the old platform; the
  // arguments here carry their own type.
  while (k < form.size() && std::string_view("hlLqjzt").find(form[k]) != std::string_view::npos) ++k;
  if (form.substr(k).starts_with("I64")) k += 3;
  // Exactly one character, the type, must be left. "03d" has given flag 0 and width 3 by now,
  // leaving "d"; an empty form fails here too.
  if (k + 1 != form.size()) throw std::invalid_argument("FormatText: malformed insert \"" + std::string(form) + "\"");
  c.type = form[k];
  return c;
}

// Measures with a first snprintf, then writes for real. The extra byte holds the terminator and is
// cut off again; going by the count keeps a zero byte that a 'c' insert produced.
std::string Printf(const std::string& format, auto value) {
  const int n = std::snprintf(nullptr, 0, format.c_str(), value);
  if (n < 0) throw std::invalid_argument("FormatText: cannot format \"" + format + "\"");
  std::string out(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), format.c_str(), value);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// Flags "-", width 5 and precision 2 with "ll" and 'd' give "%-5.2lld". The modifier must match
// the type handed to Printf, or the variadic call is undefined.
std::string PrintfFormat(const Conversion& c, std::string_view lengthModifier, char type) {
  std::string f(1, '%');
  f.append(c.flags);
  if (c.width >= 0) f.append(std::to_string(c.width));
  if (c.precision >= 0) {
    f.push_back('.');
    f.append(std::to_string(c.precision));
  }
  f.append(lengthModifier);
  f.push_back(type);
  return f;
}

std::string Insert(const Conversion& c, const TextArgument& arg) {
  const auto& value = arg.Value();
  switch (c.type) {
    case 's':
    case 'S': {
      const std::string* text = std::get_if<std::string>(&value);
      if (text == nullptr) throw std::invalid_argument("FormatText: a number given for a text insert");
      // Done by hand: the text may hold zero bytes, which printf would end at.
      std::string out = c.precision >= 0 ? text->substr(0, static_cast<std::size_t>(c.precision)) : *text;
      // Width and precision count bytes, not characters. Width 5 puts three spaces before "ab", or
      // after it with the '-' flag.
      if (c.width > 0 && out.size() < static_cast<std::size_t>(c.width)) {
        const std::string pad(static_cast<std::size_t>(c.width) - out.size(), ' ');
        out = c.flags.find('-') != std::string::npos ? out + pad : pad + out;
      }
      return out;
    }
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
    case 'o':
    case 'c': {
      if (const auto* s = std::get_if<std::int64_t>(&value)) {
        if (c.type == 'c') return Printf(PrintfFormat(c, "", 'c'), static_cast<int>(*s));
        return Printf(PrintfFormat(c, "ll", c.type), static_cast<long long>(*s));
      }
      if (const auto* u = std::get_if<std::uint64_t>(&value)) {
        if (c.type == 'c') return Printf(PrintfFormat(c, "", 'c'), static_cast<int>(*u));
        // An unsigned value keeps its full range: read as signed, those above the int64 maximum
        // would print negative.
        const char type = c.type == 'd' || c.type == 'i' ? 'u' : c.type;
        return Printf(PrintfFormat(c, "ll", type), static_cast<unsigned long long>(*u));
      }
      throw std::invalid_argument("FormatText: a text or real given for an integer insert");
    }
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G': {
      double number = 0;
      if (const auto* d = std::get_if<double>(&value)) {
        number = *d;
      } else if (const auto* s = std::get_if<std::int64_t>(&value)) {
        number = static_cast<double>(*s);
      } else if (const auto* u = std::get_if<std::uint64_t>(&value)) {
        number = static_cast<double>(*u);
      } else {
        throw std::invalid_argument("FormatText: a text given for a real insert");
      }
      return Printf(PrintfFormat(c, "", c.type), number);
    }
    default:
      throw std::invalid_argument(std::string("FormatText: unknown conversion '") + c.type + "'");
  }
}

}  // namespace

std::string FormatText(std::string_view pattern, std::span<const TextArgument> args) {
  std::string out;
  out.reserve(pattern.size());
  std::size_t k = 0;
  while (k < pattern.size()) {
    const char ch = pattern[k++];
    if (ch != '%' || k == pattern.size()) {
      out += ch;
      continue;
    }
    const char next = pattern[k];
    // Looked at before the digits, so an insert number cannot start with 0 and index below is at
    // least 1; "%10" is still insert ten.
    if (next == '0') return out;
    if (IsDigit(next)) {
      // Inserts are numbered 1 to 99.
      int index = next - '0';
      ++k;
      // Takes at most two digits: "%123" is insert 12 followed by a plain 3.
      if (k < pattern.size() && IsDigit(pattern[k])) index = index * 10 + (pattern[k++] - '0');
      Conversion conversion;
      if (k < pattern.size() && pattern[k] == '!') {
        const std::size_t close = pattern.find('!', k + 1);
        if (close == std::string_view::npos) throw std::invalid_argument("FormatText: insert without its closing '!'");
        conversion = ParseConversion(pattern.substr(k + 1, close - k - 1));
        k = close + 1;
      }
      if (static_cast<std::size_t>(index) > args.size()) {
        throw std::invalid_argument("FormatText: insert %" + std::to_string(index) + " has no argument");
      }
      out += Insert(conversion, args[static_cast<std::size_t>(index) - 1]);
      continue;
    }
    ++k;
    switch (next) {
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      default: out += next; break;  // "%%", "%!", "%.", "% " and any other character stand for themselves
    }
  }
  return out;
}

std::string FormatText(std::string_view pattern, std::initializer_list<TextArgument> args) {
  return FormatText(pattern, std::span<const TextArgument>(args.begin(), args.size()));
}

}  // namespace common
