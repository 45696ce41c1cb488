/*
 * Checks the track command, which turns a track log into GPX, KML and GeoJSON. The fixture writes
 * a small log into a temporary folder, the tests hand RunTrack an argument list, and then compare
 * the exit code, both output texts and the files left behind. The expected exit codes are 0 for
 * success, 1 for a file that cannot be read or written, and 2 for a wrong command line. The last
 * test starts the built program through a shell instead and validates its GPX against a schema.
 */
#include "tessel/cli/track_command.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/cli_call.h"
#include "tests/support/handheld_track_log.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_files.h"

namespace tessel::cli {
namespace {

namespace fs = std::filesystem;
using testsupport::CallCli;
using testsupport::CliResult;
using testsupport::HandheldClock;

CliResult Track(const std::vector<std::string>& args) { return CallCli(RunTrack, args); }

// Sets TZ for one test and puts the old value back.
class ZoneScope {
 public:
  // The old value is copied into a string before setenv runs, because the pointer from getenv may
  // not survive a change of the environment. tzset then makes the C library take up the new zone.
  explicit ZoneScope(const char* tz) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~ZoneScope() {
    if (old_) {
      ::setenv("TZ", old_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  // Empty when TZ was not set at all. That differs from TZ set to an empty string, so the
  // destructor unsets the variable in the first case and writes the old text back in the second.
  std::optional<std::string> old_;
};

class TrackCommand : public ::testing::Test {
 protected:
  // A winter morning and a summer evening, and a point without a time.
  fs::path Log() {
    // Each point holds its time, latitude, longitude, altitude and speed. The second has neither
    // altitude nor speed, and the third has 0 as its time. Every call writes walk.pdb again, and
    // the tests below compare against these exact values.
    return testsupport::WriteHandheldTrackLog(
        dir_ / "walk.pdb", {{HandheldClock(2024, 2, 29, 9, 0, 0), 35.5, 139.75, 12.5, 36.0},
                            {HandheldClock(2024, 7, 1, 21, 30, 0), 52.5, 13.375, {}, {}},
                            {0, -33.25, -70.5, 500.0, 0.0}});
  }
  std::string Path(const char* name) const { return (dir_ / name).string(); }

  testsupport::TempFolder dir_;
};

TEST_F(TrackCommand, WritesEachFormatAskedForWithTheTimesAtTheOffsetGiven) {
  const CliResult r = Track({Log().string(), "--gpx", Path("walk.gpx"), "--kml", Path("walk.kml"), "--geojson",
                             Path("walk.geojson"), "--utc-offset", "+09:00"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, Path("walk.gpx") + ": 3 points as GPX, times in UTC from UTC+09:00\n" + Path("walk.kml") +
                       ": 3 points as KML, times in UTC from UTC+09:00\n" + Path("walk.geojson") +
                       ": 3 points as GeoJSON, times in UTC from UTC+09:00\n");
  const std::string gpx = testsupport::ReadText(dir_ / "walk.gpx");
  // At +09:00, 09:00 on 29 February becomes 00:00Z and 21:30 on 1 July becomes 12:30Z. The speed
  // of 36 km/h comes out as 10 m/s. In the last part the extensions follow the elevation directly,
  // which proves that the point without a time gets no time element.
  for (const char* part : {"<name>walk</name>", "Orvanta2 track log walk.pdb, 3 points.", "local time in UTC+09:00.",
                           "<trkpt lat=\"35.5\" lon=\"139.75\">\n        <ele>12.5</ele>\n"
                           "        <time>2024-02-29T00:00:00Z</time>",
                           "<gpxtpx:speed>10</gpxtpx:speed>", "<time>2024-07-01T12:30:00Z</time>",
                           "<trkpt lat=\"-33.25\" lon=\"-70.5\">\n        <ele>500</ele>\n        <extensions>"}) {
    EXPECT_NE(gpx.find(part), std::string::npos) << part << " in\n" << gpx;
  }
  EXPECT_NE(testsupport::ReadText(dir_ / "walk.kml").find("<when>2024-07-01T12:30:00Z</when>"), std::string::npos);
  // Absent altitude and speed must appear as null, not as 0, which would be a real reading.
  EXPECT_NE(testsupport::ReadText(dir_ / "walk.geojson").find("\"time\": \"2024-07-01T12:30:00Z\", \"ele\": null, \"speed\": null"),
            std::string::npos);
}

TEST_F(TrackCommand, TheComputersZoneGivesEachDateItsOwnOffsetAndIsNamed) {
  if (!fs::exists("/usr/share/zoneinfo/Europe/Berlin")) GTEST_SKIP() << "no time zone data on this machine";
  const ZoneScope berlin("Europe/Berlin");
  // Without --utc-offset the zone set by ZoneScope counts. Winter is one hour ahead of UTC, so
  // 09:00 gives 08:00Z; summer is two hours ahead, so 21:30 gives 19:30Z. One fixed offset for the
  // whole log would get one of them wrong.
  const CliResult r = Track({Log().string(), "--gpx", Path("walk.gpx")});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string gpx = testsupport::ReadText(dir_ / "walk.gpx");
  for (const char* part : {"local time in Europe/Berlin (CET UTC+01:00, CEST UTC+02:00).",
                           "<time>2024-02-29T08:00:00Z</time>", "<time>2024-07-01T19:30:00Z</time>"}) {
    EXPECT_NE(gpx.find(part), std::string::npos) << part << " in\n" << gpx;
  }
}

TEST_F(TrackCommand, ReadsGpxAndKmlTooAndReplacesAFileOnlyWhenTheNewOneIsComplete) {
  ASSERT_EQ(Track({Log().string(), "--gpx", Path("walk.gpx"), "--utc-offset", "-03:30"}).code, 0);
  std::ofstream(dir_ / "again.kml") << "the earlier file";
  // The input is now the GPX just written, whose times are already in UTC. 09:00 at -03:30 was
  // stored as 12:30Z and must stay so; applying the offset a second time would give 16:00Z.
  const CliResult r = Track({Path("walk.gpx"), "--kml", Path("again.kml"), "--utc-offset", "-03:30"});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string kml = testsupport::ReadText(dir_ / "again.kml");
  EXPECT_NE(kml.find("<when>2024-02-29T12:30:00Z</when>"), std::string::npos) << kml;
  EXPECT_NE(kml.find("139.75,35.5,12.5"), std::string::npos) << kml;

  // One output cannot be written: the others are, and the exit says so.
  const CliResult failed = Track({Log().string(), "--gpx", Path("no/such/folder/x.gpx"), "--geojson", Path("ok.geojson")});
  EXPECT_EQ(failed.code, 1);
  EXPECT_NE(failed.err.find(Path("no/such/folder/x.gpx") + ": "), std::string::npos) << failed.err;
  EXPECT_TRUE(fs::exists(dir_ / "ok.geojson"));
  // A missing output folder is an error and is not created on the way.
  EXPECT_FALSE(fs::exists(dir_ / "no"));
}

TEST_F(TrackCommand, PointsNoFileCanHoldAreLeftOutAndSaidSo) {
  // Latitude 95 makes the second point impossible. The other two are still written and the exit
  // code stays 0, with the loss reported on the error output. Points are counted from 1 in that
  // message.
  testsupport::WriteHandheldTrackLog(dir_ / "odd.pdb", {{1, 35, 139, {}, {}}, {2, 95, 139, {}, {}}, {3, 1, 2, {}, {}}});
  const CliResult r = Track({Path("odd.pdb"), "--gpx", Path("odd.gpx"), "--utc-offset", "Z"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find(": 2 points as GPX"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "tessel-cli: " + Path("odd.gpx") +
                       ": 1 point left out: a latitude beyond 90 or a longitude beyond 180 degrees (the first is point "
                       "2 of the log)\n");
}

TEST_F(TrackCommand, RefusedLogsNameTheFileAndWhy) {
  std::ofstream(dir_ / "memo.pdb") << std::string(78, '\0');
  std::ofstream(dir_ / "bad.gpx") << "<gpx><trk><trkseg>\n<trkpt lat='1'/></trkseg></trk></gpx>";
  const struct {
    std::string file;
    std::string err;
  } cases[] = {
      {Path("memo.pdb"), ": not a track log: the database is not named TrackLogDB\n"},
      {Path("bad.gpx"), ": line 2: <trkpt> without a longitude\n"},
      {Path("missing.pdb"), ": "},
  };
  for (const auto& c : cases) {
    const CliResult r = Track({c.file, "--gpx", Path("out.gpx")});
    EXPECT_EQ(r.code, 1) << c.file;
    // rfind with position 0 matches only at the start, so the text must begin this way but may go
    // on. The row for the missing file relies on this, as it leaves the reason open.
    EXPECT_EQ(r.err.rfind("tessel-cli: " + c.file + c.err, 0), 0u) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "out.gpx"));
  }
}

TEST_F(TrackCommand, UsageErrors) {
  // A log that really exists, so a refusal comes from the arguments and not from an unreadable
  // file.
  const std::string log = Log().string();
  const struct {
    std::vector<std::string> args;
    const char* problem;
  } cases[] = {
      {{}, "no track log named"},
      {{log}, "no output: name one with --gpx, --kml or --geojson"},
      {{log, "--gpx"}, "--gpx needs a file name"},
      {{log, "--kml", ""}, "--kml needs a file name"},
      {{log, "--gpx", "a.gpx", "--utc-offset"}, "--utc-offset needs a value such as +09:00"},
      {{log, "--gpx", "a.gpx", "--utc-offset", "9"}, "--utc-offset '9' is no offset"},
      {{log, "--gpx", "a.gpx", "--utc-offset", "+15:00"}, "--utc-offset '+15:00' is no offset"},
      {{log, log, "--gpx", "a.gpx"}, "one track log at a time"},
      {{log, "--shp", "a.shp"}, "unknown option '--shp'"},
  };
  for (const auto& c : cases) {
    const CliResult r = Track(c.args);
    EXPECT_EQ(r.code, 2) << c.problem;
    EXPECT_EQ(r.err.rfind(std::string("tessel-cli track: ") + c.problem, 0), 0u) << r.err;
    EXPECT_NE(r.err.find("Usage: tessel-cli track FILE"), std::string::npos);
  }
  // Help that was asked for goes to the normal output with code 0, while the same usage text after
  // a mistake goes to the error output with code 2.
  const CliResult help = Track({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.out.rfind("Usage: tessel-cli track FILE", 0), 0u);
}

// The program itself, as a user runs it.
TEST_F(TrackCommand, TheProgramWritesAValidGpxFile) {
  // The quotes keep paths with spaces whole in the shell, and 2>&1 brings error messages into the
  // pipe, so a failed run shows its reason.
  const std::string command = "'" + std::string(TESSEL_CLI_PROGRAM) + "' track '" + Log().string() + "' --gpx '" +
                              Path("walk.gpx") + "' --utc-offset +09:00 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[1024];
  std::string out;
  // Reads to the end before pclose; closing earlier could end the program by SIGPIPE while it is
  // still writing.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int status = ::pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  const std::string schema = std::string(TESSEL_TEST_DATA) + "/gpx/gpx.xsd";
  // --nonet keeps xmllint from fetching anything over the network. Its messages are discarded, so
  // a failure here may also mean that xmllint is not installed.
  const std::string validate = "xmllint --noout --nonet --schema '" + schema + "' '" + Path("walk.gpx") + "' 2>/dev/null";
  EXPECT_EQ(std::system(validate.c_str()), 0);
}

}  // namespace
}  // namespace tessel::cli
