#include "formats/palette.h"

#include <algorithm>

RgbPalette PaletteToRgb(const DacPalette& palette) {
  RgbPalette out;
  for (int i = 0; i < 256; ++i)
    out.colours[i] = {Dac6To8(palette[i][0]), Dac6To8(palette[i][1]), Dac6To8(palette[i][2])};
  return out;
}

DistinctColours MergeEqualColours(const DacPalette& palette) {
  const RgbPalette rgb = PaletteToRgb(palette);
  DistinctColours out{};
  for (int i = 0; i < 256; ++i) {
    Rgb* end = out.colours + out.count;
    Rgb* found = std::find(out.colours, end, rgb.colours[i]);
    if (found == end) out.colours[out.count++] = rgb.colours[i];
    out.indexOf[i] = static_cast<unsigned char>(found - out.colours);
  }
  return out;
}

bool SameColours(const DistinctColours& a, const DistinctColours& b) {
  return a.count == b.count && std::equal(a.colours, a.colours + a.count, b.colours);
}

void FrameToRgb24(const unsigned char* pixels, const DacPalette& palette, unsigned char* rgb) {
  const RgbPalette colours = PaletteToRgb(palette);
  for (std::size_t i = 0; i < kScreenSize; ++i) {
    const Rgb& colour = colours.colours[pixels[i]];
    rgb[3 * i] = colour.r;
    rgb[3 * i + 1] = colour.g;
    rgb[3 * i + 2] = colour.b;
  }
}
