/*
 * Gives the format readers one way to fail, to check a shape before memory is taken for it, and to
 * tidy packed rows and palettes. Failures end in a thrown DecodeError whose text starts with the
 * format's name, or with the path when a file cannot be read. Allocation runs through the raster
 * check, which runs the depth check first, so a refused depth is reported before a bad shape.
 */
#include "imaging/format_reader.h"

#include "common/stop_request.h"

#include <string>

namespace imaging::detail {

void Fail(const char* format, const std::string& what) { throw DecodeError(std::string(format) + ": " + what); }

void FailRead(const char* format, const common::FileError& error) {
  // Passes the error's kind on, so that callers can still tell read failures apart.
  throw DecodeError(std::string(format) + ": " + error.Reason(), error.Kind());
}

void FailFile(const std::filesystem::path& path, const std::string& what, common::FileErrorKind kind) {
  throw DecodeError("cannot read image file \"" + path.string() + "\": " + what, kind);
}

void CheckStop(const char* format) {
  if (common::StopRequested()) Fail(format, "stopped");
}

void CheckDepth(const char* format, int bitsPerPixel, DepthLimit limit) {
  if (limit == DepthLimit::kAtMost8Bits && bitsPerPixel > 8) {
    Fail(format, "an image of " + std::to_string(bitsPerPixel) + " bits per pixel cannot be delivered at 8 bits");
  }
}

void CheckRaster(const char* format, std::int64_t width, std::int64_t height, int bitsPerPixel, DepthLimit limit) {
  CheckDepth(format, bitsPerPixel, limit);
  if (width < 1 || height < 1) {
    Fail(format, "the image is empty (" + std::to_string(width) + " x " + std::to_string(height) + ")");
  }
  // An image delivered at 8 bits is converted up to 8 after decoding, so it
  // must fit at 8 as well.
  const int delivered = limit == DepthLimit::kAtMost8Bits && bitsPerPixel < 8 ? 8 : bitsPerPixel;
  // A result of 0 bytes means the shape does not fit, since empty shapes were refused above.
  if (Bitmap::BytesNeeded(width, height, delivered) == 0) {
    Fail(format, "the image is too large (" + std::to_string(width) + " x " + std::to_string(height) + " at " +
                     std::to_string(delivered) + " bits)");
  }
}

Bitmap AllocateRaster(const char* format, std::int64_t width, std::int64_t height, int bitsPerPixel,
                      DepthLimit limit) {
  CheckRaster(format, width, height, bitsPerPixel, limit);
  // Narrowing to int relies on CheckRaster having refused shapes beyond Bitmap's limits.
  return Bitmap(static_cast<int>(width), static_cast<int>(height), bitsPerPixel);
}

void ClearRowTails(Bitmap& bitmap) {
  const int bits = bitmap.BitsPerPixel();
  if (bits != 1 && bits != 4) return;
  const unsigned used = static_cast<unsigned>(bitmap.Width() * bits % 8);
  if (used == 0) return;
  // Keeps the top used bits: 10 pixels of 1 bit use 2 bits of the last byte, and 0xFF00 >> 2 cut
  // to a byte is 0xC0.
  const auto keep = static_cast<std::uint8_t>(0xFF00u >> used);
  // Taking the stride's last byte assumes rows without padding after their pixels.
  const std::size_t last = bitmap.Stride() - 1;
  for (int y = 0; y < bitmap.Height(); ++y) bitmap.Row(y)[last] &= keep;
}

void SetGrayPalette(Bitmap& bitmap, GrayOrder order) {
  auto& palette = bitmap.Palette();
  const std::size_t n = palette.size();
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t k = order == GrayOrder::kBlackFirst ? i : n - 1 - i;
    // Needs at least two entries. Of 16, entry 5 gets 5 * 255 / 15 = 85, or 170 with white first,
    // where k is 10.
    const auto level = static_cast<std::uint8_t>(k * 255 / (n - 1));
    palette[i] = Rgb{level, level, level};
  }
}

unsigned MaxIndexInRow(const std::uint8_t* row, int width, int bitsPerPixel) {
  unsigned most = 0;
  const auto w = static_cast<std::size_t>(width);
  switch (bitsPerPixel) {
    case 8:
      for (std::size_t x = 0; x < w; ++x) most = row[x] > most ? row[x] : most;
      return most;
    case 4:
      for (std::size_t x = 0; x < w; ++x) {
        // The even pixel sits in the high four bits, the odd one in the low.
        const unsigned v = (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF;
        most = v > most ? v : most;
      }
      return most;
    default:
      // With one-bit indices, OR gives the same result as the maximum.
      for (std::size_t x = 0; x < w; ++x) most |= (row[x >> 3] >> (7 - (x & 7))) & 1;
      return most;
  }
}

}  // namespace imaging::detail
