// The size a container tile is checked against before it is decoded: the
// header of every format the decoder reads must give the size its reader
// delivers, or nothing.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "imaging/image_decoder.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(TileSizeCheck, TheHeaderGivesTheSizeTheReaderDelivers) {
  int peeked = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(TESSEL_TEST_DATA) / "images")) {
    const std::vector<std::uint8_t> bytes = ReadAll(entry.path());
    if (imaging::DetectImageFormat(bytes) == imaging::ImageFormat::kUnknown) continue;
    const std::optional<imaging::ImageSize> size = imaging::PeekImageSize(bytes);
    ASSERT_TRUE(size.has_value()) << entry.path();
    const imaging::Bitmap bitmap = imaging::ImageDecoder::Shared().Decode(bytes);
    EXPECT_EQ(*size, (imaging::ImageSize{bitmap.Width(), bitmap.Height()})) << entry.path();
    // exactly the image's pixels are allowed, one fewer is too many
    const std::uint64_t pixels = static_cast<std::uint64_t>(bitmap.Width()) * static_cast<std::uint64_t>(bitmap.Height());
    EXPECT_NO_THROW(imaging::ImageDecoder::Shared().Decode(bytes, pixels)) << entry.path();
    try {
      imaging::ImageDecoder::Shared().Decode(bytes, pixels - 1);
      ADD_FAILURE() << entry.path() << ": decoded beyond its limit";
    } catch (const imaging::DecodeError& e) {
      EXPECT_EQ(e.Kind(), common::FileErrorKind::kTooLarge) << entry.path();
    }
    ++peeked;
  }
  EXPECT_GT(peeked, 40);
}

// A tile record claimed longer than its tile is read only as far as its
// image: the head of an uncompressed BMP says where its last row ends, and
// the image cut there decodes as the whole; no other format says.
TEST(TileSizeCheck, TheHeadOfAnUncompressedBmpSaysWhereItsImageEnds) {
  int told = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(TESSEL_TEST_DATA) / "images")) {
    std::vector<std::uint8_t> bytes = ReadAll(entry.path());
    const imaging::ImageFormat format = imaging::DetectImageFormat(bytes);
    if (format == imaging::ImageFormat::kUnknown) continue;
    const std::optional<std::uint64_t> end = imaging::PeekImageBytes(bytes);
    // RLE: compression 1 or 2 in an info header (not the 12-byte core header).
    const bool rle = format == imaging::ImageFormat::kBmp && bytes.size() > 34 && (bytes[30] == 1 || bytes[30] == 2) &&
                     bytes[14] != 12;
    if (format != imaging::ImageFormat::kBmp || rle) {
      EXPECT_FALSE(end.has_value()) << entry.path();
      continue;
    }
    ASSERT_TRUE(end.has_value()) << entry.path();
    // The files end with their last row: the head, not the length, told it.
    EXPECT_EQ(*end, bytes.size()) << entry.path();
    const imaging::Bitmap whole = imaging::ImageDecoder::Shared().Decode(bytes);
    bytes.resize(bytes.size() + 4096, 0xEE);
    EXPECT_EQ(imaging::PeekImageBytes(bytes), end) << entry.path();
    bytes.resize(static_cast<std::size_t>(*end));
    const imaging::Bitmap cut = imaging::ImageDecoder::Shared().Decode(bytes);
    EXPECT_TRUE(std::equal(whole.Pixels().begin(), whole.Pixels().end(), cut.Pixels().begin(), cut.Pixels().end()))
        << entry.path();
    ++told;
  }
  EXPECT_GT(told, 5);
}

TEST(TileSizeCheck, HeadersThatSayNothingLeaveTheDecision) {
  const std::vector<std::uint8_t> cases[] = {
      {},
      {'B', 'M', 0, 0},                                     // cut inside the header
      {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0},  // no IHDR
      {0xFF, 0xD8, 0xFF, 0xDA, 0, 2},                       // a scan before any frame
      {'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0x7F},            // the first image beyond the end
  };
  for (const auto& bytes : cases) EXPECT_FALSE(imaging::PeekImageSize(bytes).has_value()) << bytes.size();
}

}  // namespace
}  // namespace tessel
