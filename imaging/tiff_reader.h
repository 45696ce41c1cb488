#pragma once

#include <cstdint>
#include <span>

#include "imaging/bitmap.h"
#include "imaging/image_decoder.h"

namespace imaging {

Bitmap ReadTiff(std::span<const std::uint8_t> bytes, DepthLimit limit);

}  // namespace imaging
