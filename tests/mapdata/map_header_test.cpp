/*
 * Checks how a MapHeader is written into its fixed-size block and read back. The encoding tests
 * compare bytes at fixed offsets; the decoding tests use encoded blocks or blocks built by hand.
 * The two directions differ on purpose in strictness: the writer throws for a coordinate that does
 * not fit its field, while the reader takes counts as stored and reads 0 where a field holds no
 * number. The title is written but not read. The last tests cover the locale and the numbering of
 * tiles.
 */
#include "mapdata/mapheader.h"

#include <gtest/gtest.h>

#include <ostream>
#include <clocale>
#include <limits>
#include <cstring>
#include <string>
#include <vector>

namespace mapdata {
namespace {

std::string FieldText(const MapHeaderBlock& block, std::size_t at, std::size_t size) {
  // Built with an explicit length, so zero bytes stay in the string and the padding of a field is
  // compared too.
  return std::string(reinterpret_cast<const char*>(block.data() + at), size);
}

MapHeader SampleHeader() {
  MapHeader h;
  h.tileRecordSize = 58678;
  h.title = "Tokyo";
  h.north = 35.5;
  h.west = -139.25;
  h.south = -90.0;
  h.east = 180.0;
  h.tilesAcross = 3;
  h.tilesDown = 2;
  h.tileWidth = 240;
  h.tileHeight = 240;
  h.depth = 8;
  h.layer = 2;
  return h;
}

TEST(MapHeaderEncode, FixedFieldsHoldTheirBytes) {
  const MapHeaderBlock b = EncodeMapHeader(SampleHeader());
  const std::vector<std::uint8_t> head(b.begin(), b.begin() + 8);
  // Four magic bytes, then the record size high byte first: 0xE536 is 229 × 256 + 54 = 58678.
  EXPECT_EQ(head, (std::vector<std::uint8_t>{0x19, 0x64, 0x05, 0x12, 0x00, 0x00, 0xE5, 0x36}));
  EXPECT_EQ(FieldText(b, 8, 32), std::string("Tokyo") + std::string(27, '\0'));
  const std::vector<std::uint8_t> bytes(b.begin() + 168, b.begin() + 174);
  // Six single bytes from offset 168: tiles across and down, tile width and height, depth, layer.
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{3, 2, 240, 240, 8, 2}));
  for (std::size_t i = 174; i < kMapHeaderSize; ++i) ASSERT_EQ(b[i], 0) << "offset " << i;
}

struct CoordinateCase {
  double value;
  const char* text;
  friend std::ostream& operator<<(std::ostream& os, const CoordinateCase& c) { return os << c.text; }
};

class CoordinateField : public ::testing::TestWithParam<CoordinateCase> {};

TEST_P(CoordinateField, IsPrintedWithTwelveDecimalsAndZeroFilled) {
  MapHeader h;
  h.north = GetParam().value;
  const MapHeaderBlock b = EncodeMapHeader(h);
  const std::string text = GetParam().text;
  // The north field is 32 bytes at offset 40; everything behind the text has to be zero.
  EXPECT_EQ(FieldText(b, 40, 32), text + std::string(32 - text.size(), '\0'));
}

// The last value is the longest kind that fits: 18 digits, the point and 12 decimals are 31
// characters, leaving one byte for the zero. Its digits end in 680 because doubles of that size
// lie 16 apart.
INSTANTIATE_TEST_SUITE_P(Values, CoordinateField,
                         ::testing::Values(CoordinateCase{35.5, "35.500000000000"},
                                           CoordinateCase{-139.25, "-139.250000000000"},
                                           CoordinateCase{-180.0, "-180.000000000000"},
                                           CoordinateCase{0.0, "0.000000000000"},
                                           CoordinateCase{35.681236, "35.681236000000"},
                                           // rounding of the twelfth decimal, as printf does it
                                           CoordinateCase{0.1234567890125, "0.123456789012"},
                                           CoordinateCase{1e-13, "0.000000000000"},
                                           CoordinateCase{123456789012345678.0, "123456789012345680.000000000000"}));

TEST(MapHeaderEncode, EachCoordinateHasItsOwnField) {
  const MapHeaderBlock b = EncodeMapHeader(SampleHeader());
  // The four coordinate fields are 32 bytes apart, at 40, 72, 104 and 136. The lengths given here
  // cover just the printed text, without the padding.
  EXPECT_EQ(FieldText(b, 72, 17), "-139.250000000000");
  EXPECT_EQ(FieldText(b, 104, 16), "-90.000000000000");
  EXPECT_EQ(FieldText(b, 136, 16), "180.000000000000");
}

TEST(MapHeaderEncode, CoordinateThatCannotKeepAZeroByteIsRefused) {
  // 1e18 prints as 19 digits, a point and 12 decimals, 32 characters in all, which fills the field
  // and leaves no room for the zero. -1e17 reaches 32 through its sign. The two divisions give
  // infinity and NaN.
  for (double v : {1e18, -1e17, 1.0 / 0.0, 0.0 / 0.0}) {
    MapHeader h;
    h.east = v;
    EXPECT_THROW(EncodeMapHeader(h), std::invalid_argument) << v;
  }
}

TEST(MapHeaderEncode, TitleIsStoredOnlyWhenItAndItsZeroFit) {
  MapHeader h;
  // 31 characters fill offsets 8 to 38, so the terminating zero falls on 39, the last byte of the
  // field.
  h.title = std::string(31, 'a');
  MapHeaderBlock b = EncodeMapHeader(h);
  EXPECT_EQ(FieldText(b, 8, 31), h.title);
  EXPECT_EQ(b[39], 0);

  h.title = std::string(32, 'a');
  b = EncodeMapHeader(h);
  // A title one character too long is dropped as a whole, not cut to fit.
  EXPECT_EQ(FieldText(b, 8, 32), std::string(32, '\0'));
  EXPECT_EQ(b[40], '0');  // the north field is untouched by the long title
}

TEST(MapHeaderDecode, RoundTripsEveryField) {
  MapHeader h = SampleHeader();
  const MapHeaderBlock b = EncodeMapHeader(h);
  auto decoded = DecodeMapHeader(b);
  ASSERT_TRUE(decoded);
  h.title.clear();  // the reader does not read the title
  // Exact comparison works because the sample coordinates, such as 35.5 and -139.25, lose nothing
  // when printed with twelve decimals.
  EXPECT_EQ(*decoded, h);
}

TEST(MapHeaderDecode, NeedsOnly174Bytes) {
  const MapHeaderBlock b = EncodeMapHeader(SampleHeader());
  // The layer at offset 173 is the last byte that is read; the rest of the block may be absent.
  EXPECT_TRUE(DecodeMapHeader(std::span(b.data(), 174)));
  EXPECT_FALSE(DecodeMapHeader(std::span(b.data(), 173)));
}

TEST(MapHeaderDecode, WrongMagicIsRefused) {
  for (std::size_t i = 0; i < 4; ++i) {
    // Encoded afresh in each round, so exactly one of the four magic bytes is wrong.
    MapHeaderBlock b = EncodeMapHeader(SampleHeader());
    b[i] ^= 0x01;  // 0x19 0x64 0x05 0x13 and its neighbours
    EXPECT_FALSE(DecodeMapHeader(b)) << "byte " << i;
  }
  MapHeaderBlock interrupted = EncodeMapHeader(SampleHeader());
  std::memset(interrupted.data(), 0, 4);  // what an interrupted export leaves
  EXPECT_FALSE(DecodeMapHeader(interrupted));
}

// Hand-made blocks: the reader takes whatever a foreign writer put there.
std::vector<std::uint8_t> HandMadeBlock() {
  // Zero-filled, so a coordinate field that a test leaves alone is empty text.
  std::vector<std::uint8_t> b(kMapHeaderBytesNeeded, 0);
  const std::uint8_t magic[] = {0x19, 0x64, 0x05, 0x12};
  std::memcpy(b.data(), magic, 4);
  return b;
}

void PutText(std::vector<std::uint8_t>& b, std::size_t at, const std::string& text) {
  // Copies no terminating zero. That lets a text of 32 characters fill its field to the last byte;
  // the caller has to keep the text inside the block.
  std::memcpy(b.data() + at, text.data(), text.size());
}

TEST(MapHeaderDecode, NonsenseCountsAreTakenAsStored) {
  auto b = HandMadeBlock();
  const std::uint8_t tail[] = {0, 255, 1, 0, 99, 7};
  std::memcpy(b.data() + 168, tail, 6);
  // With the highest bit set and a last byte unlike the others, a signed or reversed reading of
  // the record size would show.
  b[4] = 0xFF;
  b[5] = 0xFF;
  b[6] = 0xFF;
  b[7] = 0xFE;
  auto h = DecodeMapHeader(b);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->tileRecordSize, 0xFFFFFFFEu);
  EXPECT_EQ(h->tilesAcross, 0);
  EXPECT_EQ(h->tilesDown, 255);
  EXPECT_EQ(h->tileWidth, 1);
  EXPECT_EQ(h->tileHeight, 0);
  EXPECT_EQ(h->depth, 99);
  EXPECT_EQ(h->layer, 7);
}

struct ParseCase {
  const char* field;
  double value;
  friend std::ostream& operator<<(std::ostream& os, const ParseCase& c) { return os << '"' << c.field << '"'; }
};

class CoordinateParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CoordinateParse, ReadsLikePercentLf) {
  auto b = HandMadeBlock();
  PutText(b, 40, GetParam().field);
  auto h = DecodeMapHeader(b);
  ASSERT_TRUE(h);
  // A field without a number reads as 0, which cannot be told from a stored 0. ScanLeadingDecimal
  // differs here: it gives no value for such text, nor for 1e999, which becomes infinity in this
  // field.
  EXPECT_EQ(h->north, GetParam().value) << '"' << GetParam().field << '"';
}

INSTANTIATE_TEST_SUITE_P(Fields, CoordinateParse,
                         ::testing::Values(ParseCase{"35.5", 35.5}, ParseCase{"  -139.25", -139.25},
                                           ParseCase{"\t+12.5", 12.5}, ParseCase{"12.5abc", 12.5},
                                           ParseCase{"1e2", 100.0}, ParseCase{"7", 7.0}, ParseCase{"", 0.0},
                                           ParseCase{"abc", 0.0}, ParseCase{"-", 0.0}, ParseCase{"3,5", 3.0},
                                           // 32 digits and no terminating zero in the field
                                           ParseCase{"11111111111111111111111111111111", 11111111111111111111111111111111.0},
                                           // decimal only: what the writers never print is no number
                                           ParseCase{"0x10", 0.0}, ParseCase{"0x1p4", 0.0}, ParseCase{"inf", 0.0},
                                           ParseCase{"-Infinity", 0.0}, ParseCase{"nan", 0.0},
                                           ParseCase{"NAN(1)", 0.0}, ParseCase{" .5", 0.5},
                                           // digits beyond a double are infinite, for the reader to refuse
                                           ParseCase{"1e999", std::numeric_limits<double>::infinity()},
                                           ParseCase{"-.5e400", -std::numeric_limits<double>::infinity()},
                                           ParseCase{"1e-999", 0.0}));

TEST(MapHeaderCoordinates, ParseStopsAtTheFirstZeroByte) {
  // The literal is split because "\05" would be a single octal escape. The length is passed
  // because a view built from the pointer alone would end at the first zero.
  EXPECT_EQ(ParseCoordinate(std::string_view("12\0" "5", 4)), 12.0);
  EXPECT_EQ(ParseCoordinate(std::string_view("\0" "5", 2)), 0.0);
}

TEST(MapHeaderCoordinates, DoNotFollowTheUserLocale) {
  // Copied into a string, since a later setlocale call may overwrite the text behind the returned
  // pointer.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no German locale on this machine";
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  // Proves that the comma locale is really in force; otherwise the checks below would pass without
  // testing anything.
  const bool commaLocale = std::string(probe) == "1,5";
  const std::string printed = FormatCoordinate(35.5);
  const double parsed = ParseCoordinate("35.25");
  // Restored before the first assertion, so that a failing ASSERT cannot leave the German locale
  // to later tests.
  std::setlocale(LC_ALL, saved.c_str());
  ASSERT_TRUE(commaLocale) << "the German locale should print a comma";
  EXPECT_EQ(printed, "35.500000000000");
  EXPECT_EQ(parsed, 35.25);
}

struct PositionCase {
  std::uint32_t index;
  std::uint32_t across;
  TilePosition position;
  friend std::ostream& operator<<(std::ostream& os, const PositionCase& c) { return os << c.index << " of " << c.across; }
};

class TileNumbering : public ::testing::TestWithParam<PositionCase> {};

// The index is row × across + column, and a position names the column first. For 255 tiles across,
// index 65024 is 254 × 255 + 254, the last tile of the largest grid. Both directions are checked
// with the same cases.
TEST_P(TileNumbering, IsRowByRowFromTheTop) {
  const auto& c = GetParam();
  EXPECT_EQ(TileIndexToPosition(c.index, c.across), c.position);
  EXPECT_EQ(TilePositionToIndex(c.position, c.across), c.index);
}

INSTANTIATE_TEST_SUITE_P(Cases, TileNumbering,
                         ::testing::Values(PositionCase{0, 3, {0, 0}}, PositionCase{2, 3, {2, 0}},
                                           PositionCase{3, 3, {0, 1}}, PositionCase{4, 3, {1, 1}},
                                           PositionCase{5, 1, {0, 5}}, PositionCase{65024, 255, {254, 254}}));

}  // namespace
}  // namespace mapdata
