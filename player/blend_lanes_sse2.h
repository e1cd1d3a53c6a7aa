// The blend's lane operations (blend_lanes.h) on SSE2, which every x86-64
// processor has: four pixels to a vector.
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace {

struct Sse2Pixels {
  static constexpr int kPixels = 4;
  __m128i v;
};

// Unaligned, because a row is only sure to be aligned to its 4-byte pixels.
inline Sse2Pixels LoadPixels(const std::uint32_t* p, Sse2Pixels) {
  return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))};
}
inline void StorePixels(std::uint32_t* p, Sse2Pixels a) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), a.v); }
inline Sse2Pixels Weight(unsigned weight, Sse2Pixels) { return {_mm_set1_epi16(static_cast<short>(weight))}; }

// Interleaving with zero bytes makes 16-bit lanes, here from pixels 0 and 1; WidenHigh takes
// pixels 2 and 3.
inline Sse2Pixels WidenLow(Sse2Pixels a) { return {_mm_unpacklo_epi8(a.v, _mm_setzero_si128())}; }
inline Sse2Pixels WidenHigh(Sse2Pixels a) { return {_mm_unpackhi_epi8(a.v, _mm_setzero_si128())}; }
inline Sse2Pixels Narrow(Sse2Pixels low, Sse2Pixels high) { return {_mm_packus_epi16(low.v, high.v)}; }
// Keeps the low 16 bits of each product, which lose nothing: the largest is 255 * 256 = 65280.
inline Sse2Pixels Times(Sse2Pixels a, Sse2Pixels weight) { return {_mm_mullo_epi16(a.v, weight.v)}; }
inline Sse2Pixels Plus(Sse2Pixels a, Sse2Pixels b) { return {_mm_add_epi16(a.v, b.v)}; }
// The shift must be logical: 65280 has its top bit set, and a sign-extending shift would make it
// negative, which the pack clamps to 0.
inline Sse2Pixels ShiftDown8(Sse2Pixels a) { return {_mm_srli_epi16(a.v, 8)}; }

}  // namespace
