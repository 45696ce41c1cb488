#pragma once
// The twelve corner fields that the wizard's corner page and the map
// information dialog share, the layer and colour lists beside them, and how
// their texts are read: each field in its dialog's order with its range
// check, the first bad one refused with the framework's own wording.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "mapdata/tile_bitmap.h"
#include "tessel/dialogs/degrees.h"
#include "tessel/map/map_source.h"
#include "tessel/res/control_ids.h"

namespace tessel {

enum class CornerField : int {
  kTopLeftLatitudeDegrees,
  kTopLeftLatitudeMinutes,
  kTopLeftLatitudeSeconds,
  kTopLeftLongitudeDegrees,
  kTopLeftLongitudeMinutes,
  kTopLeftLongitudeSeconds,
  kBottomRightLatitudeDegrees,
  kBottomRightLatitudeMinutes,
  kBottomRightLatitudeSeconds,
  kBottomRightLongitudeDegrees,
  kBottomRightLongitudeMinutes,
  kBottomRightLongitudeSeconds,
};
inline constexpr int kCornerFieldCount = 12;

// The texts of the twelve fields, indexed by CornerField.
using CornerTexts = std::array<std::string, kCornerFieldCount>;

// The wizard takes every coordinate as degrees, minutes, seconds; the map
// information dialog takes the bottom-right latitude's seconds before its
// minutes, so when both are wrong it is the seconds that it reports.
enum class CornerFieldOrder { kWizard, kMapInfo };
std::span<const CornerField, kCornerFieldCount> CornerFieldsInOrder(CornerFieldOrder order);

// The control of a field; the wizard's page and the map information dialog
// number their fields alike.
res::ControlId CornerFieldControl(CornerField field);

enum class FieldKind { kInteger, kReal };
struct FieldRange {
  FieldKind kind;
  double min;
  double max;
};
FieldRange CornerFieldRange(CornerField field);

// Why a field was refused: the field, to take the focus, and the message.
struct FieldRefusal {
  CornerField field;
  std::string message;
  friend bool operator==(const FieldRefusal&, const FieldRefusal&) = default;
};

// A whole field: blanks around an optionally signed decimal integer
// ("-0" included). Nothing when the text is not one.
struct IntegerText {
  long long value = 0;
  bool negative = false;  // a minus sign was typed, also before 0
};
std::optional<IntegerText> ParseIntegerField(std::string_view text);
// A whole field: blanks around a decimal number with optional fraction and
// exponent; no hexadecimal, inf or nan. Nothing when the text is not one or
// is too large for a double.
std::optional<double> ParseRealField(std::string_view text);

// The message for a text refused by its field's check, or nothing when it
// passes.
std::optional<std::string> CheckCornerField(CornerField field, std::string_view text);

// Every field checked in the dialog's order, and the four coordinates formed:
// the corners, or the first field refused.
struct CornerReading {
  std::optional<GeoCorners> corners;
  std::optional<FieldRefusal> refusal;
};
CornerReading ReadCornerFields(const CornerTexts& texts, CornerFieldOrder order);
// The same for fields that were shown filled from corners the map holds:
// a field whose text is still the one shown is not checked, since the map
// may hold what no field accepts (a map widened to whole tiles reaches
// beyond 90° S or 180° E), and a coordinate whose three fields are all as
// shown keeps its value from held exactly. Changed fields are checked as
// ReadCornerFields checks them.
CornerReading ReadEditedCornerFields(const CornerTexts& texts, const CornerTexts& shown, const GeoCorners& held,
                                     CornerFieldOrder order);

// The texts a dialog shows for corners: each value split into degrees,
// minutes and seconds with its sign in the degree field, the seconds carried
// so that confirming them unchanged gives the corners back.
CornerTexts CornerTextsFor(const GeoCorners& corners);

// The wizard's checks of the decimal corners, in their order: the first
// message that applies, or nothing when the corners are sound.
std::optional<std::string_view> CheckWizardCorners(const GeoCorners& corners);

// The layer list holds layers 1 to 4 at index 0 to 3; -1 is no selection.
int LayerListIndex(int layer);
// No selection gives layer 0.
int LayerFromListIndex(int index);
// The colour list holds monochrome, 8-bit colour and grayscale, in the
// ColorMode order; -1 is no selection.
int ColourListIndex(std::optional<mapdata::ColorMode> mode);
// Index 0 is monochrome, index 2 grayscale, and anything else, no selection
// included, 8-bit colour.
mapdata::ColorMode ColourFromListIndex(int index);

}  // namespace tessel
