// Built with AVX2 enabled; called only when the processor has it.
#include "core/effect/blur_forms.h"
#include "core/effect/effect.h"
#include "core/effect/wavefront.h"

void BlurAvx2(int passes) { BlurAlongWavefront<__m256i>(backBuf, passes); }
void FilterWaveFrameAvx2(unsigned char* to, int passes, bool clear) {
  SweepWavefront<__m256i, true>(nullptr, to, passes, clear);
}
