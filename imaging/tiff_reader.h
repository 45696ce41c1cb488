#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "imaging/bitmap.h"
#include "imaging/image_decoder.h"
#include "imaging/row_reader.h"

namespace common {
class InputFile;
}

namespace imaging {

// Whether the first bytes are a classic TIFF's or a BigTIFF's header, in
// either byte order.
bool IsTiff(std::span<const std::uint8_t> head);
// The size the first image's directory declares. Sizes beyond any raster
// are held at 2^40, where they still compare as too large.
std::optional<ImageSize> PeekTiffSize(std::span<const std::uint8_t> bytes);

Bitmap ReadTiff(std::span<const std::uint8_t> bytes, DepthLimit limit);
// The rows of the file's first image, strip by strip or a row of tiles at a
// time, or null for a layout that is decoded whole (bottom-up, or converted
// through libtiff's RGBA).
std::unique_ptr<RowReader> OpenTiffRows(common::InputFile file);

}  // namespace imaging
