#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>

#include "core/effect/extended.h"
#include "tests/core/extended_cases.h"

namespace {

std::uint32_t Bits(float value) { return CopyBits<std::uint32_t>(value); }
std::uint64_t Bits(double value) { return CopyBits<std::uint64_t>(value); }

constexpr std::uint64_t kOne = std::uint64_t{1} << 63;  // the significand of a power of two

Extended Power(int exponent) { return {false, exponent, kOne}; }

void ExpectExtended(Extended actual, bool negative, int exponent, std::uint64_t significand) {
  EXPECT_EQ(actual.negative, negative);
  EXPECT_EQ(actual.significand, significand) << std::hex << actual.significand << " for " << significand;
  if (significand != 0) {
    EXPECT_EQ(actual.exponent, exponent);
  }
}

// ---- The record and its rounding ----

TEST(Extended, ConvertsExactly) {
  ExpectExtended(ExtendedFromInt(0), false, 0, 0);
  ExpectExtended(ExtendedFromInt(-160), true, 7, 0xA000000000000000);
  ExpectExtended(ExtendedFromInt(INT_MIN), true, 31, kOne);
  ExpectExtended(ExtendedFromFloat(-0.0f), true, 0, 0);
  ExpectExtended(ExtendedFromFloat(0x1.6d2f22p-6f), false, -6, 0xB697910000000000);
  ExpectExtended(ExtendedFromFloat(0x1p-149f), false, -149, kOne);  // the least subnormal
  ExpectExtended(ExtendedFromDouble(0x1.0000000000001p+0), false, 0, kOne | 0x800);
  ExpectExtended(ExtendedFromDouble(0x0.0000000000003p-1022), false, -1073, 0xC000000000000000);
  for (float f : {0.93f, -1e-40f, FLT_MIN, FLT_MAX, 0.0f, -0.0f})
    EXPECT_EQ(Bits(ExtendedToFloat(ExtendedFromFloat(f))), Bits(f));
  for (double d : {0.93, -4.9e-324, DBL_MIN, DBL_MAX, 3.14159265358979323846})
    EXPECT_EQ(Bits(ExtendedToDouble(ExtendedFromDouble(d))), Bits(d));
}

TEST(Extended, AddRoundsToNearestEvenAt64Bits) {
  // 1 + 2^-64 is halfway between 1 and 1 + 2^-63: the even one, 1.
  ExpectExtended(ExtendedAdd(Power(0), Power(-64)), false, 0, kOne);
  // 1 + 2^-63 + 2^-64 is halfway too: up to the even 1 + 2^-62.
  ExpectExtended(ExtendedAdd(ExtendedAdd(Power(0), Power(-63)), Power(-64)), false, 0, kOne | 2);
  // Just above halfway, by a bit far below the 64 kept: up.
  ExpectExtended(ExtendedAdd(Power(0), ExtendedFromDouble(0x1.0000000000001p-64)), false, 0, kOne | 1);
  ExpectExtended(ExtendedAdd(Power(0), ExtendedFromDouble(0x1.0000000000001p-200)), false, 0, kOne);
  // 2 - 2^-63 + 2^-64: a tie with an odd significand rounds up and carries out.
  ExpectExtended(ExtendedAdd({false, 0, ~std::uint64_t{0}}, Power(-64)), false, 1, kOne);
  // Ties decided by a bit that falls out of the 128-bit sum: 2 + 2^-63 +
  // 2^-126 is above the tie, up; 2 - 2^-64 - 2^-127 is below the tie
  // 2 - 2^-64 between 2 - 2^-63 and 2, down. The tie itself goes to even 2.
  ExpectExtended(ExtendedAdd(Power(1), {false, -63, kOne | 1}), false, 1, kOne | 1);
  ExpectExtended(ExtendedSubtract(Power(1), {false, -64, kOne | 1}), false, 0, ~std::uint64_t{0});
  ExpectExtended(ExtendedSubtract(Power(1), Power(-64)), false, 1, kOne);
  // Cancellation is exact.
  ExpectExtended(ExtendedSubtract(ExtendedFromDouble(0x1.0000000000001p+0), Power(0)), false, -52, kOne);
}

TEST(Extended, SignedZerosFollowIeee) {
  Extended minusZero = ExtendedFromFloat(-0.0f), zero = ExtendedFromFloat(0.0f);
  ExpectExtended(ExtendedSubtract(ExtendedFromInt(5), ExtendedFromInt(5)), false, 0, 0);
  ExpectExtended(ExtendedAdd(minusZero, minusZero), true, 0, 0);
  ExpectExtended(ExtendedAdd(minusZero, zero), false, 0, 0);
  ExpectExtended(ExtendedSubtract(minusZero, zero), true, 0, 0);
  ExpectExtended(ExtendedMultiply(minusZero, ExtendedFromInt(3)), true, 0, 0);
  ExpectExtended(ExtendedDivide(zero, ExtendedFromInt(-800)), true, 0, 0);
  EXPECT_EQ(Bits(ExtendedToFloat(minusZero)), 0x80000000u);
}

TEST(Extended, MultiplyAndDivideRoundAt64Bits) {
  Extended a = ExtendedFromDouble(1 + 0x1p-32), b = ExtendedFromDouble(1 + 0x1p-31);
  // (1 + 2^-32)^2 = 1 + 2^-31 + 2^-64: a tie, to the even 1 + 2^-31.
  ExpectExtended(ExtendedMultiply(a, a), false, 0, kOne | 0x100000000);
  ExpectExtended(ExtendedMultiply(a, b), false, 0, kOne | 0x180000001);  // exact
  ExpectExtended(ExtendedMultiply(ExtendedFromInt(-3), ExtendedFromInt(5)), true, 3, 0xF000000000000000);
  // 1/3 and 2/3: 0.1010...10|1010... rounds up. 10/800 = 1/80.
  ExpectExtended(ExtendedDivide(ExtendedFromInt(1), ExtendedFromInt(3)), false, -2, 0xAAAAAAAAAAAAAAAB);
  ExpectExtended(ExtendedDivide(ExtendedFromInt(2), ExtendedFromInt(-3)), true, -1, 0xAAAAAAAAAAAAAAAB);
  ExpectExtended(ExtendedDivide(ExtendedFromInt(10), ExtendedFromInt(800)), false, -7, 0xCCCCCCCCCCCCCCCD);
  ExpectExtended(ExtendedDivide(ExtendedFromInt(-6), ExtendedFromInt(3)), true, 1, kOne);
  // A quotient just short of a carry: (2^64 - 1) / (2^64 - 2) = 1 + 2^-64 + ..., above the tie.
  ExpectExtended(ExtendedDivide({false, 0, ~std::uint64_t{0}}, {false, 0, ~std::uint64_t{1}}), false, 0, kOne | 1);
}

TEST(Extended, ToFloatRoundsIntoTheSubnormals) {
  EXPECT_EQ(Bits(ExtendedToFloat(ExtendedAdd(Power(0), Power(-24)))), Bits(1.0f));  // a tie: even
  EXPECT_EQ(Bits(ExtendedToFloat({false, 0, kOne | std::uint64_t{1} << 39 | 1})),
            Bits(0x1.000002p+0f));                                          // 1 + 2^-24 + 2^-63
  EXPECT_EQ(Bits(ExtendedToFloat(Power(-150))), 0u);                        // half the least subnormal: even 0
  EXPECT_EQ(Bits(ExtendedToFloat({true, -150, kOne | 1})), 0x80000001u);    // just above half
  EXPECT_EQ(Bits(ExtendedToFloat({false, -149, 0xC000000000000000})), 2u);  // 1.5 * 2^-149: even 2
  EXPECT_EQ(Bits(ExtendedToFloat(Power(-151))), 0u);
  // 2^-126 - 2^-150, halfway between the largest subnormal and FLT_MIN: to FLT_MIN.
  EXPECT_EQ(Bits(ExtendedToFloat(ExtendedSubtract(Power(-126), Power(-150)))), Bits(FLT_MIN));
  EXPECT_EQ(Bits(ExtendedToFloat(ExtendedFromDouble(0x1.fffffdfffffffp-127))), 0x007FFFFFu);  // just below that tie
}

TEST(Extended, ToDoubleRoundsIntoTheSubnormals) {
  EXPECT_EQ(Bits(ExtendedToDouble(ExtendedAdd(Power(0), Power(-53)))), Bits(1.0));
  EXPECT_EQ(Bits(ExtendedToDouble(ExtendedAdd(ExtendedAdd(Power(0), Power(-53)), Power(-63)))),
            Bits(0x1.0000000000001p+0));
  EXPECT_EQ(Bits(ExtendedToDouble(Power(-1075))), 0u);
  EXPECT_EQ(Bits(ExtendedToDouble({false, -1074, 0xC000000000000000})), 2u);
  EXPECT_EQ(Bits(ExtendedToDouble({true, -1000, kOne})), Bits(-0x1p-1000));
}

// ---- Two turns where the formats part ----
//
// Inputs as the program holds them, factors as it computes them. The
// expected values were worked out apart from this code, by
// tests/core/derive_extended_cases.py: exact rationals, each operation
// rounded by its own round-to-nearest-even at 64 bits (the x87), 113
// (quad) or 53 (double).

struct ConstructedTurn {
  int degrees;
  double sineAngle, cosineAngle;  // r * 0.93 * pi / 180 and r * pi / 180, as doubles
  float sn, cs;
  float x, y;
  float newX, newY;  // the x87's
  float quadNewX;    // where quad parts from it
};

constexpr ConstructedTurn kConstructedTurns[] = {
    // The difference is exactly a float midpoint plus the 64-bit half-step h:
    // a tie at 64 bits back to the midpoint, then to the even float; quad
    // sees the exact value above the midpoint and rounds up.
    {1, 0x1.09f01b08f6423p-6, 0x1.1df46a2529d39p-6, 0x1.09ed1ep-6f, 0x1.ffec0ap-1f, 0x1.e55d48p+6f, 0x1.6d2f22p-6f,
     0x1.e549fcp+6f, 0x1.fde3a4p+0f, 0x1.e549fep+6f},
    // A float midpoint and 0.34 h beyond it in magnitude: the x87 rounds to
    // the midpoint, then to the even float; quad rounds away from it.
    {23, 0x1.7e4926dce1ff3p-2, 0x1.9b0f58956c202p-2, 0x1.7577a8p-2f, 0x1.d74c6ap-1f, -0x1.697732p+1f, -0x1.0b906ep-27f,
     -0x1.4cbb18p+1f, -0x1.07a9dp+0f, -0x1.4cbb1ap+1f},
};

TEST(ConstructedTurns, FactorsAreTheProgramsOwn) {
  for (const ConstructedTurn& c : kConstructedTurns) {
    SCOPED_TRACE(c.degrees);
    EXPECT_EQ(Bits(SoftSwirlAngle(c.degrees, true)), Bits(c.sineAngle));
    EXPECT_EQ(Bits(SoftSwirlAngle(c.degrees, false)), Bits(c.cosineAngle));
    // Each exact sine and cosine is over 4 double ulps from a float rounding
    // boundary, so any std::sin within an ulp gives these floats.
    EXPECT_EQ(Bits(SoftSwirlSine(c.degrees)), Bits(c.sn));
    EXPECT_EQ(Bits(SoftSwirlCosine(c.degrees)), Bits(c.cs));
  }
}

TEST(ConstructedTurns, GiveTheX87sResultInBothForms) {
  for (const ConstructedTurn& c : kConstructedTurns) {
    SCOPED_TRACE(c.degrees);
    Turn t{c.x, c.y, c.sn, c.cs};
    EXPECT_EQ(Bits(FastTurnX(t)), Bits(c.newX));
    EXPECT_EQ(Bits(FastTurnY(t)), Bits(c.newY));
    EXPECT_EQ(Bits(FastWholeTurn(t).x), Bits(c.newX));
    EXPECT_EQ(Bits(FastWholeTurn(t).y), Bits(c.newY));
    EXPECT_EQ(Bits(SoftTurnX(t)), Bits(c.newX));
    EXPECT_EQ(Bits(SoftTurnY(t)), Bits(c.newY));
    EXPECT_NE(Bits(c.quadNewX), Bits(c.newX));
#if EXTENDED_HAVE_X87
    EXPECT_EQ(Bits(X87TurnX(t)), Bits(c.newX));
    EXPECT_EQ(Bits(X87TurnY(t)), Bits(c.newY));
    EXPECT_EQ(Bits(QuadTurnX(t)), Bits(c.quadNewX));
#endif
  }
}

// ---- Fast and soft forms agree, on any processor ----

TEST(FastTurn, TheSwirlsFactorsSuitTheWholeTurn) {
  for (int r = 0; r <= 27; ++r) EXPECT_TRUE(FactorsSuitTurnToFloats({0, 0, SoftSwirlSine(r), SoftSwirlCosine(r)})) << r;
}

TEST(FastTurn, AgreesWithTheSoftForm) {
  Random random{7};
  int parted = 0;
  for (int i = 0; i < 200000; ++i) {
    Turn t = MakeMixedTurn(random);
    float softX = SoftTurnX(t), softY = SoftTurnY(t);
    bool same = Bits(FastTurnX(t)) == Bits(softX) && Bits(FastTurnY(t)) == Bits(softY);
    if (FactorsSuitTurnToFloats(t))
      same = same && Bits(FastWholeTurn(t).x) == Bits(softX) && Bits(FastWholeTurn(t).y) == Bits(softY);
    if (!same && ++parted <= 5)
      ADD_FAILURE() << std::hexfloat << "x " << t.x << " y " << t.y << " sn " << t.sn << " cs " << t.cs;
  }
  EXPECT_EQ(parted, 0);
}

// ---- Against the x87 itself ----

#if EXTENDED_HAVE_X87

struct Tally {
  long results = 0, fastParted = 0, softParted = 0, doubleParted = 0, quadParted = 0;
  long wholeTurnResults = 0, wholeTurnParted = 0;  // where the factors suit TurnToFloats
};

// Both coordinates of `count` turns of one kind, each form against the x87.
Tally TallyTurns(TurnKind kind, int count, std::uint64_t seed) {
  Random random{seed};
  Tally tally;
  for (int i = 0; i < count; ++i) {
    Turn t = MakeTurn(random, kind);
    if (FactorsSuitTurnToFloats(t)) {
      Turn turned = FastWholeTurn(t);
      tally.wholeTurnResults += 2;
      tally.wholeTurnParted += (Bits(turned.x) != Bits(X87TurnX(t))) + (Bits(turned.y) != Bits(X87TurnY(t)));
    }
    struct Forms {
      float x87, fast, soft, plainDouble, quad;
    };
    const Forms results[2] = {{X87TurnX(t), FastTurnX(t), SoftTurnX(t), DoubleTurnX(t), QuadTurnX(t)},
                              {X87TurnY(t), FastTurnY(t), SoftTurnY(t), DoubleTurnY(t), QuadTurnY(t)}};
    for (const Forms& r : results) {
      ++tally.results;
      bool fastParts = Bits(r.fast) != Bits(r.x87), softParts = Bits(r.soft) != Bits(r.x87);
      tally.fastParted += fastParts;
      tally.softParted += softParts;
      tally.doubleParted += Bits(r.plainDouble) != Bits(r.x87);
      tally.quadParted += Bits(r.quad) != Bits(r.x87);
      if ((fastParts || softParts) && tally.fastParted + tally.softParted <= 5)
        ADD_FAILURE() << std::hexfloat << "x " << t.x << " y " << t.y << " sn " << t.sn << " cs " << t.cs << ": x87 "
                      << r.x87 << ", fast " << r.fast << ", soft " << r.soft;
    }
  }
  return tally;
}

const char* const kKindNames[kTurnKinds] = {"midpoint products", "solved near midpoints", "subnormal results",
                                            "realistic random", "random bits"};

TEST(TurnAgainstX87, BothFormsGiveItsResultAndTheInputsHaveTeeth) {
  constexpr int kTurnsPerKind = 250000;  // 5 kinds, 2 coordinates: 2.5 million results
  Tally byKind[kTurnKinds];
  for (int kind = 0; kind < kTurnKinds; ++kind) {
    byKind[kind] = TallyTurns(static_cast<TurnKind>(kind), kTurnsPerKind, 1000 + static_cast<std::uint64_t>(kind));
    const Tally& t = byKind[kind];
    std::printf(
        "  %-22s %7ld results: fast parted %ld, soft %ld; double parts from the x87 on %ld, quad on %ld;"
        " whole turn parted %ld of %ld\n",
        kKindNames[kind], t.results, t.fastParted, t.softParted, t.doubleParted, t.quadParted, t.wholeTurnParted,
        t.wholeTurnResults);
    EXPECT_EQ(t.fastParted, 0) << kKindNames[kind];
    EXPECT_EQ(t.softParted, 0) << kKindNames[kind];
    EXPECT_EQ(t.wholeTurnParted, 0) << kKindNames[kind];
  }
  // Teeth: swapping the arithmetic for plain double or for quad must fail
  // on a good share of the constructed turns, with real factors too.
  for (TurnKind kind : {kMidpointProduct, kSolvedNearMidpoint}) {
    EXPECT_GT(byKind[kind].doubleParted, kTurnsPerKind / 50) << kKindNames[kind];
    EXPECT_GT(byKind[kind].quadParted, kTurnsPerKind / 50) << kKindNames[kind];
  }
  EXPECT_GT(byKind[kSubnormalResult].doubleParted, kTurnsPerKind / 100);
}

long double ToLongDouble(Extended e) {
  long double magnitude = std::ldexp(static_cast<long double>(e.significand), e.exponent - 63);
  return e.negative ? -magnitude : magnitude;
}

// The program divides only by 180 and 800, whose significands end in zeros;
// here any significands, and dividends within a few units of the divisor
// or of a multiple of it, whose quotients sit on or next to a 64-bit tie or
// carry into the next power of two.
std::uint64_t DividendFor(Random& random, std::uint64_t divisor, int kind) {
  switch (kind) {
    case 0: return NextRandom(random) | kOne;
    case 1: {
      std::uint64_t near = divisor + NextRandom(random) % 7 - 3;  // modulo 2^64
      return near >= kOne ? near : divisor;
    }
    default: {  // (odd k) * (divisor's odd part), of 58 bits at most, made 64 bits, give or take a unit
      std::uint64_t k = (NextRandom(random) % 15) * 2 + 1;
      std::uint64_t n = (divisor >> std::countr_zero(divisor)) * k;
      n <<= std::countl_zero(n);
      return n + NextRandom(random) % 3 - 1;
    }
  }
}

TEST(DivideAgainstX87, AnySignificandsAndQuotientsNearTies) {
  Random random{5};
  int parted = 0;
  for (int i = 0; i < 1000000; ++i) {
    std::uint64_t divisor = NextRandom(random) | kOne;
    if (i % 3 == 2) divisor &= ~std::uint64_t{0} << (6 + NextRandom(random) % 58);  // 58 significant bits or fewer
    std::uint64_t dividend = DividendFor(random, divisor, i % 3);
    if (dividend < kOne) continue;
    Extended a = {i % 5 == 0, 0, dividend}, b = {i % 7 == 0, static_cast<int>(NextRandom(random) % 9) - 4, divisor};
    long double x87 = ToLongDouble(a) / ToLongDouble(b);
    if (ToLongDouble(ExtendedDivide(a, b)) != x87 && ++parted <= 5)
      ADD_FAILURE() << std::hex << dividend << " / " << divisor << " * 2^" << std::dec << -b.exponent;
  }
  EXPECT_EQ(parted, 0);
}

TEST(SwirlAngleAgainstX87, EveryAngleTheSwirlDrawsAndMore) {
  for (int r = 0; r <= 27; ++r) {
    for (bool withFactor : {true, false}) {
      EXPECT_EQ(Bits(SoftSwirlAngle(r, withFactor)), Bits(X87SwirlAngle(r, withFactor))) << r;
    }
  }
  // The same operations on far more whole numbers, where plain double
  // arithmetic would part now and then.
  int parted = 0, doubleParted = 0;
  for (int r = -300000; r <= 300000; ++r) {
    double x87 = X87SwirlAngle(r, true);
    parted += Bits(SoftSwirlAngle(r, true)) != Bits(x87);
    doubleParted += Bits(r * 0.93 * 3.14159265358979323846 / 180.0f) != Bits(x87);
  }
  std::printf("  angles of -300000..300000 degrees: soft parted %d, double %d\n", parted, doubleParted);
  EXPECT_EQ(parted, 0);
  EXPECT_GT(doubleParted, 1000);
}

// Positions for the return phase: as the swirl and scatter leave them,
// tiny ones down into the subnormals, and ones that nearly cancel home.
float ReturnPosition(Random& random, int homeOffset, int i) {
  // Drawn in a set order: a function's arguments are evaluated in none.
  float significand = static_cast<float>(NextRandom(random) >> 40);
  int draw = static_cast<int>(NextRandom(random) % 1024);
  switch (i % 6) {
    case 0: return std::ldexp(significand, draw % 20 - 35) * (i % 12 != 0 ? 1.0f : -1.0f);
    case 1: return std::ldexp(significand, -(draw % 126) - 24);     // down to 2^-149
    case 2: return -std::ldexp(std::floor(significand / 2), -149);  // subnormal
    case 3: return static_cast<float>(homeOffset) + std::ldexp(significand, -(draw % 60) - 24);
    case 4: return static_cast<float>(homeOffset + draw % 9 - 4);
    default: return std::ldexp(significand, -(draw % 8) - 16) - 170.0f;
  }
}

TEST(ReturnStepAgainstX87, EveryHomeWithManyPositions) {
  Random random{99};
  long checked = 0, parted = 0, doubleParted = 0;
  for (auto [homes, centre] : {std::pair{320, 160}, std::pair{200, 100}}) {
    for (int home = 0; home < homes; ++home) {
      for (int i = 0; i < 3000; ++i) {
        float position = ReturnPosition(random, home - centre, i);
        float x87 = X87ReturnStep(home, position, centre);
        ++checked;
        if (Bits(SoftReturnStep(home, position, centre)) != Bits(x87) && ++parted <= 5)
          ADD_FAILURE() << std::hexfloat << "home " << home << " position " << position;
        doubleParted += Bits(DoubleReturnStep(home, position, centre)) != Bits(x87);
      }
    }
  }
  std::printf("  return steps: %ld checked, soft parted %ld; double parts on %ld\n", checked, parted, doubleParted);
  EXPECT_EQ(parted, 0);
}

#else

TEST(TurnAgainstX87, BothFormsGiveItsResultAndTheInputsHaveTeeth) { GTEST_SKIP() << "no x87 long double here"; }

#endif

}  // namespace
