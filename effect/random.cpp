/*
 * Each draw advances one shared state, so equal seeds give equal sequences of numbers.
 */
#include "effect.h"

namespace {
std::uint32_t state = 1;
}

void SeedRand(std::uint32_t seed) { state = seed; }

int Rand() {
  state = state * 22695477u + 1u;
  return static_cast<int>((state >> 16) & 0x7FFF);
}

int RandBelow(int n) { return static_cast<int>((static_cast<std::int32_t>(Rand()) * n) / 32768); }
