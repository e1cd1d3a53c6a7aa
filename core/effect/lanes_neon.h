// The glow filter's lane operations (lanes.h) on aarch64's NEON: one 16-row
// block to a vector.
#pragma once

#include <arm_neon.h>

#include "core/effect/lanes.h"

namespace {

template <> inline uint8x16_t LoadLanes<uint8x16_t>(const unsigned char* p) { return vld1q_u8(p); }
// vld1q_u8 takes a byte pointer of any alignment, so the aligned load and store are the same as
// the plain ones.
template <> inline uint8x16_t LoadAlignedLanes<uint8x16_t>(const unsigned char* p) { return vld1q_u8(p); }
inline void StoreLanes(unsigned char* p, uint8x16_t v) { vst1q_u8(p, v); }
inline void StoreAlignedLanes(unsigned char* p, uint8x16_t v) { vst1q_u8(p, v); }
template <> inline uint8x16_t Zero<uint8x16_t>() { return vdupq_n_u8(0); }
template <> inline uint8x16_t Ones<uint8x16_t>() { return vdupq_n_u8(1); }

// The rounding form of the halving add: 1 and 2 give 2, where vhaddq_u8 would give 1. The sum is
// not cut to 8 bits first, so 255 and 255 give 255.
inline uint8x16_t Avg(uint8x16_t a, uint8x16_t b) { return vrhaddq_u8(a, b); }
inline uint8x16_t Sub(uint8x16_t a, uint8x16_t b) { return vsubq_u8(a, b); }
inline uint8x16_t And(uint8x16_t a, uint8x16_t b) { return vandq_u8(a, b); }
inline uint8x16_t Or(uint8x16_t a, uint8x16_t b) { return vorrq_u8(a, b); }
inline uint8x16_t Xor(uint8x16_t a, uint8x16_t b) { return veorq_u8(a, b); }
inline uint8x16_t AndNot(uint8x16_t a, uint8x16_t b) { return vbicq_u8(b, a); }  // b & ~a
// Chosen bit by bit, so a mask lane other than 0 or 0xFF would mix bits of a and b.
inline uint8x16_t Select(uint8x16_t mask, uint8x16_t a, uint8x16_t b) { return vbslq_u8(mask, a, b); }

// Takes 16 bytes from byte 15 of below followed by v: below's last lane, then v's lanes 0 to 14.
inline uint8x16_t ShiftLanesUp(uint8x16_t v, uint8x16_t below) { return vextq_u8(below, v, 15); }

inline uint8x16_t Lo8(uint8x16_t a, uint8x16_t b) { return vzip1q_u8(a, b); }
inline uint8x16_t Hi8(uint8x16_t a, uint8x16_t b) { return vzip2q_u8(a, b); }
// The casts change the type and no bits; they make the zip move pairs of bytes, giving a0 a1 b0 b1
// a2 a3 b2 b3 and so on.
inline uint8x16_t Lo16(uint8x16_t a, uint8x16_t b) {
  return vreinterpretq_u8_u16(vzip1q_u16(vreinterpretq_u16_u8(a), vreinterpretq_u16_u8(b)));
}
inline uint8x16_t Hi16(uint8x16_t a, uint8x16_t b) {
  return vreinterpretq_u8_u16(vzip2q_u16(vreinterpretq_u16_u8(a), vreinterpretq_u16_u8(b)));
}
inline uint8x16_t Lo32(uint8x16_t a, uint8x16_t b) {
  return vreinterpretq_u8_u32(vzip1q_u32(vreinterpretq_u32_u8(a), vreinterpretq_u32_u8(b)));
}
inline uint8x16_t Hi32(uint8x16_t a, uint8x16_t b) {
  return vreinterpretq_u8_u32(vzip2q_u32(vreinterpretq_u32_u8(a), vreinterpretq_u32_u8(b)));
}
inline uint8x16_t Lo64(uint8x16_t a, uint8x16_t b) {
  return vreinterpretq_u8_u64(vzip1q_u64(vreinterpretq_u64_u8(a), vreinterpretq_u64_u8(b)));
}
// The upper eight bytes of a, then the upper eight of b.
inline uint8x16_t Hi64(uint8x16_t a, uint8x16_t b) {
  return vreinterpretq_u8_u64(vzip2q_u64(vreinterpretq_u64_u8(a), vreinterpretq_u64_u8(b)));
}

}  // namespace
