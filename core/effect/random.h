// The program's random source: the linear congruential generator
// state * 22695477 + 1 modulo 2^32, giving bits 16 to 30 of the new state,
// 0 to 32767. Rand and RandBelow draw from the one global state; the step
// functions below let a loop keep a copy of it in a register (RandState,
// then SeedRand with the copy), with the same numbers as Rand().
#pragma once

#include <cstdint>

void SeedRand(std::uint32_t seed);
int Rand();
int RandBelow(int n);  // (Rand() * n) / 32768: 0 to n - 1
std::uint32_t RandState();

constexpr std::uint32_t kRandMultiplier = 22695477u;
constexpr std::uint32_t kRandIncrement = 1u;

constexpr std::uint32_t RandStep(std::uint32_t state) { return state * kRandMultiplier + kRandIncrement; }

// Many steps at once: the state after k draws is a_k * s + c_k modulo 2^32,
// with a_k = a^k and c_k = a * c_(k-1) + c, so that draws far apart need not
// wait for the ones between (a particle's second draw for its first, or a
// vector lane's particle for the particles before it).
struct RandJump {
  std::uint32_t multiplier;
  std::uint32_t increment;
};
constexpr RandJump RandJumpOf(int draws) {
  RandJump jump{1, 0};
  for (int i = 0; i < draws; ++i) jump = {jump.multiplier * kRandMultiplier, RandStep(jump.increment)};
  return jump;
}
constexpr std::uint32_t RandJumped(std::uint32_t state, RandJump jump) {
  return state * jump.multiplier + jump.increment;
}
constexpr RandJump kRandTwoSteps = RandJumpOf(2);
constexpr std::uint32_t RandTwoSteps(std::uint32_t state) { return RandJumped(state, kRandTwoSteps); }

// Bits 16 to 30 of the state: 0 to 32767.
constexpr int RandValue(std::uint32_t state) { return static_cast<int>((state >> 16) & 0x7FFF); }
// (value * n) / 32768 in 32 bits: 0 to n - 1.
constexpr int ScaledBelow(int value, int n) { return static_cast<int>((static_cast<std::int32_t>(value) * n) / 32768); }

static_assert(RandTwoSteps(0xFFFFFFFFu) == RandStep(RandStep(0xFFFFFFFFu)));
static_assert(RandJumped(12345u, RandJumpOf(3)) == RandStep(RandStep(RandStep(12345u))));
