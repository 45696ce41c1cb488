#include "imaging/row_reader.h"

#include <optional>

#include "common/input_file.h"
#include "imaging/bmp_reader.h"
#include "imaging/gif_reader.h"
#include "imaging/jpeg_reader.h"
#include "imaging/png_reader.h"
#include "imaging/tiff_reader.h"

namespace imaging {

void RowReader::CropColumns(int, int) {}

void RowReader::ReadRows(std::uint8_t* out, std::size_t stride, int count) {
  for (int k = 0; k < count; ++k) ReadRow(out + stride * static_cast<std::size_t>(k));
}

std::unique_ptr<RowReader> OpenRowReader(const std::filesystem::path& path) {
  std::optional<common::InputFile> opened;
  const auto fail = [&](const std::string& what, common::FileErrorKind kind) -> std::unique_ptr<RowReader> {
    throw DecodeError("cannot read image file \"" + path.string() + "\": " + what, kind);
  };
  try {
    opened.emplace(common::InputFile::Open(path));
  } catch (const common::FileError& e) {
    return fail(e.Reason(), e.Kind());
  }
  if (opened->Size() > kMaxFileBytes) return fail("the file is too large", common::FileErrorKind::kTooLarge);
  try {
    std::uint8_t head[16] = {};
    const std::size_t got = opened->ReadAt(0, head);
    switch (DetectImageFormat(std::span<const std::uint8_t>(head, got))) {
      case ImageFormat::kPng: return OpenPngRows(std::move(*opened));
      case ImageFormat::kJpeg: return OpenJpegRows(std::move(*opened));
      case ImageFormat::kTiff: return OpenTiffRows(std::move(*opened));
      case ImageFormat::kGif: return OpenGifRows(std::move(*opened));
      case ImageFormat::kBmp: return OpenBmpRows(std::move(*opened));
      default: return nullptr;
    }
  } catch (const common::FileError& e) {
    return fail(e.Reason(), e.Kind());
  } catch (const DecodeError& e) {
    throw DecodeError("image file \"" + path.string() + "\": " + e.what(), e.Kind());
  }
}

}  // namespace imaging
