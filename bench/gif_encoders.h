// The GIF writer against a plain use of giflib (all 256 palette entries,
// 8-bit codes, every changed rectangle with the pixels that stayed
// transparent), on the same frames: those a recording at 35 frames
// per second takes from a run. And gifsicle -O3 on the writer's file, for the
// smallest size known to be lossless.
#pragma once

#include <string>
#include <vector>

#include "core/frame.h"

struct SampledFrames {
  std::vector<std::vector<unsigned char>> pixels;
  std::vector<long> startCs;
  long endCs = 0;
  DacPalette palette;
};

// The frames of the effect that runs next (through the headless display),
// as a GIF recording samples them.
SampledFrames SampleNextRun(void (*run)());

// Each writes the frames as a GIF file; false when it could not.
bool WriteWithGiflib(const SampledFrames& frames, const std::string& path);
bool WriteWithGifWriter(const SampledFrames& frames, const std::string& path);

// gifsicle -O3 (and `extra`, such as "--lossy=40") of `in` into `out`;
// false when gifsicle is missing or fails.
bool RunGifsicle(const std::string& in, const std::string& out, const std::string& extra = "");
