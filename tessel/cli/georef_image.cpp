/*
 * Turns a raster file or a tile server's template into a map member that knows where it lies, and
 * puts georeferences into words and JSON. Opening runs from a request through
 * CDatasetSource::Open, which returns the member or leaves the reason in a DatasetInfo; only an
 * image that needs no warp becomes a CImageSource instead. Control points are read and fitted
 * before the dataset is opened. Failures to open leave as std::runtime_error with a message naming
 * the source, while the two Describe functions report an unusable georeference or a failed fit as
 * part of their result. No state is kept between calls.
 */
#include "tessel/cli/georef_image.h"

#include <cmath>
#include <cstdio>
#include <ostream>
#include <stdexcept>

#include "common/case_insensitive_lookup.h"
#include "common/file_error.h"
#include "imaging/image_decoder.h"
#include "imaging/row_reader.h"
#include "mapdata/mapheader.h"
#include "tessel/cli/json_writer.h"
#include "tessel/georef/control_fit.h"
#include "tessel/georef/dataset_source.h"
#include "tessel/georef/points_file.h"
#include "tessel/map/image_source.h"

namespace tessel::cli {

namespace {

// The braces fill GeoCorners by position, so north, west, south, east here must stay in step with
// the order of its fields.
GeoCorners ToMapCorners(const georef::Corners& c) { return {c.north, c.west, c.south, c.east}; }

// These words become the "status" value of the JSON that DescribeGeoreference returns, so changing
// one changes that output. The switch has no default, which lets a compiler warn about an
// enumerator left out; a value outside the list falls through to "unknown".
const char* StatusName(georef::Status status) {
  switch (status) {
    case georef::Status::kFound: return "found";
    case georef::Status::kNone: return "none";
    case georef::Status::kNoSystem: return "no-system";
    case georef::Status::kUnknownSystem: return "unknown-system";
    case georef::Status::kUnreadable: return "unreadable";
    case georef::Status::kUnsupportedPixels: return "unsupported-pixels";
    case georef::Status::kTooLarge: return "too-large";
    case georef::Status::kBadSidecar: return "bad-sidecar";
    case georef::Status::kOutOfRange: return "out-of-range";
    case georef::Status::kBadZoom: return "bad-zoom";
    case georef::Status::kAreaOutside: return "area-outside";
    case georef::Status::kBadControlPoints: return "bad-control-points";
  }
  return "unknown";
}

// What gave the grid that names no system.
std::string NoSystem(georef::Origin origin, const std::filesystem::path& from) {
  // Only the origins with a file of their own put the path in the message. The rest share the
  // sentence about the image's own tags, and so does a caller of GeoreferenceRefusal that leaves
  // the origin at its default, kNone.
  switch (origin) {
    case georef::Origin::kWorldFile:
      return "the world file " + from.string() + " names no coordinate system; put its .prj beside the image";
    case georef::Origin::kAuxFile:
    case georef::Origin::kTabFile:
      return from.string() + " gives the image's grid but names no coordinate system; a .prj beside the image can";
    case georef::Origin::kImage:
    case georef::Origin::kControlPoints:
    case georef::Origin::kNone: break;
  }
  return "the image's own tags give its grid but name no coordinate system; a .prj beside the image can";
}

}  // namespace

// A case leaves in one of two ways. Those that return give the complete message, or an empty
// string for kFound; those that break set a general sentence, to which the detail is added in
// brackets at the end. For kUnreadable with the detail "bad tag" the result is "the image's
// georeference cannot be read (bad tag)".
std::string GeoreferenceRefusal(georef::Status status, const std::string& detail, georef::Origin origin,
                                const std::filesystem::path& from) {
  std::string words;
  switch (status) {
    case georef::Status::kFound: return {};
    case georef::Status::kNone:
      words = "the image has no georeference of its own (no GeoTIFF tags, no world file beside it)";
      break;
    case georef::Status::kNoSystem: words = NoSystem(origin, from); break;
    case georef::Status::kUnknownSystem:
      words = "the image's coordinate system cannot be converted to latitude and longitude on WGS 84";
      break;
    case georef::Status::kUnreadable: words = "the image's georeference cannot be read"; break;
    case georef::Status::kUnsupportedPixels:
      words = "the image would have to be warped, and only images of 8-bit samples are";
      break;
    case georef::Status::kTooLarge: words = "the image warped to latitude/longitude would be too large"; break;
    // The detail names the file and says why.
    case georef::Status::kBadSidecar: return detail;
    // A detail is taken as the whole message here, so it is not repeated in brackets; the fixed
    // words serve only when there is none.
    case georef::Status::kBadZoom: return detail.empty() ? "no such zoom level" : detail;
    // The detail says which point and why.
    case georef::Status::kBadControlPoints: return detail;
    case georef::Status::kAreaOutside: words = "the area given with --geo-region does not meet it"; break;
    case georef::Status::kOutOfRange: words = "the image's georeference cannot place it on a map"; break;
  }
  if (!detail.empty()) words += " (" + detail + ")";
  return words;
}

namespace {

// Passes the origin and its file along with the status, so that a missing coordinate system is
// blamed on the file that gave the grid.
std::string RefusalOf(const georef::Georeference& g) {
  return GeoreferenceRefusal(g.status, g.detail, g.origin, g.originFile);
}

}  // namespace

// Fills the tile settings even when a file is given; which of the two is meant shows in whether
// file is empty. The placement is left unset, and PlacedMember adds it afterwards.
georef::DatasetRequest RasterRequest(const std::filesystem::path& file, const std::string& tileTemplate,
                                     const RasterOptions& options) {
  georef::DatasetRequest request;
  request.file = file;
  request.tiles.urlTemplate = tileTemplate;
  request.tiles.cacheFolder = georef::DefaultTileCacheFolder();
  request.tiles.userAgent = kUserAgent;
  request.tiles.offline = options.offline;
  request.zoom = options.zoom;
  request.area = options.area;
  return request;
}

// Too large is worded here rather than in GeoreferenceRefusal because the message needs the
// frame's width and height, which only the DatasetInfo carries. Every other status goes on to the
// common wording.
std::string RasterRefusal(const georef::DatasetInfo& info) {
  if (info.status == georef::Status::kTooLarge) {
    // A negative zoom means that no level applies, and the phrase is then left out: zoom 12 gives
    // "its frame at zoom 12 would be", zoom -1 gives "its frame would be".
    std::string at = info.zoom >= 0 ? " at zoom " + std::to_string(info.zoom) : std::string();
    return "its frame" + at + " would be " + std::to_string(info.width) + " x " + std::to_string(info.height) +
           " pixels, more than a map holds (" + std::to_string(georef::kMaxFramePixels) + " x " +
           std::to_string(georef::kMaxFramePixels) + "); give the area with --geo-region" +
           (info.zoomLevels.size() > 1 || at.empty() ? "" : " or a smaller --zoom");
  }
  return GeoreferenceRefusal(info.status, info.detail, info.origin, info.originFile);
}

std::unique_ptr<CMapSource> RasterMember(const std::filesystem::path& file, const std::string& tileTemplate,
                                         MapServices services, int layer, const RasterOptions& options,
                                         std::ostream& err) {
  const georef::DatasetRequest request = RasterRequest(file, tileTemplate, options);
  georef::DatasetInfo info;
  // Open reports failure by returning null and describes it in info, so info is read on both
  // paths: for the refusal when there is no member, for the warp notice when there is one.
  std::unique_ptr<CDatasetSource> member = CDatasetSource::Open(services, request, layer, info);
  const std::string name = file.empty() ? tileTemplate : file.string();
  if (!member) throw std::runtime_error(name + ": " + RasterRefusal(info));
  if (info.warped) {
    err << "tessel-cli: " << name << " is in " << info.system
        << "; warping it to latitude/longitude as it is read (" << info.width << " x " << info.height
        << " pixels)\n";
  }
  return member;
}

// The ending decides first: only the listed image kinds have their georeference read here, and any
// other file goes straight to RasterMember. An image reaches RasterMember too when it needs a warp
// or is too large. The opening argument matters only on the path that builds a CImageSource.
std::unique_ptr<CMapSource> MemberByOwnGeoreference(const std::filesystem::path& file, MapServices services, int layer,
                                                    const RasterOptions& options, ImageOpening opening,
                                                    std::ostream& err) {
  // Folding the case lets "SCAN.TIF" match ".tif".
  const std::string ending = common::FoldAscii(file.extension().string());
  const bool image = ending == ".png" || ending == ".jpg" || ending == ".jpeg" || ending == ".bmp" ||
                     ending == ".gif" || ending == ".tif" || ending == ".tiff";
  if (image) {
    const georef::Georeference g = georef::ReadGeoreference(file);
    // Too large is a matter of the area, which the raster's reading words.
    if (g.status != georef::Status::kFound && g.status != georef::Status::kTooLarge) {
      throw std::runtime_error(file.string() + ": " + RefusalOf(g) + "; give its corners as FILE@NORTH,WEST,SOUTH,EAST");
    }
    // North up in latitude/longitude: the program's own decoder reads it as
    // a placed image.
    if (g.status == georef::Status::kFound && !g.needsWarp) {
      return std::make_unique<CImageSource>(services, file, ToMapCorners(g.corners), layer, opening);
    }
  }
  return RasterMember(file, {}, services, layer, options, err);
}

std::vector<ControlPoint> ReadControlPoints(const std::filesystem::path& file, PixelSize image) {
  // The ending alone picks the reader: ".map" in any case is read as an Ozi calibration,
  // everything else as a points file.
  if (common::FoldAscii(file.extension().string()) == ".map") {
    georef::OziPoints ozi = georef::ReadOziPoints(file);
    if (!ozi.problem.empty()) throw std::runtime_error(file.string() + ": " + ozi.problem);
    // The points are pixel positions in the image that was calibrated. With a calibration of 4000
    // x 3000 and a copy of 2000 x 1500, a point at pixel 3000 would lie outside the copy, so both
    // sizes must agree exactly.
    if (ozi.width != image.width || ozi.height != image.height) {
      throw std::runtime_error(file.string() + ": it calibrates an image of " + std::to_string(ozi.width) + " x " +
                               std::to_string(ozi.height) + " pixels, not one of " + std::to_string(image.width) +
                               " x " + std::to_string(image.height));
    }
    // A member of a local object is not moved implicitly on return, so without std::move the whole
    // vector would be copied.
    return std::move(ozi.points);
  }
  try {
    return georef::ReadPointsFile(file);
  } catch (const common::FileError& e) {
    // Callers are told of failures as std::runtime_error, so the type is changed here while the
    // text stays as it was.
    throw std::runtime_error(e.what());
  }
}

PixelSize ImagePixelSize(const std::filesystem::path& image) {
  try {
    // The size comes from the row reader where there is one. A null reader is no error: the image
    // is then decoded whole, only to learn its width and height.
    if (const std::unique_ptr<imaging::RowReader> rows = imaging::OpenRowReader(image)) {
      return {rows->Width(), rows->Height()};
    }
    const imaging::Bitmap bitmap = imaging::ImageDecoder::Shared().DecodeFile(image);
    return {bitmap.Width(), bitmap.Height()};
  } catch (const imaging::DecodeError& e) {
    throw std::runtime_error(image.string() + ": the image cannot be read: " + e.what());
  } catch (const common::FileError& e) {
    throw std::runtime_error(e.what());
  }
}

namespace {

// A value that rounds to zero prints without a sign: "-0.000" reads as a
// fault where a point fits.
std::string Fixed(double v, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  std::string s = text;
  // With 3 decimals, -0.0004 prints as "-0.000"; nothing but zeros and the point follows the sign,
  // so the sign goes. -0.0006 prints as "-0.001", where the search finds the 1 and the sign stays.
  if (s.size() > 1 && s[0] == '-' && s.find_first_not_of("0.", 1) == std::string::npos) s.erase(0, 1);
  return s;
}

// "affine transformation, RMS 0.412 pixels, worst point 3 (0.915)".
std::string FitSummary(const ControlPointFit& fit) {
  std::string text = std::string(georef::TransformWords(fit.transform)) + " transformation, " +
                     std::to_string(fit.enabled) + " points";
  // A thin plate spline passes through its points, so ordinary residuals would tell nothing about
  // its quality. Its error is measured by leaving each point out in turn, and the text says so, to
  // keep the figure from being compared with a plain RMS.
  const bool spline = fit.transform == PointTransform::kThinPlateSpline;
  if (fit.rmsKnown) {
    text += spline ? ", leave-one-out RMS " : ", RMS ";
    text += Fixed(fit.rms, 3) + " pixels";
  } else if (spline) {
    text += ", through every point (leave-one-out errors need 4 points)";
  }
  // worst is an index from zero, negative when there is none, and people are shown numbers from
  // one: index 2 prints as "worst point 3". The test must come before the cast, which would turn a
  // negative index into a huge one.
  if (fit.worst >= 0 && fit.rmsKnown) {
    text += ", worst point " + std::to_string(fit.worst + 1) + " (" +
            Fixed(fit.residuals[static_cast<std::size_t>(fit.worst)].length, 3) + ")";
  }
  return text;
}

}  // namespace

// The steps depend on each other: the image's size is needed to check an Ozi calibration and to
// fit the points, and a failed fit must throw before the dataset is opened. This fit serves the
// refusal and the summary; the request itself carries the points and the transform.
std::unique_ptr<CMapSource> PlacedMember(const std::filesystem::path& image, const std::filesystem::path& pointsFile,
                                         PointTransform transform, MapServices services, int layer,
                                         const RasterOptions& options, std::ostream& err) {
  // The fit's refusals in the program's own words, before GDAL opens anything.
  const PixelSize size = ImagePixelSize(image);
  PointPlacement placement;
  placement.points = ReadControlPoints(pointsFile, size);
  placement.transform = transform;
  const ControlPointFit fit = georef::FitControlPoints(placement.points, transform, size.width, size.height);
  if (!fit.Fitted()) {
    throw std::runtime_error(pointsFile.string() + ": " +
                             georef::FitProblemText(fit, placement.points, size.width, size.height));
  }
  georef::DatasetRequest request = RasterRequest(image, {}, options);
  // The placement is moved away only here, because the fit and its refusal text above still read
  // placement.points.
  request.placement = std::move(placement);
  georef::DatasetInfo info;
  std::unique_ptr<CDatasetSource> member = CDatasetSource::Open(services, request, layer, info);
  if (!member) throw std::runtime_error(image.string() + ": " + RasterRefusal(info));
  err << "tessel-cli: " << image.string() << " placed by the control points of " << pointsFile.string() << " ("
      << FitSummary(fit) << "); warping it to latitude/longitude as it is read (" << info.width << " x "
      << info.height << " pixels)\n";
  return member;
}

// Tries every known transformation on the same points and builds the text and the JSON side by
// side, so a new field usually has to be added to both. A transformation that cannot be fitted
// does not end the listing; it gets a reason in place of figures.
ControlPointsDescription DescribeControlPoints(const std::filesystem::path& pointsFile,
                                               const std::vector<ControlPoint>& points, PixelSize image) {
  int on = 0;
  for (const ControlPoint& p : points) on += p.enabled ? 1 : 0;
  std::string text = "  file: " + pointsFile.string() + "\n  points: " + std::to_string(points.size()) + ", " +
                     std::to_string(on) + " switched on\n";
  std::vector<std::string> listed;
  // Points that are switched off are listed as well, so a point's place in this array agrees with
  // its number in the table and with "worst".
  for (const ControlPoint& p : points) {
    JsonObject o;
    o.Add("pixel_x", p.pixelX).Add("pixel_y", p.pixelY).Add("latitude", p.latitude).Add("longitude", p.longitude);
    o.Add("enabled", p.enabled);
    listed.push_back(o.Text());
  }
  JsonObject transforms;
  for (const PointTransform t : kAllPointTransforms) {
    const georef::PointFitResult result = georef::FitPoints(points, t, image.width, image.height);
    const ControlPointFit& fit = result.fit;
    const std::string name(PointTransformName(t));
    JsonObject j;
    j.Add("fitted", fit.Fitted());
    if (!fit.Fitted()) {
      const std::string reason = georef::FitProblemText(fit, points, image.width, image.height);
      // Plain text is handed to Add as a string_view, while finished JSON from Text() or JsonArray
      // is passed just as it was returned. Keep the two apart when adding a field.
      j.Add("reason", std::string_view(reason));
      transforms.Add(name, j.Text());
      text += "  " + name + ": not fitted: " + reason + "\n";
      continue;
    }
    const bool spline = t == PointTransform::kThinPlateSpline;
    // The spline's residuals of the points it runs through are its
    // leave-one-out errors.
    j.Add("residual_kind", spline ? "leave-one-out" : "residual");
    if (fit.rmsKnown) {
      j.Add("rms", fit.rms);
    } else {
      // An unknown figure is written as null rather than left out, so a fitted transformation has
      // the keys "rms" and "worst" in every case.
      j.AddNull("rms");
    }
    if (fit.worst >= 0 && fit.rmsKnown) {
      j.Add("worst", fit.worst + 1);
    } else {
      j.AddNull("worst");
    }
    std::vector<std::string> residuals;
    text += "  " + name + ": " + FitSummary(fit) + "\n";
    text += "    point     pixel_x     pixel_y       latitude      longitude        dx        dy  residual  on\n";
    for (std::size_t i = 0; i < points.size(); ++i) {
      const ControlPoint& p = points[i];
      // Residuals are looked up by the point's own index, so the fit has to hold one entry for
      // each point given, including those switched off.
      const PointResidual& r = fit.residuals[i];
      JsonObject o;
      if (r.known) {
        o.Add("dx", r.dx).Add("dy", r.dy).Add("length", r.length);
        residuals.push_back(o.Text());
      } else {
        // The null holds the place of a point without a known residual. Skipping it would shift
        // the later entries against the "points" array.
        residuals.push_back("null");
      }
      char line[200];
      std::snprintf(line, sizeof line, "    %5zu %11.2f %11.2f %14.9f %14.9f", i + 1, p.pixelX, p.pixelY, p.latitude,
                    p.longitude);
      text += line;
      if (r.known) {
        // The strings from Fixed are temporaries that last until the end of this statement, long
        // enough for snprintf to read them. The widths follow the header line: a space and 9
        // characters for each column, 30 in all, which the row of dashes below matches.
        std::snprintf(line, sizeof line, " %9s %9s %9s", Fixed(r.dx, 3).c_str(), Fixed(r.dy, 3).c_str(),
                      Fixed(r.length, 3).c_str());
        text += line;
      } else {
        text += "         -         -         -";
      }
      text += p.enabled ? "  yes" : "  no";
      if (static_cast<int>(i) == fit.worst && fit.rmsKnown) text += "  worst";
      text += "\n";
    }
    j.Add("residuals", JsonArray(residuals));
    // The model is used without a null check because failed fits have already left through
    // continue. A model that offers no polynomial coefficients simply has no "parameters" key.
    if (const std::optional<georef::PointModel::Polynomial> c = result.model->Coefficients()) {
      std::vector<std::string> xs, ys;
      for (const double v : c->x) xs.push_back(JsonNumber(v));
      for (const double v : c->y) ys.push_back(JsonNumber(v));
      JsonObject parameters;
      parameters.Add("origin_latitude", c->originLatitude).Add("origin_longitude", c->originLongitude);
      parameters.Add("x", JsonArray(xs)).Add("y", JsonArray(ys));
      j.Add("parameters", parameters.Text());
    }
    transforms.Add(name, j.Text());
  }
  JsonObject json;
  json.Add("file", std::string_view(pointsFile.string()));
  json.Add("points", JsonArray(listed));
  json.Add("transformations", transforms.Text());
  return {text, json.Text()};
}

// An unusable georeference is an answer here and not an exception. An image with none gives the
// text "none" and a JSON object with the status alone; any other refusal adds its reason to both.
// Too large counts as unusable here, although MemberByOwnGeoreference goes on with it.
GeoreferenceDescription DescribeGeoreference(const std::filesystem::path& image) {
  const georef::Georeference g = georef::ReadGeoreference(image);
  JsonObject json;
  json.Add("status", StatusName(g.status));
  if (g.status != georef::Status::kFound) {
    if (g.status == georef::Status::kNone) return {"none", json.Text()};
    const std::string reason = RefusalOf(g);
    json.Add("reason", std::string_view(reason));
    return {"not usable: " + reason, json.Text()};
  }
  json.Add("driver", std::string_view(g.driver));
  json.Add("system", std::string_view(g.system));
  // The JSON gets the corners as plain numbers, while the text below passes the same values
  // through FormatCoordinate.
  json.Add("north", g.corners.north).Add("west", g.corners.west).Add("south", g.corners.south);
  json.Add("east", g.corners.east).Add("warp", g.needsWarp);
  std::string text = "  driver: " + g.driver + "\n  system: " + g.system + "\n";
  text += "  north: " + mapdata::FormatCoordinate(g.corners.north) + "\n";
  text += "  west: " + mapdata::FormatCoordinate(g.corners.west) + "\n";
  text += "  south: " + mapdata::FormatCoordinate(g.corners.south) + "\n";
  text += "  east: " + mapdata::FormatCoordinate(g.corners.east) + "\n";
  if (g.needsWarp) {
    // The size is that of the warped result and is given only when there is a warp, so a reader of
    // the JSON should look at "warp" before expecting these keys.
    json.Add("warped_width", g.width).Add("warped_height", g.height);
    text += "  warp: yes, to latitude/longitude, " + std::to_string(g.width) + " x " + std::to_string(g.height) +
            " pixels\n";
  } else {
    text += "  warp: no\n";
  }
  // The file beside the image it was read from, when it was not the image's own tags.
  if (!g.originFile.empty()) {
    json.Add("from", std::string_view(g.originFile.string()));
    text += "  from: " + g.originFile.string() + "\n";
  }
  return {text, json.Text()};
}

}  // namespace tessel::cli
