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

Bitmap ReadBmp(std::span<const std::uint8_t> bytes, DepthLimit limit);
// The rows of an uncompressed BMP, or null for RLE data or a file that the
// part before its pixels does not describe (decoded whole).
std::unique_ptr<RowReader> OpenBmpRows(common::InputFile file);

}  // namespace imaging
