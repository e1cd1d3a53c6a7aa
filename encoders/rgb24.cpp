/*
 * Widens the whole palette once into a local table, so the pixel loop only copies three ready
 * bytes for each index.
 */
#include "rgb24.h"

void FrameToRgb24(const unsigned char* pixels, const DacPalette& palette, unsigned char* rgb) {
  unsigned char colours[256][3];
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) colours[i][c] = Dac6To8(palette[i][c]);
  }
  for (std::size_t i = 0; i < kScreenSize; ++i) {
    const unsigned char* colour = colours[pixels[i]];
    rgb[3 * i] = colour[0];
    rgb[3 * i + 1] = colour[1];
    rgb[3 * i + 2] = colour[2];
  }
}
