// The player's processor path over a whole run: each frame's changed
// spans found and the sharp-bilinear scale redone for them, at a few
// window sizes.
#pragma once

#include "bench/gif_encoders.h"

void RegisterFrameScalerBenchmarks(const SampledFrames& (*run)());
