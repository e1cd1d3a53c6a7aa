// The screen's colours in 8 bits: the DAC's 6-bit intensities widened once
// per palette (Dac6To8), the palette's distinct colours, and whole frames as
// 24-bit colour, three bytes (red, green, blue) per pixel, row 0 first, or
// four with an opaque alpha (RGBA, a canvas's image data).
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

inline bool operator==(const Rgb& a, const Rgb& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// Each colour of the palette once, in the order of the first entry that shows
// it (the 6-bit DAC makes many entries equal: the effect's 256 show 101), and
// for each entry the index of its colour among them.
struct DistinctColours {
  int count;
  Rgb colours[256];
  unsigned char indexOf[256];
};
DistinctColours MergeEqualColours(const DacPalette& palette);
bool SameColours(const DistinctColours& a, const DistinctColours& b);

constexpr std::size_t kRgb24FrameSize = kScreenSize * 3;  // 192000

void FrameToRgb24(const unsigned char* pixels, const DacPalette& palette, unsigned char* rgb);

constexpr std::size_t kRgbaFrameSize = kScreenSize * 4;  // 256000

void FrameToRgba(const unsigned char* pixels, const DacPalette& palette, unsigned char* rgba);
