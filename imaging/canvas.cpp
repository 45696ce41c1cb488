#include "imaging/canvas.h"

#include <algorithm>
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
struct XorOp {
  static std::uint32_t Apply(std::uint32_t d, std::uint32_t c) { return d ^ (c & kColourBits); }
};
struct MaskOp {
  static std::uint32_t Apply(std::uint32_t d, std::uint32_t c) { return d & (c | ~kColourBits); }
};

template <class Op>
void SolidLoop(std::uint32_t* p, i64 count, std::uint32_t word) {
  for (i64 i = 0; i < count; ++i) p[i] = Op::Apply(p[i], word);
}

// Device column x of device row y is on a hatch line when x ≡ y (mod 8).
template <class Op>
void HatchLoop(std::uint32_t* row, i64 x0, i64 x1, i64 y, std::uint32_t line, std::uint32_t gap) {
  for (i64 x = x0; x < x1; ++x) row[x] = Op::Apply(row[x], ((x - y) & 7) == 0 ? line : gap);
}

void SolidSpan(std::uint32_t* row, i64 x0, i64 x1, RasterOp op, std::uint32_t word) {
  switch (op) {
    case RasterOp::kCopy: std::fill(row + x0, row + x1, word); return;
    case RasterOp::kXor: SolidLoop<XorOp>(row + x0, x1 - x0, word); return;
    case RasterOp::kMask: SolidLoop<MaskOp>(row + x0, x1 - x0, word); return;
  }
}

void HatchSpan(std::uint32_t* row, i64 x0, i64 x1, i64 y, RasterOp op, std::uint32_t line, std::uint32_t gap) {
  switch (op) {
    case RasterOp::kCopy: HatchLoop<CopyOp>(row, x0, x1, y, line, gap); return;
    case RasterOp::kXor: HatchLoop<XorOp>(row, x0, x1, y, line, gap); return;
    case RasterOp::kMask: HatchLoop<MaskOp>(row, x0, x1, y, line, gap); return;
  }
}

}  // namespace

Canvas::Canvas(int width, int height, Rgb fill) {
  if (width < 0 || height < 0) throw std::invalid_argument("canvas: negative size");
  const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  if (pixels > kMaxPixels) throw std::length_error("canvas: larger than the limit");
  width_ = width;
  height_ = height;
  pixels_.assign(static_cast<std::size_t>(pixels), PixelWord(fill));
}

void Canvas::SetBlitKernel(RowKernel kernel) {
  if (!RowKernelSupported(kernel)) throw std::invalid_argument("canvas: kernel not supported here");
  kernel_ = kernel;
}

void Canvas::Clear(Rgb colour) { std::fill(pixels_.begin(), pixels_.end(), PixelWord(colour)); }

void Canvas::FillRect(const Rect& rect, Rgb colour) {
  const i64 x0 = std::max<i64>(i64{rect.left} + origin_.x, 0);
  const i64 x1 = std::min<i64>(i64{rect.right} + origin_.x, width_);
  const i64 y0 = std::max<i64>(i64{rect.top} + origin_.y, 0);
  const i64 y1 = std::min<i64>(i64{rect.bottom} + origin_.y, height_);
  if (x0 >= x1 || y0 >= y1) return;
  const std::uint32_t word = PixelWord(colour);
  for (i64 y = y0; y < y1; ++y) {
    std::uint32_t* row = Row(static_cast<int>(y));
    std::fill(row + x0, row + x1, word);
  }
}

void Canvas::DrawBitmap(const Bitmap& bitmap, Point topLeft) {
  if (bitmap.IsEmpty()) return;
  // The clipping is decided once; the row loops then run unchecked.
  const i64 dx = i64{topLeft.x} + origin_.x;
  const i64 dy = i64{topLeft.y} + origin_.y;
  const i64 x0 = std::max<i64>(dx, 0);
  const i64 x1 = std::min<i64>(dx + bitmap.Width(), width_);
  const i64 y0 = std::max<i64>(dy, 0);
  const i64 y1 = std::min<i64>(dy + bitmap.Height(), height_);
  if (x0 >= x1 || y0 >= y1) return;
  const RowConverter converter(bitmap, kernel_);
  const auto first = static_cast<int>(x0 - dx);
  const auto count = static_cast<int>(x1 - x0);
  for (i64 y = y0; y < y1; ++y) {
    converter.Convert(bitmap.Row(static_cast<int>(y - dy)), first, Row(static_cast<int>(y)) + x0, count);
  }
}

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
  auto clippedRow = [&](i64 y, i64& x0, i64& x1) -> std::uint32_t* {
    if (y < 0 || y >= height_) return nullptr;
    x0 = std::max<i64>(x0, 0);
    x1 = std::min<i64>(x1, width_);
    return x0 < x1 ? Row(static_cast<int>(y)) : nullptr;
  };
  auto penSpan = [&](i64 y, i64 x0, i64 x1) {
    if (std::uint32_t* row = clippedRow(y, x0, x1)) SolidSpan(row, x0, x1, op, penWord);
  };
  auto brushSpan = [&](i64 y, i64 x0, i64 x1) {
    if (!filled) return;
    std::uint32_t* row = clippedRow(y, x0, x1);
    if (row == nullptr) return;
    if (brush.style == BrushStyle::kSolid) {
      SolidSpan(row, x0, x1, op, brushWord);
    } else {
      HatchSpan(row, x0, x1, y, op, brushWord, gapWord);
    }
  };

  if (!outlined) {
    const i64 y1 = std::min<i64>(bottom - 1, height_);
    for (i64 y = std::max<i64>(top, 0); y < y1; ++y) brushSpan(y, left, right - 1);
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

  const i64 y1 = std::min<i64>(outerBottom, height_);
  for (i64 y = std::max<i64>(outerTop, 0); y < y1; ++y) {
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
