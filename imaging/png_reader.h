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

// Whether the first bytes are PNG's signature.
bool IsPng(std::span<const std::uint8_t> head);
// The size the header chunk declares, when it comes first as it must.
std::optional<ImageSize> PeekPngSize(std::span<const std::uint8_t> bytes);

Bitmap ReadPng(std::span<const std::uint8_t> bytes, DepthLimit limit);
// From an open file, read in pieces: a large file is never held whole in
// memory.
Bitmap ReadPngFile(const common::InputFile& file, DepthLimit limit);
// How many times this process has handed a PNG's image data back to libpng
// after a doubt of the faster reader (for tests and benchmarks).
std::uint64_t PngHandOvers();
// The whole decode with libpng alone, which the decodes above match: for
// comparing the two.
Bitmap ReadPngWithLibpng(std::span<const std::uint8_t> bytes, DepthLimit limit);
// The rows of a PNG file read from its start, or null for an interlaced one.
std::unique_ptr<RowReader> OpenPngRows(common::InputFile file);

}  // namespace imaging
