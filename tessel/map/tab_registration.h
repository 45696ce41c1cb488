#pragma once
// What the editor takes from a MapInfo raster registration (.tab): the image
// file name and the map's corners and pixel size, from the control points
// labelled "Pt 1" (top-left corner) and "Pt 3" (bottom-right corner, whose
// pixel position is the image's size).
//
// The reading, on the upper-cased tokens of TabTokenizer:
// - Everything before the words DEFINITION TABLE is skipped; the table body
//   then runs to the end of the file, and the end is success. A file without
//   the section is read as a registration without a table.
// - In the body, FILE takes the next token as the image name (the last FILE
//   wins), TYPE needs the next token to be RASTER exactly (a quoted value keeps
//   its case), "(" starts a group of four control points, "(x,y) (px,py) Label
//   name" separated by commas; every other token is skipped. So the "(" of a
//   CoordSys ... Bounds (x1,y1) (x2,y2) clause starts points too, and refuses
//   the file.
// - Of each group, the points are looked at in order until both labels have
//   been seen; a later group overrides what it finds. A missing label leaves
//   its fields as they were (0 when no group had it).
//
// Decisions on input beyond what the format defines:
// - A token longer than kTabMaxTokenBytes, wherever it stands, refuses the
//   file (kTokenTooLong): a cut name or number would silently be another one.
// - Point names are compared in full; a name longer than the original's 31
//   bytes can never equal "Pt 1" or "Pt 3", so cutting it would change nothing.
// - Every number of a control point must be finite ("inf", "nan" and 1e999
//   are read as numbers), and a pixel value truncated toward zero must fit an
//   int; otherwise the file is refused (kBadNumber). This applies to all four
//   points, also to the two whose values are not used, so that the rule does
//   not depend on the labels.
// - Negative pixel values fit an int and are passed on as they are.
//
// Placing the image. The labels say nothing about where a point lies in the
// image, and a registration made by picking points inside the image is as
// common as one made at its corners; FitTabCorners therefore fits the
// north-up frame "longitude = a + b * column, latitude = c + d * row" to all
// control points by least squares, one axis at a time, and gives the corners
// of an image of a given size in that frame. Pixel positions are those of
// pixel edges, as the registration writes them: column 0 is the left edge of
// the image, column W its right edge, so a "Pt 1" at (0,0) and a "Pt 3" at
// (W,H) are the image's corners, as the corners were always taken.
// - Points whose coordinates the frame misses by more than half a pixel on
//   either axis (a rotated, sheared or mistyped registration) are refused
//   (kPointsNotNorthUp): the map would show every pixel of the image off its
//   place, and more so the farther it lies from the points.
// - Points that cannot give a frame are refused (kPointsDegenerate): fewer
//   than two distinct columns or rows, a longitude or latitude that is the
//   same at every point, or one that does not change with the column or row
//   (a fitted scale of 0, as for an image turned a quarter).
// - Every point of every group takes part: points of two groups that do not
//   agree are refused like those of one.
// - When the points fit and "Pt 1" lies at pixel (0,0) and "Pt 3" at (W,H)
//   of the size asked for, the corners are their coordinates as written, bit
//   for bit, so that such a registration gives the map it always gave; the
//   rounding of the fit would change their last bits.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tessel/map/tab_tokenizer.h"

namespace tessel {

enum class TabStatus {
  kOk,
  kTableMissing,      // DEFINITION not followed by TABLE
  kFileNameMissing,   // FILE at the end of the file
  kTypeMissing,       // TYPE at the end of the file
  kNotRaster,         // a TYPE other than RASTER
  kBadControlPoints,  // a point off the pattern, fewer than four, or the end among them
  kBadNumber,         // a point's number not finite, or a pixel value beyond int
  kTokenTooLong,      // a token longer than kTabMaxTokenBytes
  // Refusals of FitTabCorners; ReadTabRegistration never gives them.
  kPointsDegenerate,  // fewer than two distinct columns or rows, or a coordinate that does not change
  kPointsNotNorthUp,  // a point more than half a pixel off the north-up frame that fits the points
};

// A short English description of the status, for diagnostics.
const char* TabStatusName(TabStatus status);

// One control point as written: x the longitude, y the latitude, column and
// row its pixel position, not truncated.
struct TabControlPoint {
  double x = 0.0;
  double y = 0.0;
  double column = 0.0;
  double row = 0.0;
  friend bool operator==(const TabControlPoint&, const TabControlPoint&) = default;
};

struct TabRegistration {
  bool hasTable = false;  // the file has a DEFINITION TABLE section
  // The token after the last FILE, its bytes as written (a code page other
  // than UTF-8, backslashes, possibly a line feed when its closing quote is
  // missing at the end of the file). A name written without quotes is a word
  // and comes upper-cased, byte by byte: MAP.BMP for map.bmp; CP932 text in
  // a word is damaged where a character's second byte is a to z (changed) or
  // one of [ ] { } (ends the word). Empty when hasImage is false.
  bool hasImage = false;
  std::string imageName;
  bool hasControlPoints = false;  // at least one group of four points was read
  bool foundPt1 = false;
  bool foundPt3 = false;
  double north = 0.0;  // y of "Pt 1"
  double west = 0.0;   // x of "Pt 1"
  double south = 0.0;  // y of "Pt 3"
  double east = 0.0;   // x of "Pt 3"
  int tileWidth = 0;   // px of "Pt 3", truncated toward zero
  int tileHeight = 0;  // py of "Pt 3", truncated toward zero
  // The pixel positions of the "Pt 1" and "Pt 3" whose coordinates are above,
  // not truncated; 0 when the label was not found.
  double pt1Column = 0.0;
  double pt1Row = 0.0;
  double pt3Column = 0.0;
  double pt3Row = 0.0;
  // Every control point of every group, in the order of the file, whatever
  // its label.
  std::vector<TabControlPoint> controlPoints;
  friend bool operator==(const TabRegistration&, const TabRegistration&) = default;
};

struct TabRegistrationRead {
  TabStatus status = TabStatus::kOk;
  TabRegistration registration;  // empty unless status is kOk
};

// The registration, or why it is refused.
TabRegistrationRead ReadTabRegistration(std::span<const std::uint8_t> bytes);
// The registration, or nothing when it is refused (the source's Open fails).
std::optional<TabRegistration> ParseTabRegistration(std::span<const std::uint8_t> bytes);

struct TabFit {
  TabStatus status = TabStatus::kOk;  // kOk, kPointsDegenerate, kPointsNotNorthUp or kBadNumber
  // The corners of the image of the size asked for; 0 unless status is kOk.
  double north = 0.0;
  double west = 0.0;
  double south = 0.0;
  double east = 0.0;
  // The point the frame misses most (its index in controlPoints) and by how
  // many pixels across and down, so that a refusal can say which point is
  // wrong; set for kOk and kPointsNotNorthUp.
  std::size_t worstPoint = 0;
  double worstColumns = 0.0;
  double worstRows = 0.0;
};

// The corners of an image of width x height pixels placed by all control
// points of the registration. The size is the image's own when it is known;
// otherwise the one the registration states (tileWidth x tileHeight). A
// frame whose numbers overflow, so that a corner would not be finite, is
// refused with kBadNumber.
TabFit FitTabCorners(const TabRegistration& registration, int width, int height);

// Where a registration places its image: the corners and the pixel size of
// the map it makes.
struct TabPlacement {
  TabStatus status = TabStatus::kOk;  // kOk, or why the points cannot place the image
  bool hasFrame = false;              // false: no control points, an empty map
  double north = 0.0;
  double west = 0.0;
  double south = 0.0;
  double east = 0.0;
  int width = 0;
  int height = 0;
};

// The map of a registration. The size is where "Pt 3" lies and "Pt 1" and
// "Pt 3" give the corners when they are at the image's corners; otherwise the
// corners come from the least-squares fit of every control point to that
// size, and points that do not fit a north-up frame refuse the registration.
// With "Pt 3" missing there is no size to fit to: the corners of the labels
// that were found are taken as written (0 for a missing one).
TabPlacement PlaceTabImage(const TabRegistration& registration);

}  // namespace tessel
