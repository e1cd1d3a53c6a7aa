#include "recorder/frame_sampler.h"

#include <cmath>
#include <cstring>

namespace {

void EmitHeldUntil(FrameSampler& sampler, double seconds) {
  if (!sampler.holding) return;
  long until = FramesBefore(seconds, sampler.fps);
  for (; sampler.emitted < until; ++sampler.emitted) {
    sampler.emit(sampler.context, sampler.emitted, sampler.held, sampler.heldPalette);
  }
}

}  // namespace

// A frame that starts exactly at n / fps is the one shown there; the small
// allowance keeps rounding from handing that instant to the frame before.
long FramesBefore(double seconds, double fps) {
  double count = std::ceil(seconds * fps - 1e-9);
  return count > 0 ? static_cast<long>(count) : 0;
}

void SamplerFrame(FrameSampler& sampler, const unsigned char* pixels, const DacPalette& palette) {
  double shownAt = TimelineFrame(sampler.timeline);
  EmitHeldUntil(sampler, shownAt);
  std::memcpy(sampler.held, pixels, kScreenSize);
  std::memcpy(sampler.heldPalette, palette, sizeof(DacPalette));
  sampler.holding = true;
}

void SamplerPause(FrameSampler& sampler, unsigned ms) { TimelinePause(sampler.timeline, ms); }

double SamplerFinish(FrameSampler& sampler) {
  double end = TimelineEnd(sampler.timeline);
  EmitHeldUntil(sampler, end);
  sampler.holding = false;
  return end;
}
