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

// Whether the first bytes are a GIF's signature (87a or 89a).
bool IsGif(std::span<const std::uint8_t> head);
// The logical screen, grown to hold the first image where it lies beyond.
std::optional<ImageSize> PeekGifSize(std::span<const std::uint8_t> bytes);

Bitmap ReadGif(std::span<const std::uint8_t> bytes, DepthLimit limit);
// The rows of the first frame on its screen, or null when the frame is
// interlaced (decoded whole).
std::unique_ptr<RowReader> OpenGifRows(common::InputFile file);

}  // namespace imaging
