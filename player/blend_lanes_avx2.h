// The blend's lane operations (blend_lanes.h) on AVX2: eight pixels to a
// vector. The unpacks and the pack work within each 128-bit half, so the
// pack undoes the widening.
#pragma once

#include <immintrin.h>

#include <cstdint>

namespace {

struct Avx2Pixels {
  static constexpr int kPixels = 8;
  __m256i v;
};

inline Avx2Pixels LoadPixels(const std::uint32_t* p, Avx2Pixels) {
  return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))};
}
inline void StorePixels(std::uint32_t* p, Avx2Pixels a) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), a.v); }
inline Avx2Pixels Weight(unsigned weight, Avx2Pixels) { return {_mm256_set1_epi16(static_cast<short>(weight))}; }

inline Avx2Pixels WidenLow(Avx2Pixels a) { return {_mm256_unpacklo_epi8(a.v, _mm256_setzero_si256())}; }
inline Avx2Pixels WidenHigh(Avx2Pixels a) { return {_mm256_unpackhi_epi8(a.v, _mm256_setzero_si256())}; }
inline Avx2Pixels Narrow(Avx2Pixels low, Avx2Pixels high) { return {_mm256_packus_epi16(low.v, high.v)}; }
inline Avx2Pixels Times(Avx2Pixels a, Avx2Pixels weight) { return {_mm256_mullo_epi16(a.v, weight.v)}; }
inline Avx2Pixels Plus(Avx2Pixels a, Avx2Pixels b) { return {_mm256_add_epi16(a.v, b.v)}; }
inline Avx2Pixels ShiftDown8(Avx2Pixels a) { return {_mm256_srli_epi16(a.v, 8)}; }

}  // namespace
