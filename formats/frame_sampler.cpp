/*
 * Turns frames presented at uneven times into a steady rate. A frame is copied and held until the
 * next one's start, or the run's end, tells how many output frames it covers. Frames and pauses
 * must come in the run's order, SamplerFinish last.
 */
#include "formats/frame_sampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

void EmitHeldUntil(FrameSampler& sampler, double seconds) {
  if (!sampler.holding) return;
  long until = FramesBefore(std::min(seconds, sampler.to) - sampler.from, sampler.fps);
  for (; sampler.emitted < until; ++sampler.emitted) {
    sampler.emit(sampler.context, sampler.emitted, sampler.held, sampler.heldPalette);
  }
}

}  // namespace

// A frame that starts exactly at n / fps is the one shown there; the small
// allowance keeps rounding from handing that instant to the frame before.
long FramesBefore(double seconds, double fps) {
  // At 50 frames a second 0.1 s gives 5, frames 0 to 4; frame 5 belongs to what starts there.
  double count = std::ceil(seconds * fps - 1e-9);
  return count > 0 ? static_cast<long>(count) : 0;
}

bool SamplerFrame(FrameSampler& sampler, const unsigned char* pixels, const DacPalette& palette) {
  if (sampler.complete) return false;
  double shownAt = TimelineFrame(sampler.timeline);
  // The old frame goes out before the copy below overwrites it.
  EmitHeldUntil(sampler, shownAt);
  if (shownAt >= sampler.to - 1e-9) {
    sampler.complete = true;
    sampler.holding = false;
    return false;
  }
  std::memcpy(sampler.held, pixels, kScreenSize);
  std::memcpy(sampler.heldPalette, palette, sizeof(DacPalette));
  sampler.holding = true;
  return true;
}

void SamplerPause(FrameSampler& sampler, unsigned ms) { TimelinePause(sampler.timeline, ms); }

double SamplerFinish(FrameSampler& sampler) {
  double end = sampler.complete ? sampler.to : std::min(TimelineEnd(sampler.timeline), sampler.to);
  EmitHeldUntil(sampler, end);
  sampler.holding = false;
  return end - sampler.from;
}
