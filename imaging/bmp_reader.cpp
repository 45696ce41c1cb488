#include "imaging/bmp_reader.h"

#include "imaging/format_reader.h"

namespace imaging {

Bitmap ReadBmp(std::span<const std::uint8_t>, DepthLimit) { detail::Fail("Bmp", "not supported yet"); }

}  // namespace imaging
