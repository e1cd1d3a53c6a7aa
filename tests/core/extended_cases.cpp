#include "tests/core/extended_cases.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kSwirlMaxDegrees = 27;

Extended E(float value) { return ExtendedFromFloat(value); }

}  // namespace

bool FactorsSuitTurnToFloats(Turn t) {
  auto suits = [](float factor) { return factor == 0 || std::fabs(factor) >= 0x1p-7f; };
  return suits(t.sn) && suits(t.cs);
}

float SoftTurnX(Turn t) {
  return ExtendedToFloat(ExtendedSubtract(ExtendedMultiply(E(t.x), E(t.cs)), ExtendedMultiply(E(t.y), E(t.sn))));
}
float SoftTurnY(Turn t) {
  return ExtendedToFloat(ExtendedAdd(ExtendedMultiply(E(t.x), E(t.sn)), ExtendedMultiply(E(t.y), E(t.cs))));
}

float DoubleTurnX(Turn t) {
  return static_cast<float>(static_cast<double>(t.x) * t.cs - static_cast<double>(t.y) * t.sn);
}
float DoubleTurnY(Turn t) {
  return static_cast<float>(static_cast<double>(t.x) * t.sn + static_cast<double>(t.y) * t.cs);
}

double SoftSwirlAngle(int degrees, bool withFactor) {
  Extended angle = ExtendedFromInt(degrees);
  if (withFactor) angle = ExtendedMultiply(angle, ExtendedFromDouble(0.93));
  return ExtendedToDouble(ExtendedDivide(ExtendedMultiply(angle, ExtendedFromDouble(kPi)), ExtendedFromFloat(180.0f)));
}

float SoftSwirlSine(int degrees) { return static_cast<float>(std::sin(SoftSwirlAngle(degrees, true))); }
float SoftSwirlCosine(int degrees) { return static_cast<float>(std::cos(SoftSwirlAngle(degrees, false))); }

float SoftReturnStep(int home, float position, int centre) {
  Extended way = ExtendedSubtract(ExtendedSubtract(E(static_cast<float>(home)), E(position)), ExtendedFromInt(centre));
  return ExtendedToFloat(ExtendedDivide(way, ExtendedFromInt(800)));
}

float DoubleReturnStep(int home, float position, int centre) {
  return static_cast<float>((static_cast<double>(static_cast<float>(home)) - position - centre) / 800);
}

#if EXTENDED_HAVE_X87
// Written as effect.cpp writes them, with long double the x87's format.
float X87TurnX(Turn t) {
  return static_cast<float>(static_cast<long double>(t.x) * t.cs - static_cast<long double>(t.y) * t.sn);
}
float X87TurnY(Turn t) {
  return static_cast<float>(static_cast<long double>(t.x) * t.sn + static_cast<long double>(t.y) * t.cs);
}

__extension__ typedef __float128 Quad;
float QuadTurnX(Turn t) { return static_cast<float>(static_cast<Quad>(t.x) * t.cs - static_cast<Quad>(t.y) * t.sn); }
float QuadTurnY(Turn t) { return static_cast<float>(static_cast<Quad>(t.x) * t.sn + static_cast<Quad>(t.y) * t.cs); }

double X87SwirlAngle(int degrees, bool withFactor) {
  long double angle = static_cast<long double>(degrees);
  if (withFactor) angle = angle * static_cast<long double>(0.93);
  return static_cast<double>(angle * static_cast<long double>(kPi) / static_cast<long double>(180.0f));
}

float X87ReturnStep(int home, float position, int centre) {
  return static_cast<float>((static_cast<long double>(static_cast<float>(home)) - position - centre) / 800);
}
#endif

std::uint64_t NextRandom(Random& random) {
  std::uint64_t z = (random.state += 0x9E3779B97F4A7C15);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
  return z ^ (z >> 31);
}

namespace {

// A whole number in [low, high].
int Between(Random& random, int low, int high) {
  return low + static_cast<int>(NextRandom(random) % static_cast<std::uint64_t>(high - low + 1));
}

// std::bit_width's type differs between standard libraries.
int BitWidth(std::uint64_t value) { return static_cast<int>(std::bit_width(value)); }

bool Coin(Random& random) { return (NextRandom(random) & 1) != 0; }

// significand * 2^exponent; exact while the significand has at most 24
// bits and the exponent keeps it at or above the subnormals' last bit.
float Magnitude(std::uint64_t significand, int exponent) {
  return std::ldexp(static_cast<float>(significand), exponent);
}

// The sign is drawn after whatever the argument drew: a function's
// arguments are evaluated in no set order, so each call here draws from
// the sequence at most once in its arguments, and every compiler makes the
// same inputs.
float Signed(Random& random, float magnitude) { return Coin(random) ? -magnitude : magnitude; }

// A random 24-bit significand, leading bit set.
std::uint64_t FullSignificand(Random& random) { return (NextRandom(random) >> 40) | (std::uint64_t{1} << 23); }

// A float of magnitude in [2^low, 2^(high+1)), any sign, its 23 bits below the leading one random.
float RandomFloat(Random& random, int low, int high) {
  std::uint64_t significand = FullSignificand(random);
  return Signed(random, Magnitude(significand, Between(random, low, high) - 23));
}

struct TurnFactors {
  float sn, cs;
};

// The factors of every angle the swirl draws, as the program computes them.
const TurnFactors* SwirlFactors() {
  static const auto* factors = [] {
    static TurnFactors table[kSwirlMaxDegrees + 1];
    for (int r = 0; r <= kSwirlMaxDegrees; ++r) table[r] = {SoftSwirlSine(r), SoftSwirlCosine(r)};
    return table;
  }();
  return factors;
}

// Places products a*b and c*d in a turn: as the new x's (x*cs - y*sn) or
// the new y's (x*sn + y*cs) products, in either order of each pair.
Turn PlaceProducts(Random& random, float a, float b, float c, float d) {
  if (Coin(random)) std::swap(a, b);
  if (Coin(random)) std::swap(c, d);
  if (Coin(random)) {
    std::swap(a, c);
    std::swap(b, d);
  }
  if (Coin(random)) return {a, -c, d, b};  // new x = a*b - (-c)*d
  return {a, c, b, d};                     // new y = a*b + c*d
}

// A product of two floats of magnitude near 2^scale: exactly a power of
// two, one random significand or two, or a power of two times 1 ± 2^-23.
std::pair<float, float> ProductNear(Random& random, int scale) {
  int split = scale / 2 + Between(random, -12, 12);
  switch (Between(random, 0, 3)) {
    case 0: return {Signed(random, Magnitude(1, split)), Signed(random, Magnitude(1, scale - split))};
    case 1:
      return {Signed(random, Magnitude(FullSignificand(random), split - 23)),
              Signed(random, Magnitude(1, scale - split))};
    case 2:
      return {Signed(random, Magnitude(FullSignificand(random), split - 23)),
              Signed(random, Magnitude(FullSignificand(random), scale - split - 23))};
    default: {
      std::uint64_t nearPower = Coin(random) ? (1u << 23) + 1 : (1u << 24) - 1;  // 2^23 (1 + 2^-23), 2^24 (1 - 2^-24)
      return {Signed(random, Magnitude(nearPower, split - 23)), Signed(random, Magnitude(1, scale - split))};
    }
  }
}

// c*d at a log-uniform distance from h = 2^(midpointExponent - 64), the
// 64-bit grid's half-step at the midpoint a*b: from 2^-12 h to 2^12 h.
std::pair<float, float> TinyTermNearHalfStep(Random& random, int midpointExponent) {
  int scale = midpointExponent - 64 + (Coin(random) ? 0 : Between(random, -12, 12));
  return ProductNear(random, scale);
}

// a*b = k * n * 2^exponent with k and n odd and k * n of 25 bits: a float
// midpoint, a of few significant bits; then a tiny c*d.
Turn MidpointProductTurn(Random& random) {
  int k = 2 * Between(random, 1, 15) + 1;  // 3, 5, ..., 31
  int lowN = ((1 << 24) + k - 1) / k, highN = std::min((1 << 25) / k, (1 << 24) - 1);
  int n = Between(random, lowN, highN) | 1;
  if (static_cast<std::int64_t>(k) * n >= (std::int64_t{1} << 25)) n -= 2;
  int midpointExponent = Between(random, -20, 10);  // of a*b's leading bit
  int splitA = Between(random, -10, 6);
  float a = Signed(random, Magnitude(static_cast<std::uint64_t>(k), splitA));
  float b = Signed(random, Magnitude(static_cast<std::uint64_t>(n), midpointExponent - 24 - splitA));
  auto [c, d] = TinyTermNearHalfStep(random, midpointExponent);
  return PlaceProducts(random, a, b, c, d);
}

// Sums below FLT_MIN: a*b an odd multiple of 2^-150 below 2^-126 (a
// midpoint of the subnormal grid, 2^-150 itself among them) with a tiny
// c*d, or any products that small, or subnormal positions.
Turn SubnormalTurn(Random& random) {
  switch (Between(random, 0, 2)) {
    case 0: {
      std::uint64_t k = static_cast<std::uint64_t>(Between(random, 0, 15)) * 2 + 1;
      std::uint64_t n = Coin(random) ? 1 : (NextRandom(random) % ((std::uint64_t{1} << 24) / k)) | 1;
      int split = Between(random, -20, 20);
      float a = Signed(random, Magnitude(k, -75 + split)), b = Signed(random, Magnitude(n, -75 - split));
      auto [c, d] = TinyTermNearHalfStep(random, BitWidth(k * n) - 1 - 150);
      return PlaceProducts(random, a, b, c, d);
    }
    case 1: {
      auto [a, b] = ProductNear(random, Between(random, -155, -120));
      auto [c, d] = ProductNear(random, Between(random, -155, -120));
      return PlaceProducts(random, a, b, c, d);
    }
    default: {
      const TurnFactors& f = SwirlFactors()[Between(random, 0, kSwirlMaxDegrees)];
      float x = Signed(random, Magnitude(NextRandom(random) >> 41, -149));  // subnormal or zero
      float y =
          Coin(random) ? Signed(random, Magnitude(NextRandom(random) >> 41, -149)) : RandomFloat(random, -130, -110);
      return {x, y, f.sn, f.cs};
    }
  }
}

// The odd integer and the power of two whose product is a positive float.
struct OddParts {
  std::uint64_t odd;
  int exponent;
};
OddParts OddPartsOf(float value) {
  std::uint32_t bits = CopyBits<std::uint32_t>(value);
  std::uint64_t significand = (bits & 0x7FFFFF) | 0x800000;  // the factors are normal
  int exponent = static_cast<int>(bits >> 23) - 150;
  int zeros = std::countr_zero(significand);
  return {significand >> zeros, exponent + zeros};
}

// The inverse of an odd number modulo 2^64 (Newton: each step doubles the
// bits that are right, from the 3 that odd * odd = 1 mod 8 gives).
std::uint64_t InverseModulo2To64(std::uint64_t odd) {
  std::uint64_t inverse = odd;
  for (int i = 0; i < 5; ++i) inverse *= 2 - odd * inverse;
  return inverse;
}

// Real factors, x and y solved so that x*b ± y*d (b, d: the factors of the
// new x or the new y) has, rounded to double, the bits of a float midpoint,
// and off it a remainder r chosen near the 64-bit half-step: the cases where
// double, quad and the x87 can each part. Then, half the time, y or x one
// or two ulps away.
//
// With x = X 2^ex, y = Y 2^ey, b = B 2^eb, d = D 2^ed (B, D odd) and
// ey + ed = ex + eb - g, the sum is N 2^(ey+ed) with N = X B 2^g + sigma Y D.
// N of L bits is a float midpoint plus r when N = 2^(K-1) + r modulo 2^K,
// K = L - 24: modulo 2^g that fixes Y (Y D = sigma r), then modulo 2^K the
// rest fixes X (X B = (2^(K-1) + r - sigma Y D) / 2^g), for a guessed L that
// the solution must then have.
Turn SolvedNearMidpointTurn(Random& random) {
  const TurnFactors& f = SwirlFactors()[Between(random, 1, kSwirlMaxDegrees)];
  bool newX = Coin(random);  // new x = x*cs - y*sn, new y = x*sn + y*cs
  float b = newX ? f.cs : f.sn, d = newX ? f.sn : f.cs;
  OddParts bParts = OddPartsOf(b), dParts = OddPartsOf(d);
  std::uint64_t B = bParts.odd, D = dParts.odd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    int g = Between(random, 8, 24);
    std::int64_t sigma = Coin(random) ? 1 : -1;
    int L = g + BitWidth(B) + 23 + Between(random, 0, 1);
    int K = L - 24;
    if (L < 55) continue;  // N would be exact in double: no remainder to round
    // r: 1, the half-step h = 2^(L-65) and its neighbours, or any up to
    // half a double ulp (2^(L-54)); either sign.
    std::int64_t r = 1;
    int choice = Between(random, 0, 3);
    if (L >= 65 && choice <= 1) {
      r = (std::int64_t{1} << (L - 65)) + (choice == 0 ? 0 : Between(random, -1, 1));
    } else if (choice == 2) {
      int bits = Between(random, 1, L - 54);
      r = static_cast<std::int64_t>(NextRandom(random) % (std::uint64_t{1} << bits)) + 1;
    }
    if (r == 0) r = 1;
    if (Coin(random)) r = -r;
    std::uint64_t lowMask = (std::uint64_t{1} << g) - 1;
    std::uint64_t Y = (static_cast<std::uint64_t>(sigma * r) * InverseModulo2To64(D)) & lowMask;
    Y += (NextRandom(random) % (std::uint64_t{1} << (24 - g))) << g;
    if (Y == 0) continue;
    std::int64_t rest = (std::int64_t{1} << (K - 1)) + r - sigma * static_cast<std::int64_t>(Y * D);
    int KX = K - g;
    if (KX > 24) continue;
    std::uint64_t X = (static_cast<std::uint64_t>(rest >> g) * InverseModulo2To64(B)) & ((std::uint64_t{1} << KX) - 1);
    if (KX < 24) X += (NextRandom(random) % (std::uint64_t{1} << (24 - KX))) << KX;
    if (X == 0) continue;
    // N's length: its top part, N / 2^g rounded down, is X B + floor(sigma Y D / 2^g).
    std::int64_t top = static_cast<std::int64_t>(X * B) + ((sigma * static_cast<std::int64_t>(Y * D)) >> g);
    if (top < 1 || g + BitWidth(static_cast<std::uint64_t>(top)) != L) continue;
    // And N's last K bits, modulo 2^64: those of 2^(K-1) + r.
    std::uint64_t lastBits = ((X * B) << g) + static_cast<std::uint64_t>(sigma * static_cast<std::int64_t>(Y * D));
    lastBits -= (std::uint64_t{1} << (K - 1)) + static_cast<std::uint64_t>(r);
    if ((lastBits & ((std::uint64_t{1} << K) - 1)) != 0) continue;
    int ex = Between(random, -1, 8) - (BitWidth(X) - 1);
    int ey = ex + bParts.exponent - g - dParts.exponent;
    bool xNegative = Coin(random);
    // new x = x b - y d: sigma = -sign(x) sign(y); new y = x b + y d: sigma = sign(x) sign(y).
    bool yNegative = (sigma < 0) == newX ? xNegative : !xNegative;
    float x = xNegative ? -Magnitude(X, ex) : Magnitude(X, ex), y = yNegative ? -Magnitude(Y, ey) : Magnitude(Y, ey);
    switch (Between(random, 0, 7)) {
      case 0: y = std::nextafter(y, HUGE_VALF); break;
      case 1: y = std::nextafter(y, -HUGE_VALF); break;
      case 2: y = std::nextafter(std::nextafter(y, HUGE_VALF), HUGE_VALF); break;
      case 3: x = std::nextafter(x, Coin(random) ? HUGE_VALF : -HUGE_VALF); break;
      default: break;
    }
    return {x, y, f.sn, f.cs};
  }
  return {RandomFloat(random, -1, 7), RandomFloat(random, -1, 6), f.sn, f.cs};
}

Turn RealisticRandomTurn(Random& random) {
  const TurnFactors& f = SwirlFactors()[Between(random, 0, kSwirlMaxDegrees)];
  float x = RandomFloat(random, -12, 7), y = RandomFloat(random, -12, 6);
  switch (Between(random, 0, 15)) {
    case 0: x = Coin(random) ? 0.0f : -0.0f; break;
    case 1: y = Coin(random) ? 0.0f : -0.0f; break;
    case 2:  // a captured pixel's start: whole numbers
      x = static_cast<float>(Between(random, -160, 159));
      y = static_cast<float>(Between(random, -100, 99));
      break;
    default: break;
  }
  return {x, y, f.sn, f.cs};
}

Turn RandomBitsTurn(Random& random) {
  return {RandomFloat(random, -40, 20), RandomFloat(random, -40, 20), RandomFloat(random, -40, 20),
          RandomFloat(random, -40, 20)};
}

}  // namespace

Turn MakeTurn(Random& random, TurnKind kind) {
  switch (kind) {
    case kMidpointProduct: return MidpointProductTurn(random);
    case kSolvedNearMidpoint: return SolvedNearMidpointTurn(random);
    case kSubnormalResult: return SubnormalTurn(random);
    case kRealisticRandom: return RealisticRandomTurn(random);
    default: return RandomBitsTurn(random);
  }
}

Turn MakeMixedTurn(Random& random) {
  // Tenths: 3 midpoint products, 3 solved, 1 subnormal, 2 realistic, 1 random bits.
  static constexpr TurnKind kMix[10] = {kMidpointProduct,    kMidpointProduct,    kMidpointProduct, kSolvedNearMidpoint,
                                        kSolvedNearMidpoint, kSolvedNearMidpoint, kSubnormalResult, kRealisticRandom,
                                        kRealisticRandom,    kRandomBits};
  return MakeTurn(random, kMix[NextRandom(random) % 10]);
}
