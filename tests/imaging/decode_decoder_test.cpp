// The decoder's entry points: decoding at 8 bits for the container tiles,
// decoding files, and decoding from several threads at once.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/stop_request.h"
#include "imaging/image_decoder.h"
#include "imaging/row_reader.h"
#include "tests/imaging/decode_test_images.h"

namespace imaging {
namespace {

using test::ReadImage;

// Takes the name of a fixture that decodes to 1, 4 or 8 bits a pixel, so one byte a pixel has room
// for each of its palette indices.
class DecodeAt8BitsUp : public testing::TestWithParam<const char*> {};

TEST_P(DecodeAt8BitsUp, KeepsEveryColour) {
  const std::vector<std::uint8_t> bytes = ReadImage(GetParam());
  const Bitmap own = ImageDecoder::Shared().Decode(bytes);
  const Bitmap at8 = ImageDecoder::Shared().DecodeAt8Bits(bytes);
  ASSERT_EQ(at8.BitsPerPixel(), 8);
  ASSERT_EQ(at8.Width(), own.Width());
  ASSERT_EQ(at8.Height(), own.Height());
  // The palette is filled up to 256 entries whatever the source depth, so any byte in a row is a
  // valid index.
  ASSERT_EQ(at8.Palette().size(), 256u);
  for (std::size_t i = 0; i < 256; ++i) {
    // Entries beyond the source palette must be default colours. A 1-bit image brings 2 entries,
    // so 2 to 255 are compared with Rgb{}.
    EXPECT_EQ(at8.Palette()[i], i < own.Palette().size() ? own.Palette()[i] : Rgb{}) << "entry " << i;
  }
  for (int y = 0; y < own.Height(); ++y) {
    for (int x = 0; x < own.Width(); ++x) {
      EXPECT_EQ(at8.PixelRgb(x, y), own.PixelRgb(x, y)) << x << "," << y;
      // At 8 bits, Row(y)[x] is the palette index itself. The colour check above would miss an
      // index into the filler entries whose colour happens to match, so the index must also lie
      // inside the source palette.
      EXPECT_LT(at8.Row(y)[x], own.Palette().size());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(LowDepths, DecodeAt8BitsUp,
                         testing::Values("bmp_1.bmp", "bmp_4.bmp", "bmp_8.bmp", "png_palette_1bit.png",
                                         "png_gray_1bit.png", "png_palette_4bit.png", "tiff_bilevel_g4.tif",
                                         "tiff_palette_4bit.tif", "gif_1bit.gif", "gif_4bit.gif", "bmp_rle8.bmp"));

TEST(DecodeAt8Bits, KeepsAn8BitImageAsDecoded) {
  const std::vector<std::uint8_t> bytes = ReadImage("bmp_8.bmp");
  const Bitmap own = ImageDecoder::Shared().Decode(bytes);
  const Bitmap at8 = ImageDecoder::Shared().DecodeAt8Bits(bytes);
  // The four-iterator form of std::equal compares lengths too, so a raster that is shorter or
  // longer fails instead of being read past its end.
  EXPECT_TRUE(std::equal(own.Pixels().begin(), own.Pixels().end(), at8.Pixels().begin(), at8.Pixels().end()));
  EXPECT_EQ(own.Palette(), at8.Palette());
}

class DecodeAt8BitsRefuses : public testing::TestWithParam<const char*> {};

TEST_P(DecodeAt8BitsRefuses, ImagesOfMoreThan8Bits) {
  const std::vector<std::uint8_t> bytes = ReadImage(GetParam());
  // The plain decode must succeed with more than 8 bits first. That way the refusal on the next
  // line comes from the depth and not from a fixture that is broken or missing.
  EXPECT_GT(ImageDecoder::Shared().Decode(bytes).BitsPerPixel(), 8);
  EXPECT_THROW(ImageDecoder::Shared().DecodeAt8Bits(bytes), DecodeError);
}

INSTANTIATE_TEST_SUITE_P(TrueColour, DecodeAt8BitsRefuses,
                         testing::Values("bmp_24.bmp", "bmp_v5_16_565.bmp", "bmp_v5_32_alpha.bmp", "png_rgb.png",
                                         "png_rgba.png", "jpeg_rgb_444.jpg", "jpeg_cmyk_inverted.jpg",
                                         "tiff_rgb_lzw.tif", "tiff_cmyk.tif"));

// A PNG file is decoded straight from the file, in pieces; it must give
// exactly what its bytes give, and fail where they fail.
class DecodePngFile : public testing::TestWithParam<const char*> {};

TEST_P(DecodePngFile, GivesWhatItsBytesGive) {
  const std::vector<std::uint8_t> bytes = ReadImage(GetParam());
  const Bitmap fromBytes = ImageDecoder::Shared().Decode(bytes);
  const Bitmap fromFile = ImageDecoder::Shared().DecodeFile(test::ImagePath(GetParam()));
  // Depth and size are asserted before the pixels, so a mismatch here ends the test with a plain
  // message rather than as an unexplained difference in the raster.
  ASSERT_EQ(fromFile.BitsPerPixel(), fromBytes.BitsPerPixel());
  ASSERT_EQ(fromFile.Width(), fromBytes.Width());
  ASSERT_EQ(fromFile.Height(), fromBytes.Height());
  EXPECT_EQ(fromFile.Palette(), fromBytes.Palette());
  EXPECT_TRUE(std::equal(fromFile.Pixels().begin(), fromFile.Pixels().end(), fromBytes.Pixels().begin(),
                         fromBytes.Pixels().end()));

  // The process id and the fixture name keep test processes that run side by side from overwriting
  // each other's cut file.
  const std::filesystem::path cut = std::filesystem::temp_directory_path() /
                                    ("decode_png_cut_" + std::to_string(::getpid()) + "_" + GetParam());
  // Three places to break off: in the middle of the file; at 40 bytes, past the 8-byte signature
  // and the 25-byte IHDR chunk (33 in all) but inside the header of the next chunk; and at 9
  // bytes, one byte into the first chunk.
  for (std::size_t keep : {bytes.size() / 2, std::size_t{40}, std::size_t{9}}) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // DecodeFile opens the path. Opening for output also truncates, so nothing of the previous,
    // longer cut remains.
    std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(keep));
    EXPECT_THROW(ImageDecoder::Shared().DecodeFile(cut), DecodeError) << keep << " bytes";
  }
  std::filesystem::remove(cut);
}

INSTANTIATE_TEST_SUITE_P(Pngs, DecodePngFile,
                         testing::Values("png_gray_16bit.png", "png_gray_1bit.png", "png_gray_alpha.png",
                                         "png_palette_2bit.png", "png_palette_8bit.png", "png_rgb.png",
                                         "png_rgb_16bit.png", "png_rgb_interlaced.png", "png_rgba.png"));

TEST(DecodeFile, DecodesTheFileAtItsOwnDepth) {
  const Bitmap bitmap = ImageDecoder::Shared().DecodeFile(test::ImagePath("tiff_bilevel_g4.tif"));
  EXPECT_EQ(bitmap.BitsPerPixel(), 1);
  EXPECT_EQ(bitmap.Width(), test::kRef2.width);
}

// Each failure names the file.
void ExpectFailureNaming(const std::filesystem::path& path) {
  // Passes only if DecodeError is thrown and its text contains the path. A decode that succeeds is
  // reported by ADD_FAILURE, and an exception of another type leaves the function and fails the
  // calling test.
  try {
    ImageDecoder::Shared().DecodeFile(path);
    ADD_FAILURE() << "decoded " << path;
  } catch (const DecodeError& e) {
    EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
  }
}

TEST(DecodeFile, FailsNamingAMissingFile) { ExpectFailureNaming(test::ImagePath("no such image.png")); }

// An empty name gives the fixture folder itself, the same path that the stop request test below
// iterates over.
TEST(DecodeFile, FailsNamingAFolder) { ExpectFailureNaming(test::ImagePath("")); }

TEST(DecodeFile, FailsNamingAFileThatIsNoImage) { ExpectFailureNaming(test::ImagePath("README.md")); }

TEST(DecodeFile, FailsNamingAnEmptyFile) {
  const std::filesystem::path path = std::filesystem::path(testing::TempDir()) / "decode_file_test_empty.bmp";
  { std::ofstream touch(path); }
  ExpectFailureNaming(path);
  std::filesystem::remove(path);
}

// A stop request (Ctrl-C during an export) ends every decode at its next
// row, or sooner where the library lets it look: whole, and row by row.
TEST(ImageDecoder, AStopRequestEndsTheDecodeOfEveryFormat) {
  // Clears the request in its destructor, so that it is withdrawn even when an unexpected
  // exception leaves the loop while it is set. Otherwise decodes in later tests of the same
  // process would be stopped as well.
  struct ClearedAfter {
    ~ClearedAfter() { common::ClearStopRequest(); }
  } cleared;
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(test::ImagePath(""))) {
    const std::vector<std::uint8_t> bytes = ReadImage(entry.path().filename().string());
    // The folder also holds files that are not images, such as README.md. They would fail for a
    // reason other than the stop request.
    if (DetectImageFormat(bytes) == ImageFormat::kUnknown) continue;
    common::RequestStop();
    try {
      ImageDecoder::Shared().Decode(bytes);
      ADD_FAILURE() << entry.path() << " decoded";
    } catch (const DecodeError& e) {
      // DecodeError also reports damaged input, so the text has to show that the request ended the
      // decode.
      EXPECT_NE(std::string(e.what()).find("stopped"), std::string::npos) << entry.path() << ": " << e.what();
    }
    // Withdrawn before the reader is opened, because the first row below has to be read normally.
    common::ClearStopRequest();
    std::unique_ptr<RowReader> rows = OpenRowReader(entry.path());
    // OpenRowReader may return null for a file; then only the whole decode is checked for it.
    if (rows) {
      // Four bytes a pixel are enough for 32-bit rows, the widest depth the fixtures decode to.
      std::vector<std::uint8_t> row(static_cast<std::size_t>(rows->Width()) * 4 + 4);
      rows->ReadRow(row.data());
      // The request arrives with one row already delivered, so the next ReadRow has to notice it
      // in mid-image rather than at opening.
      common::RequestStop();
      EXPECT_THROW(rows->ReadRow(row.data()), DecodeError) << entry.path();
      common::ClearStopRequest();
    }
    // Without the request the same decodes.
    EXPECT_NO_THROW(ImageDecoder::Shared().Decode(bytes)) << entry.path();
    ++seen;
  }
  // Without a lower bound the test would also pass on a folder in which no image was recognised.
  EXPECT_GT(seen, 40);
}

TEST(ImageDecoder, DecodesFromSeveralThreadsAtOnce) {
  const char* files[] = {"png_rgb_interlaced.png", "jpeg_progressive.jpg", "tiff_jpeg.tif", "gif_interlaced.gif",
                         "bmp_rle8.bmp", "eps_tiff_preview.eps"};
  std::vector<std::vector<std::uint8_t>> inputs;
  std::vector<std::vector<std::uint8_t>> expected;
  for (const char* f : files) {
    inputs.push_back(ReadImage(f));
    const Bitmap b = ImageDecoder::Shared().Decode(inputs.back());
    expected.emplace_back(b.Pixels().begin(), b.Pixels().end());
  }
  // The first half of the progressive JPEG. Decoding it must fail in each round, which mixes error
  // handling in one thread with successful decodes in the others.
  const std::vector<std::uint8_t> broken(inputs[1].begin(), inputs[1].begin() + inputs[1].size() / 2);
  // One counter for each thread: no two threads write the same element, so no lock is needed, and
  // the counts are read only after the joins.
  std::vector<int> mismatches(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop goes on changing it. The rest is captured by
    // reference and outlives the threads, which are joined before the function returns.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 50; ++round) {
        for (std::size_t i = 0; i < inputs.size(); ++i) {
          const Bitmap b = ImageDecoder::Shared().Decode(inputs[i]);
          if (!std::equal(b.Pixels().begin(), b.Pixels().end(), expected[i].begin(), expected[i].end())) {
            ++mismatches[t];
          }
        }
        // Here the exception is the right outcome and is swallowed; a broken file that decodes
        // counts as a mismatch.
        try {
          ImageDecoder::Shared().Decode(broken);
          ++mismatches[t];
        } catch (const DecodeError&) {
        }
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace imaging
