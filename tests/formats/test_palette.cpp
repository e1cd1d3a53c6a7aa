// The palette in 8-bit colour, frames as rgb24, and what changed between
// two frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "core/frame.h"
#include "core/vga.h"
#include "formats/changed.h"
#include "formats/palette.h"

namespace {

// rgb24 for the recorder, RGBA (opaque) for the web page's canvas.
TEST(FrameColours, EachPixelTakesItsPaletteColourWidenedToEightBits) {
  const struct {
    const char* name;
    std::size_t bytesPerPixel;
    void (*convert)(const unsigned char*, const DacPalette&, unsigned char*);
  } forms[] = {{"rgb24", 3, FrameToRgb24}, {"rgba", 4, FrameToRgba}};
  InitVideo(kGraphicsMode);
  SetPal();
  for (const auto& form : forms) {
    SCOPED_TRACE(form.name);
    const std::size_t n = form.bytesPerPixel;
    std::vector<unsigned char> frame(kScreenSize);
    for (std::size_t i = 0; i < kScreenSize; ++i) frame[i] = static_cast<unsigned char>(i * 7);
    std::vector<unsigned char> out(kScreenSize * n + 1, 0xA5);  // one byte past the end, which stays
    form.convert(frame.data(), dac, out.data());
    for (std::size_t i : {std::size_t{0}, std::size_t{1}, std::size_t{36}, std::size_t{63999}}) {
      unsigned char v = frame[i];
      EXPECT_EQ(out[n * i], Dac6To8(dac[v][0]));
      EXPECT_EQ(out[n * i + 1], Dac6To8(dac[v][1]));
      EXPECT_EQ(out[n * i + 2], 0);
      if (n == 4) {
        EXPECT_EQ(out[n * i + 3], 255);
      }
    }
    EXPECT_EQ(out.back(), 0xA5);
    frame[0] = 255;
    form.convert(frame.data(), dac, out.data());
    EXPECT_EQ((std::array<unsigned char, 3>{out[0], out[1], out[2]}), (std::array<unsigned char, 3>{255, 202, 0}));
  }
}

// The effect's palette: the 6-bit DAC gives its 256 entries 101 colours.
TEST(DistinctColours, EqualEntriesShareOneIndexNumberedInTheOrderTheyFirstCome) {
  InitVideo(kGraphicsMode);
  SetPal();
  const DistinctColours colours = MergeEqualColours(dac);
  const RgbPalette rgb = PaletteToRgb(dac);
  EXPECT_EQ(colours.count, 101);
  int newest = -1;
  for (int i = 0; i < 256; ++i) {
    const int index = colours.indexOf[i];
    EXPECT_TRUE(colours.colours[index] == rgb.colours[i]) << "entry " << i;
    EXPECT_LE(index, newest + 1) << "entry " << i;
    newest = std::max(newest, index);
  }
  for (int a = 0; a < colours.count; ++a)
    for (int b = a + 1; b < colours.count; ++b)
      EXPECT_FALSE(colours.colours[a] == colours.colours[b]) << a << ", " << b;
}

// Changes at the ends of rows, in the middle, and none: the span from the
// first to the last changed column of each row, and the rectangle of all.
TEST(Changed, SpansAndRectangleHoldExactlyTheChangedPixels) {
  struct Case {
    const char* name;
    std::vector<std::array<int, 2>> pixels;  // row, column
    Rect rect;
  };
  const Case cases[] = {
      {"nothing", {}, {0, 0, 0, 0}},
      {"one pixel", {{57, 3}}, {3, 57, 1, 1}},
      {"first and last of a row", {{0, 0}, {0, 319}}, {0, 0, 320, 1}},
      {"corners", {{0, 319}, {199, 0}}, {0, 0, 320, 200}},
      {"inside a word", {{100, 161}, {100, 166}, {120, 162}}, {161, 100, 6, 21}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<unsigned char> before(kScreenSize, 7), after = before;
    for (const auto& p : c.pixels) after[static_cast<std::size_t>(p[0] * kScreenWidth + p[1])] = 8;
    for (int row = 0; row < kScreenHeight; ++row) {
      int first = kScreenWidth, last = -1;
      for (const auto& p : c.pixels)
        if (p[0] == row) first = std::min(first, p[1]), last = std::max(last, p[1]);
      ColumnSpan span = ChangedColumns(after.data() + row * kScreenWidth, before.data() + row * kScreenWidth);
      if (last < 0) {
        EXPECT_EQ(span.begin, span.end) << "row " << row;
      } else {
        EXPECT_EQ(span.begin, first) << "row " << row;
        EXPECT_EQ(span.end, last + 1) << "row " << row;
      }
    }
    Rect rect = ChangedRect(before.data(), after.data());
    EXPECT_EQ((std::array<int, 4>{rect.left, rect.top, rect.width, rect.height}),
              (std::array<int, 4>{c.rect.left, c.rect.top, c.rect.width, c.rect.height}));
  }
}

}  // namespace
