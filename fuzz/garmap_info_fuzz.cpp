// mapinfo.dat as the editor reads it.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "tessel/map/garmap_info.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const tessel::GarmapInfoRead read = tessel::ParseGarmapInfo(std::span(data, size));
  if (read.status == tessel::GarmapInfoRead::Status::kOk) {
    const tessel::GarmapInfo& f = read.info;
    if (f.tilesAcross < 0 || f.tileWidth < 0 || static_cast<long long>(f.tilesAcross) * f.tileWidth > 0x7FFFFFFF) {
      __builtin_trap();
    }
    // decimal lines give a number, 0 or an infinity, never a NaN
    for (const double corner : {f.north, f.west, f.south, f.east}) {
      if (std::isnan(corner)) __builtin_trap();
    }
  }
  return 0;
}
