/*
 * Draws into a buffer of 32-bit pixels that may be stored rotated in both directions, so that
 * scrolling changes an offset and moves no pixel. The drawing calls add origin_ to their
 * coordinates, cut the result to clip_ in 64-bit arithmetic and hand each device row to ForSpans,
 * which turns it into one or two runs of memory. Pieces describes the same rotation to a reader of
 * the raw buffer, as rectangles of memory and the places where they belong.
 */
#include "imaging/canvas.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace imaging {
namespace {

using i64 = std::int64_t;

constexpr std::uint32_t kColourBits = 0x00FFFFFFu;

// The raster operations on one word; Xor and Mask leave the top byte alone.
struct CopyOp {
  static std::uint32_t Apply(std::uint32_t, std::uint32_t c) { return c; }
};
// Applying the same colour twice restores the pixel, so a shape must touch each pixel exactly once
// per call.
struct XorOp {
  static std::uint32_t Apply(std::uint32_t d, std::uint32_t c) { return d ^ (c & kColourBits); }
};
// Setting the top byte of c makes the AND keep that of d: 0xFF123456 masked with 0x0000FF00 gives
// 0xFF003400.
struct MaskOp {
  static std::uint32_t Apply(std::uint32_t d, std::uint32_t c) { return d & (c | ~kColourBits); }
};

// The operation is a template argument, so SolidSpan chooses it once per span and not once per
// pixel.
template <class Op>
void SolidLoop(std::uint32_t* p, i64 count, std::uint32_t word) {
  for (i64 i = 0; i < count; ++i) p[i] = Op::Apply(p[i], word);
}

// Device column x of device row y is on a hatch line when x ≡ y (mod 8);
// p holds the count pixels from device column x0 on.
template <class Op>
void HatchLoop(std::uint32_t* p, i64 x0, i64 count, i64 y, std::uint32_t line, std::uint32_t gap) {
  // The mask gives the value mod 8 for negative differences too: column 1 of row 4 gives -3, and
  // -3 & 7 is 5, a gap. As the columns and rows are the device's, the hatches of neighbouring
  // shapes line up.
  for (i64 i = 0; i < count; ++i) p[i] = Op::Apply(p[i], ((x0 + i - y) & 7) == 0 ? line : gap);
}

void SolidSpan(std::uint32_t* p, i64 count, RasterOp op, std::uint32_t word) {
  switch (op) {
    case RasterOp::kCopy: std::fill(p, p + count, word); return;
    case RasterOp::kXor: SolidLoop<XorOp>(p, count, word); return;
    case RasterOp::kMask: SolidLoop<MaskOp>(p, count, word); return;
  }
}

void HatchSpan(std::uint32_t* p, i64 x0, i64 count, i64 y, RasterOp op, std::uint32_t line, std::uint32_t gap) {
  switch (op) {
    case RasterOp::kCopy: HatchLoop<CopyOp>(p, x0, count, y, line, gap); return;
    case RasterOp::kXor: HatchLoop<XorOp>(p, x0, count, y, line, gap); return;
    case RasterOp::kMask: HatchLoop<MaskOp>(p, x0, count, y, line, gap); return;
  }
}

// (v + shift) mod size for 0 ≤ v, shift < size.
i64 Rotated(i64 v, i64 shift, i64 size) { return v + shift < size ? v + shift : v + shift - size; }

}  // namespace

Canvas::Canvas(int width, int height, Rgb fill) {
  if (width < 0 || height < 0) throw std::invalid_argument("canvas: negative size");
  // Both factors are non-negative ints, so the 64-bit product cannot wrap before it is compared
  // with the limit.
  const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  if (pixels > kMaxPixels) throw std::length_error("canvas: larger than the limit");
  width_ = width;
  height_ = height;
  clip_ = Rect{0, 0, width, height};
  pixels_.assign(static_cast<std::size_t>(pixels), PixelWord(fill));
}

// A kernel that is refused leaves the previous one in place for DrawBitmap.
void Canvas::SetBlitKernel(RowKernel kernel) {
  if (!RowKernelSupported(kernel)) throw std::invalid_argument("canvas: kernel not supported here");
  kernel_ = kernel;
}

// Needs a row within the canvas and 0 ≤ x0 < x1 ≤ width_, which the callers ensure by clipping.
// The callback gets the memory, the device column of its first pixel and the count. With width 10
// and a rotation of 4, columns 3 to 8 start at memory column 7: three pixels go there, and the
// other three, from device column 6 on, to memory column 0.
template <typename Span>
void Canvas::ForSpans(i64 y, i64 x0, i64 x1, Span span) {
  std::uint32_t* row = Row(static_cast<int>(Rotated(y, rotation_.y, height_)));
  const i64 m0 = Rotated(x0, rotation_.x, width_);
  const i64 count = x1 - x0;
  const i64 first = std::min<i64>(count, width_ - m0);
  span(row + m0, x0, first);
  if (first < count) span(row, x0 + first, count - first);
}

void Canvas::Clear(Rgb colour) {
  // With every pixel getting the same word, the rotation does not matter and the buffer is filled
  // in one go.
  if (clip_ == Rect{0, 0, width_, height_}) {
    std::fill(pixels_.begin(), pixels_.end(), PixelWord(colour));
    return;
  }
  // The clip is in device coordinates, while FillRect adds the origin to what it is given; the
  // origin is therefore zero during the call.
  const Point origin = origin_;
  origin_ = {};
  FillRect(clip_, colour);
  origin_ = origin;
}

// Cutting to the canvas here is what lets the drawing loops index rows and columns by the clip
// without further checks.
void Canvas::SetClip(const Rect& device) { clip_ = Intersect(device, Rect{0, 0, width_, height_}); }

void Canvas::ResetClip() { clip_ = Rect{0, 0, width_, height_}; }

// The sums are made in 64 bits because an int edge plus the origin may not fit an int. A rectangle
// with swapped edges draws nothing, unlike in Rectangle.
void Canvas::FillRect(const Rect& rect, Rgb colour) {
  const i64 x0 = std::max<i64>(i64{rect.left} + origin_.x, clip_.left);
  const i64 x1 = std::min<i64>(i64{rect.right} + origin_.x, clip_.right);
  const i64 y0 = std::max<i64>(i64{rect.top} + origin_.y, clip_.top);
  const i64 y1 = std::min<i64>(i64{rect.bottom} + origin_.y, clip_.bottom);
  if (x0 >= x1 || y0 >= y1) return;
  const std::uint32_t word = PixelWord(colour);
  for (i64 y = y0; y < y1; ++y) {
    ForSpans(y, x0, x1, [word](std::uint32_t* p, i64, i64 count) { std::fill(p, p + count, word); });
  }
}

void Canvas::CopyFrom(const Canvas& source, const Rect& rect, Point topLeft) {
  // The source's rect, within the source; then where it lands here.
  i64 sx0 = std::max<i64>(rect.left, 0);
  i64 sy0 = std::max<i64>(rect.top, 0);
  i64 sx1 = std::min<i64>(rect.right, source.width_);
  i64 sy1 = std::min<i64>(rect.bottom, source.height_);
  // Adding the shift turns a source coordinate into a device one here, so subtracting it brings
  // the clip into the source's terms. With rect columns 10 to 19 going to column 3 and no origin,
  // the shift is -7; a clip of columns 0 to 4 becomes 7 to 11, leaving source columns 10 and 11.
  const i64 shiftX = i64{topLeft.x} + origin_.x - rect.left;
  const i64 shiftY = i64{topLeft.y} + origin_.y - rect.top;
  sx0 = std::max<i64>(sx0, clip_.left - shiftX);
  sy0 = std::max<i64>(sy0, clip_.top - shiftY);
  sx1 = std::min<i64>(sx1, clip_.right - shiftX);
  sy1 = std::min<i64>(sy1, clip_.bottom - shiftY);
  if (sx0 >= sx1 || sy0 >= sy1) return;
  for (i64 sy = sy0; sy < sy1; ++sy) {
    const std::uint32_t* from = source.Row(static_cast<int>(Rotated(sy, source.rotation_.y, source.height_)));
    ForSpans(sy + shiftY, sx0 + shiftX, sx1 + shiftX, [&](std::uint32_t* p, i64 x, i64 count) {
      // The source's own row may be rotated too: up to two pieces of it.
      i64 s = x - shiftX;
      while (count > 0) {
        const i64 m = Rotated(s, source.rotation_.x, source.width_);
        const i64 n = std::min<i64>(count, source.width_ - m);
        std::memcpy(p, from + m, sizeof(std::uint32_t) * static_cast<std::size_t>(n));
        p += n;
        s += n;
        count -= n;
      }
    });
  }
}

// A positive dx moves the picture left: with width 10 and dx 3, column 0 shows what column 3
// showed, and columns 7 to 9 show the old 0 to 2. What leaves one edge comes back at the other
// until it is drawn over. The wrap turns -3 into 7, since Rotated needs an offset in [0, size),
// and a size of zero would divide by zero.
void Canvas::ScrollContents(int dx, int dy) {
  if (width_ == 0 || height_ == 0) return;
  const auto wrap = [](i64 v, i64 size) { return static_cast<int>(((v % size) + size) % size); };
  rotation_ = {wrap(i64{rotation_.x} + dx, width_), wrap(i64{rotation_.y} + dy, height_)};
}

std::vector<Canvas::Piece> Canvas::Pieces() const {
  std::vector<Piece> pieces;
  if (width_ == 0 || height_ == 0) return pieces;
  // Device columns [0, width − r.x) lie in memory from r.x on, the rest
  // from 0; the same for the rows.
  const int splitX = width_ - rotation_.x;
  const int splitY = height_ - rotation_.y;
  for (const bool lowerRows : {false, true}) {
    // Without a rotation this half would be empty, so the result holds one, two or four pieces.
    // With width 10 and a rotation of 4, memory columns 4 to 9 belong at device column 0, and
    // columns 0 to 3 at device column 6.
    if (lowerRows && rotation_.y == 0) continue;
    const int memTop = lowerRows ? 0 : rotation_.y;
    const int memBottom = lowerRows ? rotation_.y : height_;
    const int deviceTop = lowerRows ? splitY : 0;
    for (const bool leftColumns : {false, true}) {
      if (leftColumns && rotation_.x == 0) continue;
      const int memLeft = leftColumns ? 0 : rotation_.x;
      const int memRight = leftColumns ? rotation_.x : width_;
      const int deviceLeft = leftColumns ? splitX : 0;
      pieces.push_back({Rect{memLeft, memTop, memRight, memBottom}, Point{deviceLeft, deviceTop}});
    }
  }
  return pieces;
}

void Canvas::DrawBitmap(const Bitmap& bitmap, Point topLeft) {
  if (bitmap.IsEmpty()) return;
  // The clipping is decided once; the row loops then run unchecked.
  const i64 dx = i64{topLeft.x} + origin_.x;
  const i64 dy = i64{topLeft.y} + origin_.y;
  const i64 x0 = std::max<i64>(dx, clip_.left);
  const i64 x1 = std::min<i64>(dx + bitmap.Width(), clip_.right);
  const i64 y0 = std::max<i64>(dy, clip_.top);
  const i64 y1 = std::min<i64>(dy + bitmap.Height(), clip_.bottom);
  if (x0 >= x1 || y0 >= y1) return;
  // Made once per call, and only after the clipping has shown that something is visible.
  const RowConverter converter(bitmap, kernel_);
  for (i64 y = y0; y < y1; ++y) {
    const std::uint8_t* row = bitmap.Row(static_cast<int>(y - dy));
    ForSpans(y, x0, x1, [&](std::uint32_t* p, i64 x, i64 count) {
      converter.Convert(row, static_cast<int>(x - dx), p, static_cast<int>(count));
    });
  }
}

// Takes edges in either order and draws nothing when the width or height is zero.
void Canvas::Rectangle(const Rect& rect, const Pen& pen, const Brush& brush, RasterOp op) {
  i64 left = i64{rect.left} + origin_.x;
  i64 right = i64{rect.right} + origin_.x;
  i64 top = i64{rect.top} + origin_.y;
  i64 bottom = i64{rect.bottom} + origin_.y;
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  if (left == right || top == bottom) return;

  const bool outlined = pen.style == PenStyle::kSolid;
  const bool filled = brush.style != BrushStyle::kNull;
  if (!outlined && !filled) return;

  const std::uint32_t penWord = PixelWord(pen.colour);
  const std::uint32_t brushWord = PixelWord(brush.colour);
  const std::uint32_t gapWord = PixelWord(kWhite);

  // Spans are clipped here; the outline and the interior never share a
  // pixel, so each pixel sees the operation once.
  auto clipped = [&](i64 y, i64& x0, i64& x1) {
    if (y < clip_.top || y >= clip_.bottom) return false;
    x0 = std::max<i64>(x0, clip_.left);
    x1 = std::min<i64>(x1, clip_.right);
    return x0 < x1;
  };
  auto penSpan = [&](i64 y, i64 x0, i64 x1) {
    if (!clipped(y, x0, x1)) return;
    ForSpans(y, x0, x1, [&](std::uint32_t* p, i64, i64 count) { SolidSpan(p, count, op, penWord); });
  };
  auto brushSpan = [&](i64 y, i64 x0, i64 x1) {
    if (!filled || !clipped(y, x0, x1)) return;
    ForSpans(y, x0, x1, [&](std::uint32_t* p, i64 x, i64 count) {
      if (brush.style == BrushStyle::kSolid) {
        SolidSpan(p, count, op, brushWord);
      } else {
        HatchSpan(p, x, count, y, op, brushWord, gapWord);
      }
    });
  };

  // Without an outline the fill stops one short of the right and bottom edges: left 2 and right 6
  // fill columns 2 to 4.
  if (!outlined) {
    const i64 y1 = std::min<i64>(bottom - 1, clip_.bottom);
    for (i64 y = std::max<i64>(top, clip_.top); y < y1; ++y) brushSpan(y, left, right - 1);
    return;
  }

  // The outline's bands: [line − before, line + after) around each of the
  // lines x = left, x = right − 1, y = top, y = bottom − 1.
  const i64 width = std::max(pen.width, 1);
  const i64 before = width / 2;
  const i64 after = width - before;
  const i64 outerLeft = left - before;
  const i64 outerRight = right - 1 + after;
  const i64 outerTop = top - before;
  const i64 outerBottom = bottom - 1 + after;
  const i64 topBandEnd = top + after;
  const i64 bottomBandBegin = bottom - 1 - before;
  const i64 leftBandEnd = left + after;
  const i64 rightBandBegin = right - 1 - before;

  const i64 y1 = std::min<i64>(outerBottom, clip_.bottom);
  for (i64 y = std::max<i64>(outerTop, clip_.top); y < y1; ++y) {
    // Where the side bands meet or overlap, the row is one pen span. Two overlapping spans would
    // apply the operation twice to the shared pixels, and under kXor that would undo it.
    if (y < topBandEnd || y >= bottomBandBegin || leftBandEnd >= rightBandBegin) {
      penSpan(y, outerLeft, outerRight);
    } else {
      penSpan(y, outerLeft, leftBandEnd);
      brushSpan(y, leftBandEnd, rightBandBegin);
      penSpan(y, rightBandBegin, outerRight);
    }
  }
}

}  // namespace imaging
