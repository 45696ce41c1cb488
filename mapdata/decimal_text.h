#pragma once
// Numbers as the map files and mapinfo.dat write them: plain decimal text,
// read like "%lf" from the start of a text (leading white space skipped, the
// rest ignored) but independent of the user's locale, and decimal only: a
// hexadecimal float ("0x10"), "inf", "infinity" and "nan" are not numbers
// there, so that a file cannot smuggle in a value the format never writes.

#include <optional>
#include <string_view>

namespace mapdata {

// The decimal number at the start of text: [space][sign]digits[.digits]
// [e[sign]digits], or [space][sign].digits[...]. Nothing when the text does
// not begin with one. A number too large for a double is nothing as well (it
// could only come from a damaged file); one too small becomes 0.
std::optional<double> ScanLeadingDecimal(std::string_view text);

}  // namespace mapdata
