// The player's window geometry, without a window.
#include <gtest/gtest.h>

#include "sdl_display.h"

namespace {

TEST(PlayerGeometry, DefaultWindowIsTheLargestWholeMultipleOf320x240ThatFitsComfortably) {
  struct Case {
    PixelSize desktop, window;
  };
  // Four times 320x240 is 1280x960. It is expected on a desktop 1080 high but not on one 1040
  // high, so the share of the height a window may take lies between 960/1080, about 89%, and
  // 960/1040, about 92%.
  const Case cases[] = {
      {{1280, 1024}, {960, 720}},   {{1920, 1080}, {1280, 960}}, {{1920, 1040}, {960, 720}},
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
  // For 2560x1600 the height limits: 1600 * 4 / 3 gives width 2133, and x is (2560 - 2133) / 2 =
  // 213, both rounded down. The prescale takes whole multiples of 320x200 for each axis on its
  // own: 2133 / 320 gives 6, so 1920, and 1600 / 200 gives 8, so 1600.
  const Case cases[] = {
      {{960, 720}, 0, 0, 960, 720, {960, 600}},      // 3 across, 3.6 down: 3 then linear
      {{1200, 600}, 200, 0, 800, 600, {640, 600}},   // pillarbox
      {{1000, 1000}, 0, 125, 1000, 750, {960, 600}}, // letterbox
      {{1280, 1024}, 0, 32, 1280, 960, {1280, 800}},
      {{2560, 1600}, 213, 0, 2133, 1600, {1920, 1600}},  // high-DPI pixels
      {{320, 240}, 0, 0, 320, 240, {320, 200}},
      {{100, 100}, 0, 12, 100, 75, {320, 200}},  // smaller than the picture: no prescale
  };
  for (const Case& c : cases) {
    // Puts the output size into the failure messages below, which would otherwise not tell the
    // cases apart.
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

}  // namespace
