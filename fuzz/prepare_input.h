// The prepare fuzzer's input: eight bytes of choices, then RGBA bytes that
// are repeated to fill the picture, so that extreme shapes cost little input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace prepare_input {

constexpr std::size_t kChoiceBytes = 8;
constexpr int kMaxSide = 2048;

// Bits of the flags byte; the lowest two choose the fit (0 contain, 1 cover,
// 2 stretch).
constexpr std::uint8_t kFlagInvert = 4;
constexpr std::uint8_t kFlagAutoThreshold = 8;
constexpr std::uint8_t kFlagCutShort = 16;          // one byte too few: must be refused
constexpr std::uint8_t kFlagThresholdPast255 = 32;  // threshold + 256: must be refused
// The top two bits: the style (0 auto, 1 outline, 2 fill, 3 stipple).
constexpr int kStyleShift = 6;
constexpr std::uint8_t kStyleOutline = 1 << kStyleShift, kStyleFill = 2 << kStyleShift,
                       kStyleStipple = 3 << kStyleShift;

struct Choices {
  int width;   // 1 to kMaxSide
  int height;  // 1 to kMaxSide
  std::uint8_t flags;
  std::uint8_t threshold;
  int maxPoints;  // 0 to 4681, the ends refused
};

inline Choices Decode(const std::uint8_t* data) {
  auto u16 = [&](std::size_t at) { return static_cast<int>(data[at] | data[at + 1] << 8); };
  return {1 + u16(0) % kMaxSide, 1 + u16(2) % kMaxSide, data[4], data[5], u16(6) % 4682};
}

inline std::vector<unsigned char> Encode(const Choices& c, const std::vector<unsigned char>& rgba) {
  auto lo = [](int v) { return static_cast<unsigned char>(v & 0xFF); };
  auto hi = [](int v) { return static_cast<unsigned char>(v >> 8 & 0xFF); };
  std::vector<unsigned char> out = {lo(c.width - 1), hi(c.width - 1), lo(c.height - 1), hi(c.height - 1),
                                    c.flags,         c.threshold,     lo(c.maxPoints),  hi(c.maxPoints)};
  out.insert(out.end(), rgba.begin(), rgba.end());
  return out;
}

}  // namespace prepare_input
