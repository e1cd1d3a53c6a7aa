// Fixed-rate sampling of the presented frames along the shared timeline:
// output frame n is whichever frame is on screen at n / fps, so a recording
// lasts exactly as long as the run does in a window.
#pragma once

#include "core/frame.h"
#include "core/timeline.h"

struct FrameSampler {
  double fps = 70;
  void* context = nullptr;
  // Called once per output frame, in order, n counting from 0.
  void (*emit)(void* context, long n, const unsigned char* pixels, const DacPalette& palette) = nullptr;

  Timeline timeline;
  long emitted = 0;
  bool holding = false;  // a presented frame waits to learn how long it stays
  unsigned char held[kScreenSize];
  DacPalette heldPalette;
};

// How many output frames start before the given time: the n with n / fps < seconds.
long FramesBefore(double seconds, double fps);

void SamplerFrame(FrameSampler& sampler, const unsigned char* pixels, const DacPalette& palette);
void SamplerPause(FrameSampler& sampler, unsigned ms);
// The run is over: emits what the last frame still covers. Returns the run's length in seconds.
double SamplerFinish(FrameSampler& sampler);
