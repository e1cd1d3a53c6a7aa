// The palette in 8-bit colour, and frames as rgb24 and RGBA.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "core/frame.h"
#include "core/vga.h"
#include "formats/palette.h"

namespace {

// rgb24 for the recorder, RGBA (opaque) for the web page's canvas.
struct FrameForm {
  const char* name;
  std::size_t bytesPerPixel;
  void (*convert)(const unsigned char*, const DacPalette&, unsigned char*);
};
const FrameForm kFrameForms[] = {{"rgb24", 3, FrameToRgb24}, {"rgba", 4, FrameToRgba}};

TEST(FrameColours, EachPixelTakesItsPaletteColourWidenedToEightBits) {
  InitVideo(kGraphicsMode);
  SetPal();
  for (const FrameForm& form : kFrameForms) {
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

// Every index at each of the four places in a word of pixels, through a
// palette whose three channels all differ and reach the top bit, so that a
// colour shifted into a neighbour's bytes shows; rgb24 and RGBA.
TEST(FrameColours, EveryPixelHasItsOwnBytes) {
  DacPalette palette;
  for (int i = 0; i < 256; ++i) {
    palette[i][0] = static_cast<unsigned char>(i % 64);
    palette[i][1] = static_cast<unsigned char>(63 - i % 64);
    palette[i][2] = static_cast<unsigned char>((i * 5 + 17) % 64);
  }
  const RgbPalette colours = PaletteToRgb(palette);
  std::vector<unsigned char> frame(kScreenSize);
  for (std::size_t i = 0; i < kScreenSize; ++i) frame[i] = static_cast<unsigned char>(i / 4 + i * 67);
  for (const FrameForm& form : kFrameForms) {
    SCOPED_TRACE(form.name);
    const std::size_t n = form.bytesPerPixel;
    std::vector<unsigned char> out(kScreenSize * n + 1, 0xA5);  // one byte past the end
    form.convert(frame.data(), palette, out.data());
    for (std::size_t i = 0; i < kScreenSize; ++i) {
      const Rgb& colour = colours.colours[frame[i]];
      const unsigned char* pixel = &out[n * i];
      ASSERT_EQ((std::array<unsigned char, 4>{pixel[0], pixel[1], pixel[2],
                                              n == 4 ? pixel[3] : static_cast<unsigned char>(255)}),
                (std::array<unsigned char, 4>{colour.r, colour.g, colour.b, 255}))
          << "pixel " << i << ", index " << int{frame[i]};
    }
    EXPECT_EQ(out.back(), 0xA5) << "written past the frame";
  }
}

}  // namespace
