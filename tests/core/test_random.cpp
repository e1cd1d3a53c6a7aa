/*
 * Checks the random generator's exact values and range. Its state is shared between calls, so each
 * test seeds it first, and the expected values hold only for that order of draws.
 */
#include <gtest/gtest.h>

#include "core/effect/random.h"

TEST(Random, FirstValuesFromKnownSeeds) {
  struct Case {
    std::uint32_t seed;
    int values[5];
  };
  // Worked out by hand from state * 22695477 + 1 modulo 2^32, bits 16 to 30.
  const Case cases[] = {{1, {346, 130, 10982, 1090, 11656}}, {12345, {15301, 24996, 10921, 23577, 19316}}};
  for (const Case& c : cases) {
    SeedRand(c.seed);
    for (int v : c.values) EXPECT_EQ(Rand(), v) << "seed " << c.seed;
  }
}

TEST(Random, FullSeedRangeIsUsed) {
  SeedRand(0xFFFFFFFFu);
  // 0xFFFFFFFF * 22695477 + 1 = 0xFEA5B1CC modulo 2^32; bits 16 to 30: 0x7EA5
  EXPECT_EQ(Rand(), 0x7EA5);
}

TEST(Random, RandBelowScalesOneDrawIntoRange) {
  // 346 * 56 / 32768 = 0; 130 * 2735 / 32768 = 10; 10982 * 400 / 32768 = 134
  SeedRand(1);
  EXPECT_EQ(RandBelow(56), 0);
  EXPECT_EQ(RandBelow(2735), 10);
  EXPECT_EQ(RandBelow(400), 134);
  SeedRand(7);
  for (int i = 0; i < 100000; ++i) {
    // The largest draw, 32767, gives 32767 * 5 / 32768 = 4, so 5 is never reached.
    int v = RandBelow(5);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 5);
  }
}
