#pragma once
// Photo-like source images in every format the map reads, written through
// the formats' own libraries (not through the decoder under test), small but
// with sizes that leave the last row and column of tiles partial.

#include <cstdint>
#include <filesystem>

namespace tessel::testing {

enum class SourceFormat {
  kPng,
  kPngInterlaced,
  kPngPalette,
  kJpeg,
  kJpegGray,
  kJpegProgressive,
  kTiffStrips,
  kTiffTiles,
  kGif,
  kGifInterlaced,
  kBmpBottomUp,
  kBmpTopDown,
  kBmp8,
};

const char* SourceFormatName(SourceFormat format);

// The colour of the photo at (x, y) as 0xRRGGBB: smooth gradients plus a
// fixed noise, so that neighbouring tiles and rows all differ.
std::uint32_t PhotoPixel(int x, int y, std::uint32_t seed);

// Writes the photo of width × height in the format; the seed varies the
// picture so that joined images are told apart.
void WriteSourceImage(const std::filesystem::path& path, SourceFormat format, int width, int height,
                      std::uint32_t seed);

}  // namespace tessel::testing
