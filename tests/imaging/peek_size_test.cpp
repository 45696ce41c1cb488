// The size each format's header declares, read before any library sees the
// bytes: headers laid out by hand, field by field, in every form the peeks
// tell apart (classic TIFF and BigTIFF in both byte orders among them).

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "imaging/image_decoder.h"

namespace imaging {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends a number of `width` bytes in the given byte order.
void Put(Bytes& b, std::uint64_t v, int width, bool little) {
  // The low `width` bytes of the value go out and anything above them is dropped. With 300
  // (0x012C) and a width of 2, little-endian shifts by 0 then 8 and gives 2C 01; big-endian shifts
  // by 8 then 0 and gives 01 2C.
  for (int k = 0; k < width; ++k) {
    const int shift = 8 * (little ? k : width - 1 - k);
    b.push_back(static_cast<std::uint8_t>(v >> shift));
  }
}

Bytes Cut(Bytes bytes, std::size_t size) {
  // The size must not exceed the current one for this to be a cut: resize would otherwise append
  // zeros. The parameter is a copy, so the caller's bytes keep their length.
  bytes.resize(size);
  return bytes;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// ---- TIFF ----

struct Entry {
  std::uint16_t tag;
  std::uint16_t type;  // 3 SHORT, 4 LONG, 16 LONG8, 5 RATIONAL
  // Held at full width whatever the type says; Tiff narrows it when it writes the entry.
  std::uint64_t value;
};

enum class Form { kClassic, kBig };
enum class Order { kLittle, kBig };

// The header and the first directory right after it; declared entries
// beyond those given leave the directory cut short by the end of the bytes.
Bytes Tiff(Form form, Order order, std::initializer_list<Entry> entries, std::uint64_t declared = 0) {
  const bool little = order == Order::kLittle;
  const bool big = form == Form::kBig;
  Bytes b = little ? Bytes{'I', 'I'} : Bytes{'M', 'M'};
  Put(b, big ? 43 : 42, 2, little);
  if (big) {
    Put(b, 8, 2, little);   // offset size
    Put(b, 0, 2, little);   // reserved
    // The BigTIFF header is 2 + 2 + 2 + 2 + 8 = 16 bytes, so the directory starts right behind it.
    // The classic one is 2 + 2 + 4 = 8, hence the 8 in the other branch.
    Put(b, 16, 8, little);  // the first directory
  } else {
    Put(b, 8, 4, little);
  }
  // Zero for `declared` means the true number of entries, so a wrong count can be given only as a
  // nonzero one.
  Put(b, declared != 0 ? declared : entries.size(), big ? 8 : 2, little);
  for (const Entry& e : entries) {
    Put(b, e.tag, 2, little);
    Put(b, e.type, 2, little);
    Put(b, 1, big ? 8 : 4, little);  // count
    // The value, left-justified in its field.
    const int width = e.type == 3 ? 2 : e.type == 16 ? 8 : 4;
    const int field = big ? 8 : 4;
    // The smaller of the two widths keeps each entry at its fixed size, 12 bytes classic and 20
    // big, even for a LONG8 in a classic file, which loses its upper half. A SHORT of 300 in a
    // classic big-endian entry becomes 01 2C 00 00.
    Put(b, e.value, std::min(width, field), little);
    for (int k = std::min(width, field); k < field; ++k) b.push_back(0);
  }
  return b;
}

// The tag numbers of the TIFF format. The compression tag serves as an entry that carries no part
// of the size.
constexpr std::uint16_t kWidth = 256;
constexpr std::uint16_t kLength = 257;
constexpr std::uint16_t kCompression = 259;

// ---- the others ----

Bytes Png(std::uint32_t headerLength, const char* type, std::uint32_t width, std::uint32_t height) {
  Bytes b{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // Only the declared length varies; the 13 bytes of header data below are written regardless, and
  // no CRC follows them. The height ends at byte 8 + 4 + 4 + 4 + 4 = 24, so a cut to 23 takes its
  // last byte.
  Put(b, headerLength, 4, false);
  b.insert(b.end(), type, type + 4);
  Put(b, width, 4, false);
  Put(b, height, 4, false);
  b.insert(b.end(), {8, 2, 0, 0, 0});
  return b;
}

Bytes GifScreen(std::uint16_t width, std::uint16_t height, std::uint8_t flags) {
  Bytes b{'G', 'I', 'F', '8', '9', 'a'};
  Put(b, width, 2, true);
  Put(b, height, 2, true);
  b.insert(b.end(), {flags, 0, 0});
  // The top flag bit announces a colour table of 2 << (low three bits) entries of 3 bytes. Flags
  // of 0x81 give 2 << 1 = 4 entries, 12 bytes, which a reader has to skip to reach the next block.
  if (flags & 0x80) b.insert(b.end(), 3 * (std::size_t{2} << (flags & 7)), 0x55);
  return b;
}

Bytes GifImage(std::uint16_t left, std::uint16_t top, std::uint16_t width, std::uint16_t height) {
  Bytes b{0x2C};
  for (std::uint16_t v : {left, top, width, height}) Put(b, v, 2, true);
  b.push_back(0);
  return b;
}

// A comment extension with two sub-blocks, of 3 and 2 bytes, closed by a zero length, so that
// skipping it takes more than one step.
const Bytes kGifComment{0x21, 0xFE, 3, 'a', 'b', 'c', 2, 'd', 'e', 0};

Bytes JpegSegment(std::uint8_t marker, Bytes data) {
  Bytes b{0xFF, marker};
  // A JPEG segment length counts its own two bytes but not the marker: 14 bytes of data are
  // declared as 16.
  Put(b, data.size() + 2, 2, false);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

Bytes JpegFrame(std::uint8_t marker, std::uint16_t width, std::uint16_t height) {
  Bytes data{8};
  // The frame header stores height before width, the reverse of the parameters. After the start
  // marker the width occupies bytes 9 and 10, counted from 0, so a cut to 10 bytes splits it.
  Put(data, height, 2, false);
  Put(data, width, 2, false);
  data.insert(data.end(), {1, 1, 0x11, 0});
  return JpegSegment(marker, data);
}

const Bytes kSoi{0xFF, 0xD8};

Bytes Bmp(std::uint32_t headerSize, std::int64_t width, std::int64_t height) {
  Bytes b{'B', 'M'};
  Put(b, 0, 4, true);   // file size
  Put(b, 0, 4, true);   // reserved
  Put(b, 54, 4, true);  // pixel offset
  Put(b, headerSize, 4, true);
  // The 12-byte core header has 16-bit dimensions; any other size given here gets 32-bit ones.
  const int field = headerSize == 12 ? 2 : 4;
  Put(b, static_cast<std::uint64_t>(width), field, true);
  // The cast keeps the two's complement bits and Put takes the low bytes, so -480 is written as
  // 0xFFFFFE20, the negative height that marks rows stored from the top down.
  Put(b, static_cast<std::uint64_t>(height), field, true);
  Put(b, 1, 2, true);
  Put(b, 8, 2, true);
  return b;
}

Bytes Eps(const Bytes& preview, std::uint32_t offset = 30) {
  Bytes b{0xC5, 0xD0, 0xD3, 0xC6};
  // The PostScript and metafile positions and lengths stay zero; only the TIFF preview's are
  // filled in. The length is that of the whole preview, so cutting the result afterwards leaves a
  // header that promises more than is there.
  for (std::uint32_t v : {0u, 0u, 0u, 0u, offset, static_cast<std::uint32_t>(preview.size())}) Put(b, v, 4, true);
  Put(b, 0xFFFF, 2, true);
  // Signature, six fields and checksum make 4 + 24 + 2 = 30 bytes, the default offset. A larger
  // offset is padded with zeros; a smaller one would cut into the header.
  b.resize(offset, 0);
  b.insert(b.end(), preview.begin(), preview.end());
  return b;
}

struct Case {
  const char* name;
  Bytes bytes;
  // Empty where the peek must give no size.
  std::optional<ImageSize> size;
  // GoogleTest prints a parameter through this, so a failure shows the case's name and not its
  // bytes.
  friend std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.name; }
};

class PeekImageSizeOf : public ::testing::TestWithParam<Case> {};

TEST_P(PeekImageSizeOf, TheHeadersOwnFields) {
  const Case& c = GetParam();
  const std::optional<ImageSize> size = PeekImageSize(c.bytes);
  // A mismatch ends the test here, so the comparison below never dereferences an empty expected
  // size.
  ASSERT_EQ(size.has_value(), c.size.has_value());
  if (size) {
    EXPECT_EQ(*size, *c.size) << size->width << " x " << size->height;
  }
}

// The ceiling expected for a huge dimension: a declared width of 2^50 comes back as 2^40, while
// 5000000000 lies below it and comes back unchanged.
constexpr std::uint64_t kHeld = std::uint64_t{1} << 40;
constexpr auto kNone = std::nullopt;

// Names become test names, so they must be unique and made of letters and digits. A GIF's size
// covers both screen and image in each direction: a 10 x 10 image at (5, 6) on a 10 x 8 screen
// gives 15 x 16, and a 30 x 2 image at the origin gives 30 x 8. The cut EPS holds a preview of 8 +
// 2 + 2 * 12 = 34 bytes from offset 30, and keeps 63 of its 64 bytes.
INSTANTIATE_TEST_SUITE_P(
    Headers, PeekImageSizeOf,
    ::testing::Values(
        Case{"ClassicTiffLittleEndian", Tiff(Form::kClassic, Order::kLittle, {{kWidth, 3, 300}, {kLength, 4, 70000}}),
             ImageSize{300, 70000}},
        Case{"ClassicTiffBigEndian", Tiff(Form::kClassic, Order::kBig, {{kWidth, 3, 300}, {kLength, 4, 70000}}),
             ImageSize{300, 70000}},
        Case{"BigTiffLittleEndian", Tiff(Form::kBig, Order::kLittle, {{kWidth, 16, 5000000000}, {kLength, 3, 9}}),
             ImageSize{5000000000, 9}},
        Case{"BigTiffBigEndian", Tiff(Form::kBig, Order::kBig, {{kLength, 16, 456}, {kWidth, 4, 123}}),
             ImageSize{123, 456}},
        Case{"OtherTagsArePassedOver",
             Tiff(Form::kClassic, Order::kBig, {{kCompression, 3, 5}, {kWidth, 3, 7}, {kCompression, 16, 1}, {kLength, 3, 8}}),
             ImageSize{7, 8}},
        Case{"TheFirstOfTwoWidthsCounts",
             Tiff(Form::kBig, Order::kLittle, {{kWidth, 3, 7}, {kWidth, 3, 9}, {kLength, 3, 8}}), ImageSize{7, 8}},
        Case{"ASizeBeyondAnyRasterIsHeld",
             Tiff(Form::kBig, Order::kBig, {{kWidth, 16, std::uint64_t{1} << 50}, {kLength, 3, 8}}),
             ImageSize{static_cast<std::int64_t>(kHeld), 8}},
        Case{"ALong8InAClassicTiff", Tiff(Form::kClassic, Order::kLittle, {{kWidth, 16, 7}, {kLength, 3, 8}}), kNone},
        Case{"ARationalWidth", Tiff(Form::kBig, Order::kLittle, {{kWidth, 5, 7}, {kLength, 3, 8}}), kNone},
        Case{"NoHeight", Tiff(Form::kClassic, Order::kLittle, {{kWidth, 3, 7}}), kNone},
        Case{"ADirectoryCutShortAfterTheSize",
             Tiff(Form::kClassic, Order::kBig, {{kWidth, 3, 7}, {kLength, 3, 8}}, 5), ImageSize{7, 8}},
        Case{"ADirectoryCutShortBeforeTheHeight", Tiff(Form::kBig, Order::kBig, {{kWidth, 3, 7}}, 2), kNone},
        Case{"ABigTiffCutInsideItsHeader", Bytes{'I', 'I', 43, 0, 8, 0, 0, 0, 16, 0}, kNone},

        Case{"Png", Png(13, "IHDR", 1234, 5678), ImageSize{1234, 5678}},
        Case{"PngWhoseFirstChunkIsNoHeader", Png(13, "IHDX", 1234, 5678), kNone},
        Case{"PngHeaderOfAnotherLength", Png(12, "IHDR", 1234, 5678), kNone},
        Case{"PngCutInsideTheHeight", Cut(Png(13, "IHDR", 1, 2), 23), kNone},

        Case{"GifScreen", GifScreen(10, 8, 0), ImageSize{10, 8}},
        Case{"GifImageBeyondTheScreen", Cat({GifScreen(10, 8, 0), GifImage(5, 6, 10, 10)}), ImageSize{15, 16}},
        Case{"GifImageAfterATableAndAnExtension",
             Cat({GifScreen(10, 8, 0x81), kGifComment, GifImage(0, 0, 30, 2)}), ImageSize{30, 8}},
        Case{"GifImageDescriptorCutShort", Cat({GifScreen(10, 8, 0), Bytes{0x2C, 0, 0, 0, 0, 50}}), ImageSize{10, 8}},
        Case{"GifCutInsideTheScreen", Bytes{'G', 'I', 'F', '8', '7', 'a', 10, 0, 8, 0}, kNone},

        Case{"JpegAfterSegmentsAndFillBytes",
             Cat({kSoi, JpegSegment(0xE0, Bytes(14, 0)), Bytes{0xFF, 0xFF}, JpegSegment(0xC4, Bytes(20, 1)),
                  Bytes{0xFF, 0xD0, 0xFF, 0x01}, JpegFrame(0xC2, 640, 480)}),
             ImageSize{640, 480}},
        Case{"JpegScanBeforeTheFrame", Cat({kSoi, JpegSegment(0xDA, Bytes(4, 0)), JpegFrame(0xC0, 640, 480)}), kNone},
        Case{"JpegSegmentTooShortForItsLength", Cat({kSoi, Bytes{0xFF, 0xE1, 0, 1}, JpegFrame(0xC0, 640, 480)}), kNone},
        Case{"JpegFrameCutInsideTheWidth", Cut(Cat({kSoi, JpegFrame(0xC1, 640, 480)}), 10), kNone},

        Case{"BmpOs2CoreHeader", Bmp(12, 300, 200), ImageSize{300, 200}},
        Case{"BmpTopDown", Bmp(40, 640, -480), ImageSize{640, 480}},
        Case{"BmpOfAnUnknownHeader", Bmp(14, 640, 480), kNone},

        Case{"EpsPreview", Eps(Tiff(Form::kClassic, Order::kLittle, {{kWidth, 3, 7}, {kLength, 3, 8}})),
             ImageSize{7, 8}},
        Case{"EpsPreviewBeyondTheFile",
             Cut(Eps(Tiff(Form::kClassic, Order::kLittle, {{kWidth, 3, 7}, {kLength, 3, 8}})), 30 + 10 + 24 - 1),
             kNone},
        Case{"PlainPostScript", Bytes{'%', '!', 'P', 'S', '-', 'A', 'd', 'o', 'b', 'e', '-', '3', '.', '0'}, kNone}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace imaging
