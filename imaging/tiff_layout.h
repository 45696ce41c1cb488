#pragma once
// The layout of a classic TIFF and a BigTIFF file as the reader looks at it
// before libtiff does: the header and the first image file directory (IFD).
// The header's first two bytes give the byte order of every number.

#include <cstddef>
#include <cstdint>

namespace imaging::tiff {

inline constexpr std::size_t kByteOrder = 0;  // "II": little-endian, "MM": big-endian
inline constexpr std::uint8_t kLittleEndian = 'I';
inline constexpr std::uint8_t kBigEndian = 'M';
inline constexpr std::size_t kVersion = 2;  // u16
inline constexpr std::uint16_t kClassicVersion = 42;
inline constexpr std::uint16_t kBigVersion = 43;
inline constexpr std::size_t kClassicHeaderSize = 8;

// Where the two forms differ: the width of offsets and counts, and so the
// size of a directory entry. An IFD is its entry count, then its entries,
// each a tag (u16), a type (u16), a count, and the value when it fits, else
// its offset.
struct DirectoryForm {
  std::size_t firstDirectory;  // where the header gives the first IFD's offset
  std::size_t offsetSize;
  std::size_t entryCountSize;
  std::size_t entrySize;
  std::size_t entryValue;  // from the entry's start
};
inline constexpr DirectoryForm kClassic{4, 4, 2, 12, 8};
inline constexpr DirectoryForm kBig{8, 8, 8, 20, 12};
inline constexpr std::size_t kEntryTag = 0;   // u16
inline constexpr std::size_t kEntryType = 2;  // u16

inline constexpr std::uint16_t kTypeShort = 3;   // u16
inline constexpr std::uint16_t kTypeLong = 4;    // u32
inline constexpr std::uint16_t kTypeLong8 = 16;  // u64, BigTIFF only

inline constexpr std::uint16_t kTagImageWidth = 256;
inline constexpr std::uint16_t kTagImageLength = 257;

}  // namespace imaging::tiff
