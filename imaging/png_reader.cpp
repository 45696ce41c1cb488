#include "imaging/png_reader.h"

#include "imaging/format_reader.h"

namespace imaging {

Bitmap ReadPng(std::span<const std::uint8_t>, DepthLimit) { detail::Fail("Png", "not supported yet"); }

}  // namespace imaging
