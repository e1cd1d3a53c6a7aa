// The glow filter's entry points, each taking the widest form that the
// processor runs, and the table of forms.
#include "core/effect/blur_forms.h"
#include "core/effect/effect.h"
#include "core/effect/phases.h"
#include "core/effect/wave_frame.h"

alignas(32) unsigned char waveFrame[kWaveSteps * kWaveLanes];

#if defined(__x86_64__)
bool CpuHasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

std::span<const BlurForm> BlurForms() {
  static const BlurForm forms[] = {
    kScalarBlurForm,
#if defined(__x86_64__)
    kSse2BlurForm,
    kAvx2BlurForm,
#elif defined(__aarch64__)
    kNeonBlurForm,
#elif defined(__wasm_simd128__)
    kSimd128BlurForm,
#endif
  };
  return forms;
}

const BlurForm& FastestBlurForm() {
  static const BlurForm& fastest = WidestAvailable(BlurForms());
  return fastest;
}

// In place: the upper and left neighbours already hold their new values when
// a pixel is computed, so the glow leans down and to the right. The border
// rows and columns are read but never changed.
void Blur() { FastestBlurForm().blur(backBuf, 1); }

void BlurTwice() { FastestBlurForm().blur(backBuf, 2); }

void LoadWaveFrame() { FastestBlurForm().loadWaveFrame(backBuf); }

void FilterWaveFrame(unsigned char* to, int passes, bool clear) {
  FastestBlurForm().filterWaveFrame(to, passes, clear);
}
