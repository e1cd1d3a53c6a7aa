// The glow filter's lane operations (lanes.h) on AVX2: two 16-row blocks,
// one above the other, to a vector. Its rows are SSE2's (lanes_sse2.h).
#pragma once

#include <immintrin.h>

#include "core/effect/lanes.h"
#include "core/effect/lanes_sse2.h"

namespace {

// An unaligned load, so any address will do: the lower block comes from p, the upper from p + 16.
template <> inline __m256i LoadLanes<__m256i>(const unsigned char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
// p must be a multiple of 32, the width of the vector, or the load faults; StoreAlignedLanes needs
// the same.
template <> inline __m256i LoadAlignedLanes<__m256i>(const unsigned char* p) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
}
inline void StoreLanes(unsigned char* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
inline void StoreAlignedLanes(unsigned char* p, __m256i v) { _mm256_store_si256(reinterpret_cast<__m256i*>(p), v); }
template <> inline __m256i Zero<__m256i>() { return _mm256_setzero_si256(); }
template <> inline __m256i Ones<__m256i>() { return _mm256_set1_epi8(1); }

inline __m256i Avg(__m256i a, __m256i b) { return _mm256_avg_epu8(a, b); }
inline __m256i Sub(__m256i a, __m256i b) { return _mm256_sub_epi8(a, b); }
inline __m256i And(__m256i a, __m256i b) { return _mm256_and_si256(a, b); }
inline __m256i Or(__m256i a, __m256i b) { return _mm256_or_si256(a, b); }
inline __m256i Xor(__m256i a, __m256i b) { return _mm256_xor_si256(a, b); }
inline __m256i AndNot(__m256i a, __m256i b) { return _mm256_andnot_si256(a, b); }
// The intrinsic takes b first because it picks its second operand where the mask is set. It looks
// at just the top bit of each mask byte.
inline __m256i Select(__m256i mask, __m256i a, __m256i b) { return _mm256_blendv_epi8(b, a, mask); }

// The only shuffle that crosses the halves: lane 16 takes lane 15.
inline __m256i ShiftLanesUp(__m256i v, __m256i below) {
  // The permute gives below's upper half under v's lower half. Shifting each half by 15 bytes then
  // keeps one byte of that and fifteen of v, so lane 0 is below's lane 31.
  return _mm256_alignr_epi8(v, _mm256_permute2x128_si256(v, below, 0x03), 15);
}

// These work within each half, as lanes.h asks.
inline __m256i Lo8(__m256i a, __m256i b) { return _mm256_unpacklo_epi8(a, b); }
// Lanes 8 to 15 of a and b fill the lower half, a8 b8 ... a15 b15, and lanes 24 to 31 the upper.
inline __m256i Hi8(__m256i a, __m256i b) { return _mm256_unpackhi_epi8(a, b); }
inline __m256i Lo16(__m256i a, __m256i b) { return _mm256_unpacklo_epi16(a, b); }
inline __m256i Hi16(__m256i a, __m256i b) { return _mm256_unpackhi_epi16(a, b); }
inline __m256i Lo32(__m256i a, __m256i b) { return _mm256_unpacklo_epi32(a, b); }
inline __m256i Hi32(__m256i a, __m256i b) { return _mm256_unpackhi_epi32(a, b); }
inline __m256i Lo64(__m256i a, __m256i b) { return _mm256_unpacklo_epi64(a, b); }
inline __m256i Hi64(__m256i a, __m256i b) { return _mm256_unpackhi_epi64(a, b); }

inline __m128i LowerHalf(__m256i v) { return _mm256_castsi256_si128(v); }
inline __m128i UpperHalf(__m256i v) { return _mm256_extracti128_si256(v, 1); }
// The intrinsic wants the upper half first, so the arguments swap; Join(LowerHalf(v),
// UpperHalf(v)) gives v back.
inline __m256i Join(__m128i lower, __m128i upper) { return _mm256_set_m128i(upper, lower); }

}  // namespace
