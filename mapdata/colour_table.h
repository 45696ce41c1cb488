#pragma once

#include <array>
#include <cstdint>

namespace mapdata {

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The fixed 256-entry table of 8-bit colour tiles.
extern const std::array<Rgb, 256> kColourTable;

}  // namespace mapdata
