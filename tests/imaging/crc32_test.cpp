#include "imaging/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <algorithm>
#include <random>
#include <vector>

namespace imaging {
namespace {

TEST(Crc32, GivesZlibsValueForEveryLengthAndStart) {
  std::mt19937 random(7);
  std::vector<std::uint8_t> bytes(5000);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  // Lengths around the 16- and 64-byte steps of the fast path, starts that
  // are not aligned, and a CRC carried on from earlier bytes.
  for (std::size_t size : {0, 1, 15, 16, 17, 63, 64, 65, 79, 80, 127, 128, 129, 1000, 4099}) {
    for (std::size_t start : {0, 1, 5, 15}) {
      for (std::uint32_t before : {0u, 0xCBF43926u}) {
        const auto expected =
            static_cast<std::uint32_t>(crc32(before, bytes.data() + start, static_cast<uInt>(size)));
        EXPECT_EQ(Crc32(before, bytes.data() + start, size), expected) << size << " from " << start;
      }
    }
  }
  const std::uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(Crc32(0, check, sizeof check), 0xCBF43926u);  // the standard check value
}

TEST(Crc32, PiecesGiveTheWholesValue) {
  std::vector<std::uint8_t> bytes(3000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + (i >> 7));
  std::uint32_t crc = 0;
  for (std::size_t at = 0, step = 1; at < bytes.size(); at += step, step = step * 3 % 257 + 1) {
    crc = Crc32(crc, bytes.data() + at, std::min(step, bytes.size() - at));
  }
  EXPECT_EQ(crc, Crc32(0, bytes.data(), bytes.size()));
}

}  // namespace
}  // namespace imaging
