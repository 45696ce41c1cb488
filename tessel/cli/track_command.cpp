#include "tessel/cli/track_command.h"

#include <iostream>
#include <memory>
#include <optional>
#include <utility>

#include "common/file_error.h"
#include "tessel/tracklog/track_export.h"
#include "tessel/tracklog/track_file.h"
#include "tessel/tracklog/track_log.h"
#include "tessel/tracklog/track_time.h"

namespace tessel::cli {

const char* const kTrackUsage =
    "Usage: tessel-cli track FILE (--gpx OUT | --kml OUT | --geojson OUT)...\n"
    "                        [--utc-offset +HH:MM]\n"
    "\n"
    "Writes a track log - the handheld's TrackLogDB (.pdb), or a GPX or KML\n"
    "track - for other programs: every point with its latitude and longitude,\n"
    "its elevation and speed where it has them, and its date and time in UTC.\n"
    "The handheld's clock shows local time: its times are read in the\n"
    "computer's time zone as it was at each date (summer time included), or\n"
    "at the offset given, and the file's metadata names the zone.\n"
    "\n"
    "  --gpx OUT          a GPX 1.1 file: one track, speeds in the Garmin\n"
    "                     TrackPointExtension (m/s)\n"
    "  --kml OUT          a KML file: the track as a line, and a placemark per\n"
    "                     point with its time, elevation and speed (m/s)\n"
    "  --geojson OUT      a GeoJSON file: the line, and a Point feature per\n"
    "                     point with \"time\", \"ele\" and \"speed\" (m/s)\n"
    "  --utc-offset +HH:MM  the offset from UTC the handheld's clock was set\n"
    "                     to, for every date (-03:30, +09:00, ...)\n"
    "\n"
    "An existing OUT is replaced only once the new file is complete. Points\n"
    "whose position no such file can hold are left out, and said so.\n"
    "\n"
    "Exit status: 0 written, 1 the log was refused or a file could not be\n"
    "written, 2 usage error.\n";

namespace {

namespace fs = std::filesystem;

struct Output {
  TrackFileFormat format;
  fs::path path;
};

int Usage(std::ostream& err, const std::string& problem) {
  err << "tessel-cli track: " << problem << "\n\n" << kTrackUsage;
  return 2;
}

// The points of any track log the editor shows, or why there are none.
std::optional<std::vector<TrackPoint>> Load(const fs::path& path, const ClockZone& zone, std::string& problem) {
  if (IsTrackFileName(path)) {
    TrackFileRead read = ReadTrackFile(path, zone);
    if (read.status == TrackFileRead::Status::kOk) return std::move(read.points);
    problem = TrackFileProblem(read);
    return std::nullopt;
  }
  TrackLogDecode decoded = ReadTrackLogFile(path);
  if (decoded.status == TrackLogDecode::Status::kOk) return std::move(decoded.points);
  switch (decoded.status) {
    case TrackLogDecode::Status::kNotTrackLog: problem = "not a track log: the database is not named TrackLogDB"; break;
    case TrackLogDecode::Status::kNoRecords: problem = "the track log holds no points"; break;
    case TrackLogDecode::Status::kTooShort: problem = "not a track log: shorter than a database header"; break;
    case TrackLogDecode::Status::kRecordListBeyondEnd: problem = "the track log's record list runs past its end"; break;
    case TrackLogDecode::Status::kRecordBeyondEnd: problem = "a point of the track log lies past its end"; break;
    case TrackLogDecode::Status::kOk: break;
  }
  return std::nullopt;
}

}  // namespace

int RunTrack(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::optional<fs::path> input;
  std::vector<Output> outputs;
  std::optional<int> offset;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      out << kTrackUsage;
      return 0;
    }
    const auto value = [&]() -> const std::string* { return i + 1 < args.size() ? &args[++i] : nullptr; };
    if (a == "--gpx" || a == "--kml" || a == "--geojson") {
      const std::string* path = value();
      if (path == nullptr || path->empty()) return Usage(err, a + " needs a file name");
      const TrackFileFormat format =
          a == "--gpx" ? TrackFileFormat::kGpx : a == "--kml" ? TrackFileFormat::kKml : TrackFileFormat::kGeoJson;
      outputs.push_back({format, fs::path(*path)});
    } else if (a == "--utc-offset") {
      const std::string* text = value();
      if (text == nullptr) return Usage(err, "--utc-offset needs a value such as +09:00");
      offset = ParseUtcOffset(*text);
      if (!offset) return Usage(err, "--utc-offset '" + *text + "' is no offset from -14:00 to +14:00 such as +09:00");
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      return Usage(err, "unknown option '" + a + "'");
    } else if (input) {
      return Usage(err, "one track log at a time");
    } else {
      input = fs::path(a);
    }
  }
  if (!input) return Usage(err, "no track log named");
  if (outputs.empty()) return Usage(err, "no output: name one with --gpx, --kml or --geojson");

  std::unique_ptr<ClockZone> zone;
  if (offset) {
    zone = std::make_unique<FixedUtcOffset>(*offset);
  } else {
    zone = std::make_unique<ComputerTimeZone>();
  }
  std::vector<TrackPoint> points;
  try {
    std::string problem;
    std::optional<std::vector<TrackPoint>> loaded = Load(*input, *zone, problem);
    if (!loaded) {
      err << "tessel-cli: " << input->string() << ": " << problem << "\n";
      return 1;
    }
    points = std::move(*loaded);
  } catch (const common::FileError& e) {
    err << "tessel-cli: " << input->string() << ": " << e.Reason() << "\n";
    return 1;
  }

  TrackExportRequest request;
  request.title = input->stem().string();
  request.source = input->filename().string();
  int status = 0;
  for (const Output& o : outputs) {
    request.format = o.format;
    try {
      const TrackExportSummary summary = WriteTrackFile(o.path, points, *zone, request);
      out << o.path.string() << ": " << summary.written << (summary.written == 1 ? " point" : " points") << " as "
          << TrackFileFormatName(o.format) << ", times in UTC from " << summary.zone << "\n";
      if (summary.leftOut > 0) {
        err << "tessel-cli: " << o.path.string() << ": " << summary.leftOut
            << (summary.leftOut == 1 ? " point" : " points")
            << " left out: a latitude beyond 90 or a longitude beyond 180 degrees (the first is point "
            << summary.firstLeftOut + 1 << " of the log)\n";
      }
    } catch (const common::FileError& e) {
      err << "tessel-cli: " << o.path.string() << ": " << e.Reason() << "\n";
      status = 1;
    }
  }
  return status;
}

}  // namespace tessel::cli
