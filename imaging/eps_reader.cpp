#include "imaging/eps_reader.h"

#include "imaging/format_reader.h"

namespace imaging {

Bitmap ReadEps(std::span<const std::uint8_t>, DepthLimit) { detail::Fail("Eps", "not supported yet"); }

}  // namespace imaging
