// The glow filter's entry points, each taking the widest vector form that
// the processor has.
#include "core/effect/blur_forms.h"
#include "core/effect/effect.h"
#include "core/effect/phases.h"
#include "core/effect/wave_frame.h"
#include "core/effect/wavefront.h"

alignas(32) unsigned char waveFrame[kWaveSteps * kWaveLanes];

void BlurSse2(int passes) { BlurAlongWavefront<__m128i>(backBuf, passes); }
void FilterWaveFrameSse2(unsigned char* to, int passes, bool clear) {
  SweepWavefront<__m128i, true>(nullptr, to, passes, clear);
}

bool CpuHasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

namespace {
void BlurPasses(int passes) {
  if (CpuHasAvx2()) BlurAvx2(passes);
  else BlurSse2(passes);
}
}  // namespace

// In place: the upper and left neighbours already hold their new values when
// a pixel is computed, so the glow leans down and to the right. The border
// rows and columns are read but never changed.
void Blur() { BlurPasses(1); }

void BlurTwice() { BlurPasses(2); }

void LoadWaveFrame() { LoadWholeWaveFrame<__m128i>(backBuf); }

void FilterWaveFrame(unsigned char* to, int passes, bool clear) {
  if (CpuHasAvx2()) FilterWaveFrameAvx2(to, passes, clear);
  else FilterWaveFrameSse2(to, passes, clear);
}
