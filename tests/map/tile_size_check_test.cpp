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
