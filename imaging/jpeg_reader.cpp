#include "imaging/jpeg_reader.h"

#include "imaging/format_reader.h"

namespace imaging {

Bitmap ReadJpeg(std::span<const std::uint8_t>, DepthLimit) { detail::Fail("Jpeg", "not supported yet"); }

}  // namespace imaging
