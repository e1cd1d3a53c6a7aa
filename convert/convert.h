// Turning a decoded picture into one the effect accepts: fitted to the
// 320 x 200 screen as a 4:3 monitor shows it (each pixel 5 wide by 6 tall),
// split into particles and background by a threshold, and brought within the
// particle limit in one of three styles: the outline, the outline with the
// inside filled evenly, or stippling whose density follows the tone.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/limits.h"

enum class FitMode { kContain, kCover, kStretch };

// Which pixels become the particles: the dark ones, the light ones, or
// (kAuto) the dark ones unless the picture is plainly a light shape on a
// dark or transparent background.
enum class Polarity { kAuto, kDark, kLight };

// How a picture with more particle pixels than the limit is brought within
// it; kAuto chooses by the picture (see ChooseStyle).
enum class Style { kAuto, kOutline, kFill, kStipple };

constexpr int kAutoThreshold = -1;

struct ConvertOptions {
  FitMode fit = FitMode::kContain;
  int threshold = kAutoThreshold;  // 0..255, or kAutoThreshold for Otsu's method
  Polarity polarity = Polarity::kAuto;
  int maxPoints = kMaxParticles;  // 1..kMaxParticles
  Style style = Style::kAuto;
};

// Where the picture lies on the screen after fitting; the rest is margin.
struct PlacedArea {
  int x = 0, y = 0, width = 0, height = 0;
};

// Why the particles are the pixels they are.
enum class PolarityReason {
  kAsked,              // the options named it, or the threshold was given
  kUsual,              // dark pixels, as for a drawing on paper
  kDarkBorder,         // the border is mostly dark: a light shape on a dark ground
  kLightOnTransparent  // the ground is transparent and the shape is light
};

// What would let a refused picture through, for each front-end to say in
// its own terms: choosing the particles' polarity, or the light pixels.
enum class ConvertAdvice { kNone, kChoosePolarity, kTryLight };

struct ConvertedPicture {
  std::vector<unsigned char> marks;  // 320 x 200, row 0 at the top, 1 = particle
  PlacedArea placed;
  int threshold = 0;                    // the one used: particles are below it (at or above it for kLight)
  Polarity polarity = Polarity::kDark;  // kDark or kLight: the one used
  PolarityReason polarityReason = PolarityReason::kAsked;
  double borderDarkShare = 0;  // of the placed area's opaque border pixels, 0..1
  double midToneShare = 0;     // of the placed pixels, 0..1 (see MidToneShare)
  int darkPixels = 0;          // particle pixels before any fitting to the limit
  Style style = Style::kAuto;  // the style used; kAuto when every pixel fitted
  bool styleChosen = false;    // chosen automatically, not asked for
  int outlinePixels = 0;       // the outline's pixels, for kOutline and kFill
  int fillPoints = 0;          // points inside the outline, for kFill
  int points = 0;              // particles in marks
  bool outlined = false;       // kOutline or kFill: the outline was kept
  bool thinned = false;        // kOutline: the outline was thinned to the limit
  std::string refusal;         // why the picture was refused, without advice
  ConvertAdvice advice = ConvertAdvice::kNone;
};

// The whole conversion on decoded pixels: width x height RGBA bytes, 4 per
// pixel, rows top first without padding, size bytes in all. Returns false
// with a message in error for bad dimensions or options, a picture without
// any particle, or one whose shape cannot be told from its background; never
// reads outside the given bytes.
bool ConvertPixels(int width, int height, const unsigned char* rgba, std::size_t size, const ConvertOptions& options,
                   ConvertedPicture& out, std::string& error);

// The steps, for the tests.

// The picture scaled into the screen by area averaging, per screen pixel:
// ink, the luminance (0..255) times the opaque part, and coverage, the
// opaque part (0..1). On a background b the pixel's tone is
// ink + b * (1 - coverage); the margin has coverage 0.
struct FittedTones {
  std::vector<float> ink;
  std::vector<float> coverage;
  PlacedArea placed;
};
FittedTones FitTones(int width, int height, const unsigned char* rgba, FitMode fit);

// The fitted picture composited on background, rounded to 0..255.
std::vector<unsigned char> Composite(const FittedTones& tones, unsigned char background);

// Luminance (0..255) of the picture composited on background, scaled into
// the 320 x 200 screen; the margin is filled with background.
std::vector<unsigned char> FitLuminance(int width, int height, const unsigned char* rgba, FitMode fit,
                                        unsigned char background, PlacedArea& placed);

// Otsu's method over the placed area: the threshold t (1..255) that best
// splits the pixels into those below t and those at or above it. A picture
// of a single tone gets 128.
int OtsuThreshold(const std::vector<unsigned char>& luminance, const PlacedArea& placed);

// The share of the placed pixels whose tone lies in the middle half between
// the mean tones below and at or above threshold: near 0 for a drawing (its
// only mid-tones are the edges' smoothing), a quarter or more for a
// gradient or a photo.
double MidToneShare(const std::vector<unsigned char>& luminance, const PlacedArea& placed, int threshold);

// Keeps only the marked pixels that have an unmarked 4-neighbour; pixels
// beyond the screen's edge count as unmarked. Returns how many remain.
int KeepOutline(std::vector<unsigned char>& marks);

// Walks the marked pixels along their lines and keeps an even selection of
// exactly maxPoints of them (all of them when there are no more).
int ThinEvenly(std::vector<unsigned char>& marks, int maxPoints);

// Of the pixels where weight (one per screen pixel) is above 0, the count
// whose weight stands highest above an ordered (Bayer) dither pattern, so
// that equal weights give an evenly spread selection. Returns the marks.
std::vector<unsigned char> OrderedSelection(const std::vector<float>& weight, int count);

// Weighted Voronoi stippling (Secord 2002): up to count points placed with
// density following density (0..1 per screen pixel), on distinct pixels
// where density is above 0. Returns the marks.
std::vector<unsigned char> Stipple(const std::vector<float>& density, int count);
