#include "mapdata/decimal_text.h"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace mapdata {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<double> ScanLeadingDecimal(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const std::size_t start = i;
  std::size_t digits = 0;
  while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  // An exponent counts only when digits follow it, as "%lf" reads "1e" as 1.
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && IsDigit(text[j])) {
      while (j < text.size() && IsDigit(text[j])) ++j;
      i = j;
    }
  }
  // from_chars is locale-independent and exact; it is given only the checked
  // decimal text, so it never sees "inf", "nan" or a hexadecimal form.
  double value = 0.0;
  const char* first = text.data() + start;
  const char* last = text.data() + i;
  const auto result = std::from_chars(first, last, value, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    // Too small gives 0 as strtod's underflow does; too large is refused.
    // Small: a negative exponent, or no exponent and no non-zero digit
    // before the point.
    const std::string_view number(first, static_cast<std::size_t>(last - first));
    const auto e = number.find_first_of("eE");
    const bool small = e == std::string_view::npos
                           ? number.substr(0, number.find('.')).find_first_not_of('0') == std::string_view::npos
                           : e + 1 < number.size() && number[e + 1] == '-';
    if (!small) return std::nullopt;
    value = 0.0;
  } else if (result.ec != std::errc() || result.ptr != last || !std::isfinite(value)) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

}  // namespace mapdata
