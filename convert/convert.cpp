// The conversion of decoded pixels into the screen's particle marks.

#include <algorithm>
#include <string>

#include "core/frame.h"
#include "convert/convert.h"

namespace {

constexpr int kMaxSide = 1 << 16;

// A border at least this dark is a dark ground under a light shape; one
// between the two is too mixed to tell which side is the shape.
constexpr double kDarkGround = 0.9;
constexpr double kMixedGround = 0.6;
// A picture with at least this share of mid-tones is a photo or a gradient.
constexpr double kManyTones = 0.15;

// Refuses the picture: the cause and the advice apart, for the front-ends
// that word the advice themselves, and the error with the command line's.
bool Refuse(const std::string& refusal, ConvertAdvice advice, ConvertedPicture& out, std::string& error) {
  out.refusal = refusal;
  out.advice = advice;
  error = refusal;
  if (advice == ConvertAdvice::kChoosePolarity)
    error += "; give --invert to take the light pixels or --no-invert to keep the dark ones";
  else if (advice == ConvertAdvice::kTryLight)
    error += " (for a light shape on a dark or transparent background, give --invert)";
  return false;
}

bool ValidPixels(int width, int height, std::size_t size, std::string& error) {
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
    error = "picture of " + std::to_string(width) + "x" + std::to_string(height) + " pixels: each side must be 1 to " +
            std::to_string(kMaxSide);
    return false;
  }
  if (size / 4 / static_cast<std::size_t>(width) != static_cast<std::size_t>(height) ||
      size != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
    error = "picture of " + std::to_string(width) + "x" + std::to_string(height) + " pixels needs " +
            std::to_string(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) +
            " bytes of RGBA, got " + std::to_string(size);
    return false;
  }
  return true;
}

bool ValidOptions(const ConvertOptions& options, std::string& error) {
  if (options.threshold != kAutoThreshold && (options.threshold < 0 || options.threshold > 255)) {
    error = "threshold " + std::to_string(options.threshold) + " is not 0 to 255";
    return false;
  }
  if (options.maxPoints < 1 || options.maxPoints > kMaxParticles) {
    error = "maximum of " + std::to_string(options.maxPoints) + " points is not 1 to " + std::to_string(kMaxParticles);
    return false;
  }
  return true;
}

std::size_t At(int x, int y) { return static_cast<std::size_t>(y * kScreenWidth + x); }

template <typename Visit> void ForEachPlaced(const PlacedArea& a, Visit visit) {
  for (int y = a.y; y < a.y + a.height; ++y)
    for (int x = a.x; x < a.x + a.width; ++x) visit(At(x, y));
}

template <typename Visit> void ForEachOnBorder(const PlacedArea& a, Visit visit) {
  ForEachPlaced(a, [&](std::size_t i) {
    int x = static_cast<int>(i % kScreenWidth), y = static_cast<int>(i / kScreenWidth);
    if (x == a.x || y == a.y || x == a.x + a.width - 1 || y == a.y + a.height - 1) visit(i);
  });
}

// Chooses the particles' side under the automatic threshold: the dark
// pixels, unless the border is mostly dark (a light shape on a dark ground)
// or transparent around a light shape. False when the border is too mixed
// to tell; the error then says how to choose.
bool ChoosePolarity(const FittedTones& tones, const std::vector<unsigned char>& onWhite, int threshold,
                    ConvertedPicture& out, std::string& error) {
  out.polarity = Polarity::kDark;
  out.polarityReason = PolarityReason::kUsual;
  double border = 0, transparent = 0, dark = 0;
  ForEachOnBorder(tones.placed, [&](std::size_t i) {
    border += 1;
    if (tones.coverage[i] < 0.5f) transparent += 1;
    else dark += onWhite[i] < threshold;
  });
  if (transparent * 2 >= border) {
    double opaque = 0, tone = 0;
    ForEachPlaced(tones.placed, [&](std::size_t i) {
      if (tones.coverage[i] < 0.5f) return;
      opaque += 1;
      tone += tones.ink[i] / tones.coverage[i];
    });
    if (opaque > 0 && tone / opaque >= 128) {
      out.polarity = Polarity::kLight;
      out.polarityReason = PolarityReason::kLightOnTransparent;
    }
    return true;
  }
  out.borderDarkShare = dark / (border - transparent);
  int light = 0;
  ForEachPlaced(tones.placed, [&](std::size_t i) { light += onWhite[i] >= threshold; });
  if (light == 0 || out.borderDarkShare < kMixedGround) return true;
  if (out.borderDarkShare >= kDarkGround) {
    out.polarity = Polarity::kLight;
    out.polarityReason = PolarityReason::kDarkBorder;
    return true;
  }
  return Refuse("cannot tell the shape from the background: the border is " +
                    std::to_string(static_cast<int>(out.borderDarkShare * 100 + 0.5)) + "% dark",
                ConvertAdvice::kChoosePolarity, out, error);
}

// How dark (or, for light particles, how light) each placed pixel is, 0 to
// 1, its range stretched from the 2nd to the 98th percentile so that a dull
// photo still spans every density, and squared, so that the few points a
// photo's light parts get go to its dark parts' shapes; 0 outside the
// placed area.
std::vector<float> Darkness(const std::vector<unsigned char>& luminance, const PlacedArea& placed, bool light) {
  double histogram[256] = {}, total = 0;
  ForEachPlaced(placed, [&](std::size_t i) {
    histogram[light ? luminance[i] : 255 - luminance[i]] += 1;
    total += 1;
  });
  int low = 0, high = 255;
  for (double seen = 0; low < 255 && (seen += histogram[low]) < total * 0.02;) ++low;
  for (double seen = 0; high > 0 && (seen += histogram[high]) < total * 0.02;) --high;
  std::vector<float> darkness(kScreenSize, 0.0f);
  if (histogram[low] == total) {  // a single tone, however dark: spread evenly
    ForEachPlaced(placed, [&](std::size_t i) { darkness[i] = 1.0f; });
    return darkness;
  }
  if (high <= low) low = 0, high = 255;
  ForEachPlaced(placed, [&](std::size_t i) {
    double v = light ? luminance[i] : 255 - luminance[i];
    double d = std::clamp((v - low) / (high - low), 0.0, 1.0);
    darkness[i] = static_cast<float>(d * d);
  });
  return darkness;
}

// The darkness scaled so that it adds up to count points where no pixel
// takes more than one, found by halving the interval of the scale.
std::vector<float> DensityFor(const std::vector<float>& darkness, int count) {
  auto pointsAt = [&darkness](double scale) {
    double sum = 0;
    for (float d : darkness) sum += std::min(1.0, scale * d);
    return sum;
  };
  double low = 0, high = 1;
  while (pointsAt(high) < count && high < 1e9) high *= 2;
  for (int step = 0; step < 50; ++step) {
    double middle = (low + high) / 2;
    (pointsAt(middle) < count ? low : high) = middle;
  }
  std::vector<float> density(darkness.size());
  for (std::size_t i = 0; i < darkness.size(); ++i) density[i] = static_cast<float>(std::min(1.0, high * darkness[i]));
  return density;
}

int Count(const std::vector<unsigned char>& marks) {
  return static_cast<int>(std::count(marks.begin(), marks.end(), 1));
}

// The outline, and the inside filled evenly with the points left; the
// outline alone is thinned when even it is over the limit.
void Outline(ConvertedPicture& out, int maxPoints, bool fill) {
  std::vector<unsigned char> inside = out.marks;
  out.outlined = true;
  out.outlinePixels = out.points = KeepOutline(out.marks);
  if (out.points > maxPoints) {
    out.thinned = true;
    out.points = ThinEvenly(out.marks, maxPoints);
    return;
  }
  if (!fill) return;
  std::vector<float> weight(kScreenSize, 0.0f);
  for (std::size_t i = 0; i < kScreenSize; ++i) weight[i] = inside[i] && !out.marks[i] ? 1.0f : 0.0f;
  std::vector<unsigned char> filled = OrderedSelection(weight, maxPoints - out.points);
  out.fillPoints = Count(filled);
  for (std::size_t i = 0; i < kScreenSize; ++i) out.marks[i] |= filled[i];
  out.points += out.fillPoints;
}

Style ChooseStyle(const ConvertedPicture& out, int maxPoints) {
  if (out.midToneShare >= kManyTones) return Style::kStipple;
  std::vector<unsigned char> outline = out.marks;
  return KeepOutline(outline) < maxPoints ? Style::kFill : Style::kOutline;
}

}  // namespace

bool ConvertPixels(int width, int height, const unsigned char* rgba, std::size_t size, const ConvertOptions& options,
                   ConvertedPicture& out, std::string& error) {
  out = ConvertedPicture{};
  if (!ValidPixels(width, height, size, error) || !ValidOptions(options, error)) return false;

  // Transparent parts and the margin are background: never particles,
  // whichever side of the threshold the particles are on.
  FittedTones tones = FitTones(width, height, rgba, options.fit);
  out.placed = tones.placed;
  std::vector<unsigned char> luminance = Composite(tones, 255);
  bool automatic = options.threshold == kAutoThreshold;
  out.threshold = automatic ? OtsuThreshold(luminance, out.placed) : options.threshold;
  out.polarity = options.polarity == Polarity::kLight ? Polarity::kLight : Polarity::kDark;
  if (options.polarity == Polarity::kAuto && automatic && !ChoosePolarity(tones, luminance, out.threshold, out, error))
    return false;
  bool light = out.polarity == Polarity::kLight;
  if (light) {
    luminance = Composite(tones, 0);
    if (automatic) out.threshold = OtsuThreshold(luminance, out.placed);
  }

  out.marks.assign(kScreenSize, 0);
  ForEachPlaced(out.placed, [&](std::size_t i) {
    if ((luminance[i] < out.threshold) != light) {
      out.marks[i] = 1;
      ++out.darkPixels;
    }
  });
  if (out.darkPixels == 0) {
    if (light) return Refuse("no light pixel at or above threshold " + std::to_string(out.threshold),
                             ConvertAdvice::kNone, out, error);
    return Refuse("no dark pixel below threshold " + std::to_string(out.threshold), ConvertAdvice::kTryLight, out,
                  error);
  }
  out.midToneShare = MidToneShare(luminance, out.placed, out.threshold);
  out.points = out.darkPixels;
  if (out.points <= options.maxPoints) return true;

  out.styleChosen = options.style == Style::kAuto;
  out.style = out.styleChosen ? ChooseStyle(out, options.maxPoints) : options.style;
  if (out.style == Style::kStipple) {
    out.marks = Stipple(DensityFor(Darkness(luminance, out.placed, light), options.maxPoints), options.maxPoints);
    out.points = Count(out.marks);
  } else {
    Outline(out, options.maxPoints, out.style == Style::kFill);
  }
  return true;
}
