#pragma once
// The rows of a PNG image as its image data holds them once inflated: each
// row is a filter type byte followed by the row's bytes, every byte stored
// as the difference from a prediction made from the byte a pixel to its
// left, the byte above and the byte above-left. This undoes the filters and
// turns a stored row into the delivered layout of the reader (the layout
// libpng gives with the reader's transforms: 16-bit samples scaled to 8,
// 2-bit gray expanded to 8-bit levels, 2-bit indices to one byte each, RGB
// as B, G, R, gray with alpha as gray, gray, gray, alpha).
//
// Each filter has a portable loop and, for pixels of 3 and 4 bytes, an AVX2
// one taken when common::ChosenKernelLevel() allows it.

#include <cstddef>
#include <cstdint>

namespace imaging::png {

// The filter types a row may start with.
enum class Filter : std::uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };
inline constexpr std::uint8_t kFilterCount = 5;

// The colour types of the header.
inline constexpr int kColourGray = 0;
inline constexpr int kColourRgb = 2;
inline constexpr int kColourPalette = 3;
inline constexpr int kColourGrayAlpha = 4;
inline constexpr int kColourRgba = 6;

struct StoredLayout {
  std::uint32_t width = 0;
  int bitDepth = 8;
  int colourType = kColourRgb;
};

int SamplesPerPixel(int colourType);
// The bytes of a stored row, without its filter type byte.
std::size_t StoredRowBytes(const StoredLayout& layout);
// The bytes that lie a pixel apart for the filters: a whole pixel, at least 1.
int FilterDistance(const StoredLayout& layout);

// Undoes the filter of row (bytes long) in place; above is the row above it,
// already unfiltered (zeros for the first row). The 16 bytes after the row
// must be readable; they are never written. False when type names no
// filter.
bool Unfilter(std::uint8_t type, std::uint8_t* row, const std::uint8_t* above, std::size_t bytes, int distance);
// The same with the portable loops, whatever the processor runs.
bool UnfilterPortable(std::uint8_t type, std::uint8_t* row, const std::uint8_t* above, std::size_t bytes,
                      int distance);

// The stored (unfiltered) row in the delivered layout, into out.
void DeliverRow(const StoredLayout& layout, const std::uint8_t* stored, std::uint8_t* out);

}  // namespace imaging::png
