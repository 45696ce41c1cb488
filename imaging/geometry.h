#pragma once
// Points and rectangles of pixels, with the platform's rectangle rule: the
// right and bottom edges are exclusive.

#include <algorithm>
#include <cstdint>
#include <limits>

namespace imaging {

// Pixel sums are made in 64 bits and held to the range of int, so that no
// extreme coordinate from a window, a map file or a conversion wraps around.
constexpr int ClampToInt(std::int64_t v) {
  return static_cast<int>(
      std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// The pixels left ≤ x < right, top ≤ y < bottom.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  // 64 bits: the difference of two ints does not always fit in one.
  constexpr std::int64_t Width() const { return std::int64_t{right} - left; }
  constexpr std::int64_t Height() const { return std::int64_t{bottom} - top; }
  // Empty when its width or its height is not positive.
  constexpr bool IsEmpty() const { return right <= left || bottom <= top; }
  constexpr bool Contains(Point p) const { return left <= p.x && p.x < right && top <= p.y && p.y < bottom; }
  // The middle pixel, halves toward zero; the sums in 64 bits, so that a
  // rectangle near the limits of int has its middle too.
  constexpr Point Centre() const {
    return {static_cast<int>((std::int64_t{left} + right) / 2), static_cast<int>((std::int64_t{top} + bottom) / 2)};
  }
  // The same rectangle with left ≤ right and top ≤ bottom.
  constexpr Rect Normalized() const {
    return {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
  }

  friend bool operator==(const Rect&, const Rect&) = default;
};

// The common pixels of a and b; (0, 0, 0, 0) when they have none, as the
// platform's IntersectRect gives.
constexpr Rect Intersect(const Rect& a, const Rect& b) {
  const Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
  return r.IsEmpty() ? Rect{} : r;
}

}  // namespace imaging
