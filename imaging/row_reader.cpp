/*
 * Picks a row reader by a file's first bytes and holds the defaults the readers share, where
 * skipping and band reading are repeated ReadRow calls and row sizes follow the crop width.
 */
#include "imaging/row_reader.h"

#include <vector>

#include "common/input_file.h"
#include "imaging/bmp_reader.h"
#include "imaging/format_reader.h"
#include "imaging/gif_reader.h"
#include "imaging/jpeg_reader.h"
#include "imaging/png_reader.h"
#include "imaging/tiff_reader.h"

namespace imaging {

// The default ignores the request, so callers must go by CropLeft() and CropWidth().
void RowReader::CropColumns(int, int) {}

void RowReader::SkipRows(int count) {
  // Skipped rows are still read in full, so a ReadRow failure surfaces here too.
  std::vector<std::uint8_t> row(RowBytes());
  for (int k = 0; k < count; ++k) ReadRow(row.data());
}

std::size_t RowReader::RowBytes() const {
  return (static_cast<std::size_t>(cropWidth_) * static_cast<std::size_t>(bitsPerPixel_) + 7) / 8;
}

void RowReader::StartRow(const char* format) const {
  detail::CheckStop(format);
  if (nextRow_ >= height_) detail::Fail(format, "no rows beyond the last");
}

void RowReader::ClearRowTail(std::uint8_t* row) const {
  const int used = cropWidth_ * bitsPerPixel_ % 8;
  // Pixels fill a byte from its high bits: 5 pixels of 4 bits give used = 4, and the mask 0xF0
  // clears the low half of byte 2.
  if (used != 0) row[RowBytes() - 1] &= static_cast<std::uint8_t>(0xFF << (8 - used));
}

void RowReader::ReadRows(std::uint8_t* out, std::size_t stride, int count) {
  for (int k = 0; k < count; ++k) ReadRow(out + stride * static_cast<std::size_t>(k));
}

std::unique_ptr<RowReader> OpenRowReader(const std::filesystem::path& path) {
  return detail::ReadImageFile(path, [](common::InputFile& file) -> std::unique_ptr<RowReader> {
    std::uint8_t head[kFormatHeadBytes] = {};
    const std::size_t got = file.ReadAt(0, head);
    // Only the bytes actually read are examined, not the zeros behind a short file.
    switch (DetectImageFormat(std::span<const std::uint8_t>(head, got))) {
      case ImageFormat::kPng: return OpenPngRows(std::move(file));
      case ImageFormat::kJpeg: return OpenJpegRows(std::move(file));
      case ImageFormat::kTiff: return OpenTiffRows(std::move(file));
      case ImageFormat::kGif: return OpenGifRows(std::move(file));
      case ImageFormat::kBmp: return OpenBmpRows(std::move(file));
      default: return nullptr;
    }
  });
}

}  // namespace imaging
