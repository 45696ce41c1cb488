#pragma once
// How far apart two images look: CIEDE2000 between them after both are
// blurred as the eye blurs neighbouring pixels, and the mean difference of
// luminance after the same blur. Measurement only, in double precision with
// the library's functions: nothing here decides a byte of a tile.
//
// The blur is a Gaussian of σ = 1 pixel applied in linear light (sRGB
// decoded), because what the eye averages over neighbouring pixels is light:
// a dither of black and white dots looks like the gray of half the light, not
// like the gray of half the sRGB level. Blurring the encoded values instead
// would call a correct dither too dark and an undithered posterization right.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace bench {

// Linear-light RGB image, rows top-down.
struct LinearImage {
  int width = 0;
  int height = 0;
  std::vector<double> rgb;  // 3 per pixel
  double* At(int x, int y) { return rgb.data() + 3 * (static_cast<std::size_t>(y) * width + x); }
  const double* At(int x, int y) const { return rgb.data() + 3 * (static_cast<std::size_t>(y) * width + x); }
};

inline double SrgbToLinear(int v) {
  const double c = v / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

inline LinearImage ToLinear(const std::vector<std::uint32_t>& pixels, int width, int height) {
  double table[256];
  for (int v = 0; v < 256; ++v) table[v] = SrgbToLinear(v);
  LinearImage image{width, height, std::vector<double>(pixels.size() * 3)};
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    image.rgb[3 * i] = table[(pixels[i] >> 16) & 0xFF];
    image.rgb[3 * i + 1] = table[(pixels[i] >> 8) & 0xFF];
    image.rgb[3 * i + 2] = table[pixels[i] & 0xFF];
  }
  return image;
}

// Separable Gaussian, σ = 1, radius 3; the border pixels repeat outwards.
inline LinearImage Blur(const LinearImage& in) {
  constexpr int kRadius = 3;
  double weight[2 * kRadius + 1];
  double total = 0;
  for (int k = -kRadius; k <= kRadius; ++k) total += weight[k + kRadius] = std::exp(-0.5 * k * k);
  for (double& w : weight) w /= total;
  LinearImage across = in;
  for (int y = 0; y < in.height; ++y) {
    for (int x = 0; x < in.width; ++x) {
      double s[3] = {0, 0, 0};
      for (int k = -kRadius; k <= kRadius; ++k) {
        const double* p = in.At(std::clamp(x + k, 0, in.width - 1), y);
        for (int c = 0; c < 3; ++c) s[c] += weight[k + kRadius] * p[c];
      }
      std::copy(s, s + 3, across.At(x, y));
    }
  }
  LinearImage out = in;
  for (int y = 0; y < in.height; ++y) {
    for (int x = 0; x < in.width; ++x) {
      double s[3] = {0, 0, 0};
      for (int k = -kRadius; k <= kRadius; ++k) {
        const double* p = across.At(x, std::clamp(y + k, 0, in.height - 1));
        for (int c = 0; c < 3; ++c) s[c] += weight[k + kRadius] * p[c];
      }
      std::copy(s, s + 3, out.At(x, y));
    }
  }
  return out;
}

struct Lab {
  double l, a, b;
};

inline double Luminance(const double* rgb) { return 0.2126729 * rgb[0] + 0.7151522 * rgb[1] + 0.0721750 * rgb[2]; }

// CIELAB, D65 white.
inline Lab LabOfLinear(const double* rgb) {
  const double x = (0.4124564 * rgb[0] + 0.3575761 * rgb[1] + 0.1804375 * rgb[2]) / 0.95047;
  const double y = Luminance(rgb);
  const double z = (0.0193339 * rgb[0] + 0.1191920 * rgb[1] + 0.9503041 * rgb[2]) / 1.08883;
  auto f = [](double t) {
    constexpr double d = 6.0 / 29.0;
    return t > d * d * d ? std::cbrt(t) : t / (3 * d * d) + 4.0 / 29.0;
  };
  return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

// CIEDE2000 (Sharma, Wu and Dalal's formulation), kL = kC = kH = 1.
inline double Ciede2000(const Lab& p, const Lab& q) {
  constexpr double kPi = 3.14159265358979323846;
  auto deg = [](double r) { return r * 180.0 / kPi; };
  auto rad = [](double d) { return d * kPi / 180.0; };
  const double c1 = std::hypot(p.a, p.b), c2 = std::hypot(q.a, q.b);
  const double cMean = (c1 + c2) / 2;
  const double c7 = std::pow(cMean, 7);
  const double g = 0.5 * (1 - std::sqrt(c7 / (c7 + std::pow(25.0, 7))));
  const double a1 = (1 + g) * p.a, a2 = (1 + g) * q.a;
  const double cp1 = std::hypot(a1, p.b), cp2 = std::hypot(a2, q.b);
  auto hue = [&](double b, double a) {
    if (b == 0 && a == 0) return 0.0;
    double h = deg(std::atan2(b, a));
    return h < 0 ? h + 360 : h;
  };
  const double h1 = hue(p.b, a1), h2 = hue(q.b, a2);
  const double dL = q.l - p.l;
  const double dC = cp2 - cp1;
  double dh = 0;
  if (cp1 * cp2 != 0) {
    dh = h2 - h1;
    if (dh > 180) dh -= 360;
    if (dh < -180) dh += 360;
  }
  const double dH = 2 * std::sqrt(cp1 * cp2) * std::sin(rad(dh / 2));
  const double lMean = (p.l + q.l) / 2;
  const double cpMean = (cp1 + cp2) / 2;
  double hMean = h1 + h2;
  if (cp1 * cp2 != 0) {
    if (std::fabs(h1 - h2) <= 180) {
      hMean = (h1 + h2) / 2;
    } else {
      hMean = h1 + h2 < 360 ? (h1 + h2 + 360) / 2 : (h1 + h2 - 360) / 2;
    }
  }
  const double t = 1 - 0.17 * std::cos(rad(hMean - 30)) + 0.24 * std::cos(rad(2 * hMean)) +
                   0.32 * std::cos(rad(3 * hMean + 6)) - 0.20 * std::cos(rad(4 * hMean - 63));
  const double dTheta = 30 * std::exp(-std::pow((hMean - 275) / 25, 2));
  const double cp7 = std::pow(cpMean, 7);
  const double rc = 2 * std::sqrt(cp7 / (cp7 + std::pow(25.0, 7)));
  const double sl = 1 + 0.015 * std::pow(lMean - 50, 2) / std::sqrt(20 + std::pow(lMean - 50, 2));
  const double sc = 1 + 0.045 * cpMean;
  const double sh = 1 + 0.015 * cpMean * t;
  const double rt = -std::sin(rad(2 * dTheta)) * rc;
  return std::sqrt(std::pow(dL / sl, 2) + std::pow(dC / sc, 2) + std::pow(dH / sh, 2) + rt * (dC / sc) * (dH / sh));
}

}  // namespace bench
