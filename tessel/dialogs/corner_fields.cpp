/*
 * Turns the twelve degree, minute and second texts of two map corners into four decimal
 * coordinates, and coordinates back into texts. A reading first checks the texts in the dialog's
 * order, stopping at the first refusal, and only then combines them, because the combining step
 * dereferences the parsers' results without testing them. CornerTextsFor fills the texts;
 * ReadEditedCornerFields compares against the texts shown to leave untouched values exact. The
 * order of the corners and the limits of whole coordinates are a separate step,
 * CheckWizardCorners. The functions share only constant tables.
 */
#include "tessel/dialogs/corner_fields.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <limits>
#include <system_error>

#include "common/text_format.h"
#include "mapdata/decimal_text.h"
#include "tessel/res/strings.h"

namespace tessel {
namespace {

using F = CornerField;

// The order of checking, not of storage: both latitudes come before the longitudes, while
// CornerTexts follows the enum with each corner's longitude after its latitude. Look texts up
// through Index(field), not by position in this table.
constexpr std::array<CornerField, kCornerFieldCount> kWizardOrder = {
    F::kTopLeftLatitudeDegrees,      F::kTopLeftLatitudeMinutes,      F::kTopLeftLatitudeSeconds,
    F::kBottomRightLatitudeDegrees,  F::kBottomRightLatitudeMinutes,  F::kBottomRightLatitudeSeconds,
    F::kTopLeftLongitudeDegrees,     F::kTopLeftLongitudeMinutes,     F::kTopLeftLongitudeSeconds,
    F::kBottomRightLongitudeDegrees, F::kBottomRightLongitudeMinutes, F::kBottomRightLongitudeSeconds,
};
constexpr std::array<CornerField, kCornerFieldCount> kMapInfoOrder = {
    F::kTopLeftLatitudeDegrees,      F::kTopLeftLatitudeMinutes,      F::kTopLeftLatitudeSeconds,
    F::kBottomRightLatitudeDegrees,  F::kBottomRightLatitudeSeconds,  F::kBottomRightLatitudeMinutes,
    F::kTopLeftLongitudeDegrees,     F::kTopLeftLongitudeMinutes,     F::kTopLeftLongitudeSeconds,
    F::kBottomRightLongitudeDegrees, F::kBottomRightLongitudeMinutes, F::kBottomRightLongitudeSeconds,
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The result is a view into the caller's characters, so it must not outlive them. A text of blanks
// only comes back empty.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Bounds as the framework prints them: "%.*g" with 15 digits for reals.
std::string BoundText(double value, FieldKind kind) {
  char buffer[64];
  if (kind == FieldKind::kInteger) {
    std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(value));
  } else {
    // Fifteen digits print the seconds bound as 59.999999, without the binary rounding tail that
    // 17 digits could show.
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
  }
  return buffer;
}

int Index(CornerField field) { return static_cast<int>(field); }

// The three fields of one coordinate.
struct CoordinateFields {
  CornerField degrees;
  CornerField minutes;
  CornerField seconds;
};

Dms ReadDms(const CornerTexts& texts, const CoordinateFields& fields) {
  // Called only after every field passed its check.
  const IntegerText degrees = *ParseIntegerField(texts[Index(fields.degrees)]);
  Dms dms;
  // The sign comes from the typed minus rather than the value: "-0", "10", "0" gives negative with
  // 0 degrees, which DmsToDegrees turns into about -0.1667.
  dms.negative = degrees.negative;
  dms.degrees = static_cast<int>(degrees.value < 0 ? -degrees.value : degrees.value);
  dms.minutes = static_cast<int>(ParseIntegerField(texts[Index(fields.minutes)])->value);
  dms.seconds = *ParseRealField(texts[Index(fields.seconds)]);
  return dms;
}

void PutDms(CornerTexts& texts, const CoordinateFields& fields, const Dms& dms) {
  texts[Index(fields.degrees)] = DegreesText(dms);
  texts[Index(fields.minutes)] = std::to_string(dms.minutes);
  texts[Index(fields.seconds)] = SecondsText(dms.seconds);
}

constexpr CoordinateFields kNorth{F::kTopLeftLatitudeDegrees, F::kTopLeftLatitudeMinutes, F::kTopLeftLatitudeSeconds};
constexpr CoordinateFields kWest{F::kTopLeftLongitudeDegrees, F::kTopLeftLongitudeMinutes,
                                 F::kTopLeftLongitudeSeconds};
constexpr CoordinateFields kSouth{F::kBottomRightLatitudeDegrees, F::kBottomRightLatitudeMinutes,
                                  F::kBottomRightLatitudeSeconds};
constexpr CoordinateFields kEast{F::kBottomRightLongitudeDegrees, F::kBottomRightLongitudeMinutes,
                                 F::kBottomRightLongitudeSeconds};

// These bound the degree fields' range check and also the carry in CornerTextsFor; with different
// limits the carry could fill a dialog with a degree text that its own check refuses.
constexpr int kMaxLatitudeDegrees = 90;
constexpr int kMaxLongitudeDegrees = 180;

}  // namespace

std::span<const CornerField, kCornerFieldCount> CornerFieldsInOrder(CornerFieldOrder order) {
  return order == CornerFieldOrder::kWizard ? std::span<const CornerField, kCornerFieldCount>(kWizardOrder)
                                            : std::span<const CornerField, kCornerFieldCount>(kMapInfoOrder);
}

res::ControlId CornerFieldControl(CornerField field) {
  using C = res::ControlId;
  // Indexed by the enumerator's value, so the entries must stay in CornerField's declaration
  // order; an entry moved alone would tie a field to another's control and still compile.
  static constexpr std::array<C, kCornerFieldCount> kControls = {
      C::kWizardTopLeftLatitudeDegrees,      C::kWizardTopLeftLatitudeMinutes,
      C::kWizardTopLeftLatitudeSeconds,      C::kWizardTopLeftLongitudeDegrees,
      C::kWizardTopLeftLongitudeMinutes,     C::kWizardTopLeftLongitudeSeconds,
      C::kWizardBottomRightLatitudeDegrees,  C::kWizardBottomRightLatitudeMinutes,
      C::kWizardBottomRightLatitudeSeconds,  C::kWizardBottomRightLongitudeDegrees,
      C::kWizardBottomRightLongitudeMinutes, C::kWizardBottomRightLongitudeSeconds,
  };
  return kControls[Index(field)];
}

// Each field is bounded alone, so latitude texts "90", "30" and "0" all pass although they form
// 90.5; a whole coordinate is bounded only by CheckWizardCorners.
FieldRange CornerFieldRange(CornerField field) {
  switch (field) {
    case F::kTopLeftLatitudeDegrees:
    case F::kBottomRightLatitudeDegrees:
      return {FieldKind::kInteger, -kMaxLatitudeDegrees, kMaxLatitudeDegrees};
    case F::kTopLeftLongitudeDegrees:
    case F::kBottomRightLongitudeDegrees:
      return {FieldKind::kInteger, -kMaxLongitudeDegrees, kMaxLongitudeDegrees};
    case F::kTopLeftLatitudeMinutes:
    case F::kTopLeftLongitudeMinutes:
    case F::kBottomRightLatitudeMinutes:
    case F::kBottomRightLongitudeMinutes:
      return {FieldKind::kInteger, 0, kMaxMinutes};
    default:
      return {FieldKind::kReal, 0.0, kMaxSeconds};
  }
}

std::optional<IntegerText> ParseIntegerField(std::string_view text) {
  text = TrimBlanks(text);
  IntegerText result;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    result.negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Also catches a lone sign, already removed above; a second sign, as in "+-5", fails the digit
  // test below.
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (!IsDigit(c)) return std::nullopt;
  }
  // Ten digits hold every 32-bit value; more are simply out of range, which
  // the range check then says with its bounds.
  while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
  // Twelve digits fit a long long, so from_chars cannot overflow and its result needs no test.
  // Zeros are stripped first so that a long text such as "0000000000007" still reads as 7 instead
  // of being replaced.
  if (text.size() > 12) text = "999999999999";
  long long magnitude = 0;
  std::from_chars(text.data(), text.data() + text.size(), magnitude);
  result.value = result.negative ? -magnitude : magnitude;
  return result;
}

std::optional<double> ParseRealField(std::string_view text) {
  text = TrimBlanks(text);
  std::string_view number = text;
  if (!number.empty() && number.front() == '+') {
    number.remove_prefix(1);
    // With the plus removed, "+-5" would otherwise pass the grammar as -5.
    if (!number.empty() && number.front() == '-') return std::nullopt;
  }
  // [-]digits[.digits][e[sign]digits] or [-].digits[...], nothing else.
  std::size_t i = 0;
  if (i < number.size() && number[i] == '-') ++i;
  std::size_t mantissaDigits = 0;
  while (i < number.size() && IsDigit(number[i])) ++i, ++mantissaDigits;
  if (i < number.size() && number[i] == '.') {
    ++i;
    while (i < number.size() && IsDigit(number[i])) ++i, ++mantissaDigits;
  }
  // Digits on either side of the point count together, so "5." and ".5" pass while "", "-" and "."
  // are refused.
  if (mantissaDigits == 0) return std::nullopt;
  if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
    ++i;
    if (i < number.size() && (number[i] == '-' || number[i] == '+')) ++i;
    std::size_t exponentDigits = 0;
    while (i < number.size() && IsDigit(number[i])) ++i, ++exponentDigits;
    if (exponentDigits == 0) return std::nullopt;
  }
  // Leftover characters refuse the whole text: "1,5" stops at the comma and "12 3" at the inner
  // blank.
  if (i != number.size()) return std::nullopt;
  // The grammar above has been checked, so the scan takes the whole text.
  return mapdata::ScanLeadingDecimal(number);
}

std::optional<std::string> CheckCornerField(CornerField field, std::string_view text) {
  const FieldRange range = CornerFieldRange(field);
  double value = 0.0;
  if (range.kind == FieldKind::kInteger) {
    const std::optional<IntegerText> parsed = ParseIntegerField(text);
    if (!parsed) return std::string(res::text::kIntegerExpected);
    value = static_cast<double>(parsed->value);
  } else {
    const std::optional<double> parsed = ParseRealField(text);
    if (!parsed) return std::string(res::text::kNumberExpected);
    value = *parsed;
  }
  if (value >= range.min && value <= range.max) return std::nullopt;
  return common::FormatText(
      range.kind == FieldKind::kInteger ? res::text::kIntegerRange : res::text::kNumberRange,
      {BoundText(range.min, range.kind), BoundText(range.max, range.kind)});
}

CornerReading ReadCornerFields(const CornerTexts& texts, CornerFieldOrder order) {
  CornerReading reading;
  for (CornerField field : CornerFieldsInOrder(order)) {
    if (std::optional<std::string> message = CheckCornerField(field, texts[Index(field)])) {
      reading.refusal = FieldRefusal{field, std::move(*message)};
      return reading;
    }
  }
  // Every text has parsed by now, as ReadDms requires. The initialiser is positional: north, west,
  // south, east.
  reading.corners = GeoCorners{DmsToDegrees(ReadDms(texts, kNorth)), DmsToDegrees(ReadDms(texts, kWest)),
                               DmsToDegrees(ReadDms(texts, kSouth)), DmsToDegrees(ReadDms(texts, kEast))};
  return reading;
}

CornerReading ReadEditedCornerFields(const CornerTexts& texts, const CornerTexts& shown, const GeoCorners& held,
                                     CornerFieldOrder order) {
  // Compares characters, not numbers: "05" typed over "5" counts as changed and is checked again.
  const auto unchanged = [&](CornerField field) { return texts[Index(field)] == shown[Index(field)]; };
  CornerReading reading;
  for (CornerField field : CornerFieldsInOrder(order)) {
    // What the dialog showed is read back below without its range check; it
    // must still be a number of its field's kind, as every text the dialog
    // fills is.
    const std::string& text = texts[Index(field)];
    const bool parses = CornerFieldRange(field).kind == FieldKind::kInteger ? ParseIntegerField(text).has_value()
                                                                           : ParseRealField(text).has_value();
    if (unchanged(field) && parses) continue;
    // An unchanged text that does not parse also arrives here and is refused, which keeps ReadDms
    // from dereferencing an empty result.
    if (std::optional<std::string> message = CheckCornerField(field, text)) {
      reading.refusal = FieldRefusal{field, std::move(*message)};
      return reading;
    }
  }
  // With south held as -91.5 and shown as "-91", "30", "0", leaving all three alone returns -91.5
  // itself. Changing only the seconds to "36" recomputes it as -91.51, the unchanged "-91" still
  // escaping the range check.
  const auto value = [&](const CoordinateFields& fields, double kept) {
    if (unchanged(fields.degrees) && unchanged(fields.minutes) && unchanged(fields.seconds)) return kept;
    return DmsToDegrees(ReadDms(texts, fields));
  };
  reading.corners = GeoCorners{value(kNorth, held.north), value(kWest, held.west), value(kSouth, held.south),
                               value(kEast, held.east)};
  return reading;
}

CornerTexts CornerTextsFor(const GeoCorners& corners) {
  CornerTexts texts;
  PutDms(texts, kNorth, SplitDegreesForEntry(corners.north, kMaxLatitudeDegrees));
  PutDms(texts, kWest, SplitDegreesForEntry(corners.west, kMaxLongitudeDegrees));
  PutDms(texts, kSouth, SplitDegreesForEntry(corners.south, kMaxLatitudeDegrees));
  PutDms(texts, kEast, SplitDegreesForEntry(corners.east, kMaxLongitudeDegrees));
  return texts;
}

std::optional<std::string_view> CheckWizardCorners(const GeoCorners& c) {
  // Written as a negated in-range test so that NaN, which fails these comparisons, is refused;
  // testing for below -90 or above 90 would let it through.
  if (!(c.north >= -90.0 && c.north <= 90.0)) return res::text::kTopLeftLatitudeInvalid;
  if (!(c.west >= -180.0 && c.west <= 180.0)) return res::text::kTopLeftLongitudeInvalid;
  if (!(c.south >= -90.0 && c.south <= 90.0)) return res::text::kBottomRightLatitudeInvalid;
  if (!(c.east >= -180.0 && c.east <= 180.0)) return res::text::kBottomRightLongitudeInvalid;
  if (!(c.south < c.north)) return res::text::kLatitudeOrderInvalid;
  // Equal longitudes are refused, and so is a map across the 180° meridian: west 170 with east
  // -170 fails here.
  if (!(c.east > c.west)) return res::text::kLongitudeOrderInvalid;
  return std::nullopt;
}

// Layers outside the list, 0 included, show no selection; LayerFromListIndex turns that -1 into 0,
// so a layer such as 7 does not survive the round trip.
int LayerListIndex(int layer) { return layer >= 1 && layer <= 4 ? layer - 1 : -1; }

int LayerFromListIndex(int index) { return index >= 0 && index <= 3 ? index + 1 : 0; }

int ColourListIndex(std::optional<mapdata::ColorMode> mode) { return mode ? static_cast<int>(*mode) : -1; }

mapdata::ColorMode ColourFromListIndex(int index) {
  return mapdata::ColorModeFromIndex(index).value_or(mapdata::ColorMode::kColour);
}

}  // namespace tessel
