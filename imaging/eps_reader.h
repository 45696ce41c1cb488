#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "imaging/bitmap.h"
#include "imaging/image_decoder.h"

namespace imaging {

// Whether the first bytes are a binary EPS header or a plain PostScript
// EPS's first comment (which is recognised so that it can be refused with a
// clear message).
bool IsEps(std::span<const std::uint8_t> head);
// The size of a binary EPS's TIFF preview; nothing for plain PostScript.
std::optional<ImageSize> PeekEpsSize(std::span<const std::uint8_t> bytes);

Bitmap ReadEps(std::span<const std::uint8_t> bytes, DepthLimit limit);

}  // namespace imaging
