#pragma once
// How the true colours of a tile become the indexes of its file: the colour
// mode, how the nearest colour is judged, and whether what each pixel loses
// to the table is carried on to its neighbours. The defaults are the
// format's own rule; the other choices make tiles that look more like the
// map, at some cost in speed.
//
// Every choice converts a tile by itself, from its own pixels only: the
// error carried between pixels starts afresh at each tile and never leaves
// it, so a tile's bytes do not depend on its neighbours, on the order the
// tiles are made in or on how many cores make them.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "mapdata/tile_bitmap.h"

namespace mapdata {

// How the nearest colour is judged.
enum class ColourMatch {
  // In the stored RGB values: the format's rule (for monochrome, all three
  // channels below 128 is black; for grayscale, the format's weighted sum).
  kRgb = 0,
  // In CIELAB (mapdata/perceptual_colour.h): the entry of least CIE76
  // distance; for grayscale the gray level of the nearest lightness, for
  // monochrome black below L* = 50.
  // What is carried between pixels is then light (linear RGB), the
  // quantity the eye averages over neighbouring pixels.
  kLab = 1,
};

// What happens to the difference between a pixel and its table entry.
enum class Dither {
  kNone = 0,     // nothing: each pixel by itself
  kDiffuse = 1,  // carried to the neighbours not yet converted (Floyd–Steinberg, serpentine)
  // Carried only between pixels of similar colour, never across a strong
  // edge; pixels of thin lines, text and other fine detail are converted
  // by themselves, so they stay solid.
  kEdge = 2,
};

struct TileConversion {
  ColorMode mode = ColorMode::kColour;
  ColourMatch match = ColourMatch::kRgb;
  Dither dither = Dither::kNone;

  constexpr TileConversion() = default;
  // A mode alone converts by the format's rule, so every caller that knows
  // only the mode keeps its bytes.
  constexpr TileConversion(ColorMode m, ColourMatch c = ColourMatch::kRgb, Dither d = Dither::kNone)  // NOLINT
      : mode(m), match(c), dither(d) {}
  constexpr bool IsFormatRule() const { return match == ColourMatch::kRgb && dither == Dither::kNone; }
  friend bool operator==(const TileConversion&, const TileConversion&) = default;
};

// The command line's names ("rgb", "lab"; "none", "diffuse", "edge") and
// the settings' codes (the enumerators' values).
std::string_view ColourMatchName(ColourMatch match);
std::string_view DitherName(Dither dither);
std::optional<ColourMatch> ColourMatchFromName(std::string_view name);
std::optional<Dither> DitherFromName(std::string_view name);
std::optional<ColourMatch> ColourMatchFromCode(int code);
std::optional<Dither> DitherFromCode(int code);

// The tile file, as MakeTileFile and MakeTileFileFromRows of a mode make
// it; with the format's rule exactly those bytes.
void MakeTileFile(const RgbPixels& canvas, const TileConversion& conversion, std::vector<std::uint8_t>& out);
void MakeTileFileFromRows(const std::function<const std::uint32_t*(int y)>& rowOf, const TileConversion& conversion,
                          std::vector<std::uint8_t>& out);

// The table index of every pixel of a 240 × 240 tile, top row first, left
// to right; for monochrome 1 is black. For the tests and the benchmarks.
std::vector<std::uint8_t> TileIndexes(const RgbPixels& canvas, const TileConversion& conversion);

// Two neighbouring pixels whose RGB values lie farther apart than this
// (Euclidean, in levels) are on two sides of an edge for Dither::kEdge.
inline constexpr int kEdgeDistance = 24;

}  // namespace mapdata
