// The colour matchings and ditherings beside the format's rule: the defaults
// keep the rule's bytes; flat colours of the table stay flat, an edge keeps
// the error on its side, a gradient keeps its mean, lines stay solid; the
// Lab search structure gives the full search's answer; the perceptual space
// has the numbers of CIELAB.

#include "mapdata/tile_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "mapdata/colour_table.h"
#include "mapdata/perceptual_colour.h"
#include "mapdata/tile_dither.h"

namespace mapdata {
namespace {

constexpr int kN = kTileSize;

struct Canvas {
  std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(kN * kN);
  std::uint32_t& At(int x, int y) { return pixels[static_cast<std::size_t>(y) * kN + x]; }
  RgbPixels View() const { return {pixels.data(), kN, kN, kN}; }
};

Canvas Filled(const std::function<std::uint32_t(int x, int y)>& colour) {
  Canvas c;
  for (int y = 0; y < kN; ++y) {
    for (int x = 0; x < kN; ++x) c.At(x, y) = colour(x, y);
  }
  return c;
}

constexpr std::uint32_t Rgb24(int r, int g, int b) {
  return static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 | static_cast<std::uint32_t>(b);
}

// Smooth ramps in each channel with noise: many cells, many errors.
Canvas Photo(unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> noise(-9, 9);
  auto level = [](double v) { return static_cast<int>(std::fmin(255.0, std::fmax(0.0, v))); };
  return Filled([&](int x, int y) {
    return Rgb24(level(128 + 100 * std::sin(x * 0.021) + noise(rng)), level(120 + 90 * std::cos(y * 0.017 + x * 0.006) + noise(rng)),
                 level(110 + 80 * std::sin((x + y) * 0.013) + noise(rng)));
  });
}

std::vector<TileConversion> AllChoices() {
  std::vector<TileConversion> all;
  for (const ColorMode mode : {ColorMode::kMonochrome, ColorMode::kColour, ColorMode::kGrayscale}) {
    for (const ColourMatch match : {ColourMatch::kRgb, ColourMatch::kLab}) {
      for (const Dither dither : {Dither::kNone, Dither::kDiffuse, Dither::kEdge}) all.push_back({mode, match, dither});
    }
  }
  return all;
}

std::string Name(const TileConversion& c) {
  return std::to_string(static_cast<int>(c.mode)) + "/" + std::string(ColourMatchName(c.match)) + "/" +
         std::string(DitherName(c.dither));
}

TEST(TileConversion, TheDefaultsAreTheFormatsRuleByteForByte) {
  EXPECT_EQ(TileConversion{}, (TileConversion{ColorMode::kColour, ColourMatch::kRgb, Dither::kNone}));
  const Canvas canvases[] = {Photo(1), Photo(2), Filled([](int, int) { return kCanvasFill; }),
                             Filled([](int x, int y) { return Rgb24(x, y, (x * y) & 255); })};
  for (const Canvas& canvas : canvases) {
    for (const ColorMode mode : {ColorMode::kMonochrome, ColorMode::kColour, ColorMode::kGrayscale}) {
      const std::vector<std::uint8_t> rule = MakeTileFile(canvas.View(), mode);
      std::vector<std::uint8_t> chosen, rows;
      MakeTileFile(canvas.View(), TileConversion{mode}, chosen);
      MakeTileFileFromRows([&](int y) { return canvas.View().Row(y); }, TileConversion{mode}, rows);
      EXPECT_EQ(chosen, rule) << static_cast<int>(mode);
      EXPECT_EQ(rows, rule) << static_cast<int>(mode);
    }
  }
}

TEST(TileConversion, EveryChoiceWritesTheModesHeadersAndTable) {
  const Canvas canvas = Photo(3);
  for (const TileConversion& c : AllChoices()) {
    const std::vector<std::uint8_t> rule = MakeTileFile(canvas.View(), c.mode);
    std::vector<std::uint8_t> file;
    MakeTileFile(canvas.View(), c, file);
    ASSERT_EQ(file.size(), TileFileSize(c.mode)) << Name(c);
    const std::size_t pixelsAt = rule[10] | rule[11] << 8;
    EXPECT_TRUE(std::equal(rule.begin(), rule.begin() + static_cast<std::ptrdiff_t>(pixelsAt), file.begin())) << Name(c);
    if (c.mode == ColorMode::kMonochrome) {
      // The two bytes after the 240 bits of each row stay zero.
      for (int row = 0; row < kN; ++row) {
        EXPECT_EQ(file[pixelsAt + 32 * row + 30], 0);
        EXPECT_EQ(file[pixelsAt + 32 * row + 31], 0);
      }
    }
  }
}

TEST(TileConversion, TheRowsGiveTheCanvasFile) {
  const Canvas canvas = Photo(4);
  for (const TileConversion& c : AllChoices()) {
    std::vector<std::uint8_t> whole, rows;
    MakeTileFile(canvas.View(), c, whole);
    // Each row in a buffer of its own that is overwritten by the next.
    std::vector<std::uint32_t> row(kN);
    MakeTileFileFromRows(
        [&](int y) {
          std::copy(canvas.View().Row(y), canvas.View().Row(y) + kN, row.begin());
          return static_cast<const std::uint32_t*>(row.data());
        },
        c, rows);
    EXPECT_EQ(rows, whole) << Name(c);
  }
}

TEST(TileConversion, AChoiceGivesTheSameBytesEveryTime) {
  const Canvas a = Photo(5), b = Photo(6);
  for (const TileConversion& c : AllChoices()) {
    std::vector<std::uint8_t> first, other, again;
    MakeTileFile(a.View(), c, first);
    MakeTileFile(b.View(), c, other);  // nothing of one tile is kept for the next
    MakeTileFile(a.View(), c, again);
    EXPECT_EQ(again, first) << Name(c);
  }
}

// The bytes of every choice, the same on every machine, whichever kernels
// it runs (the tests run again with the lower ones forced, and in a build
// with only the portable ones): a map of integer ramps and noise, made
// without the library's sine, and a hash of each conversion's indexes.
// When a conversion is changed on purpose, these are written anew.
TEST(TileConversion, EveryChoiceGivesTheSameBytesOnEveryMachine) {
  std::uint32_t state = 2463534242u;
  auto next = [&] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  const Canvas canvas = Filled([&](int x, int y) {
    const int noise = static_cast<int>(next() % 13) - 6;
    auto level = [](int v) { return std::clamp(v, 0, 255); };
    // A line, a speck of text and a sea among the ramps.
    if (y == 100 || (x > 40 && x < 43 && y > 20 && y < 60)) return Rgb24(40, 30, 28);
    if (x + y > 380) return Rgb24(level(10 + noise), level(22 + noise), level(64 + noise));
    return Rgb24(level(x + noise), level((x + 2 * y) / 3 + noise), level(255 - y + noise));
  });
  std::vector<std::uint32_t> hashes;
  for (const TileConversion& c : AllChoices()) {
    std::uint32_t h = 2166136261u;
    for (const std::uint8_t i : TileIndexes(canvas.View(), c)) h = (h ^ i) * 16777619u;
    hashes.push_back(h);
  }
  // Monochrome, colour, grayscale; each rgb then lab; each none, diffuse, edge.
  const std::vector<std::uint32_t> expected = {901086944u, 3606212353u, 1894614373u, 1663161364u, 184305197u, 3754140326u,
                                               99478621u, 3530977173u, 3801826013u, 1936199814u, 2286102298u, 2664536014u,
                                               646904479u, 2625546359u, 3387316011u, 1395370710u, 2786711901u, 1175273167u};
  EXPECT_EQ(hashes, expected);
}

// A flat colour that the table holds is the table's colour everywhere: no
// choice adds a pattern to it.
TEST(TileConversion, AFlatColourOfTheTableIsNeverDithered) {
  struct Case {
    ColorMode mode;
    std::uint32_t colour;
    int index;
  };
  const Case cases[] = {
      {ColorMode::kColour, Rgb24(0x85, 0x85, 0x85), 96},  {ColorMode::kColour, Rgb24(0, 0, 0xFF), 249},
      {ColorMode::kColour, Rgb24(0xFF, 0, 0), 190},       {ColorMode::kColour, Rgb24(0xC0, 0xC0, 0xC0), 7},
      {ColorMode::kColour, Rgb24(0xFF, 0xFF, 0xFF), 255}, {ColorMode::kColour, Rgb24(0xCF, 0xCF, 0x9B), 245},
      {ColorMode::kGrayscale, Rgb24(20, 20, 20), 20},     {ColorMode::kGrayscale, Rgb24(200, 200, 200), 200},
      {ColorMode::kGrayscale, Rgb24(0, 0, 0), 0},         {ColorMode::kGrayscale, Rgb24(255, 255, 255), 255},
      {ColorMode::kMonochrome, Rgb24(0, 0, 0), 1},        {ColorMode::kMonochrome, Rgb24(255, 255, 255), 0},
  };
  for (const Case& k : cases) {
    const Canvas canvas = Filled([&](int, int) { return k.colour; });
    for (const ColourMatch match : {ColourMatch::kRgb, ColourMatch::kLab}) {
      for (const Dither dither : {Dither::kNone, Dither::kDiffuse, Dither::kEdge}) {
        const TileConversion c{k.mode, match, dither};
        const std::vector<std::uint8_t> indexes = TileIndexes(canvas.View(), c);
        EXPECT_EQ(std::set<std::uint8_t>(indexes.begin(), indexes.end()), std::set<std::uint8_t>{static_cast<std::uint8_t>(k.index)})
            << Name(c) << " of " << std::hex << k.colour;
      }
    }
  }
  // The format's own gray of a pure gray can lie a level below it; a
  // dithered one rounds, so the gray stays the same everywhere.
  const Canvas nineteen = Filled([](int, int) { return Rgb24(19, 19, 19); });
  const std::vector<std::uint8_t> rule = TileIndexes(nineteen.View(), TileConversion{ColorMode::kGrayscale});
  const std::vector<std::uint8_t> diffused =
      TileIndexes(nineteen.View(), {ColorMode::kGrayscale, ColourMatch::kRgb, Dither::kDiffuse});
  EXPECT_EQ(std::set<std::uint8_t>(rule.begin(), rule.end()), std::set<std::uint8_t>{18});
  EXPECT_EQ(std::set<std::uint8_t>(diffused.begin(), diffused.end()), std::set<std::uint8_t>{19});
}

// What lies on one side of a strong edge does not depend on the other side.
TEST(TileConversion, AnEdgeIsNeverDiffusedAcross) {
  struct Case {
    ColorMode mode;
    std::uint32_t left;  // a colour no table holds, so that it carries error
  };
  const Case cases[] = {{ColorMode::kColour, Rgb24(100, 150, 200)},
                        {ColorMode::kGrayscale, Rgb24(101, 103, 97)},
                        {ColorMode::kMonochrome, Rgb24(110, 110, 110)}};
  for (const Case& k : cases) {
    for (const ColourMatch match : {ColourMatch::kRgb, ColourMatch::kLab}) {
      auto halves = [&](std::uint32_t right) {
        return Filled([&](int x, int) { return x < 117 ? k.left : right; });
      };
      // Neither right colour is in a table, so that both carry error too.
      const Canvas light = halves(Rgb24(215, 228, 205)), dark = halves(Rgb24(45, 33, 52));
      auto leftHalf = [&](const Canvas& canvas, Dither dither) {
        const std::vector<std::uint8_t> all = TileIndexes(canvas.View(), {k.mode, match, dither});
        std::vector<std::uint8_t> half;
        for (int y = 0; y < kN; ++y) half.insert(half.end(), all.begin() + y * kN, all.begin() + y * kN + 117);
        return half;
      };
      EXPECT_EQ(leftHalf(light, Dither::kEdge), leftHalf(dark, Dither::kEdge))
          << static_cast<int>(k.mode) << " " << ColourMatchName(match);
      // Plain diffusion does carry error over: the comparison can fail.
      EXPECT_NE(leftHalf(light, Dither::kDiffuse), leftHalf(dark, Dither::kDiffuse))
          << static_cast<int>(k.mode) << " " << ColourMatchName(match);
    }
  }
}

// The value the error is carried in, per channel: light for Lab matching,
// the stored levels for RGB matching; the gray modes by their one value.
std::vector<double> Carried(const TileConversion& c, std::uint32_t rgb) {
  const PerceptualSpace& space = PerceptualSpace::Get();
  const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  if (c.mode == ColorMode::kColour) {
    if (c.match == ColourMatch::kLab) return {1.0 * space.linear[r], 1.0 * space.linear[g], 1.0 * space.linear[b]};
    return {1.0 * r, 1.0 * g, 1.0 * b};
  }
  if (c.match == ColourMatch::kLab) return {1.0 * space.LuminanceOf(rgb)};
  return {(g * 0.71516 + r * 0.212671) + b * 0.072169};
}

std::uint32_t EntryColour(ColorMode mode, std::uint8_t index) {
  if (mode == ColorMode::kMonochrome) return index == 1 ? 0 : 0xFFFFFF;
  if (mode == ColorMode::kGrayscale) return Rgb24(index, index, index);
  const Rgb& e = kColourTable[index];
  return Rgb24(e.r, e.g, e.b);
}

// A diffused gradient keeps its mean in every strip of 24 columns, in the
// value the error is carried in, where the nearest colour alone bands it.
TEST(TileConversion, AGradientKeepsItsMean) {
  const Canvas ramp = Filled([](int x, int) { return Rgb24(30 + x * 200 / kN, 60 + x * 150 / kN, 140 - x / 3); });
  for (const TileConversion& c : AllChoices()) {
    if (c.dither == Dither::kNone) continue;
    const std::vector<std::uint8_t> indexes = TileIndexes(ramp.View(), c);
    const double range = c.match == ColourMatch::kLab ? kLinearMax : 255;
    double worst = 0;
    for (int x0 = 0; x0 < kN; x0 += 24) {
      std::vector<double> in, out;
      for (int y = 0; y < kN; ++y) {
        for (int x = x0; x < x0 + 24; ++x) {
          const std::vector<double> a = Carried(c, ramp.pixels[static_cast<std::size_t>(y) * kN + x]);
          const std::vector<double> b = Carried(c, EntryColour(c.mode, indexes[static_cast<std::size_t>(y) * kN + x]));
          in.resize(a.size());
          out.resize(a.size());
          for (std::size_t k = 0; k < a.size(); ++k) {
            in[k] += a[k];
            out[k] += b[k];
          }
        }
      }
      for (std::size_t k = 0; k < in.size(); ++k) worst = std::max(worst, std::fabs(in[k] - out[k]) / (24.0 * kN) / range);
    }
    // A strip's error is what its last row and its sides leave over: a
    // small fraction of a level.
    EXPECT_LT(worst, 0.01) << Name(c);
  }
}

// A dark blue that the table lacks is dithered from entries that keep its
// hue: the light each channel lacks below black is owed and paid, so no red
// creeps in from the purple that CIELAB puts nearest to such blues.
TEST(TileConversion, ADarkSeaKeepsItsLightInEveryChannel) {
  const PerceptualSpace& space = PerceptualSpace::Get();
  for (const std::uint32_t sea : {Rgb24(0, 0, 50), Rgb24(10, 22, 64), Rgb24(18, 38, 92)}) {
    const Canvas canvas = Filled([&](int, int) { return sea; });
    for (const Dither dither : {Dither::kDiffuse, Dither::kEdge}) {
      const std::vector<std::uint8_t> indexes = TileIndexes(canvas.View(), {ColorMode::kColour, ColourMatch::kLab, dither});
      double light[3] = {0, 0, 0};
      for (const std::uint8_t i : indexes) {
        for (int c = 0; c < 3; ++c) light[c] += space.tableLinear[i][c];
      }
      const int levels[3] = {static_cast<int>(sea >> 16), static_cast<int>((sea >> 8) & 0xFF), static_cast<int>(sea & 0xFF)};
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(light[c] / indexes.size(), space.linear[levels[c]], 40.0)
            << std::hex << sea << std::dec << " channel " << c << " " << DitherName(dither);
      }
    }
  }
}

// The entry a dithered flat colour uses second most, if it uses two.
std::optional<std::uint8_t> SecondEntry(const std::vector<std::uint8_t>& indexes) {
  std::map<std::uint8_t, int> uses;
  for (const std::uint8_t i : indexes) ++uses[i];
  std::vector<std::pair<int, std::uint8_t>> byUse;
  for (const auto& [index, n] : uses) byUse.push_back({n, index});
  std::sort(byUse.rbegin(), byUse.rend());
  if (byUse.size() < 2) return std::nullopt;
  return byUse[1].second;
}

// A tile's first rows dither as its middle ones do, and so does its last:
// no row across every tile's top or bottom shows a pattern of its own (a
// seam every 240 pixels). Each row's count of the flat colour's second
// entry lies within what the middle rows' counts span, give or take a
// tenth of their mean.
TEST(TileConversion, TheFirstAndLastRowsDitherAsTheOthers) {
  for (const std::uint32_t colour : {Rgb24(0, 0, 50), Rgb24(128, 128, 64)}) {
    const Canvas canvas = Filled([&](int, int) { return colour; });
    for (const Dither dither : {Dither::kDiffuse, Dither::kEdge}) {
      const std::vector<std::uint8_t> indexes = TileIndexes(canvas.View(), {ColorMode::kColour, ColourMatch::kLab, dither});
      const std::optional<std::uint8_t> second = SecondEntry(indexes);
      ASSERT_TRUE(second.has_value());
      const std::uint8_t rarer = *second;
      auto count = [&](int y) { return static_cast<int>(std::count(indexes.begin() + y * kN, indexes.begin() + (y + 1) * kN, rarer)); };
      int least = kN, most = 0, sum = 0;
      for (int y = 60; y < 200; ++y) {
        least = std::min(least, count(y));
        most = std::max(most, count(y));
        sum += count(y);
      }
      const int slack = sum / 140 / 10;
      least -= slack;
      most += slack;
      for (const int y : {0, 1, 2, 3, kN - 1}) {
        EXPECT_GE(count(y), least) << std::hex << colour << std::dec << " row " << y << " " << DitherName(dither);
        EXPECT_LE(count(y), most) << std::hex << colour << std::dec << " row " << y << " " << DitherName(dither);
      }
    }
  }
}

// A tile's first and last columns dither as its middle ones do: the walks
// along the rows do not start and end at the tile's sides with less error
// than elsewhere, which would leave a light or dark seam down every tile's
// side (two pixels wide where two tiles meet). Each column's count of the
// flat colour's second entry lies within what the middle columns' counts
// span, give or take a tenth of their mean.
TEST(TileConversion, TheFirstAndLastColumnsDitherAsTheOthers) {
  struct Case {
    ColorMode mode;
    ColourMatch match;
    std::uint32_t colour;
  };
  const Case cases[] = {
      {ColorMode::kMonochrome, ColourMatch::kLab, Rgb24(240, 240, 240)},
      {ColorMode::kMonochrome, ColourMatch::kLab, Rgb24(200, 200, 200)},
      {ColorMode::kMonochrome, ColourMatch::kRgb, Rgb24(230, 230, 230)},
      {ColorMode::kMonochrome, ColourMatch::kRgb, Rgb24(40, 40, 40)},
      {ColorMode::kColour, ColourMatch::kLab, Rgb24(128, 128, 64)},
      {ColorMode::kColour, ColourMatch::kLab, Rgb24(240, 240, 240)},
      {ColorMode::kColour, ColourMatch::kRgb, Rgb24(100, 100, 100)},
      {ColorMode::kGrayscale, ColourMatch::kLab, Rgb24(120, 100, 90)},
      {ColorMode::kGrayscale, ColourMatch::kRgb, Rgb24(101, 103, 97)},
  };
  for (const Case& k : cases) {
    const Canvas canvas = Filled([&](int, int) { return k.colour; });
    for (const Dither dither : {Dither::kDiffuse, Dither::kEdge}) {
      const TileConversion c{k.mode, k.match, dither};
      const std::vector<std::uint8_t> indexes = TileIndexes(canvas.View(), c);
      const std::optional<std::uint8_t> second = SecondEntry(indexes);
      ASSERT_TRUE(second.has_value()) << Name(c);
      const std::uint8_t rarer = *second;
      auto count = [&](int x) {
        int n = 0;
        for (int y = 0; y < kN; ++y) n += indexes[static_cast<std::size_t>(y) * kN + x] == rarer;
        return n;
      };
      int least = kN, most = 0, sum = 0;
      for (int x = 60; x < 180; ++x) {
        least = std::min(least, count(x));
        most = std::max(most, count(x));
        sum += count(x);
      }
      const int slack = sum / 120 / 10;
      for (const int x : {0, 1, kN - 2, kN - 1}) {
        EXPECT_GE(count(x), least - slack) << Name(c) << " of " << std::hex << k.colour << std::dec << " column " << x;
        EXPECT_LE(count(x), most + slack) << Name(c) << " of " << std::hex << k.colour << std::dec << " column " << x;
      }
    }
  }
}

// In the darks, where the table is sparse, a dither owes much light below
// black; what it looks for stays near the colours there and never runs away
// into the table's saturated entries: every block of 4 × 4 pixels of a
// noisy dark sea keeps its light within 8 % in each channel.
TEST(TileConversion, ErrorNeverRunsAwayInTheDarks) {
  const PerceptualSpace& space = PerceptualSpace::Get();
  std::uint32_t state = 1;
  const Canvas canvas = Filled([&](int x, int y) {
    state = state * 1103515245u + 12345u;
    const int noise = static_cast<int>((state >> 16) % 7) - 3;
    const double t = (x + y) / 480.0;
    auto level = [&](double from, double to) { return std::clamp(static_cast<int>(from + (to - from) * t) + noise, 0, 255); };
    return Rgb24(level(34, 10), level(70, 22), level(130, 64));
  });
  for (const Dither dither : {Dither::kDiffuse, Dither::kEdge}) {
    const std::vector<std::uint8_t> indexes = TileIndexes(canvas.View(), {ColorMode::kColour, ColourMatch::kLab, dither});
    double worst = 0;
    for (int by = 0; by < kN; by += 4) {
      for (int bx = 0; bx < kN; bx += 4) {
        double in[3] = {0, 0, 0}, out[3] = {0, 0, 0};
        for (int y = by; y < by + 4; ++y) {
          for (int x = bx; x < bx + 4; ++x) {
            const std::uint32_t p = canvas.pixels[static_cast<std::size_t>(y) * kN + x];
            const std::uint8_t i = indexes[static_cast<std::size_t>(y) * kN + x];
            for (int ch = 0; ch < 3; ++ch) {
              in[ch] += space.linear[(p >> (16 - 8 * ch)) & 0xFF];
              out[ch] += space.tableLinear[i][ch];
            }
          }
        }
        for (int ch = 0; ch < 3; ++ch) worst = std::max(worst, std::fabs(in[ch] - out[ch]) / 16.0 / kLinearMax);
      }
    }
    EXPECT_LT(worst, 0.08) << DitherName(dither);
  }
}

// A one-pixel line across a shaded area keeps the line's nearest colour at
// every pixel with the edge-aware diffusion.
TEST(TileConversion, ThinLinesStaySolid) {
  constexpr std::uint32_t kLine = Rgb24(150, 96, 52);
  Canvas canvas = Filled([](int x, int y) { return Rgb24(180 + x / 8, 150 + y / 10, 100 + (x + y) / 12); });
  for (int x = 0; x < kN; ++x) canvas.At(x, 100 + x / 4) = kLine;       // a shallow diagonal, two pixels a step
  for (int y = 0; y < kN; ++y) canvas.At(60, y) = kLine;                // a column
  for (int y = 0; y < kN; ++y) canvas.At(170, y) = canvas.At(171, y) = kLine;  // two columns
  for (const ColourMatch match : {ColourMatch::kRgb, ColourMatch::kLab}) {
    const std::vector<std::uint8_t> indexes = TileIndexes(canvas.View(), {ColorMode::kColour, match, Dither::kEdge});
    const std::uint8_t nearest = match == ColourMatch::kLab ? NearestLabIndexFull(kLine) : NearestColourIndex(kLine);
    for (std::size_t i = 0; i < indexes.size(); ++i) {
      if (canvas.pixels[i] == kLine) {
        ASSERT_EQ(indexes[i], nearest) << ColourMatchName(match) << " at " << i;
      }
    }
    // Beside them the shading is dithered: more than one entry there.
    std::set<std::uint8_t> around;
    for (int y = 0; y < kN; ++y) around.insert(indexes[static_cast<std::size_t>(y) * kN + 120]);
    EXPECT_GT(around.size(), 1u) << ColourMatchName(match);
  }
  // In monochrome a dark line stays black over light shading.
  Canvas light = Filled([](int x, int) { return Rgb24(170 + x / 4, 170 + x / 4, 170 + x / 4); });
  for (int y = 0; y < kN; ++y) light.At(33, y) = Rgb24(40, 40, 40);
  for (const ColourMatch match : {ColourMatch::kRgb, ColourMatch::kLab}) {
    const std::vector<std::uint8_t> mono = TileIndexes(light.View(), {ColorMode::kMonochrome, match, Dither::kEdge});
    for (int y = 0; y < kN; ++y) EXPECT_EQ(mono[static_cast<std::size_t>(y) * kN + 33], 1) << y;
  }
}

TEST(TileConversion, FineDetailIsWhatIsAtMostTwoPixelsAcross) {
  Canvas canvas = Filled([](int, int) { return Rgb24(200, 200, 200); });
  for (int y = 0; y < kN; ++y) {
    canvas.At(20, y) = 0;                                     // one pixel wide
    canvas.At(40, y) = canvas.At(41, y) = 0;                  // two
    canvas.At(60, y) = canvas.At(61, y) = canvas.At(62, y) = 0;  // three
  }
  canvas.At(150, 150) = 0;  // a speck
  std::vector<std::uint8_t> detail(kN * kN);
  FineDetail(canvas.View(), detail.data());
  auto at = [&](int x, int y) { return detail[static_cast<std::size_t>(y) * kN + x]; };
  for (const int y : {0, 1, 100, 238, 239}) {
    EXPECT_EQ(at(20, y), 1) << y;
    EXPECT_EQ(at(40, y), 1) << y;
    EXPECT_EQ(at(41, y), 1) << y;
    for (const int x : {60, 61, 62, 19, 21, 39, 42, 59, 63, 100}) EXPECT_EQ(at(x, y), 0) << x << "," << y;
  }
  EXPECT_EQ(at(150, 150), 1);
  EXPECT_EQ(at(151, 150), 0);
  // A smooth gradient, however steep within the distance, is no detail.
  const Canvas ramp = Filled([](int x, int) { return Rgb24(x, x, x); });
  FineDetail(ramp.View(), detail.data());
  EXPECT_EQ(std::set<std::uint8_t>(detail.begin(), detail.end()), std::set<std::uint8_t>{0});
}

TEST(TileConversion, NamesAndCodes) {
  for (const ColourMatch m : {ColourMatch::kRgb, ColourMatch::kLab}) {
    EXPECT_EQ(ColourMatchFromName(ColourMatchName(m)), m);
    EXPECT_EQ(ColourMatchFromCode(static_cast<int>(m)), m);
  }
  for (const Dither d : {Dither::kNone, Dither::kDiffuse, Dither::kEdge}) {
    EXPECT_EQ(DitherFromName(DitherName(d)), d);
    EXPECT_EQ(DitherFromCode(static_cast<int>(d)), d);
  }
  EXPECT_EQ(ColourMatchName(ColourMatch::kLab), "lab");
  EXPECT_EQ(DitherName(Dither::kEdge), "edge");
  for (const char* bad : {"", "RGB", "cielab", "oklab"}) EXPECT_FALSE(ColourMatchFromName(bad)) << bad;
  for (const char* bad : {"", "fs", "Edge", "diffusion"}) EXPECT_FALSE(DitherFromName(bad)) << bad;
  EXPECT_FALSE(ColourMatchFromCode(2));
  EXPECT_FALSE(ColourMatchFromCode(-1));
  EXPECT_FALSE(DitherFromCode(3));
  EXPECT_FALSE(DitherFromCode(-1));
}

// ---------------------------------------------------------------------------
// The perceptual space and its search structure.

TEST(PerceptualSpace, HasTheNumbersOfCielab) {
  const PerceptualSpace& space = PerceptualSpace::Get();
  EXPECT_EQ(space.linear[0], 0);
  EXPECT_EQ(space.linear[255], 65535);
  EXPECT_EQ(space.linear[10], 199);     // on the line: 10 / 255 / 12.92 × 65535 = 198.92
  EXPECT_EQ(space.linear[128], 14146);  // on the curve: 0.2158605 × 65535 = 14146.42
  struct Case {
    std::uint32_t rgb;
    double l, a, b;  // CIELAB D65 of the sRGB colour
  };
  const Case cases[] = {{Rgb24(255, 255, 255), 100, 0, 0}, {Rgb24(0, 0, 0), 0, 0, 0},
                        {Rgb24(255, 0, 0), 53.24, 80.09, 67.20}, {Rgb24(0, 255, 0), 87.73, -86.18, 83.18},
                        {Rgb24(0, 0, 255), 32.30, 79.19, -107.86}, {Rgb24(128, 128, 128), 53.59, 0, 0},
                        {Rgb24(150, 96, 52), 45.77, 17.56, 33.72}};
  for (const Case& k : cases) {
    const LabValue lab = space.LabOf(k.rgb);
    EXPECT_NEAR(lab.l / 65535.0, k.l, 0.05) << std::hex << k.rgb;
    EXPECT_NEAR(lab.a / 65535.0, k.a, 0.1) << std::hex << k.rgb;
    EXPECT_NEAR(lab.b / 65535.0, k.b, 0.1) << std::hex << k.rgb;
  }
  // Every gray has a* = b* = 0 exactly.
  for (int v = 0; v < 256; ++v) {
    const LabValue lab = space.LabOf(Rgb24(v, v, v));
    EXPECT_EQ(lab.a, 0) << v;
    EXPECT_EQ(lab.b, 0) << v;
  }
}

TEST(PerceptualSpace, NearestGrayAndBlackAreTheFullSearchs) {
  const PerceptualSpace& space = PerceptualSpace::Get();
  for (int y = 0; y <= kLinearMax; ++y) {
    const std::int32_t l = space.Lightness(y);
    int best = 0;
    for (int g = 1; g < 256; ++g) {
      if (std::abs(l - space.Lightness(space.linear[g])) < std::abs(l - space.Lightness(space.linear[best]))) best = g;
    }
    ASSERT_EQ(space.grayOfY[static_cast<std::size_t>(y)], best) << y;
    ASSERT_EQ(y < space.blackBelowY, l < 50 * kLabUnit) << y;
  }
  // A pure gray's nearest gray level is itself.
  for (int v = 0; v < 256; ++v) EXPECT_EQ(space.grayOfY[space.linear[v]], v) << v;
}

TEST(PerceptualSpace, TheSearchStructureGivesTheFullSearchsAnswer) {
  // Every corner of every part, and a million colours at random.
  std::vector<std::uint32_t> colours;
  for (std::uint32_t r = 0; r < 256; r += 3) {
    for (std::uint32_t g = 0; g < 256; g += 3) {
      for (std::uint32_t b = 0; b < 256; b += 3) colours.push_back(r << 16 | g << 8 | b);
    }
  }
  std::mt19937 rng(7);
  for (int i = 0; i < 1 << 20; ++i) colours.push_back(rng() & 0xFFFFFF);
  std::size_t wrong = 0;
  for (const std::uint32_t p : colours) {
    if (NearestLabIndex(p) != NearestLabIndexFull(p) && ++wrong < 10) {
      ADD_FAILURE() << std::hex << p << ": " << int{NearestLabIndex(p)} << " instead of " << int{NearestLabIndexFull(p)};
    }
  }
  EXPECT_EQ(wrong, 0u);
}

// Light beyond the cube: below black in a channel Lab goes on along f's
// line, and the grid of Lab finds the full search's entry everywhere.
TEST(PerceptualSpace, LightBelowBlackHasALabAndANearestEntry) {
  const PerceptualSpace& space = PerceptualSpace::Get();
  std::mt19937 rng(11);
  for (int i = 0; i < 20000; ++i) {
    const std::uint32_t p = rng() & 0xFFFFFF;
    const LabValue a = space.LabOf(p);
    const LabValue b = space.LabOfLight(space.linear[p >> 16], space.linear[(p >> 8) & 0xFF], space.linear[p & 0xFF]);
    ASSERT_EQ(a.l, b.l);
    ASSERT_EQ(a.a, b.a);
    ASSERT_EQ(a.b, b.b);
  }
  // Less light gives less lightness, also below black.
  EXPECT_LT(space.LabOfLight(-2000, -2000, -2000).l, space.LabOfLight(-1000, -1000, -1000).l);
  EXPECT_LT(space.LabOfLight(-1000, -1000, -1000).l, space.LabOfLight(0, 0, 0).l);
  std::uniform_int_distribution<std::int32_t> light(-32768, 65535);
  std::uniform_int_distribution<std::int32_t> anywhere(-300 * kLabUnit, 300 * kLabUnit);
  const LabGrid& grid = LabGrid::Get();
  for (int i = 0; i < 200000; ++i) {
    const LabValue p = i % 2 == 0 ? space.LabOfLight(light(rng), light(rng), light(rng))
                                  : LabValue{anywhere(rng) / 3, anywhere(rng), anywhere(rng)};
    ASSERT_EQ(grid.Nearest(p), LabGrid::NearestOfAll(p)) << p.l << " " << p.a << " " << p.b;
  }
}

// The search for light below black that the diffusion runs, with each
// kernel (the processor's own where it lacks one): the full search's entry
// for every light near the cube, below its lowest (the slow way) and beyond
// white; for the lights of table entries and around them; along the gray
// axis, whose lights cross the cubes' borders in L*; and where two entries
// are equally near (252 repeats 190: the lower index wins).
class LightSearch : public ::testing::TestWithParam<common::KernelLevel> {};

TEST_P(LightSearch, FindsTheFullSearchsEntry) {
  const PerceptualSpace& space = PerceptualSpace::Get();
  const LabGrid& grid = LabGrid::Get();
  const common::KernelLevel level = std::min(GetParam(), common::ProcessorKernelLevel());
  std::size_t wrong = 0;
  auto check = [&](std::int32_t r, std::int32_t g, std::int32_t b) {
    const std::uint8_t expected = LabGrid::NearestOfAll(space.LabOfLight(r, g, b));
    const std::uint8_t found = grid.NearestOfLight(r, g, b, level);
    if (found != expected && ++wrong < 10) {
      ADD_FAILURE() << r << " " << g << " " << b << ": " << int{found} << " instead of " << int{expected};
    }
  };
  constexpr std::int32_t kLow = LabGrid::kLightLowest;
  std::mt19937 rng(23);
  std::uniform_int_distribution<std::int32_t> light(kLow, kLinearMax);
  std::uniform_int_distribution<std::int32_t> dark(kLow, 4000);
  std::uniform_int_distribution<std::int32_t> below(kLow, -1);
  for (int i = 0; i < 300000; ++i) {
    // One channel below black, as the diffusion asks, the others anywhere
    // or dark too.
    std::int32_t c[3] = {light(rng), i % 3 == 0 ? dark(rng) : light(rng), dark(rng)};
    c[i % 3] = below(rng);
    check(c[0], c[1], c[2]);
  }
  for (std::int32_t r = kLow; r <= 6000; r += 97) {
    for (std::int32_t g = kLow; g <= 6000; g += 89) {
      for (std::int32_t b = kLow; b <= 9000; b += 101) check(r, g, b);
    }
  }
  for (std::int32_t t = kLow; t <= kLinearMax; ++t) check(t, t, t);
  for (const std::int32_t edge : {kLow - 1, kLow, -1, 0, kLinearMax, kLinearMax + 1, -40000, 200000}) {
    check(edge, edge, edge);
    check(edge, 1000, 30000);
    check(30000, edge, kLow);
    check(kLow, 20000, edge);
  }
  for (int e = 0; e < 256; ++e) {
    const std::uint16_t* at = space.tableLinear[e];
    for (int d = -2; d <= 2; ++d) check(at[0] + d, at[1] - d, at[2] + d);
    check(at[0] - 3276, at[1], at[2]);
  }
  const std::uint16_t* tie = space.tableLinear[190];
  EXPECT_EQ(grid.NearestOfLight(tie[0], tie[1], tie[2], level), 190);
  EXPECT_EQ(wrong, 0u);
}

INSTANTIATE_TEST_SUITE_P(Kernels, LightSearch,
                         ::testing::Values(common::KernelLevel::kPortable, common::KernelLevel::kAvx2),
                         [](const ::testing::TestParamInfo<common::KernelLevel>& info) {
                           return std::string(info.param == common::KernelLevel::kPortable ? "portable" : "avx2");
                         });

TEST(PerceptualSpace, BuiltCellsAreTheSearchs) {
  const PerceptualCellData data = BuildPerceptualCells();
  ASSERT_EQ(data.list.size(), kLabCellListSize);
  EXPECT_TRUE(std::equal(data.begin.begin(), data.begin.end(), kLabCellBegin));
  EXPECT_TRUE(std::equal(data.list.begin(), data.list.end(), kLabCellList));
  EXPECT_TRUE(std::equal(data.subcell.begin(), data.subcell.end(), kLabSubcell));
  ASSERT_EQ(data.pairMasks.size(), kLabPairMaskCount);
  EXPECT_TRUE(std::equal(data.pairMasks.begin(), data.pairMasks.end(), kLabPairMask));
  // Entry 252 repeats 190 and so is never the answer: it marks a part to search.
  EXPECT_EQ(std::count(data.list.begin(), data.list.end(), kColourCellUnknown), 0);
}

TEST(PerceptualSpace, BuiltGridIsTheSearchs) {
  const LabGrid::Data data = LabGrid::Build();
  ASSERT_EQ(data.begin.size(), LabGrid::kCubes + 1);
  ASSERT_EQ(data.list.size(), kLabGridListSize);
  EXPECT_TRUE(std::equal(data.begin.begin(), data.begin.end(), kLabGridBegin));
  EXPECT_TRUE(std::equal(data.list.begin(), data.list.end(), kLabGridList));
}

}  // namespace
}  // namespace mapdata
