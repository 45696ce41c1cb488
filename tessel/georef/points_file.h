#pragma once
// The control points of a scan as GIS georeferencers keep them beside the
// image ("scan.jpg.points"): lines of text, "mapX,mapY,pixelX,pixelY,enable"
// after a line naming the columns (and, in newer files, the columns dX, dY
// and residual after them, and a first line "#CRS: " with the system of the
// map coordinates). mapX is the longitude and mapY the latitude in degrees;
// pixelX runs right from the image's left edge and pixelY is negative
// downwards from its top edge.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tessel/map/control_point.h"

namespace tessel::georef {

// A .points file is at most this large: a thousand points take 100 KiB.
inline constexpr std::uint64_t kMaxPointsFileBytes = 1 << 20;

// What is wrong with a .points file's text: the line, counted from 1 (0 for
// the file as a whole), and why.
struct PointsSyntaxError {
  int line = 0;
  std::string reason;
};

// The points of a .points file's text; throws PointsSyntaxError.
std::vector<ControlPoint> ParsePoints(std::string_view text);

// Reads a .points file; throws common::FileError naming it (kDamaged for
// what ParsePoints refuses, with the line).
std::vector<ControlPoint> ReadPointsFile(const std::filesystem::path& path);

// Writes the points as a .points file that GIS georeferencers read, with the
// fit's residuals where it has them; replaces the file only when it is
// complete. Throws common::FileError.
void WritePointsFile(const std::filesystem::path& path, std::span<const ControlPoint> points,
                     const ControlPointFit* fit = nullptr);

// The text WritePointsFile writes.
std::string PointsText(std::span<const ControlPoint> points, const ControlPointFit* fit = nullptr);

// Where the points of an image are kept: "scan.jpg" → "scan.jpg.points".
std::filesystem::path PointsFileFor(const std::filesystem::path& image);

}  // namespace tessel::georef
