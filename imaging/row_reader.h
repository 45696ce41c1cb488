#pragma once
// Reading an image file row by row from the top, for a writer that walks
// the image once and needs only a band of rows at a time (the export). Each
// row is the very row the whole-image decoder delivers: the same depth,
// palette and bytes, and the same failures (a row that names a colour
// beyond the palette fails when it is read).
//
// Read row by row: PNG that is not interlaced (an interlaced PNG has its
// rows only after its last pass, so it is decoded whole); JPEG, whose rows
// above a region are skipped and whose columns beside it are not decoded;
// TIFF of palette, gray or 8-bit RGB from the top, a strip or a row of tiles
// at a time; GIF whose first frame is not interlaced; uncompressed BMP, a
// bottom-up one read from its end by seeking. The other formats and layouts
// (RLE BMP, EPS, interlaced GIF) are decoded whole by the image decoder.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "imaging/bitmap.h"
#include "imaging/image_decoder.h"

namespace imaging {

class RowReader {
 public:
  virtual ~RowReader() = default;

  int Width() const { return width_; }
  int Height() const { return height_; }
  int BitsPerPixel() const { return bitsPerPixel_; }
  const std::vector<Rgb>& Palette() const { return palette_; }

  // Asks for the columns [first, first + count) only, before the first row
  // is read. A reader may keep more (JPEG decodes whole blocks); the rows it
  // then delivers hold the columns [CropLeft(), CropLeft() + CropWidth()).
  virtual void CropColumns(int first, int count);
  int CropLeft() const { return cropLeft_; }
  int CropWidth() const { return cropWidth_; }

  // The row ReadRow reads next.
  int NextRow() const { return nextRow_; }
  // Passes over the next count rows (by default by reading each).
  virtual void SkipRows(int count);
  // The next row, CropWidth() pixels at BitsPerPixel(), into out (the
  // length of a Bitmap row of that width). Throws DecodeError.
  virtual void ReadRow(std::uint8_t* out) = 0;
  // The next count rows, stride bytes apart (a band of a Bitmap).
  virtual void ReadRows(std::uint8_t* out, std::size_t stride, int count);

 protected:
  // The bytes of a row as ReadRow delivers it.
  std::size_t RowBytes() const;
  // Where a reader's ReadRow starts: fails (naming the format) when no row
  // is left or a stop is requested (common/stop_request.h).
  void StartRow(const char* format) const;
  // Clears the bits beyond the last pixel of a 1 or 4-bit row, which a
  // reader may have copied from the file, as the whole decode clears them.
  void ClearRowTail(std::uint8_t* row) const;

  int width_ = 0;
  int height_ = 0;
  int bitsPerPixel_ = 0;
  std::vector<Rgb> palette_;
  int cropLeft_ = 0;
  int cropWidth_ = 0;
  int nextRow_ = 0;
};

// A reader of the file's rows, or null when its format is not read row by
// row (the caller decodes it whole). Throws DecodeError when the file
// cannot be read or its header is refused, as the whole decode would.
std::unique_ptr<RowReader> OpenRowReader(const std::filesystem::path& path);

}  // namespace imaging
