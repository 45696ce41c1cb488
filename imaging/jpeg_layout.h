#pragma once
// The layout of a JPEG file as the reader looks at it before libjpeg does:
// the markers and the frame header that tells the image's size. Numbers are
// big-endian.

#include <cstddef>
#include <cstdint>

namespace imaging::jpeg {

// A marker is 0xFF (any number of them, the rest fill bytes) and its code.
inline constexpr std::uint8_t kMarkerPrefix = 0xFF;
inline constexpr std::size_t kMarkerSize = 2;
inline constexpr std::uint8_t kStartOfImage = 0xD8;
inline constexpr std::uint8_t kEndOfImage = 0xD9;
inline constexpr std::uint8_t kStartOfScan = 0xDA;
// Markers without a segment after them: TEM, RST0 to RST7 and SOI.
inline constexpr std::uint8_t kTemporary = 0x01;
inline constexpr std::uint8_t kFirstRestart = 0xD0;
inline constexpr std::uint8_t kLastRestart = 0xD7;
// The frame headers SOF0 to SOF15, which share their codes with DHT, JPG
// and DAC.
inline constexpr std::uint8_t kFirstFrame = 0xC0;
inline constexpr std::uint8_t kLastFrame = 0xCF;
inline constexpr std::uint8_t kHuffmanTables = 0xC4;
inline constexpr std::uint8_t kExtensions = 0xC8;
inline constexpr std::uint8_t kArithmeticConditioning = 0xCC;

// A segment, after its marker: its length (counting these two bytes) and
// its data.
inline constexpr std::size_t kSegmentLength = 0;  // u16
inline constexpr std::size_t kSegmentLengthSize = 2;
// A frame header's segment.
inline constexpr std::size_t kFramePrecision = 2;  // u8
inline constexpr std::size_t kFrameHeight = 3;     // u16
inline constexpr std::size_t kFrameWidth = 5;      // u16
inline constexpr std::size_t kFrameSizeEnd = 7;

constexpr bool HasSegment(std::uint8_t marker) {
  return marker != kTemporary && (marker < kFirstRestart || marker > kStartOfImage);
}
constexpr bool IsFrameHeader(std::uint8_t marker) {
  return marker >= kFirstFrame && marker <= kLastFrame && marker != kHuffmanTables && marker != kExtensions &&
         marker != kArithmeticConditioning;
}

}  // namespace imaging::jpeg
