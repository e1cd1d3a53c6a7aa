// The conversion of decoded pixels into the screen's particle marks.

#include <string>

#include "core/frame.h"
#include "formats/prepare.h"

namespace {

// At this limit a picture takes 2^34 bytes of RGBA, more than a 32-bit size_t can hold.
constexpr int kMaxSide = 1 << 16;

bool ValidPixels(int width, int height, std::size_t size, std::string& error) {
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
    error = "picture of " + std::to_string(width) + "x" + std::to_string(height) + " pixels: each side must be 1 to " +
            std::to_string(kMaxSide);
    return false;
  }
  // The division comes first because it cannot wrap: in 32 bits, 65536 x 65536 x 4 wraps to 0 and
  // would match a size of 0. The product then catches leftover bytes: for 2 x 1, 9 / 4 / 2 is 1,
  // yet 9 is not 8.
  if (size / 4 / static_cast<std::size_t>(width) != static_cast<std::size_t>(height) ||
      size != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
    error = "picture of " + std::to_string(width) + "x" + std::to_string(height) + " pixels needs " +
            std::to_string(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) +
            " bytes of RGBA, got " + std::to_string(size);
    return false;
  }
  return true;
}

bool ValidOptions(const PrepareOptions& options, std::string& error) {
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

}  // namespace

bool PreparePixels(int width, int height, const unsigned char* rgba, std::size_t size, const PrepareOptions& options,
                   PreparedPicture& out, std::string& error) {
  out = PreparedPicture{};
  if (!ValidPixels(width, height, size, error) || !ValidOptions(options, error)) return false;

  // Transparent parts and the margin are background: never particles,
  // whichever side of the threshold the particles are on.
  unsigned char background = options.invert ? 0 : 255;
  std::vector<unsigned char> luminance = FitLuminance(width, height, rgba, options.fit, background, out.placed);
  // Only the placed area is measured, so a wide margin does not pull the automatic threshold
  // towards the background.
  out.threshold = options.threshold == kAutoThreshold ? OtsuThreshold(luminance, out.placed) : options.threshold;

  out.marks.assign(kScreenSize, 0);
  const PlacedArea& area = out.placed;
  // The margin is never visited and keeps its 0 from assign, whatever the threshold.
  for (int y = area.y; y < area.y + area.height; ++y)
    for (int x = area.x; x < area.x + area.width; ++x) {
      auto i = static_cast<std::size_t>(y * kScreenWidth + x);
      bool dark = luminance[i] < out.threshold;
      // With threshold 128, luminance 127 is marked normally and 128 when inverted.
      if (dark != options.invert) {
        out.marks[i] = 1;
        ++out.darkPixels;
      }
    }
  // Threshold 0 without invert always ends here, as no luminance is below 0.
  if (out.darkPixels == 0) {
    error = options.invert ? "no light pixel at or above threshold " + std::to_string(out.threshold)
                           : "no dark pixel below threshold " + std::to_string(out.threshold);
    return false;
  }

  out.points = out.darkPixels;
  // The outline goes first so that thinning spends the limit on the shape's edge. A fully black
  // screen with maxPoints 100 has 64000 dark pixels, keeps 1036 on its border, and is then thinned
  // to 100; a limit of 1036 or more would stop after the outline.
  if (out.points > options.maxPoints) {
    out.outlined = true;
    out.outlinePixels = out.points = KeepOutline(out.marks);
  }
  if (out.points > options.maxPoints) {
    out.thinned = true;
    out.points = ThinEvenly(out.marks, options.maxPoints);
  }
  return true;
}
