// The program's linear congruential generator, one step at a time, for the
// loops that keep a copy of its state in a register (see RandState).
#pragma once

#include <cstdint>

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
