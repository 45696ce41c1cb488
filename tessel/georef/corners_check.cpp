// The check of an image's own corners, shared by the front and the module,
// so that what info reports as usable is what the export and the wizard use.
#include <cmath>
#include <cstdio>
#include <string>

#include "tessel/georef/georeference.h"

namespace tessel::georef {
namespace {

std::string Degrees(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.10g", v);
  return text;
}

}  // namespace

std::string CornersProblem(const Corners& c) {
  for (const double v : {c.north, c.west, c.south, c.east}) {
    if (!std::isfinite(v)) return "its corners are not finite numbers";
  }
  // The wizard's own limits of typed corners; a map's header holds nothing
  // else, and a projection gives no point beyond them.
  if (c.north > 90.0 || c.south < -90.0) {
    return "it reaches latitude " + Degrees(c.north > 90.0 ? c.north : c.south) + ", beyond -90 to 90";
  }
  if (c.west < -180.0 || c.east > 180.0) {
    return "it reaches longitude " + Degrees(c.west < -180.0 ? c.west : c.east) + ", beyond -180 to 180";
  }
  if (!(c.south < c.north)) return "its south edge " + Degrees(c.south) + " is not below its north edge " + Degrees(c.north);
  if (!(c.west < c.east)) return "its east edge " + Degrees(c.east) + " is not right of its west edge " + Degrees(c.west);
  return {};
}

}  // namespace tessel::georef
