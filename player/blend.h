// The scaler's blend of 32-bit pixels whose channels are whole bytes: each
// byte mixed with the same byte of another, with the second's weight in
// 256ths. One algorithm (blend_lanes.h) in the widest form the processor
// runs: AVX2, SSE2, or a pixel at a time.
#pragma once

#include <cstdint>

#include "player/blend_lanes.h"
#include "player/blend_lanes_scalar.h"

// a and b mixed with b's weight in 256ths, one pixel.
inline std::uint32_t BlendPixel(std::uint32_t a, std::uint32_t b, unsigned weight) {
  return MixPixels(OnePixel{a}, OnePixel{b}, Weight(256 - weight, OnePixel{}), Weight(weight, OnePixel{})).v;
}

// out[x] = BlendPixel(near[x], far[x], weight) for x in [0, width).
void BlendRow(const std::uint32_t* near, const std::uint32_t* far, unsigned weight, std::uint32_t* out, int width);
