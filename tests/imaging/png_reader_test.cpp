// The PNG reader against libpng alone on the same bytes: every file gives the
// same pixels, palette and refusal (with libpng's message), whole and row by
// row, and the files encoders write are read without handing them back to
// libpng. The files are written here by libpng's own encoder, or by hand
// with zlib's deflate for the damaged ones.

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "imaging/image_decoder.h"
#include "imaging/png_reader.h"
#include "imaging/png_rows.h"
#include "imaging/row_reader.h"
#include "tests/support/temp_folder.h"
#include "tests/imaging/zlib_streams.h"

namespace imaging {
namespace {

using Bytes = std::vector<std::uint8_t>;

// ---- images -------------------------------------------------------------------

// Samples with smooth runs, edges and grain, so that every filter wins
// somewhere and matches, literals and repeats all occur.
Bytes Samples(std::size_t count, int bitDepth, std::uint32_t seed) {
  Bytes out(count);
  const unsigned mask = bitDepth >= 8 ? 0xFF : (1u << bitDepth) - 1;
  for (std::size_t i = 0; i < count; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const unsigned smooth = static_cast<unsigned>((i * 7) / 5 + (i / 97) * 3);
    const unsigned v = (i / 211) % 3 == 0 ? smooth : smooth + (seed >> 27);
    out[i] = static_cast<std::uint8_t>(v & mask);
  }
  return out;
}

struct Encoding {
  int width = 61;
  int height = 37;
  int bitDepth = 8;
  int colourType = PNG_COLOR_TYPE_RGB;
  int interlace = PNG_INTERLACE_NONE;
  int filters = PNG_ALL_FILTERS;
  int level = 6;
  int strategy = Z_DEFAULT_STRATEGY;
  int windowBits = 15;
  std::size_t chunkBytes = 8192;  // the largest IDAT chunk
  int paletteEntries = 0;         // 0: the whole range of the depth
  bool transparency = false;
};

void Collect(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}
void NoFlush(png_structp) {}

Bytes EncodeWithLibpng(const Encoding& e) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    ADD_FAILURE() << "libpng cannot encode";
    return {};
  }
  png_set_write_fn(png, &out, Collect, NoFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(e.width), static_cast<png_uint_32>(e.height), e.bitDepth,
               e.colourType, e.interlace, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette;
  std::vector<png_byte> alpha;
  if (e.colourType == PNG_COLOR_TYPE_PALETTE) {
    const int entries = e.paletteEntries > 0 ? e.paletteEntries : 1 << e.bitDepth;
    for (int i = 0; i < entries; ++i) {
      palette.push_back(png_color{static_cast<png_byte>(i * 37), static_cast<png_byte>(255 - i), static_cast<png_byte>(i * 11)});
      alpha.push_back(static_cast<png_byte>(i * 53));
    }
    png_set_PLTE(png, info, palette.data(), entries);
    if (e.transparency) png_set_tRNS(png, info, alpha.data(), entries, nullptr);
  } else if (e.transparency && (e.colourType == PNG_COLOR_TYPE_GRAY || e.colourType == PNG_COLOR_TYPE_RGB)) {
    png_color_16 key{0, 1, 2, 3, 1};
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  png_set_filter(png, PNG_FILTER_TYPE_BASE, e.filters);
  png_set_compression_level(png, e.level);
  png_set_compression_strategy(png, e.strategy);
  png_set_compression_window_bits(png, e.windowBits);
  png_set_compression_buffer_size(png, e.chunkBytes);
  png_write_info(png, info);
  const std::size_t rowBytes = png_get_rowbytes(png, info);
  Bytes pixels = Samples(rowBytes * static_cast<std::size_t>(e.height), e.bitDepth, 99);
  if (e.colourType == PNG_COLOR_TYPE_PALETTE && e.paletteEntries > 0) {
    // Indices within the palette only (a depth of 8 here).
    for (std::uint8_t& p : pixels) p = static_cast<std::uint8_t>(p % e.paletteEntries);
  }
  std::vector<png_bytep> rows(static_cast<std::size_t>(e.height));
  for (int y = 0; y < e.height; ++y) rows[static_cast<std::size_t>(y)] = pixels.data() + rowBytes * static_cast<std::size_t>(y);
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// ---- hand-made files ------------------------------------------------------------

void PutBe32(Bytes& b, std::uint32_t v) {
  for (int k = 3; k >= 0; --k) b.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

void AppendChunk(Bytes& png, const char* type, const Bytes& data) {
  PutBe32(png, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  PutBe32(png, static_cast<std::uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
}

Bytes Deflate(const Bytes& raw, int level = 6, int strategy = Z_DEFAULT_STRATEGY) {
  return imagingtest::ZlibDeflate(raw.data(), raw.size(), level, 15, strategy);
}

// An 8-bit RGB image of width x height whose image data is stream, cut into
// chunks of chunkBytes.
Bytes PngOfStream(std::uint32_t width, std::uint32_t height, const Bytes& stream, std::size_t chunkBytes = 1 << 20) {
  Bytes png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes head;
  PutBe32(head, width);
  PutBe32(head, height);
  head.insert(head.end(), {8, 2, 0, 0, 0});
  AppendChunk(png, "IHDR", head);
  for (std::size_t at = 0; at < stream.size(); at += chunkBytes) {
    const std::size_t n = std::min(chunkBytes, stream.size() - at);
    AppendChunk(png, "IDAT", Bytes(stream.begin() + static_cast<std::ptrdiff_t>(at), stream.begin() + static_cast<std::ptrdiff_t>(at + n)));
  }
  AppendChunk(png, "IEND", {});
  return png;
}

constexpr std::uint32_t kRawWidth = 40;
constexpr std::uint32_t kRawHeight = 30;

// Filtered rows of the 8-bit RGB image above, each with its filter type.
Bytes RawRows(std::uint32_t rows = kRawHeight) {
  Bytes raw;
  const Bytes samples = Samples(std::size_t{kRawWidth} * 3 * rows, 8, 5);
  for (std::uint32_t y = 0; y < rows; ++y) {
    raw.push_back(static_cast<std::uint8_t>(y % png::kFilterCount));
    raw.insert(raw.end(), samples.begin() + static_cast<std::ptrdiff_t>(y * kRawWidth * 3),
               samples.begin() + static_cast<std::ptrdiff_t>((y + 1) * kRawWidth * 3));
  }
  return raw;
}

std::size_t FindChunk(const Bytes& png, const char* type, std::size_t from = 8) {
  std::size_t at = from;
  while (at + 8 <= png.size()) {
    const std::size_t length = (std::size_t{png[at]} << 24) | (std::size_t{png[at + 1]} << 16) |
                               (std::size_t{png[at + 2]} << 8) | png[at + 3];
    if (std::memcmp(png.data() + at + 4, type, 4) == 0) return at;
    at += 12 + length;
  }
  return std::string::npos;
}

void FixCrc(Bytes& png, std::size_t chunk) {
  const std::size_t length = (std::size_t{png[chunk]} << 24) | (std::size_t{png[chunk + 1]} << 16) |
                             (std::size_t{png[chunk + 2]} << 8) | png[chunk + 3];
  const auto crc = static_cast<std::uint32_t>(crc32(0, png.data() + chunk + 4, static_cast<uInt>(length + 4)));
  for (int k = 0; k < 4; ++k) png[chunk + 8 + length + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(crc >> (24 - 8 * k));
}

// ---- the comparison -------------------------------------------------------------

struct Outcome {
  std::optional<Bitmap> image;
  std::string error;
};

Outcome Decode(const std::function<Bitmap()>& decode) {
  Outcome o;
  try {
    o.image = decode();
  } catch (const DecodeError& e) {
    o.error = e.what();
  }
  return o;
}

void ExpectSameImage(const Bitmap& a, const Bitmap& b) {
  ASSERT_EQ(a.Width(), b.Width());
  ASSERT_EQ(a.Height(), b.Height());
  ASSERT_EQ(a.BitsPerPixel(), b.BitsPerPixel());
  EXPECT_EQ(a.HasPalette(), b.HasPalette());
  if (a.HasPalette()) {
    EXPECT_EQ(a.Palette(), b.Palette());
  }
  for (int y = 0; y < a.Height(); ++y) {
    ASSERT_EQ(std::memcmp(a.Row(y), b.Row(y), a.Stride()), 0) << "row " << y;
  }
}

// The rows the row reader gives for the file, as a bitmap, or its refusal.
Outcome ReadByRows(const Bytes& bytes) {
  const testsupport::TempFolder folder;
  const auto path = folder / "image.png";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return Decode([&] {
    std::unique_ptr<RowReader> reader = OpenRowReader(path);
    if (!reader) return ImageDecoder::Shared().DecodeFile(path);
    Bitmap out(reader->Width(), reader->Height(), reader->BitsPerPixel());
    if (out.HasPalette()) std::copy(reader->Palette().begin(), reader->Palette().end(), out.Palette().begin());
    for (int y = 0; y < out.Height(); ++y) reader->ReadRow(out.Row(y));
    return out;
  });
}

enum class Path { kOwn, kEither };

// The file read whole from memory, whole from a file and row by row gives
// what libpng alone gives; with kOwn, without a hand-over to libpng.
void ExpectAsLibpng(const Bytes& bytes, Path path) {
  const Outcome libpng = Decode([&] { return ReadPngWithLibpng(bytes, DepthLimit::kOwnDepth); });
  const std::uint64_t before = PngHandOvers();
  const Outcome whole = Decode([&] { return ReadPng(bytes, DepthLimit::kOwnDepth); });
  const Outcome rows = ReadByRows(bytes);
  if (path == Path::kOwn) {
    EXPECT_EQ(PngHandOvers(), before) << "handed back to libpng";
  }
  for (const Outcome* o : {&whole, &rows}) {
    ASSERT_EQ(o->image.has_value(), libpng.image.has_value()) << (o == &whole ? "whole: " : "rows: ") << o->error
                                                              << " / libpng: " << libpng.error;
    if (libpng.image) {
      ExpectSameImage(*o->image, *libpng.image);
    } else if (o == &whole) {
      EXPECT_EQ(o->error, libpng.error);
    }
  }
}

// ---- files as encoders write them ----------------------------------------------

struct EncodingCase {
  const char* name;
  Encoding encoding;
};

class EncodedPngTest : public testing::TestWithParam<EncodingCase> {};

TEST_P(EncodedPngTest, GivesLibpngsPixelsWithoutHandingBack) {
  const Bytes bytes = EncodeWithLibpng(GetParam().encoding);
  ASSERT_FALSE(bytes.empty());
  ExpectAsLibpng(bytes, GetParam().encoding.interlace == PNG_INTERLACE_NONE && GetParam().encoding.windowBits == 15
                            ? Path::kOwn
                            : Path::kEither);
}

Encoding With(std::function<void(Encoding&)> change) {
  Encoding e;
  change(e);
  return e;
}

Encoding Layout(int colourType, int bitDepth) {
  return With([&](Encoding& e) {
    e.colourType = colourType;
    e.bitDepth = bitDepth;
  });
}

Encoding Filtered(int colourType, int bitDepth, int filter) {
  return With([&](Encoding& e) {
    e.colourType = colourType;
    e.bitDepth = bitDepth;
    e.filters = filter;
  });
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, EncodedPngTest,
    testing::Values(
        EncodingCase{"gray1", Layout(PNG_COLOR_TYPE_GRAY, 1)}, EncodingCase{"gray2", Layout(PNG_COLOR_TYPE_GRAY, 2)},
        EncodingCase{"gray4", Layout(PNG_COLOR_TYPE_GRAY, 4)}, EncodingCase{"gray8", Layout(PNG_COLOR_TYPE_GRAY, 8)},
        EncodingCase{"gray16", Layout(PNG_COLOR_TYPE_GRAY, 16)}, EncodingCase{"rgb8", Layout(PNG_COLOR_TYPE_RGB, 8)},
        EncodingCase{"rgb16", Layout(PNG_COLOR_TYPE_RGB, 16)},
        EncodingCase{"palette1", Layout(PNG_COLOR_TYPE_PALETTE, 1)},
        EncodingCase{"palette2", Layout(PNG_COLOR_TYPE_PALETTE, 2)},
        EncodingCase{"palette4", Layout(PNG_COLOR_TYPE_PALETTE, 4)},
        EncodingCase{"palette8", Layout(PNG_COLOR_TYPE_PALETTE, 8)},
        EncodingCase{"palette8_of_100", With([](Encoding& e) {
                       e.colourType = PNG_COLOR_TYPE_PALETTE;
                       e.paletteEntries = 100;
                     })},
        EncodingCase{"palette4_with_transparency", With([](Encoding& e) {
                       e.colourType = PNG_COLOR_TYPE_PALETTE;
                       e.bitDepth = 4;
                       e.transparency = true;
                     })},
        EncodingCase{"rgb8_with_transparency", With([](Encoding& e) { e.transparency = true; })},
        EncodingCase{"gray_alpha8", Layout(PNG_COLOR_TYPE_GRAY_ALPHA, 8)},
        EncodingCase{"gray_alpha16", Layout(PNG_COLOR_TYPE_GRAY_ALPHA, 16)},
        EncodingCase{"rgba8", Layout(PNG_COLOR_TYPE_RGB_ALPHA, 8)},
        EncodingCase{"rgba16", Layout(PNG_COLOR_TYPE_RGB_ALPHA, 16)},
        EncodingCase{"rgb8_interlaced", With([](Encoding& e) { e.interlace = PNG_INTERLACE_ADAM7; })},
        EncodingCase{"one_column", With([](Encoding& e) { e.width = 1; })},
        EncodingCase{"one_row", With([](Encoding& e) { e.height = 1; })},
        EncodingCase{"wide_rgba", With([](Encoding& e) {
                       e.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
                       e.width = 3000;
                       e.height = 90;
                     })}),
    [](const testing::TestParamInfo<EncodingCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Filters, EncodedPngTest,
    testing::Values(EncodingCase{"rgb_none", Filtered(PNG_COLOR_TYPE_RGB, 8, PNG_FILTER_NONE)},
                    EncodingCase{"rgb_sub", Filtered(PNG_COLOR_TYPE_RGB, 8, PNG_FILTER_SUB)},
                    EncodingCase{"rgb_up", Filtered(PNG_COLOR_TYPE_RGB, 8, PNG_FILTER_UP)},
                    EncodingCase{"rgb_average", Filtered(PNG_COLOR_TYPE_RGB, 8, PNG_FILTER_AVG)},
                    EncodingCase{"rgb_paeth", Filtered(PNG_COLOR_TYPE_RGB, 8, PNG_FILTER_PAETH)},
                    EncodingCase{"rgba_sub", Filtered(PNG_COLOR_TYPE_RGB_ALPHA, 8, PNG_FILTER_SUB)},
                    EncodingCase{"rgba_average", Filtered(PNG_COLOR_TYPE_RGB_ALPHA, 8, PNG_FILTER_AVG)},
                    EncodingCase{"rgba_paeth", Filtered(PNG_COLOR_TYPE_RGB_ALPHA, 8, PNG_FILTER_PAETH)},
                    EncodingCase{"gray_average", Filtered(PNG_COLOR_TYPE_GRAY, 8, PNG_FILTER_AVG)},
                    EncodingCase{"gray_paeth", Filtered(PNG_COLOR_TYPE_GRAY, 8, PNG_FILTER_PAETH)},
                    EncodingCase{"gray_alpha_paeth", Filtered(PNG_COLOR_TYPE_GRAY_ALPHA, 8, PNG_FILTER_PAETH)},
                    EncodingCase{"rgb16_paeth", Filtered(PNG_COLOR_TYPE_RGB, 16, PNG_FILTER_PAETH)},
                    EncodingCase{"rgba16_average", Filtered(PNG_COLOR_TYPE_RGB_ALPHA, 16, PNG_FILTER_AVG)},
                    EncodingCase{"palette2_paeth", Filtered(PNG_COLOR_TYPE_PALETTE, 2, PNG_FILTER_PAETH)}),
    [](const testing::TestParamInfo<EncodingCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Streams, EncodedPngTest,
    testing::Values(EncodingCase{"stored", With([](Encoding& e) { e.level = 0; })},
                    EncodingCase{"fastest", With([](Encoding& e) { e.level = 1; })},
                    EncodingCase{"smallest", With([](Encoding& e) { e.level = 9; })},
                    EncodingCase{"fixed_codes", With([](Encoding& e) { e.strategy = Z_FIXED; })},
                    EncodingCase{"runs_only", With([](Encoding& e) { e.strategy = Z_RLE; })},
                    EncodingCase{"codes_only", With([](Encoding& e) { e.strategy = Z_HUFFMAN_ONLY; })},
                    EncodingCase{"small_window", With([](Encoding& e) { e.windowBits = 9; })},
                    EncodingCase{"many_small_chunks", With([](Encoding& e) { e.chunkBytes = 64; })},
                    EncodingCase{"one_huge_chunk", With([](Encoding& e) {
                       e.width = 1500;
                       e.height = 400;
                       e.chunkBytes = 1 << 24;
                     })}),
    [](const testing::TestParamInfo<EncodingCase>& info) { return std::string(info.param.name); });

// The fixtures written by ImageMagick and Pillow (tests/data/images/README.md).
TEST(EncodedPngFileTest, FixturesOfOtherEncodersGiveLibpngsPixelsWithoutHandingBack) {
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(TESSEL_TEST_DATA) / "images")) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("png_", 0) != 0 || entry.path().extension() != ".png") continue;
    SCOPED_TRACE(name);
    std::ifstream in(entry.path(), std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ExpectAsLibpng(bytes, name.find("interlaced") == std::string::npos ? Path::kOwn : Path::kEither);
    ++files;
  }
  EXPECT_GE(files, 20);
}

// ---- damaged and unusual files --------------------------------------------------

struct DamageCase {
  const char* name;
  std::function<Bytes()> make;
};

class DamagedPngTest : public testing::TestWithParam<DamageCase> {};

TEST_P(DamagedPngTest, IsReadOrRefusedAsLibpngDoes) { ExpectAsLibpng(GetParam().make(), Path::kEither); }

Bytes Sound() { return PngOfStream(kRawWidth, kRawHeight, Deflate(RawRows()), 300); }

Bytes Cut(std::size_t keep) {
  Bytes b = Sound();
  b.resize(keep);
  return b;
}

// Bits written first to last from the lowest bit of each byte on, as
// deflate packs them; a Huffman code goes in from its highest bit.
struct BitWriter {
  Bytes bytes;
  int used = 8;
  void Bit(unsigned b) {
    if (used == 8) {
      bytes.push_back(0);
      used = 0;
    }
    bytes.back() = static_cast<std::uint8_t>(bytes.back() | (b & 1u) << used++);
  }
  void Bits(unsigned value, int n) {
    for (int i = 0; i < n; ++i) Bit(value >> i);
  }
  void Code(unsigned code, int length) {
    for (int i = length - 1; i >= 0; --i) Bit(code >> i);
  }
};

// A 4 x 2 RGB image in one dynamic block of literals: literals 0…254 of 8
// bits and the end of the block of 9, when oversubscribed is false (a code
// with room left, which zlib refuses); else 0…255 of 8 bits and the end of
// the block of 8 too (more codes than room). The code lengths come in the
// code-length code 0: 00, 1: 01, 8: 10, 9: 11 (complete), the one
// distance code of 1 bit.
Bytes DynamicBlockPng(bool oversubscribed) {
  Bytes raw;
  for (int y = 0; y < 2; ++y) {
    raw.push_back(0);
    for (int k = 0; k < 12; ++k) raw.push_back(static_cast<std::uint8_t>(10 * y + k));
  }
  BitWriter w;
  w.bytes = {0x78, 0x01};
  w.Bits(1, 1);   // the last block
  w.Bits(2, 2);   // of dynamic codes
  w.Bits(0, 5);   // 257 literal/length codes
  w.Bits(0, 5);   // 1 distance code
  w.Bits(14, 4);  // 18 code-length code lengths
  const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  for (int i = 0; i < 18; ++i) {
    const int symbol = order[i];
    w.Bits(symbol == 0 || symbol == 1 || symbol == 8 || symbol == 9 ? 2 : 0, 3);
  }
  const unsigned length8 = 2, length9 = 3, length0 = 0, length1 = 1;  // their codes
  for (int i = 0; i < 255; ++i) w.Code(length8, 2);
  w.Code(oversubscribed ? length8 : length0, 2);  // literal 255
  w.Code(oversubscribed ? length8 : length9, 2);  // the end of the block
  w.Code(length1, 2);                             // the distance code
  for (const std::uint8_t v : raw) w.Code(v, 8);
  w.Code(oversubscribed ? 256 : 510, oversubscribed ? 8 : 9);
  const auto adler = static_cast<std::uint32_t>(adler32(1, raw.data(), static_cast<uInt>(raw.size())));
  PutBe32(w.bytes, adler);
  return PngOfStream(4, 2, w.bytes);
}

Bytes WithStream(const std::function<void(Bytes&)>& change) {
  Bytes stream = Deflate(RawRows());
  change(stream);
  return PngOfStream(kRawWidth, kRawHeight, stream, 300);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedPngTest,
    testing::Values(
        DamageCase{"sound", Sound},
        DamageCase{"cut_in_the_header", [] { return Cut(40); }},
        DamageCase{"cut_in_the_first_chunk", [] { return Cut(200); }},
        DamageCase{"cut_in_the_middle", [] { return Cut(Sound().size() / 2); }},
        DamageCase{"cut_before_the_end_chunk", [] { return Cut(Sound().size() - 12); }},
        DamageCase{"cut_in_the_last_crc", [] { return Cut(Sound().size() - 14); }},
        DamageCase{"wrong_adler32", [] { return WithStream([](Bytes& s) { s[s.size() - 2] ^= 0x40; }); }},
        DamageCase{"wrong_crc", [] {
                     Bytes b = Sound();
                     b[FindChunk(b, "IDAT") + 100] ^= 0x01;
                     return b;
                   }},
        DamageCase{"wrong_crc_of_the_last_chunk", [] {
                     Bytes b = Sound();
                     b[FindChunk(b, "IEND") - 2] ^= 0x01;
                     return b;
                   }},
        DamageCase{"damaged_stream_crc_fixed", [] {
                     Bytes b = Sound();
                     const std::size_t at = FindChunk(b, "IDAT");
                     b[at + 8 + 150] ^= 0x5A;
                     FixCrc(b, at);
                     return b;
                   }},
        DamageCase{"bad_filter_type", [] {
                     Bytes raw = RawRows();
                     raw[(kRawWidth * 3 + 1) * 7] = 5;
                     return PngOfStream(kRawWidth, kRawHeight, Deflate(raw));
                   }},
        DamageCase{"bad_filter_type_in_the_last_row", [] {
                     Bytes raw = RawRows();
                     raw[(kRawWidth * 3 + 1) * (kRawHeight - 1)] = 9;
                     return PngOfStream(kRawWidth, kRawHeight, Deflate(raw));
                   }},
        DamageCase{"stream_ends_a_row_early",
                   [] { return PngOfStream(kRawWidth, kRawHeight, Deflate(RawRows(kRawHeight - 1))); }},
        DamageCase{"stream_goes_on_after_the_image",
                   [] { return PngOfStream(kRawWidth, kRawHeight, Deflate(RawRows(kRawHeight + 3))); }},
        DamageCase{"stream_without_its_end", [] {
                     // Flushed rows, then the stream simply stops.
                     const Bytes raw = RawRows();
                     return PngOfStream(kRawWidth, kRawHeight,
                                        imagingtest::ZlibDeflate(raw.data(), raw.size(), 6, 15, Z_DEFAULT_STRATEGY,
                                                                 Z_SYNC_FLUSH));
                   }},
        DamageCase{"adler32_in_a_chunk_of_its_own", [] {
                     const Bytes s = Deflate(RawRows());
                     Bytes png = PngOfStream(kRawWidth, kRawHeight, Bytes(s.begin(), s.end() - 4));
                     png.resize(png.size() - 12);  // the end chunk, added again after
                     AppendChunk(png, "IDAT", Bytes(s.end() - 4, s.end()));
                     AppendChunk(png, "IEND", {});
                     return png;
                   }},
        DamageCase{"empty_chunks_between", [] {
                     const Bytes s = Deflate(RawRows());
                     Bytes png = PngOfStream(kRawWidth, kRawHeight, Bytes(s.begin(), s.begin() + 100));
                     png.resize(png.size() - 12);
                     AppendChunk(png, "IDAT", {});
                     AppendChunk(png, "IDAT", Bytes(s.begin() + 100, s.end()));
                     AppendChunk(png, "IEND", {});
                     return png;
                   }},
        DamageCase{"another_chunk_between", [] {
                     const Bytes s = Deflate(RawRows());
                     Bytes png = PngOfStream(kRawWidth, kRawHeight, Bytes(s.begin(), s.begin() + 100));
                     png.resize(png.size() - 12);
                     AppendChunk(png, "tEXt", {'a', 0, 'b'});
                     AppendChunk(png, "IDAT", Bytes(s.begin() + 100, s.end()));
                     AppendChunk(png, "IEND", {});
                     return png;
                   }},
        DamageCase{"header_check_wrong", [] { return WithStream([](Bytes& s) { s[1] ^= 0x01; }); }},
        DamageCase{"preset_dictionary", [] {
                     return WithStream([](Bytes& s) {
                       s[1] = static_cast<std::uint8_t>((s[1] | 0x20) & 0xE0);
                       s[1] = static_cast<std::uint8_t>(s[1] + (31 - ((s[0] << 8) | s[1]) % 31) % 31);
                     });
                   }},
        DamageCase{"method_not_deflate", [] { return WithStream([](Bytes& s) { s[0] = 0x77; s[1] = 0x01; }); }},
        DamageCase{"window_too_large", [] { return WithStream([](Bytes& s) { s[0] = 0x88; s[1] = 0x1C; }); }},
        DamageCase{"block_type_3", [] { return WithStream([](Bytes& s) { s[2] |= 0x06; }); }},
        DamageCase{"stored_block_lengths_wrong", [] {
                     Bytes s = Deflate(RawRows(), 0);
                     s[5] ^= 0x01;  // NLEN of the first stored block
                     return PngOfStream(kRawWidth, kRawHeight, s);
                   }},
        DamageCase{"literal_code_oversubscribed", [] { return DynamicBlockPng(true); }},
        DamageCase{"chunk_longer_than_libpng_takes", [] {
                     Bytes s = Deflate(RawRows());
                     s.resize(s.size() + 20000, 0);  // garbage after the stream
                     return PngOfStream(kRawWidth, kRawHeight, s);
                   }}),
    [](const testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

// zlib refuses a literal/length code with room left (unless it is a single
// code of one bit); ISA-L 2.30 decodes with one as long as the stream never
// uses a missing code, so the reader checks each dynamic block's header
// itself.
TEST(DamagedPngTest, ALiteralCodeWithRoomLeftIsRefused) {
  ExpectAsLibpng(DynamicBlockPng(false), Path::kEither);
}

// ---- dynamic block headers as zlib takes or refuses them ----------------------

// The codes of a canonical prefix code with these lengths, most significant
// bit first, as the deflate format assigns them.
std::vector<unsigned> CanonicalCodes(const std::vector<int>& lengths) {
  int perLength[16] = {};
  for (const int len : lengths) ++perLength[len];
  perLength[0] = 0;
  unsigned next[16] = {};
  for (int len = 1; len < 16; ++len) next[len] = (next[len - 1] + static_cast<unsigned>(perLength[len - 1])) << 1;
  std::vector<unsigned> codes(lengths.size(), 0);
  for (std::size_t s = 0; s < lengths.size(); ++s) {
    if (lengths[s] != 0) codes[s] = next[lengths[s]]++;
  }
  return codes;
}

// A dynamic block written field by field. The code lengths go out through
// the code-length code lengthCode (19 lengths, by symbol), one symbol each,
// except where repeats puts a repeat symbol and its extra bits before the
// length of that index.
struct DynamicHeader {
  int literalCount = 258;  // HLIT + 257 as written
  std::vector<int> literal;
  std::vector<int> distance;
  std::vector<int> lengthCode;
  struct Repeat {
    std::size_t before;  // index into literal + distance
    int symbol;
    int extra;
    std::size_t covers;  // lengths it stands for
  };
  std::vector<Repeat> repeats;
};

// Literals 0…253 of 8 bits, 254, 255, the end of the block and length 3 of
// 9 (complete); distances 0 and 1 of one bit; the code-length code 8: 1 bit,
// 9: 2, 1: 3, 0: 4, 16: 5, 17: 6, 18: 6 (complete).
DynamicHeader SoundHeader() {
  DynamicHeader h;
  h.literal.assign(258, 8);
  for (int s = 254; s < 258; ++s) h.literal[static_cast<std::size_t>(s)] = 9;
  h.distance = {1, 1};
  h.lengthCode.assign(19, 0);
  h.lengthCode[8] = 1;
  h.lengthCode[9] = 2;
  h.lengthCode[1] = 3;
  h.lengthCode[0] = 4;
  h.lengthCode[16] = 5;
  h.lengthCode[17] = 6;
  h.lengthCode[18] = 6;
  return h;
}

void WriteHeader(BitWriter& w, const DynamicHeader& h, bool last) {
  w.Bits(last ? 1 : 0, 1);
  w.Bits(2, 2);
  w.Bits(static_cast<unsigned>(h.literalCount - 257), 5);
  w.Bits(static_cast<unsigned>(h.distance.size() - 1), 5);
  w.Bits(15, 4);  // all 19 code-length code lengths
  const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  for (const int symbol : order) w.Bits(static_cast<unsigned>(h.lengthCode[static_cast<std::size_t>(symbol)]), 3);
  const std::vector<unsigned> codes = CanonicalCodes(h.lengthCode);
  std::vector<int> all = h.literal;
  all.insert(all.end(), h.distance.begin(), h.distance.end());
  auto put = [&](int symbol) {
    w.Code(codes[static_cast<std::size_t>(symbol)], h.lengthCode[static_cast<std::size_t>(symbol)]);
  };
  std::size_t k = 0;
  for (std::size_t r = 0;; ) {
    if (r < h.repeats.size() && h.repeats[r].before == k) {
      const DynamicHeader::Repeat& rep = h.repeats[r++];
      put(rep.symbol);
      w.Bits(static_cast<unsigned>(rep.extra), rep.symbol == 16 ? 2 : rep.symbol == 17 ? 3 : 7);
      k += rep.covers;
      continue;
    }
    if (k >= all.size()) break;
    put(all[k++]);
  }
}

// The rows of a 4 x 2 image as literals of the header's code, then the end
// of the block.
void WriteRows(BitWriter& w, const DynamicHeader& h, const Bytes& raw) {
  const std::vector<unsigned> codes = CanonicalCodes(h.literal);
  for (const std::uint8_t v : raw) w.Code(codes[v], h.literal[v]);
  w.Code(codes[256], h.literal[256]);
}

Bytes SmallRaw() {
  Bytes raw;
  for (int y = 0; y < 2; ++y) {
    raw.push_back(0);
    for (int k = 0; k < 12; ++k) raw.push_back(static_cast<std::uint8_t>(30 * y + 7 * k));
  }
  return raw;
}

Bytes ZlibStream(BitWriter& w, const Bytes& raw) {
  Bytes stream(w.bytes.size() + 2);
  stream[0] = 0x78;
  stream[1] = 0x01;
  std::copy(w.bytes.begin(), w.bytes.end(), stream.begin() + 2);
  PutBe32(stream, static_cast<std::uint32_t>(adler32(1, raw.data(), static_cast<uInt>(raw.size()))));
  return stream;
}

// zlib's verdict on a whole stream, and its message.
bool ZlibInflates(const Bytes& stream, std::string* message) {
  z_stream z{};
  inflateInit(&z);
  Bytes out(1 << 16);
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int status = inflate(&z, Z_FINISH);
  *message = z.msg != nullptr ? z.msg : "";
  inflateEnd(&z);
  return status == Z_STREAM_END;
}

struct HeaderCase {
  const char* name;
  std::function<void(DynamicHeader&)> change;
  bool zlibTakes;
  const char* zlibMessage;  // when it refuses
};

class DynamicHeaderTest : public testing::TestWithParam<HeaderCase> {};

TEST_P(DynamicHeaderTest, IsTakenOrRefusedAsZlibDoes) {
  DynamicHeader h = SoundHeader();
  GetParam().change(h);
  const Bytes raw = SmallRaw();
  BitWriter w;
  WriteHeader(w, h, true);
  WriteRows(w, h, raw);
  const Bytes stream = ZlibStream(w, raw);
  std::string message;
  ASSERT_EQ(ZlibInflates(stream, &message), GetParam().zlibTakes) << message;
  if (!GetParam().zlibTakes) {
    EXPECT_EQ(message, GetParam().zlibMessage);
  }
  ExpectAsLibpng(PngOfStream(4, 2, stream), Path::kEither);
  // The same stream in IDAT chunks of one byte: the header is walked in
  // pieces.
  ExpectAsLibpng(PngOfStream(4, 2, stream, 1), Path::kEither);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DynamicHeaderTest,
    testing::Values(
        HeaderCase{"sound", [](DynamicHeader&) {}, true, ""},
        HeaderCase{"literal_code_with_room_left", [](DynamicHeader& h) { h.literal[257] = 0; }, false,
                   "invalid literal/lengths set"},
        HeaderCase{"code_length_code_with_room_left", [](DynamicHeader& h) { h.lengthCode[18] = 0; }, false,
                   "invalid code lengths set"},
        HeaderCase{"distance_code_with_room_left", [](DynamicHeader& h) { h.distance = {1, 9}; }, false,
                   "invalid distances set"},
        HeaderCase{"distance_code_of_one_bit", [](DynamicHeader& h) { h.distance = {1}; }, true, ""},
        HeaderCase{"no_distance_code", [](DynamicHeader& h) { h.distance = {0}; }, true, ""},
        HeaderCase{"no_end_of_block_code", [](DynamicHeader& h) {
                     // 256 left out, 258 in its place: the code stays complete.
                     h.literalCount = 259;
                     h.literal.push_back(9);
                     h.literal[256] = 0;
                   },
                   false, "invalid code -- missing end-of-block"},
        HeaderCase{"repeat_with_no_length_before", [](DynamicHeader& h) {
                     h.repeats.push_back({0, 16, 0, 3});  // stands for lengths 0…2, all 8 anyway
                   },
                   false, "invalid bit length repeat"},
        HeaderCase{"repeat_past_the_last_length", [](DynamicHeader& h) {
                     h.repeats.push_back({258, 17, 0, 3});  // 3 zeros where 2 distance lengths remain
                   },
                   false, "invalid bit length repeat"},
        HeaderCase{"repeat_within_the_lengths", [](DynamicHeader& h) {
                     h.repeats.push_back({1, 16, 3, 6});  // lengths 1…6 repeat the 8 of length 0
                   },
                   true, ""},
        HeaderCase{"too_many_literal_lengths", [](DynamicHeader& h) {
                     h.literalCount = 287;
                     h.literal.resize(287, 0);
                   },
                   false, "too many length or distance symbols"}),
    [](const testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

// A first block whose literal/length code is the end of the block alone, of
// one bit (room left, but zlib takes it), then the rows in a fixed block.
TEST(DynamicHeaderTest, ALiteralCodeOfTheEndAloneIsTakenAsZlibDoes) {
  const Bytes raw = SmallRaw();
  BitWriter w;
  w.Bits(0, 1);
  w.Bits(2, 2);
  w.Bits(0, 5);   // 257 literal/length codes
  w.Bits(0, 5);   // 1 distance code
  w.Bits(15, 4);  // 19 code-length code lengths
  // The code-length code 0: 0, 1: 10, 18: 11.
  const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  for (const int symbol : order) w.Bits(symbol == 0 ? 1 : symbol == 1 || symbol == 18 ? 2 : 0, 3);
  w.Code(3, 2);
  w.Bits(138 - 11, 7);  // zeros for 0…137
  w.Code(3, 2);
  w.Bits(118 - 11, 7);  // and 138…255
  w.Code(2, 2);         // 256: 1 bit
  w.Code(0, 1);         // no distance code
  w.Code(0, 1);         // the end of the block
  // The rows in a fixed block: literals 0…143 are 0x30 + v in 8 bits, 144…255
  // 0x190 + v - 144 in 9; the end of the block 7 zero bits.
  w.Bits(1, 1);
  w.Bits(1, 2);
  for (const std::uint8_t v : raw) {
    if (v < 144) {
      w.Code(0x30u + v, 8);
    } else {
      w.Code(0x190u + v - 144u, 9);
    }
  }
  w.Code(0, 7);
  const Bytes stream = ZlibStream(w, raw);
  std::string message;
  ASSERT_TRUE(ZlibInflates(stream, &message)) << message;
  ExpectAsLibpng(PngOfStream(4, 2, stream), Path::kEither);
}

// ---- block headers in a large image ------------------------------------------

// A 1024 x 1400 RGB image (over 4 MiB of rows, so that the headers are
// walked beside the inflate): the rows up to split deflated by zlib and
// flushed, then the rows up to end as literals in a dynamic block of the
// header (literal/length codes changed by change), flushed with an empty
// stored block, then the rest deflated by zlib, the last block. split may
// equal end (no hand-written block) and end the height (it comes last).
Bytes LargeStreamPng(std::size_t split, std::size_t end, const std::function<void(DynamicHeader&)>& change) {
  constexpr std::uint32_t kWidth = 1024, kHeight = 1400;
  const std::size_t stride = kWidth * 3 + 1;
  Bytes raw(stride * kHeight);
  for (std::size_t y = 0; y < kHeight; ++y) {
    raw[y * stride] = static_cast<std::uint8_t>(y % 5);
    const Bytes row = Samples(stride - 1, 8, static_cast<std::uint32_t>(y));
    std::copy(row.begin(), row.end(), raw.begin() + static_cast<std::ptrdiff_t>(y * stride + 1));
  }
  auto deflated = [&](std::size_t from, std::size_t to, int flush) {
    return imagingtest::ZlibDeflate(raw.data() + from * stride, (to - from) * stride, 6, -15, Z_DEFAULT_STRATEGY, flush);
  };
  Bytes stream = {0x78, 0x01};
  const Bytes first = deflated(0, split, Z_SYNC_FLUSH);
  stream.insert(stream.end(), first.begin(), first.end());
  if (end > split) {
    DynamicHeader h = SoundHeader();
    change(h);
    BitWriter w;
    WriteHeader(w, h, end == kHeight);
    const std::vector<unsigned> codes = CanonicalCodes(h.literal);
    for (std::size_t k = split * stride; k < end * stride; ++k) w.Code(codes[raw[k]], h.literal[raw[k]]);
    w.Code(codes[256], h.literal[256]);
    if (end < kHeight) {
      w.Bits(0, 3);  // an empty stored block, to the next byte
      while (w.used != 8) w.Bit(0);
      for (const std::uint8_t b : {0x00, 0x00, 0xFF, 0xFF}) w.Bits(b, 8);
    }
    stream.insert(stream.end(), w.bytes.begin(), w.bytes.end());
  }
  if (end < kHeight) {
    const Bytes rest = deflated(end, kHeight, Z_FINISH);
    stream.insert(stream.end(), rest.begin(), rest.end());
  }
  PutBe32(stream, static_cast<std::uint32_t>(adler32(1, raw.data(), static_cast<uInt>(raw.size()))));
  return PngOfStream(kWidth, kHeight, stream, 65536);
}

TEST(LargeImageHeaderTest, SoundBlocksAreReadWithoutHandingBack) {
  ExpectAsLibpng(LargeStreamPng(700, 800, [](DynamicHeader&) {}), Path::kOwn);
  ExpectAsLibpng(LargeStreamPng(1300, 1400, [](DynamicHeader&) {}), Path::kOwn);
}

// A block with a literal/length code with room left, after many sound ones
// and before others, or last: refused as libpng refuses it.
TEST(LargeImageHeaderTest, ALiteralCodeWithRoomLeftIsRefusedWherever) {
  const auto roomLeft = [](DynamicHeader& h) { h.literal[257] = 0; };
  for (const auto& [split, end] : {std::pair<std::size_t, std::size_t>{700, 701}, {1000, 1200}, {1399, 1400}}) {
    SCOPED_TRACE(split);
    ExpectAsLibpng(LargeStreamPng(split, end, roomLeft), Path::kEither);
  }
}

// ---- the filters ------------------------------------------------------------------

// Every filter, every pixel distance and a range of row lengths: the
// vector loops give what the portable ones give.
TEST(PngUnfilterTest, VectorLoopsMatchThePortableOnes) {
  for (int distance : {1, 2, 3, 4, 6, 8}) {
    for (std::size_t pixels : {1, 2, 5, 6, 7, 33, 64, 100}) {
      const std::size_t bytes = pixels * static_cast<std::size_t>(distance);
      for (std::uint8_t type = 0; type < png::kFilterCount; ++type) {
        const Bytes above = Samples(bytes, 8, 7 + type);
        Bytes a = Samples(bytes + 16, 8, 3 + type);
        Bytes b = a;
        ASSERT_TRUE(png::Unfilter(type, a.data(), above.data(), bytes, distance));
        ASSERT_TRUE(png::UnfilterPortable(type, b.data(), above.data(), bytes, distance));
        EXPECT_EQ(a, b) << "filter " << int{type} << ", distance " << distance << ", " << pixels << " pixels";
      }
    }
  }
}

// The Paeth predictor, worked by hand: of left, above and above-left, the
// one nearest left + above - above-left (10 + 20 - 15 = 15: above-left), on
// a tie left before above before above-left (60 + 30 - 50 = 40: above and
// above-left are both 10 away, above is taken).
TEST(PngUnfilterTest, PaethPicksAsTheFormatSays) {
  struct Case {
    std::uint8_t left, above, aboveLeft, expected;
  };
  for (const Case c : {Case{10, 20, 15, 15}, Case{10, 50, 5, 50}, Case{30, 30, 0, 30}, Case{60, 30, 50, 30},
                       Case{200, 10, 100, 100}, Case{255, 0, 128, 128}, Case{0, 255, 255, 0}}) {
    for (int distance : {1, 3, 4}) {
      const auto d = static_cast<std::size_t>(distance);
      Bytes above(2 * d + 16, 0);
      Bytes row(2 * d + 16, 0);
      for (std::size_t k = 0; k < d; ++k) {
        above[k] = c.aboveLeft;
        above[d + k] = c.above;
        row[k] = static_cast<std::uint8_t>(c.left - c.aboveLeft);  // the first pixel predicts from above alone
      }
      ASSERT_TRUE(png::Unfilter(static_cast<std::uint8_t>(png::Filter::kPaeth), row.data(), above.data(), 2 * d, distance));
      EXPECT_EQ(row[0], c.left);
      EXPECT_EQ(row[d], c.expected) << int{c.left} << " " << int{c.above} << " " << int{c.aboveLeft};
    }
  }
}

TEST(PngUnfilterTest, AnUnknownTypeIsRefused) {
  Bytes row(8, 0), above(8, 0);
  EXPECT_FALSE(png::Unfilter(5, row.data(), above.data(), 8, 4));
}

}  // namespace
}  // namespace imaging
