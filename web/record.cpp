// The recording module, loaded by the page's worker (record-worker.js) at
// the first recording and never by the page itself: a whole run, unpaced,
// sampled along its timeline at a fixed rate as embers-render samples it,
// into a GIF by the recorder's own encoder (the same bytes as embers-render
// with the same options, within a size budget too, chosen as it chooses),
// or into frames handed one at a time to the page's video encoder. The
// worker hears of each presented frame, to show progress.
#include <emscripten/emscripten.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/backend.h"
#include "core/headless.h"
#include "core/limits.h"
#include "formats/budget.h"
#include "formats/frame_sampler.h"
#include "formats/gif_budget.h"
#include "formats/gif_encoder.h"
#include "formats/palette.h"
#include "formats/scale.h"
#include "web/headless_run.h"

namespace {

// A recording's result: the run's exit status, and a GIF's bytes (valid
// until the next call) or the cause it has none, or a video's frame count.
struct RecordResult {
  std::int32_t status;
  const unsigned char* bytes;
  std::uint32_t size;
  const char* error;
  std::int32_t frames;
  double seconds;      // the run's length on its timeline
  const char* chosen;  // within a budget: what was chosen, as embers-render says it; else null
};

// Each run made for a recording counts its presented frames from 0.
EM_JS(void, RecordPresented, (int frames), { Module.page.presented(frames); });
// A video's frame n, size.width x size.height RGBA pixels; resolves once
// the page's encoder can take another.
EM_ASYNC_JS(void, RecordVideoFrame, (const unsigned char* rgba, int width, int height, int n), {
  await Module.page.videoFrame(new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4), width, height, n);
});

struct Recording {
  FrameSampler sampler;
  long presented = 0;
  // GIF
  GifEncoder gif;
  std::vector<unsigned char> bytes;
  // video
  FrameScale scale;
  std::vector<unsigned char> scaled, rgba;
};

RecordResult result;
std::vector<unsigned char> gifBytes;
std::string gifError, gifChosen, budgetLine;

bool Keep(void* context, const unsigned char* bytes, std::size_t size, std::string&) {
  auto& out = *static_cast<std::vector<unsigned char>*>(context);
  out.insert(out.end(), bytes, bytes + size);
  return true;
}

void GifSample(void* context, long n, const unsigned char* pixels, const DacPalette& palette) {
  auto& r = *static_cast<Recording*>(context);
  GifEncoderAddFrame(r.gif, pixels, palette, GifCentiseconds(static_cast<double>(n) / r.sampler.fps));
}

void VideoSample(void* context, long n, const unsigned char* pixels, const DacPalette& palette) {
  auto& r = *static_cast<Recording*>(context);
  const FrameSize size = r.scale.size;
  ScaleFrame(pixels, r.scale, r.scaled.data());
  const RgbPalette rgb = PaletteToRgb(palette);
  for (std::size_t i = 0; i < r.scaled.size(); ++i) {
    const Rgb& colour = rgb.colours[r.scaled[i]];
    unsigned char* out = &r.rgba[4 * i];
    out[0] = colour.r, out[1] = colour.g, out[2] = colour.b, out[3] = 255;
  }
  RecordVideoFrame(r.rgba.data(), size.width, size.height, static_cast<int>(n));
}

void TakeFrame(void* context, const unsigned char* pixels, const DacPalette& palette) {
  auto& r = *static_cast<Recording*>(context);
  RecordPresented(static_cast<int>(++r.presented));
  if (!SamplerFrame(r.sampler, pixels, palette)) StopRun();  // the stretch is over
}

void TakePause(void* context, unsigned ms) { SamplerPause(static_cast<Recording*>(context)->sampler, ms); }

// The run on the headless display, its frames from `from` to `to` (seconds
// on its clock) sampled at fps into emit.
int RunSampled(Recording& r, const unsigned char* data, std::size_t size, std::uint32_t seed, double fps, double from,
               double to, void (*emit)(void*, long, const unsigned char*, const DacPalette&)) {
  r.sampler.fps = fps;
  r.sampler.from = from;
  r.sampler.to = to;
  r.sampler.context = &r;
  r.sampler.emit = emit;
  FrameSink sink;
  sink.context = &r;
  sink.frame = TakeFrame;
  sink.pause = TakePause;
  return RunHeadless(sink, data, size, seed);
}

// A GIF at one setting into gifBytes (emptied, with the cause in
// gifError, where the encoder failed); the run's exit status.
int RecordGif(const unsigned char* data, std::size_t size, std::uint32_t seed, const GifSettings& setting, int loop,
              double from, double to, Recording& r) {
  gifBytes.clear();
  gifError.clear();
  GifEncoderBegin(r.gif, GifSink{&gifBytes, Keep}, loop, setting.size);
  r.gif.lossy = setting.lossy;
  const int status = RunSampled(r, data, size, seed, setting.fps, from, to, GifSample);
  result.seconds = SamplerFinish(r.sampler);
  if (status == 0 && !GifEncoderFinish(r.gif, GifCentiseconds(result.seconds), gifError)) gifBytes.clear();
  GifEncoderAbandon(r.gif);
  return status;
}

// The presented frames of the budget's estimate, for the progress.
struct CountedRun {
  FrameSink sink;
  long presented = 0;
};

void CountFrame(void* context, const unsigned char* pixels, const DacPalette& palette) {
  auto& run = *static_cast<CountedRun*>(context);
  RecordPresented(static_cast<int>(++run.presented));
  run.sink.frame(run.sink.context, pixels, palette);
}

void CountPause(void* context, unsigned ms) {
  auto& run = *static_cast<CountedRun*>(context);
  run.sink.pause(run.sink.context, ms);
}

// A GIF within maxSize bytes, made as embers-render --max-size makes it:
// the settings' estimates from one run (on this thread; the same as with
// threads), then the best that fits, tried again lower while one comes out
// over. The run's exit status; gifError says why there are no bytes.
int RecordGifWithinBudget(const unsigned char* data, std::size_t size, std::uint32_t seed, const GifSettings& asked,
                          int loop, double from, double to, double maxSize) {
  const std::vector<GifSettings> settings = GifBudgetSettings(asked.fps, asked.size);
  std::vector<double> estimates;
  const auto run = [&](const FrameSink& sink) {
    CountedRun counted{sink};
    FrameSink counting;
    counting.context = &counted;
    counting.frame = CountFrame;
    counting.pause = CountPause;
    return RunHeadless(counting, data, size, seed);
  };
  if (!EstimateGifBytes(run, from, to, settings, GifWorkers{}, estimates)) return 1;
  int status = 0;
  long frames = 0;
  const GifBudgetOutcome outcome = MakeGifWithinBudget(settings, estimates, maxSize, [&](const GifSettings& chosen) {
    auto r = std::make_unique<Recording>();
    status = RecordGif(data, size, seed, chosen, loop, from, to, *r);
    frames = r->sampler.emitted;
    if (status != 0 || gifBytes.empty()) return GifTry::kFailed;
    return static_cast<double>(gifBytes.size()) > maxSize ? GifTry::kOverBudget : GifTry::kWithin;
  });
  result.frames = static_cast<std::int32_t>(frames);
  const auto budget = static_cast<std::uint64_t>(maxSize);
  switch (outcome.result) {
    case GifBudgetOutcome::kNothingFits:
      gifBytes.clear();
      gifError =
          NothingFitsLine(budget, estimates.back(), DescribedGifSettings(asked.fps, asked.size, settings.back()));
      break;
    case GifBudgetOutcome::kMade:
      gifChosen = DescribedGifSettings(asked.fps, asked.size, outcome.chosen) + ": " +
                  BudgetMegabytes(static_cast<double>(gifBytes.size()));
      result.chosen = gifChosen.c_str();
      break;
    case GifBudgetOutcome::kFailed: break;
  }
  return status;
}

}  // namespace

extern "C" {

// How many frames a whole run presents, for the progress.
EMSCRIPTEN_KEEPALIVE int embers_effect_frames() { return kEffectFrames; }

// The GIF embers-render writes for the picture, seed, size (one that
// IsFrameSize accepts), frames a second, loop count, stretch of the run and
// size budget in bytes (--max-size; 0 for none).
EMSCRIPTEN_KEEPALIVE const RecordResult* embers_record_gif(const unsigned char* data, std::size_t size,
                                                           std::uint32_t seed, int width, int height, double fps,
                                                           int loop, double from, double to, double maxSize) {
  result = RecordResult{};
  const GifSettings asked{fps, 0, FrameSize{width, height}};
  if (maxSize > 0) {
    result.status = RecordGifWithinBudget(data, size, seed, asked, loop, from, to, maxSize);
  } else {
    auto r = std::make_unique<Recording>();
    result.status = RecordGif(data, size, seed, asked, loop, from, to, *r);
    result.frames = static_cast<std::int32_t>(r->sampler.emitted);
  }
  result.bytes = gifBytes.data();
  result.size = static_cast<std::uint32_t>(gifBytes.size());
  result.error = gifBytes.empty() ? gifError.c_str() : nullptr;
  return &result;
}

// The bitrate of a video's try number `attempt` (0 first) within maxSize
// bytes over `seconds` of the run, after a try at lastBitsPerSecond that
// came out at lastBytes; 0 once no more tries are made (formats/budget.h).
EMSCRIPTEN_KEEPALIVE double embers_video_budget_bitrate(double maxSize, double seconds, int attempt,
                                                        double lastBitsPerSecond, double lastBytes) {
  return VideoBudgetBitsPerSecond(static_cast<std::uint64_t>(maxSize), seconds, attempt, lastBitsPerSecond,
                                  static_cast<std::uint64_t>(lastBytes));
}

// What a video that fits at bitsPerSecond in `bytes` says. Valid until the
// next call.
EMSCRIPTEN_KEEPALIVE const char* embers_video_budget_chosen(double bitsPerSecond, double bytes) {
  budgetLine = VideoChosenLine(std::lround(bitsPerSecond), static_cast<std::uint64_t>(bytes));
  return budgetLine.c_str();
}

// The line for a video that no try fitted in maxSize bytes: with the
// smallest try made (smallestBytes at bitsPerSecond), since the browser's
// encoders stay above low bitrates, or, where none was made, for `seconds`
// at the least bitrate. Valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* embers_video_budget_unreachable(double maxSize, double seconds, double smallestBytes,
                                                                 double bitsPerSecond) {
  const auto budget = static_cast<std::uint64_t>(maxSize);
  budgetLine = smallestBytes > 0
                   ? VideoNothingFitsLine(budget, static_cast<std::uint64_t>(smallestBytes), std::lround(bitsPerSecond))
                   : VideoNothingFitsLine(budget, seconds);
  return budgetLine.c_str();
}

// Every frame of the run's timeline at fps from `from` to `to`, at a size
// that IsFrameSize accepts, handed to the page's video encoder; called
// through Asyncify (ccall's async), which lets the page's encoder keep pace.
EMSCRIPTEN_KEEPALIVE const RecordResult* embers_record_video(const unsigned char* data, std::size_t size,
                                                             std::uint32_t seed, int width, int height, double fps,
                                                             double from, double to) {
  auto r = std::make_unique<Recording>();
  MakeFrameScale(FrameSize{width, height}, r->scale);
  r->scaled.resize(PixelCount(r->scale.size));
  r->rgba.resize(4 * PixelCount(r->scale.size));
  result = RecordResult{};
  result.status = RunSampled(*r, data, size, seed, fps, from, to, VideoSample);
  result.seconds = SamplerFinish(r->sampler);
  result.frames = static_cast<std::int32_t>(r->sampler.emitted);
  return &result;
}
}
