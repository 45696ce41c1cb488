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

Bitmap ReadTiff(std::span<const std::uint8_t> bytes, DepthLimit limit);
// The rows of the file's first image, strip by strip or a row of tiles at a
// time, or null for a layout that is decoded whole (bottom-up, or converted
// through libtiff's RGBA).
std::unique_ptr<RowReader> OpenTiffRows(common::InputFile file);

}  // namespace imaging
