#pragma once
// What the document needs of its first view: to scroll a map pixel to the
// middle of the window, the selection rectangle, which is the view's and
// not the document's (the commands that cut or store a region read it
// here), and the scroll position, which a save that reads the map again
// keeps.

namespace tessel {

// In map pixels, right and bottom exclusive.
struct SelectionRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  bool IsEmpty() const { return right <= left || bottom <= top; }
  friend bool operator==(const SelectionRect&, const SelectionRect&) = default;
};

// The map pixel at the window's top-left corner.
struct ScrollPoint {
  int x = 0;
  int y = 0;
  friend bool operator==(const ScrollPoint&, const ScrollPoint&) = default;
};

class ViewPort {
 public:
  virtual ~ViewPort() = default;
  // Scrolls so that the map pixel (x, y) lies at the centre of the window,
  // as far as the scroll range allows.
  virtual void CenterOnPixel(int x, int y) = 0;
  virtual SelectionRect Selection() const = 0;
  // Makes rect the selection as it is, neither ordered nor clipped to the
  // map (a recalled region may lie beyond it), and redraws.
  virtual void SetSelection(const SelectionRect& rect) = 0;
  // The scroll position, and scrolling to one as far as the scroll range
  // allows. A view that does not scroll keeps the defaults: always at the
  // top-left corner.
  virtual ScrollPoint ScrollPosition() const { return {}; }
  virtual void ScrollToPosition(const ScrollPoint&) {}
};

}  // namespace tessel
