// Turning a decoded picture into one the effect accepts: fitted to the
// 320 x 200 screen, split into dark and light by a threshold, and cut down
// to the particle limit by keeping the outline and then thinning it evenly.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/effect/effect.h"

enum class FitMode { kContain, kCover, kStretch };

constexpr int kAutoThreshold = -1;

struct PrepareOptions {
  FitMode fit = FitMode::kContain;
  int threshold = kAutoThreshold;  // 0..255, or kAutoThreshold for Otsu's method
  bool invert = false;             // light pixels become the particles
  int maxPoints = kMaxParticles;   // 1..kMaxParticles
};

// Where the picture lies on the screen after fitting; the rest is margin.
struct PlacedArea {
  int x = 0, y = 0, width = 0, height = 0;
};

struct PreparedPicture {
  std::vector<unsigned char> marks;  // 320 x 200, row 0 at the top, 1 = particle
  PlacedArea placed;
  int threshold = 0;      // the one used: particles are below it (at or above it inverted)
  int darkPixels = 0;     // particle pixels before any fitting to the limit
  int outlinePixels = 0;  // after keeping the outline; 0 when it was not needed
  int points = 0;         // particles in marks
  bool outlined = false;
  bool thinned = false;
};

// The whole conversion on decoded pixels: width x height RGBA bytes, 4 per
// pixel, rows top first without padding, size bytes in all. Returns false
// with a message in error for bad dimensions or options, or a picture
// without any particle; never reads outside the given bytes.
bool PreparePixels(int width, int height, const unsigned char* rgba, std::size_t size, const PrepareOptions& options,
                   PreparedPicture& out, std::string& error);

// The steps, for the tests.

// Luminance (0..255) of the picture composited on background, scaled into
// the 320 x 200 screen; the margin is filled with background.
std::vector<unsigned char> FitLuminance(int width, int height, const unsigned char* rgba, FitMode fit,
                                        unsigned char background, PlacedArea& placed);

// Otsu's method over the placed area: the threshold t (1..255) that best
// splits the pixels into those below t and those at or above it. A picture
// of a single tone gets 128.
int OtsuThreshold(const std::vector<unsigned char>& luminance, const PlacedArea& placed);

// Keeps only the marked pixels that have an unmarked 4-neighbour; pixels
// beyond the screen's edge count as unmarked. Returns how many remain.
int KeepOutline(std::vector<unsigned char>& marks);

// Walks the marked pixels along their lines and keeps an even selection of
// exactly maxPoints of them (all of them when there are no more).
int ThinEvenly(std::vector<unsigned char>& marks, int maxPoints);
