#pragma once
// The layout of a PNG file as the reader looks at it before and beside
// libpng: the signature, the chunks, and the header chunk that must come
// first. Numbers are big-endian.

#include <array>
#include <cstddef>
#include <cstdint>

namespace imaging::png {

inline constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
inline constexpr std::size_t kSignatureSize = kSignature.size();

// A chunk: the length of its data, its type (four letters), the data, and
// the CRC of type and data.
inline constexpr std::size_t kChunkLength = 0;    // u32
inline constexpr std::size_t kChunkType = 4;      // 4 letters
inline constexpr std::size_t kChunkHeadSize = 8;  // length and type
inline constexpr std::size_t kChunkCrcSize = 4;   // u32, after the data
inline constexpr std::size_t kChunkOverhead = kChunkHeadSize + kChunkCrcSize;
// Lower case first letter: an ancillary chunk, which a reader may skip.
inline constexpr std::uint8_t kAncillaryBit = 0x20;

inline constexpr std::uint32_t kHeaderType = 0x49484452;     // "IHDR"
inline constexpr std::uint32_t kImageDataType = 0x49444154;  // "IDAT"
inline constexpr std::uint32_t kEndType = 0x49454E44;        // "IEND"

// The header chunk (IHDR), first after the signature; offsets of its data.
inline constexpr std::size_t kHeaderChunk = kSignatureSize;
inline constexpr std::size_t kHeaderData = kHeaderChunk + kChunkHeadSize;
inline constexpr std::uint32_t kHeaderLength = 13;
inline constexpr std::size_t kHeaderWidth = 0;        // u32
inline constexpr std::size_t kHeaderHeight = 4;       // u32
inline constexpr std::size_t kHeaderBitDepth = 8;     // u8
inline constexpr std::size_t kHeaderColourType = 9;   // u8
inline constexpr std::size_t kHeaderCompression = 10; // u8
inline constexpr std::size_t kHeaderFilter = 11;      // u8
inline constexpr std::size_t kHeaderInterlace = 12;   // u8, 0: none, 1: Adam7

}  // namespace imaging::png
