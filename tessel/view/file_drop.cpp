#include "tessel/view/file_drop.h"

#include "tessel/map/raster_endings.h"

#include <algorithm>
#include <array>
#include <span>

namespace tessel {
namespace {

constexpr std::size_t kEndingLength = 4;
constexpr std::array<std::string_view, 3> kMapEndings = {".TAB", ".DAT", ".MBP"};
constexpr std::array<std::string_view, 6> kImageEndings = {".BMP", ".EPS", ".PNG", ".TIF", ".JPG", ".GIF"};

// Only ASCII letters fold: the endings are ASCII, and a byte of a longer
// UTF-8 character must never match one of them.
char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool EndsWithAny(std::string_view ending, std::span<const std::string_view> candidates) {
  return std::any_of(candidates.begin(), candidates.end(), [&](std::string_view candidate) {
    return std::equal(ending.begin(), ending.end(), candidate.begin(), candidate.end(),
                      [](char a, char b) { return AsciiUpper(a) == b; });
  });
}

}  // namespace

DropAction DropActionFor(std::string_view fileName) {
  if (fileName.size() < kEndingLength) return DropAction::kRefuse;
  const std::string_view ending = fileName.substr(fileName.size() - kEndingLength);
  if (EndsWithAny(ending, kMapEndings)) return DropAction::kOpenMap;
  if (EndsWithAny(ending, kImageEndings)) return DropAction::kNewMapFromImage;
  // The program's addition: a GIS raster opens as a map (a .tif, above, is
  // an image the wizard places by its own georeference).
  if (IsRasterName(fileName)) return DropAction::kOpenMap;
  return DropAction::kRefuse;
}

DropEffect DragEffectFor(std::string_view fileName, ControlKey control) {
  if (DropActionFor(fileName) == DropAction::kRefuse) return DropEffect::kNone;
  return control == ControlKey::kDown ? DropEffect::kCopy : DropEffect::kMove;
}

}  // namespace tessel
