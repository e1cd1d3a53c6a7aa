#include "formats/palette.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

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

namespace {

constexpr bool kLittleEndian = std::endian::native == std::endian::little;

// A word's bytes moved n bits towards its later or its earlier bytes in memory.
constexpr std::uint32_t Later(std::uint32_t word, int n) { return kLittleEndian ? word << n : word >> n; }
constexpr std::uint32_t Earlier(std::uint32_t word, int n) { return kLittleEndian ? word >> n : word << n; }

// Each entry's colour as a 32-bit word laid out as it lies in memory: red,
// green, blue, then `fourth`.
struct PackedColours {
  std::uint32_t words[256];
};

PackedColours PackColours(const DacPalette& palette, unsigned char fourth) {
  const RgbPalette colours = PaletteToRgb(palette);
  PackedColours packed;
  for (int i = 0; i < 256; ++i) {
    const unsigned char bytes[4] = {colours.colours[i].r, colours.colours[i].g, colours.colours[i].b, fourth};
    std::memcpy(&packed.words[i], bytes, 4);
  }
  return packed;
}

}  // namespace

// Four pixels at a time as three 32-bit words: a store per byte made the
// conversion a third of an rgb24 recording's time.
void FrameToRgb24(const unsigned char* pixels, const DacPalette& palette, unsigned char* rgb) {
  static_assert(kScreenSize % 4 == 0);
  const PackedColours packed = PackColours(palette, 0);
  for (std::size_t i = 0; i < kScreenSize; i += 4, rgb += 12) {
    std::uint32_t c0 = packed.words[pixels[i]], c1 = packed.words[pixels[i + 1]];
    std::uint32_t c2 = packed.words[pixels[i + 2]], c3 = packed.words[pixels[i + 3]];
    // One store each: an array's three stores would be read back as one
    // wider load, which the processor cannot forward.
    std::uint32_t w0 = c0 | Later(c1, 24), w1 = Earlier(c1, 8) | Later(c2, 16), w2 = Earlier(c2, 16) | Later(c3, 8);
    std::memcpy(rgb, &w0, 4);
    std::memcpy(rgb + 4, &w1, 4);
    std::memcpy(rgb + 8, &w2, 4);
  }
}

void FrameToRgba(const unsigned char* pixels, const DacPalette& palette, unsigned char* rgba) {
  const PackedColours packed = PackColours(palette, 255);
  for (std::size_t i = 0; i < kScreenSize; ++i, rgba += 4) std::memcpy(rgba, &packed.words[pixels[i]], 4);
}
