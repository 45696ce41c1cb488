// Truncated, corrupt and hostile inputs, each named after what is wrong with
// it: every one fails with DecodeError, through both entry points.

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <functional>
#include <string>
#include <vector>

#include "imaging/image_decoder.h"
#include "imaging/row_reader.h"
#include "tests/imaging/decode_test_images.h"

namespace imaging {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::BmpLayout;
using test::MakeBmp;
using test::Put32;
using test::ReadImage;

// Keeping more bytes than there are leaves the buffer as it is. Without the std::min, resize would
// pad it with zeros and make a longer file instead of a shorter one.
Bytes Cut(Bytes b, std::size_t keep) {
  b.resize(std::min(keep, b.size()));
  return b;
}

// Overwrites four bytes in place, lowest first, so the file keeps its length and later offsets
// stay valid. Nothing checks the range: at + 3 has to lie inside b.
void SetLe32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
}
void SetLe16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
// JPEG stores its sizes high byte first, hence this counterpart of SetLe16.
void SetBe16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v >> 8);
  b[at + 1] = static_cast<std::uint8_t>(v);
}
// Appends where the Set helpers overwrite. The shift counts down from 24 to 0, so 13 becomes 00 00
// 00 0D, the order PNG uses for its lengths, sizes and CRCs.
void PutBe32(Bytes& b, std::uint32_t v) {
  for (int k = 3; k >= 0; --k) b.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

// ---- BMP

Bytes Bmp24WithSize(std::uint32_t width, std::uint32_t height) {
  // In a BMP the 14-byte file header and the 4-byte info header size come before the width at 18
  // and the height at 22. Both fields are signed 32-bit numbers, so a caller passes 0xFFFFFFFA for
  // a width of -6. The pixel rows remain those of the fixture, whatever the header then claims.
  Bytes b = ReadImage("bmp_24.bmp");
  SetLe32(b, 18, width);
  SetLe32(b, 22, height);
  return b;
}

Bytes Rle8(std::int32_t width, std::int32_t height, Bytes data, std::uint32_t colours = 0) {
  // Depth 8 with compression 1 is BMP's RLE8. The data is stored as given, with no end marker
  // added, so that a case can stop in the middle of a command.
  BmpLayout s{width, height, 8, 1};
  s.palette = {0x000000, 0xFF0000};
  // A colour count of 0 in an 8-bit header means 256 entries, so the two colours are counted
  // explicitly. This is what puts an index such as 7 beyond the palette.
  s.coloursUsed = colours == 0 ? 2 : colours;
  s.pixels = std::move(data);
  return MakeBmp(s);
}

// ---- PNG, written here with zlib

Bytes Chunk(const char* type, const Bytes& data) {
  Bytes c;
  // The length counts the data alone, neither the type nor the CRC. An IHDR of 13 data bytes
  // therefore makes a chunk of 4 + 4 + 13 + 4 = 25 bytes.
  PutBe32(c, static_cast<std::uint32_t>(data.size()));
  c.insert(c.end(), type, type + 4);
  c.insert(c.end(), data.begin(), data.end());
  // A PNG CRC covers the type and the data but not the length, hence the skip of 4 bytes. The
  // inner call with a null buffer returns zlib's starting value.
  const uLong crc = crc32(crc32(0, nullptr, 0), c.data() + 4, static_cast<uInt>(c.size() - 4));
  PutBe32(c, static_cast<std::uint32_t>(crc));
  return c;
}

// `raw` holds the filtered scanlines (filter byte first).
Bytes MakePng(std::uint32_t width, std::uint32_t height, int bitDepth, int colourType, const Bytes& palette,
              const Bytes& raw) {
  Bytes png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes ihdr;
  PutBe32(ihdr, width);
  PutBe32(ihdr, height);
  // The three zeros are the compression method, the filter method and no interlacing.
  ihdr.insert(ihdr.end(), {static_cast<std::uint8_t>(bitDepth), static_cast<std::uint8_t>(colourType), 0, 0, 0});
  auto append = [&](const Bytes& c) { png.insert(png.end(), c.begin(), c.end()); };
  append(Chunk("IHDR", ihdr));
  if (!palette.empty()) append(Chunk("PLTE", palette));
  // compress needs room for the worst case up front and then stores the length it really used in
  // size. The resize below drops the unused end, which would otherwise be part of IDAT.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes z(size);
  compress(z.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
  z.resize(size);
  append(Chunk("IDAT", z));
  append(Chunk("IEND", {}));
  return png;
}

// The offset of the first chunk of that type.
std::size_t ChunkAt(const Bytes& png, const char* type) {
  // The chunks start after the 8-byte signature.
  std::size_t at = 8;
  // Eight bytes must remain so that both the length and the type can be read.
  while (at + 8 <= png.size()) {
    const std::size_t length = (std::size_t{png[at]} << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
    if (std::equal(type, type + 4, png.begin() + static_cast<std::ptrdiff_t>(at + 4))) return at;
    // Besides its data a chunk has 12 bytes: 4 of length, 4 of type and 4 of CRC.
    at += 12 + length;
  }
  // ADD_FAILURE marks the test as failed but does not stop it, so the caller carries on with
  // offset 0.
  ADD_FAILURE() << "no " << type << " chunk";
  return 0;
}

// A sound small PNG whose one chunk has its stored CRC off by a bit.
Bytes PngWithWrongCrc(const char* type) {
  // Two palette entries, black and white, and one row: filter byte 0, then the indices 1 and 0, so
  // a white pixel followed by a black one.
  Bytes b = MakePng(2, 1, 8, 3, {0, 0, 0, 255, 255, 255}, {0, 1, 0});
  const std::size_t at = ChunkAt(b, type);
  const std::size_t length = (std::size_t{b[at]} << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
  // The CRC starts at at + 8 + length, and its last byte is 3 further on. For PLTE, with 6 data
  // bytes, that is at + 17. The length and the data stay untouched, so the CRC is the one thing
  // that disagrees.
  b[at + 8 + length + 3] ^= 0x01;
  return b;
}

// The same PNG with the zlib stream's own checksum wrong, each chunk's CRC
// right.
Bytes PngWithWrongZlibChecksum() {
  Bytes b = MakePng(2, 1, 8, 3, {0, 0, 0, 255, 255, 255}, {0, 1, 0});
  const std::size_t at = ChunkAt(b, "IDAT");
  const std::size_t length = (std::size_t{b[at]} << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
  b[at + 8 + length - 1] ^= 0x01;  // the last byte of the Adler-32
  // The CRC is computed again over the 4 type bytes and the changed data. Otherwise the chunk's
  // CRC would fail as well and the case would not single out the zlib checksum.
  const uLong crc = crc32(crc32(0, nullptr, 0), b.data() + at + 4, static_cast<uInt>(length + 4));
  for (int k = 0; k < 4; ++k) b[at + 8 + length + k] = static_cast<std::uint8_t>(crc >> (24 - 8 * k));
  return b;
}

// ---- JPEG

std::size_t FindMarker(const Bytes& b, std::uint8_t marker, bool last = false) {
  // A plain search for the byte pair, without following segment lengths, so a match inside a
  // segment's contents counts too. With last set the search runs on to the final match. The result
  // is npos when there is none.
  std::size_t found = std::string::npos;
  for (std::size_t i = 0; i + 1 < b.size(); ++i) {
    if (b[i] == 0xFF && b[i + 1] == marker) {
      found = i;
      if (!last) break;
    }
  }
  return found;
}

Bytes JpegWithSize(std::uint32_t width, std::uint32_t height) {
  Bytes b = ReadImage("jpeg_rgb_444.jpg");
  // 0xC0 marks a baseline frame header: 2 marker bytes, 2 of length and 1 of precision, then the
  // height at 5 and the width at 7. The height comes first, the reverse of this function's
  // parameters.
  const std::size_t sof = FindMarker(b, 0xC0);
  SetBe16(b, sof + 5, height);
  SetBe16(b, sof + 7, width);
  return b;
}

// The last scan of a progressive file, repeated until the file has more
// scans than the decoder allows.
Bytes JpegWithManyScans() {
  const Bytes b = ReadImage("jpeg_progressive.jpg");
  const std::size_t sos = FindMarker(b, 0xDA, true);
  const std::size_t eoi = FindMarker(b, 0xD9, true);
  // Everything before the end marker is kept, the original last scan included. The kMaxJpegScans
  // copies added below then exceed the limit by at least one, however many scans the fixture has.
  Bytes out(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(eoi));
  for (int k = 0; k < kMaxJpegScans; ++k) {
    out.insert(out.end(), b.begin() + static_cast<std::ptrdiff_t>(sos), b.begin() + static_cast<std::ptrdiff_t>(eoi));
  }
  // The end marker goes back on, so that the file is complete and its number of scans is what is
  // wrong with it.
  out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

// ---- TIFF (ImageMagick writes little-endian files)

std::size_t TiffEntry(const Bytes& b, std::uint16_t tag) {
  // Bytes 4 to 7 of a TIFF hold the offset of the first directory. memcpy takes the numbers in the
  // host's byte order, so this relies on a little-endian host as well as a little-endian file.
  std::uint32_t ifd = 0;
  std::memcpy(&ifd, b.data() + 4, 4);
  std::uint16_t n = 0;
  std::memcpy(&n, b.data() + ifd, 2);
  for (std::size_t i = 0; i < n; ++i) {
    // A directory is a 2-byte count followed by entries of 12 bytes. With the directory at 8,
    // entry 3 begins at 8 + 2 + 36 = 46.
    const std::size_t at = ifd + 2 + 12 * i;
    if ((b[at] | (b[at + 1] << 8)) == tag) return at;
  }
  ADD_FAILURE() << "no tag " << tag;
  return 0;
}

Bytes TiffWithTag(const char* file, std::uint16_t tag, std::uint32_t value) {
  Bytes b = ReadImage(file);
  const std::size_t at = TiffEntry(b, tag);
  // An entry holds the tag at 0, the type at 2, the count at 4 and the value at 8. A SHORT fills
  // the first two value bytes only. The type and count stay as they were, so this replaces a value
  // stored in the entry itself; for a list too long to fit, the same bytes are an offset to it.
  if ((b[at + 2] | (b[at + 3] << 8)) == 3) {  // SHORT
    SetLe16(b, at + 8, value);
  } else {
    SetLe32(b, at + 8, value);
  }
  return b;
}

// A tiled bilevel TIFF written here byte by byte: tiles of 16 × 16,
// uncompressed, mirrored left to right (so that libtiff's own RGBA reading
// takes it), and one tile's offset and byte count whatever the image's
// size: libtiff fills in the tiles the lists lack.
Bytes MakeOneTileTiff(std::uint32_t width, std::uint32_t height) {
  struct Entry {
    std::uint16_t tag, type;
    std::uint32_t value;
  };
  constexpr std::uint32_t kTileBytes = 16 * 16 / 8;
  constexpr std::uint16_t kEntries = 10;
  // 8 header bytes, 2 of count, 120 of entries and 4 for the next directory's offset put the tile
  // at 134. With its 32 bytes the file comes to 166.
  const std::uint32_t data = 8 + 2 + kEntries * 12 + 4;  // after the directory
  // TIFF wants the entries in ascending order of tag. Bits per sample (258) is left out, and its
  // default of 1 is what makes the image bilevel. Orientation 2 (tag 274) is the mirroring.
  const Entry entries[kEntries] = {{256, 4, width}, {257, 4, height}, {259, 3, 1},    {262, 3, 1},    {274, 3, 2},
                                   {277, 3, 1},     {322, 3, 16},     {323, 3, 16}, {324, 4, data}, {325, 4, kTileBytes}};
  // The last two zeros hold the place of the entry count, which the next line fills in. The
  // directory offset of 8 points at them.
  Bytes b{'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0};
  SetLe16(b, 8, kEntries);
  for (const Entry& e : entries) {
    const std::size_t at = b.size();
    b.resize(at + 12);
    SetLe16(b, at, e.tag);
    SetLe16(b, at + 2, e.type);
    SetLe32(b, at + 4, 1);
    if (e.type == 3) {
      SetLe16(b, at + 8, e.value);
    } else {
      SetLe32(b, at + 8, e.value);
    }
  }
  b.resize(data, 0);  // no next directory
  // Each byte 0x0F gives four 0 pixels followed by four 1 pixels.
  b.resize(data + kTileBytes, 0x0F);
  return b;
}

// ---- GIF, written here: a 1 x 1 image whose one LZW code (3 bits, after
// the clear code) is `index`.

Bytes MakeGif(bool colourTable, std::uint8_t index) {
  // Flag 0x80 announces a global colour table, and its low size bits of 0 mean two entries. With
  // the flag clear no table may follow, so the insertion below depends on the same condition.
  Bytes g{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, static_cast<std::uint8_t>(colourTable ? 0x80 : 0x00), 0, 0};
  if (colourTable) g.insert(g.end(), {0, 0, 0, 255, 255, 255});  // 2 entries
  g.insert(g.end(), {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0});
  // LZW minimum code size 2: clear = 4, end = 5; codes 4, index, 5, least
  // significant bit first.
  const unsigned bits = 4u | (unsigned{index} << 3) | (5u << 6);
  // The bytes are the minimum code size, a block length of 2, the two data bytes, the empty block
  // that ends the data, and the trailer. For index 1 the bits are 4 + 8 + 320 = 332, or 0x14C,
  // stored as 4C 01. An index has to stay below 4, the clear code; 3 is thus a valid code that
  // lies outside the two-entry table.
  g.insert(g.end(), {2, 2, static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8), 0, 0x3B});
  return g;
}

// ---- EPS

Bytes EpsWithPreview(std::uint32_t offset, std::uint32_t length) {
  Bytes b = ReadImage("eps_tiff_preview.eps");
  // The binary EPS header keeps the offset of its TIFF preview at 20 and the preview's length at
  // 24, both little-endian.
  SetLe32(b, 20, offset);
  SetLe32(b, 24, length);
  return b;
}

Bytes Text(const char* s) { return Bytes(s, s + std::strlen(s)); }

// One input and the name its test gets. make is a function so that fixtures are read when the test
// runs, not while the static table is being built. GoogleTest needs the names to be distinct and
// made of letters, digits and underscores.
struct MalformedCase {
  const char* name;
  std::function<Bytes()> make;
};

// GoogleTest prints the parameter through this; without it a failure would show the raw bytes of
// the struct.
std::ostream& operator<<(std::ostream& os, const MalformedCase& c) { return os << c.name; }

const MalformedCase kCases[] = {
    {"empty", [] { return Bytes{}; }},
    {"unknown_format", [] { return Text("not an image at all"); }},
    {"bmp_magic_only", [] { return Text("BM"); }},
    {"bmp_truncated_header", [] { return Cut(ReadImage("bmp_24.bmp"), 20); }},
    {"bmp_truncated_rows", [] { return Cut(ReadImage("bmp_24.bmp"), 104); }},
    {"bmp_header_says_100000x100000", [] { return Bmp24WithSize(100000, 100000); }},
    {"bmp_header_says_10000x10000_without_the_rows", [] { return Bmp24WithSize(10000, 10000); }},
    {"bmp_zero_width", [] { return Bmp24WithSize(0, 3); }},
    {"bmp_zero_height", [] { return Bmp24WithSize(6, 0); }},
    {"bmp_negative_width", [] { return Bmp24WithSize(0xFFFFFFFA, 3); }},
    {"bmp_height_int32_min", [] { return Bmp24WithSize(6, 0x80000000); }},
    {"bmp_unknown_header_size", [] {
       Bytes b = ReadImage("bmp_24.bmp");
       // Offset 14 is the info header's own size, which tells a reader which kind of header
       // follows.
       SetLe32(b, 14, 8);
       return b;
     }},
    {"bmp_pixel_offset_beyond_file", [] {
       Bytes b = ReadImage("bmp_24.bmp");
       // Offset 10 of the file header says where the pixels start.
       SetLe32(b, 10, 1000000);
       return b;
     }},
    {"bmp_pixel_offset_inside_header", [] {
       Bytes b = ReadImage("bmp_24.bmp");
       // The 40-byte info header covers bytes 14 to 53, so 20 points into it.
       SetLe32(b, 10, 20);
       return b;
     }},
    {"bmp_colour_table_beyond_file", [] {
       BmpLayout s{2, 1, 8, 0, {0, 0xFFFFFF}, {0, 1, 0, 0}};
       s.coloursUsed = 0;  // 256 entries, of which 2 are there
       Bytes b = MakeBmp(s);
       // The file has 14 + 40 + 8 + 4 = 66 bytes. Dropping the 4 pixel bytes makes it end right
       // after the two colours, while the header claims 256.
       return Cut(b, b.size() - 4);
     }},
    {"bmp_palette_index_beyond_palette", [] {
       BmpLayout s{2, 1, 8, 0, {0, 0xFFFFFF}, {1, 5, 0, 0}};
       s.coloursUsed = 2;
       return MakeBmp(s);
     }},
    {"bmp_unsupported_depth", [] { return MakeBmp({2, 1, 7, 0, {}, {0, 0, 0, 0}}); }},
    {"bmp_jpeg_compression", [] { return MakeBmp({2, 1, 24, 4, {}, {0, 0, 0, 0, 0, 0, 0, 0}}); }},
    {"bmp_os2_huffman_compression", [] { return MakeBmp({8, 1, 1, 3, {0, 0xFFFFFF}, {0, 0, 0, 0}, 64}); }},
    {"bmp_bitfields_on_8_bits", [] { return MakeBmp({2, 1, 8, 3, {0, 0xFFFFFF}, {0, 1, 0, 0}, 40, {0xE0, 0x1C, 3}}); }},
    {"bmp_bitfields_not_contiguous", [] { return MakeBmp({1, 1, 16, 3, {}, {0, 0, 0, 0}, 40, {0xF0F0, 0x0F00, 0x000F}}); }},
    {"bmp_bitfields_masks_beyond_file", [] { return Cut(MakeBmp({1, 1, 16, 3, {}, {}, 40, {}}), 60); }},
    {"bmp_rle8_run_past_the_row", [] { return Rle8(2, 1, {0x05, 0x01, 0x00, 0x01}); }},
    {"bmp_rle8_absolute_run_past_the_row", [] { return Rle8(2, 1, {0x00, 0x05, 1, 1, 1, 1, 1, 0, 0x00, 0x01}); }},
    {"bmp_rle8_delta_past_the_row", [] { return Rle8(2, 1, {0x00, 0x02, 0x05, 0x00, 0x00, 0x01}); }},
    {"bmp_rle8_delta_below_the_image", [] { return Rle8(2, 1, {0x00, 0x02, 0x00, 0x05, 0x00, 0x01}); }},
    {"bmp_rle8_pixels_below_the_image", [] { return Rle8(2, 1, {0x00, 0x00, 0x02, 0x01, 0x00, 0x01}); }},
    {"bmp_rle8_ends_before_the_last_row", [] { return Rle8(2, 2, {0x02, 0x01}); }},
    {"bmp_rle8_ends_inside_a_delta", [] { return Rle8(2, 2, {0x00, 0x02, 0x01}); }},
    {"bmp_rle8_ends_inside_an_absolute_run", [] { return Rle8(4, 1, {0x00, 0x04, 1, 1}); }},
    {"bmp_rle8_index_beyond_palette", [] { return Rle8(2, 1, {0x02, 0x07, 0x00, 0x01}); }},
    {"bmp_rle4_on_8_bits", [] {
       Bytes b = Rle8(2, 1, {0x02, 0x01, 0x00, 0x01});
       // Offset 30 is the compression field and 2 is RLE4, which belongs with 4 bits per pixel;
       // the depth stays 8.
       SetLe32(b, 30, 2);
       return b;
     }},
    {"bmp_rle8_header_says_30000x30000", [] { return Rle8(30000, 30000, {0x00, 0x00, 0x02, 0x01, 0x00, 0x01}); }},
    {"png_truncated", [] {
       const Bytes b = ReadImage("png_rgb.png");
       return Cut(b, b.size() / 2);
     }},
    {"png_image_data_corrupt", [] {
       Bytes b = ReadImage("png_rgb.png");
       // IEND takes the last 12 bytes and the CRC of the chunk before it another 4, so the byte 20
       // from the end belongs to that chunk's data.
       b[b.size() - 20] ^= 0x55;  // inside IDAT, before IEND
       return b;
     }},
    {"png_header_crc_wrong", [] { return PngWithWrongCrc("IHDR"); }},
    {"png_palette_crc_wrong", [] { return PngWithWrongCrc("PLTE"); }},
    {"png_image_data_crc_wrong", [] { return PngWithWrongCrc("IDAT"); }},
    {"png_zlib_checksum_wrong", [] { return PngWithWrongZlibChecksum(); }},
    {"png_header_says_100000x100000", [] { return MakePng(100000, 100000, 8, 2, {}, {0, 1, 2, 3}); }},
    {"png_header_says_4000x4000_with_too_little_data", [] { return MakePng(4000, 4000, 8, 2, {}, Bytes(12001, 0)); }},
    {"png_zero_width", [] { return MakePng(0, 1, 8, 0, {}, {0}); }},
    {"png_palette_missing", [] { return MakePng(2, 1, 8, 3, {}, {0, 0, 1}); }},
    {"png_palette_index_beyond_palette", [] { return MakePng(2, 1, 8, 3, {0, 0, 0, 255, 255, 255}, {0, 1, 5}); }},
    {"png_rows_missing", [] { return MakePng(2, 3, 8, 0, {}, {0, 1, 2}); }},
    {"jpeg_truncated_in_the_scan", [] {
       const Bytes b = ReadImage("jpeg_rgb_444.jpg");
       const std::size_t sos = FindMarker(b, 0xDA);
       // Half of what follows the first scan marker is kept, so the headers before it are intact
       // and the cut falls after the scan has begun.
       return Cut(b, sos + (b.size() - sos) / 2);
     }},
    {"jpeg_truncated_in_the_header", [] { return Cut(ReadImage("jpeg_rgb_444.jpg"), 100); }},
    {"jpeg_header_says_65000x65000", [] { return JpegWithSize(65000, 65000); }},
    {"jpeg_zero_height", [] { return JpegWithSize(16, 0); }},
    {"jpeg_progressive_truncated", [] {
       const Bytes b = ReadImage("jpeg_progressive.jpg");
       return Cut(b, b.size() / 2);
     }},
    {"jpeg_too_many_scans", [] { return JpegWithManyScans(); }},
    {"tiff_truncated", [] {
       const Bytes b = ReadImage("tiff_rgb_lzw.tif");
       return Cut(b, b.size() / 2);
     }},
    {"tiff_header_only", [] { return Cut(ReadImage("tiff_rgb_lzw.tif"), 8); }},
    {"tiff_strip_offset_beyond_file", [] { return TiffWithTag("tiff_palette_2bit.tif", 273, 1000000); }},
    {"tiff_header_says_65535x65535", [] {
       Bytes b = TiffWithTag("tiff_palette_8bit_packbits.tif", 256, 65535);
       // TiffWithTag reads its file afresh, so a second call would lose the new width. The height
       // is therefore changed in the bytes it returned.
       const std::size_t at = TiffEntry(b, 257);
       SetLe16(b, at + 8, 65535);
       return b;
     }},
    // libtiff's fax and JPEG codecs only warn when the data stops early.
    {"tiff_g4_strip_cut_short", [] { return TiffWithTag("tiff_bilevel_g4.tif", 279, 3); }},
    {"tiff_jpeg_strip_cut_short", [] {
       const Bytes b = ReadImage("tiff_jpeg.tif");
       const std::size_t at = TiffEntry(b, 279);
       // Tag 279 is the strip's byte count. Halving the stored value shortens the strip as
       // declared, while the file keeps all its bytes.
       return TiffWithTag("tiff_jpeg.tif", 279, (b[at + 8] | (b[at + 9] << 8)) / 2);
     }},
    {"tiff_zero_width", [] { return TiffWithTag("tiff_rgb_lzw.tif", 256, 0); }},
    // 166 bytes that claim 8200 × 30800 pixels: refused before a gigabyte
    // is decoded from nothing.
    {"tiff_one_tile_listed_for_a_million", [] { return MakeOneTileTiff(8200, 30800); }},
    {"tiff_unknown_compression", [] { return TiffWithTag("tiff_rgb_lzw.tif", 259, 12345); }},
    {"tiff_directory_beyond_file", [] {
       Bytes b = ReadImage("tiff_rgb_lzw.tif");
       SetLe32(b, 4, 1000000);
       return b;
     }},
    {"gif_truncated", [] {
       const Bytes b = ReadImage("gif_8bit.gif");
       return Cut(b, b.size() * 3 / 4);
     }},
    {"gif_palette_index_beyond_palette", [] { return MakeGif(true, 3); }},
    {"gif_without_colour_table", [] { return MakeGif(false, 1); }},
    {"gif_without_image", [] { return Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B}; }},
    {"gif_screen_says_65535x65535", [] {
       Bytes b = ReadImage("gif_1bit.gif");
       // The GIF screen's width is at 6 and its height at 8, right after the six signature bytes.
       SetLe16(b, 6, 65535);
       SetLe16(b, 8, 65535);
       return b;
     }},
    {"eps_preview_offset_beyond_file", [] { return EpsWithPreview(1000000, 300); }},
    {"eps_preview_length_beyond_file", [] {
       const Bytes b = ReadImage("eps_tiff_preview.eps");
       // 4102 is where the preview really starts, so a length equal to the whole file's size runs
       // 4102 bytes past the end.
       return EpsWithPreview(4102, static_cast<std::uint32_t>(b.size()));
     }},
    {"eps_preview_inside_the_header", [] { return EpsWithPreview(4, 300); }},
    {"eps_without_preview", [] { return EpsWithPreview(0, 0); }},
    {"eps_preview_not_a_tiff", [] { return EpsWithPreview(30, 300); }},
    {"eps_header_truncated", [] { return Cut(ReadImage("eps_tiff_preview.eps"), 16); }},
    {"eps_plain_postscript", [] { return Text("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 1 1\n"); }},
};

class DecodeMalformed : public testing::TestWithParam<MalformedCase> {};

TEST_P(DecodeMalformed, FailsWithDecodeError) {
  // The input is built outside EXPECT_THROW, so that an exception from building it is not taken
  // for the decoder's.
  const Bytes bytes = GetParam().make();
  EXPECT_THROW(ImageDecoder::Shared().Decode(bytes), DecodeError);
  EXPECT_THROW(ImageDecoder::Shared().DecodeAt8Bits(bytes), DecodeError);
}

INSTANTIATE_TEST_SUITE_P(Inputs, DecodeMalformed, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<MalformedCase>& info) { return std::string(info.param.name); });

// The inputs above that are sound but for one fault decode once it is
// mended, so that each case fails for the fault it is named after.
TEST(DecodeMalformed, TheHandWrittenInputsDecodeWhenMended) {
  const ImageDecoder& decoder = ImageDecoder::Shared();
  // The data is a run of two pixels of index 1, then 00 01, the end of the bitmap. Index 1 is the
  // palette's 0xFF0000.
  EXPECT_EQ(decoder.Decode(Rle8(2, 1, {0x02, 0x01, 0x00, 0x01})).PixelRgb(1, 0), 0xFF0000u);
  EXPECT_EQ(decoder.Decode(MakePng(2, 1, 8, 3, {0, 0, 0, 255, 255, 255}, {0, 1, 0})).PixelRgb(0, 0), 0xFFFFFFu);
  EXPECT_EQ(decoder.Decode(MakeGif(true, 1)).PixelRgb(0, 0), 0xFFFFFFu);
  EXPECT_EQ(decoder.Decode(JpegWithSize(32, 16)).Width(), 32);
  // At 16 x 16 the single listed tile covers the whole image, so no tile is missing from the
  // lists.
  EXPECT_EQ(decoder.Decode(MakeOneTileTiff(16, 16)).Width(), 16);
  const Bytes eps = ReadImage("eps_tiff_preview.eps");
  // From 4102 the remaining size - 4102 bytes end exactly at the end of the file.
  EXPECT_EQ(decoder.Decode(EpsWithPreview(4102, static_cast<std::uint32_t>(eps.size()) - 4102)).Width(), 5);
}

// The stored CRCs of the header, palette and image data are checked as the
// bytes are read; the failure names the chunk as libpng names it.
TEST(DecodeMalformed, AWrongChunkCrcNamesTheChunk) {
  for (const char* type : {"IHDR", "PLTE", "IDAT"}) {
    try {
      ImageDecoder::Shared().Decode(PngWithWrongCrc(type));
      // Reached only if Decode did not throw. The try block stands in for EXPECT_THROW because the
      // message has to be examined too.
      ADD_FAILURE() << type << " decoded";
    } catch (const DecodeError& e) {
      EXPECT_NE(std::string(e.what()).find(std::string(type) + ": CRC error"), std::string::npos) << e.what();
    }
  }
}

// An ancillary chunk with a wrong CRC is skipped, as libpng skips it: the
// pixels do not depend on it.
TEST(DecodeMalformed, AnAncillaryChunkWithAWrongCrcIsSkipped) {
  Bytes b = MakePng(2, 1, 8, 3, {0, 0, 0, 255, 255, 255}, {0, 1, 0});
  Bytes text = Chunk("tEXt", {'a', 0, 'b'});
  // A chunk ends with its CRC, so its last byte is the CRC's lowest one. The keyword, the NUL and
  // the text remain well formed.
  text.back() ^= 0x01;
  const std::size_t plte = ChunkAt(b, "PLTE");
  // Placed between IHDR and PLTE, the chunk has to be passed before the palette and the pixels are
  // reached.
  b.insert(b.begin() + static_cast<std::ptrdiff_t>(plte), text.begin(), text.end());
  EXPECT_EQ(ImageDecoder::Shared().Decode(b).PixelRgb(0, 0), 0xFFFFFFu);
}

// ---- image data beyond the last row

// A gray 8-bit PNG whose compressed image data goes on after its rows with
// 16 MiB of zeros, in IDAT chunks of 4 KiB, the file cut inside the second
// chunk after the one where the rows end. libpng would inflate all of it
// (a few bytes of a file stand for megabytes) and fail at the cut; the
// image is complete at its last row.
constexpr int kTailWidth = 61;
constexpr int kTailHeight = 37;
// The cast keeps the value modulo 256: at (60, 36) it is 420 + 468 = 888, stored as 120.
// Neighbouring pixels differ, so a shifted or repeated row shows up in the comparison.
std::uint8_t TailPixel(int x, int y) { return static_cast<std::uint8_t>(x * 7 + y * 13); }

Bytes PngWithATail(bool interlaced) {
  // Adam7: the first row and column of each pass and their steps.
  const int rowStart[7] = {0, 0, 4, 0, 2, 0, 1};
  const int rowStep[7] = {8, 8, 8, 4, 4, 2, 2};
  const int colStart[7] = {0, 4, 0, 2, 0, 1, 0};
  const int colStep[7] = {8, 8, 4, 4, 2, 2, 1};
  Bytes raw;
  // Without interlacing the loop runs once, from row and column 0 in steps of 1. Interlaced, the
  // passes follow one another in the data; the second, for example, takes columns 4, 12, 20 and so
  // on of every eighth row.
  for (int pass = 0; pass < (interlaced ? 7 : 1); ++pass) {
    const int y0 = interlaced ? rowStart[pass] : 0;
    const int dy = interlaced ? rowStep[pass] : 1;
    const int x0 = interlaced ? colStart[pass] : 0;
    const int dx = interlaced ? colStep[pass] : 1;
    // A pass without columns has no scanlines at all, not even their filter bytes. At a width of
    // 61 every pass has some.
    if (x0 >= kTailWidth) continue;
    for (int y = y0; y < kTailHeight; y += dy) {
      // Each scanline starts with filter type 0, so the pixels follow unchanged.
      raw.push_back(0);
      for (int x = x0; x < kTailWidth; x += dx) raw.push_back(TailPixel(x, y));
    }
  }
  z_stream z{};
  deflateInit(&z, 9);
  // All the deflate calls below write on into this one buffer. The 16 MiB of zeros shrink about a
  // thousandfold, to some 16 KiB, so 1 MiB holds the whole stream.
  Bytes compressed(1 << 20);
  z.next_out = compressed.data();
  z.avail_out = static_cast<uInt>(compressed.size());
  z.next_in = raw.data();
  z.avail_in = static_cast<uInt>(raw.size());
  // The flush pushes out everything for the rows and ends on a byte boundary. Without it zlib
  // could hold part of the rows back, and total_out would not tell where their data ends.
  deflate(&z, Z_FULL_FLUSH);
  const std::size_t rowsEnd = z.total_out;
  const Bytes zeros(1 << 20, 0);
  for (int k = 0; k < 16; ++k) {
    // zlib declares next_in without const, although deflate only reads from it. The same block of
    // zeros is fed 16 times.
    z.next_in = const_cast<Bytef*>(zeros.data());
    z.avail_in = static_cast<uInt>(zeros.size());
    deflate(&z, Z_NO_FLUSH);
  }
  deflate(&z, Z_FINISH);
  compressed.resize(z.total_out);
  deflateEnd(&z);

  Bytes png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes ihdr;
  PutBe32(ihdr, kTailWidth);
  PutBe32(ihdr, kTailHeight);
  ihdr.insert(ihdr.end(), {8, 0, 0, 0, static_cast<std::uint8_t>(interlaced ? 1 : 0)});
  const Bytes head = Chunk("IHDR", ihdr);
  png.insert(png.end(), head.begin(), head.end());
  constexpr std::size_t kChunk = 4096;
  // The number of the IDAT chunk in which the rows end. Uncompressed they take 37 x 62 = 2294
  // bytes, or 2328 interlaced, so they end in chunk 0.
  const std::size_t rowsChunk = rowsEnd / kChunk;
  // The stream must reach past chunk rowsChunk + 2, so that the chunk to be cut exists and is a
  // full one.
  EXPECT_GT(compressed.size(), (rowsChunk + 3) * kChunk) << "the tail is too short to cut";
  for (std::size_t at = 0; at < compressed.size(); at += kChunk) {
    const Bytes idat = Chunk("IDAT", Bytes(compressed.begin() + static_cast<std::ptrdiff_t>(at),
                                           compressed.begin() + static_cast<std::ptrdiff_t>(std::min(at + kChunk, compressed.size()))));
    png.insert(png.end(), idat.begin(), idat.end());
    if (at / kChunk == rowsChunk + 2) {
      // A full chunk is 4096 + 12 = 4108 bytes, of which the last 2054 go. The file then stops in
      // the middle of image data, with neither that chunk's CRC nor an IEND.
      png.resize(png.size() - idat.size() / 2);
      break;
    }
  }
  return png;
}

// A failed ASSERT leaves this function, not the test that called it. The sizes are compared first
// so that the loops stay inside the bitmap.
void ExpectTheTailImage(const Bitmap& b) {
  ASSERT_EQ(b.Width(), kTailWidth);
  ASSERT_EQ(b.Height(), kTailHeight);
  for (int y = 0; y < kTailHeight; ++y) {
    for (int x = 0; x < kTailWidth; ++x) {
      // Multiplying by 0x010101 repeats the gray level in all three channels: 120, or 0x78,
      // becomes 0x787878.
      ASSERT_EQ(b.PixelRgb(x, y), TailPixel(x, y) * 0x010101u) << x << "," << y;
    }
  }
}

// The parameter says whether the PNG is interlaced.
class ImageDataBeyondTheLastRow : public testing::TestWithParam<bool> {};

// The same bytes take three routes, from memory, from a file and by rows, and each has to give the
// full image despite the cut.
TEST_P(ImageDataBeyondTheLastRow, IsNeitherInflatedNorRead) {
  const Bytes png = PngWithATail(GetParam());
  ExpectTheTailImage(ImageDecoder::Shared().Decode(png));
  // From the file, as a large image is read, and row by row.
  const std::filesystem::path path = std::filesystem::path(testing::TempDir()) /
                                     ("decode_tail_test_" + std::to_string(::getpid()) + ".png");
  {
    // The inner scope closes the stream, so that the bytes are on disk before the file is opened
    // for reading.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }
  ExpectTheTailImage(ImageDecoder::Shared().DecodeFile(path));
  if (std::unique_ptr<RowReader> rows = OpenRowReader(path)) {
    Bitmap b(rows->Width(), rows->Height(), rows->BitsPerPixel());
    // ReadRow takes no row number, so the rows are asked for in order from the top.
    for (int y = 0; y < b.Height(); ++y) rows->ReadRow(b.Row(y));
    b.Palette() = rows->Palette();
    ExpectTheTailImage(b);
  } else {
    // A null reader is accepted for the interlaced parameter; for the other one it fails the test,
    // since the reading by rows would otherwise go unchecked.
    EXPECT_TRUE(GetParam()) << "only an interlaced image is decoded whole";
  }
  std::filesystem::remove(path);
}

INSTANTIATE_TEST_SUITE_P(Png, ImageDataBeyondTheLastRow, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "interlaced" : "by_rows");
                         });

// The chunk that holds the last row's data is read to its end and its CRC
// checked all the same.
TEST(ImageDataBeyondTheLastRow, TheChunkOfTheLastRowHasItsCrcChecked) {
  Bytes png = PngWithATail(false);
  const std::size_t at = ChunkAt(png, "IDAT");
  // The first IDAT chunk is a full one: 8 bytes of length and type, 4096 of data, then the CRC,
  // whose last byte is changed. The rows end inside this chunk, so the pixel data itself is intact
  // and only the check at the chunk's end can fail.
  png[at + 8 + 4096 + 3] ^= 0x01;
  try {
    ImageDecoder::Shared().Decode(png);
    ADD_FAILURE() << "decoded";
  } catch (const DecodeError& e) {
    EXPECT_NE(std::string(e.what()).find("IDAT: CRC error"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace imaging
