// Reading an image while the file system misbehaves: short reads,
// interrupted reads and read errors. This program replaces the C library's
// pread, through which common::InputFile reads every file, with a double
// that follows a fault plan; it is a program of its own so that no other
// test reads through the double.
//
// What must hold: short and interrupted reads change nothing in what any
// reader delivers, and a read error, wherever it strikes, fails the whole
// decode and the row reader with a DecodeError of kind kUnreadable, never
// taken for the end of the file and never a picture.

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <ostream>
#include <string>
#include <vector>

#include "common/file_error.h"
#include "common/input_file.h"
#include "imaging/byte_source.h"
#include "imaging/image_decoder.h"
#include "imaging/row_reader.h"
#include "tests/export/source_images.h"
#include "tests/imaging/decode_test_images.h"

namespace {

// What the double does to the calls made while the plan is active.
struct FaultPlan {
  bool active = false;
  std::size_t mostBytes = 0;  // the most one call reads (0: as asked)
  bool interrupt = false;     // every odd call fails with EINTR, having read nothing
  long failFrom = 0;          // this call and all after it fail with EIO (0: none)
  long calls = 0;
  bool failed = false;  // a call failed with EIO
};

FaultPlan plan;

void PrintTo(const FaultPlan& p, std::ostream* os) {
  *os << "at most " << p.mostBytes << " bytes a call" << (p.interrupt ? ", interrupted" : "");
}

ssize_t PlannedRead(int fd, void* out, std::size_t count, off_t offset) {
  if (plan.active) {
    ++plan.calls;
    if (plan.interrupt && plan.calls % 2 == 1) {
      errno = EINTR;
      return -1;
    }
    if (plan.failFrom != 0 && plan.calls >= plan.failFrom) {
      plan.failed = true;
      errno = EIO;
      return -1;
    }
    if (plan.mostBytes != 0 && count > plan.mostBytes) count = plan.mostBytes;
  }
  return static_cast<ssize_t>(::syscall(SYS_pread64, fd, out, count, offset));
}

// The plan for one scope; the calls before it are not counted.
struct Faults {
  explicit Faults(FaultPlan p) {
    plan = p;
    plan.active = true;
  }
  ~Faults() { plan = FaultPlan{}; }
  Faults(const Faults&) = delete;
  Faults& operator=(const Faults&) = delete;
};

}  // namespace

extern "C" ssize_t pread(int fd, void* out, std::size_t count, off_t offset) {
  return PlannedRead(fd, out, count, offset);
}
extern "C" ssize_t pread64(int fd, void* out, std::size_t count, off_t offset) {
  return PlannedRead(fd, out, count, offset);
}

namespace tessel::testing {
void PrintTo(SourceFormat format, std::ostream* os) { *os << SourceFormatName(format); }
}  // namespace tessel::testing

namespace imaging {
namespace {

namespace fs = std::filesystem;

class TempFile {
 public:
  explicit TempFile(const std::vector<std::uint8_t>& bytes)
      : path_(fs::path(::testing::TempDir()) / ("read_faults_" + std::to_string(::getpid()) + "_" +
                                                std::to_string(counter_++))) {
    std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                  static_cast<std::streamsize>(bytes.size()));
  }
  ~TempFile() { fs::remove(path_); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const fs::path& Path() const { return path_; }

 private:
  static inline int counter_ = 0;
  fs::path path_;
};

// Bytes that tell every offset apart.
std::vector<std::uint8_t> Pattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 7919) ^ (i >> 9));
  return bytes;
}

TEST(FaultPlanDouble, IsWhatTheFileIsReadThrough) {
  const TempFile file(Pattern(100));
  const common::InputFile in = common::InputFile::Open(file.Path());
  std::vector<std::uint8_t> out(100);
  {
    const Faults faults({.mostBytes = 7});
    EXPECT_EQ(in.ReadAt(0, out), 100u);
    EXPECT_EQ(plan.calls, 15);  // 14 reads of 7 bytes, one of 2
  }
  const Faults faults({.failFrom = 1});
  EXPECT_THROW(in.ReadAt(0, out), common::FileError);
}

// ---- the byte source --------------------------------------------------------

TEST(ByteSource, HandsOutMemoryInPlace) {
  const std::vector<std::uint8_t> bytes = Pattern(1000);
  ByteSource source(bytes);
  EXPECT_EQ(source.Size(), 1000u);
  EXPECT_EQ(source.Peek().data(), bytes.data());
  EXPECT_EQ(source.Peek().size(), 1000u);
  source.Skip(990);
  std::uint8_t out[20] = {};
  EXPECT_EQ(source.Read(out, sizeof out), 10u);
  EXPECT_TRUE(std::equal(out, out + 10, bytes.begin() + 990));
  EXPECT_TRUE(source.Peek().empty());
  source.Seek(5000);
  EXPECT_EQ(source.Read(out, sizeof out), 0u);
  source.Seek(3);
  EXPECT_EQ(source.Peek().data(), bytes.data() + 3);
  EXPECT_FALSE(source.Failed());
  ASSERT_TRUE(source.Memory().has_value());
  EXPECT_EQ(source.Memory()->data(), bytes.data());
}

// A file read in steps of every kind: pieces that straddle the buffer's
// edge, reads larger than the buffer, peeks, skips and seeks back and forth.
// Under short and interrupted reads too.
class ByteSourceOfAFile : public ::testing::TestWithParam<FaultPlan> {};

TEST_P(ByteSourceOfAFile, GivesTheFilesBytesWhateverTheSteps) {
  const std::vector<std::uint8_t> bytes = Pattern(300000);
  const TempFile file(bytes);
  const common::InputFile in = common::InputFile::Open(file.Path());
  const Faults faults(GetParam());
  ByteSource source(in);
  EXPECT_FALSE(source.Memory().has_value());
  std::vector<std::uint8_t> got;
  std::uint64_t expectedAt = 0;
  auto read = [&](std::size_t n) {
    std::vector<std::uint8_t> part(n);
    const std::size_t done = source.Read(part.data(), n);
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(n, bytes.size() - expectedAt));
    ASSERT_EQ(done, want) << "at " << expectedAt;
    EXPECT_TRUE(std::equal(part.begin(), part.begin() + static_cast<std::ptrdiff_t>(done),
                           bytes.begin() + static_cast<std::ptrdiff_t>(expectedAt)))
        << "at " << expectedAt;
    expectedAt += done;
    EXPECT_EQ(source.Position(), expectedAt);
  };
  for (std::size_t n : {1, 7, 4096, 65535, 65536, 65537, 3}) read(n);
  const std::span<const std::uint8_t> peek = source.Peek();
  ASSERT_FALSE(peek.empty());
  EXPECT_EQ(peek[0], bytes[expectedAt]);
  source.Skip(1000);
  expectedAt += 1000;
  read(10);
  source.Seek(5);  // back, before what the buffer holds
  expectedAt = 5;
  read(200000);    // most of it straight into the target
  source.Seek(299990);
  expectedAt = 299990;
  read(100);  // only 10 are left
  EXPECT_TRUE(source.Peek().empty());
  EXPECT_FALSE(source.Failed());
  EXPECT_NO_THROW(source.ThrowIfFailed("TEST"));
}

INSTANTIATE_TEST_SUITE_P(Reads, ByteSourceOfAFile,
                         ::testing::Values(FaultPlan{}, FaultPlan{.mostBytes = 1000},
                                           FaultPlan{.mostBytes = 3, .interrupt = true}));

TEST(ByteSource, ReadsTheFileAsLargeAsItWasWhenOpened) {
  const TempFile file(Pattern(100));
  const common::InputFile in = common::InputFile::Open(file.Path());
  std::ofstream(file.Path(), std::ios::binary | std::ios::app) << std::string(50, 'x');
  ByteSource source(in);
  std::uint8_t out[200];
  EXPECT_EQ(source.Read(out, sizeof out), 100u);
  EXPECT_FALSE(source.Failed());
}

TEST(ByteSource, KeepsAReadErrorAndRaisesItWithItsKind) {
  const TempFile file(Pattern(200000));
  const common::InputFile in = common::InputFile::Open(file.Path());
  ByteSource source(in);
  std::vector<std::uint8_t> out(100000);
  ASSERT_EQ(source.Read(out.data(), 10), 10u);
  const Faults faults({.failFrom = 1});
  // The rest of the buffer is still at hand; then the file fails, and the
  // source offers nothing more, not even once the file would read again.
  EXPECT_EQ(source.Read(out.data(), out.size()), 65536u - 10u);
  EXPECT_TRUE(source.Failed());
  EXPECT_TRUE(source.Peek().empty());
  plan.failFrom = 0;
  EXPECT_EQ(source.Read(out.data(), 1), 0u);
  try {
    source.ThrowIfFailed("PNG");
    ADD_FAILURE() << "no error raised";
  } catch (const DecodeError& e) {
    EXPECT_EQ(e.Kind(), common::FileErrorKind::kUnreadable);
    EXPECT_NE(std::string(e.what()).find("PNG: "), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find(std::strerror(EIO)), std::string::npos) << e.what();
  }
}

// Guarded: the read error wins over whatever the step made of the bytes.
TEST(ByteSource, AReadErrorReplacesTheStepsOwnOutcome) {
  const TempFile file(Pattern(10));
  const common::InputFile in = common::InputFile::Open(file.Path());
  const auto kindOf = [](auto&& step) {
    try {
      step();
    } catch (const DecodeError& e) {
      return e.Kind();
    }
    return common::FileErrorKind::kWrite;  // nothing thrown
  };
  ByteSource sound(in);
  EXPECT_EQ(sound.Guarded("T", [] { return 42; }), 42);
  EXPECT_EQ(kindOf([&] { sound.Guarded("T", [] { throw DecodeError("T: damaged"); }); }),
            common::FileErrorKind::kDamaged);

  ByteSource failing(in);
  {
    const Faults faults({.failFrom = 1});
    std::uint8_t byte = 0;
    EXPECT_EQ(failing.Read(&byte, 1), 0u);
  }
  EXPECT_EQ(kindOf([&] { failing.Guarded("T", [] { throw DecodeError("T: damaged"); }); }),
            common::FileErrorKind::kUnreadable);
  EXPECT_EQ(kindOf([&] { failing.Guarded("T", [] { return 42; }); }), common::FileErrorKind::kUnreadable);
}

// ---- every reader over the byte source --------------------------------------

// What a file gives, whole and row by row, or how it failed.
struct Outcome {
  bool decoded = false;
  std::vector<std::uint8_t> pixels;
  std::vector<Rgb> palette;
  bool rowsRead = false;  // a row reader opened and read every row
  std::vector<std::uint8_t> rows;
  // The failures that name the file (of the whole decode and of opening the
  // rows) and those of reading a row, which name the format: the export
  // adds the file it was reading.
  std::vector<DecodeError> namingTheFile;
  std::vector<DecodeError> ofARow;
  bool Failed() const { return !namingTheFile.empty() || !ofARow.empty(); }
  std::string What() const {
    return !namingTheFile.empty() ? namingTheFile[0].what() : !ofARow.empty() ? ofARow[0].what() : "";
  }
};

Outcome Read(const fs::path& path) {
  Outcome o;
  try {
    const Bitmap b = ImageDecoder::Shared().DecodeFile(path);
    o.decoded = true;
    o.pixels.assign(b.Pixels().begin(), b.Pixels().end());
    o.palette = b.Palette();
  } catch (const DecodeError& e) {
    o.namingTheFile.push_back(e);
  }
  std::unique_ptr<RowReader> rows;
  try {
    rows = OpenRowReader(path);
  } catch (const DecodeError& e) {
    o.namingTheFile.push_back(e);
  }
  if (!rows) return o;
  try {
    const std::size_t bytes = (static_cast<std::size_t>(rows->Width()) * rows->BitsPerPixel() + 7) / 8;
    // A band read at once, then the rest one by one.
    const int band = std::min(rows->Height(), 3);
    o.rows.resize(bytes * static_cast<std::size_t>(band));
    rows->ReadRows(o.rows.data(), bytes, band);
    std::vector<std::uint8_t> row(bytes);
    for (int y = band; y < rows->Height(); ++y) {
      rows->ReadRow(row.data());
      o.rows.insert(o.rows.end(), row.begin(), row.end());
    }
    o.rowsRead = true;
  } catch (const DecodeError& e) {
    o.ofARow.push_back(e);
  }
  return o;
}

void ExpectTheReadError(const Outcome& faulty, const fs::path& path, long call) {
  ASSERT_TRUE(faulty.Failed()) << "call " << call << ": the read error went unnoticed";
  for (const auto* errors : {&faulty.namingTheFile, &faulty.ofARow}) {
    for (const DecodeError& e : *errors) {
      EXPECT_EQ(e.Kind(), common::FileErrorKind::kUnreadable) << "call " << call << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(std::strerror(EIO)), std::string::npos) << e.what();
    }
  }
  for (const DecodeError& e : faulty.namingTheFile) {
    EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
  }
}

// The read error strikes at each of the calls, and at every one after it;
// each time every reader either fails with the error's kind, or, where the
// error came only after all it reads, gives what it gives without one. The
// whole decode reads the file first, the row reader after it.
void ExpectEveryStrikeFails(const fs::path& path, const std::vector<long>& calls, std::size_t mostBytes) {
  const Outcome sound = Read(path);
  ASSERT_FALSE(sound.Failed()) << sound.What();
  int struck = 0;
  for (const long call : calls) {
    const Faults faults({.mostBytes = mostBytes, .failFrom = call});
    const Outcome faulty = Read(path);
    if (!plan.failed) {
      EXPECT_FALSE(faulty.Failed()) << faulty.What();
      EXPECT_EQ(faulty.pixels, sound.pixels);
      EXPECT_EQ(faulty.rows, sound.rows);
      continue;
    }
    ++struck;
    ExpectTheReadError(faulty, path, call);
    if (faulty.decoded) {
      EXPECT_EQ(faulty.pixels, sound.pixels) << "call " << call;
    }
    EXPECT_FALSE(faulty.rowsRead) << "call " << call;
  }
  EXPECT_GT(struck, 2);
}

// How many reads of the file a Read makes.
long CallsToRead(const fs::path& path, std::size_t mostBytes) {
  const Faults faults({.mostBytes = mostBytes});
  Read(path);
  return plan.calls;
}

// A reader of each format and of each way it reads: the whole decode from
// the file (PNG) or from its bytes, and the row readers of every format.
const char* const kImages[] = {
    "png_rgb.png",           "png_palette_4bit.png", "png_rgb_interlaced.png", "jpeg_rgb_420.jpg",
    "jpeg_progressive.jpg",  "jpeg_cmyk_inverted.jpg", "gif_8bit.gif",         "gif_interlaced.gif",
    "gif_animated.gif",      "tiff_rgb_lzw.tif",     "tiff_rgb_tiled_zip.tif", "tiff_palette_4bit.tif",
    "tiff_bilevel_g4.tif",   "tiff_cmyk.tif",        "tiff_jpeg.tif",          "bmp_24.bmp",
    "bmp_v5_16_565.bmp",     "bmp_rle8.bmp",         "eps_tiff_preview.eps",
};

std::string NameOf(const char* file) {
  std::string name = file;
  for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

class ReadFaults : public ::testing::TestWithParam<const char*> {};

TEST_P(ReadFaults, ShortAndInterruptedReadsChangeNothing) {
  const fs::path path = test::ImagePath(GetParam());
  const Outcome sound = Read(path);
  ASSERT_FALSE(sound.Failed()) << sound.What();
  const Faults faults({.mostBytes = 5, .interrupt = true});
  const Outcome faulty = Read(path);
  ASSERT_FALSE(faulty.Failed()) << faulty.What();
  EXPECT_EQ(faulty.pixels, sound.pixels);
  EXPECT_EQ(faulty.palette, sound.palette);
  EXPECT_EQ(faulty.rowsRead, sound.rowsRead);
  EXPECT_EQ(faulty.rows, sound.rows);
  EXPECT_GT(plan.calls, 20);
}

// These files are read whole at the first fill of the buffer: with a few
// bytes a call, the error strikes inside every header and every first read.
TEST_P(ReadFaults, AReadErrorAtEveryCallFailsWithItsKind) {
  const fs::path path = test::ImagePath(GetParam());
  constexpr std::size_t kMostBytes = 16;
  std::vector<long> calls(static_cast<std::size_t>(CallsToRead(path, kMostBytes)) + 1);
  std::iota(calls.begin(), calls.end(), 1);
  ExpectEveryStrikeFails(path, calls, kMostBytes);
}

INSTANTIATE_TEST_SUITE_P(Formats, ReadFaults, ::testing::ValuesIn(kImages),
                         [](const ::testing::TestParamInfo<const char*>& info) { return NameOf(info.param); });

// Images of several buffers, so that the error also strikes in the middle
// of the pixels, inside the libraries' reads of rows.
class ReadFaultsInLargeImages : public ::testing::TestWithParam<tessel::testing::SourceFormat> {};

TEST_P(ReadFaultsInLargeImages, AReadErrorAmongTheRowsFailsWithItsKind) {
  const fs::path path = fs::path(::testing::TempDir()) /
                        ("read_faults_" + std::to_string(::getpid()) + "_" +
                         tessel::testing::SourceFormatName(GetParam()));
  // Grown until the file spans several of the source's buffers.
  for (int width = 600; width < 10000; width = width * 3 / 2) {
    tessel::testing::WriteSourceImage(path, GetParam(), width, width * 3 / 4, 7);
    if (fs::file_size(path) > 4u << 16) break;
  }
  ASSERT_GT(fs::file_size(path), 4u << 16);
  // Each call of the first few, then calls spread over the rest.
  const long total = CallsToRead(path, 0);
  std::vector<long> calls;
  for (long call = 1; call <= total + 1; call += call < 8 ? 1 : std::max<long>(1, total / 24)) calls.push_back(call);
  calls.push_back(total);
  ExpectEveryStrikeFails(path, calls, 0);
  fs::remove(path);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ReadFaultsInLargeImages,
    ::testing::Values(tessel::testing::SourceFormat::kPng, tessel::testing::SourceFormat::kPngInterlaced,
                      tessel::testing::SourceFormat::kJpeg, tessel::testing::SourceFormat::kJpegProgressive,
                      tessel::testing::SourceFormat::kTiffStrips, tessel::testing::SourceFormat::kTiffTiles,
                      tessel::testing::SourceFormat::kGif, tessel::testing::SourceFormat::kGifInterlaced,
                      tessel::testing::SourceFormat::kBmpBottomUp),
    [](const ::testing::TestParamInfo<tessel::testing::SourceFormat>& info) {
      return NameOf(tessel::testing::SourceFormatName(info.param));
    });

}  // namespace
}  // namespace imaging
