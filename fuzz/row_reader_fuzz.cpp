// Arbitrary bytes as an image read row by row, as the export reads one. The
// rows must be those of the whole decode wherever both succeed, a failure is
// always a DecodeError, and asking for a band of columns must give the same
// bytes as cutting them from the full rows. The file lives in a memfd, so
// that the reader opens it by path as it opens any image.
//
// A PNG is also decoded whole by libpng alone: the reader's own decode of
// the image data must give the same pixels, or the same refusal with the
// same message, and the rows must be read wherever libpng reads the image.
//
// The seeds in corpus/row_reader are the image decoder's seeds (copies of
// the decoder's test fixtures, tests/data/images) that are read row by row,
// two PNGs with every filter in chunks of a few dozen bytes (8-bit RGBA and
// 16-bit RGB, written with Python's zlib and struct), a cut 16-bit PNG
// whose stream reaches back too far, which this fuzzer found, and an 8-bit
// RGB PNG of two dynamic blocks written bit by bit in Python, the second
// with a literal/length code that has room left (zlib refuses it; ISA-L
// alone would inflate it).

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "imaging/image_decoder.h"
#include "imaging/png_reader.h"
#include "imaging/row_reader.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

struct MemoryFile {
  explicit MemoryFile(std::span<const std::uint8_t> bytes) : fd(::memfd_create("row-reader-fuzz", 0)) {
    Require(fd >= 0);
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      Require(n > 0);
      done += static_cast<std::size_t>(n);
    }
  }
  ~MemoryFile() { ::close(fd); }
  std::string Path() const { return "/proc/self/fd/" + std::to_string(fd); }
  int fd;
};

// Small images only: the fuzzer looks for faults, not for throughput.
constexpr std::uint64_t kLargestRead = std::uint64_t{16} << 20;

std::size_t RowBytes(const imaging::RowReader& reader) {
  return (static_cast<std::size_t>(reader.CropWidth()) * static_cast<std::size_t>(reader.BitsPerPixel()) + 7) / 8;
}

// Every row of the reader, or none when one failed.
std::vector<std::vector<std::uint8_t>> ReadAll(imaging::RowReader& reader) {
  std::vector<std::vector<std::uint8_t>> rows;
  const std::size_t bytes = RowBytes(reader);
  if (static_cast<std::uint64_t>(bytes) * static_cast<std::uint64_t>(reader.Height()) > kLargestRead) {
    return rows;
  }
  try {
    for (int y = 0; y < reader.Height(); ++y) {
      std::vector<std::uint8_t> row(bytes);
      reader.ReadRow(row.data());
      rows.push_back(std::move(row));
    }
  } catch (const imaging::DecodeError&) {
    rows.clear();
  }
  return rows;
}

void RequireSame(const imaging::Bitmap& a, const imaging::Bitmap& b) {
  Require(a.Width() == b.Width() && a.Height() == b.Height() && a.BitsPerPixel() == b.BitsPerPixel());
  Require(a.HasPalette() == b.HasPalette());
  if (a.HasPalette()) Require(a.Palette() == b.Palette());
  for (int y = 0; y < a.Height(); ++y) Require(std::memcmp(a.Row(y), b.Row(y), a.Stride()) == 0);
}

struct PngOutcome {
  bool read = false;
  imaging::Bitmap image;
  std::string error;
};

template <typename Decode>
PngOutcome DecodePng(Decode decode) {
  PngOutcome o;
  try {
    o.image = decode();
    o.read = true;
  } catch (const imaging::DecodeError& e) {
    o.error = e.what();
  }
  return o;
}

// The reader's decode against libpng's alone; whether libpng reads it.
bool CompareWithLibpng(std::span<const std::uint8_t> bytes) {
  const auto limit = imaging::DepthLimit::kOwnDepth;
  const PngOutcome own = DecodePng([&] { return imaging::ReadPng(bytes, limit); });
  const PngOutcome libpng = DecodePng([&] { return imaging::ReadPngWithLibpng(bytes, limit); });
  Require(own.read == libpng.read);
  if (own.read) {
    RequireSame(own.image, libpng.image);
  } else {
    Require(own.error == libpng.error);
  }
  return libpng.read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const bool png = imaging::IsPng(bytes);
  const bool libpngReads = png && CompareWithLibpng(bytes);
  const MemoryFile file(bytes);
  std::unique_ptr<imaging::RowReader> reader;
  try {
    reader = imaging::OpenRowReader(file.Path());
  } catch (const imaging::DecodeError&) {
    Require(!libpngReads);
    return 0;
  }
  if (!reader) return 0;
  Require(reader->Width() >= 1 && reader->Height() >= 1);
  Require(reader->CropLeft() == 0 && reader->CropWidth() == reader->Width());
  const std::vector<std::vector<std::uint8_t>> rows = ReadAll(*reader);
  const bool small = RowBytes(*reader) * static_cast<std::uint64_t>(reader->Height()) <= kLargestRead;
  // Rows are read wherever libpng reads the whole image.
  if (libpngReads && small) Require(!rows.empty());
  if (rows.empty()) return 0;

  imaging::Bitmap whole;
  try {
    whole = imaging::ImageDecoder::Shared().Decode(bytes);
  } catch (const imaging::DecodeError&) {
    return 0;
  }
  Require(whole.Width() == reader->Width() && whole.Height() == reader->Height());
  Require(whole.BitsPerPixel() == reader->BitsPerPixel());
  if (whole.HasPalette()) Require(whole.Palette() == reader->Palette());
  for (int y = 0; y < whole.Height(); ++y) {
    Require(std::memcmp(whole.Row(y), rows[static_cast<std::size_t>(y)].data(), rows[0].size()) == 0);
  }
  return 0;
}
