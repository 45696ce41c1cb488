/*
 * Builds BMP files and a container header in memory and moves bytes between vectors and files.
 * Both BMP builders take their headers from BmpHeaders and append the pixels themselves, so the
 * row size they hand over has to match the bytes they push. BMP numbers are written low byte
 * first, the record size of the container high byte first.
 */
#include "tests/support/test_files.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testsupport {
namespace {

void Le16(std::vector<std::uint8_t>& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Le32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  // Byte k comes from bit 8 * k up: 0x00000436 is written as 36 04 00 00.
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

std::vector<std::uint8_t> BmpHeaders(int width, int height, int bits, std::uint32_t paletteBytes, std::uint32_t rowBytes) {
  std::vector<std::uint8_t> b;
  // Pixels start after the 14-byte file header, the 40-byte info header and the palette: at 1078
  // for Bmp8, at 54 for Bmp24.
  const std::uint32_t offset = 14 + 40 + paletteBytes;
  b.push_back('B');
  b.push_back('M');
  Le32(b, offset + rowBytes * static_cast<std::uint32_t>(height));
  Le32(b, 0);
  Le32(b, offset);
  Le32(b, 40);
  Le32(b, static_cast<std::uint32_t>(width));
  Le32(b, static_cast<std::uint32_t>(height));
  Le16(b, 1);
  Le16(b, static_cast<std::uint16_t>(bits));
  // Zeros fill the info header up to its 40 bytes; among them, compression 0 means plain pixels
  // and 0 colours used means the full palette.
  for (int k = 0; k < 6; ++k) Le32(b, 0);
  return b;
}

}  // namespace

std::vector<std::uint8_t> Bmp8(int width, int height, const std::function<std::uint8_t(int, int)>& index) {
  // Rounds the row up to a multiple of 4: width 5 gives 8 / 4 * 4 = 8, so three padding bytes
  // follow.
  const std::uint32_t row = (static_cast<std::uint32_t>(width) + 3) / 4 * 4;
  std::vector<std::uint8_t> b = BmpHeaders(width, height, 8, 1024, row);
  for (int i = 0; i < 256; ++i) {
    b.push_back(7);                                   // blue
    b.push_back(static_cast<std::uint8_t>(255 - i));  // green
    b.push_back(static_cast<std::uint8_t>(i));        // red
    b.push_back(0);
  }
  // The height in the header is positive, which in a BMP means that the bottom row comes first.
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) b.push_back(index(x, y));
    for (std::uint32_t pad = static_cast<std::uint32_t>(width); pad < row; ++pad) b.push_back(0);
  }
  return b;
}

std::uint32_t Bmp8Colour(std::uint8_t index) {
  // Must match the palette written by Bmp8: index 2 gives 0xFF02FD07.
  return 0xFF000000u | (std::uint32_t{index} << 16) | (std::uint32_t(255 - index) << 8) | 7u;
}

std::vector<std::uint8_t> Bmp24(int width, int height, std::uint32_t rgb) {
  // Three bytes a pixel before rounding: width 3 gives 12 / 4 * 4 = 12 for 9 bytes of pixels.
  const std::uint32_t row = (static_cast<std::uint32_t>(width) * 3 + 3) / 4 * 4;
  std::vector<std::uint8_t> b = BmpHeaders(width, height, 24, 0, row);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      b.push_back(static_cast<std::uint8_t>(rgb));
      b.push_back(static_cast<std::uint8_t>(rgb >> 8));
      b.push_back(static_cast<std::uint8_t>(rgb >> 16));
    }
    for (std::uint32_t pad = static_cast<std::uint32_t>(width) * 3; pad < row; ++pad) b.push_back(0);
  }
  return b;
}

std::vector<std::uint8_t> ContainerHeader(std::uint32_t recordSize, const std::string& north, const std::string& west,
                                          const std::string& south, const std::string& east, std::uint8_t across,
                                          std::uint8_t down, std::uint8_t tileWidth, std::uint8_t tileHeight,
                                          std::uint8_t depth, std::uint8_t layer) {
  std::vector<std::uint8_t> b(256, 0);
  b[0] = 0x19;
  b[1] = 0x64;
  b[2] = 0x05;
  b[3] = 0x12;
  b[4] = static_cast<std::uint8_t>(recordSize >> 24);
  b[5] = static_cast<std::uint8_t>(recordSize >> 16);
  b[6] = static_cast<std::uint8_t>(recordSize >> 8);
  b[7] = static_cast<std::uint8_t>(recordSize);
  const std::string* fields[] = {&north, &west, &south, &east};
  // The four texts sit in 32-byte slots at 40, 72, 104 and 136, ending at 168 where the next field
  // starts. Each must fit its slot; the rest of it stays zero.
  for (int k = 0; k < 4; ++k) std::copy(fields[k]->begin(), fields[k]->end(), b.begin() + 40 + 32 * k);
  b[168] = across;
  b[169] = down;
  b[170] = tileWidth;
  b[171] = tileHeight;
  b[172] = depth;
  b[173] = layer;
  return b;
}

void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open is noticed here as well, since the stream stays failed through the write.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
  WriteFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace testsupport
