// The glow filter's lane operations (lanes.h) in plain C++ for any
// processor: 16 lanes in two 64-bit words, lane i in bits 8i to 8i + 7 of
// low (lanes 0 to 7) or high (lanes 8 to 15), whatever the byte order.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "core/effect/lanes.h"

namespace {

struct WordLanes {
  std::uint64_t low, high;
};

constexpr std::uint64_t kEveryByte = 0x0101010101010101;

inline std::uint64_t LittleEndian(std::uint64_t w) {
  if constexpr (std::endian::native == std::endian::big) {
    w = (w & 0x00000000FFFFFFFF) << 32 | w >> 32;
    w = (w & 0x0000FFFF0000FFFF) << 16 | (w >> 16 & 0x0000FFFF0000FFFF);
    w = (w & 0x00FF00FF00FF00FF) << 8 | (w >> 8 & 0x00FF00FF00FF00FF);
  }
  return w;
}

inline std::uint64_t LoadWord(const unsigned char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return LittleEndian(w);
}

inline void StoreWord(unsigned char* p, std::uint64_t w) {
  w = LittleEndian(w);
  std::memcpy(p, &w, sizeof w);
}

template <> inline WordLanes LoadLanes<WordLanes>(const unsigned char* p) { return {LoadWord(p), LoadWord(p + 8)}; }
template <> inline WordLanes LoadAlignedLanes<WordLanes>(const unsigned char* p) { return LoadLanes<WordLanes>(p); }
inline void StoreLanes(unsigned char* p, WordLanes v) {
  StoreWord(p, v.low);
  StoreWord(p + 8, v.high);
}
inline void StoreAlignedLanes(unsigned char* p, WordLanes v) { StoreLanes(p, v); }
template <> inline WordLanes Zero<WordLanes>() { return {0, 0}; }
template <> inline WordLanes Ones<WordLanes>() { return {kEveryByte, kEveryByte}; }

// (x + y + 1) >> 1 = (x | y) - ((x ^ y) >> 1), and no byte of the second
// term exceeds its byte of the first, so nothing borrows across bytes.
inline std::uint64_t AvgWord(std::uint64_t a, std::uint64_t b) {
  return (a | b) - (((a ^ b) >> 1) & (0x7F * kEveryByte));
}
// Each byte's top bit apart, so that no borrow leaves a byte.
inline std::uint64_t SubWord(std::uint64_t a, std::uint64_t b) {
  constexpr std::uint64_t kTops = 0x80 * kEveryByte;
  return ((a | kTops) - (b & ~kTops)) ^ ((a ^ ~b) & kTops);
}

inline WordLanes Avg(WordLanes a, WordLanes b) { return {AvgWord(a.low, b.low), AvgWord(a.high, b.high)}; }
inline WordLanes Sub(WordLanes a, WordLanes b) { return {SubWord(a.low, b.low), SubWord(a.high, b.high)}; }
inline WordLanes And(WordLanes a, WordLanes b) { return {a.low & b.low, a.high & b.high}; }
inline WordLanes Or(WordLanes a, WordLanes b) { return {a.low | b.low, a.high | b.high}; }
inline WordLanes Xor(WordLanes a, WordLanes b) { return {a.low ^ b.low, a.high ^ b.high}; }
inline WordLanes AndNot(WordLanes a, WordLanes b) { return {~a.low & b.low, ~a.high & b.high}; }
inline WordLanes Select(WordLanes mask, WordLanes a, WordLanes b) { return Or(And(mask, a), AndNot(mask, b)); }

inline WordLanes ShiftLanesUp(WordLanes v, WordLanes below) {
  return {v.low << 8 | below.high >> 56, v.high << 8 | v.low >> 56};
}

// The four bytes of x, or its two 16-bit units, to every other place.
inline std::uint64_t SpreadBytes(std::uint64_t x) {
  x = (x | x << 16) & 0x0000FFFF0000FFFF;
  return (x | x << 8) & 0x00FF00FF00FF00FF;
}
inline std::uint64_t SpreadUnits(std::uint64_t x) { return (x | x << 16) & 0x0000FFFF0000FFFF; }

constexpr std::uint64_t kLow32 = 0xFFFFFFFF;

// The words a and b of the same half, interleaved.
inline WordLanes Zip8(std::uint64_t a, std::uint64_t b) {
  return {SpreadBytes(a & kLow32) | SpreadBytes(b & kLow32) << 8, SpreadBytes(a >> 32) | SpreadBytes(b >> 32) << 8};
}
inline WordLanes Zip16(std::uint64_t a, std::uint64_t b) {
  return {SpreadUnits(a & kLow32) | SpreadUnits(b & kLow32) << 16, SpreadUnits(a >> 32) | SpreadUnits(b >> 32) << 16};
}
inline WordLanes Zip32(std::uint64_t a, std::uint64_t b) { return {(a & kLow32) | b << 32, a >> 32 | (b & ~kLow32)}; }

inline WordLanes Lo8(WordLanes a, WordLanes b) { return Zip8(a.low, b.low); }
inline WordLanes Hi8(WordLanes a, WordLanes b) { return Zip8(a.high, b.high); }
inline WordLanes Lo16(WordLanes a, WordLanes b) { return Zip16(a.low, b.low); }
inline WordLanes Hi16(WordLanes a, WordLanes b) { return Zip16(a.high, b.high); }
inline WordLanes Lo32(WordLanes a, WordLanes b) { return Zip32(a.low, b.low); }
inline WordLanes Hi32(WordLanes a, WordLanes b) { return Zip32(a.high, b.high); }
inline WordLanes Lo64(WordLanes a, WordLanes b) { return {a.low, b.low}; }
inline WordLanes Hi64(WordLanes a, WordLanes b) { return {a.high, b.high}; }

}  // namespace
