/*
 * Each draw advances one shared state, which starts at 1 unseeded, so Rand() first gives 346.
 */
#include "core/effect/random.h"

namespace {
std::uint32_t state = 1;
}

void SeedRand(std::uint32_t seed) { state = seed; }

std::uint32_t RandState() { return state; }

int Rand() {
  state = RandStep(state);
  return RandValue(state);
}

int RandBelow(int n) { return ScaledBelow(Rand(), n); }
