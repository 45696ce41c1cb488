/*
 * Converts control points to and from the text of a .points file. On the way in, ReadPointsFile
 * loads the bytes, ParsePoints goes through them line by line, and a syntax error becomes a
 * FileError naming the file and line. On the way out, PointsText builds the whole text and
 * WritePointsFile stores it. The sign of pixelY is flipped in both directions, because
 * ControlPoint counts it positive downwards. Residuals are written but not read back.
 */
#include "tessel/georef/points_file.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "common/case_insensitive_lookup.h"
#include "common/file_error.h"
#include "common/input_file.h"
#include "common/safe_output_file.h"

namespace tessel::georef {
namespace {

namespace fs = std::filesystem;

// Holds no trailing space: the writer adds one, and the reader trims what follows, so both
// spellings are read.
constexpr std::string_view kCrsPrefix = "#CRS:";
// The column order must match the order of the appends in PointsText and the field indices in
// ParsePoints.
constexpr std::string_view kHeader = "mapX,mapY,pixelX,pixelY,enable,dX,dY,residual";
// WGS 84 in latitude and longitude, as the georeferencers write it.
constexpr std::string_view kWgs84 =
    "GEOGCRS[\"WGS 84\",DATUM[\"World Geodetic System 1984\",ELLIPSOID[\"WGS 84\",6378137,298.257223563,"
    "LENGTHUNIT[\"metre\",1]]],PRIMEM[\"Greenwich\",0,ANGLEUNIT[\"degree\",0.0174532925199433]],CS[ellipsoidal,2],"
    "AXIS[\"geodetic latitude (Lat)\",north,ORDER[1],ANGLEUNIT[\"degree\",0.0174532925199433]],"
    "AXIS[\"geodetic longitude (Lon)\",east,ORDER[2],ANGLEUNIT[\"degree\",0.0174532925199433]],ID[\"EPSG\",4326]]";

// A carriage return is removed at the end only, which lets files with CRLF line ends parse. The
// result is a view into the caller's text, not a copy.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool Contains(const std::string& haystack, std::string_view needle) { return haystack.find(needle) != std::string::npos; }

// Whether the system a "#CRS:" line names is latitude/longitude on WGS 84:
// its EPSG code, or a geographic WKT of that datum.
bool IsWgs84(std::string_view crs) {
  const std::string text = common::FoldAscii(std::string(Trim(crs)));
  // A "#CRS:" line with nothing after it counts as WGS 84, just as a file without the line does.
  if (text.empty() || text == "epsg:4326") return true;
  // A projected system's WKT contains its geographic base, so finding the datum's name is not
  // enough: PROJCS["WGS 84 / UTM zone 54N",GEOGCS["WGS 84",... holds "wgs 84" in quotes and must
  // still be refused.
  const bool projected = Contains(text, "projcs") || Contains(text, "projcrs") || Contains(text, "+proj=");
  const bool geographic = text.rfind("geogcs", 0) == 0 || text.rfind("geogcrs", 0) == 0 || text.rfind("geodcrs", 0) == 0;
  const bool wgs84 = Contains(text, "\"wgs 84\"") || Contains(text, "\"wgs84\"") || Contains(text, "wgs_1984");
  return !projected && geographic && wgs84;
}

// Makes a field fit for an error message: at most 40 bytes, with control characters turned into
// '?'. A field of 50 bytes shows its first 40 and "...".
std::string Shown(std::string_view field) {
  constexpr std::size_t kLongest = 40;
  std::string s(field.substr(0, kLongest));
  for (char& c : s) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return field.size() > kLongest ? s + "..." : s;
}

// The column name and line number serve only the error text.
double Number(std::string_view field, const char* what, int line) {
  const std::string_view f = Trim(field);
  double v = 0;
  // A sign the way the georeferencers write it; from_chars takes only '-'.
  std::string_view digits = f;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  // The number must use up the whole field: for "12.5abc" from_chars stops at the 'a', and the
  // pointer check refuses it.
  const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (f.empty() || r.ec != std::errc() || r.ptr != digits.data() + digits.size()) {
    throw PointsSyntaxError{line, std::string(what) + " '" + Shown(f) + "' is not a number"};
  }
  // from_chars accepts "inf" and "nan" as numbers, so they have to be caught here.
  if (!std::isfinite(v)) throw PointsSyntaxError{line, std::string(what) + " '" + Shown(f) + "' is not a finite number"};
  return v;
}

// Without a precision, to_chars writes the shortest text that reads back as the same double, so
// saving and loading loses nothing. That text fits easily in 64 characters.
void AppendNumber(std::string& out, double v) {
  if (v == 0) v = 0;  // no "-0"
  char text[64];
  const auto r = std::to_chars(text, text + sizeof text, v);
  out.append(text, r.ptr);
}

}  // namespace

std::vector<ControlPoint> ParsePoints(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) throw PointsSyntaxError{0, "not a text file (it holds NUL bytes)"};
  // A UTF-8 byte order mark would otherwise hide the '#' or "mapX" at the start of the first line.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<ControlPoint> points;
  bool headerSeen = false;
  int number = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    // A last line without a newline ends at the end of the text; at then lies past it and the loop
    // stops.
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = Trim(text.substr(at, end - at));
    at = end + 1;
    // Counted before blank and '#' lines are skipped, so the number in a message agrees with a
    // text editor's.
    ++number;
    if (line.empty()) continue;
    if (line.front() == '#') {
      // Checked wherever the line stands, even after points; other lines starting with '#' are
      // passed over.
      if (line.substr(0, kCrsPrefix.size()) == kCrsPrefix && !IsWgs84(line.substr(kCrsPrefix.size()))) {
        throw PointsSyntaxError{number, "the map coordinates are in another system than latitude and longitude on "
                                        "WGS 84 (EPSG:4326); save the points in that system"};
      }
      continue;
    }
    // The heading is optional and accepted once, before the first point. A later one is treated as
    // a point and refused.
    if (!headerSeen && points.empty() && common::FoldAscii(std::string(line.substr(0, 4))) == "mapx") {
      headerSeen = true;
      continue;
    }
    // Empty fields are kept: "1,2,3,4," yields five, and the empty fifth is then refused as an
    // enable value.
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
      const std::size_t comma = line.find(',', start);
      fields.push_back(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
    // Four fields are enough; p.enabled then keeps its default. Fields after the fifth, such as
    // the residuals, are ignored.
    if (fields.size() < 4) {
      throw PointsSyntaxError{number, "a point needs mapX,mapY,pixelX,pixelY,enable; the line has " +
                                          std::to_string(fields.size()) + (fields.size() == 1 ? " field" : " fields")};
    }
    // Tested before the point is added, so exactly kMaxControlPoints points are still accepted.
    if (points.size() >= static_cast<std::size_t>(kMaxControlPoints)) {
      throw PointsSyntaxError{number, "more than " + std::to_string(kMaxControlPoints) + " points"};
    }
    ControlPoint p;
    p.longitude = Number(fields[0], "mapX", number);
    p.latitude = Number(fields[1], "mapY", number);
    p.pixelX = Number(fields[2], "pixelX", number);
    const double y = Number(fields[3], "pixelY", number);
    // "-120.5" in the file becomes 120.5. Zero is handled apart so that it does not turn into
    // -0.0.
    p.pixelY = y == 0 ? 0.0 : -y;
    if (fields.size() >= 5) {
      const std::string_view enable = Trim(fields[4]);
      if (enable == "1") {
        p.enabled = true;
      } else if (enable == "0") {
        p.enabled = false;
      } else {
        throw PointsSyntaxError{number, "enable '" + Shown(enable) + "' is neither 1 nor 0"};
      }
    }
    points.push_back(p);
  }
  // A text without points is no error and gives an empty vector.
  return points;
}

std::vector<ControlPoint> ReadPointsFile(const fs::path& path) {
  // Stands outside the try, so the reader's own errors pass through unchanged.
  const std::vector<std::uint8_t> bytes = common::ReadWholeFile(path, kMaxPointsFileBytes);
  try {
    return ParsePoints(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  } catch (const PointsSyntaxError& e) {
    const std::string where = e.line > 0 ? "line " + std::to_string(e.line) + ": " : std::string();
    throw common::FileError(path, where + e.reason, common::FileErrorKind::kDamaged);
  }
}

std::string PointsText(std::span<const ControlPoint> points, const ControlPointFit* fit) {
  std::string out;
  out.append(kCrsPrefix).append(" ").append(kWgs84).append("\n");
  out.append(kHeader).append("\n");
  for (std::size_t i = 0; i < points.size(); ++i) {
    const ControlPoint& p = points[i];
    AppendNumber(out, p.longitude);
    out += ',';
    AppendNumber(out, p.latitude);
    out += ',';
    AppendNumber(out, p.pixelX);
    out += ',';
    // Back to the file's sign. A pixelY of 0 becomes -0.0 here, which AppendNumber writes as "0".
    AppendNumber(out, -p.pixelY);
    out += p.enabled ? ",1," : ",0,";
    // Residuals pair with points by index. With no fit, a shorter residual list or an unknown
    // residual, the three columns are written as 0, so each line keeps its eight fields.
    const PointResidual* r = fit && i < fit->residuals.size() && fit->residuals[i].known ? &fit->residuals[i] : nullptr;
    AppendNumber(out, r ? r->dx : 0.0);
    out += ',';
    AppendNumber(out, r ? r->dy : 0.0);
    out += ',';
    AppendNumber(out, r ? r->length : 0.0);
    out += '\n';
  }
  return out;
}

void WritePointsFile(const fs::path& path, std::span<const ControlPoint> points, const ControlPointFit* fit) {
  // The text is complete before the output is opened, and an exception while writing skips the
  // Commit.
  const std::string text = PointsText(points, fit);
  common::SafeOutputFile out(path);
  out.Write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  out.Commit();
}

fs::path PointsFileFor(const fs::path& image) {
  fs::path p = image;
  // Appends to the name instead of replacing the ending, so scan.jpg and scan.png keep separate
  // points files.
  p += ".points";
  return p;
}

}  // namespace tessel::georef
