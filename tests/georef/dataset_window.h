#pragma once
// A window of a dataset's frame as the map reads it, in the form GDAL's own
// reading is compared in (georeftest::RgbRaster), and the comparison.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "gdal_fixtures.h"
#include "tessel/georef/raster_dataset.h"

namespace georeftest {

inline RgbRaster ReadWindow(tessel::georef::Dataset& d, int x, int y, int w, int h) {
  const int bytes = d.Info().bitsPerPixel / 8;
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(w) * h * bytes);
  const std::optional<tessel::georef::ReadFailure> failed =
      d.Read(x, y, w, h, rows.data(), static_cast<std::size_t>(w) * bytes);
  EXPECT_FALSE(failed) << (failed ? failed->reason : "");
  RgbRaster out;
  out.width = w;
  out.height = h;
  for (std::size_t i = 0; i < static_cast<std::size_t>(w) * h; ++i) {
    const std::uint8_t* p = &rows[i * bytes];
    out.pixels.push_back(bytes == 3 ? (std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0])
                                    : std::uint32_t{p[0]} * 0x010101u);
  }
  return out;
}

// Mean absolute difference of the channels, in levels; huge when the sizes
// differ.
inline double MeanDifference(const RgbRaster& a, const RgbRaster& b) {
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.height, b.height);
  if (a.pixels.size() != b.pixels.size() || a.pixels.empty()) return 1e9;
  double sum = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    for (const int shift : {0, 8, 16}) {
      sum += std::abs(static_cast<int>((a.pixels[i] >> shift) & 0xFF) - static_cast<int>((b.pixels[i] >> shift) & 0xFF));
    }
  }
  return sum / (3.0 * static_cast<double>(a.pixels.size()));
}

}  // namespace georeftest
