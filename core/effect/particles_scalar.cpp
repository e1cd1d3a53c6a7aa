// The particle loops in plain C++, for every processor: one particle at a
// time, the generator's state kept in a register and each particle's two
// draws taken from one state.
#include <cstdlib>

#include "core/effect/extended.h"
#include "core/effect/frame_cycle.h"
#include "core/effect/particle_forms.h"
#include "core/effect/random.h"
#include "core/effect/wave_frame.h"

namespace {

void PlotWave(const ParticleLanes& p, int i) {
  waveFrame[PlotIndex(p.x[i], p.y[i], kWaveRowStride, kWaveColumnStride)] = static_cast<unsigned char>(p.c[i]);
}

}  // namespace

std::uint32_t SwirlParticlesScalar(ParticleLanes& p, int first, int count, int spread, const TurnFactorTable& factors,
                                   std::uint32_t state) {
  for (int i = first; i < count; ++i) {
    // The angle's draw, then the colour's; both from the state before them.
    int r = ScaledBelow(RandValue(RandStep(state)), spread) / 100;
    state = RandTwoSteps(state);
    // The swirl's factors are all 0 or at least 2^-7, as TurnToFloats asks.
    TurnToFloats(p.x[i], p.y[i], factors.sn[r], factors.cs[r]);
    if (p.x[i] >= -160 && p.x[i] <= 159 && p.y[i] >= -100 && p.y[i] <= 99) PlotWave(p, i);
    p.c[i] = 200 + ScaledBelow(RandValue(state), 56);
  }
  return state;
}

std::uint32_t ScatterParticlesScalar(ParticleLanes& p, int first, int count, std::uint32_t state) {
  for (int i = first; i < count; ++i) {
    // The step in x is drawn first, then the one in y.
    p.x[i] += static_cast<float>(ScaledBelow(RandValue(RandStep(state)), 5) - 2);
    state = RandTwoSteps(state);
    p.y[i] += static_cast<float>(ScaledBelow(RandValue(state), 5) - 2);
    // The window is open at all four edges here.
    if (p.x[i] <= -160 || p.x[i] >= 159 || p.y[i] <= -100 || p.y[i] >= 99) {
      p.x[i] = 0;
      p.y[i] = 0;
    }
    // Without branches: whether a particle has started to fade is as good
    // as random from one particle to the next.
    bool waiting = p.ttl[i] > 0;
    p.c[i] -= !waiting && p.c[i] > 0;
    p.ttl[i] -= waiting;
    PlotWave(p, i);
  }
  return state;
}

void ReturnParticlesScalar(ParticleLanes& p, int first, int count, bool brighten) {
  for (int i = first; i < count; ++i) {
    p.x[i] += p.dx[i];
    p.y[i] += p.dy[i];
    if (p.c[i] < p.ttl[i] && brighten) ++p.c[i];
    if (std::abs(static_cast<int>(p.x[i])) < 159 && std::abs(static_cast<int>(p.y[i])) < 99) PlotWave(p, i);
  }
}

void TurnParticlesScalar(float* x, float* y, const float* sn, const float* cs, int count) {
  for (int i = 0; i < count; ++i) TurnToFloats(x[i], y[i], sn[i], cs[i]);
}

namespace {

bool Everywhere() { return true; }

}  // namespace

constinit const ParticleForm kScalarParticleForm = {
    "scalar", SwirlParticlesScalar, ScatterParticlesScalar, ReturnParticlesScalar, TurnParticlesScalar, Everywhere};
