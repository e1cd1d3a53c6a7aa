#include "bench/frame_scaler_bench.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "player/frame_scaler.h"

namespace {

std::uint32_t Xrgb(const void*, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return std::uint32_t{r} << 16 | std::uint32_t{g} << 8 | b;
}

// One iteration: every frame of the run scaled in turn into a window of
// the given size, each against the one before, as the player's processor
// path draws them.
void BenchScaleRun(benchmark::State& state, const SampledFrames& (*run)(), PixelSize window) {
  const SampledFrames& frames = run();
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(window.w) * static_cast<std::size_t>(window.h));
  auto scaler = std::make_unique<FrameScaler>();
  OutputBand bands[kScreenHeight];
  long bandsSent = 0;
  for (auto _ : state) {
    FrameScalerLost(*scaler);
    for (const std::vector<unsigned char>& frame : frames.pixels) {
      bandsSent += ScaleFrame(*scaler, frame.data(), frames.palette, false, window, pixels.data(), window.w, nullptr, 1,
                              Xrgb, bands);
      FrameScalerShown(*scaler, frame.data(), frames.palette);
    }
    benchmark::DoNotOptimize(pixels.data());
  }
  state.counters["frames"] = static_cast<double>(frames.pixels.size());
  benchmark::DoNotOptimize(bandsSent);
}

}  // namespace

void RegisterFrameScalerBenchmarks(const SampledFrames& (*run)()) {
  // A whole multiple (spread alone), a blended 1080p window and 4K.
  for (PixelSize window : {PixelSize{1280, 960}, PixelSize{1920, 1080}, PixelSize{3840, 2160}}) {
    std::string name = "ScaleRun/" + std::to_string(window.w) + "x" + std::to_string(window.h);
    benchmark::RegisterBenchmark(name.c_str(), BenchScaleRun, run, window)->Unit(benchmark::kMillisecond);
  }
}
