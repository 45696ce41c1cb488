#include "imaging/tiff_reader.h"

#include "imaging/format_reader.h"

namespace imaging {

Bitmap ReadTiff(std::span<const std::uint8_t>, DepthLimit) { detail::Fail("Tiff", "not supported yet"); }

void SilenceTiffGlobalHandlers() {}

}  // namespace imaging
