// Fixed-rate sampling of the presented frames along the shared timeline:
// output frame n is whichever frame is on screen at from + n / fps, for
// every n before `to`, so that a recording lasts exactly as long as that
// stretch of the run does in a window.
#pragma once

#include <limits>

#include "core/frame.h"
#include "core/limits.h"
#include "core/timeline.h"

struct FrameSampler {
  double fps = 70;
  double from = 0;                                      // seconds on the run's clock
  double to = std::numeric_limits<double>::infinity();  // the same; infinity for the run's end
  void* context = nullptr;
  // Called once per output frame, in order, n counting from 0.
  void (*emit)(void* context, long n, const unsigned char* pixels, const DacPalette& palette) = nullptr;

  Timeline timeline;
  long emitted = 0;
  bool holding = false;   // a presented frame waits to learn how long it stays
  bool complete = false;  // a frame came at or after `to`: nothing more is emitted
  unsigned char held[kScreenSize];
  DacPalette heldPalette;
};

// How many output frames start before the given time: the n with n / fps < seconds.
long FramesBefore(double seconds, double fps);

// A presented frame. Returns false once the sampler is complete.
bool SamplerFrame(FrameSampler& sampler, const unsigned char* pixels, const DacPalette& palette);
void SamplerPause(FrameSampler& sampler, unsigned ms);
// The run is over: emits what the last frame still covers. Returns the
// recording's length in seconds, from `from` to `to` or the run's end.
double SamplerFinish(FrameSampler& sampler);

// When the run's parts start on its clock, by name, and when it ends. The
// frames before the fade follow each other at the refresh; the fade's each
// stay kFadePauseMs.
struct RunMoment {
  const char* name;
  double seconds;
};
constexpr RunMoment kRunMoments[] = {
    {"swirl", TimelineSeconds(kSwirlStart, 0)},
    {"scatter", TimelineSeconds(kScatterStart, 0)},
    {"return", TimelineSeconds(kReturnStart, 0)},
    {"fade", TimelineSeconds(kFadeStart, 0)},
    {"end", TimelineSeconds(kFadeStart, kFadeFrames* kFadePauseMs)},
};
constexpr double kRunSeconds = kRunMoments[4].seconds;
