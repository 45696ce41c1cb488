#pragma once

#include <cstdint>
#include <span>

#include "imaging/bitmap.h"
#include "imaging/image_decoder.h"

namespace imaging {

Bitmap ReadTiff(std::span<const std::uint8_t> bytes, DepthLimit limit);

// libtiff also reports some faults through its process-wide handlers, which
// print to stderr; this replaces them once with silent ones.
void SilenceTiffGlobalHandlers();

}  // namespace imaging
