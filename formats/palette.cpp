/*
 * Widens a palette to 8-bit colours, then uses the result to merge equal entries or to turn frames
 * of palette indices into RGB or RGBA bytes.
 */
#include "formats/palette.h"

#include <algorithm>

RgbPalette PaletteToRgb(const DacPalette& palette) {
  RgbPalette out;
  for (int i = 0; i < 256; ++i)
    out.colours[i] = {Dac6To8(palette[i][0]), Dac6To8(palette[i][1]), Dac6To8(palette[i][2])};
  return out;
}

// Searches the colours found so far, so indices follow first appearance: entries black, black, red
// give count 2 and indexOf 0, 0, 1.
DistinctColours MergeEqualColours(const DacPalette& palette) {
  const RgbPalette rgb = PaletteToRgb(palette);
  DistinctColours out{};
  for (int i = 0; i < 256; ++i) {
    Rgb* end = out.colours + out.count;
    Rgb* found = std::find(out.colours, end, rgb.colours[i]);
    if (found == end) out.colours[out.count++] = rgb.colours[i];
    // For a new colour, found still points at the slot just filled, so both cases give the right
    // index.
    out.indexOf[i] = static_cast<unsigned char>(found - out.colours);
  }
  return out;
}

bool SameColours(const DistinctColours& a, const DistinctColours& b) {
  // The equal counts bound the comparison to filled slots; indexOf plays no part.
  return a.count == b.count && std::equal(a.colours, a.colours + a.count, b.colours);
}

namespace {

// out must have room for kScreenSize * kBytesPerPixel bytes.
template <std::size_t kBytesPerPixel>
void FrameToColours(const unsigned char* pixels, const DacPalette& palette, unsigned char* out) {
  const RgbPalette colours = PaletteToRgb(palette);
  for (std::size_t i = 0; i < kScreenSize; ++i, out += kBytesPerPixel) {
    const Rgb& colour = colours.colours[pixels[i]];
    out[0] = colour.r;
    out[1] = colour.g;
    out[2] = colour.b;
    if constexpr (kBytesPerPixel == 4) out[3] = 255;
  }
}

}  // namespace

void FrameToRgb24(const unsigned char* pixels, const DacPalette& palette, unsigned char* rgb) {
  FrameToColours<3>(pixels, palette, rgb);
}

void FrameToRgba(const unsigned char* pixels, const DacPalette& palette, unsigned char* rgba) {
  FrameToColours<4>(pixels, palette, rgba);
}
