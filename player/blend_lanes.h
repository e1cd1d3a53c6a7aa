// The scaler's blend, written once over a few lane operations: each byte
// of a pixel mixed with the same byte of another, with the second's weight
// in 256ths, (near * (256 - weight) + far * weight) >> 8. Each vector is a
// small record around an instruction set's type, defining the operations
// beside it in a file of its own: blend_lanes_avx2.h (Avx2Pixels, eight
// pixels), blend_lanes_sse2.h (Sse2Pixels, four) and blend_lanes_scalar.h
// (OnePixel, one in a std::uint32_t). Being records, their operations are
// found wherever the algorithm below is used, whatever the order of the
// includes.
//
//   V::kPixels                            the pixels in a V
//   LoadPixels(p, V{}), StorePixels(p, v) the V::kPixels pixels at p
//   Weight(w, V{})                        what multiplies each 16-bit lane by w
//   WidenLow(v), WidenHigh(v)             half of v's bytes each, as 16-bit
//                                         lanes; which half, in what order,
//                                         is the type's own, so long as
//   Narrow(low, high)                     undoes them (every lane below 256)
//   Times(v, weight), Plus(a, b)          16-bit lane arithmetic: no lane
//   ShiftDown8(v)                         ever passes 255 * 256, so none
//                                         carries into the next
//
// Everything has internal linkage: the forms are compiled with different
// instruction sets, and none may pick up another's copy of a function.
#pragma once

#include <cstdint>

namespace {

template <typename V>
inline V MixPixels(V near, V far, V nearWeight, V farWeight) {
  V low = Plus(Times(WidenLow(near), nearWeight), Times(WidenLow(far), farWeight));
  V high = Plus(Times(WidenHigh(near), nearWeight), Times(WidenHigh(far), farWeight));
  return Narrow(ShiftDown8(low), ShiftDown8(high));
}

// Blends the pixels [x, width) of the rows as far as whole vectors of V
// go; returns where it stopped.
template <typename V>
inline int BlendPixels(const std::uint32_t* near, const std::uint32_t* far, unsigned weight, std::uint32_t* out,
                       int x, int width) {
  const V farWeight = Weight(weight, V{});
  const V nearWeight = Weight(256 - weight, V{});
  for (; x + V::kPixels <= width; x += V::kPixels)
    StorePixels(out + x, MixPixels(LoadPixels(near + x, V{}), LoadPixels(far + x, V{}), nearWeight, farWeight));
  return x;
}

}  // namespace
