/*
 * Tests the twelve text fields that hold a map's top-left and bottom-right corners as degrees,
 * minutes and seconds, and the map information form built on them. CheckCornerField judges one
 * text, and ReadCornerFields checks all twelve in a given order and joins them into corners or
 * returns the first refusal. MapInfoForm splits a map's corners into texts when it is made, and
 * its Apply writes edited texts and the layer back to that map. The form tests run against a
 * FrameMap and look at the map afterwards, because an unchanged dialog must leave it exactly as it
 * was and a refused one must not touch it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tessel/dialogs/corner_fields.h"
#include "tessel/dialogs/map_info_form.h"
#include "tessel/res/strings.h"
#include "frame_map.h"

namespace tessel {
namespace {

using F = CornerField;

// The wording is spelled out here, so a changed message fails the tests. The first two answer text
// that is not a number of the wanted kind; the others answer a number outside its field's limits.
constexpr const char* kIntegerExpected = "整数を入力してください。";
constexpr const char* kNumberExpected = "数値を入力してください。";
constexpr const char* kSecondsRange = "0 から 59.999999 までの数値を入力してください。";
constexpr const char* kMinutesRange = "0 から 59 までの整数を入力してください。";
constexpr const char* kLatitudeRange = "-90 から 90 までの整数を入力してください。";
constexpr const char* kLongitudeRange = "-180 から 180 までの整数を入力してください。";

struct FieldCase {
  CornerField field;
  const char* text;
  const char* message;  // nullptr: accepted
};

class FieldCheck : public ::testing::TestWithParam<FieldCase> {};

// The optional message is empty when the text is accepted. The assert in the second branch must
// come before the message is read.
TEST_P(FieldCheck, RefusesWithTheFrameworksWords) {
  const FieldCase& c = GetParam();
  const std::optional<std::string> message = CheckCornerField(c.field, c.text);
  if (c.message == nullptr) {
    EXPECT_FALSE(message) << c.text << ": " << *message;
  } else {
    ASSERT_TRUE(message) << c.text;
    EXPECT_EQ(*message, c.message);
  }
}

// Form is judged before range: "1.5" in minutes is no integer, while "60" is one but too large.
// The upper limit for seconds is 59.999999 itself, so "59.9999991" is refused although it is below
// 60. Overflow differs by kind: "1e999" counts as no number, while an integer with too many digits
// counts as out of range. Exponents are allowed because the form can show such seconds itself.
INSTANTIATE_TEST_SUITE_P(
    Table, FieldCheck,
    ::testing::Values(FieldCase{F::kTopLeftLatitudeSeconds, "59.999999", nullptr},
                      FieldCase{F::kTopLeftLatitudeSeconds, "60", kSecondsRange},
                      FieldCase{F::kTopLeftLatitudeSeconds, "59.9999991", kSecondsRange},
                      FieldCase{F::kTopLeftLatitudeSeconds, "-1", kSecondsRange},
                      FieldCase{F::kTopLeftLatitudeSeconds, "5.1e-12", nullptr},
                      FieldCase{F::kTopLeftLatitudeSeconds, " 36 ", nullptr},
                      FieldCase{F::kTopLeftLatitudeSeconds, ".5", nullptr},
                      FieldCase{F::kTopLeftLatitudeSeconds, "", kNumberExpected},
                      FieldCase{F::kTopLeftLatitudeSeconds, "0x10", kNumberExpected},
                      FieldCase{F::kTopLeftLatitudeSeconds, "inf", kNumberExpected},
                      FieldCase{F::kTopLeftLatitudeSeconds, "nan", kNumberExpected},
                      FieldCase{F::kTopLeftLatitudeSeconds, "1,5", kNumberExpected},
                      FieldCase{F::kTopLeftLatitudeSeconds, "1e999", kNumberExpected},
                      FieldCase{F::kTopLeftLatitudeMinutes, "59", nullptr},
                      FieldCase{F::kTopLeftLatitudeMinutes, "60", kMinutesRange},
                      FieldCase{F::kTopLeftLatitudeMinutes, "-1", kMinutesRange},
                      FieldCase{F::kTopLeftLatitudeMinutes, "1.5", kIntegerExpected},
                      FieldCase{F::kTopLeftLatitudeDegrees, "-90", nullptr},
                      FieldCase{F::kTopLeftLatitudeDegrees, "-0", nullptr},
                      FieldCase{F::kTopLeftLatitudeDegrees, "+35", nullptr},
                      FieldCase{F::kTopLeftLatitudeDegrees, "91", kLatitudeRange},
                      FieldCase{F::kBottomRightLatitudeDegrees, "-91", kLatitudeRange},
                      FieldCase{F::kTopLeftLatitudeDegrees, "", kIntegerExpected},
                      FieldCase{F::kTopLeftLatitudeDegrees, "-", kIntegerExpected},
                      FieldCase{F::kTopLeftLatitudeDegrees, "3 5", kIntegerExpected},
                      FieldCase{F::kTopLeftLatitudeDegrees, "99999999999999999999", kLatitudeRange},
                      FieldCase{F::kTopLeftLongitudeDegrees, "-180", nullptr},
                      FieldCase{F::kBottomRightLongitudeDegrees, "181", kLongitudeRange}));

// Fills the fields by position. A list must not be longer than CornerTexts, and fields beyond a
// shorter list keep their initial value.
CornerTexts Texts(std::initializer_list<const char*> values) {
  CornerTexts texts;
  std::size_t i = 0;
  for (const char* value : values) texts[i++] = value;
  return texts;
}

// In CornerField order: top-left latitude, top-left longitude, bottom-right
// latitude, bottom-right longitude, each degrees, minutes, seconds.
const CornerTexts kTokyo = Texts({"35", "30", "0", "139", "45", "36", "35", "0", "0", "140", "0", "0"});

TEST(ReadCornerFields, JoinsEachCoordinate) {
  const CornerReading reading = ReadCornerFields(kTokyo, CornerFieldOrder::kWizard);
  ASSERT_TRUE(reading.corners);
  EXPECT_EQ(reading.corners->north, 35.5);
  // 139 + 45 / 60 + 36 / 3600 = 139.76, which a double cannot hold exactly, hence the tolerant
  // comparison here and the strict one for 35.5, 35 and 140.
  EXPECT_DOUBLE_EQ(reading.corners->west, 139.76);
  EXPECT_EQ(reading.corners->south, 35.0);
  EXPECT_EQ(reading.corners->east, 140.0);
}

TEST(ReadCornerFields, TakesTheSignOfTheDegreeFieldForTheWholeValue) {
  // Sydney's sheet, and a sheet just south of the equator and west of Greenwich.
  const CornerReading sydney =
      ReadCornerFields(Texts({"-33", "51", "0", "151", "12", "0", "-34", "0", "0", "151", "18", "0"}),
                       CornerFieldOrder::kWizard);
  ASSERT_TRUE(sydney.corners);
  // The minutes extend the value away from zero: -(33 + 51 / 60) = -33.85. Adding them to -33
  // would give -32.15.
  EXPECT_DOUBLE_EQ(sydney.corners->north, -33.85);
  EXPECT_DOUBLE_EQ(sydney.corners->south, -34.0);
  // As an integer "-0" is just 0, so the sign has to be taken from the text: "-0", "10", "0" is
  // -(10 / 60), or -1/6.
  const CornerReading equator = ReadCornerFields(
      Texts({"-0", "10", "0", "-0", "30", "0", "-0", "20", "0", "0", "30", "0"}), CornerFieldOrder::kMapInfo);
  ASSERT_TRUE(equator.corners);
  EXPECT_DOUBLE_EQ(equator.corners->north, -1.0 / 6.0);
  EXPECT_EQ(equator.corners->west, -0.5);
  EXPECT_DOUBLE_EQ(equator.corners->south, -1.0 / 3.0);
  EXPECT_EQ(equator.corners->east, 0.5);
}

TEST(ReadCornerFields, TheMapInformationTakesTheBottomLatitudesSecondsFirst) {
  CornerTexts texts = kTokyo;
  // Two neighbouring fields are wrong at once, so the refusal tells which of them was looked at
  // first. With a single wrong field both orders would give the same answer.
  texts[static_cast<int>(F::kBottomRightLatitudeMinutes)] = "60";
  texts[static_cast<int>(F::kBottomRightLatitudeSeconds)] = "60";
  const CornerReading wizard = ReadCornerFields(texts, CornerFieldOrder::kWizard);
  ASSERT_TRUE(wizard.refusal);
  EXPECT_EQ(wizard.refusal->field, F::kBottomRightLatitudeMinutes);
  const CornerReading mapInfo = ReadCornerFields(texts, CornerFieldOrder::kMapInfo);
  ASSERT_TRUE(mapInfo.refusal);
  EXPECT_EQ(mapInfo.refusal->field, F::kBottomRightLatitudeSeconds);
  EXPECT_EQ(mapInfo.refusal->message, kSecondsRange);
  EXPECT_FALSE(mapInfo.corners);
}

TEST(ReadCornerFields, LatitudesComeBeforeLongitudes) {
  CornerTexts texts = kTokyo;
  texts[static_cast<int>(F::kTopLeftLongitudeDegrees)] = "x";
  texts[static_cast<int>(F::kBottomRightLatitudeDegrees)] = "x";
  // The longitude comes earlier in CornerField, so a plain walk through the array would report it
  // first. The refusal must name the bottom latitude instead.
  EXPECT_EQ(ReadCornerFields(texts, CornerFieldOrder::kWizard).refusal->field, F::kBottomRightLatitudeDegrees);
}

// No single offset leads from field to control: the bottom-right fields 8 and 11 have the ids 1028
// and 1031, but the top-left field 3 has 1017.
TEST(CornerFieldControls, NumberTheFieldsAsTheDialogsDo) {
  EXPECT_EQ(CornerFieldControl(F::kTopLeftLatitudeDegrees), res::ControlId::kMapInfoTopLeftLatitudeDegrees);
  EXPECT_EQ(static_cast<int>(CornerFieldControl(F::kBottomRightLatitudeSeconds)), 1028);
  EXPECT_EQ(static_cast<int>(CornerFieldControl(F::kBottomRightLongitudeSeconds)), 1031);
  EXPECT_EQ(static_cast<int>(CornerFieldControl(F::kTopLeftLongitudeDegrees)), 1017);
}

// Layers 1 to 4 stand at list positions 0 to 3, and any other layer selects nothing, which is -1.
// An empty selection reads back as layer 0.
TEST(Lists, LayerAndColour) {
  EXPECT_EQ(LayerListIndex(1), 0);
  EXPECT_EQ(LayerListIndex(4), 3);
  EXPECT_EQ(LayerListIndex(0), -1);
  EXPECT_EQ(LayerListIndex(5), -1);
  EXPECT_EQ(LayerFromListIndex(-1), 0);
  EXPECT_EQ(LayerFromListIndex(2), 3);
  EXPECT_EQ(ColourListIndex(mapdata::ColorMode::kMonochrome), 0);
  EXPECT_EQ(ColourListIndex(mapdata::ColorMode::kColour), 1);
  EXPECT_EQ(ColourListIndex(mapdata::ColorMode::kGrayscale), 2);
  EXPECT_EQ(ColourListIndex(std::nullopt), -1);
  EXPECT_EQ(ColourFromListIndex(0), mapdata::ColorMode::kMonochrome);
  EXPECT_EQ(ColourFromListIndex(1), mapdata::ColorMode::kColour);
  EXPECT_EQ(ColourFromListIndex(2), mapdata::ColorMode::kGrayscale);
  // The way back is not symmetrical: an unknown colour mode shows no selection, but no selection
  // is read as colour.
  EXPECT_EQ(ColourFromListIndex(-1), mapdata::ColorMode::kColour);
}

// The map information dialog.

TEST(MapInfoOpening, ShowsTheCornersSplit) {
  // The corners are given as north, west, south, east, followed by the layer.
  testing::FrameMap map(100, 100, {35.5, 139.76, 35.35, 139.7}, 2);
  const MapInfoForm form(map);
  const CornerTexts& t = form.InitialTexts();
  EXPECT_EQ(t[static_cast<int>(F::kTopLeftLatitudeDegrees)], "35");
  EXPECT_EQ(t[static_cast<int>(F::kTopLeftLatitudeMinutes)], "30");
  EXPECT_EQ(t[static_cast<int>(F::kTopLeftLatitudeSeconds)], "0");
  EXPECT_EQ(t[static_cast<int>(F::kTopLeftLongitudeDegrees)], "139");
  EXPECT_EQ(t[static_cast<int>(F::kTopLeftLongitudeMinutes)], "45");
  // 0.76° is 45.6′, so the seconds should be 36, but the double for 139.76 lies a little under it.
  // The difference stays visible in the text and is compared as a number, with a tolerance.
  EXPECT_NEAR(std::stod(t[static_cast<int>(F::kTopLeftLongitudeSeconds)]), 35.9999999999673, 1e-11);
  EXPECT_EQ(t[static_cast<int>(F::kBottomRightLatitudeMinutes)], "21");
  // 35.35° is 21′ with only a tiny remainder, so its seconds appear with an exponent. The seconds
  // field has to accept that notation, or the dialog would refuse its own text.
  EXPECT_NE(t[static_cast<int>(F::kBottomRightLatitudeSeconds)].find('e'), std::string::npos);
  // 139.7 lies a hair below itself: shown as 139° 42′ 0″, not with seconds
  // of 59.9999999999591 that the field would refuse.
  EXPECT_EQ(t[static_cast<int>(F::kBottomRightLongitudeDegrees)], "139");
  EXPECT_EQ(t[static_cast<int>(F::kBottomRightLongitudeMinutes)], "42");
  EXPECT_EQ(t[static_cast<int>(F::kBottomRightLongitudeSeconds)], "0");
  // Layer 2 is the second entry, at position 1.
  EXPECT_EQ(form.InitialLayerIndex(), 1);
}

// The split works on the size of the value: -35.5 becomes "-35" and "30", not "-36" and "30".
TEST(MapInfoOpening, ShowsANegativeCornerWithItsSignInTheDegrees) {
  testing::FrameMap map(100, 100, {-35.5, -0.5, -36.0, 0.25});
  const MapInfoForm form(map);
  const CornerTexts& t = form.InitialTexts();
  EXPECT_EQ(t[static_cast<int>(F::kTopLeftLatitudeDegrees)], "-35");
  EXPECT_EQ(t[static_cast<int>(F::kTopLeftLatitudeMinutes)], "30");
  EXPECT_EQ(t[static_cast<int>(F::kTopLeftLatitudeSeconds)], "0");
  // -0.5 has zero whole degrees, so the minus sign must be kept in the text "-0"; with a plain "0"
  // the corner would move east of Greenwich.
  EXPECT_EQ(t[static_cast<int>(F::kTopLeftLongitudeDegrees)], "-0");
  EXPECT_EQ(t[static_cast<int>(F::kTopLeftLongitudeMinutes)], "30");
}

class MapInfoUnchanged : public ::testing::TestWithParam<GeoCorners> {};

TEST_P(MapInfoUnchanged, OkGivesTheCornersBack) {
  testing::FrameMap map(100, 100, GetParam(), 3);
  MapInfoForm form(map);
  // Passes back exactly what the form showed, for the layer as well: layer 3 is list position 2
  // and must return as 3.
  const std::optional<FieldRefusal> refusal = form.Apply(form.InitialTexts(), form.InitialLayerIndex());
  ASSERT_FALSE(refusal) << refusal->message;
  // To the last bit: an unchanged dialog changes nothing.
  EXPECT_EQ(map.GetCorners(), GetParam());
  EXPECT_EQ(map.GetLayer(), 3);
}

// The values are chosen to be hard to rebuild from texts: binary fractions that are not exact, a
// corner a hair below a whole degree, the ends of the ranges, and corners beyond them that the
// field checks would refuse. They come back unchanged only if the map's own numbers are kept.
INSTANTIATE_TEST_SUITE_P(Table, MapInfoUnchanged,
                         ::testing::Values(GeoCorners{35.5, 139.76, 35.35, 139.7},
                                           GeoCorners{-33.85, 151.2, -34.1, 151.3},
                                           GeoCorners{40.9, -74.3, 40.4, -73.7},
                                           GeoCorners{0.1, -0.1, -0.1, 0.1},
                                           GeoCorners{90.0, -180.0, -90.0, 180.0},
                                           GeoCorners{89.99999999999, -179.99999999999, 1e-13, 35.0 - 1e-13},
                                           GeoCorners{36.123456789012, 139.987654321098, 35.000000000001,
                                                      140.999999999999},
                                           // The whole earth widened to whole tiles: 2048 × 1024
                                           // pixels become 2160 × 1200, beyond 90° S and 180° E.
                                           GeoCorners{90.0, -180.0, -120.9375, 199.6875},
                                           GeoCorners{95.5, -185.25, -91.0, 180.0 + 1e-9}));

TEST(MapInfoOk, OnlyChangedFieldsAreChecked) {
  // At 360 / 2048 degrees a pixel, 2160 pixels span 379.6875°, and -180 + 379.6875 = 199.6875.
  // Downwards, 1200 pixels span 210.9375°, and 90 - 210.9375 = -120.9375.
  const GeoCorners widened{90.0, -180.0, -120.9375, 199.6875};
  testing::FrameMap map(2160, 1200, widened, 1);
  MapInfoForm form(map);
  const CornerTexts shown = form.InitialTexts();
  // -120.9375 is shown as -120° 56′ 15″, whose degrees alone lie outside the range a user may
  // type.
  EXPECT_EQ(shown[static_cast<int>(F::kBottomRightLatitudeDegrees)], "-120");
  EXPECT_EQ(shown[static_cast<int>(F::kBottomRightLongitudeDegrees)], "199");

  // A changed field beyond its range is refused as ever, with nothing changed.
  CornerTexts texts = shown;
  // One degree away from the text shown is enough to make the field count as changed, and then the
  // range applies.
  texts[static_cast<int>(F::kBottomRightLatitudeDegrees)] = "-121";
  std::optional<FieldRefusal> refusal = form.Apply(texts, 0);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->field, F::kBottomRightLatitudeDegrees);
  EXPECT_EQ(refusal->message, "-90 から 90 までの整数を入力してください。");
  EXPECT_EQ(map.GetCorners(), widened);

  // The minutes changed beside the unchanged degrees -120: the degrees are
  // not refused and the coordinate is formed from all three fields; the
  // other corners keep their values exactly.
  texts = shown;
  texts[static_cast<int>(F::kBottomRightLatitudeMinutes)] = "30";
  texts[static_cast<int>(F::kBottomRightLatitudeSeconds)] = "0";
  refusal = form.Apply(texts, 1);
  ASSERT_FALSE(refusal) << refusal->message;
  // -(120 + 30 / 60) = -120.5, using the degrees that were left alone.
  EXPECT_DOUBLE_EQ(map.GetCorners().south, -120.5);
  EXPECT_EQ(map.GetCorners().north, 90.0);
  EXPECT_EQ(map.GetCorners().west, -180.0);
  EXPECT_EQ(map.GetCorners().east, 199.6875);
  // List position 1 was passed to Apply, which is layer 2.
  EXPECT_EQ(map.GetLayer(), 2);

  // A field typed back as it was shown counts as unchanged.
  texts = shown;
  texts[static_cast<int>(F::kBottomRightLongitudeDegrees)] = "199";
  ASSERT_FALSE(form.Apply(texts, 0));
  EXPECT_EQ(map.GetCorners().east, 199.6875);
}

// Each field is held only to its own range; the corners are not compared with each other or with
// the limits of latitude as a whole.
TEST(MapInfoOk, WritesWithoutTheWizardsChecks) {
  testing::FrameMap map(100, 100, {35.0, 139.0, 34.0, 140.0}, 1);
  MapInfoForm form(map);
  // A bottom latitude above the top one and 90° 59′ are written as typed.
  ASSERT_FALSE(form.Apply(Texts({"90", "59", "0", "139", "0", "0", "90", "59", "30", "139", "0", "0"}), -1));
  // 90 and 59 are each allowed, though together they make about 90.98°. The bottom latitude adds
  // 30 seconds and so ends up above the top one.
  EXPECT_DOUBLE_EQ(map.GetCorners().north, 90.0 + 59.0 / 60);
  EXPECT_DOUBLE_EQ(map.GetCorners().south, 90.0 + 59.0 / 60 + 30.0 / 3600);
  // Both longitudes were typed as 139, so a map without width is written too.
  EXPECT_EQ(map.GetCorners().east, map.GetCorners().west);
  // No selection in the list, -1, is written as layer 0.
  EXPECT_EQ(map.GetLayer(), 0);
}

TEST(MapInfoOk, ARefusedFieldChangesNothing) {
  testing::FrameMap map(100, 100, {35.0, 139.0, 34.0, 140.0}, 2);
  MapInfoForm form(map);
  CornerTexts texts = form.InitialTexts();
  // This change is valid by itself and belongs to a field that comes before the wrong one. If
  // Apply wrote while it was still checking, north would already be 36 when the seconds are
  // refused.
  texts[static_cast<int>(F::kTopLeftLatitudeDegrees)] = "36";
  texts[static_cast<int>(F::kBottomRightLongitudeSeconds)] = "60";
  const std::optional<FieldRefusal> refusal = form.Apply(texts, 0);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->field, F::kBottomRightLongitudeSeconds);
  EXPECT_EQ(map.GetCorners(), (GeoCorners{35.0, 139.0, 34.0, 140.0}));
  // The layer is held back as well: position 0 would have made it 1.
  EXPECT_EQ(map.GetLayer(), 2);
}

}  // namespace
}  // namespace tessel
