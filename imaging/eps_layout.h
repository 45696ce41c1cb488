#pragma once
// The binary header of a DOS EPS file: its magic, then the offset and length
// of the PostScript, the Windows metafile and the TIFF preview, then a
// checksum. Numbers are little-endian.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace imaging::eps {

inline constexpr std::array<std::uint8_t, 4> kSignature = {0xC5, 0xD0, 0xD3, 0xC6};
inline constexpr std::uint32_t kMagic = 0xC6D3D0C5;  // the signature as a number
static_assert(kMagic == (kSignature[0] | kSignature[1] << 8 | kSignature[2] << 16 | std::uint32_t{kSignature[3]} << 24));
inline constexpr std::size_t kPostScriptOffset = 4;  // u32
inline constexpr std::size_t kPostScriptLength = 8;  // u32
inline constexpr std::size_t kMetafileOffset = 12;   // u32
inline constexpr std::size_t kMetafileLength = 16;   // u32
inline constexpr std::size_t kTiffOffset = 20;       // u32, 0: no preview
inline constexpr std::size_t kTiffLength = 24;       // u32
inline constexpr std::size_t kChecksum = 28;         // u16
inline constexpr std::size_t kHeaderSize = 30;

// A plain PostScript EPS, which has no raster, starts with this comment.
inline constexpr std::string_view kPostScriptStart = "%!PS-Adobe-";

}  // namespace imaging::eps
