/*
 * Compares FormatText with exact strings, passing patterns that hold numbered inserts such as
 * %1!s! and a list of TextArgument values. Single tests cover numbering, zero bytes and the
 * mistakes that throw std::invalid_argument. The parameterised suite sends one argument through
 * each conversion, so a new conversion needs only a row in its table.
 */
#include "common/text_format.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace common {
namespace {

TEST(FormatText, InsertsByNumberInAnyOrder) {
  EXPECT_EQ(FormatText("ファイルI/Oエラー file='%1!s!'", {"/maps/0.bmp"}), "ファイルI/Oエラー file='/maps/0.bmp'");
  EXPECT_EQ(FormatText("%1!s!/%2!d!.bmp", {"/maps/area", 17}), "/maps/area/17.bmp");
  EXPECT_EQ(FormatText("%2!s!-%1!d!", {0, "Region Name"}), "Region Name-0");
  EXPECT_EQ(FormatText("%1!s! and %1!s!", {"x"}), "x and x");
}

struct FormatCase {
  const char* pattern;
  TextArgument argument;
  const char* expected;
};

// GoogleTest finds this through the namespace of FormatCase and prints the pattern with its result
// when a row fails, instead of the raw bytes.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.pattern << " -> " << c.expected; }

class FormatTextConversions : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatTextConversions, MatchPrintf) {
  const FormatCase& c = GetParam();
  EXPECT_EQ(FormatText(c.pattern, {c.argument}), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FormatTextConversions,
    ::testing::Values(FormatCase{"%1!02d!", 7, "07"}, FormatCase{"%1!03d!", 5, "005"},
                      FormatCase{"%1!04d!", 2024, "2024"}, FormatCase{"%1!d!", -8, "-8"},
                      FormatCase{"%1!d!", 4294967295u, "4294967295"}, FormatCase{"%1!ld!", 12, "12"},
                      FormatCase{"%1!x!", 255, "ff"}, FormatCase{"%1!5s!|", "ab", "   ab|"},
                      FormatCase{"%1!-5s!|", "ab", "ab   |"}, FormatCase{"%1!.2s!", "abc", "ab"},
                      FormatCase{"%1", "plain", "plain"}, FormatCase{"%1!.12lf!", 35.5, "35.500000000000"},
                      FormatCase{"100%% %1!s!%!", "x", "100% x!"}, FormatCase{"a%0b%1!s!", "x", "a"},
                      FormatCase{"line%nnext", 0, "line\nnext"}));

TEST(FormatText, ZeroBytesInATextAreKept) {
  // Both lengths are given by hand, since building from the bare literal would stop at the zero
  // byte and lose the rest.
  EXPECT_EQ(FormatText("[%1!s!]", {std::string_view("a\0b", 3)}), std::string("[a\0b]", 5));
}

TEST(FormatText, MistakesInTheTextAreRefused) {
  EXPECT_THROW(FormatText("%2!s!", {"only one"}), std::invalid_argument);
  EXPECT_THROW(FormatText("%1!d!", {"not a number"}), std::invalid_argument);
  // A string conversion refuses a number too, so types must match both ways.
  EXPECT_THROW(FormatText("%1!s!", {3}), std::invalid_argument);
  EXPECT_THROW(FormatText("%1!s", {"x"}), std::invalid_argument);
  EXPECT_THROW(FormatText("%1!q!", {"x"}), std::invalid_argument);
}

}  // namespace
}  // namespace common
