// Collects what the headless display is given: every presented frame (or a
// hash of them all), every pause, and whatever a test looks at per frame.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/frame.h"
#include "core/headless.h"
#include "tests/support/hash.h"

struct FrameRecorder {
  bool keepFrames = true;
  std::vector<std::vector<unsigned char>> frames;
  std::vector<unsigned> pauses;
  long frameCount = 0;
  std::uint64_t hash = kFnvOffset;  // FNV-1a over every frame
  std::function<void(long frame)> onFrame;
  std::function<void(long frame)> onPause;  // the frame the pause follows

  FrameRecorder() {
    FrameSink sink;
    sink.context = this;
    sink.frame = [](void* context, const unsigned char* pixels, const DacPalette&) {
      static_cast<FrameRecorder*>(context)->Take(pixels);
    };
    sink.pause = [](void* context, unsigned ms) {
      auto* recorder = static_cast<FrameRecorder*>(context);
      recorder->pauses.push_back(ms);
      if (recorder->onPause) recorder->onPause(recorder->frameCount - 1);
    };
    UseHeadlessDisplay(sink);
  }
  ~FrameRecorder() { UseHeadlessDisplay(FrameSink{}); }
  FrameRecorder(const FrameRecorder&) = delete;
  FrameRecorder& operator=(const FrameRecorder&) = delete;

  void Take(const unsigned char* pixels) {
    hash = Fnv1a(pixels, kScreenSize, hash);
    if (keepFrames) frames.emplace_back(pixels, pixels + kScreenSize);
    if (onFrame) onFrame(frameCount);
    ++frameCount;
  }
};

inline unsigned char Pixel(const std::vector<unsigned char>& frame, int row, int column) {
  return frame[static_cast<std::size_t>(row * kScreenWidth + column)];
}

inline bool AllBlack(const std::vector<unsigned char>& frame) {
  for (unsigned char v : frame)
    if (v != 0) return false;
  return true;
}
