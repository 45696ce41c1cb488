#pragma once

#include <cstdint>
#include <span>

#include "imaging/bitmap.h"
#include "imaging/image_decoder.h"

namespace imaging {

Bitmap ReadPng(std::span<const std::uint8_t> bytes, DepthLimit limit);
// From an open file, read from its current position (just after nothing has
// been read) in pieces: a large file is never held whole in memory.
Bitmap ReadPngFile(int fd, std::uint64_t fileSize, DepthLimit limit);

}  // namespace imaging
