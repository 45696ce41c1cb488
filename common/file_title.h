#pragma once
// The title of a file or folder as the programs store it in the header block
// of a map: its own name (the last path component) in the handheld's code
// page, kept only when it and its terminating zero fit the 32-byte field.
// This is what the old platform's file-title call gave into a 32-byte buffer:
// a name that did not fit gave nothing at all rather than a cut-off name.

#include <cstddef>
#include <string>
#include <string_view>

namespace common {

inline constexpr std::size_t kFileTitleBufferSize = 32;

// The last component of the path as written (UTF-8). Empty when the path is
// empty or ends in a separator, which names no file of its own.
std::string LastPathComponent(std::string_view path);

// The name in CP932, at most 31 bytes. Empty when the name is empty, does not
// fit with its zero in 32 bytes, or has no CP932 form.
std::string GetFileTitle(std::string_view path);

}  // namespace common
