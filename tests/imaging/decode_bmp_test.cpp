// BMP variants that ImageMagick does not write, from bytes spelled out here:
// top-down rows, RLE4, RLE8 deltas, 16 and 32 bits without masks, wide
// bitfields, OS/2 headers and short colour tables.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/image_decoder.h"
#include "tests/imaging/decode_test_images.h"

namespace imaging {
namespace {

using test::BmpLayout;
using test::MakeBmp;

struct BmpCase {
  const char* name;
  BmpLayout layout;
  int depth;
  int width;
  std::vector<std::uint32_t> rgb;  // top-down, 0xRRGGBB
  std::vector<std::uint8_t> alpha = {};
};

std::ostream& operator<<(std::ostream& os, const BmpCase& c) { return os << c.name; }

constexpr std::uint32_t R = 0xFF0000, G = 0x00FF00, Bl = 0x0000FF, Wh = 0xFFFFFF, K = 0x000000;

const BmpCase kCases[] = {
    {"top_down_24", {2, -2, 24, 0, {}, {0, 0, 255, 0, 255, 0, 0, 0, /* row 1 */ 255, 0, 0, 255, 255, 255, 0, 0}},
     24, 2, {R, G, Bl, Wh}},
    {"bottom_up_24", {2, 2, 24, 0, {}, {255, 0, 0, 255, 255, 255, 0, 0, /* row 0 */ 0, 0, 255, 0, 255, 0, 0, 0}},
     24, 2, {R, G, Bl, Wh}},
    // 5 x 2 RLE4, bottom row first: a run of 3 alternating 1, 2; a run of 2
    // alternating 3, 1; end of line; 5 absolute pixels of 3 (3 bytes, padded
    // to 4); end of bitmap.
    {"rle4",
     {5, 2, 4, 2, {K, R, G, Bl},
      {0x03, 0x12, 0x02, 0x31, 0x00, 0x00, 0x00, 0x05, 0x33, 0x33, 0x30, 0x00, 0x00, 0x01}, 40, {}, 4},
     4, 5, {Bl, Bl, Bl, Bl, Bl, R, G, R, Bl, R}},
    // 4 x 3 RLE8 with a delta of (1, 1) and an early end of bitmap; skipped
    // pixels are index 0.
    {"rle8_delta",
     {4, 3, 8, 1, {K, R, G, Bl}, {0x02, 0x01, 0x00, 0x02, 0x01, 0x01, 0x01, 0x02, 0x00, 0x01}, 40, {}, 4},
     8, 4, {K, K, K, K, K, K, K, G, R, R, K, K}},
    // 16 bits without masks: 5-5-5.
    {"rgb555", {3, 1, 16, 0, {}, {0xFF, 0x7F, 0x1F, 0x00, 0x10, 0x42, 0, 0}}, 24, 3, {Wh, Bl, 0x848484}},
    // 16 bits with 5-6-5 masks after the info header.
    {"bitfields_565", {2, 1, 16, 3, {}, {0x00, 0xF8, 0xE0, 0x07}, 40, {0xF800, 0x07E0, 0x001F}}, 24, 2, {R, G}},
    // 32 bits without masks: the fourth byte is not alpha.
    {"rgb32", {2, 1, 32, 0, {}, {0x10, 0x20, 0x30, 0x00, 0xFF, 0xFF, 0xFF, 0x7F}}, 32, 2, {0x302010, Wh}, {255, 255}},
    // 32 bits of 10-bit channels (masks in a V4 header, no alpha mask).
    {"bitfields_10bit",
     {1, 1, 32, 3, {}, {0x00, 0xFC, 0x0F, 0x20}, 108, {0x3FF00000, 0x000FFC00, 0x000003FF, 0}}, 32, 1, {0x80FF00},
     {255}},
    // OS/2 1.x: 12-byte header, 3-byte colour entries.
    {"os2_core_1bit", {9, 1, 1, 0, {Wh, R}, {0xA5, 0x80, 0, 0}, 12}, 1, 9, {R, Wh, R, Wh, Wh, R, Wh, R, R}},
    // OS/2 2.x: 64-byte header.
    {"os2_v2_8bit", {2, 1, 8, 0, {K, G}, {1, 0, 0, 0}, 64, {}, 2}, 8, 2, {G, K}},
    // A colour table shorter than the depth allows.
    {"short_colour_table", {3, 1, 8, 0, {R, G, Bl}, {2, 1, 0, 0}, 40, {}, 3}, 8, 3, {Bl, G, R}},
};

class DecodeBmp : public testing::TestWithParam<BmpCase> {};

TEST_P(DecodeBmp, DecodesTheHandWrittenFile) {
  const BmpCase& c = GetParam();
  const Bitmap bitmap = ImageDecoder::Shared().Decode(MakeBmp(c.layout));
  ASSERT_EQ(bitmap.BitsPerPixel(), c.depth);
  ASSERT_EQ(bitmap.Width(), c.width);
  ASSERT_EQ(bitmap.Height(), static_cast<int>(c.rgb.size()) / c.width);
  for (int y = 0; y < bitmap.Height(); ++y) {
    for (int x = 0; x < bitmap.Width(); ++x) {
      EXPECT_EQ(bitmap.PixelRgb(x, y), c.rgb[static_cast<std::size_t>(y * c.width + x)]) << x << "," << y;
    }
  }
  for (std::size_t x = 0; x < c.alpha.size(); ++x) EXPECT_EQ(bitmap.Row(0)[4 * x + 3], c.alpha[x]) << x;
}

INSTANTIATE_TEST_SUITE_P(Variants, DecodeBmp, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<BmpCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace imaging
