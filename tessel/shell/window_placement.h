#pragma once
// Where the main window opens: the rectangle of the previous run, or on the
// first start 800 x 600 centred on the screen.

#include "tessel/settings/settings_store.h"

namespace tessel {

inline constexpr int kDefaultWindowWidth = 800;
inline constexpr int kDefaultWindowHeight = 600;
// The window system cannot make a window larger than this in either direction.
inline constexpr int kMaxWindowExtent = 32767;

// The first start's rectangle on a screen of the given size, with the
// screen's top-left corner at 0, 0. A screen narrower or lower than the
// default keeps its full size in that direction; a larger one is shrunk
// evenly on both sides, the odd pixel going to the right or bottom.
WindowRect DefaultWindowRect(int screenWidth, int screenHeight);

// A position and a size, as the window system takes them.
struct WindowGeometry {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  friend bool operator==(const WindowGeometry&, const WindowGeometry&) = default;
};

// The stored rectangle as it is (also one that lies off the current screen),
// or the default on screen when none is stored. A stored rectangle with no
// area or one larger than any window can be was not written by the program
// and would open an unusable window; it counts as none.
WindowGeometry StartGeometry(const WindowRect& stored, const WindowGeometry& screen);

// Whether stored describes a window that can be made.
bool IsUsableWindowRect(const WindowRect& stored);

WindowRect RectOf(const WindowGeometry& geometry);
WindowGeometry GeometryOf(const WindowRect& rect);

// What a close attempt stores: the window's normal rectangle, also when it is
// maximized or minimized, and whether it was maximized.
void StorePlacement(SettingsStore& settings, const WindowGeometry& normalGeometry, bool maximized);

}  // namespace tessel
