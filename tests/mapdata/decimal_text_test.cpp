/*
 * Checks how a number is read from the front of a text: blanks are skipped, a sign, a point and an
 * exponent are optional, and whatever follows the number is ignored. Text without leading digits,
 * words such as inf and nan, and numbers too large for a double give no value, while numbers too
 * small for one give 0. One table holds these cases; a separate test reads under a comma locale.
 */
#include "mapdata/decimal_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <string>

namespace mapdata {
namespace {

struct DecimalCase {
  // Text to scan, paired with nullopt where no number may be found; that differs from an expected
  // 0.0.
  const char* text;
  std::optional<double> expected;
};

class ScanLeadingDecimalTest : public ::testing::TestWithParam<DecimalCase> {};

TEST_P(ScanLeadingDecimalTest, ReadsOnlyPlainDecimalText) {
  const DecimalCase& c = GetParam();
  const std::optional<double> got = ScanLeadingDecimal(c.text);
  // Has to be an ASSERT: past it both sides hold a value or neither does, so testing got alone is
  // enough before both are dereferenced.
  ASSERT_EQ(got.has_value(), c.expected.has_value()) << '"' << c.text << '"';
  if (got) {
    EXPECT_EQ(*got, *c.expected) << '"' << c.text << '"';
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScanLeadingDecimalTest,
    ::testing::Values(DecimalCase{"35.681236000000", 35.681236}, DecimalCase{"  -139.767125\r\n", -139.767125},
                      DecimalCase{"+12", 12.0}, DecimalCase{".5", 0.5}, DecimalCase{"-.5x", -0.5},
                      DecimalCase{"7.", 7.0}, DecimalCase{"1e3", 1000.0}, DecimalCase{"1E-2 tail", 0.01},
                      // "%lf" stops before an exponent without digits.
                      DecimalCase{"2e", 2.0}, DecimalCase{"2e+", 2.0}, DecimalCase{"3,5", 3.0},
                      // "0x10" is 0 followed by text, as a decimal reader sees it.
                      DecimalCase{"0x10", 0.0}, DecimalCase{"0x1p4", 0.0},
                      DecimalCase{"inf", std::nullopt}, DecimalCase{"-infinity", std::nullopt},
                      DecimalCase{"nan", std::nullopt}, DecimalCase{"NAN(123)", std::nullopt},
                      DecimalCase{"", std::nullopt}, DecimalCase{"   ", std::nullopt}, DecimalCase{"-", std::nullopt},
                      DecimalCase{".", std::nullopt}, DecimalCase{"+.e5", std::nullopt},
                      DecimalCase{"1e999", std::nullopt}, DecimalCase{"1e-999", 0.0},
                      DecimalCase{"0.0000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                                  "000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                                  "000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                                  "000000000000000000000000000000000000000000000000000000000000000000000000000000000001",
                                  0.0}));

TEST(ScanLeadingDecimal, IgnoresTheUsersLocale) {
  // A comma locale must not change what the files mean.
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale";
  EXPECT_EQ(ScanLeadingDecimal("1.25"), 1.25);
  // A reader that followed the locale would take the comma as the decimal point and return 1.25.
  EXPECT_EQ(ScanLeadingDecimal("1,25"), 1.0);
  // The locale belongs to the whole process, so it is put back for the tests that run later.
  std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace mapdata
