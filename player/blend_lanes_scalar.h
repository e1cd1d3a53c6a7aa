// The blend's lane operations (blend_lanes.h) on one pixel in a
// std::uint32_t, for any processor: the even bytes are one pair of 16-bit
// lanes, the odd bytes the other, and a weight is a plain multiplier.
#pragma once

#include <cstdint>

namespace {

struct OnePixel {
  static constexpr int kPixels = 1;
  std::uint32_t v;
};

inline OnePixel LoadPixels(const std::uint32_t* p, OnePixel) { return {*p}; }
inline void StorePixels(std::uint32_t* p, OnePixel a) { *p = a.v; }
inline OnePixel Weight(unsigned weight, OnePixel) { return {weight}; }

inline OnePixel WidenLow(OnePixel a) { return {a.v & 0x00FF00FFu}; }
inline OnePixel WidenHigh(OnePixel a) { return {(a.v >> 8) & 0x00FF00FFu}; }
inline OnePixel Narrow(OnePixel low, OnePixel high) { return {low.v | high.v << 8}; }
inline OnePixel Times(OnePixel a, OnePixel weight) { return {a.v * weight.v}; }
inline OnePixel Plus(OnePixel a, OnePixel b) { return {a.v + b.v}; }
inline OnePixel ShiftDown8(OnePixel a) { return {(a.v >> 8) & 0x00FF00FFu}; }

}  // namespace
