#pragma once
// mapinfo.dat, the description of a Garmap CE tile folder, as the editor
// reads it: twelve lines of at most 78 characters each (a longer line counts
// as several, as the fixed 80-byte line reader of the original saw it).

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tessel {

inline constexpr std::size_t kGarmapLineBuffer = 80;
// Only the first twelve lines count, so only this much of the file is read.
inline constexpr std::size_t kGarmapInfoReadLimit = 4096;

struct GarmapInfo {
  std::string extension;  // as written in line 3
  int tilesAcross = 0;
  int tilesDown = 0;
  double north = 0.0;
  double west = 0.0;
  double south = 0.0;
  double east = 0.0;
  int tileWidth = 0;
  int tileHeight = 0;
  int depth = 0;
};

struct GarmapInfoRead {
  enum class Status {
    kOk,
    kNotGarmap,     // line 1 is not "Garmap CE"
    kBadExtension,  // line 3 is not bmp, png, jpg, gif or tif
    kTooFewLines,   // fewer than twelve lines
    kBadGrid,       // negative counts or sizes, or more pixels than a map can have
  };
  Status status = Status::kTooFewLines;
  GarmapInfo info;  // complete when status is kOk
};

// Reads the file's bytes in text mode: CR LF ends a line like LF, a Ctrl-Z
// ends the file.
GarmapInfoRead ParseGarmapInfo(std::span<const std::uint8_t> bytes);

// "%d" and "%lf" at the start of a line: leading white space skipped, the
// rest of the line ignored, 0 when the line does not begin with a number. An
// integer beyond the range of int is held at its limit.
int ParseLeadingInt(std::string_view line);

}  // namespace tessel
