// What the property test and extended-check share: the program's three
// expressions in the fast and soft forms, the same evaluated by the x87
// itself (x86-64 only), by quad and by plain double, and turns built to lie
// near float rounding midpoints.
#pragma once

#include <cfloat>
#include <cstdint>

#include "core/effect/extended.h"

#if defined(__x86_64__) && LDBL_MANT_DIG == 64
#define EXTENDED_HAVE_X87 1
#else
#define EXTENDED_HAVE_X87 0
#endif

// A particle's position and the factors of one turn.
struct Turn {
  float x, y, sn, cs;
};

// Expression 1: new x = x*cs - y*sn, new y = x*sn + y*cs, each product and
// the sum in extended precision, rounded to float when stored.
inline float FastTurnX(Turn t) { return ProductDifferenceToFloat(t.x, t.cs, t.y, t.sn); }
inline float FastTurnY(Turn t) { return ProductSumToFloat(t.x, t.sn, t.y, t.cs); }
// The whole turn at once, for factors that are 0 or at least 2^-7.
inline Turn FastWholeTurn(Turn t) {
  TurnToFloats(t.x, t.y, t.sn, t.cs);
  return t;
}
bool FactorsSuitTurnToFloats(Turn t);
float SoftTurnX(Turn t);
float SoftTurnY(Turn t);
float DoubleTurnX(Turn t);
float DoubleTurnY(Turn t);

// Expression 2: the angle r * 0.93 * pi / 180 (withFactor) or r * pi / 180,
// left to right, rounded to double for std::sin or std::cos.
double SoftSwirlAngle(int degrees, bool withFactor);
// The factors as the program stores them.
float SoftSwirlSine(int degrees);
float SoftSwirlCosine(int degrees);

// Expression 3: ((float)home - position - centre) / 800, rounded to float.
float SoftReturnStep(int home, float position, int centre);
float DoubleReturnStep(int home, float position, int centre);

#if EXTENDED_HAVE_X87
float X87TurnX(Turn t);
float X87TurnY(Turn t);
float QuadTurnX(Turn t);
float QuadTurnY(Turn t);
double X87SwirlAngle(int degrees, bool withFactor);
float X87ReturnStep(int home, float position, int centre);
#endif

// SplitMix64: small, fast, the same sequence everywhere.
struct Random {
  std::uint64_t state;
};
std::uint64_t NextRandom(Random& random);

enum TurnKind {
  kMidpointProduct,     // a*b exactly a float midpoint, c*d tiny around the 64-bit half-step
  kSolvedNearMidpoint,  // real factors, x and y solved so that the sum has a midpoint's bits
  kSubnormalResult,     // sums below FLT_MIN, midpoints of the subnormal grid among them
  kRealisticRandom,     // positions as the swirl holds them, real factors
  kRandomBits,          // any four floats over a wide range of scales
  kTurnKinds
};
Turn MakeTurn(Random& random, TurnKind kind);
// The kinds mixed: constructed ones most of the time, random ones too.
Turn MakeMixedTurn(Random& random);
