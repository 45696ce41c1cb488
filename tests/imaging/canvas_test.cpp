/*
 * Checks a software canvas pixel by pixel: rectangles, fills, hatches, raster operations, bitmap
 * blits, clipping and the rotation of its memory. Small shapes are compared with pictures written
 * as rows of characters. Larger tests draw on random opaque pixels, keep a copy from before, and
 * work out for each pixel what it should have become. The blit and row conversion tests repeat for
 * each kernel and skip those the processor lacks. The rotation and clip tests replay one table of
 * operations and compare the outcome with the same drawing on a plain canvas. Random content comes
 * from fixed seeds, so a failure repeats.
 */
#include "imaging/canvas.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "imaging/bitmap.h"
#include "imaging/geometry.h"
#include "imaging/row_converter.h"

namespace imaging {

// Readable parameters in the test runner's listing.
void PrintTo(RowKernel kernel, std::ostream* os) { *os << RowKernelName(kernel); }

namespace {

using ::testing::ElementsAreArray;

constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kGreen{0, 255, 0};
// A canvas word is 0xFFRRGGBB. The top byte is set in opaque pixels and has to stay set under each
// raster operation.
constexpr std::uint32_t kTopByte = 0xFF000000u;
constexpr std::uint32_t kKeepRed = 0xFFFF0000u;  // what a red pen or brush lets through under Mask

// The canvas as rows of characters, one per pixel, through a legend of
// words; a word not in the legend shows as '?'.
std::vector<std::string> Picture(const Canvas& canvas, const std::vector<std::pair<Rgb, char>>& legend) {
  std::vector<std::string> rows;
  for (int y = 0; y < canvas.Height(); ++y) {
    std::string row;
    for (int x = 0; x < canvas.Width(); ++x) {
      char c = '?';
      for (const auto& [colour, symbol] : legend) {
        // The loop does not stop at a match, so if two legend entries shared a colour, the later
        // one would show.
        if (canvas.Pixel(x, y) == PixelWord(colour)) c = symbol;
      }
      row += c;
    }
    rows.push_back(row);
  }
  return rows;
}

// A canvas of random opaque pixels: a map under the drawing.
Canvas RandomCanvas(int width, int height, unsigned seed) {
  Canvas canvas(width, height);
  std::mt19937 random(seed);
  for (int y = 0; y < height; ++y) {
    // Row() addresses memory, which agrees with device order here because the new canvas has not
    // been scrolled.
    for (int x = 0; x < width; ++x) canvas.Row(y)[x] = kTopByte | (random() & 0xFFFFFFu);
  }
  return canvas;
}

// Returns the words in memory order. Two canvases with different rotations can show the same
// picture and still differ here, so the rotation tests compare DevicePicture instead.
std::vector<std::uint32_t> Words(const Canvas& canvas) {
  return {canvas.Pixels(), canvas.Pixels() + canvas.Stride() * canvas.Height()};
}

// A bitmap of random pixels and, for the palette depths, a random palette.
Bitmap RandomBitmap(int width, int height, int bits, unsigned seed) {
  Bitmap bitmap(width, height, bits);
  std::mt19937 random(seed);
  // At 32 bits this makes the fourth byte of each pixel random too, so a blit that let it through
  // to the canvas would fail the comparisons, which expect 0xFF there.
  for (auto& byte : bitmap.Pixels()) byte = static_cast<std::uint8_t>(random());
  for (auto& entry : bitmap.Palette()) {
    // Braces evaluate the three draws from left to right, so a seed gives the same palette with
    // every compiler. Function arguments would not promise that order.
    entry = Rgb{static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                static_cast<std::uint8_t>(random())};
  }
  return bitmap;
}

// Lists the kernels whether or not this processor can run them. KernelParamTest skips the ones it
// cannot, and UnsupportedKernelIsRefused needs exactly those. A new kernel has to be added here
// and in KernelName to be tested.
std::vector<RowKernel> AllKernels() { return {RowKernel::kPortable, RowKernel::kAvx2, RowKernel::kAvx512Vbmi}; }

// The result becomes part of a test name, where GoogleTest accepts letters, digits and
// underscores, so no spaces or dashes may be used.
std::string KernelName(RowKernel kernel) {
  switch (kernel) {
    case RowKernel::kPortable: return "Portable";
    case RowKernel::kAvx2: return "Avx2";
    case RowKernel::kAvx512Vbmi: return "Avx512Vbmi";
  }
  return "Unknown";
}

// Test names for a depth and a kernel.
std::string DepthKernelName(const ::testing::TestParamInfo<std::tuple<int, RowKernel>>& info) {
  // Depth 8 with kAvx2 gives "8BitAvx2".
  return std::to_string(std::get<0>(info.param)) + "Bit" + KernelName(std::get<1>(info.param));
}

// Tests over a table and the kernels: each kernel this processor lacks is
// skipped before the test's body runs.
template <typename First>
class KernelParamTest : public ::testing::TestWithParam<std::tuple<First, RowKernel>> {
 protected:
  void SetUp() override {
    // The base class depends on First, so GetParam is found only through this->.
    if (!RowKernelSupported(std::get<1>(this->GetParam()))) GTEST_SKIP() << "this processor does not run the kernel";
  }
};

// ---------------------------------------------------------------- geometry

TEST(RectTest, HalfOpenRule) {
  // Left and top belong to the rectangle, right and bottom do not: 5 - 2 = 3 columns, x from 2 to
  // 4, and 7 - 3 = 4 rows, y from 3 to 6.
  const Rect r{2, 3, 5, 7};
  EXPECT_EQ(r.Width(), 3);
  EXPECT_EQ(r.Height(), 4);
  EXPECT_TRUE(r.Contains({2, 3}));
  EXPECT_TRUE(r.Contains({4, 6}));
  EXPECT_FALSE(r.Contains({5, 3}));
  EXPECT_FALSE(r.Contains({2, 7}));
  EXPECT_TRUE((Rect{4, 0, 4, 9}.IsEmpty()));
  // Reversed edges count as empty; they are put in order only when Normalized is called.
  EXPECT_TRUE((Rect{5, 0, 4, 9}.IsEmpty()));
  // INT_MAX - INT_MIN is 4294967295, which no int holds, so the width has to be computed and
  // returned in 64 bits.
  EXPECT_EQ((Rect{INT_MIN, 0, INT_MAX, 1}.Width()), std::int64_t{UINT_MAX});
  EXPECT_EQ((Rect{5, 7, 1, 2}.Normalized()), (Rect{1, 2, 5, 7}));
  // The larger left and top and the smaller right and bottom are taken: max(0, 5) = 5, max(0, -3)
  // = 0, min(10, 20) = 10, min(10, 4) = 4.
  EXPECT_EQ(Intersect({0, 0, 10, 10}, {5, -3, 20, 4}), (Rect{5, 0, 10, 4}));
  // No common pixel, also when the rectangles only touch: all four zero.
  EXPECT_EQ(Intersect({0, 0, 10, 10}, {10, 2, 20, 4}), Rect{});
  EXPECT_EQ(Intersect({0, 0, 10, 10}, {30, 30, 40, 40}), Rect{});
}

// ------------------------------------------------------------------ basics

TEST(CanvasTest, ShapeAndMemoryLayout) {
  Canvas canvas(5, 3, Rgb{0x12, 0x34, 0x56});
  EXPECT_EQ(canvas.Width(), 5);
  EXPECT_EQ(canvas.Height(), 3);
  EXPECT_EQ(canvas.Stride(), 5);
  EXPECT_EQ(canvas.Pixel(4, 2), 0xFF123456u);
  // Row() and Pixels() point into the same memory, so a write through one is seen through the
  // other.
  canvas.Row(1)[2] = 0xFFABCDEFu;
  EXPECT_EQ(canvas.Pixels()[1 * canvas.Stride() + 2], 0xFFABCDEFu);
  // On a little-endian machine the bytes are those of QImage::Format_RGB32.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(canvas.Row(1) + 2);
  if constexpr (std::endian::native == std::endian::little) {
    EXPECT_EQ(bytes[0], 0xEF);
    EXPECT_EQ(bytes[1], 0xCD);
    EXPECT_EQ(bytes[2], 0xAB);
    EXPECT_EQ(bytes[3], 0xFF);
  }
  // The view borrows the canvas's memory, as the equal pointers show, so it must not be used after
  // the canvas is gone.
  const mapdata::RgbPixels view = canvas.View();
  EXPECT_EQ(view.pixels, canvas.Pixels());
  EXPECT_EQ(view.width, 5);
  EXPECT_EQ(view.height, 3);
  EXPECT_EQ(view.Row(1), canvas.Row(1));
  EXPECT_EQ(Canvas(2, 2).Pixel(1, 1), 0xFF000000u);  // a new canvas is black
}

TEST(CanvasTest, RefusesBadSizes) {
  EXPECT_THROW(Canvas(-1, 5), std::invalid_argument);
  EXPECT_THROW(Canvas(5, -1), std::invalid_argument);
  // Neither side is negative, but together they ask for 2^40 pixels. That is reported as a
  // length_error, apart from the invalid_argument of a negative side.
  EXPECT_THROW(Canvas(1 << 20, 1 << 20), std::length_error);
}

TEST(CanvasTest, EmptyCanvasDrawsNothing) {
  // One side of zero is enough to make a canvas empty. The size is legal, but there is no pixel
  // memory, so each drawing call has to do nothing with a null pointer behind it.
  Canvas canvas(0, 7);
  canvas.Clear(kRed);
  canvas.FillRect({-5, -5, 5, 5}, kRed);
  canvas.DrawBitmap(RandomBitmap(4, 4, 8, 1), {0, 0});
  canvas.Rectangle({-5, -5, 5, 5}, Pen::Solid(3, kRed), Brush::Solid(kRed), RasterOp::kXor);
  EXPECT_EQ(canvas.Pixels(), nullptr);
}

TEST(CanvasTest, FillRectIsHalfOpenClippedAndMovedByTheOrigin) {
  Canvas canvas(6, 4);
  canvas.FillRect({1, 1, 4, 3}, kRed);
  canvas.FillRect({4, 0, 4, 4}, kRed);  // no width
  canvas.FillRect({5, 3, 2, 1}, kRed);  // reversed corners: empty, as the platform's FillRect
  // The origin is added to logical coordinates. The next fill therefore reaches from -6 + 10 = 4
  // and 4 - 2 = 2 to 109 and 97, which the canvas cuts to 6 and 4: columns 4 and 5 of rows 2 and
  // 3.
  canvas.SetViewportOrigin({10, -2});
  canvas.FillRect({-6, 4, 99, 99}, kBlue);  // device (4, 2) to the far corner
  EXPECT_THAT(Picture(canvas, {{kBlack, '.'}, {kRed, 'R'}, {kBlue, 'B'}}), ElementsAreArray({
                                                                              "......",
                                                                              ".RRR..",
                                                                              ".RRRBB",
                                                                              "....BB",
                                                                          }));
}

// -------------------------------------------------------- Rectangle shapes

struct ShapeCase {
  // Also the suffix of the test's name, so it has to be unique in the table and made of letters,
  // digits and underscores.
  const char* name;
  int width;
  int height;
  // Passed on as it stands: Rectangle takes the corners in any order, whereas FillRect treats
  // reversed ones as empty.
  Rect rect;
  Pen pen;
  Brush brush;
  std::vector<std::string> picture;  // '.' untouched, 'P' pen, 'B' brush
};
// GoogleTest finds this through the argument's namespace. Without it a failing parameter would be
// printed as raw bytes.
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }


class RectangleShapeTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(RectangleShapeTest, DrawsThePixelsOfThePlatform) {
  const ShapeCase& c = GetParam();
  Canvas canvas(c.width, c.height);
  // In ExtremeCoordinates half the pen's width is about 2^30, so the inner edges of the outline
  // still lie about 2^30 pixels from the canvas on each side and the brush covers all of it.
  canvas.Rectangle(c.rect, c.pen, c.brush, RasterOp::kCopy);
  EXPECT_THAT(Picture(canvas, {{kBlack, '.'}, {kRed, 'P'}, {kBlue, 'B'}}), ElementsAreArray(c.picture));
}

// The border lines run on left, top, right - 1 and bottom - 1. For {1, 1, 6, 5} these are columns
// 1 and 5 and rows 1 and 4. Without a pen the fill stops before the last border lines, leaving
// columns 1 to 4 and rows 1 to 3. A wider pen spreads around its line: three pixels on column 3
// cover 2 to 4, two pixels on column 2 cover 1 and 2. In TrackLogMarker the bands cover columns 1
// to 3 and 4 to 6, so no inside is left.
const ShapeCase kShapeCases[] = {
    {"OnePixelPenOnTheBorderPixels", 8, 6, {1, 1, 6, 5}, Pen::Solid(1, kRed), Brush::Solid(kBlue),
     {"........",
      ".PPPPP..",
      ".PBBBP..",
      ".PBBBP..",
      ".PPPPP..",
      "........"}},
    {"WidthZeroIsOnePixel", 8, 6, {1, 1, 6, 5}, Pen::Solid(0, kRed), Brush::Solid(kBlue),
     {"........",
      ".PPPPP..",
      ".PBBBP..",
      ".PBBBP..",
      ".PPPPP..",
      "........"}},
    {"CornersInAnyOrder", 8, 6, {6, 5, 1, 1}, Pen::Solid(1, kRed), Brush::Solid(kBlue),
     {"........",
      ".PPPPP..",
      ".PBBBP..",
      ".PBBBP..",
      ".PPPPP..",
      "........"}},
    {"NullBrushLeavesTheInside", 8, 6, {1, 1, 6, 5}, Pen::Solid(1, kRed), Brush::None(),
     {"........",
      ".PPPPP..",
      ".P...P..",
      ".P...P..",
      ".PPPPP..",
      "........"}},
    {"NullPenFillsOneColumnAndRowLess", 8, 6, {1, 1, 6, 5}, Pen::None(), Brush::Solid(kBlue),
     {"........",
      ".BBBB...",
      ".BBBB...",
      ".BBBB...",
      "........",
      "........"}},
    // Even widths put the extra pixel before the line (up, left).
    {"TwoPixelPen", 10, 9, {2, 2, 8, 7}, Pen::Solid(2, kRed), Brush::Solid(kBlue),
     {"..........",
      ".PPPPPPP..",
      ".PPPPPPP..",
      ".PPBBBPP..",
      ".PPBBBPP..",
      ".PPPPPPP..",
      ".PPPPPPP..",
      "..........",
      ".........."}},
    {"ThreePixelPenCentredOnTheBorder", 13, 12, {3, 3, 10, 9}, Pen::Solid(3, kRed), Brush::Solid(kBlue),
     {".............",
      ".............",
      "..PPPPPPPPP..",
      "..PPPPPPPPP..",
      "..PPPPPPPPP..",
      "..PPPBBBPPP..",
      "..PPPBBBPPP..",
      "..PPPPPPPPP..",
      "..PPPPPPPPP..",
      "..PPPPPPPPP..",
      ".............",
      "............."}},
    // A track log marker at (4, 4): Rectangle(x−2, y−2, x+2, y+2), 3-pixel
    // pen; the outline covers the whole 6 × 6 square, the brush nothing.
    {"TrackLogMarker", 9, 9, {2, 2, 6, 6}, Pen::Solid(3, kRed), Brush::Solid(kBlue),
     {".........",
      ".PPPPPP..",
      ".PPPPPP..",
      ".PPPPPP..",
      ".PPPPPP..",
      ".PPPPPP..",
      ".PPPPPP..",
      ".........",
      "........."}},
    {"OneColumnWide", 5, 5, {2, 1, 3, 4}, Pen::Solid(1, kRed), Brush::Solid(kBlue),
     {".....",
      "..P..",
      "..P..",
      "..P..",
      "....."}},
    {"TwoRowsHigh", 6, 4, {1, 1, 5, 3}, Pen::Solid(1, kRed), Brush::Solid(kBlue),
     {"......",
      ".PPPP.",
      ".PPPP.",
      "......"}},
    {"NoWidthDrawsNothing", 5, 5, {2, 1, 2, 4}, Pen::Solid(3, kRed), Brush::Solid(kBlue),
     {".....",
      ".....",
      ".....",
      ".....",
      "....."}},
    {"ClippedAtEveryEdge", 5, 4, {-1, -1, 4, 6}, Pen::Solid(1, kRed), Brush::Solid(kBlue),
     {"BBBP.",
      "BBBP.",
      "BBBP.",
      "BBBP."}},
    // The outline lies far outside; only the inside reaches the canvas, and
    // nothing overflows on the way.
    {"ExtremeCoordinates", 3, 2, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, Pen::Solid(INT_MAX, kRed),
     Brush::Solid(kBlue),
     {"BBB",
      "BBB"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, RectangleShapeTest, ::testing::ValuesIn(kShapeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------------- hatch

// The hatch lines, anchored at device (0, 0): x ≡ y (mod 8), falling from
// left to right; the border drawn by the one-pixel pen.
const std::vector<std::string> kHatchedSelection = {
    "............",
    ".RRRRRRRRRR.",
    ".RRWWWWWWWR.",
    ".RWRWWWWWWR.",
    ".RWWRWWWWWR.",
    ".RWWWRWWWWR.",
    ".RWWWWRWWWR.",
    ".RWWWWWRWWR.",
    ".RRRRRRRRRR.",
    "............",
};

struct HatchCase {
  const char* name;
  // Added to rect it gives the shared device rectangle. ScrolledView: 38 - 37 = 1, 22 - 21 = 1, 48
  // - 37 = 11, 30 - 21 = 9.
  Point origin;
  Rect rect;  // logical; device (1, 1, 11, 9) in every case
};
void PrintTo(const HatchCase& c, std::ostream* os) { *os << c.name; }


class HatchTest : public ::testing::TestWithParam<HatchCase> {};

TEST_P(HatchTest, LinesStayOnTheDevicePattern) {
  Canvas canvas(12, 10);
  canvas.SetViewportOrigin(GetParam().origin);
  // Under kCopy the gaps between the hatch lines are painted white, not left alone. PositiveOrigin
  // is the case that tells a device anchor from a logical one: its offsets differ by 2, which
  // would shift the lines, while those of ScrolledView differ by 16, a whole number of pattern
  // periods.
  canvas.Rectangle(GetParam().rect, Pen::Solid(0, kRed), Brush::ForwardDiagonalHatch(kRed), RasterOp::kCopy);
  EXPECT_THAT(Picture(canvas, {{kBlack, '.'}, {kRed, 'R'}, {kWhite, 'W'}}), ElementsAreArray(kHatchedSelection));
}

INSTANTIATE_TEST_SUITE_P(Origins, HatchTest,
                         ::testing::Values(HatchCase{"NoOrigin", {0, 0}, {1, 1, 11, 9}},
                                           HatchCase{"ScrolledView", {-37, -21}, {38, 22, 48, 30}},
                                           HatchCase{"PositiveOrigin", {3, 5}, {-2, -4, 8, 4}}),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------- selection drawing

// Which pixels a one-pixel border and the hatch of a rectangle reach.
enum class Part { Outside, Border, HatchLine, HatchGap };
// Works on device coordinates and needs left below right and top below bottom, but the rectangle
// may reach past the canvas. The border is tested before the hatch because the pen covers the
// brush where both would fall.
Part PartOf(const Rect& device, int x, int y) {
  if (!device.Contains({x, y})) return Part::Outside;
  // In a rectangle one pixel wide or high the two opposite lines coincide, so every pixel in it is
  // border.
  if (x == device.left || x == device.right - 1 || y == device.top || y == device.bottom - 1) return Part::Border;
  // Callers pass canvas coordinates, which are not negative, so the remainders compare directly:
  // (9, 1) gives 1 and 1, a line; (9, 2) gives 1 and 2, a gap.
  return (x % 8) == (y % 8) ? Part::HatchLine : Part::HatchGap;
}

struct SelectionCase {
  const char* name;
  Point origin;  // the negated scroll position
  Rect selection;
};
void PrintTo(const SelectionCase& c, std::ostream* os) { *os << c.name; }


class SelectionTest : public ::testing::TestWithParam<SelectionCase> {};

// The view's selection: red one-pixel pen, red hatch, Mask. The map stays
// exactly as it was under the hatch's white gaps and outside; the border and
// the hatch lines keep only its red.
TEST_P(SelectionTest, KeepsTheMapUnderTheGapsAndItsRedUnderTheLines) {
  const SelectionCase& c = GetParam();
  Canvas canvas = RandomCanvas(40, 30, 7);
  const Canvas map = canvas;
  canvas.SetViewportOrigin(c.origin);
  canvas.Rectangle(c.selection, Pen::Solid(0, kRed), Brush::ForwardDiagonalHatch(kRed), RasterOp::kMask);

  // Plain int sums are enough here because the table's coordinates are small.
  const Rect device{c.selection.left + c.origin.x, c.selection.top + c.origin.y, c.selection.right + c.origin.x,
                    c.selection.bottom + c.origin.y};
  int gaps = 0;
  int lines = 0;
  for (int y = 0; y < canvas.Height(); ++y) {
    for (int x = 0; x < canvas.Width(); ++x) {
      const std::uint32_t before = map.Pixel(x, y);
      const Part part = PartOf(device, x, y);
      // Mask combines the words with AND. A red line turns 0xFF123456 into 0xFF120000, while a
      // white gap, having all colour bits set, changes nothing.
      const std::uint32_t expected = (part == Part::Border || part == Part::HatchLine) ? before & kKeepRed : before;
      ASSERT_EQ(canvas.Pixel(x, y), expected) << "pixel " << x << ", " << y;
      gaps += part == Part::HatchGap;
      lines += part == Part::HatchLine;
    }
  }
  // Both counts must be positive, or a case whose hatch missed the canvas would pass without
  // testing it.
  EXPECT_GT(gaps, 0);
  EXPECT_GT(lines, 0);
}

// In device pixels OffTheLeftAndTop spans (-10, -5) to (20, 10) and OffTheRightAndBottom (20, 15)
// to (70, 60) on the 40 by 30 canvas, so each shows just two of its border lines.
// WholeMapAroundTheWindow spans (-200, -300) to (1800, 700) and shows hatch alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, SelectionTest,
    ::testing::Values(SelectionCase{"Inside", {0, 0}, {3, 4, 29, 21}},
                      SelectionCase{"ScrolledView", {-500, -260}, {505, 262, 530, 280}},
                      SelectionCase{"OffTheLeftAndTop", {-100, -100}, {90, 95, 120, 110}},
                      SelectionCase{"OffTheRightAndBottom", {-100, -100}, {120, 115, 170, 160}},
                      // Select all on a map larger than the window: no border visible.
                      SelectionCase{"WholeMapAroundTheWindow", {-200, -300}, {0, 0, 2000, 1000}}),
    [](const auto& info) { return std::string(info.param.name); });

// --------------------------------------------------------------- XOR twice

struct XorCase {
  const char* name;
  Point origin;
  Rect rect;
  Pen pen;
  Brush brush;
};
void PrintTo(const XorCase& c, std::ostream* os) { *os << c.name; }


class XorTest : public ::testing::TestWithParam<XorCase> {};

TEST_P(XorTest, DrawingTwiceRestoresTheCanvas) {
  const XorCase& c = GetParam();
  Canvas canvas = RandomCanvas(23, 17, 11);
  const std::vector<std::uint32_t> before = Words(canvas);
  canvas.SetViewportOrigin(c.origin);
  canvas.Rectangle(c.rect, c.pen, c.brush, RasterOp::kXor);
  // Only the colour bits may flip. XOR with a full pen word such as 0xFFFFFFFF would clear the top
  // byte and leave the pixel no longer opaque.
  for (const std::uint32_t word : Words(canvas)) ASSERT_EQ(word & kTopByte, kTopByte);
  // XOR with the same value twice gives the old word back. That holds even if a single call
  // reached a pixel more than once, so the two tests after this table check that separately.
  canvas.Rectangle(c.rect, c.pen, c.brush, RasterOp::kXor);
  EXPECT_EQ(Words(canvas), before);
}

// The sizes make border lines coincide, overlap or leave the canvas. In WidePenOverlappingItself
// the five-pixel bands around columns 4 and 6 cover 2 to 6 and 4 to 8, so they share columns 4 to
// 6 and the brush has no inside left.
const XorCase kXorCases[] = {
    {"RubberBand", {0, 0}, {3, 2, 15, 12}, Pen::Solid(1, kWhite), Brush::None()},
    {"RubberBandReversed", {0, 0}, {15, 12, 3, 2}, Pen::Solid(1, kWhite), Brush::None()},
    {"RubberBandScrolled", {-120, -80}, {118, 85, 130, 200}, Pen::Solid(1, kWhite), Brush::None()},
    {"OnePixelWide", {0, 0}, {5, 5, 6, 9}, Pen::Solid(1, kWhite), Brush::None()},
    {"OnePixelHigh", {0, 0}, {5, 5, 12, 6}, Pen::Solid(1, kWhite), Brush::None()},
    {"OnePixel", {0, 0}, {5, 5, 6, 6}, Pen::Solid(1, kWhite), Brush::None()},
    {"WidePenOverlappingItself", {0, 0}, {4, 4, 7, 8}, Pen::Solid(5, kGreen), Brush::Solid(kBlue)},
    {"HatchAndBorder", {-2, -3}, {0, 0, 30, 30}, Pen::Solid(2, kRed), Brush::ForwardDiagonalHatch(kBlue)},
    {"LargerThanTheCanvas", {0, 0}, {-10, -10, 40, 40}, Pen::Solid(1, kWhite), Brush::Solid(kRed)},
};

INSTANTIATE_TEST_SUITE_P(Cases, XorTest, ::testing::ValuesIn(kXorCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each outline pixel is inverted once, also where the lines of a rubber band
// meet or coincide; nothing else changes.
TEST(XorTest, RubberBandInvertsEachBorderPixelOnce) {
  // In {5, 5, 6, 9} the left and right lines share column 5, in {5, 5, 12, 6} the top and bottom
  // share row 5, and in {5, 5, 6, 6} all four meet in one pixel. Of {-4, -4, 8, 9} only column 7
  // and row 8 are on the canvas.
  const Rect bands[] = {{3, 2, 15, 12}, {5, 5, 6, 9}, {5, 5, 12, 6}, {5, 5, 6, 6}, {-4, -4, 8, 9}};
  for (const Rect& band : bands) {
    Canvas canvas = RandomCanvas(20, 14, 3);
    const Canvas map = canvas;
    canvas.Rectangle(band, Pen::Solid(1, kWhite), Brush::None(), RasterOp::kXor);
    for (int y = 0; y < canvas.Height(); ++y) {
      for (int x = 0; x < canvas.Width(); ++x) {
        const Part part = PartOf(band, x, y);
        // White flips the 24 colour bits and spares the top byte. A pixel reached twice would hold
        // its old value again and fail here.
        const std::uint32_t expected = part == Part::Border ? map.Pixel(x, y) ^ 0x00FFFFFFu : map.Pixel(x, y);
        ASSERT_EQ(canvas.Pixel(x, y), expected) << "band " << band.left << "," << band.top << " pixel " << x << ", "
                                                << y;
      }
    }
  }
}

// The marker square is drawn once per point: where the 3-pixel bands of its
// outline overlap, a pixel is still reached only once.
TEST(XorTest, WideOutlineReachesEachPixelOnce) {
  Canvas canvas(9, 9);
  // On black, one XOR with white gives white and a second gives black again, so an overlap would
  // show as a hole. The brush is white as well, so a fill running under the outline would show in
  // the same way.
  canvas.Rectangle({2, 2, 6, 6}, Pen::Solid(3, kWhite), Brush::Solid(kWhite), RasterOp::kXor);
  EXPECT_THAT(Picture(canvas, {{kBlack, '.'}, {kWhite, 'W'}}), ElementsAreArray({
                                                                    ".........",
                                                                    ".WWWWWW..",
                                                                    ".WWWWWW..",
                                                                    ".WWWWWW..",
                                                                    ".WWWWWW..",
                                                                    ".WWWWWW..",
                                                                    ".WWWWWW..",
                                                                    ".........",
                                                                    ".........",
                                                                }));
}

// ------------------------------------------------------------ bitmap blits

// Every depth, exact words from hand-written bytes.
struct PixelCase {
  const char* name;
  int bits;
  int width;
  // The bytes as the bitmap stores them, copied to the start of its single row.
  std::vector<std::uint8_t> row;
  std::vector<Rgb> palette;  // replaces the bitmap's palette
  // The expected canvas words, one for each column of the bitmap, as 0xFFRRGGBB.
  std::vector<std::uint32_t> words;
};
void PrintTo(const PixelCase& c, std::ostream* os) { *os << c.name; }


class BlitPixelTest : public KernelParamTest<PixelCase> {};

TEST_P(BlitPixelTest, CopiesColourValues) {
  const auto& [c, kernel] = GetParam();
  Bitmap bitmap(c.width, 1, c.bits);
  std::copy(c.row.begin(), c.row.end(), bitmap.Row(0));
  // The whole palette is replaced, so it can end up shorter than the depth allows. That is what
  // puts index 15 at four bits and index 255 at eight bits beyond its end.
  if (bitmap.HasPalette()) bitmap.Palette() = c.palette;
  // One green pixel is left on each side of the bitmap, so a kernel writing before its first
  // column or past its last would be seen.
  Canvas canvas(c.width + 2, 1, kGreen);
  canvas.SetBlitKernel(kernel);
  canvas.DrawBitmap(bitmap, {1, 0});
  std::vector<std::uint32_t> expected{PixelWord(kGreen)};
  expected.insert(expected.end(), c.words.begin(), c.words.end());
  expected.push_back(PixelWord(kGreen));
  EXPECT_EQ(Words(canvas), expected);
}

// The nine bytes of the three colours all differ, so a wrong index or a swapped channel gives a
// wrong word.
const Rgb kPaletteA{0x10, 0x20, 0x30};
const Rgb kPaletteB{0xA0, 0xB0, 0xC0};
const Rgb kPaletteC{0x01, 0x02, 0x03};

// OneBit reads 10110010 from the left as B A B B A A B A, then takes 0 and 1 from the second byte
// for its last two columns. FourBit splits 0x2F into 2 and 15 and uses only the high nibble of
// 0x10, being three pixels wide. At 24 bits the bytes 11 22 33 are blue, green and red, giving
// 0xFF332211.
const PixelCase kPixelCases[] = {
    // Leftmost pixel in the most significant bit.
    {"OneBit", 1, 10, {0b10110010, 0b01000000}, {kPaletteA, kPaletteB},
     {0xFFA0B0C0, 0xFF102030, 0xFFA0B0C0, 0xFFA0B0C0, 0xFF102030, 0xFF102030, 0xFFA0B0C0, 0xFF102030, 0xFF102030,
      0xFFA0B0C0}},
    // High nibble first; index 15 lies beyond a 3-entry palette: black.
    {"FourBit", 4, 3, {0x2F, 0x10}, {kPaletteA, kPaletteB, kPaletteC}, {0xFF010203, 0xFF000000, 0xFFA0B0C0}},
    {"EightBit", 8, 4, {0, 2, 1, 255}, {kPaletteA, kPaletteB, kPaletteC},
     {0xFF102030, 0xFF010203, 0xFFA0B0C0, 0xFF000000}},
    {"TwentyFourBitBlueGreenRed", 24, 2, {0x11, 0x22, 0x33, 0xAA, 0xBB, 0xCC}, {}, {0xFF332211, 0xFFCCBBAA}},
    // The alpha byte is ignored, as the platform's bitmap copy ignored it.
    {"ThirtyTwoBitAlphaIgnored", 32, 3, {0x11, 0x22, 0x33, 0x00, 0xAA, 0xBB, 0xCC, 0x7F, 1, 2, 3, 0xFF}, {},
     {0xFF332211, 0xFFCCBBAA, 0xFF030201}},
};

INSTANTIATE_TEST_SUITE_P(Depths, BlitPixelTest,
                         ::testing::Combine(::testing::ValuesIn(kPixelCases), ::testing::ValuesIn(AllKernels())),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + KernelName(std::get<1>(info.param));
                         });

// Clipping at every edge: the canvas shows exactly the bitmap's pixels that
// fall on it, each at its place, and keeps every other pixel.
struct ClipCase {
  const char* name;
  // Added to the point below to give the bitmap's device position: ViewportOrigin puts it at 221 -
  // 240 = -19, 495 - 480 = 15.
  Point origin;
  Point at;  // logical
  bool large = false;  // the bitmap larger than the canvas
};

// The left-edge offsets choose the first column read. At four bits, column 30 starts on a high
// nibble and 31 on a low one; at one bit, 29 starts five bits into its byte. The Just cases are
// the nearest positions that show nothing: -77 and -11 are the small bitmap's width and height
// negated, 100 and 30 the size of the canvas.
const ClipCase kClipCases[] = {
    {"Inside", {0, 0}, {10, 5}},
    {"LeftEdge", {0, 0}, {-30, 3}},
    {"LeftEdgeOddColumn", {0, 0}, {-31, 3}},
    {"LeftEdgeMidByte", {0, 0}, {-29, 3}},
    {"RightEdge", {0, 0}, {40, 2}},
    {"TopEdge", {0, 0}, {5, -4}},
    {"BottomEdge", {0, 0}, {5, 25}},
    {"TopLeftCorner", {0, 0}, {-5, -5}},
    {"BottomRightCorner", {0, 0}, {90, 27}},
    {"CoversTheCanvas", {0, 0}, {-1, -1}, true},
    {"JustLeftOf", {0, 0}, {-77, 0}},
    {"JustRightOf", {0, 0}, {100, 0}},
    {"JustAbove", {0, 0}, {0, -11}},
    {"JustBelow", {0, 0}, {0, 30}},
    {"FarOutside", {0, 0}, {INT_MAX, INT_MIN}},
    {"ViewportOrigin", {-240, -480}, {221, 495}},
    {"PositiveOrigin", {7, 9}, {-20, -15}},
    // INT_MIN + INT_MAX = −1: one column off the left edge, no overflow.
    {"ExtremeOriginAndPoint", {INT_MAX, 0}, {INT_MIN, 4}},
    {"ExtremeOriginFarOff", {INT_MAX, INT_MAX}, {INT_MAX, INT_MAX}},
};

class BlitClipTest : public KernelParamTest<int> {};

TEST_P(BlitClipTest, DrawsExactlyTheVisiblePixels) {
  const auto [bits, kernel] = GetParam();
  // 77 columns: more than one 64-pixel vector block, and odd for the
  // sub-byte depths.
  const Bitmap small = RandomBitmap(77, 11, bits, 5);
  // Three pixels wider and higher than the canvas. Placed at (-1, -1) it loses one column on the
  // left and two on the right, and rows likewise, so both ends of a row are clipped in one draw.
  const Bitmap large = RandomBitmap(103, 33, bits, 6);
  for (const ClipCase& c : kClipCases) {
    // The table runs inside one test, so the trace is what names the failing case.
    SCOPED_TRACE(c.name);
    const Bitmap& bitmap = c.large ? large : small;
    Canvas canvas = RandomCanvas(100, 30, 9);
    const Canvas before = canvas;
    canvas.SetBlitKernel(kernel);
    canvas.SetViewportOrigin(c.origin);
    canvas.DrawBitmap(bitmap, c.at);
    // Summed in 64 bits, because INT_MAX + INT_MAX in ExtremeOriginFarOff would overflow an int.
    const std::int64_t dx = std::int64_t{c.at.x} + c.origin.x;
    const std::int64_t dy = std::int64_t{c.at.y} + c.origin.y;
    for (int y = 0; y < canvas.Height(); ++y) {
      for (int x = 0; x < canvas.Width(); ++x) {
        // The canvas pixel as a column and row of the bitmap. Outside the bitmap's size the old
        // canvas pixel has to remain.
        const std::int64_t bx = x - dx;
        const std::int64_t by = y - dy;
        const bool covered = bx >= 0 && bx < bitmap.Width() && by >= 0 && by < bitmap.Height();
        const std::uint32_t expected =
            covered ? kTopByte | bitmap.PixelRgb(static_cast<int>(bx), static_cast<int>(by)) : before.Pixel(x, y);
        ASSERT_EQ(canvas.Pixel(x, y), expected) << "pixel " << x << ", " << y;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(DepthsAndKernels, BlitClipTest,
                         ::testing::Combine(::testing::Values(1, 4, 8, 24, 32), ::testing::ValuesIn(AllKernels())),
                         DepthKernelName);

TEST(BlitTest, EmptyBitmapDrawsNothing) {
  Canvas canvas = RandomCanvas(4, 4, 2);
  const std::vector<std::uint32_t> before = Words(canvas);
  canvas.DrawBitmap(Bitmap{}, {0, 0});
  EXPECT_EQ(Words(canvas), before);
}

// ---------------------------------------------------------------- rotation

// The device picture, pixel by pixel, whatever the rotation.
std::vector<std::uint32_t> DevicePicture(const Canvas& canvas) {
  std::vector<std::uint32_t> words;
  for (int y = 0; y < canvas.Height(); ++y) {
    // Pixel() takes device coordinates and accounts for the rotation itself, unlike Row() and
    // Pixels().
    for (int x = 0; x < canvas.Width(); ++x) words.push_back(canvas.Pixel(x, y));
  }
  return words;
}

TEST(CanvasRotation, ScrollingMovesThePictureAndWrapsWhatLeaves) {
  const Canvas before = RandomCanvas(13, 7, 4);
  // The scrolls stay within the size, equal it, exceed it and reach the ends of int. {13, 7} is a
  // full turn and changes nothing; {-27, 15} acts as {-1, 1}, because -27 + 26 = -1 and 15 - 14 =
  // 1.
  const Point scrolls[] = {{0, 0}, {3, 0}, {0, 2}, {-5, 4}, {12, -6}, {13, 7}, {-27, 15}, {INT_MAX, INT_MIN}};
  for (const Point d : scrolls) {
    Canvas canvas = before;
    canvas.ScrollContents(d.x, d.y);
    for (int y = 0; y < 7; ++y) {
      for (int x = 0; x < 13; ++x) {
        // A C++ remainder takes the sign of its left operand, hence the added size and the second
        // remainder: -2 with size 13 gives -2 + 13 = 11.
        const auto wrap = [](std::int64_t v, int size) { return static_cast<int>(((v % size) + size) % size); };
        // After a scroll by d the pixel at x shows what was at x + d, so a positive d moves the
        // picture left and up.
        ASSERT_EQ(canvas.Pixel(x, y), before.Pixel(wrap(std::int64_t{x} + d.x, 13), wrap(std::int64_t{y} + d.y, 7)))
            << "scroll " << d.x << ", " << d.y << " pixel " << x << ", " << y;
      }
    }
  }
}

// Operations of every kind, each drawn the same way onto any canvas of
// 17 × 11 (source: a 6 × 4 canvas to copy from).
struct Operation {
  const char* name;
  // Takes the target, the bitmap and the canvas to copy from. A plain function pointer is enough
  // because the lambdas capture nothing.
  void (*draw)(Canvas&, const Bitmap&, const Canvas&);
};
// The coordinates are chosen for a 17 by 11 target: CopyFrom puts 5 by 4 pixels at (11, 7), ending
// exactly at the bottom edge. ViewportOrigin draws its bitmap at device (10, 1) and its rectangle
// from (5, 0) to (15, 7). It leaves its origin set, so a canvas it has drawn on must not be reused
// for another operation.
const Operation kOperations[] = {
    {"FillRect", [](Canvas& c, const Bitmap&, const Canvas&) { c.FillRect({-2, 3, 15, 6}, kRed); }},
    {"Clear", [](Canvas& c, const Bitmap&, const Canvas&) { c.Clear(kBlue); }},
    {"DrawBitmap", [](Canvas& c, const Bitmap& b, const Canvas&) { c.DrawBitmap(b, {7, 4}); }},
    {"HatchUnderMaskWithAWidePen",
     [](Canvas& c, const Bitmap&, const Canvas&) {
       c.Rectangle({1, 1, 14, 9}, Pen::Solid(3, kBlue), Brush::ForwardDiagonalHatch(kRed), RasterOp::kMask);
     }},
    {"XorOutline",
     [](Canvas& c, const Bitmap&, const Canvas&) {
       c.Rectangle({2, 0, 16, 10}, Pen::Solid(1, kGreen), Brush::None(), RasterOp::kXor);
     }},
    {"HatchWithoutAPen",
     [](Canvas& c, const Bitmap&, const Canvas&) {
       c.Rectangle({0, 2, 17, 11}, Pen::None(), Brush::ForwardDiagonalHatch(kGreen), RasterOp::kCopy);
     }},
    {"CopyFrom", [](Canvas& c, const Bitmap&, const Canvas& s) { c.CopyFrom(s, {1, 0, 6, 4}, {11, 7}); }},
    {"ViewportOrigin",
     [](Canvas& c, const Bitmap& b, const Canvas&) {
       c.SetViewportOrigin({-40, 25});
       c.DrawBitmap(b, {50, -24});
       c.Rectangle({45, -25, 55, -18}, Pen::None(), Brush::ForwardDiagonalHatch(kBlue));
     }},
};

// A 17 × 11 canvas rotated by r that shows the device picture of plain.
Canvas RotatedCopy(const Canvas& plain, Point r) {
  Canvas rotated(plain.Width(), plain.Height());
  // The scroll has to come first. On the new, plain black canvas it changes nothing but the
  // rotation, and the copy then fills in the picture by device position. Scrolling after the copy
  // would move the picture as well.
  rotated.ScrollContents(r.x, r.y);
  rotated.CopyFrom(plain, {0, 0, plain.Width(), plain.Height()}, {0, 0});
  return rotated;
}

// Every operation on a rotated canvas gives the device picture it gives on
// a canvas that is not rotated, and the pieces put the memory back together
// as that picture.
TEST(CanvasRotation, OperationsSpeakOfDevicePixels) {
  const Bitmap bitmap = RandomBitmap(9, 5, 8, 3);
  const Canvas source = RandomCanvas(6, 4, 12);
  // The source is rotated too, so CopyFrom has to handle a wrap on the side it reads from and on
  // the side it writes to.
  const Canvas rotatedSource = RotatedCopy(source, {2, 3});
  // No rotation, one along a single axis, and two along both, where the device picture wraps in
  // memory horizontally and vertically at once.
  const Point rotations[] = {{0, 0}, {5, 0}, {0, 3}, {11, 8}, {-1, -1}};
  for (const Operation& operation : kOperations) {
    const Canvas plain = RandomCanvas(17, 11, 1);
    for (const Point r : rotations) {
      SCOPED_TRACE(std::string(operation.name) + " rotated " + std::to_string(r.x) + ", " + std::to_string(r.y));
      Canvas rotated = RotatedCopy(plain, r);
      // Checks the setup first, so that a difference further down can be put down to the
      // operation.
      ASSERT_EQ(DevicePicture(rotated), DevicePicture(plain));
      Canvas expected = plain;
      operation.draw(expected, bitmap, source);
      operation.draw(rotated, bitmap, rotatedSource);
      EXPECT_EQ(DevicePicture(rotated), DevicePicture(expected));
      // The pieces cover the device once, from the memory.
      std::vector<std::uint32_t> fromPieces(17 * 11, 0);
      std::size_t covered = 0;
      for (const Canvas::Piece& piece : rotated.Pieces()) {
        for (int y = piece.memory.top; y < piece.memory.bottom; ++y) {
          for (int x = piece.memory.left; x < piece.memory.right; ++x) {
            // A piece pairs a rectangle of memory with the device position of its top left corner,
            // so the offset inside the rectangle is the same on both sides.
            const int dx = piece.device.x + (x - piece.memory.left);
            const int dy = piece.device.y + (y - piece.memory.top);
            // Row() is indexed by memory row here, which is what the piece's rectangle refers to.
            fromPieces[static_cast<std::size_t>(dy) * 17 + dx] = rotated.Row(y)[x];
            ++covered;
          }
        }
      }
      // The count shows overlaps that the picture alone would hide: 17 * 11 = 187 pixels, no more
      // and no fewer. With the comparison below, each device pixel is then covered once.
      EXPECT_EQ(covered, fromPieces.size());
      EXPECT_EQ(fromPieces, DevicePicture(expected));
    }
  }
}

// With a clip, every operation changes exactly the pixels it changes
// without one that lie inside the clip.
TEST(CanvasClip, LimitsEveryOperationToIt) {
  const Bitmap bitmap = RandomBitmap(9, 5, 8, 3);
  const Canvas source = RandomCanvas(6, 4, 12);
  // In order: an inner rectangle, the top row alone, one reaching past the right edge that leaves
  // only column 16, one reaching past three edges, and an empty one under which nothing may
  // change.
  const Rect clips[] = {{3, 2, 12, 9}, {0, 0, 17, 1}, {16, 0, 40, 11}, {-5, -5, 4, 30}, {5, 5, 5, 9}};
  for (const Operation& operation : kOperations) {
    const Canvas plain = RandomCanvas(17, 11, 1);
    Canvas unclipped = plain;
    operation.draw(unclipped, bitmap, source);
    for (const Rect& clip : clips) {
      for (const Point r : {Point{0, 0}, Point{7, 4}}) {
        SCOPED_TRACE(std::string(operation.name) + " clip " + std::to_string(clip.left) + "," +
                     std::to_string(clip.top) + "," + std::to_string(clip.right) + "," + std::to_string(clip.bottom));
        Canvas clipped = RotatedCopy(plain, r);
        // Set after RotatedCopy, whose own copy would otherwise be limited by it. The clip is in
        // device pixels and is not moved by the viewport origin: the ViewportOrigin operation sets
        // an origin afterwards, and the result is still compared against the same rectangle.
        clipped.SetClip(clip);
        operation.draw(clipped, bitmap, source);
        for (int y = 0; y < 11; ++y) {
          for (int x = 0; x < 17; ++x) {
            // Inside, the pixels must equal those of the unclipped drawing, so a clip may cut an
            // operation but not shift its hatch or its outline.
            const bool inside = clip.Contains({x, y});
            ASSERT_EQ(clipped.Pixel(x, y), inside ? unclipped.Pixel(x, y) : plain.Pixel(x, y)) << x << ", " << y;
          }
        }
        clipped.ResetClip();
        // Without a clip of its own the canvas reports its full area, not an empty rectangle.
        EXPECT_EQ(clipped.Clip(), (Rect{0, 0, 17, 11}));
      }
    }
  }
}

TEST(CanvasRotation, AnEmptyCanvasHasNoPieces) {
  Canvas canvas(0, 5);
  // There are no columns to wrap, so the scroll has to be dropped: reducing it modulo the width
  // would divide by zero. The rotation therefore stays at (0, 0).
  canvas.ScrollContents(3, 3);
  EXPECT_TRUE(canvas.Pieces().empty());
  EXPECT_EQ(canvas.Rotation(), (Point{0, 0}));
}

// -------------------------------------------------------------- row loops

class RowKernelTest : public KernelParamTest<int> {};

// Every start column and length against the bitmap's own pixel accessor,
// with guard words after the end that must stay untouched.
TEST_P(RowKernelTest, ConvertsAnySpanAndWritesNothingBeyondIt) {
  const auto [bits, kernel] = GetParam();
  const Bitmap bitmap = RandomBitmap(200, 1, bits, 8);
  const RowConverter converter(bitmap, kernel);
  // The top byte is not 0xFF, so no converted pixel can be mistaken for an untouched word.
  constexpr std::uint32_t kGuard = 0x5A5A5A5Au;
  // Sixteen spare words are 64 bytes, one full 512-bit vector, so a kernel that stores a whole
  // vector at the end of the row writes into the guard and is caught.
  std::vector<std::uint32_t> out(bitmap.Width() + 16);
  // Start columns go one by one up to 70, past one block of 64 pixels, and then in steps of 13.
  // Lengths go one by one up to 140, past two blocks, and then in steps of 7, which keeps the
  // number of spans bearable.
  for (int first = 0; first < bitmap.Width(); first += (first < 70 ? 1 : 13)) {
    for (int count = 0; first + count <= bitmap.Width(); count += (count < 140 ? 1 : 7)) {
      // Refilled for each span, or pixels left by an earlier, longer one would stand where the
      // guard is expected.
      std::fill(out.begin(), out.end(), kGuard);
      // The start of the row and a column are passed, not a pointer to the first pixel, because
      // below eight bits that pixel may begin inside a byte. A count of 0 is tried as well and
      // must write nothing.
      converter.Convert(bitmap.Row(0), first, out.data(), count);
      for (int i = 0; i < count; ++i) {
        ASSERT_EQ(out[i], kTopByte | bitmap.PixelRgb(first + i, 0)) << "first " << first << " count " << count;
      }
      for (std::size_t i = static_cast<std::size_t>(count); i < out.size(); ++i) {
        ASSERT_EQ(out[i], kGuard) << "first " << first << " count " << count;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(DepthsAndKernels, RowKernelTest,
                         ::testing::Combine(::testing::Values(1, 4, 8, 24, 32), ::testing::ValuesIn(AllKernels())),
                         DepthKernelName);

// The bitmap in canvas words draws exactly as the bitmap itself.
TEST_P(RowKernelTest, CanvasWordsDrawAsTheBitmap) {
  const auto [bits, kernel] = GetParam();
  const Bitmap bitmap = RandomBitmap(77, 5, bits, 11);
  // The kernel under test does this conversion. The two draws below use the canvas's default
  // kernel, so a difference between them points to the converted words.
  const Bitmap words = ToCanvasWords(bitmap, kernel);
  ASSERT_EQ(words.BitsPerPixel(), 32);
  Canvas direct = RandomCanvas(90, 9, 3);
  Canvas copied = direct;
  direct.DrawBitmap(bitmap, {3, 2});
  copied.DrawBitmap(words, {3, 2});
  EXPECT_EQ(Words(copied), Words(direct));
  for (int y = 0; y < words.Height(); ++y) {
    // Byte 4 * x + 3 is the fourth byte of pixel x. Drawing ignores it, so the comparison above
    // would not notice a wrong value, yet a full canvas word needs 0xFF there.
    for (int x = 0; x < words.Width(); ++x) ASSERT_EQ(words.Row(y)[4 * x + 3], 0xFF) << x << ", " << y;
  }
}

// A plain TEST can share this name with the parameterized tests because GoogleTest puts the
// instantiation's prefix before theirs, which makes them separate suites.
TEST(RowKernelTest, UnsupportedKernelIsRefused) {
  bool any = false;
  for (const RowKernel kernel : AllKernels()) {
    if (RowKernelSupported(kernel)) continue;
    any = true;
    Canvas canvas(1, 1);
    // Both ways of choosing a kernel have to refuse it up front, since running it would end in an
    // illegal instruction.
    EXPECT_THROW(canvas.SetBlitKernel(kernel), std::invalid_argument) << KernelName(kernel);
    EXPECT_THROW(RowConverter(Bitmap(1, 1, 8), kernel), std::invalid_argument) << KernelName(kernel);
  }
  // With nothing to refuse the test has checked nothing, so it reports a skip and not a pass.
  if (!any) GTEST_SKIP() << "this processor runs every kernel";
}

TEST(RowKernelTest, TheDrawingKernelIsOneThisProcessorRuns) {
  EXPECT_TRUE(RowKernelSupported(BestRowKernel()));
  // A new canvas starts with the best kernel, so drawing works without a call to SetBlitKernel.
  EXPECT_EQ(Canvas(1, 1).BlitKernel(), BestRowKernel());
}

}  // namespace
}  // namespace imaging

// Asking for a raster's pages ahead of its decoder must never change a byte:
// not those written already, not the zeros of fresh ones, not a neighbour's
// on the first and last page.
TEST(BitmapPagesTest, MappingAheadKeepsEveryByte) {
  imaging::Bitmap fresh(1000, 1000, 24);
  imaging::Bitmap written(1000, 1000, 24);
  auto bytes = written.Pixels();
  // As 131 is odd, the pattern runs through all 256 byte values, so a stretch reset to zero would
  // show.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + 7);
  const std::vector<std::uint8_t> before(bytes.begin(), bytes.end());
  (void)imaging::Bitmap::MapPagesNow(fresh.Pixels());
  (void)imaging::Bitmap::MapPagesNow(bytes.subspan(4097, 1 << 20));
  // The whole raster is compared, not just the 1 << 20 bytes from offset 4097 that were asked for,
  // so the neighbours on both sides are covered as well.
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), before.begin()));
  EXPECT_TRUE(std::all_of(fresh.Pixels().begin(), fresh.Pixels().end(), [](std::uint8_t b) { return b == 0; }));
}
