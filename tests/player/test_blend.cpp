// The scaler's blend in every form the processor runs (eight pixels at a
// time, four, one): each byte of every pixel exactly as the formula gives
// it, for rows of every length up to a few vectors and every weight.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "player/blend.h"

namespace {

std::uint32_t ByteByByte(std::uint32_t a, std::uint32_t b, unsigned weight) {
  std::uint32_t mixed = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const std::uint32_t x = (a >> shift) & 0xFF, y = (b >> shift) & 0xFF;
    mixed |= ((x * (256 - weight) + y * weight) >> 8) << shift;
  }
  return mixed;
}

std::vector<std::uint32_t> NoisePixels(std::size_t count, std::uint32_t seed) {
  std::vector<std::uint32_t> pixels(count);
  for (std::uint32_t& pixel : pixels) {
    seed = seed * 1664525u + 1013904223u;
    pixel = seed;
  }
  return pixels;
}

TEST(PlayerBlend, EveryFormGivesTheFormulaByteByByte) {
  constexpr int kLongest = 37;  // four AVX2 vectors, an SSE2 one and a tail
  const std::vector<std::uint32_t> near = NoisePixels(kLongest, 1), far = NoisePixels(kLongest, 2);
  // The extremes too: every byte 0 or 255, where a carry or a sign would show.
  const std::vector<std::uint32_t> black(kLongest, 0), white(kLongest, 0xFFFFFFFFu);
  struct Rows {
    const char* name;
    const std::vector<std::uint32_t>& near;
    const std::vector<std::uint32_t>& far;
  };
  for (const Rows& rows : {Rows{"noise", near, far}, Rows{"black to white", black, white},
                           Rows{"white to black", white, black}}) {
    for (unsigned weight = 0; weight <= 256; ++weight) {
      for (int width = 0; width <= kLongest; ++width) {
        std::vector<std::uint32_t> out(kLongest + 1, 0xDEADBEEFu);
        BlendRow(rows.near.data(), rows.far.data(), weight, out.data(), width);
        for (int x = 0; x < width; ++x) {
          const std::uint32_t expected = ByteByByte(rows.near[static_cast<std::size_t>(x)],
                                                    rows.far[static_cast<std::size_t>(x)], weight);
          ASSERT_EQ(out[static_cast<std::size_t>(x)], expected)
              << rows.name << ", weight " << weight << ", width " << width << ", pixel " << x;
          ASSERT_EQ(BlendPixel(rows.near[static_cast<std::size_t>(x)], rows.far[static_cast<std::size_t>(x)], weight),
                    expected);
        }
        for (std::size_t x = static_cast<std::size_t>(width); x < out.size(); ++x)
          ASSERT_EQ(out[x], 0xDEADBEEFu) << "wrote past the row: weight " << weight << ", width " << width;
      }
    }
  }
}

}  // namespace
