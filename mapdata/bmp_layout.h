#pragma once
// The layout of a BMP file, shared by the tile writer and the BMP reader so
// that both speak of the same fields. Offsets of the file header are from the
// start of the file; offsets of an info header are from the start of that
// header (which follows the file header).

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace mapdata::bmp {

// File header (BITMAPFILEHEADER).
inline constexpr std::size_t kFileHeaderSize = 14;
inline constexpr std::size_t kFileType = 0;          // kSignature
inline constexpr std::string_view kSignature = "BM";
inline constexpr std::size_t kFileSize = 2;          // u32
inline constexpr std::size_t kFileReserved1 = 6;     // u16
inline constexpr std::size_t kFileReserved2 = 8;     // u16
inline constexpr std::size_t kFilePixelOffset = 10;  // u32, where the pixel rows start

// Windows 3 info header (BITMAPINFOHEADER) and its later extensions, which
// share its first 40 bytes.
inline constexpr std::uint32_t kInfoHeaderSize = 40;
inline constexpr std::uint32_t kV2HeaderSize = 52;  // + RGB masks
inline constexpr std::uint32_t kV3HeaderSize = 56;  // + alpha mask
inline constexpr std::uint32_t kV5HeaderSize = 124;
inline constexpr std::size_t kInfoSize = 0;              // u32, the header's own size
inline constexpr std::size_t kInfoWidth = 4;             // i32
inline constexpr std::size_t kInfoHeight = 8;            // i32, positive: rows bottom-up
inline constexpr std::size_t kInfoPlanes = 12;           // u16, always 1
inline constexpr std::size_t kInfoBitCount = 14;         // u16
inline constexpr std::size_t kInfoCompression = 16;      // u32
inline constexpr std::size_t kInfoImageSize = 20;        // u32, may be 0 without compression
inline constexpr std::size_t kInfoXPixelsPerMeter = 24;  // i32
inline constexpr std::size_t kInfoYPixelsPerMeter = 28;  // i32
inline constexpr std::size_t kInfoColoursUsed = 32;      // u32, 0: all 2^bits
inline constexpr std::size_t kInfoColoursImportant = 36; // u32
inline constexpr std::size_t kInfoMasks = 40;            // u32 × 3 or 4 (V2 and later)

// OS/2 1.x core header (BITMAPCOREHEADER).
inline constexpr std::uint32_t kCoreHeaderSize = 12;
inline constexpr std::size_t kCoreWidth = 4;     // u16
inline constexpr std::size_t kCoreHeight = 6;    // u16
inline constexpr std::size_t kCoreBitCount = 10; // u16

// A palette entry of an info header: blue, green, red, a fourth byte.
inline constexpr std::size_t kPaletteEntrySize = 4;
inline constexpr std::size_t kCorePaletteEntrySize = 3;

enum Compression : std::uint32_t {
  kRgb = 0,
  kRle8 = 1,
  kRle4 = 2,
  kBitfields = 3,
  kAlphaBitfields = 6,
};

}  // namespace mapdata::bmp
