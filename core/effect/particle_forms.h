// The particle loops' fast forms: one frame of a phase's particles, moved
// and drawn into waveFrame (wave_frame.h) as the literal loops move and draw
// them. A plain scalar form that every compiler builds, and on x86-64 an
// AVX2 form that takes eight particles at a time where the processor has
// it. The fast phases take the widest form that runs (or the one that
// UseParticleForm chose); the tests and the benchmark run each.
#pragma once

#include <cstdint>
#include <span>

#include "core/effect/effect.h"

// The particles, a field to an array, so that a vector holds one field of
// consecutive particles. The phases copy them from pts and pDeltas when
// they start and back when they end.
struct ParticleLanes {
  alignas(32) float x[kMaxParticles];
  alignas(32) float y[kMaxParticles];
  alignas(32) std::int32_t c[kMaxParticles];
  alignas(32) std::int32_t ttl[kMaxParticles];  // Deltas::TTL
  alignas(32) float dx[kMaxParticles];
  alignas(32) float dy[kMaxParticles];
};
static_assert(kMaxParticles % 8 == 0, "whole vectors of eight");

// The swirl's sine and cosine of every whole number of degrees it draws, 0
// to 27, r at [r]; padded with zeros to 32, so that a vector lookup needs no
// bounds.
constexpr int kTurnFactorEntries = 32;
struct TurnFactorTable {
  alignas(32) float sn[kTurnFactorEntries];
  alignas(32) float cs[kTurnFactorEntries];
};

// Each moves particles first to count - 1 for one frame and draws them;
// the draws start from `state` and the state after them is returned.
struct ParticleForm {
  const char* name;
  // The swirl: `spread` is the frame's range of angles in hundredths of a
  // degree.
  std::uint32_t (*swirl)(ParticleLanes& p, int first, int count, int spread, const TurnFactorTable& factors,
                         std::uint32_t state);
  std::uint32_t (*scatter)(ParticleLanes& p, int first, int count, std::uint32_t state);
  // The return, where a particle's colour steps towards its target when
  // `brighten` (every fourth frame).
  void (*back)(ParticleLanes& p, int first, int count, bool brighten);
  // TurnToFloats (extended.h) on each of count particles with factors of its
  // own, as the swirl turns them.
  void (*turn)(float* x, float* y, const float* sn, const float* cs, int count);
  // Whether this processor runs it.
  bool (*available)();
};

// Every form built, narrowest first; the last of them that runs here.
std::span<const ParticleForm> ParticleForms();
const ParticleForm& FastestParticleForm();

// The form the fast phases use: the fastest unless another was chosen.
const ParticleForm& ParticleFormInUse();
void UseParticleForm(const ParticleForm& form);

// The forms themselves, each in a file of its own.
extern const ParticleForm kScalarParticleForm;
#if defined(__x86_64__)
extern const ParticleForm kAvx2ParticleForm;  // available only where the processor has AVX2
#endif

// The scalar form's loops, which the AVX2 form also runs on the particles
// left over after its whole vectors and on a vector with a rare turn.
std::uint32_t SwirlParticlesScalar(ParticleLanes& p, int first, int count, int spread, const TurnFactorTable& factors,
                                   std::uint32_t state);
std::uint32_t ScatterParticlesScalar(ParticleLanes& p, int first, int count, std::uint32_t state);
void ReturnParticlesScalar(ParticleLanes& p, int first, int count, bool brighten);
void TurnParticlesScalar(float* x, float* y, const float* sn, const float* cs, int count);
