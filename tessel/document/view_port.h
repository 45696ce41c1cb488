#pragma once
// What the document needs of its first view: to scroll a map pixel, or the
// stored view centre, to the middle of the window, the selection rectangle,
// which is the view's and not the document's (the commands that cut or
// store a region read it here), and the scroll position, which a save that
// reads the map again keeps.

#include "imaging/geometry.h"

namespace tessel {

class ViewPort {
 public:
  virtual ~ViewPort() = default;
  // Scrolls so that the map pixel lies at the centre of the window, as far
  // as the scroll range allows.
  virtual void CenterOnPixel(imaging::Point pixel) = 0;
  // The same for the stored view centre, converted by the view's map; the
  // document calls it after it has loaded or made a map.
  virtual void CenterOnStoredCenter() = 0;
  // In map pixels, right and bottom exclusive.
  virtual imaging::Rect Selection() const = 0;
  // Makes rect the selection as it is, neither ordered nor clipped to the
  // map (a recalled region may lie beyond it), and redraws.
  virtual void SetSelection(const imaging::Rect& rect) = 0;
  // The scroll position (the map pixel at the window's top-left corner),
  // and scrolling to one as far as the scroll range allows. A view that
  // does not scroll keeps the defaults: always at the top-left corner.
  virtual imaging::Point ScrollPosition() const { return {}; }
  virtual void ScrollToPosition(imaging::Point) {}
};

}  // namespace tessel
