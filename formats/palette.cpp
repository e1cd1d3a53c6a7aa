#include "formats/palette.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace {

constexpr bool kLittleEndian = std::endian::native == std::endian::little;

// A word's bytes moved n bits towards its later or its earlier bytes in memory.
constexpr std::uint32_t Later(std::uint32_t word, int n) { return kLittleEndian ? word << n : word >> n; }
constexpr std::uint32_t Earlier(std::uint32_t word, int n) { return kLittleEndian ? word >> n : word << n; }

}  // namespace

RgbPalette PaletteToRgb(const DacPalette& palette) {
  RgbPalette out;
  for (int i = 0; i < 256; ++i)
    out.colours[i] = {Dac6To8(palette[i][0]), Dac6To8(palette[i][1]), Dac6To8(palette[i][2])};
  return out;
}

// Four pixels at a time as three 32-bit words, from colours laid out as
// they lie in memory (red, green, blue, then a zero): a store per byte made
// the conversion a third of an rgb24 recording's time.
void FrameToRgb24(const unsigned char* pixels, const DacPalette& palette, unsigned char* rgb) {
  static_assert(kScreenSize % 4 == 0 && sizeof(Rgb) == 3);
  const RgbPalette colours = PaletteToRgb(palette);
  std::uint32_t packed[256] = {};
  for (int i = 0; i < 256; ++i) std::memcpy(&packed[i], &colours.colours[i], sizeof(Rgb));
  for (std::size_t i = 0; i < kScreenSize; i += 4, rgb += 12) {
    std::uint32_t c0 = packed[pixels[i]], c1 = packed[pixels[i + 1]];
    std::uint32_t c2 = packed[pixels[i + 2]], c3 = packed[pixels[i + 3]];
    // One store each: an array's three stores would be read back as one
    // wider load, which the processor cannot forward.
    std::uint32_t w0 = c0 | Later(c1, 24), w1 = Earlier(c1, 8) | Later(c2, 16), w2 = Earlier(c2, 16) | Later(c3, 8);
    std::memcpy(rgb, &w0, 4);
    std::memcpy(rgb + 4, &w1, 4);
    std::memcpy(rgb + 8, &w2, 4);
  }
}
