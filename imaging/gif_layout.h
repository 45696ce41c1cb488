#pragma once
// The layout of a GIF file as the reader looks at it before giflib does:
// the header, the logical screen, and the blocks up to the first image.
// Numbers are little-endian.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace imaging::gif {

inline constexpr std::string_view kSignature87 = "GIF87a";
inline constexpr std::string_view kSignature89 = "GIF89a";

// The logical screen descriptor, after the signature.
inline constexpr std::size_t kScreenWidth = 6;   // u16
inline constexpr std::size_t kScreenHeight = 8;  // u16
inline constexpr std::size_t kScreenFlags = 10;  // u8
inline constexpr std::size_t kScreenEnd = 13;    // after the background index and the aspect ratio
// Flags of the screen and of an image: a colour table of 2^(size + 1)
// entries of 3 bytes follows.
inline constexpr std::uint8_t kColourTableFlag = 0x80;
inline constexpr std::uint8_t kColourTableSizeMask = 0x07;
inline constexpr std::size_t kColourEntrySize = 3;

// The blocks that follow: an extension is its introducer, a label and
// sub-blocks, each its length and its bytes, ended by one of length 0.
inline constexpr std::uint8_t kExtensionIntroducer = 0x21;
inline constexpr std::size_t kExtensionHeadSize = 2;  // introducer and label
inline constexpr std::uint8_t kImageSeparator = 0x2C;

// An image descriptor, from its separator on.
inline constexpr std::size_t kImageLeft = 1;    // u16
inline constexpr std::size_t kImageTop = 3;     // u16
inline constexpr std::size_t kImageWidth = 5;   // u16
inline constexpr std::size_t kImageHeight = 7;  // u16

}  // namespace imaging::gif
