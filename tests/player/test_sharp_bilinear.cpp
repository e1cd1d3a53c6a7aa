// The player's window geometry and its sharp-bilinear scale on the
// processor, without a window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/frame.h"
#include "formats/changed.h"
#include "player/sharp_bilinear.h"
#include "tests/support/noise.h"

namespace {

TEST(PlayerGeometry, DefaultWindowIsTheLargestWholeMultipleOf320x240ThatFitsComfortably) {
  struct Case {
    PixelSize desktop, window;
  };
  const Case cases[] = {
      {{1280, 1024}, {960, 720}},   {{1920, 1080}, {1280, 960}},  {{1920, 1040}, {960, 720}},
      {{2560, 1440}, {1600, 1200}}, {{3840, 2160}, {2560, 1920}}, {{640, 480}, {320, 240}},
      {{300, 200}, {320, 240}},  // never smaller than one multiple
  };
  for (const Case& c : cases) {
    PixelSize size = DefaultWindowSize(c.desktop);
    EXPECT_EQ(size.w, c.window.w) << c.desktop.w << "x" << c.desktop.h;
    EXPECT_EQ(size.h, c.window.h) << c.desktop.w << "x" << c.desktop.h;
  }
}

TEST(PlayerGeometry, PictureIsCentred4By3WithAWholeMultiplePrescale) {
  struct Case {
    PixelSize output;
    int x, y, w, h;
    PixelSize prescaled;
  };
  const Case cases[] = {
      {{960, 720}, 0, 0, 960, 720, {960, 600}},       // 3 across, 3.6 down: 3 then linear
      {{1200, 600}, 200, 0, 800, 600, {640, 600}},    // pillarbox
      {{1000, 1000}, 0, 125, 1000, 750, {960, 600}},  // letterbox
      {{1280, 1024}, 0, 32, 1280, 960, {1280, 800}},
      {{2560, 1600}, 213, 0, 2133, 1600, {1920, 1600}},  // high-DPI pixels
      {{320, 240}, 0, 0, 320, 240, {320, 200}},
      {{100, 100}, 0, 12, 100, 75, {320, 200}},  // smaller than the picture: no prescale
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.output.w) + "x" + std::to_string(c.output.h));
    SharpBilinearLayout layout = LayoutFor(c.output);
    EXPECT_EQ(layout.x, c.x);
    EXPECT_EQ(layout.y, c.y);
    EXPECT_EQ(layout.w, c.w);
    EXPECT_EQ(layout.h, c.h);
    EXPECT_EQ(layout.prescaled.w, c.prescaled.w);
    EXPECT_EQ(layout.prescaled.h, c.prescaled.h);
  }
}

// The sharp-bilinear scale done on the processor, against the two steps
// written out plainly: nearest neighbour to the whole multiple, then linear
// sampling at pixel centres, edges clamped, in floating point.
struct ScaledPicture {
  SharpBilinearLayout layout;
  SharpBilinearScale scale;
  std::vector<std::uint32_t> pixels;

  explicit ScaledPicture(PixelSize output)
      : layout(LayoutFor(output)),
        scale(SharpBilinearScaleFor(layout)),
        pixels(static_cast<std::size_t>(layout.w * layout.h)) {}
  void Scale(const unsigned char* frame, const std::uint32_t* colours, const ChangedSpans* changed) {
    ScaleSharpBilinear(scale, frame, colours, changed, pixels.data(), layout.w);
  }
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y * layout.w + x)]; }
};

struct LinearSample {
  int near, far;
  double weight;
};

LinearSample SampleOf(int output, int outputLength, int prescaledLength, int sourceLength) {
  double centre = (output + 0.5) * prescaledLength / outputLength - 0.5;
  centre = std::max(0.0, std::min(centre, prescaledLength - 1.0));
  int near = static_cast<int>(std::floor(centre));
  int far = std::min(near + 1, prescaledLength - 1);
  int multiple = std::max(1, prescaledLength / sourceLength);
  return {near / multiple, far / multiple, centre - near};
}

double ChannelOf(std::uint32_t pixel, int channel) { return static_cast<double>((pixel >> (8 * channel)) & 0xFF); }

std::vector<unsigned char> NoiseFrame(unsigned seed) { return NoiseBytes(kScreenSize, seed); }

std::vector<std::uint32_t> NoiseColours() {
  std::vector<std::uint32_t> colours(256);
  for (unsigned i = 0; i < 256; ++i) colours[i] = i * 2654435761u;  // every byte of the pixel in use
  return colours;
}

// The changes of every row from before to after.
void ChangesBetween(const std::vector<unsigned char>& after, const std::vector<unsigned char>& before,
                    ChangedSpans changed[kScreenHeight]) {
  for (int r = 0; r < kScreenHeight; ++r)
    changed[r] = ChangedSpansOf(after.data() + r * kScreenWidth, before.data() + r * kScreenWidth);
}

const ChangedSpans* WholeFrame() {
  static ChangedSpans all[kScreenHeight];
  for (ChangedSpans& spans : all) spans = WholeRow();
  return all;
}

TEST(PlayerScaling, MatchesNearestThenLinearAtEverySize) {
  // Whole multiples across (one to five) and sizes that blend across too.
  const PixelSize outputs[] = {{960, 720},   {320, 240},  {640, 480},   {1280, 1024},
                               {1600, 1200}, {1000, 750}, {1707, 1280}, {100, 75}};
  std::vector<unsigned char> frame = NoiseFrame(7);
  std::vector<std::uint32_t> colours = NoiseColours();
  for (PixelSize output : outputs) {
    SCOPED_TRACE(std::to_string(output.w) + "x" + std::to_string(output.h));
    ScaledPicture picture(output);
    picture.Scale(frame.data(), colours.data(), WholeFrame());
    const SharpBilinearLayout& l = picture.layout;
    int worst = 0;
    for (int y = 0; y < l.h; ++y) {
      LinearSample down = SampleOf(y, l.h, l.prescaled.h, kScreenHeight);
      for (int x = 0; x < l.w; ++x) {
        LinearSample across = SampleOf(x, l.w, l.prescaled.w, kScreenWidth);
        auto at = [&](int r, int c) { return colours[frame[static_cast<std::size_t>(r * kScreenWidth + c)]]; };
        for (int channel = 0; channel < 4; ++channel) {
          double top = ChannelOf(at(down.near, across.near), channel) * (1 - across.weight) +
                       ChannelOf(at(down.near, across.far), channel) * across.weight;
          double bottom = ChannelOf(at(down.far, across.near), channel) * (1 - across.weight) +
                          ChannelOf(at(down.far, across.far), channel) * across.weight;
          double expected = top * (1 - down.weight) + bottom * down.weight;
          double got = ChannelOf(picture.pixels[static_cast<std::size_t>(y * l.w + x)], channel);
          worst = std::max(worst, static_cast<int>(std::lround(std::abs(got - expected))));
        }
      }
    }
    EXPECT_LE(worst, 2);  // two roundings to whole bytes, in 256ths
  }
}

TEST(PlayerScaling, WholeMultiplesAreCrispCopiesOfTheirPixels) {
  std::vector<SharpBilinearTap> taps(960);
  SharpBilinearAxis(kScreenWidth, 960, 960, taps.data());
  for (int x = 0; x < 960; ++x) {
    EXPECT_EQ(taps[static_cast<std::size_t>(x)].first, x / 3) << x;
    EXPECT_EQ(taps[static_cast<std::size_t>(x)].weight, 0u) << x;
  }
  // 600 rows shown on 720: only where the prescaled rows of two source
  // rows meet is anything blended.
  SharpBilinearAxis(kScreenHeight, 600, 720, taps.data());
  int blended = 0;
  for (int y = 0; y < 720; ++y) {
    const SharpBilinearTap& tap = taps[static_cast<std::size_t>(y)];
    EXPECT_TRUE(tap.weight == 0 ? tap.second == tap.first : tap.second == tap.first + 1) << y;
    EXPECT_LT(tap.weight, 256u) << y;
    blended += tap.weight != 0;
  }
  EXPECT_EQ(taps[0].first, 0);
  EXPECT_EQ(taps[719].first, 199);
  EXPECT_GT(blended, 0);
  EXPECT_LE(blended, 2 * 199);  // one or two output rows where each two source rows meet
}

TEST(PlayerScaling, RedoingOnlyTheChangedSpansGivesTheWholeNewPicture) {
  std::vector<std::uint32_t> colours = NoiseColours();
  std::vector<unsigned char> before = NoiseFrame(1);
  std::vector<unsigned char> after = before;
  auto change = [&after](int r, int c, unsigned char bits) {
    after[static_cast<std::size_t>(r * kScreenWidth + c)] ^= bits;
  };
  // Changes at the edges and corners, a single pixel, a run, a whole row,
  // pixels apart in one row and in the rows on either side of it (each
  // output row that blends two source rows redoes the spans of both), and
  // more spans in a row than there is room for.
  const int changedPixels[][2] = {{0, 0},   {0, 319},  {199, 0},  {199, 319}, {100, 160}, {57, 3},
                                  {80, 10}, {80, 100}, {80, 300}, {79, 50},   {81, 200},  {81, 290}};
  for (const auto& p : changedPixels) change(p[0], p[1], 0x5A);
  for (int c = 40; c < 90; ++c) change(120, c, 0x33);
  for (int c = 0; c < kScreenWidth; ++c) change(150, c, 0x0F);
  for (int c = 1; c < kScreenWidth; c += 11) change(30, c, 0x24);
  ChangedSpans changed[kScreenHeight];
  ChangesBetween(after, before, changed);
  for (PixelSize output : {PixelSize{960, 720}, PixelSize{320, 240}, PixelSize{640, 480}, PixelSize{1600, 1200},
                           PixelSize{1000, 750}, PixelSize{1707, 1280}, PixelSize{100, 75}}) {
    SCOPED_TRACE(std::to_string(output.w) + "x" + std::to_string(output.h));
    ScaledPicture updated(output);
    updated.Scale(before.data(), colours.data(), WholeFrame());
    ScaledPicture shown = updated;
    updated.Scale(after.data(), colours.data(), changed);
    ScaledPicture fresh(output);
    fresh.Scale(after.data(), colours.data(), WholeFrame());
    EXPECT_EQ(updated.pixels, fresh.pixels);

    // The columns said to be redone hold every pixel that changed, and
    // nothing was written outside them (the window is told only of them):
    // two pictures of different colours outside keep them there.
    ScaledPicture blank1(output), blank2(output);
    std::fill(blank1.pixels.begin(), blank1.pixels.end(), 0x11111111u);
    std::fill(blank2.pixels.begin(), blank2.pixels.end(), 0x22222222u);
    blank1.Scale(after.data(), colours.data(), changed);
    blank2.Scale(after.data(), colours.data(), changed);
    int outside = 0, missed = 0;
    for (int y = 0; y < updated.layout.h; ++y) {
      const ColumnSpan said = updated.scale.redone[static_cast<std::size_t>(y)];
      for (int x = 0; x < updated.layout.w; ++x) {
        if (x >= said.begin && x < said.end) continue;
        outside += blank1.At(x, y) != 0x11111111u || blank2.At(x, y) != 0x22222222u;
        missed += shown.At(x, y) != fresh.At(x, y);
      }
    }
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(missed, 0);
  }
}

// Frame after frame of scattered changes, each drawn over the one before:
// what a redone pixel reads must be the new frame's wherever it comes
// from, also where the source pixels beside it changed frames ago.
TEST(PlayerScaling, FramesDrawnOverEachOtherStayTheWholePicture) {
  const std::vector<std::uint32_t> colours = NoiseColours();
  for (PixelSize output : {PixelSize{960, 720}, PixelSize{640, 480}, PixelSize{1000, 750}, PixelSize{100, 75}}) {
    SCOPED_TRACE(std::to_string(output.w) + "x" + std::to_string(output.h));
    std::vector<unsigned char> frame = NoiseFrame(3);
    ScaledPicture updated(output);
    updated.Scale(frame.data(), colours.data(), WholeFrame());
    unsigned seed = 99;
    for (int n = 0; n < 40; ++n) {
      std::vector<unsigned char> before = frame;
      for (int k = 0; k < 60; ++k) {  // a few pixels here and there, in rows near each other
        seed = seed * 1103515245u + 12345u;
        const int r = 90 + static_cast<int>(seed >> 28), c = static_cast<int>((seed >> 8) % kScreenWidth);
        frame[static_cast<std::size_t>(r * kScreenWidth + c)] += static_cast<unsigned char>(1 + (seed & 7));
      }
      ChangedSpans changed[kScreenHeight];
      ChangesBetween(frame, before, changed);
      updated.Scale(frame.data(), colours.data(), changed);
      ScaledPicture fresh(output);
      fresh.Scale(frame.data(), colours.data(), WholeFrame());
      ASSERT_EQ(updated.pixels, fresh.pixels) << "frame " << n;
    }
  }
}

}  // namespace
