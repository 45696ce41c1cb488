#pragma once
// mapinfo.dat as the Windows programs read it: in text mode (carriage return
// and line feed count as one line feed, a Ctrl-Z ends the file), a line at a
// time into a fixed buffer, so that an over-long line is read as several.
// Both the editor and the converter read the file this way.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// At most maxLines lines, each as a read into a buffer of lineBuffer bytes
// gives it: at most lineBuffer − 1 characters, ending after its line feed
// when one comes first; the last line of the file may lack one.
std::vector<std::string> ReadTextModeLines(std::span<const std::uint8_t> bytes, std::size_t lineBuffer,
                                           std::size_t maxLines);

// "%d" at the start of a line: white space skipped, an optional sign, decimal
// digits, anything after them ignored. Nothing when the line does not begin
// with a number; a number beyond the range of int is held at its limit.
std::optional<int> ScanLeadingInt(std::string_view line);

}  // namespace common
