#pragma once
// Texts in the handheld's code page, CP932 (Microsoft's Shift_JIS), the code
// page of the old programs' titles and names. Our own texts are UTF-8.

#include <optional>
#include <string>
#include <string_view>

namespace common {

// Nothing when a character has no CP932 form or the input is not UTF-8.
std::optional<std::string> Utf8ToCp932(std::string_view utf8);
// Nothing when the bytes are not valid CP932.
std::optional<std::string> Cp932ToUtf8(std::string_view cp932);

}  // namespace common
