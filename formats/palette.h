// The screen's colours in 8 bits: the DAC's 6-bit intensities widened once
// per palette (Dac6To8), and whole frames as 24-bit colour, three bytes
// (red, green, blue) per pixel, row 0 first, or four with an opaque alpha
// (RGBA, a canvas's image data).
#pragma once

#include <cstddef>

#include "core/frame.h"

struct Rgb {
  unsigned char r, g, b;
};

// The 256 colours of the palette as 8-bit red, green and blue.
struct RgbPalette {
  Rgb colours[256];
};
RgbPalette PaletteToRgb(const DacPalette& palette);

constexpr std::size_t kRgb24FrameSize = kScreenSize * 3;  // 192000

void FrameToRgb24(const unsigned char* pixels, const DacPalette& palette, unsigned char* rgb);

constexpr std::size_t kRgbaFrameSize = kScreenSize * 4;  // 256000

void FrameToRgba(const unsigned char* pixels, const DacPalette& palette, unsigned char* rgba);
