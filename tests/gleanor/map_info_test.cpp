#include "gleanor/map_info.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "tests/support/temp_folder.h"
#include "tests/support/test_files.h"

namespace gleanor {
namespace {

std::optional<MapInfo> Parse(const std::string& text) {
  return ParseMapInfo({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// Lines 4 to 12 of a description after three lines the reader does not look at.
std::string Description(const std::string& head, const std::string& numbers) { return head + numbers; }

const std::string kHead = "Garmap CE\nany comment\nbmp\n";
const std::string kNumbers = "3\n2\n36.5\n-139.25\n35.75\n140\n240\n200\n8\n";
const MapInfo kExpected{3, 2, 36.5, -139.25, 35.75, 140.0, 240, 200, 8};

TEST(ParseMapInfo, ReadsLinesFourToTwelve) { EXPECT_EQ(Parse(Description(kHead, kNumbers)), kExpected); }

struct AcceptedCase {
  const char* name;
  std::string text;
  MapInfo expected;
};
void PrintTo(const AcceptedCase& c, std::ostream* os) { *os << c.name; }

class ParseMapInfoAccepts : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(ParseMapInfoAccepts, Values) { EXPECT_EQ(Parse(GetParam().text), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Table, ParseMapInfoAccepts,
    ::testing::Values(
        // The first three lines are not checked, whatever they say.
        AcceptedCase{"AnyFirstLines", Description("not a garmap file\n\njpeg\n", kNumbers), kExpected},
        AcceptedCase{"CarriageReturnLineFeed",
                     "Garmap CE\r\nc\r\nbmp\r\n3\r\n2\r\n36.5\r\n-139.25\r\n35.75\r\n140\r\n240\r\n200\r\n8\r\n", kExpected},
        AcceptedCase{"LastLineWithoutLineFeed", Description(kHead, "3\n2\n36.5\n-139.25\n35.75\n140\n240\n200\n8"),
                     kExpected},
        AcceptedCase{"ThirteenthLineIgnored", Description(kHead, kNumbers + "garbage\n"), kExpected},
        AcceptedCase{"SpacesTabsSignsAndTrailingText",
                     Description(kHead, "  +3 tiles\n\t2\n 36.5deg\n-139.25,\n35.75 N\n1.4e2\n240px\n200.9\n8 bit\n"),
                     kExpected},
        AcceptedCase{"LinesWithoutANumberGiveZero", Description(kHead, "x\n\n.\n-\ne5\nN35\n--1\n+\nabc\n"), MapInfo{}},
        AcceptedCase{"NegativeNumbersAreRead", Description(kHead, "-3\n-2\n-1\n-2\n-3\n-4\n-5\n-6\n-7\n"),
                     MapInfo{-3, -2, -1, -2, -3, -4, -5, -6, -7}},
        AcceptedCase{"IntegersBeyondIntAreHeldAtTheLimit",
                     Description(kHead, "99999999999999999999999\n-4294967297\n0\n0\n0\n0\n1\n1\n1\n"),
                     MapInfo{std::numeric_limits<int>::max(), std::numeric_limits<int>::min(), 0, 0, 0, 0, 1, 1, 1}},
        // A line of 79 characters and its line feed fill the 80-byte buffer
        // twice: the rest is read as a line of its own, shifting every value.
        AcceptedCase{"LongLineCountsTwice", std::string(79, 'G') + "\n" + "c\nbmp\n" + kNumbers,
                     MapInfo{0, 3, 2, 36.5, -139.25, 35.75, 140, 240, 200}},
        AcceptedCase{"LineOf78FitsTheBuffer", std::string(78, 'G') + "\nc\nbmp\n" + kNumbers, kExpected},
        // Carriage return and line feed are one character once read, so a
        // line of 78 characters with both still fits.
        AcceptedCase{"LineOf78WithCarriageReturnFits", std::string(78, 'G') + "\r\nc\nbmp\n" + kNumbers, kExpected},
        AcceptedCase{"NumberInALongLineIsReadFromItsStart",
                     kHead + "3" + std::string(100, '0') + "\n2\n36.5\n-139.25\n35.75\n140\n240\n200\n8\n",
                     // "3000…" (79 characters) gives INT_MAX; its remaining 22
                     // zeros are line 5 and so on.
                     MapInfo{std::numeric_limits<int>::max(), 0, 2, 36.5, -139.25, 35.75, 140, 240, 200}}),
    [](const auto& info) { return std::string(info.param.name); });

// Line 6 as given, the north edge it gives: decimal numbers only, as the
// format writes them.
struct RealCase {
  const char* name;
  std::string line;
  double expected;
};
void PrintTo(const RealCase& c, std::ostream* os) { *os << c.name; }

class ParseMapInfoReals : public ::testing::TestWithParam<RealCase> {};

TEST_P(ParseMapInfoReals, NorthEdge) {
  const auto info = Parse(Description(kHead, "1\n1\n" + GetParam().line + "\n0\n0\n0\n1\n1\n1\n"));
  ASSERT_TRUE(info);
  const double expected = GetParam().expected;
  EXPECT_EQ(info->north, expected);
  EXPECT_EQ(std::signbit(info->north), std::signbit(expected));
}

constexpr double kInfinity = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Table, ParseMapInfoReals,
    ::testing::Values(RealCase{"Plain", "35.25", 35.25}, RealCase{"Exponent", "-3.5E1 deg", -35.0},
                      RealCase{"PointFirst", " .5", 0.5},
                      // Not numbers: the line gives 0.
                      RealCase{"Inf", "inf", 0.0}, RealCase{"Infinity", "-Infinity", 0.0},
                      RealCase{"Nan", "nan", 0.0}, RealCase{"NanWithPayload", "NAN(1)", 0.0},
                      // Only the leading 0 of a hexadecimal float is decimal.
                      RealCase{"Hexadecimal", "0x10", 0.0}, RealCase{"HexadecimalExponent", "0x1p4", 0.0},
                      RealCase{"NegativeHexadecimal", "-0x10", -0.0},
                      // A decimal number beyond a double is held as an
                      // infinity of its sign, which the converter refuses.
                      RealCase{"TooLarge", "1e400", kInfinity}, RealCase{"TooLargeBelowZero", "-.5e999", -kInfinity},
                      RealCase{"TooSmallIsZero", "1e-400", 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
  const char* name;
  std::string text;
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class ParseMapInfoRefuses : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(ParseMapInfoRefuses, FewerThanTwelveLines) { EXPECT_EQ(Parse(GetParam().text), std::nullopt); }

INSTANTIATE_TEST_SUITE_P(Table, ParseMapInfoRefuses,
                         ::testing::Values(RefusedCase{"Empty", ""},
                                           RefusedCase{"ElevenLines", kHead + "3\n2\n36.5\n-139.25\n35.75\n140\n240\n200\n"},
                                           // Ctrl-Z ended a text file on the old platform.
                                           RefusedCase{"CtrlZBeforeTheLastLine", kHead + "3\n2\n36.5\n-139.25\n35.75\n140\n240\n200\n\x1A" "8\n"},
                                           RefusedCase{"OnlyLineFeeds", std::string(11, '\n')}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ParseMapInfo, ZeroBytesEndANumberButNotALine) {
  const std::string line4("3\0" "7\n", 4);
  EXPECT_EQ(Parse(kHead + line4 + "2\n36.5\n-139.25\n35.75\n140\n240\n200\n8\n"), kExpected);
}

TEST(ReadMapInfo, ReadsAFileAndRefusesWhatIsNoFile) {
  testsupport::TempFolder folder;
  testsupport::WriteText(folder.Path() / "mapinfo.dat", Description(kHead, kNumbers));
  EXPECT_EQ(ReadMapInfo(folder.Path() / "mapinfo.dat"), kExpected);
  EXPECT_EQ(ReadMapInfo(folder.Path() / "missing.dat"), std::nullopt);
  EXPECT_EQ(ReadMapInfo(folder.Path()), std::nullopt);  // a folder
  // A device never ends and holds no description: it is not read at all.
  std::filesystem::create_symlink("/dev/zero", folder.Path() / "zero.dat");
  EXPECT_EQ(ReadMapInfo(folder.Path() / "zero.dat"), std::nullopt);
}

TEST(ReadMapInfo, AHugeFileIsReadOnlyAsFarAsNeeded) {
  testsupport::TempFolder folder;
  testsupport::WriteText(folder.Path() / "mapinfo.dat", Description(kHead, kNumbers) + std::string(1 << 20, 'x'));
  EXPECT_EQ(ReadMapInfo(folder.Path() / "mapinfo.dat"), kExpected);
}

}  // namespace
}  // namespace gleanor
