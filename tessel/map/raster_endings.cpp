/*
 * Compares the end of a name with kRasterEndings, lowering only the name's letters, so the endings
 * in the list must be lower case.
 */
#include "tessel/map/raster_endings.h"

#include <algorithm>

namespace tessel {

bool IsRasterName(std::string_view name) {
  return std::any_of(kRasterEndings.begin(), kRasterEndings.end(), [&](std::string_view ending) {
    // The name must be longer than the ending, so ".tif" alone does not match.
    return name.size() > ending.size() &&
           std::equal(ending.begin(), ending.end(), name.end() - static_cast<std::ptrdiff_t>(ending.size()),
                      [](char e, char c) { return e == (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c); });
  });
}

}  // namespace tessel
