// Scaling a picture into the screen by area averaging: each screen pixel
// takes the mean of the part of the picture that it covers, so fine lines
// stay grey instead of vanishing and large areas keep their tone. The
// screen's pixels are 5 wide by 6 tall (320 x 200 filling a 4:3 monitor),
// so a picture of square pixels takes 5/6 as many rows as columns per pixel.
#include <algorithm>
#include <cmath>

#include "core/frame.h"
#include "convert/convert.h"

namespace {

// One screen axis: the picture's n pixels are scaled to length `scaled`,
// starting at screen coordinate `offset` (negative when cropped).
struct AxisPlacement {
  int n;
  long long scaled;
  long long offset;
};

// The source pixels under screen pixel t along one axis, with the length of
// each one that t covers.
struct Span {
  int first = 0;
  std::vector<double> weights;
};

Span SpanOf(const AxisPlacement& axis, int t) {
  double scale = static_cast<double>(axis.n) / static_cast<double>(axis.scaled);
  double from = static_cast<double>(t - axis.offset) * scale;
  double to = static_cast<double>(t + 1 - axis.offset) * scale;
  Span span;
  int first = std::clamp(static_cast<int>(std::floor(from)), 0, axis.n - 1);
  int last = std::clamp(static_cast<int>(std::ceil(to)) - 1, first, axis.n - 1);
  span.first = first;
  for (int s = first; s <= last; ++s) {
    double w = std::min(to, s + 1.0) - std::max(from, static_cast<double>(s));
    span.weights.push_back(w > 0 ? w : 0);
  }
  return span;
}

// The screen's pixel, width over height.
constexpr double kPixelAspect = 5.0 / 6.0;

AxisPlacement Place(int n, int screen, double scale, bool stretch) {
  if (stretch) return {n, screen, 0};
  long long scaled = std::max(1LL, std::llround(n * scale));
  return {n, scaled, (screen - scaled) / 2};
}

double Luminance(const unsigned char* p) { return (299.0 * p[0] + 587.0 * p[1] + 114.0 * p[2]) / 1000.0; }

}  // namespace

FittedTones FitTones(int width, int height, const unsigned char* rgba, FitMode fit) {
  // Scales in screen columns per picture pixel; rows take kPixelAspect of it.
  double sx = static_cast<double>(kScreenWidth) / width;
  double sy = static_cast<double>(kScreenHeight) / (height * kPixelAspect);
  double scale = fit == FitMode::kCover ? std::max(sx, sy) : std::min(sx, sy);
  bool stretch = fit == FitMode::kStretch;
  AxisPlacement ax = Place(width, kScreenWidth, scale, stretch);
  AxisPlacement ay = Place(height, kScreenHeight, scale * kPixelAspect, stretch);
  // Contain scales one axis to the full screen exactly; the other fits inside.
  if (fit == FitMode::kContain) {
    ax.scaled = std::min<long long>(ax.scaled, kScreenWidth);
    ay.scaled = std::min<long long>(ay.scaled, kScreenHeight);
    ax.offset = (kScreenWidth - ax.scaled) / 2;
    ay.offset = (kScreenHeight - ay.scaled) / 2;
  }
  FittedTones tones;
  PlacedArea& placed = tones.placed;
  placed.x = static_cast<int>(std::max(0LL, ax.offset));
  placed.y = static_cast<int>(std::max(0LL, ay.offset));
  placed.width = static_cast<int>(std::min<long long>(kScreenWidth, ax.offset + ax.scaled)) - placed.x;
  placed.height = static_cast<int>(std::min<long long>(kScreenHeight, ay.offset + ay.scaled)) - placed.y;

  std::vector<Span> columns;
  for (int x = placed.x; x < placed.x + placed.width; ++x) columns.push_back(SpanOf(ax, x));

  tones.ink.assign(kScreenSize, 0.0f);
  tones.coverage.assign(kScreenSize, 0.0f);
  const auto rowBytes = static_cast<std::size_t>(width) * 4;
  for (int y = placed.y; y < placed.y + placed.height; ++y) {
    Span rows = SpanOf(ay, y);
    for (int x = placed.x; x < placed.x + placed.width; ++x) {
      const Span& cols = columns[static_cast<std::size_t>(x - placed.x)];
      double ink = 0, opaque = 0, area = 0;
      for (std::size_t j = 0; j < rows.weights.size(); ++j) {
        const unsigned char* row = rgba + (static_cast<std::size_t>(rows.first) + j) * rowBytes;
        for (std::size_t i = 0; i < cols.weights.size(); ++i) {
          const unsigned char* p = row + (static_cast<std::size_t>(cols.first) + i) * 4;
          double w = rows.weights[j] * cols.weights[i];
          double a = w * p[3] / 255.0;
          ink += a * Luminance(p);
          opaque += a;
          area += w;
        }
      }
      auto i = static_cast<std::size_t>(y * kScreenWidth + x);
      if (area > 0) {
        tones.ink[i] = static_cast<float>(ink / area);
        tones.coverage[i] = static_cast<float>(opaque / area);
      }
    }
  }
  return tones;
}

std::vector<unsigned char> Composite(const FittedTones& tones, unsigned char background) {
  std::vector<unsigned char> luminance(kScreenSize);
  for (std::size_t i = 0; i < kScreenSize; ++i) {
    double value = tones.ink[i] + background * (1.0 - tones.coverage[i]);
    luminance[i] = static_cast<unsigned char>(std::clamp(std::lround(value), 0L, 255L));
  }
  return luminance;
}

std::vector<unsigned char> FitLuminance(int width, int height, const unsigned char* rgba, FitMode fit,
                                        unsigned char background, PlacedArea& placed) {
  FittedTones tones = FitTones(width, height, rgba, fit);
  placed = tones.placed;
  return Composite(tones, background);
}
