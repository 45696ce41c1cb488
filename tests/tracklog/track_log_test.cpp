/*
 * Builds track log databases byte by byte and checks what the decoder, the file reader and
 * TrackLog make of them. Join, Header, Entry and the record helpers assemble the bytes. The
 * DecodeTrackLog tests and the record cutting suite pass them straight to the decoder, while the
 * TrackLogFile fixtures write them to a temporary folder and load them through LoadTrackLog,
 * recording the prompts shown. Inputs that could block or use much memory are loaded in a child
 * process under a time limit. The last tests cover the log, the availability marks of a point and
 * the time of day.
 */
#include "tessel/tracklog/track_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "common/file_error.h"
#include "tests/support/bounded_child.h"
#include "tests/support/recording_prompts.h"
#include "tests/support/temp_folder.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Status = TrackLogDecode::Status;

// The prompt texts are compared in full, so these must equal what LoadTrackLog shows. In the cases
// below the first covers paths that cannot be read and files whose header, record list or records
// are cut short, the second a wrong database name, the third a count of zero.
constexpr char kReadError[] = "ファイル読み込みエラー";
constexpr char kNotTrackLog[] = "指定されたファイルはトラックログデータではありません";
constexpr char kNoRecords[] = "トラックログデータはありません";

// Concatenates the parts in the order given, so a part's offset in the file is the summed size of
// the parts before it.
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The 78-byte database header: the name field as given (padded with NULs to
// 32 bytes), type "DATA" and creator "Trak" where a Palm database keeps them,
// and the record count as its two big-endian bytes.
Bytes Header(std::string_view name, std::uint8_t countHigh, std::uint8_t countLow) {
  // The zero fill supplies the NULs after a short name. A name of 32 bytes fills the field and
  // leaves no NUL, and a longer one would run on into the bytes after it.
  Bytes b(78, 0);
  std::copy(name.begin(), name.end(), b.begin());
  const std::string_view typeCreator = "DATATrak";
  std::copy(typeCreator.begin(), typeCreator.end(), b.begin() + 60);
  b[76] = countHigh;
  b[77] = countLow;
  return b;
}

// A record-list entry: the data offset as four big-endian bytes, then the
// attributes and a unique ID that nothing reads.
Bytes Entry(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
  return {b0, b1, b2, b3, 0x40, 0x12, 0x34, 0x56};
}

// The length is given because a view made from the literal alone would stop at the NUL. With 11
// the ten letters and their NUL are both copied into the header.
constexpr std::string_view kName{"TrackLogDB\0", 11};

// One whole record of 38 bytes.
const Bytes kRecord = {
    0x01, 0x02, 0x03, 0x04,                          // time 16909060
    0x40, 0x41, 0x8F, 0xCD, 0x6E, 0x9B, 0x9C, 0xB2,  // latitude 35.123456789
    0x40, 0x61, 0x7F, 0x9A, 0xDD, 0x3C, 0x0E, 0x57,  // longitude 139.987654321
    'N',  'E',                                       // hemispheres
    0x40, 0x93, 0x4A, 0x45, 0x6D, 0x5C, 0xFA, 0xAD,  // altitude 1234.5678
    0x40, 0x4C, 0x63, 0xD7, 0x0A, 0x3D, 0x70, 0xA4,  // speed 56.78
};
// The values encoded in kRecord, in the order time, latitude, longitude, altitude, speed. Both
// hemisphere letters are the positive ones, so no sign changes.
const TrackPoint kRecordPoint{16909060, 35.123456789, 139.987654321, 1234.5678, 56.78};

// A record with the given time byte, latitude 35.5, longitude 139.75 and
// hemispheres, without altitude and speed.
Bytes ShortRecord(std::uint8_t time, std::uint8_t latHemisphere, std::uint8_t lonHemisphere) {
  // 22 bytes: 4 of time, 8 each of latitude and longitude, and 2 hemisphere letters. Both
  // coordinates are exact in binary, so the tests can compare them with ==.
  return {0x00, 0x00, 0x00, time,                           //
          0x40, 0x41, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00,   // 35.5
          0x40, 0x61, 0x78, 0x00, 0x00, 0x00, 0x00, 0x00,   // 139.75
          latHemisphere, lonHemisphere};
}

// Header, one entry pointing at byte 86, and the record there.
Bytes OneRecordFile(const Bytes& record) {
  // The header takes 78 bytes and the entry 8, which puts the record at 86.
  return Join({Header(kName, 0, 1), Entry(0, 0, 0, 86), record});
}

TEST(DecodeTrackLog, TakesEveryFieldFromItsPlace) {
  const TrackLogDecode d = DecodeTrackLog(OneRecordFile(kRecord));
  ASSERT_EQ(d.status, Status::kOk);
  ASSERT_EQ(d.points.size(), 1u);
  // Exact: the eight bytes become the double without any arithmetic.
  EXPECT_EQ(d.points[0], kRecordPoint);
}

// One pair of hemisphere bytes with the signed coordinates it must give. The stream operator lets
// a failing case print its name instead of its raw bytes.
struct HemisphereCase {
  const char* name;
  std::uint8_t latHemisphere;
  std::uint8_t lonHemisphere;
  double latitude;
  double longitude;
  friend std::ostream& operator<<(std::ostream& os, const HemisphereCase& c) { return os << c.name; }
};

class Hemispheres : public ::testing::TestWithParam<HemisphereCase> {};

// The record holds positive coordinates, and the sign comes from the letters alone: any byte tried
// here other than 'N' negates the latitude, and any other than 'E' the longitude. So 'n' and 'e'
// give -35.5 and -139.75, as zero bytes do.
TEST_P(Hemispheres, OnlyUpperCaseNAndEMeanNorthAndEast) {
  const HemisphereCase& c = GetParam();
  const TrackLogDecode d = DecodeTrackLog(OneRecordFile(ShortRecord(1, c.latHemisphere, c.lonHemisphere)));
  ASSERT_EQ(d.status, Status::kOk);
  ASSERT_EQ(d.points.size(), 1u);
  EXPECT_EQ(d.points[0].latitude, c.latitude);
  EXPECT_EQ(d.points[0].longitude, c.longitude);
}

INSTANTIATE_TEST_SUITE_P(
    Letters, Hemispheres,
    ::testing::Values(HemisphereCase{"NorthEast", 'N', 'E', 35.5, 139.75},
                      HemisphereCase{"SouthWest", 'S', 'W', -35.5, -139.75},
                      HemisphereCase{"NorthWest", 'N', 'W', 35.5, -139.75},
                      HemisphereCase{"SouthEast", 'S', 'E', -35.5, 139.75},
                      HemisphereCase{"LowerCase", 'n', 'e', -35.5, -139.75},
                      HemisphereCase{"LettersSwapped", 'E', 'N', -35.5, -139.75},
                      HemisphereCase{"ZeroBytes", 0, 0, -35.5, -139.75}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DecodeTrackLog, KeepsRecordListOrderWhateverTheOffsets) {
  // The data lie at 110, 132 and 154; the list names them from the last, and
  // its fourth entry repeats the first record.
  const Bytes file = Join({Header(kName, 0, 4), Entry(0, 0, 0, 154), Entry(0, 0, 0, 132), Entry(0, 0, 0, 110),
                           Entry(0, 0, 0, 154), ShortRecord(3, 'N', 'E'), ShortRecord(2, 'S', 'E'),
                           ShortRecord(1, 'N', 'W')});
  const TrackLogDecode d = DecodeTrackLog(file);
  ASSERT_EQ(d.status, Status::kOk);
  ASSERT_EQ(d.points.size(), 4u);
  // The records lie with time 3 at 110, time 2 at 132 and time 1 at 154. Read in list order, 154,
  // 132, 110, 154, they give 1, 2, 3, 1, so sorting by offset or dropping repeats would fail here.
  const std::uint32_t times[] = {1, 2, 3, 1};
  const double latitudes[] = {35.5, -35.5, 35.5, 35.5};
  const double longitudes[] = {-139.75, 139.75, 139.75, -139.75};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(d.points[i].time, times[i]);
    EXPECT_EQ(d.points[i].latitude, latitudes[i]);
    EXPECT_EQ(d.points[i].longitude, longitudes[i]);
  }
}

TEST(DecodeTrackLog, CountsUpTo65535Records) {
  // Every entry points at the one record after the list; a count taken as
  // signed or as a single byte goes wrong here.
  constexpr std::size_t kCount = 65535;
  // 65535 entries of 8 bytes are 524280, and with the header 524358, which is 0x00080046, the
  // offset spelled out in every entry below.
  const std::size_t dataAt = 78 + kCount * 8;  // 0x080046
  Bytes file = Header(kName, 0xFF, 0xFF);
  for (std::size_t i = 0; i < kCount; ++i) {
    const Bytes e = Entry(0x00, 0x08, 0x00, 0x46);
    file.insert(file.end(), e.begin(), e.end());
  }
  // Confirms that the list ends exactly where the entries point, before the shared record is
  // appended there.
  ASSERT_EQ(file.size(), dataAt);
  file.insert(file.end(), kRecord.begin(), kRecord.end());
  const TrackLogDecode d = DecodeTrackLog(file);
  ASSERT_EQ(d.status, Status::kOk);
  ASSERT_EQ(d.points.size(), kCount);
  EXPECT_EQ(d.points.front(), kRecordPoint);
  EXPECT_EQ(d.points.back(), kRecordPoint);
}

// A record length with the status it must give. Altitude and speed matter only when the status is
// kOk, since the test returns before comparing them otherwise.
struct CutCase {
  std::size_t recordBytes;  // bytes of the record before the file ends
  Status status;
  double altitude;
  double speed;
  friend std::ostream& operator<<(std::ostream& os, const CutCase& c) { return os << c.recordBytes << " bytes"; }
};

class RecordCutByTheEnd : public ::testing::TestWithParam<CutCase> {};

TEST_P(RecordCutByTheEnd, LosesAltitudeAndSpeedButNeverThePosition) {
  const CutCase& c = GetParam();
  Bytes record = kRecord;
  // Shortens the record, or for the 40-byte case appends two bytes of 0x7F, which must not affect
  // the result.
  record.resize(c.recordBytes, 0x7F);
  const TrackLogDecode d = DecodeTrackLog(OneRecordFile(record));
  ASSERT_EQ(d.status, c.status);
  // A refused file must not hand back points along with its status.
  if (c.status != Status::kOk) {
    EXPECT_TRUE(d.points.empty());
    return;
  }
  ASSERT_EQ(d.points.size(), 1u);
  EXPECT_EQ(d.points[0].time, kRecordPoint.time);
  EXPECT_EQ(d.points[0].latitude, kRecordPoint.latitude);
  EXPECT_EQ(d.points[0].longitude, kRecordPoint.longitude);
  EXPECT_EQ(d.points[0].altitude, c.altitude);
  EXPECT_EQ(d.points[0].speed, c.speed);
}

// The lengths sit on both sides of each boundary. Position and hemispheres end at 4 + 8 + 8 + 2 =
// 22, altitude at 30 and speed at 38. At 21 the file is refused; at 29 seven altitude bytes are
// present but the value is still the mark -99999.0; at 37 the altitude is kept and the speed is
// -1.0.
INSTANTIATE_TEST_SUITE_P(Lengths, RecordCutByTheEnd,
                         ::testing::Values(CutCase{0, Status::kRecordBeyondEnd, 0, 0},
                                           CutCase{20, Status::kRecordBeyondEnd, 0, 0},
                                           CutCase{21, Status::kRecordBeyondEnd, 0, 0},
                                           CutCase{22, Status::kOk, -99999.0, -1.0},
                                           CutCase{29, Status::kOk, -99999.0, -1.0},
                                           CutCase{30, Status::kOk, 1234.5678, -1.0},
                                           CutCase{37, Status::kOk, 1234.5678, -1.0},
                                           CutCase{38, Status::kOk, 1234.5678, 56.78},
                                           CutCase{40, Status::kOk, 1234.5678, 56.78}));

// Gives each test its own temporary folder and the helpers to write a file, fill a log and check a
// refusal.
class TrackLogFile : public ::testing::Test {
 protected:
  // The stream is a temporary, so it is flushed and closed at the end of its statement, before the
  // path is returned and the file is read back. Writing to the same name again replaces the file.
  fs::path Write(const Bytes& bytes, const std::string& name = "track.pdb") {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p;
  }

  // Leaves `log` holding the one point of kRecord.
  void LoadGood(TrackLog& log) {
    // The ASSERT macros return from this helper only, not from the test that called it. The file
    // gets its own name, good.pdb, so it does not overwrite the default track.pdb.
    testsupport::RecordingPrompts prompts;
    ASSERT_EQ(log.LoadTrackLog(Write(OneRecordFile(kRecord), "good.pdb"), prompts), 0);
    ASSERT_EQ(log.count(), 1);
    ASSERT_TRUE(prompts.Entries().empty());
  }

  // A refusal is a return of -1, exactly one prompt with the given text and no icon, and an empty
  // log. Called after LoadGood, it also shows that the points loaded earlier are gone.
  void ExpectRefused(TrackLog& log, const fs::path& path, const char* message) {
    testsupport::RecordingPrompts prompts;
    EXPECT_EQ(log.LoadTrackLog(path, prompts), -1);
    using Entry = testsupport::RecordingPrompts::Entry;
    using Kind = testsupport::RecordingPrompts::Kind;
    // The extra parentheses keep the commas inside the braces from being taken as separate macro
    // arguments.
    EXPECT_EQ(prompts.Entries(), (std::vector<Entry>{{Kind::kShow, message, common::PromptIcon::kNone}}));
    EXPECT_EQ(log.count(), 0);
    EXPECT_TRUE(log.points().empty());
  }

  // Must stay declared before dir_, whose initialiser calls Path() on it; members are initialised
  // in the order of declaration.
  testsupport::TempFolder folder_;
  const fs::path& dir_ = folder_.Path();
};

TEST_F(TrackLogFile, NameAndNulSufficeWhateverTypeCreatorAndRestOfField) {
  // Garbage after the NUL of the name, and type and creator of no known
  // program.
  Bytes header = Header(std::string_view("TrackLogDB\0#garbage#", 20), 0, 1);
  // Eight bytes with no NUL among them, so the view takes them all and they replace the type and
  // creator at 60 to 67.
  const std::string_view typeCreator = "zzzz\x01\x02\x03\x04";
  std::copy(typeCreator.begin(), typeCreator.end(), header.begin() + 60);
  header[32] = 0xFF;  // attributes
  TrackLog log;
  testsupport::RecordingPrompts prompts;
  ASSERT_EQ(log.LoadTrackLog(Write(Join({header, Entry(0, 0, 0, 86), kRecord})), prompts), 0);
  EXPECT_TRUE(prompts.Entries().empty());
  ASSERT_EQ(log.count(), 1);
  EXPECT_EQ(log.points()[0], kRecordPoint);
}

TEST_F(TrackLogFile, ReadsARecordFarIntoTheFile) {
  // The record lies at 0x180000, beyond the first megabyte of the file.
  Bytes file = Join({Header(kName, 0, 1), Entry(0x00, 0x18, 0x00, 0x00)});
  // Fills everything from byte 86 up to the record with 0xEE, so a read from the wrong place
  // cannot yield the expected point.
  file.resize(0x180000, 0xEE);
  file.insert(file.end(), kRecord.begin(), kRecord.end());
  TrackLog log;
  testsupport::RecordingPrompts prompts;
  ASSERT_EQ(log.LoadTrackLog(Write(file), prompts), 0);
  ASSERT_EQ(log.count(), 1);
  EXPECT_EQ(log.points()[0], kRecordPoint);
}

struct RefusedCase {
  const char* name;
  Bytes file;
  const char* message;
  friend std::ostream& operator<<(std::ostream& os, const RefusedCase& c) { return os << c.name; }
};

// Takes only the parameter interface, because TrackLogFile already derives from ::testing::Test
// and TestWithParam would bring in that base a second time.
class RefusedFile : public TrackLogFile, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedFile, ShowsOneMessageAndLeavesTheLogEmpty) {
  TrackLog log;
  // Starts from a filled log; with a new one the check for emptiness would pass even if a refused
  // load left old points in place.
  LoadGood(log);
  ExpectRefused(log, Write(GetParam().file), GetParam().message);
}

// Works on its own copy, so the caller's bytes stay whole. The callers only shorten; a larger size
// would pad with zeros.
Bytes Cut(Bytes b, std::size_t size) {
  b.resize(size);
  return b;
}

// The sizes are chosen to fall just short. 77 is one byte less than a header; two entries end at
// 94, so 93 cuts the second; offset 86 equals the size of a file without its record; 256 lies past
// a file of 124 bytes; 0xFFFFFFFF would wrap if a length were added in 32 bits.
// NoRecordsAndWrongName shows that the name is judged before the count, and SecondRecordBeyondEnd
// that one good record does not save the file.
INSTANTIATE_TEST_SUITE_P(
    Malformed, RefusedFile,
    ::testing::Values(
        RefusedCase{"Empty", {}, kReadError},
        RefusedCase{"EndsInsideHeader", Cut(OneRecordFile(kRecord), 77), kReadError},
        RefusedCase{"NameWithFurtherCharacter", Join({Header("TrackLogDBx", 0, 1), Entry(0, 0, 0, 86), kRecord}),
                    kNotTrackLog},
        RefusedCase{"NameWithoutNul",
                    Join({Header("TrackLogDBTrackLogDBTrackLogDB!!", 0, 1), Entry(0, 0, 0, 86), kRecord}),
                    kNotTrackLog},
        RefusedCase{"NamePrefix", Join({Header("TrackLog", 0, 1), Entry(0, 0, 0, 86), kRecord}), kNotTrackLog},
        RefusedCase{"NameLowerCase", Join({Header("tracklogdb", 0, 1), Entry(0, 0, 0, 86), kRecord}),
                    kNotTrackLog},
        RefusedCase{"NoRecords", Header(kName, 0, 0), kNoRecords},
        RefusedCase{"NoRecordsAndWrongName", Header("MemoDB", 0, 0), kNotTrackLog},
        RefusedCase{"HeaderOnly", Header(kName, 0, 1), kReadError},
        RefusedCase{"RecordListCutShort",
                    Cut(Join({Header(kName, 0, 2), Entry(0, 0, 0, 94), Entry(0, 0, 0, 94), kRecord}), 93),
                    kReadError},
        RefusedCase{"RecordAtEndOfFile", Join({Header(kName, 0, 1), Entry(0, 0, 0, 86)}), kReadError},
        RefusedCase{"RecordBeyondEnd", Join({Header(kName, 0, 1), Entry(0, 0, 1, 0), kRecord}), kReadError},
        RefusedCase{"RecordAtLargestOffset", Join({Header(kName, 0, 1), Entry(0xFF, 0xFF, 0xFF, 0xFF), kRecord}),
                    kReadError},
        RefusedCase{"RecordCutInsideHemispheres", Cut(OneRecordFile(kRecord), 86 + 21), kReadError},
        RefusedCase{"SecondRecordBeyondEnd",
                    Join({Header(kName, 0, 2), Entry(0, 0, 0, 94), Entry(0, 0, 0, 200), kRecord}), kReadError}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TrackLogFile, UnreadablePathAfterAGoodLoadLeavesTheLogEmpty) {
  for (const fs::path& path : {dir_ / "missing.pdb", dir_}) {
    SCOPED_TRACE(path);
    // A new log for each path, filled first, so that each refusal has points to remove.
    TrackLog log;
    LoadGood(log);
    ExpectRefused(log, path, kReadError);
  }
}

// Files that must be refused quickly and cheaply, whatever their headers
// claim; each is loaded in a child that is killed when it takes too long.
struct HostileCase {
  const char* name;
  // Creates the input, in the given folder where it needs one, and returns the path to load.
  std::function<fs::path(const fs::path& dir)> make;
  const char* message;
  friend std::ostream& operator<<(std::ostream& os, const HostileCase& c) { return os << c.name; }
};

// Does the same as the fixture's Write for the case functions, which are handed a folder and have
// no fixture to call.
fs::path WriteBytes(const fs::path& p, const Bytes& bytes) {
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return p;
}

// A 4 KB file of 65535 records, all named at the largest offset.
Bytes FourKilobytesClaimingAll() {
  Bytes file = Header(kName, 0xFF, 0xFF);
  // Stops at the first size of 4096 or more: 78 + 503 * 8 = 4102 bytes. The header still claims
  // 65535 entries, which would need 524358 bytes.
  while (file.size() < 4096) {
    const Bytes e = Entry(0xFF, 0xFF, 0xFF, 0xF0);
    file.insert(file.end(), e.begin(), e.end());
  }
  return file;
}

// 65535 entries that all name one record near the end of 520 KB.
Bytes AllRecordsAtTheEnd() {
  Bytes file = Header(kName, 0xFF, 0xFF);
  const std::size_t at = 78 + 65535 * 8;
  for (int i = 0; i < 65535; ++i) {
    // Splits the offset into big-endian bytes; 524358 becomes 00 08 00 46.
    const Bytes e = Entry(static_cast<std::uint8_t>(at >> 24), static_cast<std::uint8_t>(at >> 16),
                          static_cast<std::uint8_t>(at >> 8), static_cast<std::uint8_t>(at));
    file.insert(file.end(), e.begin(), e.end());
  }
  // Only the time, latitude and longitude are written, 20 bytes, two short of the 22 a position
  // needs. The record list itself is complete, so the refusal has to come from the records.
  file.insert(file.end(), kRecord.begin(), kRecord.begin() + 20);
  return file;
}

class HostileFile : public TrackLogFile, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileFile, IsRefusedInAChildWithinBounds) {
  // Made in the parent, so the file sits in the fixture's folder before the child starts.
  const fs::path path = GetParam().make(dir_);
  const std::string expected = GetParam().message;
  // The outcome comes back as a number, since a gtest failure noted in the child would not reach
  // the parent: 0 for a proper refusal, 10 for a wrong return value or a log with points, 11 for
  // the wrong prompts.
  const testsupport::ChildCost cost = testsupport::RunInChild([&] {
    TrackLog log;
    testsupport::RecordingPrompts prompts;
    if (log.LoadTrackLog(path, prompts) != -1 || log.count() != 0) return 10;
    return prompts.Texts() == std::vector<std::string>{expected} ? 0 : 11;
  }, 10.0);
  EXPECT_TRUE(cost.finished) << cost.Describe();
  if (testsupport::MemoryIsMeasurable()) {
    // The limit is 8 MiB beyond what the child started with, checked only where memory can be
    // measured.
    EXPECT_LT(cost.peakExtraKiB, 8 * 1024) << cost.Describe();
  }
}

// Each input tempts a simple reader to wait or to overspend: a FIFO has no writer, /dev/zero has
// no end, and two headers claim 65535 records that are missing or cut.
INSTANTIATE_TEST_SUITE_P(
    Refused, HostileFile,
    ::testing::Values(
        HostileCase{"Fifo",
                    [](const fs::path& dir) {
                      // Nothing opens the other end, so an ordinary blocking open for reading
                      // would wait here until the time limit.
                      const fs::path p = dir / "fifo.pdb";
                      ::mkfifo(p.c_str(), 0600);
                      return p;
                    },
                    kReadError},
        HostileCase{"Folder", [](const fs::path& dir) { return dir; }, kReadError},
        HostileCase{"Device", [](const fs::path&) { return fs::path("/dev/zero"); }, kReadError},
        HostileCase{"FourKilobytesClaimingEveryRecord",
                    [](const fs::path& dir) { return WriteBytes(dir / "claims.pdb", FourKilobytesClaimingAll()); },
                    kReadError},
        HostileCase{"EveryRecordCutByTheEnd",
                    [](const fs::path& dir) { return WriteBytes(dir / "cut.pdb", AllRecordsAtTheEnd()); },
                    kReadError}),
    [](const auto& info) { return std::string(info.param.name); });

// Where LoadTrackLog shows a prompt, ReadTrackLogFile throws a FileError carrying the kind and the
// path. Bad contents do not throw; they come back as a status, the same one DecodeTrackLog gives
// for those bytes.
TEST_F(TrackLogFile, ReadTrackLogFileNamesWhyAFileIsNoFile) {
  const fs::path fifo = dir_ / "fifo.pdb";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    fs::path path;
    common::FileErrorKind kind;
  } cases[] = {{fifo, common::FileErrorKind::kNotRegular},
               {dir_, common::FileErrorKind::kNotRegular},
               {dir_ / "missing.pdb", common::FileErrorKind::kMissing}};
  for (const auto& c : cases) {
    try {
      ReadTrackLogFile(c.path);
      // Reached only when nothing was thrown, which is itself the failure.
      ADD_FAILURE() << c.path << " was read";
    } catch (const common::FileError& e) {
      EXPECT_EQ(e.Kind(), c.kind) << c.path;
      EXPECT_EQ(e.Path(), c.path);
    }
  }
  // the verdicts on a file are those on its bytes
  for (const Bytes& bytes : {OneRecordFile(kRecord), Cut(OneRecordFile(kRecord), 90), AllRecordsAtTheEnd(),
                             Header(kName, 0, 0), Bytes(10, 0)}) {
    // The inputs are a good file, a record cut after 4 bytes, the list of cut records, a count of
    // zero and ten zero bytes. An exception for any of them would fail the test.
    const TrackLogDecode fromFile = ReadTrackLogFile(Write(bytes));
    const TrackLogDecode fromBytes = DecodeTrackLog(bytes);
    EXPECT_EQ(fromFile.status, fromBytes.status);
    EXPECT_EQ(fromFile.points, fromBytes.points);
  }
}

TEST(TrackLog, ClearTrackLogEmptiesIt) {
  TrackLog log({kRecordPoint, kRecordPoint});
  ASSERT_EQ(log.count(), 2);
  log.ClearTrackLog();
  EXPECT_EQ(log.count(), 0);
  EXPECT_TRUE(log.points().empty());
}

// A value counts as available only above its mark, -99999.0 for altitude and -1.0 for speed, the
// same values a cut record receives. So -1.0 is a valid altitude but no speed, while -0.5 is valid
// for both.
TEST(TrackPoint, NotAvailableAtOrBelowTheMarks) {
  // Every ordered comparison with NaN is false, so "greater than the mark" reports it as missing,
  // whereas "not at or below the mark" would report it as present.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double value;
    bool altitude;
    bool speed;
  };
  const Case cases[] = {{-100000.0, false, false}, {-99999.0, false, false}, {-99998.9, true, false},
                        {-1.0, true, false},        {-0.5, true, true},        {nan, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    TrackPoint p;
    p.altitude = c.value;
    p.speed = c.value;
    EXPECT_EQ(p.HasAltitude(), c.altitude);
    EXPECT_EQ(p.HasSpeed(), c.speed);
  }
}

TEST(TimeOfDay, IsTheRemainderOfADayAndZeroIsNoTime) {
  struct Case {
    std::uint32_t time;
    const char* text;  // nullptr: no time
  };
  // The time is taken modulo 86400. 16909060 leaves 61060 seconds after 195 days, which is
  // 16:57:40. Only a count of 0 means no time; 86400 also leaves 0 but is a real midnight. The
  // largest count checks that the value is treated as unsigned.
  const Case cases[] = {
      {0, nullptr},           {1, "00:00:01"},          {32703, "09:05:03"},
      {86399, "23:59:59"},    {86400, "00:00:00"},      {86400 + 3723, "01:02:03"},
      {16909060, "16:57:40"}, {0xFFFFFFFFu, "06:28:15"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    const auto text = FormatTimeOfDay(c.time);
    if (c.text == nullptr) {
      EXPECT_FALSE(text.has_value());
      EXPECT_FALSE(TrackPointTimeOfDay(c.time).has_value());
    } else {
      ASSERT_TRUE(text.has_value());
      EXPECT_EQ(*text, c.text);
    }
  }
  // Checks the numeric form as well: 32703 = 9 * 3600 + 5 * 60 + 3.
  EXPECT_EQ(TrackPointTimeOfDay(32703), (TimeOfDay{9, 5, 3}));
}

}  // namespace
}  // namespace tessel
