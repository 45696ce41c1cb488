#include "imaging/gif_reader.h"

#include "imaging/format_reader.h"

namespace imaging {

Bitmap ReadGif(std::span<const std::uint8_t>, DepthLimit) { detail::Fail("Gif", "not supported yet"); }

}  // namespace imaging
