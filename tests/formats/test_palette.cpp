// The palette in 8-bit colour, frames as rgb24, and what changed between
// two frames.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core/frame.h"
#include "core/vga.h"
#include "formats/changed.h"
#include "formats/palette.h"

namespace {

TEST(Rgb24, EachPixelTakesItsPaletteColourWidenedToEightBits) {
  InitVideo(kGraphicsMode);
  SetPal();
  std::vector<unsigned char> frame(kScreenSize);
  for (std::size_t i = 0; i < kScreenSize; ++i) frame[i] = static_cast<unsigned char>(i * 7);
  std::vector<unsigned char> rgb(kRgb24FrameSize);
  FrameToRgb24(frame.data(), dac, rgb.data());
  for (std::size_t i : {std::size_t{0}, std::size_t{1}, std::size_t{36}, std::size_t{63999}}) {
    unsigned char v = frame[i];
    EXPECT_EQ(rgb[3 * i], Dac6To8(dac[v][0]));
    EXPECT_EQ(rgb[3 * i + 1], Dac6To8(dac[v][1]));
    EXPECT_EQ(rgb[3 * i + 2], 0);
  }
  frame[0] = 255;
  FrameToRgb24(frame.data(), dac, rgb.data());
  EXPECT_EQ((std::array<unsigned char, 3>{rgb[0], rgb[1], rgb[2]}), (std::array<unsigned char, 3>{255, 202, 0}));
}

// Every index at each of the four places in a word of pixels, through a
// palette whose three channels all differ and reach the top bit, so that a
// colour shifted into a neighbour's bytes shows.
TEST(Rgb24, EveryPixelHasItsOwnThreeBytes) {
  DacPalette palette;
  for (int i = 0; i < 256; ++i) {
    palette[i][0] = static_cast<unsigned char>(i % 64);
    palette[i][1] = static_cast<unsigned char>(63 - i % 64);
    palette[i][2] = static_cast<unsigned char>((i * 5 + 17) % 64);
  }
  const RgbPalette colours = PaletteToRgb(palette);
  std::vector<unsigned char> frame(kScreenSize);
  for (std::size_t i = 0; i < kScreenSize; ++i) frame[i] = static_cast<unsigned char>(i / 4 + i * 67);
  std::vector<unsigned char> rgb(kRgb24FrameSize + 1, 0xA5);  // one byte past the end
  FrameToRgb24(frame.data(), palette, rgb.data());
  for (std::size_t i = 0; i < kScreenSize; ++i) {
    const Rgb& colour = colours.colours[frame[i]];
    ASSERT_EQ((std::array<unsigned char, 3>{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]}),
              (std::array<unsigned char, 3>{colour.r, colour.g, colour.b}))
        << "pixel " << i << ", index " << int{frame[i]};
  }
  EXPECT_EQ(rgb[kRgb24FrameSize], 0xA5) << "written past the frame";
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
