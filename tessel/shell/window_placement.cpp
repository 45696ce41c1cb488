/*
 * Picks the main window's start geometry, the stored rectangle if usable and otherwise a centred
 * default, and converts between edges and position with size for the settings.
 */
#include "tessel/shell/window_placement.h"

#include <cstdint>

namespace tessel {

WindowRect DefaultWindowRect(int screenWidth, int screenHeight) {
  WindowRect rect{0, 0, screenWidth, screenHeight};
  if (screenWidth >= kDefaultWindowWidth) {
    // An odd surplus rounds down: 101 spare pixels give an inset of 50 and a window one pixel
    // wider than the default. A smaller screen is filled in that direction.
    const int inset = (screenWidth - kDefaultWindowWidth) / 2;
    rect.left += inset;
    rect.right -= inset;
  }
  if (screenHeight >= kDefaultWindowHeight) {
    const int inset = (screenHeight - kDefaultWindowHeight) / 2;
    rect.top += inset;
    rect.bottom -= inset;
  }
  return rect;
}

bool IsUsableWindowRect(const WindowRect& stored) {
  // The profile may hold any integers; their difference must not overflow.
  const std::int64_t width = std::int64_t{stored.right} - stored.left;
  const std::int64_t height = std::int64_t{stored.bottom} - stored.top;
  return width > 0 && height > 0 && width <= kMaxWindowExtent && height <= kMaxWindowExtent;
}

WindowGeometry StartGeometry(const WindowRect& stored, const WindowGeometry& screen) {
  if (!stored.IsNone() && IsUsableWindowRect(stored)) return GeometryOf(stored);
  WindowGeometry geometry = GeometryOf(DefaultWindowRect(screen.width, screen.height));
  // The default was centred on a screen with its corner at 0,0; a screen starting at x = 1920
  // shifts it by 1920.
  geometry.x += screen.x;
  geometry.y += screen.y;
  return geometry;
}

// The right and bottom edges are exclusive: x 10 and width 100 give right 110, which GeometryOf
// turns back into 100.
WindowRect RectOf(const WindowGeometry& geometry) {
  return {geometry.x, geometry.y, geometry.x + geometry.width, geometry.y + geometry.height};
}

WindowGeometry GeometryOf(const WindowRect& rect) {
  return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

void StorePlacement(SettingsStore& settings, const WindowGeometry& normalGeometry, bool maximized) {
  settings.SetMaximized(maximized);
  settings.windowRect = RectOf(normalGeometry);
}

}  // namespace tessel
