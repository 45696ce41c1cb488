#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "imaging/bitmap.h"
#include "imaging/image_decoder.h"
#include "imaging/row_reader.h"

namespace common {
class InputFile;
}

namespace imaging {

Bitmap ReadJpeg(std::span<const std::uint8_t> bytes, DepthLimit limit);
// The scanlines of a JPEG file read from its start.
std::unique_ptr<RowReader> OpenJpegRows(common::InputFile file);

}  // namespace imaging
