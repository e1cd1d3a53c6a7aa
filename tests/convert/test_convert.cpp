// The conversion from decoded pixels to the effect's picture: fitting,
// threshold, the particle limit, and the file as the loader reads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/bitmap.h"
#include "core/frame.h"
#include "core/headless.h"
#include "core/vga.h"
#include "convert/picture_file.h"
#include "convert/convert.h"
#include "tests/support/prepare_images.h"

namespace {

// Checks the conversion from RGBA pixels to a 320 x 200 field of marks, one byte per screen pixel,
// row by row, with 1 for a particle. Pixels are fitted to the screen as luminance, split by a
// threshold into shape and background, and cut down to the particle limit by outline, fill or
// stipple. Most tests go through Prepare, which runs the whole conversion; others call a single
// stage such as FitLuminance, OtsuThreshold or Stipple. AsLoaded sends the marks through the BMP
// encoder and the program's loader, using the shared video memory vMem.
int Count(const std::vector<unsigned char>& marks) {
  return static_cast<int>(std::count(marks.begin(), marks.end(), 1));
}

// Coordinates off the screen count as unmarked, and the range is tested before the index is
// formed. Callers can therefore ask about neighbours of edge pixels without checks of their own.
bool Marked(const std::vector<unsigned char>& marks, int x, int y) {
  return x >= 0 && y >= 0 && x < 320 && y < 200 && marks[static_cast<std::size_t>(y * 320 + x)] != 0;
}

// Uses EXPECT because the ASSERT macros return without a value and cannot stand in a function that
// returns one. After a failed conversion the test goes on with whatever is in the result.
ConvertedPicture Prepare(const RgbaImage& image, const ConvertOptions& options = {}) {
  ConvertedPicture out;
  std::string error;
  EXPECT_TRUE(ConvertPixels(image.width, image.height, image.rgba.data(), image.rgba.size(), options, out, error))
      << error;
  return out;
}

// --- fitting ---------------------------------------------------------------

struct FitCase {
  int width, height;
  FitMode fit;
  // The expected position and size, in screen pixels.
  PlacedArea placed;
};

class FitPlacement : public testing::TestWithParam<FitCase> {};

// The picture is all black and the background is 255, so each screen pixel tells by its value
// alone whether it belongs to the picture or to the margin.
TEST_P(FitPlacement, PlacesThePictureCentredAndFillsTheMarginWithBackground) {
  const FitCase& c = GetParam();
  RgbaImage image(c.width, c.height, 0);
  PlacedArea placed;
  std::vector<unsigned char> lum = FitLuminance(image.width, image.height, image.rgba.data(), c.fit, 255, placed);
  EXPECT_EQ(placed.x, c.placed.x);
  EXPECT_EQ(placed.y, c.placed.y);
  EXPECT_EQ(placed.width, c.placed.width);
  EXPECT_EQ(placed.height, c.placed.height);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      bool inside = x >= placed.x && x < placed.x + placed.width && y >= placed.y && y < placed.y + placed.height;
      ASSERT_EQ(lum[static_cast<std::size_t>(y * 320 + x)], inside ? 0 : 255) << x << "," << y;
    }
}

// Rows are scaled by 5/6 against columns. A 320 x 200 picture fills the width and gets 200 * 5/6 =
// 166.7, so 167 rows, starting at (200 - 167) / 2 = 16. A 100 x 100 one fills the height and gets
// 200 * 6/5 = 240 columns, starting at 40. The 7 x 3000 one would be 0.56 columns wide and still
// gets one.
INSTANTIATE_TEST_SUITE_P(Modes, FitPlacement,
                         // The screen's pixels are 5 wide by 6 tall: a 4:3 picture fills it.
                         testing::Values(FitCase{1024, 768, FitMode::kContain, {0, 0, 320, 200}},
                                         FitCase{320, 240, FitMode::kContain, {0, 0, 320, 200}},
                                         FitCase{320, 200, FitMode::kContain, {0, 16, 320, 167}},
                                         FitCase{640, 400, FitMode::kContain, {0, 16, 320, 167}},
                                         FitCase{100, 100, FitMode::kContain, {40, 0, 240, 200}},
                                         FitCase{1000, 100, FitMode::kContain, {0, 86, 320, 27}},
                                         FitCase{1, 1, FitMode::kContain, {40, 0, 240, 200}},
                                         FitCase{7, 3000, FitMode::kContain, {159, 0, 1, 200}},
                                         FitCase{100, 100, FitMode::kCover, {0, 0, 320, 200}},
                                         FitCase{1000, 100, FitMode::kCover, {0, 0, 320, 200}},
                                         FitCase{100, 100, FitMode::kStretch, {0, 0, 320, 200}}));

// A 200 x 100 picture, dark left of column 50: where the dark part ends on
// the screen tells the scale and the crop of each mode.
TEST(Fit, ScalesAndCropsAsEachModeSays) {
  RgbaImage image(200, 100);
  image.Box(0, 0, 50, 100, 0);
  struct Case {
    FitMode fit;
    int firstLightColumn;  // on every placed row
    // Both rows are inclusive: 133 rows starting at 33 end at 165.
    int firstRow, lastRow;
  } cases[] = {
      {FitMode::kContain, 80, 33, 165},  // x 1.6 across, x 4/3 down: 320 x 133 centred
      {FitMode::kCover, 40, 0, 199},     // x 2.4 across, x 2 down: 480 x 200, 80 columns cropped each side
      {FitMode::kStretch, 80, 0, 199},   // x 1.6 across, x 2 down
  };
  for (const Case& c : cases) {
    PlacedArea placed;
    auto lum = FitLuminance(200, 100, image.rgba.data(), c.fit, 255, placed);
    for (int y = c.firstRow; y <= c.lastRow; ++y) {
      // Checking the last dark and the first light column fixes the edge exactly. In all three
      // modes the edge falls between two screen columns (50 * 1.6 = 80, 50 * 2.4 - 80 = 40), so no
      // blended column lies there.
      ASSERT_EQ(lum[static_cast<std::size_t>(y * 320 + c.firstLightColumn - 1)], 0) << y;
      ASSERT_EQ(lum[static_cast<std::size_t>(y * 320 + c.firstLightColumn)], 255) << y;
    }
  }
}

TEST(Fit, AveragesTheAreaEachScreenPixelCovers) {
  RgbaImage image(640, 400);  // a one-pixel checkerboard, halved in each direction
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 640; ++x)
      if ((x + y) % 2 == 0) image.Grey(x, y, 0);
  PlacedArea placed;
  auto lum = FitLuminance(640, 400, image.rgba.data(), FitMode::kStretch, 255, placed);
  // Each screen pixel covers two black and two white pixels. Their mean, 127.5, has to round up to
  // 128; picking a single source pixel would give 0 or 255.
  EXPECT_TRUE(std::all_of(lum.begin(), lum.end(), [](unsigned char v) { return v == 128; }));
}

TEST(Fit, WeighsColoursByLuminanceAndCompositesAlphaOnTheBackground) {
  // The three pure colours give 0.299, 0.587 and 0.114 of 255, rounded. Black at alpha 128 on
  // white leaves 127/255 of the background, which is 127; at alpha 0 the background alone remains.
  struct Case {
    unsigned char r, g, b, a, background, expected;
  } cases[] = {
      {255, 0, 0, 255, 255, 76}, {0, 255, 0, 255, 255, 150}, {0, 0, 255, 255, 255, 29},
      {0, 0, 0, 0, 255, 255},    {0, 0, 0, 0, 0, 0},         {0, 0, 0, 128, 255, 127},
  };
  for (const Case& c : cases) {
    // An image of exactly the screen's size, stretched, maps one pixel to one, so no averaging
    // affects the numbers.
    RgbaImage image(320, 200);
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) image.Set(x, y, c.r, c.g, c.b, c.a);
    PlacedArea placed;
    auto lum = FitLuminance(320, 200, image.rgba.data(), FitMode::kStretch, c.background, placed);
    // The image is uniform, so one pixel stands for the rest.
    EXPECT_EQ(lum[12345], c.expected) << int{c.r} << "," << int{c.g} << "," << int{c.b} << "," << int{c.a};
  }
}

// --- threshold --------------------------------------------------------------

TEST(Threshold, AutoOnTwoTonesPicksAValueBetweenThem) {
  struct Case {
    unsigned char dark, light;
    int darkRows;  // of 200
  } cases[] = {{40, 200, 100}, {0, 255, 10}, {100, 101, 150}, {60, 90, 199}, {0, 1, 1}};
  // Dark means below the threshold, hence strictly above the dark tone but at most equal to the
  // light one. For the tones 0 and 1 only a threshold of 1 will do.
  for (const Case& c : cases) {
    RgbaImage image(320, 200, c.light);
    image.Box(0, 0, 320, c.darkRows, c.dark);
    // The polarity is fixed to dark, as some of these pictures have a mostly dark border that
    // could otherwise turn the choice round.
    ConvertedPicture out = Prepare(image, {FitMode::kStretch, kAutoThreshold, Polarity::kDark, kMaxParticles});
    EXPECT_GT(out.threshold, c.dark) << int{c.dark} << "/" << int{c.light};
    EXPECT_LE(out.threshold, c.light) << int{c.dark} << "/" << int{c.light};
    // darkPixels is the count before the particle limit applies, so it covers whole rows, such as
    // 320 * 100 = 32000.
    EXPECT_EQ(out.darkPixels, 320 * c.darkRows);
  }
}

TEST(Threshold, AutoIgnoresTheMargin) {
  // Mostly mid-grey with a little black, in a tall picture with wide white
  // margins: the split lies between the picture's own tones.
  RgbaImage image(100, 240, 120);  // 100 x 200 on the screen
  // 20 columns by 24 rows, which the 5/6 scaling turns into 20 by 20 on the screen: the 400 dark
  // pixels expected below.
  image.Box(40, 108, 60, 132, 0);
  ConvertedPicture out = Prepare(image);
  EXPECT_GT(out.threshold, 0);
  // The margins take 220 of the 320 columns. If their white were counted, the split could fall
  // between the grey and the white, and the grey would turn dark as well.
  EXPECT_LE(out.threshold, 120);
  EXPECT_EQ(out.darkPixels, 400);
}

TEST(Threshold, ASingleToneGetsTheMiddle) {
  PlacedArea all{0, 0, 320, 200};
  // With one tone there are no two groups to separate, so the result is the fixed value 128
  // whatever the tone is.
  EXPECT_EQ(OtsuThreshold(std::vector<unsigned char>(64000, 0), all), 128);
  EXPECT_EQ(OtsuThreshold(std::vector<unsigned char>(64000, 77), all), 128);
}

TEST(Threshold, GivenValueSplitsBelowAndAtOrAboveAndInvertTakesTheOtherSide) {
  RgbaImage image(320, 200);
  // Column x gets the tone x, so a threshold t leaves exactly the columns 0 to t - 1 below it.
  for (int x = 0; x < 256; ++x) image.Box(x, 0, x + 1, 200, static_cast<unsigned char>(x));
  for (int t : {1, 100, 255}) {
    EXPECT_EQ(Prepare(image, {FitMode::kStretch, t, Polarity::kDark, kMaxParticles}).darkPixels, 200 * t) << t;
  }
  // 0 appears only in this loop: no tone is below it, so asking for the dark side would find
  // nothing to convert.
  for (int t : {0, 1, 100, 255}) {  // columns 256 to 319 are white
    EXPECT_EQ(Prepare(image, {FitMode::kStretch, t, Polarity::kLight, kMaxParticles}).darkPixels, 200 * (320 - t)) << t;
  }
}

TEST(Invert, LightShapesBecomeParticlesButNeverTheMarginOrTransparentParts) {
  RgbaImage image(100, 240, 0);  // 100 x 200 on the screen, with margins left and right
  // The picture stands at columns 110 to 209. The box therefore lands at columns 150 to 169, and
  // its rows 48 to 71 shrink to 40 to 59.
  image.Box(40, 48, 60, 72, 255);
  // These pixels are white in colour but fully transparent, so a converter that looked at colour
  // alone would take them for the light shape.
  for (int x = 0; x < 100; ++x) image.Set(x, 239, 255, 255, 255, 0);  // transparent white row
  ConvertedPicture out = Prepare(image, {FitMode::kContain, 128, Polarity::kLight, kMaxParticles});
  EXPECT_EQ(out.darkPixels, 400);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(Marked(out.marks, x, y), x >= 150 && x < 170 && y >= 40 && y < 60);
}

// --- the particle limit -------------------------------------------------------

// True when (x, y) is dark in `dark` with a light 4-neighbour or the edge.
bool OnOutline(const std::vector<unsigned char>& dark, int x, int y) {
  // Beyond the screen Marked answers false, which makes a dark pixel at the edge outline. A light
  // neighbour on the diagonal does not count.
  return Marked(dark, x, y) &&
         (!Marked(dark, x - 1, y) || !Marked(dark, x + 1, y) || !Marked(dark, x, y - 1) || !Marked(dark, x, y + 1));
}

// Builds the expected dark set apart from ConvertPixels, with a fixed cut at 128. That serves for
// black on white; a picture with tones in between could be split elsewhere by the automatic
// threshold.
std::vector<unsigned char> DarkOf(const RgbaImage& image) {
  PlacedArea placed;
  auto lum = FitLuminance(image.width, image.height, image.rgba.data(), FitMode::kStretch, 255, placed);
  std::vector<unsigned char> dark(64000);
  for (std::size_t i = 0; i < dark.size(); ++i) dark[i] = lum[i] < 128;
  return dark;
}

TEST(Limit, AFilledDiscKeepsItsWholeOutlineWhenThatFits) {
  RgbaImage image(320, 200);
  image.Disc(160, 100, 90, 0);
  std::vector<unsigned char> dark = DarkOf(image);
  // Makes sure the disc is over the limit; otherwise the test would not show the limit at work.
  ASSERT_GT(Count(dark), kMaxParticles);
  ConvertedPicture out =
      Prepare(image, {FitMode::kStretch, kAutoThreshold, Polarity::kAuto, kMaxParticles, Style::kOutline});
  EXPECT_TRUE(out.outlined);
  EXPECT_FALSE(out.thinned);
  // The dark count is taken before the reduction to the outline, the points after it.
  EXPECT_EQ(out.darkPixels, Count(dark));
  EXPECT_EQ(out.points, Count(out.marks));
  EXPECT_LE(out.points, kMaxParticles);
  // Compared in both directions: no outline pixel may be missing and no inner one may be kept.
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(Marked(out.marks, x, y), OnOutline(dark, x, y)) << x << "," << y;
}

TEST(Limit, AFilledScreenKeepsItsFrame) {
  ConvertedPicture out = Prepare(RgbaImage(320, 200, 0),
                                {FitMode::kStretch, kAutoThreshold, Polarity::kAuto, kMaxParticles, Style::kOutline});
  // Two full rows of 320 and, so that the corners are not counted twice, 198 pixels in each side
  // column: 1036.
  EXPECT_EQ(out.points, 2 * 320 + 2 * 198);
  EXPECT_TRUE(Marked(out.marks, 0, 0) && Marked(out.marks, 319, 199) && !Marked(out.marks, 1, 1));
}

// The kept points of a thinned circle (an outline of 508 pixels), by angle:
// even spacing means no gap much wider than the mean, and, a third of the
// outline or less being kept, no two points side by side.
TEST(Limit, ThinningSpreadsTheOutlineEvenlyAndKeepsExactlyTheLimit) {
  RgbaImage image(320, 200);
  image.Disc(160, 100, 90, 0);
  std::vector<unsigned char> dark = DarkOf(image);
  for (int limit : {160, 100, 40}) {
    // The style is left open here. With fewer points allowed than the outline has pixels, the
    // converter is expected to settle on the outline by itself.
    ConvertedPicture out = Prepare(image, {FitMode::kStretch, kAutoThreshold, Polarity::kAuto, limit});
    EXPECT_EQ(out.style, Style::kOutline);
    EXPECT_TRUE(out.outlined && out.thinned);
    EXPECT_EQ(out.points, limit);
    EXPECT_EQ(Count(out.marks), limit);
    std::vector<double> angles;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x)
        if (Marked(out.marks, x, y)) {
          ASSERT_TRUE(OnOutline(dark, x, y)) << x << "," << y;
          // Looking right and down is enough, since the scan meets each adjoining pair from its
          // left or upper pixel. Diagonal neighbours are allowed.
          EXPECT_FALSE(Marked(out.marks, x + 1, y) || Marked(out.marks, x, y + 1))
              << "clump at " << x << "," << y << " for " << limit;
          angles.push_back(std::atan2(y - 100.0, x - 160.0));
        }
    std::sort(angles.begin(), angles.end());
    // The gap across the jump from pi to -pi, which the loop over neighbours in the sorted list
    // cannot see. With ends at -3.1 and 3.1 it is -3.1 + 6.283 - 3.1, about 0.08.
    double widest = angles.front() + 2 * M_PI - angles.back();
    for (std::size_t i = 1; i < angles.size(); ++i) widest = std::max(widest, angles[i] - angles[i - 1]);
    // For a limit of 40 the mean gap is 9 degrees and the widest must stay under 14.4.
    EXPECT_LT(widest, 1.6 * (2 * M_PI / limit)) << limit;
  }
}

TEST(Limit, AnOutlineOverTheLimitIsThinnedToIt) {
  RgbaImage image(320, 200);  // every dark pixel of a checkerboard is outline
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      if ((x + y) % 2 == 0) image.Grey(x, y, 0);
  ConvertedPicture out = Prepare(image, {FitMode::kStretch, 128, Polarity::kDark, kMaxParticles});
  EXPECT_EQ(out.darkPixels, 32000);
  // Each dark pixel has light neighbours, so outline and dark set are the same and keeping the
  // outline alone saves nothing: only thinning gets below the limit.
  EXPECT_EQ(out.outlinePixels, 32000);
  EXPECT_EQ(Count(out.marks), kMaxParticles);
}

TEST(Limit, ASmallPictureIsLeftAlone) {
  RgbaImage image(320, 200);
  image.Disc(160, 100, 20, 0);
  ConvertedPicture out = Prepare(image);
  EXPECT_FALSE(out.outlined || out.thinned);
  // Below the limit nothing is dropped, so the points equal the dark pixels found.
  EXPECT_EQ(out.points, out.darkPixels);
  EXPECT_EQ(Count(out.marks), out.darkPixels);
}

// --- the budget: styles, and which side is the shape --------------------------

// The marks as the program's own loader shows them on the screen.
std::vector<unsigned char> AsLoaded(const ConvertedPicture& picture) {
  // The display is chosen and the graphics mode set before the loader draws, and vMem is read
  // after it. vMem is shared and the next load draws into it again, so the result is returned as a
  // copy.
  UseHeadlessDisplay(FrameSink{});
  InitVideo(kGraphicsMode);
  std::vector<unsigned char> bytes = EncodePictureBmp(picture.marks);
  EXPECT_EQ(ShowBmpBytes(bytes.data(), bytes.size()), 1);
  std::vector<unsigned char> shown(kScreenSize);
  // Turns screen colours back into 0 and 1, the form that Count and Marked expect.
  for (std::size_t i = 0; i < kScreenSize; ++i) shown[i] = vMem[i] == kMarkColour;
  return shown;
}

// Starts inside out so that the first mark replaces all four sides. Without any mark the width is
// -320 and the height -200, a ratio of 1.6 that fails the aspect checks.
struct Bounds {
  int left = 320, top = 200, right = -1, bottom = -1;
  // Both sides are inclusive, hence the added one: a single column has width 1.
  double Width() const { return right - left + 1; }
  double Height() const { return bottom - top + 1; }
};

// The four updates are joined by commas into one statement so that they all depend on the unbraced
// if. Splitting them would let unmarked pixels widen the bounds.
Bounds BoundsOf(const std::vector<unsigned char>& marks) {
  Bounds b;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      if (Marked(marks, x, y))
        b.left = std::min(b.left, x), b.right = std::max(b.right, x), b.top = std::min(b.top, y),
        b.bottom = std::max(b.bottom, y);
  return b;
}

// A circle stays a circle on the 4:3 screen: its particles span 6 columns
// for every 5 rows, whatever the fit, size or style.
TEST(Aspect, ACirclesParticlesSpanSixColumnsForFiveRows) {
  struct Case {
    int size;
    double radius;
    ConvertOptions options;
  } cases[] = {
      {400, 180, {}},
      {1000, 300, {FitMode::kCover}},
      {300, 40, {}},
      {400, 180, {FitMode::kContain, kAutoThreshold, Polarity::kAuto, kMaxParticles, Style::kOutline}},
  };
  for (const Case& c : cases) {
    RgbaImage image(c.size, c.size);
    image.Disc(c.size / 2.0, c.size / 2.0, c.radius, 0);
    Bounds b = BoundsOf(AsLoaded(Prepare(image, c.options)));
    // For the first case the 400 x 400 picture takes 240 x 200 on the screen, so a circle 360 wide
    // spans 216 columns and 180 rows: 1.2. The tolerance is 5 percent, for whole pixels and for
    // thinning.
    EXPECT_NEAR(b.Width() / b.Height(), 1.2, 1.2 * 0.05) << c.size << ": " << b.Width() << " x " << b.Height();
  }
}

TEST(Budget, AFilledDiscFillsTheBudgetWithItsOutlineKept) {
  RgbaImage image(640, 480);
  image.Disc(320, 240, 200, 0);
  ConvertedPicture out = Prepare(image);
  // The style was left to the converter; styleChosen below records that it made the choice.
  EXPECT_EQ(out.style, Style::kFill);
  EXPECT_TRUE(out.styleChosen);
  std::vector<unsigned char> shown = AsLoaded(out);
  EXPECT_GE(Count(shown), 4000);
  EXPECT_LE(Count(shown), kMaxParticles);
  // Every pixel of the disc's outline is a particle.
  PlacedArea placed;
  auto lum = FitLuminance(640, 480, image.rgba.data(), FitMode::kContain, 255, placed);
  std::vector<unsigned char> dark(kScreenSize);
  // Uses the threshold the converter reported, so that this outline is drawn from the same split
  // as its own.
  for (std::size_t i = 0; i < dark.size(); ++i) dark[i] = lum[i] < out.threshold;
  int outline = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      if (OnOutline(dark, x, y)) {
        ++outline;
        ASSERT_TRUE(Marked(shown, x, y)) << x << "," << y;
      }
  EXPECT_EQ(outline, out.outlinePixels);
  // The inside is filled evenly: each quarter of the disc holds about a quarter.
  int quarters[4] = {};
  // The index is 0 and 1 for the upper left and right, 2 and 3 for the lower ones: x = 200, y = 50
  // gives 1.
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      if (Marked(shown, x, y)) ++quarters[(x >= 160) + 2 * (y >= 100)];
  // The tolerance is 2 percent of all points, so a quarter may hold from 23 to 27 percent of them.
  for (int q : quarters) EXPECT_NEAR(q, Count(shown) / 4.0, Count(shown) * 0.02);
}

// A gradient from black on the left to white on the right, stippled: the
// points per band of columns fall as the bands get lighter.
TEST(Budget, AGradientsPointsFollowItsDarkness) {
  RgbaImage image(640, 480);
  // Integer scaling that reaches both ends: column 0 gives 0 and column 639 gives 255.
  for (int x = 0; x < 640; ++x) image.Box(x, 0, x + 1, 480, static_cast<unsigned char>(x * 255 / 639));
  ConvertedPicture out = Prepare(image);
  EXPECT_EQ(out.style, Style::kStipple);
  EXPECT_GE(out.midToneShare, 0.15);
  std::vector<unsigned char> shown = AsLoaded(out);
  // Stippling may fall a little short of the limit, so 98 percent of it is enough.
  EXPECT_GE(Count(shown), kMaxParticles * 98 / 100);
  constexpr int kBands = 8;
  int bands[kBands] = {};
  // Each band is 40 columns wide: x = 39 falls in band 0 and x = 40 in band 1.
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      if (Marked(shown, x, y)) ++bands[x * kBands / 320];
  for (int i = 1; i < kBands; ++i) EXPECT_LT(bands[i], bands[i - 1]) << "band " << i;
  // In strict proportion, band 0 with a mean darkness of about 0.94 would hold five times as many
  // points as band 6 with about 0.19. Asking for four leaves room for error.
  EXPECT_GT(bands[0], 4 * bands[kBands - 2]);
}

// Stippled, a picture of one tone spreads its points evenly over the
// screen, whatever the tone: the light pixels of an all-black picture taken
// at threshold 0 as much as a grey one.
TEST(Budget, OneToneStipplesEvenly) {
  // In each row the threshold and polarity make the whole picture the shape: at threshold 0 black
  // counts as light, and 100 is below 200. In the first row the shape has no darkness to weigh by,
  // yet it must still be covered.
  struct Case {
    unsigned char grey;
    int threshold;
    Polarity polarity;
  } cases[] = {{0, 0, Polarity::kLight}, {100, 200, Polarity::kDark}, {0, 128, Polarity::kDark}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.grey));
    ConvertOptions options;
    options.threshold = c.threshold;
    options.polarity = c.polarity;
    options.style = Style::kStipple;
    // 640 x 480 is 4:3 and fills the screen without a margin, so the four quarters have equal
    // areas.
    ConvertedPicture out = Prepare(RgbaImage(640, 480, c.grey), options);
    std::vector<unsigned char> shown = AsLoaded(out);
    EXPECT_GE(Count(shown), kMaxParticles * 98 / 100);
    int quarters[4] = {};
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x)
        if (Marked(shown, x, y)) ++quarters[(x >= 160) + 2 * (y >= 100)];
    for (int q : quarters) EXPECT_NEAR(q, Count(shown) / 4.0, Count(shown) * 0.05);
  }
}

TEST(Budget, TheStyleIsChosenByThePictureOrAsAsked) {
  RgbaImage disc(640, 480);
  disc.Disc(320, 240, 200, 0);
  RgbaImage lines(640, 480);  // thin lines: the outline alone is over the limit
  // Gives 53 lines. Each has 2 * 200 outline pixels in its side columns and 2 more at the ends of
  // the middle one, 402 in all, so about 21300 together.
  for (int x = 4; x + 6 <= 640; x += 12) lines.Box(x, 0, x + 6, 480, 0);  // 3 columns each on the screen
  RgbaImage gradient(640, 480);
  for (int y = 0; y < 480; ++y) gradient.Box(0, y, 640, y + 1, static_cast<unsigned char>(y * 255 / 479));
  struct Case {
    // Points at the images above, which outlive the table; several rows share one image.
    const RgbaImage* image;
    Style asked, used;
  } cases[] = {
      {&disc, Style::kAuto, Style::kFill},        {&lines, Style::kAuto, Style::kOutline},
      {&gradient, Style::kAuto, Style::kStipple}, {&disc, Style::kStipple, Style::kStipple},
      {&disc, Style::kOutline, Style::kOutline},  {&gradient, Style::kFill, Style::kFill},
  };
  for (const Case& c : cases) {
    ConvertOptions options;
    options.style = c.asked;
    ConvertedPicture out = Prepare(*c.image, options);
    EXPECT_EQ(out.style, c.used) << static_cast<int>(c.asked);
    // A style that was asked for is used as it is, even where the converter would pick another, as
    // with the gradient asked to be filled.
    EXPECT_EQ(out.styleChosen, c.asked == Style::kAuto);
    EXPECT_LE(Count(out.marks), kMaxParticles);
    EXPECT_EQ(Count(out.marks), out.points);
  }
}

TEST(Polarity, AWhiteDiscOnBlackBecomesTheDisc) {
  RgbaImage image(640, 480, 0);
  image.Disc(320, 240, 150, 255);
  ConvertedPicture out = Prepare(image);
  EXPECT_EQ(out.polarity, Polarity::kLight);
  EXPECT_EQ(out.polarityReason, PolarityReason::kDarkBorder);
  // The disc stays clear of the edges, so nearly the whole border is dark, and that is the reason
  // reported for taking the light side.
  EXPECT_GE(out.borderDarkShare, 0.99);
  std::vector<unsigned char> shown = AsLoaded(out);
  EXPECT_GE(Count(shown), 4000);
  // Within the disc as the screen shows it: 150 / 480 of 240 across (the
  // screen is 320 x 240 in square measure), 150 / 480 of 200 down.
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      // The offset from the centre in units of the disc's half axes, 75 columns and 62.5 rows,
      // measured at pixel centres. The sum of squares is 1 on the rim; 1.05 admits pixels that the
      // rim cuts through.
      double dx = (x + 0.5 - 160) / 75.0, dy = (y + 0.5 - 100) / 62.5;
      if (Marked(shown, x, y)) {
        ASSERT_LE(dx * dx + dy * dy, 1.05) << x << "," << y;
      }
    }
  Bounds b = BoundsOf(shown);
  EXPECT_NEAR(b.Width(), 150, 3);
  EXPECT_NEAR(b.Height(), 125, 3);
}

TEST(Polarity, ALightShapeOnTransparencyIsTaken) {
  RgbaImage image(400, 300);
  // The transparent pixels hold black underneath, so the result must depend on their alpha and not
  // on that colour.
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) image.Set(x, y, 0, 0, 0, 0);
  image.Disc(200, 150, 40, 250);  // opaque near-white
  ConvertedPicture out = Prepare(image);
  EXPECT_EQ(out.polarity, Polarity::kLight);
  EXPECT_EQ(out.polarityReason, PolarityReason::kLightOnTransparent);
  Bounds b = BoundsOf(out.marks);
  // A radius of 40 in 400 x 300 spans 64 columns and about 53.3 rows.
  EXPECT_NEAR(b.Width() / b.Height(), 1.2, 0.06);
  EXPECT_EQ(out.points, out.darkPixels);  // small enough to keep whole
}

TEST(Polarity, ADrawingOnPaperOrAGivenThresholdKeepsTheDarkPixels) {
  RgbaImage drawing(640, 480);
  drawing.Disc(320, 240, 100, 0);
  EXPECT_EQ(Prepare(drawing).polarityReason, PolarityReason::kUsual);
  RgbaImage night(640, 480, 0);  // a light disc on black, but the threshold is given
  night.Disc(320, 240, 100, 255);
  // Polarity is left at its default here. Giving a threshold is taken as asking for the dark side,
  // so the dark border that turned the white disc's picture round has no effect.
  ConvertedPicture given = Prepare(night, {FitMode::kContain, 128});
  EXPECT_EQ(given.polarity, Polarity::kDark);
  EXPECT_EQ(given.polarityReason, PolarityReason::kAsked);
}

TEST(Polarity, AMixedBorderIsRefusedWithAHint) {
  RgbaImage image(640, 480);  // dark but for the bottom eighth and a light disc
  // On the screen the first 175 rows are dark at the sides, so 668 of the 1036 outermost pixels
  // are dark: too mixed to call the border dark or light.
  image.Box(0, 0, 640, 420, 0);
  image.Disc(320, 150, 80, 255);
  ConvertedPicture out;
  std::string error;
  EXPECT_FALSE(ConvertPixels(640, 480, image.rgba.data(), image.rgba.size(), {}, out, error));
  EXPECT_NE(error.find("cannot tell the shape from the background"), std::string::npos) << error;
  EXPECT_NE(error.find("--invert"), std::string::npos) << error;
  // The same pixels convert once the side is named, so the refusal concerns the automatic choice
  // and not the picture.
  ConvertOptions dark;
  dark.polarity = Polarity::kDark;
  EXPECT_TRUE(ConvertPixels(640, 480, image.rgba.data(), image.rgba.size(), dark, out, error)) << error;
}

// --- sampling ---------------------------------------------------------------

TEST(Sampling, TheOrderedSelectionTakesExactlyTheCountSpreadEvenly) {
  std::vector<float> weight(kScreenSize, 1.0f);
  for (int count : {1, 640, 6400, 20000}) {
    std::vector<unsigned char> marks = OrderedSelection(weight, count);
    ASSERT_EQ(Count(marks), count);
    // For 640 points a block's share is 25.6 and 3 percent of that is less than one point, so the
    // check below would be too tight for small counts.
    if (count < 6400) continue;
    for (int by = 0; by < 200; by += 40)  // every 64 x 40 block holds its share
      for (int bx = 0; bx < 320; bx += 64) {
        int inside = 0;
        for (int y = by; y < by + 40; ++y)
          for (int x = bx; x < bx + 64; ++x) inside += Marked(marks, x, y);
        // 25 blocks cover the screen; of 6400 points each should hold 256, give or take 7.
        EXPECT_NEAR(inside, count / 25.0, count / 25.0 * 0.03) << count << " at " << bx << "," << by;
      }
  }
  std::vector<float> half(kScreenSize, 0.0f);
  // The first 32000 entries are the upper 100 rows. Asking for 50000 then yields only as many
  // marks as there are pixels with weight.
  std::fill(half.begin(), half.begin() + 32000, 1.0f);
  EXPECT_EQ(Count(OrderedSelection(half, 50000)), 32000);  // never where the weight is 0
}

TEST(Sampling, StipplingPutsEachPointOnItsOwnPixelWhereTheDensityIs) {
  std::vector<float> density(kScreenSize, 0.0f);
  // Density rises from 0 at the left edge to nearly 1 at column 159; the right half stays at 0 and
  // must stay empty.
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 160; ++x) density[static_cast<std::size_t>(y * 320 + x)] = static_cast<float>(x) / 160.0f;
  std::vector<unsigned char> marks = Stipple(density, 3000);
  EXPECT_LE(Count(marks), 3000);
  // Two points on one pixel would show as a single mark, so this lower bound also limits how many
  // may coincide or get lost: at most 30 of 3000.
  EXPECT_GE(Count(marks), 2970);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      if (Marked(marks, x, y)) {
        ASSERT_GT(density[static_cast<std::size_t>(y * 320 + x)], 0.0f) << x << "," << y;
      }
}

// --- refusals ---------------------------------------------------------------

TEST(Refusal, BadPixelsOrOptionsOrNothingDarkAreErrorsNotPictures) {
  RgbaImage white(320, 200);
  RgbaImage black(320, 200, 0);
  struct Case {
    // Sides and byte count are given apart from the image so that they can contradict it.
    int width, height;
    std::size_t size;
    ConvertOptions options;
    const RgbaImage* image;
    // A part of the expected message, enough to tell which check refused the input.
    const char* message;
  } cases[] = {
      {320, 200, 64000 * 4, {}, &white, "no dark pixel"},
      {320, 200, 64000 * 4, {FitMode::kContain, 128, Polarity::kLight, kMaxParticles}, &black, "no light pixel"},
      {320, 200, 64000 * 4, {FitMode::kContain, 0, Polarity::kDark, kMaxParticles}, &black, "no dark pixel"},
      {0, 200, 0, {}, &white, "each side"},
      {320, -1, 64000 * 4, {}, &white, "each side"},
      {320, 200, 64000 * 4 - 1, {}, &white, "bytes"},
      {65536, 65536, 64000 * 4, {}, &white, "bytes"},
      {320, 200, 64000 * 4, {FitMode::kContain, 256, Polarity::kDark, kMaxParticles}, &black, "threshold"},
      {320, 200, 64000 * 4, {FitMode::kContain, kAutoThreshold, Polarity::kDark, 0}, &black, "points"},
      {320, 200, 64000 * 4, {FitMode::kContain, kAutoThreshold, Polarity::kDark, kMaxParticles + 1}, &black, "points"},
  };
  // In the row with width 0 the byte count is 0 too and agrees with it, so only the check on the
  // sides can object. 65536 x 65536 makes 2 to the 32nd pixels, which 32-bit arithmetic would wrap
  // to 0; it must still be reported as a wrong number of bytes. The rows with a bad threshold or
  // limit use a black picture, so that a lack of dark pixels is not the reason.
  for (const Case& c : cases) {
    ConvertedPicture out;
    std::string error;
    EXPECT_FALSE(ConvertPixels(c.width, c.height, c.image->rgba.data(), c.size, c.options, out, error)) << c.message;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

// --- the file, as the program's own loader reads it --------------------------

TEST(PictureFile, HasTheHeadersPaletteAndBottomUpRows) {
  std::vector<unsigned char> marks(64000, 0);
  marks[0] = 1;          // top left
  marks[199 * 320] = 0;  // bottom left stays white
  marks[199 * 320 + 319] = 1;
  std::vector<unsigned char> bytes = EncodePictureBmp(marks);
  // File header, info header, 256 palette entries of four bytes, and one byte for each screen
  // pixel.
  ASSERT_EQ(bytes.size(), 14u + 40 + 1024 + 64000);
  BMPHeader hdr;
  BMPInfoHeader info;
  std::memcpy(&hdr, bytes.data(), sizeof hdr);
  std::memcpy(&info, bytes.data() + 14, sizeof info);
  // The records are packed: their fields are compared as copies, never
  // bound to references at unaligned addresses.
  EXPECT_EQ(std::int32_t{hdr.size}, static_cast<std::int32_t>(bytes.size()));
  // Pixels start after both headers and the palette: 14 + 40 + 1024.
  EXPECT_EQ(std::int32_t{hdr.offBits}, 1078);
  EXPECT_EQ(std::uint32_t{info.biSize}, 40u);
  EXPECT_EQ(std::uint16_t{info.biPlanes}, 1);
  EXPECT_EQ(std::uint32_t{info.biCompression}, 0u);
  EXPECT_EQ(std::uint32_t{info.biClrUsed}, 256u);
  // The palette starts at byte 54, after the headers. Entry 0 is black and the others are white;
  // the fourth byte of an entry is not checked.
  for (int i = 0; i < 256; ++i)
    for (int k = 0; k < 3; ++k) ASSERT_EQ(bytes[static_cast<std::size_t>(54 + i * 4 + k)], i == 0 ? 0 : 255) << i;
  const unsigned char* pixels = bytes.data() + 1078;
  EXPECT_EQ(pixels[0], 255);  // bottom row first
  EXPECT_EQ(pixels[319], 0);
  EXPECT_EQ(pixels[199 * 320], 0);  // top row last
  // Exactly the two marks are black, so no other pixel was changed by the encoding.
  EXPECT_EQ(std::count(pixels, pixels + 64000, 0), 2);
}

TEST(PictureFile, LoadsThroughTheProgramsLoaderWithExactlyTheReportedParticles) {
  UseHeadlessDisplay(FrameSink{});
  RgbaImage text(400, 150);  // an uneven, off-centre shape over the limit
  text.Disc(120, 70, 60, 0);
  text.Box(250, 20, 380, 140, 30);
  text.Box(270, 40, 360, 120, 255);
  // The second, smaller limit forces a stronger reduction of the same shape, so the loader is
  // tried with two different sets of marks.
  for (int limit : {kMaxParticles, 500}) {
    ConvertedPicture out = Prepare(text, {FitMode::kContain, kAutoThreshold, Polarity::kAuto, limit});
    // The mode is set again for each limit, before the loader draws.
    InitVideo(kGraphicsMode);
    std::vector<unsigned char> bytes = EncodePictureBmp(out.marks);
    ASSERT_EQ(ShowBmpBytes(bytes.data(), bytes.size()), 1);
    int shown = 0;
    for (std::size_t i = 0; i < kScreenSize; ++i) {
      // Compared pixel by pixel, so marks that were shifted or flipped on the way through the file
      // would fail even if their number were right.
      ASSERT_EQ(vMem[i] == kMarkColour, out.marks[i] == 1) << i;
      shown += vMem[i] == kMarkColour;
    }
    EXPECT_EQ(shown, out.points);
    EXPECT_LE(shown, limit);
  }
}

}  // namespace
