// The glow filter's lane operations (lanes.h) on SSE2, which every x86-64
// processor has: one 16-row block to a vector.
#pragma once

#include <emmintrin.h>

#include "core/effect/lanes.h"

namespace {

template <> inline __m128i LoadLanes<__m128i>(const unsigned char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
// p must be a multiple of 16, or the load faults; StoreAlignedLanes needs the same.
template <> inline __m128i LoadAlignedLanes<__m128i>(const unsigned char* p) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
}
inline void StoreLanes(unsigned char* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline void StoreAlignedLanes(unsigned char* p, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }
template <> inline __m128i Zero<__m128i>() { return _mm_setzero_si128(); }
template <> inline __m128i Ones<__m128i>() { return _mm_set1_epi8(1); }

// Rounds up without overflow: 1 and 2 give 2, 255 and 255 give 255.
inline __m128i Avg(__m128i a, __m128i b) { return _mm_avg_epu8(a, b); }
inline __m128i Sub(__m128i a, __m128i b) { return _mm_sub_epi8(a, b); }
inline __m128i And(__m128i a, __m128i b) { return _mm_and_si128(a, b); }
inline __m128i Or(__m128i a, __m128i b) { return _mm_or_si128(a, b); }
inline __m128i Xor(__m128i a, __m128i b) { return _mm_xor_si128(a, b); }
inline __m128i AndNot(__m128i a, __m128i b) { return _mm_andnot_si128(a, b); }
// SSE2 has no byte blend (it came with SSE4.1), so the choice is made from bitwise operations, and
// a mask lane must be 0 or 0xFF to give a whole byte of a or b.
inline __m128i Select(__m128i mask, __m128i a, __m128i b) { return Or(And(mask, a), AndNot(mask, b)); }

inline __m128i ShiftLanesUp(__m128i v, __m128i below) {
  // The shifts count bytes and fill with zeros: the first leaves lane 0 empty, the second leaves
  // below's lane 15 there and nothing elsewhere, so the two never overlap.
  return _mm_or_si128(_mm_slli_si128(v, 1), _mm_srli_si128(below, 15));
}

inline __m128i Lo8(__m128i a, __m128i b) { return _mm_unpacklo_epi8(a, b); }
inline __m128i Hi8(__m128i a, __m128i b) { return _mm_unpackhi_epi8(a, b); }
// Pairs of bytes move together: a0 a1 b0 b1 ... a6 a7 b6 b7.
inline __m128i Lo16(__m128i a, __m128i b) { return _mm_unpacklo_epi16(a, b); }
inline __m128i Hi16(__m128i a, __m128i b) { return _mm_unpackhi_epi16(a, b); }
inline __m128i Lo32(__m128i a, __m128i b) { return _mm_unpacklo_epi32(a, b); }
inline __m128i Hi32(__m128i a, __m128i b) { return _mm_unpackhi_epi32(a, b); }
inline __m128i Lo64(__m128i a, __m128i b) { return _mm_unpacklo_epi64(a, b); }
// The upper eight bytes of a, then those of b.
inline __m128i Hi64(__m128i a, __m128i b) { return _mm_unpackhi_epi64(a, b); }

}  // namespace
