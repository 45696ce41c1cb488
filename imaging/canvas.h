#pragma once
// A 32-bit drawing surface with the few device-context operations the
// programs draw with: the export's tile canvas, the view's window contents
// and the clipboard picture.
//
// Pixel rules
//
// Memory. Width() × Height() words, rows top-down, Stride() words from one
// row to the next. Each word is 0xFFRRGGBB (on a little-endian machine the
// bytes blue, green, red, 0xFF): the layout of QImage::Format_RGB32, so a
// QImage can wrap Pixels() without a copy, and of mapdata::RgbPixels, so the
// tile writer reads View() directly. Every operation keeps the top byte
// 0xFF, XOR included; code that writes Pixels() itself must do the same.
// A new canvas is black.
//
// Rotation. ScrollContents moves the picture without moving a pixel in
// memory: the rows and the columns are rotated instead, so that device pixel
// (x, y) lies in memory at ((x + r.x) mod Width(), (y + r.y) mod Height())
// for the Rotation() r. Every operation and Pixel() speak of device pixels;
// Pixels(), Row() and View() give the memory as it is, which is the device
// picture only while the rotation is (0, 0). Pieces() tells where each part
// of the memory lies on the device, for painting a rotated canvas.
//
// Coordinates. Every drawing operation takes logical coordinates; a logical
// point p lands on the device pixel p + ViewportOrigin(), as with the
// platform's SetViewportOrgEx (the view sets the origin to the negated
// scroll position and draws in map pixels). Device (0, 0) is the top-left
// pixel. Coordinates are added and clipped in 64 bits, so any int values
// are safe; whatever falls outside the canvas is clipped away.
//
// Rectangles are half-open: Rect{l, t, r, b} covers l ≤ x < r, t ≤ y < b.
//
// Raster operations, with c the pen's or the brush's colour and d the pixel
// already there: Copy d := c (R2_COPYPEN), Xor d := d ^ c (R2_XORPEN),
// Mask d := d & c (R2_MASKPEN), on the colour bytes; the top byte stays.
// One call reaches each pixel at most once, also where the bands of a wide
// outline overlap, so drawing the same Xor shape twice restores the canvas
// exactly.
//
// FillRect(r, c) copies c into the pixels of r; an empty r draws nothing.
//
// DrawBitmap(b, p) copies b one pixel per pixel with its top-left pixel at
// p (SRCCOPY): palette entries and B, G, R bytes become words; the alpha of
// 32-bit bitmaps is ignored, as the platform's bitmap copy ignored it, and
// an index beyond a bitmap's palette draws black.
//
// Rectangle(r, pen, brush, op) draws as the platform's Rectangle does:
//  - r's corners are put in order first (a rectangle given right to left is
//    the same rectangle); a width or height of 0 draws nothing.
//  - A solid pen of width w (0 counts as 1) draws the outline along the
//    outermost pixel columns and rows of r (x = left and x = right − 1,
//    y = top and y = bottom − 1), w pixels thick and centred on them: from
//    ⌊w/2⌋ pixels before each line to ⌈w/2⌉ − 1 pixels after it. Width 1
//    is exactly r's border pixels; width 3 adds one pixel on either side,
//    so Rectangle(x−2, y−2, x+2, y+2) with a 3-pixel pen covers the 6 × 6
//    square x−3 … x+2, y−3 … y+2. The corners are square; the platform
//    rounds the joins of wide pens, which can leave out the outermost corner
//    pixels of a wide outline that this canvas draws.
//  - The brush fills the pixels of r that the outline leaves. With the null
//    pen the platform fills one column and one row less, l ≤ x < r − 1 and
//    t ≤ y < b − 1; so does this canvas.
//  - The hatch brush (HS_FDIAGONAL) draws lines at 45° falling from left to
//    right, "\\\\": the device pixel (x, y) lies on a line when x mod 8 =
//    y mod 8, so a row meets a line every 8 pixels, and the pattern is
//    anchored at device (0, 0) whatever the viewport origin (the brush
//    origin 0, 0), as the platform's 8 × 8 pattern is. The pixels between
//    the lines get white through the same operation: the opaque background
//    mode and the white background colour of a fresh device context, the
//    only ones the programs draw with. So under Mask the gaps keep the
//    pixels below them exactly and the lines keep only what the brush's
//    colour lets through.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/bitmap.h"
#include "imaging/geometry.h"
#include "imaging/row_converter.h"
#include "mapdata/tile_bitmap.h"

namespace imaging {

inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kWhite{255, 255, 255};
// What a tile shows where the map has no pixels: the export's gray.
inline constexpr Rgb kCanvasFill{(mapdata::kCanvasFill >> 16) & 0xFF, (mapdata::kCanvasFill >> 8) & 0xFF,
                                 mapdata::kCanvasFill & 0xFF};

// The canvas word of a colour.
constexpr std::uint32_t PixelWord(Rgb c) {
  return 0xFF000000u | (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
}

enum class RasterOp { kCopy, kXor, kMask };

enum class PenStyle { kNull, kSolid };
struct Pen {
  PenStyle style = PenStyle::kNull;
  int width = 1;  // pixels; 0 and 1 both draw one pixel wide
  Rgb colour{};

  static constexpr Pen None() { return {}; }
  static constexpr Pen Solid(int width, Rgb colour) { return {PenStyle::kSolid, width, colour}; }
};

enum class BrushStyle { kNull, kSolid, kForwardDiagonalHatch };
struct Brush {
  BrushStyle style = BrushStyle::kNull;
  Rgb colour{};

  static constexpr Brush None() { return {}; }
  static constexpr Brush Solid(Rgb colour) { return {BrushStyle::kSolid, colour}; }
  static constexpr Brush ForwardDiagonalHatch(Rgb colour) { return {BrushStyle::kForwardDiagonalHatch, colour}; }
};

class Canvas {
 public:
  // The largest canvas: as many pixels as the largest Bitmap has bytes.
  static constexpr std::uint64_t kMaxPixels = Bitmap::kMaxBytes / sizeof(std::uint32_t);

  Canvas() = default;
  // A width or height of 0 makes a canvas on which every operation draws
  // nothing. Throws std::invalid_argument for a negative size and
  // std::length_error beyond kMaxPixels.
  Canvas(int width, int height, Rgb fill = kBlack);

  int Width() const { return width_; }
  int Height() const { return height_; }
  std::ptrdiff_t Stride() const { return width_; }  // in pixels
  std::uint32_t* Pixels() { return pixels_.data(); }
  const std::uint32_t* Pixels() const { return pixels_.data(); }
  // A row of the memory (see Rotation above).
  std::uint32_t* Row(int y) { return pixels_.data() + Stride() * y; }
  const std::uint32_t* Row(int y) const { return pixels_.data() + Stride() * y; }
  // One device pixel; x and y must lie on the canvas.
  std::uint32_t Pixel(int x, int y) const { return Row(MemoryRow(y))[MemoryColumn(x)]; }
  // The pixels for the tile writer (which ignores the top byte).
  mapdata::RgbPixels View() const { return {pixels_.data(), width_, height_, Stride()}; }

  Point ViewportOrigin() const { return origin_; }
  void SetViewportOrigin(Point origin) { origin_ = origin; }

  // The device pixels the operations may change: the whole canvas, unless
  // a clip rectangle is set (it is cut to the canvas). Pixel() still reads
  // any pixel.
  Rect Clip() const { return clip_; }
  void SetClip(const Rect& device);
  void ResetClip();

  // Every pixel of the clip, whatever the origin.
  void Clear(Rgb colour);
  void FillRect(const Rect& rect, Rgb colour);
  void DrawBitmap(const Bitmap& bitmap, Point topLeft);
  void Rectangle(const Rect& rect, const Pen& pen, const Brush& brush, RasterOp op = RasterOp::kCopy);
  // Copies the device pixels of source's rect (in source's device pixels;
  // clipped to it) so that its top-left corner lands on the logical point
  // topLeft of this canvas.
  void CopyFrom(const Canvas& source, const Rect& rect, Point topLeft);

  // Moves the picture by (dx, dy): device pixel (x, y) shows afterwards
  // what (x + dx, y + dy) showed. The pixels that come in at an edge show
  // what left at the other edge; the caller draws them afresh. Costs
  // nothing whatever the size.
  void ScrollContents(int dx, int dy);
  Point Rotation() const { return rotation_; }
  // A part of the memory and the device pixels it shows.
  struct Piece {
    Rect memory;   // in Row()/Pixels() coordinates
    Point device;  // where memory's top-left pixel lies on the device
  };
  // The parts that together show the whole device picture: one while the
  // rotation is (0, 0), up to four otherwise. None for an empty canvas.
  std::vector<Piece> Pieces() const;

  // The machine code of DrawBitmap's inner loops: the fastest this
  // processor runs, unless a test or a benchmark picks another.
  RowKernel BlitKernel() const { return kernel_; }
  // Throws std::invalid_argument for a kernel this processor does not run.
  void SetBlitKernel(RowKernel kernel);

 private:
  int MemoryRow(int y) const { return y + rotation_.y < height_ ? y + rotation_.y : y + rotation_.y - height_; }
  int MemoryColumn(int x) const { return x + rotation_.x < width_ ? x + rotation_.x : x + rotation_.x - width_; }
  // Calls span(memory, deviceX, count) for the parts in memory of the
  // device pixels x0 ≤ x < x1 of device row y, all of them on the canvas.
  template <typename Span>
  void ForSpans(std::int64_t y, std::int64_t x0, std::int64_t x1, Span span);

  int width_ = 0;
  int height_ = 0;
  Point origin_{};
  Point rotation_{};
  Rect clip_{};
  RowKernel kernel_ = BestRowKernel();
  std::vector<std::uint32_t> pixels_;
};

}  // namespace imaging
