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

Bitmap ReadPng(std::span<const std::uint8_t> bytes, DepthLimit limit);
// From an open file, read from its current position (just after nothing has
// been read) in pieces: a large file is never held whole in memory.
Bitmap ReadPngFile(int fd, std::uint64_t fileSize, DepthLimit limit);
// The rows of a PNG file read from its start, or null for an interlaced one.
std::unique_ptr<RowReader> OpenPngRows(common::InputFile file);

}  // namespace imaging
