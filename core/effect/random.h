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
// Two steps at once, so that a particle's two draws need not wait for each
// other: a * (a * s + c) + c = a^2 * s + (a * c + c), modulo 2^32.
constexpr std::uint32_t kRandMultiplier2 = kRandMultiplier * kRandMultiplier;
constexpr std::uint32_t kRandIncrement2 = kRandMultiplier * kRandIncrement + kRandIncrement;

constexpr std::uint32_t RandStep(std::uint32_t state) { return state * kRandMultiplier + kRandIncrement; }
constexpr std::uint32_t RandTwoSteps(std::uint32_t state) { return state * kRandMultiplier2 + kRandIncrement2; }
// Bits 16 to 30 of the state: 0 to 32767.
constexpr int RandValue(std::uint32_t state) { return static_cast<int>((state >> 16) & 0x7FFF); }
// (value * n) / 32768 in 32 bits: 0 to n - 1.
constexpr int ScaledBelow(int value, int n) { return static_cast<int>((static_cast<std::int32_t>(value) * n) / 32768); }

static_assert(RandTwoSteps(0xFFFFFFFFu) == RandStep(RandStep(0xFFFFFFFFu)));
