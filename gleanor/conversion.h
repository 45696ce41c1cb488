#pragma once
// The converter: packs the tile bitmaps of a Garmap CE folder, unchanged, into
// a map container file (.mbp) or a Palm map database (map1.pdb … map4.pdb).
// The output is written to a temporary file that replaces the user's file
// only when it is complete: a refusal or an error leaves a previous file of
// that name as it was, and no tile file is opened unless it is a regular one.

#include <cstdint>
#include <string>
#include <string_view>

#include "mapdata/output_form.h"

namespace gleanor {

using mapdata::OutputForm;

struct ConversionResult {
  bool written = false;
  std::string message;     // when nothing was written: the text the user is shown
  std::uint64_t size = 0;  // bytes of the written file
};

// folder is the tile folder as the user gave it; the files inside are
// "<folder>/mapinfo.dat" and "<folder>/<i>.bmp". The checks and their
// messages follow one another in a fixed order, so only the first problem is
// reported.
ConversionResult Convert(std::string_view folder, std::string_view output, OutputForm form);

// The tile bitmaps are streamed through a buffer of this size; no tile is
// held whole in memory.
inline constexpr std::size_t kCopyChunkSize = 4096;

}  // namespace gleanor
