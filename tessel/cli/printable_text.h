#pragma once
// Texts from files (a saved region's name) written to a terminal: control
// characters, which a terminal takes as commands (an escape sequence can
// move the cursor, retitle the window or rewrite what was printed before),
// are written as escapes, as the JSON form writes them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tessel::cli {

// The length of the well-formed UTF-8 sequence at text[at], with its code
// point; 0 when the bytes there are none (a stray or overlong byte, a
// surrogate, a sequence cut short).
std::size_t Utf8Sequence(std::string_view text, std::size_t at, std::uint32_t& codePoint);

// A terminal takes these for commands: C0 controls, DEL and the C1 controls.
constexpr bool IsControl(std::uint32_t codePoint) {
  return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
}

// The text with its C0 controls and DEL as \xHH, its C1 controls (U+0080 to
// U+009F) as \u00HH, bytes that are no UTF-8 as \xHH and the backslash as
// \\, so that every escape reads one way; the rest, Japanese among it, as
// it is.
std::string PrintableText(std::string_view text);

}  // namespace tessel::cli
