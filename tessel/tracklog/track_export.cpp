/*
 * Turns track points into GPX, KML or GeoJSON text and hands that text to a sink. WriteTrackText
 * goes over the points twice: the first pass drops points without a valid position, converts the
 * times to UTC and gathers the zone offsets, because the description near the top of the output
 * needs the final count and the zone. The writer for the requested format then walks the kept
 * points and sends its text through a buffer, which has to be flushed at the end. The kept entries
 * point into the caller's points, so those must stay in place during the call. TrackText and
 * WriteTrackFile run the same code with a different sink.
 */
#include "tessel/tracklog/track_export.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "common/case_insensitive_lookup.h"
#include "common/safe_output_file.h"
#include "tessel/tracklog/track_file.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;

// Divided by, not multiplied with its rounded inverse: the quotient is the
// double nearest to the true speed.
constexpr double kKilometresPerHourPerMetrePerSecond = 3.6;
// The fill level at which Out empties its buffer. Out reserves 4096 bytes more, so the short piece
// that crosses the mark normally fits without a new allocation.
constexpr std::size_t kChunk = 64 * 1024;

// The finite check matters even when the flag is set: a NaN or an infinity would be printed as a
// word, which is not a number in JSON or in a schema decimal.
bool HasValue(double v, bool available) { return available && std::isfinite(v); }

// Both ends of each range count as valid, so a longitude of exactly 180 passes here and is turned
// into -180 later, for GPX alone.
bool HasPosition(const TrackPoint& p) {
  return std::isfinite(p.latitude) && std::isfinite(p.longitude) && p.latitude >= -90.0 && p.latitude <= 90.0 &&
         p.longitude >= -180.0 && p.longitude <= 180.0;
}

// Length of the UTF-8 sequence at s[i], 0 when it is none (overlong forms,
// surrogates and values beyond U+10FFFF included).
std::size_t Utf8Length(std::string_view s, std::size_t i) {
  // Unsigned, so that bytes from 0x80 up do not become negative and spoil the comparisons and
  // shifts below.
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return 1;
  std::size_t n = 0;
  std::uint32_t value = 0;
  // The lead byte's high bits give the length and its low bits start the value. For the bytes C3
  // A9, C3 shifted by 5 is 6, so n is 2 and value starts as 3; A9 adds its low six bits, 0x29,
  // which gives U+00E9.
  if ((c >> 5) == 0x6) {
    n = 2;
    value = c & 0x1F;
  } else if ((c >> 4) == 0xE) {
    n = 3;
    value = c & 0x0F;
  } else if ((c >> 3) == 0x1E) {
    n = 4;
    value = c & 0x07;
  } else {
    // A continuation byte, or a byte from 0xF8 up, cannot begin a sequence.
    return 0;
  }
  // The text ends inside the sequence. This has to come before the loop, which reads up to s[i + n
  // - 1].
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const auto d = static_cast<unsigned char>(s[i + k]);
    if ((d >> 6) != 0x2) return 0;
    value = (value << 6) | (d & 0x3F);
  }
  // Indexed by n: the smallest value that needs that many bytes. C0 80 decodes to 0 in two bytes,
  // which is below 0x80, so it is refused as overlong.
  static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kSmallest[n] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  return n;
}

// Text as XML character data or an attribute value: well-formed UTF-8 (a
// stray byte of a file name becomes U+FFFD), without the control characters
// that XML 1.0 cannot hold.
std::string Xml(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = Utf8Length(text, i);
    // Just one byte is replaced and skipped, so reading resumes at the very next byte: FF followed
    // by the letter A becomes U+FFFD and A.
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    const char c = text[i];
    if (n > 1) {
      out.append(text.substr(i, n));
    } else if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '"') {
      // Escaped because attribute values are written in double quotes; an apostrophe can stay as
      // it is.
      out += "&quot;";
    } else if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r') {
      // Other control characters match no branch and are dropped, while the step below still moves
      // past them.
      out += c;
    }
    i += n;
  }
  return out;
}

// The result includes its surrounding quotes, so callers add none. Unlike Xml, it keeps control
// characters, as JSON has an escape for them.
std::string Json(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = Utf8Length(text, i);
    if (n == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    const char c = text[i];
    if (n > 1) {
      out.append(text.substr(i, n));
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[(c >> 4) & 0xF];
      out += kHex[c & 0xF];
    } else {
      out += c;
    }
    i += n;
  }
  return out + "\"";
}

// A point as the file writes it.
struct Written {
  // Not owned: it points into the span given to WriteTrackText.
  const TrackPoint* point;
  double longitude;              // GPX has no 180°: it is written as the same meridian, −180
  // Empty when the clock value has no UTC instant; GPX and KML then leave the time out and GeoJSON
  // writes null.
  std::optional<std::int64_t> utc;
};

// Collects the text and hands it on in large pieces.
class Out {
 public:
  // Keeps a reference to the sink, not a copy, so the function must outlive this object.
  explicit Out(const std::function<void(std::string_view)>& sink) : sink_(sink) { buffer_.reserve(kChunk + 4096); }
  // Does not flush. Text still in the buffer reaches the sink through an explicit Flush, which
  // WriteTrackText calls once the writer has returned.
  ~Out() = default;
  // Copies the text at once, so temporary strings may be passed. The size is checked after
  // appending, so a piece can be longer than kChunk.
  Out& operator<<(std::string_view s) {
    buffer_.append(s);
    if (buffer_.size() >= kChunk) Flush();
    return *this;
  }
  // The sink gets a view of the buffer, which is cleared right afterwards, so it must use or copy
  // the text before it returns.
  void Flush() {
    if (!buffer_.empty()) sink_(buffer_);
    buffer_.clear();
  }

 private:
  const std::function<void(std::string_view)>& sink_;
  std::string buffer_;
};

// The handheld's own log says how its clock was read; a track of another
// program had its times in UTC already.
std::string Description(const TrackExportRequest& request, std::size_t count, const std::string& zone) {
  // Decided by the name's ending alone: .gpx and .kml mean another program's track, while any
  // other name, an empty one included, counts as the handheld's log.
  const bool handheld = !IsTrackFileName(request.source);
  std::string text = handheld ? "Orvanta2 track log" : "Track";
  if (!request.source.empty()) text += " " + request.source;
  text += ", " + std::to_string(count) + (count == 1 ? " point" : " points");
  text += handheld ? ". Times are in UTC; the handheld's clock was read as local time in " + zone + "."
                   : ". Times are in UTC.";
  return text;
}

// Titles and descriptions go through Xml and numbers through SchemaDecimal. Without points the
// bounds are left out and the segment is empty.
void WriteGpx(Out& out, const std::vector<Written>& points, const TrackExportRequest& request,
              const std::string& description) {
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<gpx version=\"1.1\" creator=\"Tessel\" xmlns=\"http://www.topografix.com/GPX/1/1\"\n"
         "     xmlns:gpxtpx=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v2\"\n"
         "     xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
         "     xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 http://www.topografix.com/GPX/1/1/gpx.xsd\">\n"
         "  <metadata>\n"
      << "    <name>" << Xml(request.title) << "</name>\n"
      << "    <desc>" << Xml(description) << "</desc>\n";
  if (!points.empty()) {
    // Each limit starts at the opposite end of its range, so the first point replaces all four.
    // The longitudes are the written ones, so a point at 180 counts as -180 here too.
    double minLat = 90, maxLat = -90, minLon = 180, maxLon = -180;
    for (const Written& w : points) {
      minLat = std::min(minLat, w.point->latitude);
      maxLat = std::max(maxLat, w.point->latitude);
      minLon = std::min(minLon, w.longitude);
      maxLon = std::max(maxLon, w.longitude);
    }
    out << "    <bounds minlat=\"" << SchemaDecimal(minLat) << "\" minlon=\"" << SchemaDecimal(minLon)
        << "\" maxlat=\"" << SchemaDecimal(maxLat) << "\" maxlon=\"" << SchemaDecimal(maxLon) << "\"/>\n";
  }
  out << "  </metadata>\n"
         "  <trk>\n"
      << "    <name>" << Xml(request.title) << "</name>\n"
      << "    <trkseg>\n";
  for (const Written& w : points) {
    const TrackPoint& p = *w.point;
    out << "      <trkpt lat=\"" << SchemaDecimal(p.latitude) << "\" lon=\"" << SchemaDecimal(w.longitude) << "\">\n";
    // The schema's order: elevation, time, then the extensions.
    if (HasValue(p.altitude, p.HasAltitude())) out << "        <ele>" << SchemaDecimal(p.altitude) << "</ele>\n";
    if (w.utc) out << "        <time>" << FormatIsoUtc(*w.utc) << "</time>\n";
    if (HasValue(p.speed, p.HasSpeed())) {
      // The point's speed is in km/h and the extension takes metres per second: 36 is written as
      // 10.
      out << "        <extensions>\n"
             "          <gpxtpx:TrackPointExtension>\n"
          << "            <gpxtpx:speed>" << SchemaDecimal(p.speed / kKilometresPerHourPerMetrePerSecond)
          << "</gpxtpx:speed>\n"
             "          </gpxtpx:TrackPointExtension>\n"
             "        </extensions>\n";
    }
    out << "      </trkpt>\n";
  }
  out << "    </trkseg>\n"
         "  </trk>\n"
         "</gpx>\n";
}

// "lon,lat[,alt]"
std::string KmlPosition(const TrackPoint& p, bool altitude) {
  // Longitude comes first, the reverse of the attribute order in WriteGpx. Pass altitude as true
  // only for a point that has one, since the value is not checked here.
  std::string s = ShortestDecimal(p.longitude) + "," + ShortestDecimal(p.latitude);
  if (altitude) s += "," + ShortestDecimal(p.altitude);
  return s;
}

// True for an empty list as well; both callers ask with two or more points.
bool EveryAltitude(const std::vector<Written>& points) {
  return std::all_of(points.begin(), points.end(),
                     [](const Written& w) { return HasValue(w.point->altitude, w.point->HasAltitude()); });
}

void WriteKml(Out& out, const std::vector<Written>& points, const TrackExportRequest& request,
              const std::string& description) {
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n"
         "  <Document>\n"
      << "    <name>" << Xml(request.title) << "</name>\n"
      << "    <description>" << Xml(description) << "</description>\n";
  // A line needs two positions; its altitudes count only when every point has one.
  if (points.size() >= 2) {
    const bool altitudes = EveryAltitude(points);
    out << "    <Placemark>\n"
        << "      <name>" << Xml(request.title) << "</name>\n"
        << "      <LineString>\n";
    // KML ignores altitudes in its default mode, clampToGround, so the line must declare them
    // absolute. The reader in track_file.cpp applies the same rule.
    if (altitudes) out << "        <altitudeMode>absolute</altitudeMode>\n";
    out << "        <coordinates>\n";
    for (const Written& w : points) out << "          " << KmlPosition(*w.point, altitudes) << "\n";
    out << "        </coordinates>\n"
           "      </LineString>\n"
           "    </Placemark>\n";
  }
  out << "    <Folder>\n"
         "      <name>points</name>\n";
  // Altitude is judged point by point here, so a point keeps its own even when the line above had
  // to go without. DecodeTrackFile takes points from lines and skips these placemarks, so a file
  // read back does not count them twice.
  for (const Written& w : points) {
    const TrackPoint& p = *w.point;
    const bool altitude = HasValue(p.altitude, p.HasAltitude());
    out << "      <Placemark>\n";
    if (w.utc) out << "        <TimeStamp><when>" << FormatIsoUtc(*w.utc) << "</when></TimeStamp>\n";
    if (HasValue(p.speed, p.HasSpeed())) {
      out << "        <ExtendedData><Data name=\"speed\"><value>"
          << ShortestDecimal(p.speed / kKilometresPerHourPerMetrePerSecond) << "</value></Data></ExtendedData>\n";
    }
    out << "        <Point>";
    if (altitude) out << "<altitudeMode>absolute</altitudeMode>";
    out << "<coordinates>" << KmlPosition(p, altitude) << "</coordinates></Point>\n"
        << "      </Placemark>\n";
  }
  out << "    </Folder>\n"
         "  </Document>\n"
         "</kml>\n";
}

// GeoJSON also puts longitude first. As in KmlPosition, the caller vouches for the altitude.
std::string JsonPosition(const TrackPoint& p, bool altitude) {
  std::string s = "[" + ShortestDecimal(p.longitude) + ", " + ShortestDecimal(p.latitude);
  if (altitude) s += ", " + ShortestDecimal(p.altitude);
  return s + "]";
}

void WriteGeoJson(Out& out, const std::vector<Written>& points, const TrackExportRequest& request,
                  const std::string& description) {
  out << "{\n"
         "\"type\": \"FeatureCollection\",\n"
      << "\"name\": " << Json(request.title) << ",\n"
      << "\"description\": " << Json(description) << ",\n"
      << "\"features\": [";
  bool first = true;
  // Writes the separator before a feature, not after it, so the array gets no trailing comma
  // whether or not the line feature was written.
  const auto next = [&] {
    out << (first ? "\n" : ",\n");
    first = false;
  };
  // A GeoJSON LineString needs at least two positions; a single point is written as a Point
  // feature alone.
  if (points.size() >= 2) {
    const bool altitudes = EveryAltitude(points);
    next();
    out << "{\"type\": \"Feature\", \"properties\": {\"name\": " << Json(request.title)
        << "}, \"geometry\": {\"type\": \"LineString\", \"coordinates\": [";
    for (std::size_t i = 0; i < points.size(); ++i) {
      out << (i == 0 ? "" : ", ") << JsonPosition(*points[i].point, altitudes);
    }
    out << "]}}";
  }
  for (const Written& w : points) {
    const TrackPoint& p = *w.point;
    const bool altitude = HasValue(p.altitude, p.HasAltitude());
    next();
    // The time is a JSON string and goes through Json for its quotes, while elevation and speed
    // are bare numbers. The keys are present in each feature, with null for a missing value.
    out << "{\"type\": \"Feature\", \"properties\": {\"time\": " << (w.utc ? Json(FormatIsoUtc(*w.utc)) : "null")
        << ", \"ele\": " << (altitude ? ShortestDecimal(p.altitude) : "null") << ", \"speed\": "
        << (HasValue(p.speed, p.HasSpeed()) ? ShortestDecimal(p.speed / kKilometresPerHourPerMetrePerSecond) : "null")
        << "}, \"geometry\": {\"type\": \"Point\", \"coordinates\": " << JsonPosition(p, altitude) << "}}";
  }
  out << "\n]\n}\n";
}

}  // namespace

std::optional<TrackFileFormat> TrackFileFormatFor(const fs::path& path) {
  // Only the last ending counts: a.gpx.json is GeoJSON.
  const std::string ending = common::FoldAscii(path.extension().string());
  if (ending == ".gpx") return TrackFileFormat::kGpx;
  if (ending == ".kml") return TrackFileFormat::kKml;
  if (ending == ".geojson" || ending == ".json") return TrackFileFormat::kGeoJson;
  return std::nullopt;
}

std::string_view TrackFileFormatName(TrackFileFormat format) {
  switch (format) {
    case TrackFileFormat::kGpx: return "GPX";
    case TrackFileFormat::kKml: return "KML";
    case TrackFileFormat::kGeoJson: return "GeoJSON";
  }
  // Reached only by a value outside the enumerators. Without a default case, a compiler can warn
  // when a new format is not handled.
  return {};
}

std::string ShortestDecimal(double value) {
  // The longest fixed form of a double is some 330 characters (5e-324).
  char buffer[400];
  // Without a precision to_chars picks the fewest digits that read back exactly, and the fixed
  // form rules out an exponent: 1e-7 gives 0.0000001. The buffer holds any double, so the error
  // code needs no check. No terminator is written, hence the string built from two pointers.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return std::string(buffer, result.ptr);
}

std::string SchemaDecimal(double value) {
  constexpr int kMaxDigits = 24;
  std::string text = ShortestDecimal(value);
  const std::size_t point = text.find('.');
  // Without a point there is no fraction to shorten.
  if (point == std::string::npos) return text;
  const std::size_t sign = text[0] == '-' ? 1 : 0;
  const std::string_view whole = std::string_view(text).substr(sign, point - sign);
  const std::size_t leading = whole.find_first_not_of('0');
  // Leading zeros of the whole part are not counted, but zeros after the point are: 0.05 has 0 + 2
  // digits.
  const int wholeDigits = leading == std::string_view::npos ? 0 : static_cast<int>(whole.size() - leading);
  const int fractionDigits = static_cast<int>(text.size() - point - 1);
  if (wholeDigits + fractionDigits <= kMaxDigits) return text;
  char buffer[400];
  // Formats the double again instead of cutting the text, so the last digit is rounded. With two
  // whole digits, 22 places remain after the point.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                                    std::max(0, kMaxDigits - wholeDigits));
  text.assign(buffer, result.ptr);
  // The rounding's trailing zeros say nothing.
  if (text.find('.') != std::string::npos) {
    // Only done when there is a point; otherwise 100 would shrink to 1. For 5e-324 the text is 0.
    // with 24 zeros, which becomes "0." and then "0".
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
  }
  return text;
}

TrackExportSummary WriteTrackText(std::span<const TrackPoint> points, const ClockZone& zone,
                                  const TrackExportRequest& request,
                                  const std::function<void(std::string_view)>& sink) {
  TrackExportSummary summary;
  std::vector<Written> written;
  written.reserve(points.size());
  // The zone is named at the top of the file, so the offsets of all points
  // are known before the first is written.
  std::map<int, std::string> offsets;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const TrackPoint& p = points[i];
    if (!HasPosition(p)) {
      // The increment comes after the comparison, so the index is stored for the first dropped
      // point alone. When leftOut is 0, firstLeftOut says nothing.
      if (summary.leftOut++ == 0) summary.firstLeftOut = i;
      continue;
    }
    Written w{&p, p.longitude, PalmTimeToUtc(p.time, zone)};
    if (request.format == TrackFileFormat::kGpx && w.longitude == 180.0) w.longitude = -180.0;
    if (w.utc) {
      // Keyed by the offset in seconds, so a track that crosses a clock change collects both
      // offsets, and the first abbreviation seen for each is kept.
      const ZoneOffset offset = zone.OffsetForLocal(PalmClockAsUnixLocal(p.time));
      offsets.emplace(offset.seconds, offset.abbreviation);
    }
    written.push_back(w);
  }
  summary.written = written.size();
  summary.zone = DescribeZone(zone, offsets);
  const std::string description = Description(request, written.size(), summary.zone);
  Out out(sink);
  switch (request.format) {
    case TrackFileFormat::kGpx: WriteGpx(out, written, request, description); break;
    case TrackFileFormat::kKml: WriteKml(out, written, request, description); break;
    case TrackFileFormat::kGeoJson: WriteGeoJson(out, written, request, description); break;
  }
  // Sends the rest, which is usually shorter than a chunk; without this call the end of the text
  // would be lost.
  out.Flush();
  return summary;
}

std::string TrackText(std::span<const TrackPoint> points, const ClockZone& zone, const TrackExportRequest& request) {
  std::string text;
  WriteTrackText(points, zone, request, [&text](std::string_view piece) { text.append(piece); });
  return text;
}

TrackExportSummary WriteTrackFile(const fs::path& path, std::span<const TrackPoint> points, const ClockZone& zone,
                                  const TrackExportRequest& request) {
  common::SafeOutputFile out(path);
  const TrackExportSummary summary = WriteTrackText(points, zone, request, [&out](std::string_view piece) {
    out.Write(std::span(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()));
  });
  // Reached only when no write has thrown, so an incomplete text is not committed.
  out.Commit();
  return summary;
}

}  // namespace tessel
