/*
 * Pins the conversions between decimal degrees and a sign with whole degrees, minutes and seconds,
 * in both directions, and the texts made from those parts. The sign travels as its own flag,
 * because an integer zero could not hold it. Value tables drive the join, the plain split by
 * truncation, and the split for entry fields, which goes on to carry seconds too close to 60.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tessel/dialogs/degrees.h"

namespace tessel {
namespace {

struct JoinCase {
  Dms dms;
  double degrees;
};

class JoinDegrees : public ::testing::TestWithParam<JoinCase> {};

TEST_P(JoinDegrees, AddsMinutesAndSecondsToTheMagnitude) {
  EXPECT_DOUBLE_EQ(DmsToDegrees(GetParam().dms), GetParam().degrees);
}

// 139° 45′ 36″ is 139 + 0.75 + 0.01 = 139.76. Rows with zero degrees and the flag set must still
// come out negative, and 90° 30′ gives 90.5, so the join applies no limit of 90.
INSTANTIATE_TEST_SUITE_P(Table, JoinDegrees,
                         ::testing::Values(JoinCase{{false, 35, 30, 0.0}, 35.5},
                                           JoinCase{{false, 139, 45, 36.0}, 139.76},
                                           JoinCase{{false, 0, 0, 0.0}, 0.0},
                                           JoinCase{{true, 35, 30, 0.0}, -35.5},
                                           JoinCase{{true, 0, 30, 0.0}, -0.5},
                                           JoinCase{{true, 0, 10, 0.0}, -1.0 / 6.0},
                                           JoinCase{{true, 73, 59, 24.0}, -73.99},
                                           JoinCase{{false, 90, 30, 0.0}, 90.5}));

// With ones in every part each constant enters unscaled, and the comparison is exact, so a change
// in the last bits of a constant or of the sum shows here.
TEST(JoinDegrees, UsesTheOldConstantsExactly) {
  EXPECT_EQ(DmsToDegrees({false, 35, 30, 0.0}), 35.5);
  EXPECT_EQ(DmsToDegrees({false, 1, 1, 1.0}), 1.0 + 0.016666666666666666 + 0.0002777777777777778);
  EXPECT_EQ(DmsToDegrees({true, 1, 1, 1.0}), -(1.0 + 0.016666666666666666 + 0.0002777777777777778));
}

struct SplitCase {
  double value;
  bool negative;
  int degrees;
  int minutes;
  double seconds;
  // Zero demands an exact match; the other rows leave room for the rounding of the fraction.
  double tolerance;
};

class SplitByTruncation : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitByTruncation, KeepsTheSignApartAndTruncatesTheMagnitude) {
  const SplitCase& c = GetParam();
  const Dms dms = SplitDegrees(c.value);
  EXPECT_EQ(dms.negative, c.negative);
  EXPECT_EQ(dms.degrees, c.degrees);
  EXPECT_EQ(dms.minutes, c.minutes);
  EXPECT_NEAR(dms.seconds, c.seconds, c.tolerance);
}

// 139.7 is stored slightly low, so 0.7 × 60 falls just under 42, truncates to 41 and leaves almost
// 60 seconds. Minus zero counts as not negative.
INSTANTIATE_TEST_SUITE_P(Table, SplitByTruncation,
                         ::testing::Values(SplitCase{35.5, false, 35, 30, 0.0, 0.0},
                                           SplitCase{139.76, false, 139, 45, 35.9999999999673, 1e-11},
                                           SplitCase{35.35, false, 35, 21, 5.1e-12, 1e-12},
                                           SplitCase{139.7, false, 139, 41, 59.9999999999591, 1e-11},
                                           SplitCase{-35.5, true, 35, 30, 0.0, 0.0},
                                           SplitCase{-0.5, true, 0, 30, 0.0, 0.0},
                                           SplitCase{-151.2, true, 151, 11, 60.0, 1e-9},
                                           SplitCase{0.0, false, 0, 0, 0.0, 0.0},
                                           SplitCase{-0.0, false, 0, 0, 0.0, 0.0}));

TEST(SplitByTruncation, TinySecondsOfAnInexactValueAreAboveZero) {
  const double seconds = SplitDegrees(35.35).seconds;
  EXPECT_GT(seconds, 0.0);
  EXPECT_LT(seconds, 1e-10);
  EXPECT_NE(SecondsText(seconds).find('e'), std::string::npos);
}

struct EntryCase {
  double value;
  int maxDegrees;
  Dms expected;
};

class SplitForEntry : public ::testing::TestWithParam<EntryCase> {};

TEST_P(SplitForEntry, CarriesSecondsTheFieldWouldRefuse) {
  const EntryCase& c = GetParam();
  const Dms dms = SplitDegreesForEntry(c.value, c.maxDegrees);
  EXPECT_EQ(dms.negative, c.expected.negative);
  EXPECT_EQ(dms.degrees, c.expected.degrees);
  EXPECT_EQ(dms.minutes, c.expected.minutes);
  EXPECT_NEAR(dms.seconds, c.expected.seconds, 1e-9);
  EXPECT_LE(dms.seconds, kMaxSeconds);
  // The carry may move the value by less than 1e-9 degrees, which is 3.6e-6 seconds.
  EXPECT_NEAR(DmsToDegrees(dms), c.value, 1e-9);
}

// Plain truncation gives 139.7 as 41′ 59.99999999996″; here it becomes 42′ 0″. In the last row a
// carry would reach 91 with a bound of 90, so the seconds stop at kMaxSeconds instead.
INSTANTIATE_TEST_SUITE_P(Table, SplitForEntry,
                         ::testing::Values(EntryCase{139.7, 180, {false, 139, 42, 0.0}},
                                           EntryCase{-139.7, 180, {true, 139, 42, 0.0}},
                                           EntryCase{35.5, 90, {false, 35, 30, 0.0}},
                                           // 59′ 59.9999999…″ carries into the degrees
                                           EntryCase{35.0 - 1e-13, 90, {false, 35, 0, 0.0}},
                                           // but never past the degree field's bound
                                           EntryCase{90.0 + 59.0 / 60 + 59.9999999 / 3600, 90,
                                                     {false, 90, 59, kMaxSeconds}}));

TEST(DegreeTexts, ShowTheSignEvenBeforeZero) {
  EXPECT_EQ(DegreesText({true, 35, 30, 0.0}), "-35");
  EXPECT_EQ(DegreesText({true, 0, 30, 0.0}), "-0");
  EXPECT_EQ(DegreesText({false, 0, 30, 0.0}), "0");
  EXPECT_EQ(DegreesText({false, 139, 0, 0.0}), "139");
}

// The comparison is exact, so the text needs enough digits to identify the double, yet whole
// values must print without a fraction.
TEST(DegreeTexts, SecondsReadBackAsTheSameDouble) {
  for (double seconds : {0.0, 36.0, 35.9999999999673, SplitDegrees(139.76).seconds, SplitDegrees(35.35).seconds,
                         59.999999, 1e-5}) {
    const std::string text = SecondsText(seconds);
    EXPECT_EQ(std::stod(text), seconds) << text;
  }
  EXPECT_EQ(SecondsText(0.0), "0");
  EXPECT_EQ(SecondsText(36.0), "36");
}

}  // namespace
}  // namespace tessel
