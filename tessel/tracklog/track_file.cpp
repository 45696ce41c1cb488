/*
 * Reads a GPX or KML document into track points. ReadTrackFile checks the size and loads the
 * bytes, DecodeTrackFile turns away UTF-16, and Reader follows the XML tokens: a start tag may
 * open a point, a line or a value, text is gathered for the open value, and an end tag finishes
 * whatever was opened at its depth. GPX points are stored when their element ends, KML points when
 * their whole line ends. A bad position or an XML error ends the reading and empties the point
 * list. TrackFileMessage and TrackFileProblem turn the result into words.
 */
#include "tessel/tracklog/track_file.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>

#include "common/case_insensitive_lookup.h"
#include "common/input_file.h"
#include "common/text_format.h"
#include "tessel/res/strings.h"
#include "tessel/tracklog/xml_pull.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using Status = TrackFileRead::Status;

// Files give metres per second and TrackPoint holds km/h, so speeds are multiplied here and
// divided by the same factor on export.
constexpr double kKilometresPerHourPerMetrePerSecond = 3.6;
// Stands for a missing or unreadable coordinate: NaN fails both range checks, so StartPoint needs
// no separate test for it.
constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN();
constexpr std::size_t kMaxValueText = 1024;

constexpr auto IsSpace = IsXmlSpace;

// A decimal number and nothing else: [sign]digits[.digits][e[sign]digits]
// or [sign].digits[...]. Neither "inf", "nan" nor a hexadecimal float is
// one, and neither is a number too large for a double.
std::optional<double> ParseNumber(std::string_view s) {
  s = TrimXmlSpace(s);
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  // Counts digits on both sides of the point together, so "5." and ".5" are numbers while "." and
  // "-" are not.
  std::size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t first = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    // An exponent needs at least one digit: "1e" and "1e+" are refused.
    if (i == first) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  // from_chars does not accept a leading plus sign. At least one digit was found, so front() is
  // valid.
  if (s.front() == '+') s.remove_prefix(1);
  double value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // The form was checked above because from_chars itself accepts "inf" and "nan". What it can
  // still report is range: 1e999 is well formed but fits no double.
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

bool IsLatitude(double v) { return v >= -90.0 && v <= 90.0; }
bool IsLongitude(double v) { return v >= -180.0 && v <= 180.0; }

enum class Kind { kUnknown, kGpx, kKml };
enum class Field { kNone, kElevation, kTime, kSpeed, kCoordinates, kWhen, kCoord, kAltitudeMode };

// Serves one document and one call of Run, which moves the result out. The document text and the
// zone are used in place and must outlive it.
class Reader {
 public:
  Reader(std::string_view document, const ClockZone& zone) : xml_(document), zone_(zone) {}

  TrackFileRead Run() {
    try {
      for (XmlPull::Token t = xml_.Next(); t != XmlPull::Token::kEnd; t = xml_.Next()) {
        switch (t) {
          case XmlPull::Token::kStartElement: Start(); break;
          case XmlPull::Token::kEndElement: End(); break;
          case XmlPull::Token::kText:
            // Takes text directly inside the value's element, not inside its children. Pieces
            // split by a child element are joined by Collect.
            if (field_ != Field::kNone && xml_.Depth() == fieldDepth_) Collect();
            break;
          case XmlPull::Token::kEnd: break;
        }
        // Set by Refuse; the rest of the document is not read.
        if (done_) return std::move(result_);
      }
    } catch (const XmlError& e) {
      result_.status = Status::kMalformed;
      result_.line = e.Line();
      result_.detail = e.what();
      // Points read before the error are dropped, so a caller does not take part of a track for
      // the whole.
      result_.points.clear();
      return std::move(result_);
    }
    if (result_.pointsFound == 0) {
      result_.status = Status::kNoPoints;
    } else if (result_.pointsFound > kMaxTrackPoints) {
      // pointsFound also counts points that were not stored, so it can exceed the limit while the
      // list cannot.
      result_.status = Status::kTooManyPoints;
      result_.points.clear();
    } else {
      result_.status = Status::kOk;
    }
    return std::move(result_);
  }

 private:
  // Start pushes the current name first, so the parent is the last but one; the root element has
  // an empty one.
  std::string_view Parent() const { return names_.size() >= 2 ? names_[names_.size() - 2] : std::string_view{}; }

  // Only records the refusal. Run stops after the current token, so a caller must return by itself
  // instead of going on with the point.
  void Refuse(Status status, int line, std::string detail) {
    result_.status = status;
    result_.line = line;
    result_.detail = std::move(detail);
    result_.points.clear();
    done_ = true;
  }

  // Remembers the element's depth, so that End recognises the matching end tag, and its line, for
  // messages about the value.
  void Capture(Field field) {
    field_ = field;
    fieldDepth_ = xml_.Depth();
    fieldLine_ = xml_.Line();
    text_.clear();
    tooLong_ = false;
  }

  // A line's coordinates may run to megabytes; a single value never needs
  // more than a few dozen characters, and one of more than kMaxValueText is
  // not kept (it reads as no value).
  void Collect() {
    if (tooLong_) return;
    text_ += xml_.Text();
    if (field_ != Field::kCoordinates && text_.size() > kMaxValueText) {
      tooLong_ = true;
      text_.clear();
    }
  }

  void Start() {
    // Pushed before any early return, because End pops one name for each end tag. The list's size
    // therefore equals the depth.
    names_.push_back(xml_.LocalName());
    const std::string_view name = names_.back();
    if (names_.size() == 1) {
      // Compares the name without its prefix, so a root written with a namespace prefix is
      // recognised too.
      kind_ = name == "gpx" ? Kind::kGpx : name == "kml" ? Kind::kKml : Kind::kUnknown;
      if (kind_ == Kind::kUnknown) {
        Refuse(Status::kNotTrackFile, xml_.Line(), "the root element is <" + std::string(xml_.Name()) + ">");
      }
      return;
    }
    if (field_ != Field::kNone) return;  // inside a value: nothing there is a point
    if (kind_ == Kind::kGpx) {
      StartGpx(name);
    } else {
      StartKml(name);
    }
  }

  void StartGpx(std::string_view name) {
    const std::string_view parent = Parent();
    // Takes only track and route points in their usual parents, so GPX waypoints are not read as
    // part of the track.
    if (!inPoint_ && ((name == "trkpt" && parent == "trkseg") || (name == "rtept" && parent == "rte"))) {
      StartPoint();
      return;
    }
    if (!inPoint_) return;
    // Direct children of the point only: an element called ele or time deeper in an extension is
    // not the point's own.
    if (xml_.Depth() == pointDepth_ + 1) {
      if (name == "ele") Capture(Field::kElevation);
      if (name == "time") Capture(Field::kTime);
      if (name == "speed") Capture(Field::kSpeed);  // GPX 1.0
    } else if (name == "speed" && parent == "TrackPointExtension") {
      Capture(Field::kSpeed);
    }
  }

  void StartPoint() {
    const int line = xml_.Line();
    const std::optional<std::string> lat = xml_.Attribute("lat");
    const std::optional<std::string> lon = xml_.Attribute("lon");
    // Plain doubles and flags: the compiler cannot see that an empty
    // optional is never read here.
    const std::optional<double> latitudeRead = lat ? ParseNumber(*lat) : std::nullopt;
    const std::optional<double> longitudeRead = lon ? ParseNumber(*lon) : std::nullopt;
    // Missing and unparsable attributes both become NaN and fail the range check below; the
    // message then tells them apart by whether the attribute exists.
    const double latitude = latitudeRead.value_or(kNotANumber);
    const double longitude = longitudeRead.value_or(kNotANumber);
    const std::string what = "<" + std::string(xml_.Name()) + ">";
    if (!IsLatitude(latitude)) {
      return Refuse(Status::kBadPosition, line,
                    lat ? what + " with the latitude \"" + *lat + "\", not a number from -90 to 90"
                        : what + " without a latitude");
    }
    if (!IsLongitude(longitude)) {
      return Refuse(Status::kBadPosition, line,
                    lon ? what + " with the longitude \"" + *lon + "\", not a number from -180 to 180"
                        : what + " without a longitude");
    }
    inPoint_ = true;
    pointDepth_ = xml_.Depth();
    // Starts from a fresh TrackPoint, so a value this point lacks is not carried over from the one
    // before.
    point_ = TrackPoint{};
    point_.latitude = latitude;
    point_.longitude = longitude;
  }

  // A LineString or a gx:Track is a line: its points wait for its end,
  // where its altitude mode is known, wherever the file put that.
  void StartKml(std::string_view name) {
    if (!inLine_ && (name == "LineString" || name == "Track")) {
      inLine_ = true;
      lineDepth_ = xml_.Depth();
      // A line that does not name its altitude mode is clamped to the ground, so absolute has to
      // be stated anew for each line.
      absolute_ = false;
      pending_.clear();
      whens_.clear();
      coords_ = 0;
      return;
    }
    // Direct children only, so a value nested deeper in the line is not taken for the line's own.
    if (!inLine_ || xml_.Depth() != lineDepth_ + 1) return;
    if (name == "altitudeMode") Capture(Field::kAltitudeMode);
    // Depths count from 1 and the list from 0, so this is the name of the line element itself: at
    // depth 4 it is names_[3].
    if (name == "coordinates" && names_[lineDepth_ - 1] == "LineString") Capture(Field::kCoordinates);
    if (name == "when") Capture(Field::kWhen);
    if (name == "coord") Capture(Field::kCoord);
  }

  // The altitudes of KML are heights above the sea only where the line says
  // so; in every other mode (clampToGround, the default, above all) they
  // are ignored, as KML prescribes, and writers put zeros there.
  void EndLine() {
    // Moves the line's points into the result. The altitude mode applies to all of them, which is
    // why none could be stored earlier.
    inLine_ = false;
    for (TrackPoint& p : pending_) {
      if (!absolute_) p.altitude = kAltitudeNotAvailable;
      Add(p);
    }
    // Points that were counted but not kept still go into the total, so the limit check in Run
    // sees the real number.
    result_.pointsFound += pendingBeyond_;
    pending_.clear();
    pendingBeyond_ = 0;
  }

  // Stored and pending points together stay within the limit, so Add has room for each pending
  // point when the line ends.
  void Pend(const TrackPoint& p) {
    // Beyond the limit the points are only counted, for the message.
    if (result_.points.size() + pending_.size() < kMaxTrackPoints) {
      pending_.push_back(p);
    } else {
      ++pendingBeyond_;
    }
  }

  void End() {
    // The element that ended was one deeper than what is open now.
    const std::size_t depth = xml_.Depth() + 1;
    // A value lies deeper than its point or line, and points and lines belong to different
    // formats, so one end tag fulfils at most one of these three conditions.
    if (field_ != Field::kNone && depth == fieldDepth_) FinishField();
    if (inPoint_ && depth == pointDepth_) {
      inPoint_ = false;
      Add(point_);
    }
    if (inLine_ && depth == lineDepth_) EndLine();
    names_.pop_back();
  }

  void Add(const TrackPoint& p) {
    ++result_.pointsFound;
    // Beyond the limit the points are only counted, for the message.
    if (result_.points.size() < kMaxTrackPoints) result_.points.push_back(p);
  }

  // Text that is not a date gives 0 instead of an error, so a bad time does not cost the point its
  // position.
  std::uint32_t ClockTime(std::string_view text) const {
    const std::optional<std::int64_t> utc = ParseIsoDateTime(text);
    return utc ? PalmTimeFromUtc(*utc, zone_) : 0;
  }

  void FinishField() {
    const Field field = field_;
    field_ = Field::kNone;
    switch (field) {
      // A value that cannot be read leaves the point without it; only a
      // position is needed to draw the point where it belongs.
      case Field::kElevation:
        if (const auto v = ParseNumber(text_)) point_.altitude = *v;
        break;
      case Field::kTime: point_.time = ClockTime(text_); break;
      case Field::kSpeed:
        // The product is checked too: 1e308 is a valid double, but times 3.6 it is infinite, and
        // the speed is then left unset.
        if (const auto v = ParseNumber(text_); v && std::isfinite(*v * kKilometresPerHourPerMetrePerSecond)) {
          point_.speed = *v * kKilometresPerHourPerMetrePerSecond;
        }
        break;
      case Field::kCoordinates: AddCoordinates(); break;
      // Any other mode sets false. The element may stand before or after the coordinates, as
      // EndLine applies it.
      case Field::kAltitudeMode: absolute_ = TrimXmlSpace(text_) == "absolute"; break;
      // An unreadable time is stored as 0 and not skipped; otherwise each later time would move to
      // the wrong position.
      case Field::kWhen:
        // Only as many as there can be points.
        if (whens_.size() <= kMaxTrackPoints) whens_.push_back(ClockTime(text_));
        break;
      case Field::kCoord: AddCoord(); break;
      case Field::kNone: break;
    }
  }

  // A position from its parts: longitude, latitude and an optional altitude.
  bool Position(const std::vector<std::string_view>& parts, int line, TrackPoint& p) {
    std::optional<double> values[3];
    // Parses at most three parts; a fourth is caught by the count in the next check.
    for (std::size_t i = 0; i < parts.size() && i < 3; ++i) values[i] = ParseNumber(parts[i]);
    // An altitude that is present but unreadable refuses the file, unlike an unreadable ele in
    // GPX. "10,50," ends in an empty third part and is refused as well.
    if (parts.size() < 2 || parts.size() > 3 || !values[0] || !values[1] || (parts.size() == 3 && !values[2])) {
      Refuse(Status::kBadPosition, line, "a position that is not longitude, latitude and an optional altitude");
      return false;
    }
    // The order is longitude, latitude: "30,120" is refused because its latitude would be 120.
    if (!IsLongitude(*values[0]) || !IsLatitude(*values[1])) {
      Refuse(Status::kBadPosition, line, "a position outside -180 to 180 degrees of longitude or -90 to 90 of latitude");
      return false;
    }
    p.longitude = *values[0];
    p.latitude = *values[1];
    if (values[2]) p.altitude = *values[2];
    return true;
  }

  // <coordinates>: tuples "lon,lat[,alt]" apart by white space (a space
  // after a comma is forgiven, as some writers put one there).
  void AddCoordinates() {
    const std::string_view text = text_;
    // Starts at the element's line and grows with each line feed skipped, so that a message points
    // near the bad tuple and not at the start of a long list.
    int line = fieldLine_;
    std::size_t i = 0;
    std::vector<std::string_view> parts;
    while (true) {
      while (i < text.size() && IsSpace(text[i])) line += text[i++] == '\n';
      // The normal end, also for an empty element, which adds no points.
      if (i >= text.size()) return;
      parts.clear();
      while (true) {
        const std::size_t first = i;
        while (i < text.size() && !IsSpace(text[i]) && text[i] != ',') ++i;
        // A part may be empty, as between two commas; Position then refuses the tuple. "10,50,5
        // 11,51" gives one tuple of three parts and one of two.
        parts.push_back(text.substr(first, i - first));
        if (i < text.size() && text[i] == ',') {
          ++i;
          while (i < text.size() && IsSpace(text[i])) line += text[i++] == '\n';
          // Four parts are already too many, so the rest of a long comma chain is not gathered.
          if (parts.size() > 3) break;
          continue;
        }
        break;
      }
      TrackPoint p;
      if (!Position(parts, line, p)) return;
      Pend(p);
    }
  }

  // <gx:coord>: "lon lat alt", the time from the <when> of the same place.
  void AddCoord() {
    std::vector<std::string_view> parts;
    const std::string_view text = text_;
    for (std::size_t i = 0; i < text.size();) {
      while (i < text.size() && IsSpace(text[i])) ++i;
      const std::size_t first = i;
      while (i < text.size() && !IsSpace(text[i])) ++i;
      // White space at the end leaves an empty piece, which is not a part.
      if (i > first) parts.push_back(text.substr(first, i - first));
      if (parts.size() > 3) break;
    }
    TrackPoint p;
    if (!Position(parts, fieldLine_, p)) return;
    // Pairs by count: the third coord takes the third when. If fewer times have been read by now,
    // the point keeps its default time.
    if (coords_ < whens_.size()) p.time = whens_[coords_];
    ++coords_;
    Pend(p);
  }

  XmlPull xml_;
  const ClockZone& zone_;
  TrackFileRead result_;
  bool done_ = false;
  Kind kind_ = Kind::kUnknown;
  // These are views, so the text behind LocalName must stay valid until the element ends.
  std::vector<std::string_view> names_;  // the local names of the open elements

  Field field_ = Field::kNone;
  std::size_t fieldDepth_ = 0;
  int fieldLine_ = 0;
  // Holds the open value's text; for coordinates it has no limit of its own and may grow with the
  // file.
  std::string text_;
  bool tooLong_ = false;

  bool inPoint_ = false;
  std::size_t pointDepth_ = 0;
  TrackPoint point_;

  bool inLine_ = false;
  std::size_t lineDepth_ = 0;
  bool absolute_ = false;
  std::vector<TrackPoint> pending_;
  // Points of the current line beyond the limit, counted but not kept.
  std::size_t pendingBeyond_ = 0;
  std::vector<std::uint32_t> whens_;
  // How many coords of this line were read, and so the index of the next time in whens_.
  std::size_t coords_ = 0;
};

}  // namespace

// GeoJSON is missing because the reader does not take it, although the export can write it. The
// export's description also relies on this test.
bool IsTrackFileName(const fs::path& path) {
  const std::string ending = common::FoldAscii(path.extension().string());
  return ending == ".gpx" || ending == ".kml";
}

TrackFileRead DecodeTrackFile(std::string_view document, const ClockZone& zone) {
  // Caught by the byte order mark, so that the message can name the encoding and not report some
  // XML error.
  if (document.starts_with("\xFE\xFF") || document.starts_with("\xFF\xFE")) {
    TrackFileRead refused;
    refused.status = Status::kMalformed;
    refused.line = 1;
    refused.detail = "UTF-16 text; only UTF-8 is read";
    return refused;
  }
  return Reader(document, zone).Run();
}

TrackFileRead ReadTrackFile(const fs::path& path, const ClockZone& zone) {
  const common::InputFile file = common::InputFile::Open(path);
  // Checked before loading, so an oversized file is not read into memory.
  if (file.Size() > kMaxTrackFileBytes) {
    TrackFileRead refused;
    refused.status = Status::kTooLarge;
    return refused;
  }
  // The reader works on views into these bytes, so they must live until decoding is done.
  const std::vector<std::uint8_t> bytes = file.ReadAll(kMaxTrackFileBytes);
  return DecodeTrackFile(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), zone);
}

// The wording comes from the string resources and leaves out the detail, which TrackFileProblem
// includes.
std::string TrackFileMessage(const TrackFileRead& read) {
  switch (read.status) {
    case Status::kOk: return {};
    // The shift by 20 turns bytes into whole MiB.
    case Status::kTooLarge: return common::FormatText(res::text::kTrackFileTooLarge, {kMaxTrackFileBytes >> 20});
    case Status::kMalformed: return common::FormatText(res::text::kTrackFileMalformed, {read.line});
    case Status::kNotTrackFile: return std::string(res::text::kTrackFileNotGpxKml);
    case Status::kBadPosition: return common::FormatText(res::text::kTrackFileBadPosition, {read.line});
    case Status::kNoPoints: return std::string(res::text::kNoTrackLogData);
    case Status::kTooManyPoints:
      return common::FormatText(res::text::kTrackFileTooManyPoints, {read.pointsFound, kMaxTrackPoints});
  }
  return {};
}

// A fixed English wording with the detail. The line prefix is used for malformed XML and bad
// positions, the two cases that belong to a place in the file.
std::string TrackFileProblem(const TrackFileRead& read) {
  const std::string line = "line " + std::to_string(read.line) + ": ";
  switch (read.status) {
    case Status::kOk: return {};
    case Status::kTooLarge:
      return "larger than " + std::to_string(kMaxTrackFileBytes >> 20) + " MiB, the most a track file may have";
    case Status::kMalformed: return line + "not well-formed XML: " + read.detail;
    // The detail names the root element that was found in place of gpx or kml.
    case Status::kNotTrackFile: return "neither GPX nor KML: " + read.detail;
    case Status::kBadPosition: return line + read.detail;
    case Status::kNoPoints: return "no track, route or line string with a point";
    case Status::kTooManyPoints:
      return std::to_string(read.pointsFound) + " points; a track log holds at most " +
             std::to_string(kMaxTrackPoints);
  }
  return {};
}

}  // namespace tessel
