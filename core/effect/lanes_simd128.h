// The glow filter's lane operations (lanes.h) on WebAssembly's SIMD128
// (clang or emscripten with -msimd128): one 16-row block to a vector.
#pragma once

#include <wasm_simd128.h>

#include "core/effect/lanes.h"

namespace {

template <> inline v128_t LoadLanes<v128_t>(const unsigned char* p) { return wasm_v128_load(p); }
// WebAssembly loads from any address, so alignment changes nothing here or in the stores.
template <> inline v128_t LoadAlignedLanes<v128_t>(const unsigned char* p) { return wasm_v128_load(p); }
inline void StoreLanes(unsigned char* p, v128_t v) { wasm_v128_store(p, v); }
inline void StoreAlignedLanes(unsigned char* p, v128_t v) { wasm_v128_store(p, v); }
template <> inline v128_t Zero<v128_t>() { return wasm_i8x16_splat(0); }
template <> inline v128_t Ones<v128_t>() { return wasm_i8x16_splat(1); }

inline v128_t Avg(v128_t a, v128_t b) { return wasm_u8x16_avgr(a, b); }
// Wrapping subtraction gives the same bits for signed and unsigned lanes, so the signed name
// serves: 0 - 1 is 255.
inline v128_t Sub(v128_t a, v128_t b) { return wasm_i8x16_sub(a, b); }
inline v128_t And(v128_t a, v128_t b) { return wasm_v128_and(a, b); }
inline v128_t Or(v128_t a, v128_t b) { return wasm_v128_or(a, b); }
inline v128_t Xor(v128_t a, v128_t b) { return wasm_v128_xor(a, b); }
inline v128_t AndNot(v128_t a, v128_t b) { return wasm_v128_andnot(b, a); }  // b & ~a
// The mask goes last in the intrinsic. It selects single bits, so each mask lane has to be 0 or
// 0xFF.
inline v128_t Select(v128_t mask, v128_t a, v128_t b) { return wasm_v128_bitselect(a, b, mask); }

inline v128_t ShiftLanesUp(v128_t v, v128_t below) {
  // Indices 0 to 15 name below's lanes and 16 to 31 v's: 15 brings in below's last lane, and v's
  // own last, 31, is left out.
  return wasm_i8x16_shuffle(below, v, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30);
}

inline v128_t Lo8(v128_t a, v128_t b) {
  return wasm_i8x16_shuffle(a, b, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
}
inline v128_t Hi8(v128_t a, v128_t b) {
  // Index 8 is a8 and index 24 is b8, so the result runs a8 b8 ... a15 b15.
  return wasm_i8x16_shuffle(a, b, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
}
// Indices now count 16-bit units, and b's start at 8: bytes a0 a1 b0 b1 come first.
inline v128_t Lo16(v128_t a, v128_t b) { return wasm_i16x8_shuffle(a, b, 0, 8, 1, 9, 2, 10, 3, 11); }
inline v128_t Hi16(v128_t a, v128_t b) { return wasm_i16x8_shuffle(a, b, 4, 12, 5, 13, 6, 14, 7, 15); }
inline v128_t Lo32(v128_t a, v128_t b) { return wasm_i32x4_shuffle(a, b, 0, 4, 1, 5); }
inline v128_t Hi32(v128_t a, v128_t b) { return wasm_i32x4_shuffle(a, b, 2, 6, 3, 7); }
// With two units to a vector, b's start at 2, so this joins the low halves.
inline v128_t Lo64(v128_t a, v128_t b) { return wasm_i64x2_shuffle(a, b, 0, 2); }
inline v128_t Hi64(v128_t a, v128_t b) { return wasm_i64x2_shuffle(a, b, 1, 3); }

}  // namespace
