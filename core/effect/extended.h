// Arithmetic that gives the x87's extended-precision results on any
// processor: every operation rounded to nearest-even at 64 significant bits,
// as the x87 does with its precision control set to extended, then rounded
// to float or double when stored. Integer arithmetic only, so no result
// depends on what long double is where the program is built.
#pragma once

#include <cfloat>
#include <cstdint>
#include <cstring>

// The fast turn below relies on double arithmetic being IEEE double, each
// operation rounded once (not on the x87, not with -ffast-math).
static_assert(FLT_EVAL_METHOD == 0, "double arithmetic must be evaluated in double");

// std::bit_cast, which not every standard library in use has yet
// (emscripten 3.1.6's lacks it).
template <typename To, typename From> To CopyBits(From value) {
  static_assert(sizeof(To) == sizeof(From));
  To bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// A finite extended-precision number: significand * 2^(exponent - 63), with
// the significand's leading bit (bit 63) set, or a significand of 0 for a
// zero of either sign. The exponent is an int, far wider than the x87's 15
// bits: nothing here comes near the x87's overflow or underflow.
struct Extended {
  bool negative;
  int exponent;
  std::uint64_t significand;
};

// Exact conversions (every int, float and finite double fits in 64 bits).
Extended ExtendedFromInt(int value);
Extended ExtendedFromFloat(float value);
Extended ExtendedFromDouble(double value);

// Each rounds the exact result to nearest-even at 64 significant bits.
Extended ExtendedAdd(Extended a, Extended b);
Extended ExtendedSubtract(Extended a, Extended b);
Extended ExtendedMultiply(Extended a, Extended b);
Extended ExtendedDivide(Extended dividend, Extended divisor);  // divisor not zero

// Each rounds to nearest-even, into the subnormals where the value is
// that small. The values here never overflow, and overflow is not handled.
float ExtendedToFloat(Extended value);
double ExtendedToDouble(Extended value);

// ---- The swirl's turn, fast ----
//
// (float)((ext)a*b + (ext)c*d) as the x87 gives it, for floats a, b, c, d.
// The products are exact in double (24 + 24 bits), so p + q is rounded only
// once, to s; e = p + q - s exactly. The x87 stores round24(round64(p + q)).
//
// Why (float)s is that result unless s is a float midpoint: p + q lies
// between the two points halfway from s to its double neighbours. Those
// points have 54 bits, so they are on the 64-bit grid and round64 keeps
// round64(p + q) between them too. Every float midpoint is a double (25
// bits), and s is the only double between them, so when s is no midpoint,
// rounding to float sends all of that interval, s included, to one float.
//
// When s is a float midpoint and e != 0: s has 25 bits and is no power of
// two, so the 64-bit grid is even around it with half-step
// h = 2^(floor(log2|s|) - 64). |e| < h rounds to s; |e| == h is a tie that
// goes to s too, s's 64-bit significand being even. Then the float is s's
// tie to even, (float)s. |e| > h leaves s for a 64-bit point on the side of
// e, at most half a double ulp away, which rounds to the float on that side.
//
// Below FLT_MIN the float grid is coarser than 24 bits and the midpoint test
// on s's bits does not hold, so those rare sums take the soft path.

// s has the bits of a float midpoint in the normal range: the bit after
// float's 23 fraction bits set, the 28 below it clear.
inline bool HasFloatMidpointBits(double s) { return (CopyBits<std::uint64_t>(s) & 0x1FFFFFFF) == 0x10000000; }

// FLT_MIN as a double is 0x3810000000000000.
inline bool IsBelowFloatNormals(double s) {
  return (CopyBits<std::uint64_t>(s) & 0x7FFFFFFFFFFFFFFF) < 0x3810000000000000;
}

// The rare case, out of line (right for any p, q and s = p + q).
float ProductSumNearFloatMidpoint(double p, double q, double s);

inline float ProductSumToFloat(float a, float b, float c, float d) {
  double p = static_cast<double>(a) * static_cast<double>(b);
  double q = static_cast<double>(c) * static_cast<double>(d);
  double s = p + q;
  if (!HasFloatMidpointBits(s) && !IsBelowFloatNormals(s)) return static_cast<float>(s);
  return ProductSumNearFloatMidpoint(p, q, s);
}

// (float)((ext)a*b - (ext)c*d): x - y is x + (-y), signed zeros included.
inline float ProductDifferenceToFloat(float a, float b, float c, float d) { return ProductSumToFloat(a, b, -c, d); }

// The whole turn, for the hot loop: x and y become x*cs - y*sn and
// x*sn + y*cs, each as the x87 stores it, for factors that are 0 or at
// least 2^-7 in magnitude, as all the swirl's are (the least, sin 0.93
// degrees, is 0.016). Then every product is a multiple of 2^-149 * 2^-30 =
// 2^-179, and a sum below FLT_MIN, a multiple of 2^-179 below 2^-126, fits
// in double's 53 bits: s is exact and (float)s is the x87's result, so only
// the midpoint test remains. Both sums come before one test of both (|, not
// ||), and the rare call turns the particle itself, so nothing is held
// across it: the loop keeps its values in registers.
void TurnNearFloatMidpoint(float& x, float& y, float sn, float cs);

inline void TurnToFloats(float& x, float& y, float sn, float cs) {
  double dx = x, dy = y, dsn = sn, dcs = cs;
  double newX = dx * dcs - dy * dsn;
  double newY = dx * dsn + dy * dcs;
  bool xNearMidpoint = HasFloatMidpointBits(newX), yNearMidpoint = HasFloatMidpointBits(newY);
  if (xNearMidpoint | yNearMidpoint) return TurnNearFloatMidpoint(x, y, sn, cs);
  x = static_cast<float>(newX);
  y = static_cast<float>(newY);
}
