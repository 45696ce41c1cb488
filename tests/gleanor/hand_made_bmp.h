#pragma once
// A tile written out by hand, for the tile folders of the converter's tests
// (the other files they hold are written with tests/support/test_files.h).

#include <cstddef>
#include <cstdint>
#include <string>

namespace gleanor::testing {

// A 2 × 2 pixel, 24-bit Windows bitmap file of 70 bytes, written out field by
// field: file header, BITMAPINFOHEADER, two rows of two pixels padded to 8
// bytes. The shade makes each tile's bytes different.
inline std::string HandMadeBmp(std::uint8_t shade) {
  std::string b;
  b += "BM";
  b += std::string("\x46\x00\x00\x00", 4);  // file size 70
  b += std::string("\x00\x00\x00\x00", 4);  // reserved
  b += std::string("\x36\x00\x00\x00", 4);  // pixels at 54
  b += std::string("\x28\x00\x00\x00", 4);  // header size 40
  b += std::string("\x02\x00\x00\x00", 4);  // width 2
  b += std::string("\x02\x00\x00\x00", 4);  // height 2
  b += std::string("\x01\x00", 2);          // planes
  b += std::string("\x18\x00", 2);          // 24 bits per pixel
  b += std::string("\x00\x00\x00\x00", 4);  // no compression
  b += std::string("\x10\x00\x00\x00", 4);  // 16 bytes of pixels
  b += std::string("\x13\x0B\x00\x00", 4);  // 2835 pixels per metre
  b += std::string("\x13\x0B\x00\x00", 4);
  b += std::string(8, '\0');                // colours used, important
  for (int row = 0; row < 2; ++row) {
    for (int x = 0; x < 2; ++x) {
      b += static_cast<char>(shade);
      b += static_cast<char>(0xFF - shade);
      b += static_cast<char>(row * 0x40 + x);
    }
    b += std::string(2, '\0');
  }
  return b;
}

inline constexpr std::size_t kHandMadeBmpSize = 70;

}  // namespace gleanor::testing
