#pragma once
// The reference rasters of the image fixtures (tests/data/images, made from
// make_references.py there) and helpers shared by the decoder tests.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace imaging::test {

// Pixels as 0xRRGGBB, rows top-down.
struct Reference {
  int width;
  int height;
  std::vector<std::uint32_t> rgb;
  std::uint32_t At(int x, int y) const { return rgb[static_cast<std::size_t>(y * width + x)]; }
};

inline const Reference kRef18{6, 3, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x808080,
                                     0xFFFF00, 0x00FFFF, 0xFF00FF, 0x402010, 0xC86432, 0x0A141E,
                                     0xFF8000, 0x0080FF, 0x1EC8A0, 0x5AB42D, 0xFAF0E6, 0x112233}};
inline const Reference kRef15{5, 3, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000,
                                     0xFFFF00, 0x00FFFF, 0xFF00FF, 0x402010, 0xC86432,
                                     0xFF8000, 0x0080FF, 0x1EC8A0, 0x5AB42D, 0xFAF0E6}};
inline const Reference kRef4{5, 3, {0xFF0000, 0x0000FF, 0xFFFFFF, 0x000000, 0xFF0000,
                                    0x000000, 0xFFFFFF, 0x0000FF, 0xFF0000, 0x000000,
                                    0x0000FF, 0x0000FF, 0xFF0000, 0xFFFFFF, 0xFFFFFF}};
inline const Reference kRef8{4, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF,
                                    0x000000, 0xFFFF00, 0x00FFFF, 0xFF00FF}};
// 9 x 3 black (B) and white (W).
inline constexpr std::uint32_t B = 0x000000;
inline constexpr std::uint32_t W = 0xFFFFFF;
inline const Reference kRef2{9, 3, {B, W, B, B, W, W, B, W, B,
                                    W, W, W, B, B, B, W, W, B,
                                    B, B, B, B, W, B, W, B, W}};
inline const Reference kGray{5, 3, {0x000000, 0x333333, 0x666666, 0x999999, 0xCCCCCC,
                                    0xFFFFFF, 0x111111, 0x222222, 0x444444, 0x888888,
                                    0x010101, 0x020202, 0xFEFEFE, 0xFDFDFD, 0x808080}};
// kGray as ImageMagick stores it in 2 bits: it truncates, level floor(v · 3 / 255),
// which reads back as the level times 85.
inline const Reference kGray2Bit{5, 3, {0x000000, 0x000000, 0x555555, 0x555555, 0xAAAAAA,
                                        0xFFFFFF, 0x000000, 0x000000, 0x000000, 0x555555,
                                        0x000000, 0x000000, 0xAAAAAA, 0xAAAAAA, 0x555555}};
// Two flat 16 x 16 blocks of the same chroma.
inline Reference TwoBlocks(std::uint32_t left, std::uint32_t right) {
  Reference r{32, 16, {}};
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 32; ++x) r.rgb.push_back(x < 16 ? left : right);
  }
  return r;
}
inline const Reference kBlocks = TwoBlocks(0xC88C5A, 0x6E3200);
inline const Reference kGrayBlocks = TwoBlocks(0x282828, 0xD2D2D2);
// kRef18 three times over, 6 x 9.
inline const Reference kTall18 = [] {
  Reference r{6, 9, {}};
  for (int k = 0; k < 3; ++k) r.rgb.insert(r.rgb.end(), kRef18.rgb.begin(), kRef18.rgb.end());
  return r;
}();

// The alpha values of ref18a.pam (6 x 3) and graya.pam (its first 5 columns).
inline const std::vector<std::uint8_t> kAlpha18{255, 0, 128, 64, 200, 1, 2, 3, 250, 100, 50, 25, 255, 255, 0, 0, 128, 77};

inline void Put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

struct BmpLayout {
  std::int32_t width;
  std::int32_t height;  // negative: top-down
  std::uint16_t bits;
  std::uint32_t compression = 0;
  std::vector<std::uint32_t> palette = {};  // 0xRRGGBB
  std::vector<std::uint8_t> pixels = {};    // as stored
  std::uint32_t headerSize = 40;            // 12 (OS/2 1.x), 40, 64 (OS/2 2.x), 108, 124
  std::vector<std::uint32_t> masks = {};    // after a 40-byte header, or inside a larger one
  std::uint32_t coloursUsed = 0;
};

// A whole BMP file, laid out as the format describes: file header, info header,
// masks, colour table, pixels.
inline std::vector<std::uint8_t> MakeBmp(const BmpLayout& s) {
  std::vector<std::uint8_t> info;
  if (s.headerSize == 12) {
    Put32(info, 12);
    Put16(info, static_cast<std::uint32_t>(s.width));
    Put16(info, static_cast<std::uint32_t>(s.height));
    Put16(info, 1);
    Put16(info, s.bits);
  } else {
    Put32(info, s.headerSize);
    Put32(info, static_cast<std::uint32_t>(s.width));
    Put32(info, static_cast<std::uint32_t>(s.height));
    Put16(info, 1);
    Put16(info, s.bits);
    Put32(info, s.compression);
    Put32(info, static_cast<std::uint32_t>(s.pixels.size()));
    Put32(info, 2835);
    Put32(info, 2835);
    Put32(info, s.coloursUsed);
    Put32(info, 0);
    if (s.headerSize > 40) {
      for (std::uint32_t m : s.masks) Put32(info, m);
      info.resize(s.headerSize, 0);
    } else {
      for (std::uint32_t m : s.masks) Put32(info, m);
    }
  }
  std::vector<std::uint8_t> table;
  for (std::uint32_t c : s.palette) {
    table.push_back(static_cast<std::uint8_t>(c));
    table.push_back(static_cast<std::uint8_t>(c >> 8));
    table.push_back(static_cast<std::uint8_t>(c >> 16));
    if (s.headerSize != 12) table.push_back(0);
  }
  std::vector<std::uint8_t> file{'B', 'M'};
  const auto offset = static_cast<std::uint32_t>(14 + info.size() + table.size());
  Put32(file, offset + static_cast<std::uint32_t>(s.pixels.size()));
  Put32(file, 0);
  Put32(file, offset);
  file.insert(file.end(), info.begin(), info.end());
  file.insert(file.end(), table.begin(), table.end());
  file.insert(file.end(), s.pixels.begin(), s.pixels.end());
  return file;
}

inline std::filesystem::path ImagePath(const std::string& name) {
  return std::filesystem::path(TESSEL_TEST_DATA) / "images" / name;
}

inline std::vector<std::uint8_t> ReadImage(const std::string& name) {
  std::ifstream in(ImagePath(name), std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace imaging::test
