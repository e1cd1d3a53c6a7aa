#include "core/effect/extended.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

namespace {

constexpr std::uint64_t kTopBit = std::uint64_t{1} << 63;

// An unsigned 128-bit number; exact results are formed in it before rounding.
struct Wide {
  std::uint64_t high;
  std::uint64_t low;
};

Wide MultiplyWide(std::uint64_t a, std::uint64_t b) {
  // Four 32 x 32-bit products, each exact in 64 bits.
  std::uint64_t aLow = a & 0xFFFFFFFF, aHigh = a >> 32;
  std::uint64_t bLow = b & 0xFFFFFFFF, bHigh = b >> 32;
  std::uint64_t lowLow = aLow * bLow, lowHigh = aLow * bHigh;
  std::uint64_t highLow = aHigh * bLow, highHigh = aHigh * bHigh;
  std::uint64_t middle = (lowLow >> 32) + (lowHigh & 0xFFFFFFFF) + (highLow & 0xFFFFFFFF);
  return {highHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32), (middle << 32) | (lowLow & 0xFFFFFFFF)};
}

Wide AddWide(Wide a, Wide b) {
  std::uint64_t low = a.low + b.low;
  return {a.high + b.high + (low < a.low), low};
}

Wide SubtractWide(Wide a, Wide b) {  // a >= b
  return {a.high - b.high - (a.low < b.low), a.low - b.low};
}

// w / divisor for w.high < divisor and a divisor with its top bit set (so
// the quotient fits in 64 bits), and the remainder: long division in two
// digits of 32 bits (Knuth's algorithm D, as in Hacker's Delight's divlu).
// Each digit is estimated from the divisor's upper half, which is at most
// two too large, and corrected.
std::uint64_t DivideWide(Wide w, std::uint64_t divisor, std::uint64_t& remainder) {
  constexpr std::uint64_t kDigit = std::uint64_t{1} << 32;
  std::uint64_t upper = divisor >> 32, lower = divisor & 0xFFFFFFFF;
  // The digit of (partial * 2^32 + next) / divisor, for partial < divisor.
  auto digit = [&](std::uint64_t partial, std::uint64_t next) {
    std::uint64_t q = partial / upper, r = partial - q * upper;
    while (q >= kDigit || q * lower > (r << 32 | next)) {  // q * lower only when q < 2^32
      --q;
      r += upper;
      if (r >= kDigit) break;
    }
    return q;
  };
  std::uint64_t next = w.low >> 32, last = w.low & 0xFFFFFFFF;
  std::uint64_t high = digit(w.high, next);
  // The partial remainder is below the divisor, so modulo 2^64 is exact.
  std::uint64_t partial = (w.high << 32 | next) - high * divisor;
  std::uint64_t low = digit(partial, last);
  remainder = (partial << 32 | last) - low * divisor;
  return high << 32 | low;
}

// The bits shifted out are ORed into the lowest bit: rounding at 64 bits
// needs only to know that something was there.
Wide ShiftRightSticky(Wide w, int count) {
  if (count == 0) return w;
  if (count >= 128) return {0, (w.high | w.low) != 0};
  std::uint64_t lost;
  if (count >= 64) {
    lost = w.low | (count > 64 ? w.high << (128 - count) : 0);
    w = {0, w.high >> (count - 64)};
  } else {
    lost = w.low << (64 - count);
    w = {w.high >> count, (w.low >> count) | (w.high << (64 - count))};
  }
  w.low |= lost != 0;
  return w;
}

Wide ShiftLeft(Wide w, int count) {  // 0 <= count < 128
  if (count == 0) return w;
  if (count >= 64) return {w.low << (count - 64), 0};
  return {(w.high << count) | (w.low >> (64 - count)), w.low << count};
}

// The x87's rounding: w (not zero) has its bit 127 worth 2^topExponent;
// its leading 64 bits are kept, rounded to nearest-even on the rest.
Extended RoundWide(bool negative, int topExponent, Wide w) {
  int leadingZeros = w.high != 0 ? std::countl_zero(w.high) : 64 + std::countl_zero(w.low);
  w = ShiftLeft(w, leadingZeros);
  int exponent = topExponent - leadingZeros;
  std::uint64_t significand = w.high;
  bool roundUp = w.low > kTopBit || (w.low == kTopBit && (significand & 1) != 0);
  if (roundUp && ++significand == 0) {  // carried out: 1.111...1 became 10.000...0
    significand = kTopBit;
    ++exponent;
  }
  return {negative, exponent, significand};
}

// m * 2^scale, exactly: m has at most 64 bits.
Extended FromScaledInteger(bool negative, std::uint64_t m, int scale) {
  if (m == 0) return {negative, 0, 0};
  int shift = std::countl_zero(m);
  return {negative, scale + 63 - shift, m << shift};
}

bool MagnitudeLess(Extended a, Extended b) {  // neither is zero
  return a.exponent != b.exponent ? a.exponent < b.exponent : a.significand < b.significand;
}

// m / 2^shift, 1 <= shift, rounded to nearest-even.
std::uint64_t ShiftRightRounded(std::uint64_t m, int shift) {
  if (shift > 64) return 0;             // below a half
  if (shift == 64) return m > kTopBit;  // above a half rounds up; a half goes to even 0
  std::uint64_t kept = m >> shift;
  std::uint64_t rest = m & ((std::uint64_t{1} << shift) - 1);
  std::uint64_t half = std::uint64_t{1} << (shift - 1);
  return kept + (rest > half || (rest == half && (kept & 1) != 0));
}

// The IEEE bits of |value| rounded to a binary format with `fractionBits`
// stored fraction bits and smallest normal exponent `minExponent`.
std::uint64_t RoundedMagnitudeBits(Extended value, int fractionBits, int minExponent) {
  if (value.significand == 0) return 0;
  // The last kept bit is the format's at value's exponent, but never finer
  // than the subnormals' grid.
  int exponent = std::max(value.exponent, minExponent);
  int dropped = (exponent - fractionBits) - (value.exponent - 63);
  std::uint64_t kept = ShiftRightRounded(value.significand, dropped);
  // A normal number's leading bit adds the one that the biased exponent has
  // above (exponent - minExponent); a carry out of rounding, or a subnormal
  // rounded up to the smallest normal, moves into the exponent field the same way.
  return (static_cast<std::uint64_t>(exponent - minExponent) << fractionBits) + kept;
}

}  // namespace

Extended ExtendedFromInt(int value) {
  // Negated as unsigned so that INT_MIN's magnitude fits.
  std::uint64_t magnitude = static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
  if (value < 0) magnitude = 0 - magnitude;
  return FromScaledInteger(value < 0, magnitude, 0);
}

Extended ExtendedFromFloat(float value) { return ExtendedFromDouble(static_cast<double>(value)); }  // exact

Extended ExtendedFromDouble(double value) {  // finite
  std::uint64_t bits = CopyBits<std::uint64_t>(value);
  bool negative = (bits >> 63) != 0;
  int biasedExponent = static_cast<int>((bits >> 52) & 0x7FF);
  std::uint64_t fraction = bits & 0xFFFFFFFFFFFFF;
  if (biasedExponent == 0) return FromScaledInteger(negative, fraction, -1074);  // zero or subnormal
  return FromScaledInteger(negative, fraction | (std::uint64_t{1} << 52), biasedExponent - 1075);
}

Extended ExtendedAdd(Extended a, Extended b) {
  if (b.significand == 0) return a.significand != 0 ? a : Extended{a.negative && b.negative, 0, 0};
  if (a.significand == 0) return b;
  if (MagnitudeLess(a, b)) std::swap(a, b);
  // Both significands one bit down from the top, for a carry, and b's moved
  // to a's scale; only bits far below the 64 kept are folded into a sticky bit.
  Wide larger = {a.significand >> 1, a.significand << 63};
  Wide smaller = ShiftRightSticky({b.significand >> 1, b.significand << 63}, a.exponent - b.exponent);
  Wide sum = a.negative == b.negative ? AddWide(larger, smaller) : SubtractWide(larger, smaller);
  if (sum.high == 0 && sum.low == 0) return {false, 0, 0};  // x + (-x) is +0 when rounding to nearest
  return RoundWide(a.negative, a.exponent + 1, sum);
}

Extended ExtendedSubtract(Extended a, Extended b) {
  b.negative = !b.negative;
  return ExtendedAdd(a, b);
}

Extended ExtendedMultiply(Extended a, Extended b) {
  bool negative = a.negative != b.negative;
  if (a.significand == 0 || b.significand == 0) return {negative, 0, 0};
  // The product's bit 127 is worth 2^(a.exponent + b.exponent + 1).
  return RoundWide(negative, a.exponent + b.exponent + 1, MultiplyWide(a.significand, b.significand));
}

Extended ExtendedDivide(Extended dividend, Extended divisor) {
  bool negative = dividend.negative != divisor.negative;
  if (dividend.significand == 0) return {negative, 0, 0};
  // The significands' quotient n / d lies in [1/2, 2): its 64 leading bits
  // are floor(n * 2^63 / d) when n >= d, and floor(n * 2^64 / d), one place
  // lower, when not. Either way the dividend's upper word is below d.
  std::uint64_t n = dividend.significand, d = divisor.significand;
  int exponent = dividend.exponent - divisor.exponent;
  Wide scaled = {n >> 1, n << 63};
  if (n < d) {
    --exponent;
    scaled = {n, 0};
  }
  std::uint64_t rest;
  std::uint64_t quotient = DivideWide(scaled, d, rest);
  // The next bit is whether 2 rest >= d, found without forming 2 rest, which
  // may not fit. Something remains after that bit whenever the rest is not
  // 0: 2 rest = d would make twice the scaled dividend, a multiple of 2^64,
  // an odd number times d, and so d a multiple of 2^64.
  bool roundBit = rest >= d - rest;
  bool sticky = rest != 0;
  return RoundWide(negative, exponent, {quotient, (roundBit ? kTopBit : 0) | sticky});
}

float ExtendedToFloat(Extended value) {
  std::uint64_t magnitude = RoundedMagnitudeBits(value, 23, -126);
  return CopyBits<float>(static_cast<std::uint32_t>(magnitude | (value.negative ? 0x80000000u : 0)));
}

double ExtendedToDouble(Extended value) {
  std::uint64_t magnitude = RoundedMagnitudeBits(value, 52, -1022);
  return CopyBits<double>(magnitude | (value.negative ? kTopBit : 0));
}

float ProductSumNearFloatMidpoint(double p, double q, double s) {
  // The exact error of s = p + q (TwoSum, Knuth).
  double qPart = s - p;
  double e = (p - (s - qPart)) + (q - qPart);
  if (e == 0) return static_cast<float>(s);  // s is exact: rounding it once is all the x87 does too
  if (IsBelowFloatNormals(s)) return ExtendedToFloat(ExtendedAdd(ExtendedFromDouble(p), ExtendedFromDouble(q)));
  if (!HasFloatMidpointBits(s)) return static_cast<float>(s);
  // s is a float midpoint: see the header for why this is the x87's result.
  double halfGridStep = std::ldexp(1.0, std::ilogb(s) - 64);
  if (std::fabs(e) <= halfGridStep) return static_cast<float>(s);
  return static_cast<float>(std::nextafter(s, e > 0 ? HUGE_VAL : -HUGE_VAL));
}

void TurnNearFloatMidpoint(float& x, float& y, float sn, float cs) {
  float oldX = x;
  x = ProductDifferenceToFloat(oldX, cs, y, sn);
  y = ProductSumToFloat(oldX, sn, y, cs);
}
