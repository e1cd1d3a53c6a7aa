// The particle loops on AVX2, eight particles at a time. Built with AVX2
// enabled; run only where CpuHasAvx2(). Everything here has internal
// linkage and calls nothing inline from elsewhere, so no copy of a function
// built with AVX2 can stand in for another file's.
//
// Lane j of a vector holds particle i + j. Each particle takes two draws
// per frame in a fixed order, so lane j's draws come from the state after
// 2j draws of the vector's first particle, and every lane moves on 16 draws
// to the next vector: the generator's jumps (random.h) in each lane.
#if defined(__x86_64__)
#if !defined(__AVX2__)
#error "particles_avx2.cpp is built with -mavx2 (core/CMakeLists.txt)"
#endif
#include <immintrin.h>

#include "core/cpu.h"
#include "core/effect/particle_forms.h"
#include "core/effect/phases.h"
#include "core/effect/random.h"
#include "core/effect/wave_frame.h"

namespace {

constexpr int kLanes = 8;

// The generator's jumps from the state before a vector's first particle to
// each lane's first and second draw: 2j + 1 and 2j + 2 draws in lane j.
struct LaneJumps {
  alignas(32) std::uint32_t multiplier[kLanes];
  alignas(32) std::uint32_t increment[kLanes];
};
constexpr LaneJumps MakeLaneJumps(int draw) {
  LaneJumps jumps{};
  for (int j = 0; j < kLanes; ++j) {
    jumps.multiplier[j] = RandJumpOf(2 * j + draw).multiplier;
    jumps.increment[j] = RandJumpOf(2 * j + draw).increment;
  }
  return jumps;
}
constexpr LaneJumps kFirstDraws = MakeLaneJumps(1), kSecondDraws = MakeLaneJumps(2);
constexpr RandJump kNextVector = RandJumpOf(2 * kLanes);

inline __m256i LoadInts(const std::int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline __m256i LoadInts(const std::uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

inline __m256i Jumped(__m256i state, __m256i multiplier, __m256i increment) {
  return _mm256_add_epi32(_mm256_mullo_epi32(state, multiplier), increment);
}

// Each lane's two draws for the vector's particle, and the state before the
// vector, which moves on with them.
struct LaneDraws {
  __m256i first, second;
  std::uint32_t state;
};

inline LaneDraws FirstVectorDraws(std::uint32_t state) {
  __m256i all = _mm256_set1_epi32(static_cast<int>(state));
  return {Jumped(all, LoadInts(kFirstDraws.multiplier), LoadInts(kFirstDraws.increment)),
          Jumped(all, LoadInts(kSecondDraws.multiplier), LoadInts(kSecondDraws.increment)), state};
}

// Every lane 16 draws on, to the next vector's particle.
inline void NextVector(LaneDraws& draws) {
  __m256i multiplier = _mm256_set1_epi32(static_cast<int>(kNextVector.multiplier));
  __m256i increment = _mm256_set1_epi32(static_cast<int>(kNextVector.increment));
  draws.first = Jumped(draws.first, multiplier, increment);
  draws.second = Jumped(draws.second, multiplier, increment);
  draws.state = draws.state * kNextVector.multiplier + kNextVector.increment;
}

// ScaledBelow(RandValue(state), n) in each lane: bits 16 to 30 times n,
// over 32768 (the product is below 2^31, so a shift).
inline __m256i DrawBelow(__m256i state, int n) {
  __m256i value = _mm256_srli_epi32(_mm256_slli_epi32(state, 1), 17);
  return _mm256_srli_epi32(_mm256_mullo_epi32(value, _mm256_set1_epi32(n)), 15);
}

// v / 100 as (v * 5243) >> 19, which holds for every v the swirl's spread
// gives (and up to 43698).
inline __m256i DividedBy100(__m256i v) { return _mm256_srli_epi32(_mm256_mullo_epi32(v, _mm256_set1_epi32(5243)), 19); }
constexpr bool DivisionBy100HoldsBelow(int limit) {
  for (int v = 0; v < limit; ++v)
    if ((v * 5243) >> 19 != v / 100) return false;
  return true;
}
static_assert(DivisionBy100HoldsBelow(35 + 3 * kSwirlFrames));

inline __m256 LoadFloats(const float* p) { return _mm256_loadu_ps(p); }
inline void StoreFloats(float* p, __m256 v) { _mm256_storeu_ps(p, v); }
inline void StoreInts(std::int32_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// The lower and upper four lanes as doubles, and back.
inline __m256d Lower(__m256 v) { return _mm256_cvtps_pd(_mm256_castps256_ps128(v)); }
inline __m256d Upper(__m256 v) { return _mm256_cvtps_pd(_mm256_extractf128_ps(v, 1)); }
inline __m256 ToFloats(__m256d lower, __m256d upper) {
  return _mm256_set_m128(_mm256_cvtpd_ps(upper), _mm256_cvtpd_ps(lower));
}

// Whether a lane of a or b has a float midpoint's bits (HasFloatMidpointBits
// in extended.h): 0 where so. Those 29 bits are all in each double's lower
// 32, which the result holds in some order.
inline __m256i OffFloatMidpoint(__m256d a, __m256d b) {
  __m256i low = _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castpd_ps(a), _mm256_castpd_ps(b), 0x88));
  return _mm256_and_si256(_mm256_xor_si256(low, _mm256_set1_epi32(0x10000000)), _mm256_set1_epi32(0x1FFFFFFF));
}

// TurnToFloats in every lane: plain double arithmetic, exact unless a sum
// sits on a float midpoint. Returns false, leaving x and y as they were,
// when one does in any lane; the scalar turn then takes the vector.
inline bool TurnLanes(__m256& x, __m256& y, __m256 sn, __m256 cs) {
  __m256d xLow = Lower(x), xHigh = Upper(x), yLow = Lower(y), yHigh = Upper(y);
  __m256d snLow = Lower(sn), snHigh = Upper(sn), csLow = Lower(cs), csHigh = Upper(cs);
  __m256d newXLow = _mm256_sub_pd(_mm256_mul_pd(xLow, csLow), _mm256_mul_pd(yLow, snLow));
  __m256d newXHigh = _mm256_sub_pd(_mm256_mul_pd(xHigh, csHigh), _mm256_mul_pd(yHigh, snHigh));
  __m256d newYLow = _mm256_add_pd(_mm256_mul_pd(xLow, snLow), _mm256_mul_pd(yLow, csLow));
  __m256d newYHigh = _mm256_add_pd(_mm256_mul_pd(xHigh, snHigh), _mm256_mul_pd(yHigh, csHigh));
  __m256i onMidpoint = _mm256_or_si256(_mm256_cmpeq_epi32(OffFloatMidpoint(newXLow, newXHigh), _mm256_setzero_si256()),
                                       _mm256_cmpeq_epi32(OffFloatMidpoint(newYLow, newYHigh), _mm256_setzero_si256()));
  if (!_mm256_testz_si256(onMidpoint, onMidpoint)) return false;
  x = ToFloats(newXLow, newXHigh);
  y = ToFloats(newYLow, newYHigh);
  return true;
}

// The whole turn of eight particles, the rare ones by the scalar turn
// (which takes its slow path only for a particle whose sum is on a
// midpoint).
inline void Turn(__m256& x, __m256& y, __m256 sn, __m256 cs) {
  if (TurnLanes(x, y, sn, cs)) return;
  alignas(32) float xs[kLanes], ys[kLanes], sines[kLanes], cosines[kLanes];
  StoreFloats(xs, x);
  StoreFloats(ys, y);
  StoreFloats(sines, sn);
  StoreFloats(cosines, cs);
  TurnParticlesScalar(xs, ys, sines, cosines, kLanes);
  x = LoadFloats(xs);
  y = LoadFloats(ys);
}

// Where each lane's particle is drawn in waveFrame: pixel (row, column) is
// at (row + column) * 224 + row.
inline __m256i WaveIndices(__m256 x, __m256 y) {
  __m256i column = _mm256_add_epi32(_mm256_cvttps_epi32(x), _mm256_set1_epi32(160));
  __m256i row = _mm256_add_epi32(_mm256_cvttps_epi32(y), _mm256_set1_epi32(100));
  __m256i step = _mm256_add_epi32(row, column);
  return _mm256_add_epi32(_mm256_mullo_epi32(step, _mm256_set1_epi32(kWaveLanes)), row);
}

// The same where `shown` is set, and elsewhere kWaveDiscard.
inline __m256i WaveIndices(__m256 x, __m256 y, __m256 shown) {
  return _mm256_blendv_epi8(_mm256_set1_epi32(kWaveDiscard), WaveIndices(x, y), _mm256_castps_si256(shown));
}

// Where the particles of the last two vectors are drawn and in what
// colour. AVX2 has no scattered store, so each vector's particles are drawn
// one by one, in their order, so that of two on one pixel the later one
// shows as in the literal loop; and one vector late, so that the byte
// stores go on while the next vector is worked out.
struct Plots {
  alignas(32) std::int32_t at[2][kLanes];
  alignas(32) std::int32_t colour[2][kLanes];
  int listed = 0;
};

inline void Draw(const Plots& plots, int slot) {
#pragma GCC unroll 8
  for (int j = 0; j < kLanes; ++j) waveFrame[plots.at[slot][j]] = static_cast<unsigned char>(plots.colour[slot][j]);
}

// Lists a vector's particles and draws the vector's before.
inline void List(Plots& plots, __m256i indices, __m256i colours) {
  int slot = plots.listed % 2;
  StoreInts(plots.at[slot], indices);
  StoreInts(plots.colour[slot], colours);
  if (plots.listed > 0) Draw(plots, 1 - slot);
  ++plots.listed;
}

inline void DrawLast(const Plots& plots) {
  if (plots.listed > 0) Draw(plots, (plots.listed - 1) % 2);
}

inline __m256 Between(__m256 v, float low, float high) {
  return _mm256_and_ps(_mm256_cmp_ps(v, _mm256_set1_ps(low), _CMP_GE_OQ),
                       _mm256_cmp_ps(v, _mm256_set1_ps(high), _CMP_LE_OQ));
}

inline __m256 Inside(__m256 v, float low, float high) {
  return _mm256_and_ps(_mm256_cmp_ps(v, _mm256_set1_ps(low), _CMP_GT_OQ),
                       _mm256_cmp_ps(v, _mm256_set1_ps(high), _CMP_LT_OQ));
}

inline int WholeVectors(int first, int count) { return first + (count - first) / kLanes * kLanes; }

// table[r] in each lane: a permute within each eighth of the table that the
// frame's angles reach (kEighths of them: 1, 2 or all 4), then the eighth
// chosen by bits 3 and 4 of r.
template <int kEighths> inline __m256 Lookup(const float* table, __m256i r) {
  static_assert(kTurnFactorEntries == 32);
  __m256 first = _mm256_permutevar8x32_ps(_mm256_load_ps(table), r);
  if constexpr (kEighths == 1) return first;
  __m256 bit3 = _mm256_castsi256_ps(_mm256_slli_epi32(r, 28));
  __m256 lower = _mm256_blendv_ps(first, _mm256_permutevar8x32_ps(_mm256_load_ps(table + 8), r), bit3);
  if constexpr (kEighths == 2) return lower;
  __m256 upper = _mm256_blendv_ps(_mm256_permutevar8x32_ps(_mm256_load_ps(table + 16), r),
                                  _mm256_permutevar8x32_ps(_mm256_load_ps(table + 24), r), bit3);
  return _mm256_blendv_ps(lower, upper, _mm256_castsi256_ps(_mm256_slli_epi32(r, 27)));
}

template <int kEighths>
void SwirlVectors(ParticleLanes& p, int first, int end, int spread, const TurnFactorTable& factors, LaneDraws& draws) {
  Plots plots;
  for (int i = first; i < end; i += kLanes, NextVector(draws)) {
    // The angle's draw, then the colour's.
    __m256i r = DividedBy100(DrawBelow(draws.first, spread));
    __m256 sn = Lookup<kEighths>(factors.sn, r), cs = Lookup<kEighths>(factors.cs, r);
    __m256 x = LoadFloats(p.x + i), y = LoadFloats(p.y + i);
    Turn(x, y, sn, cs);
    StoreFloats(p.x + i, x);
    StoreFloats(p.y + i, y);
    __m256 shown = _mm256_and_ps(Between(x, -160, 159), Between(y, -100, 99));
    List(plots, WaveIndices(x, y, shown), LoadInts(p.c + i));
    StoreInts(p.c + i, _mm256_add_epi32(_mm256_set1_epi32(200), DrawBelow(draws.second, 56)));
  }
  DrawLast(plots);
}

std::uint32_t SwirlParticles(ParticleLanes& p, int first, int count, int spread, const TurnFactorTable& factors,
                             std::uint32_t state) {
  int end = WholeVectors(first, count);
  LaneDraws draws = FirstVectorDraws(state);
  int largestAngle = (spread - 1) / 100;  // ScaledBelow gives at most spread - 1
  if (largestAngle < 8) {
    SwirlVectors<1>(p, first, end, spread, factors, draws);
  } else if (largestAngle < 16) {
    SwirlVectors<2>(p, first, end, spread, factors, draws);
  } else {
    SwirlVectors<4>(p, first, end, spread, factors, draws);
  }
  return SwirlParticlesScalar(p, end, count, spread, factors, draws.state);
}

std::uint32_t ScatterParticles(ParticleLanes& p, int first, int count, std::uint32_t state) {
  int end = WholeVectors(first, count);
  LaneDraws draws = FirstVectorDraws(state);
  Plots plots;
  const __m256i two = _mm256_set1_epi32(2), zero = _mm256_setzero_si256();
  for (int i = first; i < end; i += kLanes, NextVector(draws)) {
    // The step in x is drawn first, then the one in y.
    __m256 stepX = _mm256_cvtepi32_ps(_mm256_sub_epi32(DrawBelow(draws.first, 5), two));
    __m256 stepY = _mm256_cvtepi32_ps(_mm256_sub_epi32(DrawBelow(draws.second, 5), two));
    __m256 x = _mm256_add_ps(LoadFloats(p.x + i), stepX);
    __m256 y = _mm256_add_ps(LoadFloats(p.y + i), stepY);
    // Outside the window, open at all four edges, a particle starts again
    // from the centre.
    __m256 inside = _mm256_and_ps(Inside(x, -160, 159), Inside(y, -100, 99));
    x = _mm256_and_ps(inside, x);
    y = _mm256_and_ps(inside, y);
    __m256i ttl = LoadInts(p.ttl + i), c = LoadInts(p.c + i);
    __m256i waiting = _mm256_cmpgt_epi32(ttl, zero);  // all ones where so, which is -1
    __m256i fading = _mm256_andnot_si256(waiting, _mm256_cmpgt_epi32(c, zero));
    c = _mm256_add_epi32(c, fading);
    StoreFloats(p.x + i, x);
    StoreFloats(p.y + i, y);
    StoreInts(p.c + i, c);
    StoreInts(p.ttl + i, _mm256_add_epi32(ttl, waiting));
    List(plots, WaveIndices(x, y), c);
  }
  DrawLast(plots);
  return ScatterParticlesScalar(p, end, count, draws.state);
}

void ReturnParticles(ParticleLanes& p, int first, int count, bool brighten) {
  int end = WholeVectors(first, count);
  Plots plots;
  for (int i = first; i < end; i += kLanes) {
    __m256 x = _mm256_add_ps(LoadFloats(p.x + i), LoadFloats(p.dx + i));
    __m256 y = _mm256_add_ps(LoadFloats(p.y + i), LoadFloats(p.dy + i));
    __m256i c = LoadInts(p.c + i);
    if (brighten) c = _mm256_sub_epi32(c, _mm256_cmpgt_epi32(LoadInts(p.ttl + i), c));
    StoreFloats(p.x + i, x);
    StoreFloats(p.y + i, y);
    StoreInts(p.c + i, c);
    // |(int)x| < 159 is -159 < x < 159, with no conversion out of range.
    List(plots, WaveIndices(x, y, _mm256_and_ps(Inside(x, -159, 159), Inside(y, -99, 99))), c);
  }
  DrawLast(plots);
  ReturnParticlesScalar(p, end, count, brighten);
}

void TurnParticles(float* x, float* y, const float* sn, const float* cs, int count) {
  int end = WholeVectors(0, count);
  for (int i = 0; i < end; i += kLanes) {
    __m256 newX = LoadFloats(x + i), newY = LoadFloats(y + i);
    Turn(newX, newY, LoadFloats(sn + i), LoadFloats(cs + i));
    StoreFloats(x + i, newX);
    StoreFloats(y + i, newY);
  }
  TurnParticlesScalar(x + end, y + end, sn + end, cs + end, count - end);
}

}  // namespace

constinit const ParticleForm kAvx2ParticleForm = {"avx2",          SwirlParticles, ScatterParticles,
                                                  ReturnParticles, TurnParticles,  CpuHasAvx2};
#endif
