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

// Whether the first bytes are a JPEG's start of image and a marker.
bool IsJpeg(std::span<const std::uint8_t> head);
// The size the first frame header declares, found by walking the segments
// before it.
std::optional<ImageSize> PeekJpegSize(std::span<const std::uint8_t> bytes);

Bitmap ReadJpeg(std::span<const std::uint8_t> bytes, DepthLimit limit);
// The scanlines of a JPEG file read from its start.
std::unique_ptr<RowReader> OpenJpegRows(common::InputFile file);

}  // namespace imaging
