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

// Whether the first bytes are a BMP's signature.
bool IsBmp(std::span<const std::uint8_t> head);
// The size the headers declare (a top-down bitmap's height made positive).
std::optional<ImageSize> PeekBmpSize(std::span<const std::uint8_t> bytes);

Bitmap ReadBmp(std::span<const std::uint8_t> bytes, DepthLimit limit);
// The bytes an uncompressed BMP takes, from its headers to its last row, as
// the part of it up to its pixels says; nothing for RLE data or a head that
// does not say.
std::optional<std::uint64_t> BmpBytesNeeded(std::span<const std::uint8_t> head);
// The rows of an uncompressed BMP, or null for RLE data or a file that the
// part before its pixels does not describe (decoded whole).
std::unique_ptr<RowReader> OpenBmpRows(common::InputFile file);

}  // namespace imaging
