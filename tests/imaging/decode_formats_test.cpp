// Every committed fixture decodes to its reference raster at the documented
// depth: exactly for the lossless formats, within a small tolerance for JPEG.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "imaging/image_decoder.h"
#include "tests/imaging/decode_test_images.h"

namespace imaging {
namespace {

using test::Reference;

// Tells which reference row a decoded row is compared with: the one with the same number, or the
// one counted from the bottom.
enum class Rows { AsStored, Flipped };

// One row of the table below. Entries fill the first four fields and leave the rest at their
// defaults, which mean an exact match, no alpha check and rows in the reference's order.
struct FixtureCase {
  const char* file;
  ImageFormat format;
  // The depth of the decoded bitmap, which is not always that of the file: palettes of 2 bits are
  // expected at 8, 16-bit gray at 8, and 16-bit RGB, 5-6-5 and CMYK at 24.
  int depth;
  const Reference* reference;
  int tolerance = 0;                                    // per channel
  // Null skips the alpha check. Otherwise the bitmap must be 32 bits deep, since the test reads
  // the fourth byte of each pixel.
  const std::vector<std::uint8_t>* alpha = nullptr;     // expected alpha, row-major over the reference width
  // The value for pixel (x, y) is at y * alphaStride + x; with 6 columns, pixel (2, 1) is entry 8.
  int alphaStride = 0;                                  // columns of the alpha table
  Rows rows = Rows::AsStored;
};

// GoogleTest prints the parameter with this, so a failure shows the file name instead of the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& os, const FixtureCase& c) { return os << c.file; }

const std::vector<std::uint8_t>& A() { return test::kAlpha18; }

// The entries hold addresses of the references and alpha values, not copies. Their contents are
// first read when the tests run, so the order in which the static objects are initialised does not
// matter here. To cover a new fixture, add an entry; its file name must be unique, as it becomes
// the test's name.
const FixtureCase kFixtures[] = {
    // BMP
    {"bmp_24.bmp", ImageFormat::kBmp, 24, &test::kRef18},
    {"bmp_8.bmp", ImageFormat::kBmp, 8, &test::kRef18},
    {"bmp_4.bmp", ImageFormat::kBmp, 4, &test::kRef15},
    {"bmp_1.bmp", ImageFormat::kBmp, 1, &test::kRef2},
    {"bmp_rle8.bmp", ImageFormat::kBmp, 8, &test::kRef18},
    {"bmp_os2_8.bmp", ImageFormat::kBmp, 8, &test::kRef18},
    {"bmp_v5_32_alpha.bmp", ImageFormat::kBmp, 32, &test::kRef18, 0, &A(), 6},
    {"bmp_v5_16_565.bmp", ImageFormat::kBmp, 24, &test::kRef8},
    // PNG
    {"png_rgb.png", ImageFormat::kPng, 24, &test::kRef18},
    {"png_rgba.png", ImageFormat::kPng, 32, &test::kRef18, 0, &A(), 6},
    {"png_palette_1bit.png", ImageFormat::kPng, 1, &test::kRef2},
    {"png_palette_2bit.png", ImageFormat::kPng, 8, &test::kRef4},
    {"png_palette_4bit.png", ImageFormat::kPng, 4, &test::kRef15},
    {"png_palette_8bit.png", ImageFormat::kPng, 8, &test::kRef18},
    {"png_gray_1bit.png", ImageFormat::kPng, 1, &test::kRef2},
    {"png_gray_8bit.png", ImageFormat::kPng, 8, &test::kGray},
    {"png_gray_16bit.png", ImageFormat::kPng, 8, &test::kGray},
    {"png_gray_alpha.png", ImageFormat::kPng, 32, &test::kGray, 0, &A(), 6},
    {"png_rgb_16bit.png", ImageFormat::kPng, 24, &test::kRef18},
    {"png_rgb_interlaced.png", ImageFormat::kPng, 24, &test::kTall18},
    // JPEG
    {"jpeg_rgb_444.jpg", ImageFormat::kJpeg, 24, &test::kBlocks, 3},
    {"jpeg_rgb_420.jpg", ImageFormat::kJpeg, 24, &test::kBlocks, 3},
    {"jpeg_progressive.jpg", ImageFormat::kJpeg, 24, &test::kBlocks, 3},
    {"jpeg_gray.jpg", ImageFormat::kJpeg, 8, &test::kGrayBlocks, 3},
    {"jpeg_ycck_adobe.jpg", ImageFormat::kJpeg, 24, &test::kBlocks, 4},
    {"jpeg_cmyk_inverted.jpg", ImageFormat::kJpeg, 24, &test::kBlocks, 4},
    {"jpeg_cmyk_plain.jpg", ImageFormat::kJpeg, 24, &test::kBlocks, 4},
    // TIFF
    {"tiff_rgb_lzw.tif", ImageFormat::kTiff, 24, &test::kRef18},
    {"tiff_rgb_tiled_zip.tif", ImageFormat::kTiff, 24, &test::kRef18},
    {"tiff_rgb_planar.tif", ImageFormat::kTiff, 24, &test::kRef18},
    {"tiff_rgb_16bit.tif", ImageFormat::kTiff, 24, &test::kRef18},
    {"tiff_rgb_bottom_left.tif", ImageFormat::kTiff, 24, &test::kRef18, 0, nullptr, 0, Rows::Flipped},
    {"tiff_rgba_zip.tif", ImageFormat::kTiff, 32, &test::kRef18, 0, &A(), 6},
    {"tiff_palette_2bit.tif", ImageFormat::kTiff, 8, &test::kRef4},
    {"tiff_palette_4bit.tif", ImageFormat::kTiff, 4, &test::kRef15},
    {"tiff_palette_8bit_packbits.tif", ImageFormat::kTiff, 8, &test::kRef18},
    {"tiff_palette_bottom_left.tif", ImageFormat::kTiff, 8, &test::kRef4, 0, nullptr, 0, Rows::Flipped},
    {"tiff_gray_16bit.tif", ImageFormat::kTiff, 8, &test::kGray},
    {"tiff_gray_2bit.tif", ImageFormat::kTiff, 8, &test::kGray2Bit},
    {"tiff_bilevel_g4.tif", ImageFormat::kTiff, 1, &test::kRef2},
    {"tiff_bilevel_tiled.tif", ImageFormat::kTiff, 1, &test::kRef2},
    {"tiff_cmyk.tif", ImageFormat::kTiff, 24, &test::kRef8},
    {"tiff_jpeg.tif", ImageFormat::kTiff, 24, &test::kBlocks, 4},
    // GIF
    {"gif_8bit.gif", ImageFormat::kGif, 8, &test::kRef18},
    {"gif_4bit.gif", ImageFormat::kGif, 4, &test::kRef15},
    {"gif_1bit.gif", ImageFormat::kGif, 1, &test::kRef2},
    {"gif_interlaced.gif", ImageFormat::kGif, 8, &test::kTall18},
    {"gif_animated.gif", ImageFormat::kGif, 8, &test::kRef18},
    // EPS
    {"eps_tiff_preview.eps", ImageFormat::kEps, 8, &test::kRef4},
};

class DecodeFixture : public testing::TestWithParam<FixtureCase> {};

// Takes one 8-bit channel out of 0xRRGGBB: shift 16 gives red, 8 green and 0 blue. From 0x80FF00
// they are 0x80, 0xFF and 0x00.
int Channel(std::uint32_t rgb, int shift) { return static_cast<int>((rgb >> shift) & 0xFF); }

TEST_P(DecodeFixture, DecodesToTheReference) {
  const FixtureCase& c = GetParam();
  const std::vector<std::uint8_t> bytes = test::ReadImage(c.file);
  // Stops here with a clear message, as an empty input would otherwise show up as a wrong format
  // and a failed decode.
  ASSERT_FALSE(bytes.empty()) << "missing fixture";
  EXPECT_EQ(DetectImageFormat(bytes), c.format);

  const Bitmap bitmap = ImageDecoder::Shared().Decode(bytes);
  const Reference& ref = *c.reference;
  ASSERT_EQ(bitmap.Width(), ref.width);
  ASSERT_EQ(bitmap.Height(), ref.height);
  ASSERT_EQ(bitmap.BitsPerPixel(), c.depth);
  if (c.depth <= 8) {
    // The palette has to be complete for the depth, with 2, 16 or 256 entries, even if the image
    // uses fewer colours.
    EXPECT_EQ(bitmap.Palette().size(), std::size_t{1} << c.depth);
  }

  for (int y = 0; y < ref.height; ++y) {
    // For a flipped fixture of height 5, decoded row 0 is compared with reference row 4 and row 4
    // with row 0.
    const int refY = c.rows == Rows::Flipped ? ref.height - 1 - y : y;
    for (int x = 0; x < ref.width; ++x) {
      const std::uint32_t got = bitmap.PixelRgb(x, y);
      const std::uint32_t want = ref.At(x, refY);
      for (int shift : {0, 8, 16}) {
        // Channels are compared one by one, because a difference of the packed values would mix
        // small errors in blue with large ones in red. ASSERT ends the test at the first bad pixel
        // instead of printing a message for each one.
        ASSERT_LE(std::abs(Channel(got, shift) - Channel(want, shift)), c.tolerance)
            << "pixel " << x << "," << y << " is " << std::hex << got << ", expected " << want;
      }
      if (c.alpha != nullptr) {
        ASSERT_EQ(bitmap.Row(y)[4 * x + 3], (*c.alpha)[static_cast<std::size_t>(y * c.alphaStride + x)])
            << "alpha of pixel " << x << "," << y;
      }
    }
  }
  // Rows hold nothing beyond their last pixel.
  const int used = ref.width * c.depth % 8;
  // The remainder is the number of bits the last pixels take in their final byte. It can be
  // non-zero only below 8 bits a pixel: 3 pixels of 4 bits are 12 bits, so 4 are used and the mask
  // 0xFF >> 4 = 0x0F covers the 4 that must be zero.
  if (used != 0) {
    for (int y = 0; y < ref.height; ++y) {
      EXPECT_EQ(bitmap.Row(y)[bitmap.Stride() - 1] & (0xFF >> used), 0) << "row " << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DecodeFixture, testing::ValuesIn(kFixtures),
                         [](const testing::TestParamInfo<FixtureCase>& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so the dot is replaced: bmp_24.bmp becomes bmp_24_bmp. A file
                           // name with a hyphen would need the same treatment.
                           std::string name = info.param.file;
                           for (char& ch : name) {
                             if (ch == '.') ch = '_';
                           }
                           return name;
                         });

TEST(DecodeGif, FirstFrameOnItsLogicalScreenInTheBackgroundColour) {
  const Bitmap bitmap = ImageDecoder::Shared().Decode(test::ReadImage("gif_subframe.gif"));
  ASSERT_EQ(bitmap.Width(), 8);
  ASSERT_EQ(bitmap.Height(), 5);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 8; ++x) {
      // The frame is 5 x 3 pixels with its top left corner at (2, 1) of the 8 x 5 screen. Pixel
      // (6, 3) is its last one and is compared with reference pixel (4, 2); pixels outside must be
      // white.
      const bool inFrame = x >= 2 && x < 7 && y >= 1 && y < 4;
      EXPECT_EQ(bitmap.PixelRgb(x, y), inFrame ? test::kRef4.At(x - 2, y - 1) : 0xFFFFFFu) << x << "," << y;
    }
  }
}

// Some writers leave off the end marker; the image is complete without it.
TEST(DecodeJpeg, AFileThatLacksOnlyItsEndMarkerDecodes) {
  for (const char* file : {"jpeg_rgb_444.jpg", "jpeg_progressive.jpg"}) {
    const std::vector<std::uint8_t> whole = test::ReadImage(file);
    // Makes sure that the file really ends in the marker FF D9, so that dropping two bytes below
    // removes the marker and no image data.
    ASSERT_EQ(whole[whole.size() - 2], 0xFF);
    ASSERT_EQ(whole[whole.size() - 1], 0xD9);
    const std::vector<std::uint8_t> cut(whole.begin(), whole.end() - 2);
    const Bitmap a = ImageDecoder::Shared().Decode(whole);
    const Bitmap b = ImageDecoder::Shared().Decode(cut);
    // The cut file must give the same pixels as the whole one; a decode that succeeds with missing
    // or gray rows is not enough.
    EXPECT_TRUE(std::equal(a.Pixels().begin(), a.Pixels().end(), b.Pixels().begin(), b.Pixels().end())) << file;
  }
}

TEST(DetectImageFormat, FromTheContentOnly) {
  auto detect = [](std::initializer_list<std::uint8_t> b) { return DetectImageFormat(std::vector<std::uint8_t>(b)); };
  EXPECT_EQ(detect({'B', 'M'}), ImageFormat::kBmp);
  EXPECT_EQ(detect({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}), ImageFormat::kPng);
  // Seven of the eight signature bytes are not enough for PNG.
  EXPECT_EQ(detect({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A}), ImageFormat::kUnknown);
  EXPECT_EQ(detect({0xFF, 0xD8, 0xFF}), ImageFormat::kJpeg);
  // TIFF states its byte order first, and the number 42 follows in that order: low byte first
  // after II, high byte first after MM.
  EXPECT_EQ(detect({'I', 'I', 42, 0}), ImageFormat::kTiff);
  EXPECT_EQ(detect({'M', 'M', 0, 42}), ImageFormat::kTiff);
  EXPECT_EQ(detect({'I', 'I', 43, 0}), ImageFormat::kTiff);  // BigTIFF
  EXPECT_EQ(detect({'G', 'I', 'F', '8', '9', 'a'}), ImageFormat::kGif);
  EXPECT_EQ(detect({'G', 'I', 'F', '8', '7', 'a'}), ImageFormat::kGif);
  EXPECT_EQ(detect({0xC5, 0xD0, 0xD3, 0xC6}), ImageFormat::kEps);
  // Empty input is a valid argument and yields kUnknown rather than an error.
  EXPECT_EQ(detect({}), ImageFormat::kUnknown);
  EXPECT_EQ(detect({'P', '6'}), ImageFormat::kUnknown);
}

}  // namespace
}  // namespace imaging
