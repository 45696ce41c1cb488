#pragma once
// A scanned topographic map, made in the benchmark so that what each pixel
// is is known: relief shading over hypsometric tints, a flat lake, a dark
// blue sea (whose hue a poor matching turns purple), 1-pixel
// contour lines, rivers, roads and a railway, labels 10 to 12 pixels high
// (drawn with a stroke font and anti-aliased), and scanner noise over all of
// it. The masks mark the line pixels and the text pixels (at least half
// covered by a glyph's stroke).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

namespace bench {

struct MapLikeImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, rows top-down
  std::vector<std::uint8_t> line;     // 1: a pixel of a 1-pixel line
  std::vector<std::uint8_t> text;     // 1: a pixel of a label
};

namespace map_like {

struct Colour {
  double r, g, b;
};

inline Colour Mix(const Colour& a, const Colour& b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Segments of the glyphs on a 6 × 10 design grid, y downwards.
struct Segment {
  float x0, y0, x1, y1;
};

inline std::vector<Segment> Glyph(char c) {
  switch (c) {
    case 'A': return {{0, 10, 3, 0}, {3, 0, 6, 10}, {1.2f, 6, 4.8f, 6}};
    case 'E': return {{0, 0, 0, 10}, {0, 0, 6, 0}, {0, 5, 4.5f, 5}, {0, 10, 6, 10}};
    case 'H': return {{0, 0, 0, 10}, {6, 0, 6, 10}, {0, 5, 6, 5}};
    case 'I': return {{3, 0, 3, 10}, {1, 0, 5, 0}, {1, 10, 5, 10}};
    case 'K': return {{0, 0, 0, 10}, {6, 0, 0, 6}, {2, 4.5f, 6, 10}};
    case 'L': return {{0, 0, 0, 10}, {0, 10, 6, 10}};
    case 'M': return {{0, 10, 0, 0}, {0, 0, 3, 6}, {3, 6, 6, 0}, {6, 0, 6, 10}};
    case 'N': return {{0, 10, 0, 0}, {0, 0, 6, 10}, {6, 10, 6, 0}};
    case 'O':
      return {{2, 0, 4, 0}, {4, 0, 6, 2}, {6, 2, 6, 8}, {6, 8, 4, 10},
              {4, 10, 2, 10}, {2, 10, 0, 8}, {0, 8, 0, 2}, {0, 2, 2, 0}};
    case 'R':
      return {{0, 10, 0, 0}, {0, 0, 4.5f, 0}, {4.5f, 0, 6, 1.5f}, {6, 1.5f, 6, 3.5f},
              {6, 3.5f, 4.5f, 5}, {4.5f, 5, 0, 5}, {3, 5, 6, 10}};
    case 'S':
      return {{6, 1, 5, 0}, {5, 0, 1, 0}, {1, 0, 0, 1}, {0, 1, 0, 4}, {0, 4, 1, 5}, {1, 5, 5, 5},
              {5, 5, 6, 6}, {6, 6, 6, 9}, {6, 9, 5, 10}, {5, 10, 1, 10}, {1, 10, 0, 9}};
    case 'T': return {{0, 0, 6, 0}, {3, 0, 3, 10}};
    case 'U': return {{0, 0, 0, 8.5f}, {0, 8.5f, 1.5f, 10}, {1.5f, 10, 4.5f, 10}, {4.5f, 10, 6, 8.5f}, {6, 8.5f, 6, 0}};
    case 'V': return {{0, 0, 3, 10}, {3, 10, 6, 0}};
    case 'W': return {{0, 0, 1.5f, 10}, {1.5f, 10, 3, 4}, {3, 4, 4.5f, 10}, {4.5f, 10, 6, 0}};
    case '1': return {{1.5f, 2, 3, 0}, {3, 0, 3, 10}, {1, 10, 5, 10}};
    case '2': return {{0, 1.5f, 1.5f, 0}, {1.5f, 0, 4.5f, 0}, {4.5f, 0, 6, 1.5f}, {6, 1.5f, 6, 3.5f}, {6, 3.5f, 0, 10}, {0, 10, 6, 10}};
    case '3':
      return {{0, 0, 6, 0}, {6, 0, 3, 4}, {3, 4, 4.5f, 4}, {4.5f, 4, 6, 5.5f},
              {6, 5.5f, 6, 8.5f}, {6, 8.5f, 4.5f, 10}, {4.5f, 10, 1.5f, 10}, {1.5f, 10, 0, 8.5f}};
    case '4': return {{4.5f, 10, 4.5f, 0}, {4.5f, 0, 0, 7}, {0, 7, 6, 7}};
    case '7': return {{0, 0, 6, 0}, {6, 0, 2, 10}};
    case '8': return {{1, 0, 5, 0}, {5, 0, 5, 5}, {1, 0, 1, 5}, {0, 5, 6, 5}, {0, 5, 0, 10}, {6, 5, 6, 10}, {0, 10, 6, 10}};
    case '9': return {{6, 5, 0, 5}, {0, 5, 0, 0}, {0, 0, 6, 0}, {6, 0, 6, 10}, {6, 10, 0, 10}};
    default: return {};
  }
}

inline double SegmentDistance(double px, double py, const Segment& s, double scale, double ox, double oy) {
  const double x0 = ox + s.x0 * scale, y0 = oy + s.y0 * scale;
  const double x1 = ox + s.x1 * scale, y1 = oy + s.y1 * scale;
  const double dx = x1 - x0, dy = y1 - y0;
  const double length2 = dx * dx + dy * dy;
  const double t = length2 == 0 ? 0 : std::clamp(((px - x0) * dx + (py - y0) * dy) / length2, 0.0, 1.0);
  return std::hypot(px - (x0 + t * dx), py - (y0 + t * dy));
}

}  // namespace map_like

// width × height pixels; the same image on every run and machine up to the
// last bit of the library's sin and exp (the benchmark compares conversions
// of one image with each other, never with stored figures).
inline MapLikeImage MakeMapLikeImage(int width, int height) {
  using namespace map_like;
  MapLikeImage m{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height),
                 std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height),
                 std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height)};
  const std::size_t n = m.pixels.size();
  auto at = [&](int x, int y) { return static_cast<std::size_t>(y) * width + x; };
  // Heights in metres: ridges and hills, with finer ripples.
  std::vector<double> h(n);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double u = x / 300.0, v = y / 300.0;
      double e = 450 + 260 * std::sin(u * 1.7 + 0.4) * std::cos(v * 1.3 - 0.2) + 180 * std::sin((u + v) * 2.9) +
                 90 * std::cos(u * 5.3 - v * 4.1) + 25 * std::sin(u * 17.0 + v * 13.0);
      e += 300 * std::exp(-((u - 2.2) * (u - 2.2) + (v - 1.1) * (v - 1.1)) * 3.0);
      h[at(x, y)] = e;
    }
  }
  // A lake where the land is low: its surface is flat.
  constexpr double kLakeLevel = 140;
  // A dark blue sea in the bottom right corner, darker as it deepens.
  auto seaDepth = [&](int x, int y) {
    const double dx = width - x, dy = height - y;
    return 1.0 - std::sqrt(dx * dx + dy * dy) / (0.4 * std::min(width, height));
  };
  // Hill shading from the north-west, 45° up, over tints by height.
  std::vector<map_like::Colour> base(n);
  const Colour tints[] = {{118, 168, 96}, {176, 196, 116}, {214, 196, 138}, {184, 142, 98}, {236, 228, 214}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double e = h[at(x, y)];
      if (const double depth = seaDepth(x, y); depth > 0) {
        base[at(x, y)] = Mix({34, 70, 130}, {10, 22, 64}, std::min(depth * 1.5, 1.0));
        continue;
      }
      if (e < kLakeLevel) {
        base[at(x, y)] = {156, 196, 232};
        continue;
      }
      const double dx = (h[at(std::min(x + 1, width - 1), y)] - h[at(std::max(x - 1, 0), y)]) / 2;
      const double dy = (h[at(x, std::min(y + 1, height - 1))] - h[at(x, std::max(y - 1, 0))]) / 2;
      // Normal of the surface at 10 m per pixel; light from (-1, -1, √2)/2.
      const double nx = -dx / 10, ny = -dy / 10, nz = 1;
      const double shade = std::max(0.0, (-nx - ny + std::sqrt(2.0) * nz) / 2 / std::sqrt(nx * nx + ny * ny + nz * nz));
      const double t = std::clamp((e - kLakeLevel) / 900.0, 0.0, 0.999) * 4;
      const int k = static_cast<int>(t);
      const Colour tint = Mix(tints[k], tints[k + 1], t - k);
      const double light = 0.45 + 0.75 * shade;
      base[at(x, y)] = {tint.r * light, tint.g * light, tint.b * light};
    }
  }
  auto put = [&](int x, int y, const Colour& c) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    base[at(x, y)] = c;
    m.line[at(x, y)] = 1;
  };
  // Contours every 50 m, one pixel wide, brown; the lake shore in blue.
  const Colour contour{150, 96, 52};
  for (int y = 0; y + 1 < height; ++y) {
    for (int x = 0; x + 1 < width; ++x) {
      const double e = h[at(x, y)];
      if (e < kLakeLevel || seaDepth(x, y) > 0) continue;
      const auto band = [](double v) { return static_cast<int>(std::floor(v / 50)); };
      if (band(e) != band(h[at(x + 1, y)]) || band(e) != band(h[at(x, y + 1)])) put(x, y, contour);
    }
  }
  // Rivers: curves of one pixel, dark blue.
  const Colour river{40, 90, 200};
  for (int k = 0; k < 3; ++k) {
    for (int x = 0; x < width; ++x) {
      const int y = static_cast<int>(height * (0.25 + 0.25 * k) + 40 * std::sin(x / (70.0 + 20 * k)) + 15 * std::sin(x / 23.0));
      const int yNext = static_cast<int>(height * (0.25 + 0.25 * k) + 40 * std::sin((x + 1) / (70.0 + 20 * k)) +
                                         15 * std::sin((x + 1) / 23.0));
      for (int yy = std::min(y, yNext); yy <= std::max(y, yNext); ++yy) put(x, yy, river);
    }
  }
  // Roads: straight lines of one pixel, red; a railway, black.
  auto line = [&](int x0, int y0, int x1, int y1, const Colour& c) {
    const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int i = 0; i <= steps; ++i) {
      put(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps, c);
    }
  };
  line(0, height / 3, width - 1, height / 3 + height / 5, {200, 40, 40});
  line(width / 5, 0, width / 2, height - 1, {200, 40, 40});
  line(0, height - 40, width - 1, 30, {30, 30, 30});
  // Labels, in dark gray and dark blue, 10 and 12 pixels high, on a grid.
  const std::string_view labels[] = {"MOUNT TESSEL 1234", "RIVER", "LAKE", "HILL 987", "NORTH", "WATERMILL 32"};
  const Colour ink[] = {{28, 28, 28}, {24, 48, 140}};
  int label = 0;
  for (int oy = 40; oy + 16 < height; oy += 97) {
    for (int ox = 20 + (oy / 97 % 2) * 90; ox + 200 < width; ox += 260, ++label) {
      const std::string_view s = labels[label % 6];
      const double scale = label % 3 == 0 ? 1.2 : 1.0;  // cap height 12 or 10 pixels
      const Colour c = ink[label % 2];
      const double advance = 8.5 * scale;
      for (int y = oy - 2; y < oy + static_cast<int>(12 * scale) + 2; ++y) {
        for (int x = ox - 2; x < ox + static_cast<int>(advance * s.size()) + 2; ++x) {
          if (x < 0 || y < 0 || x >= width || y >= height) continue;
          double d = 1e9;
          for (std::size_t i = 0; i < s.size(); ++i) {
            for (const Segment& seg : Glyph(s[i])) d = std::min(d, SegmentDistance(x + 0.5, y + 0.5, seg, scale, ox + advance * i, oy));
          }
          // A stroke 1.3 pixels wide, its edge anti-aliased over a pixel.
          const double cover = std::clamp(0.65 + 0.5 - d, 0.0, 1.0);
          if (cover <= 0) continue;
          base[at(x, y)] = Mix(base[at(x, y)], c, cover);
          if (cover >= 0.5) {
            m.text[at(x, y)] = 1;
            m.line[at(x, y)] = 0;
          }
        }
      }
    }
  }
  // Scanner noise: a bell of about ±3 levels per channel, from a fixed seed.
  std::uint32_t state = 2463534242u;
  auto next = [&] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  auto noise = [&] { return (static_cast<double>((next() & 0xFF) + (next() & 0xFF)) - 255.0) * (3.0 / 255.0); };
  auto level = [](double v) { return static_cast<std::uint32_t>(std::clamp(v + 0.5, 0.0, 255.0)); };
  for (std::size_t i = 0; i < n; ++i) {
    const Colour& c = base[i];
    m.pixels[i] = (level(c.r + noise()) << 16) | (level(c.g + noise()) << 8) | level(c.b + noise());
  }
  return m;
}

}  // namespace bench
