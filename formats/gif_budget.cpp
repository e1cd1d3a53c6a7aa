/*
 * Predicts the size of a GIF under each of many settings from a sample of its frames, and uses
 * that to meet a byte budget. GifBudgetSettings lists the candidates, and EstimateGifBytes does a
 * single run that feeds one sampler per frame rate, compressing the sampled frames once for each
 * setting of that rate. MakeGifWithinBudget then attempts the first candidate predicted to fit and
 * moves down the list while the result is too large. Settings and estimates are matched by
 * position, so both must keep the same order.
 */
#include "formats/gif_budget.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <future>
#include <memory>

#include "formats/frame_sampler.h"
#include "formats/gif_blocks.h"
#include "formats/near_colours.h"

namespace {

constexpr int kLossiest = 64;
constexpr int kLossySteps[] = {4, 6, 8, 10, 12, 14, 16, 20, 24, 28, 32, 40, 48, kLossiest};
// Frames a second that browsers show as given: delays of whole
// centiseconds, none under kGifShortestDelayCs.
constexpr double kSlowerRates[] = {25, 20, 100.0 / 6, 100.0 / 7, 12.5, 100.0 / 9, 10};

// Smaller 4:3 sizes tried, largest first, down to the smallest shown.
constexpr FrameSize kSmallerSizes[] = {{1280, 960}, {960, 720}, {640, 480}, kSmallestShownSize};

// The frames of one rate: its sampler and the frame before the one it emits.
struct RateSampling {
  FrameSampler sampler;
  std::vector<std::size_t> settings;  // the settings at this rate
  std::shared_ptr<const GifPicture> before;
  struct Estimating* estimating = nullptr;
};

// What the rates share during the run. Tasks on the workers hold a reference to it: they add to
// sampledBytes, hence atomic, and read scales, complete before the run starts. It must outlive
// them.
struct Estimating {
  const std::vector<GifSettings>* settings;
  std::vector<std::unique_ptr<RateSampling>> rates;
  std::vector<std::shared_ptr<const NearColours>> near;   // per setting, for `nearFor`
  std::vector<std::shared_ptr<const FrameScale>> scales;  // per setting
  DistinctColours nearFor{};
  DistinctColours firstColours{};
  bool anyFrame = false;
  DacPalette lastPalette{};
  DistinctColours lastColours{};
  bool anyPalette = false;
  std::vector<std::atomic<long>> sampledBytes;
  std::vector<long> sampled, emitted;
  GifWorkers workers;
  std::deque<std::future<void>> inFlight;
};

// Merging equal colours is repeated only when the palette differs from the last one seen,
// whichever rate asked for it.
std::shared_ptr<GifPicture> PictureOf(Estimating& e, const unsigned char* pixels, const DacPalette& palette) {
  if (!e.anyPalette || std::memcmp(e.lastPalette, palette, sizeof(DacPalette)) != 0) {
    std::memcpy(e.lastPalette, palette, sizeof(DacPalette));
    e.lastColours = MergeEqualColours(palette);
    e.anyPalette = true;
  }
  auto picture = std::make_shared<GifPicture>();
  picture->colours = e.lastColours;
  for (std::size_t i = 0; i < kScreenSize; ++i) picture->pixels[i] = e.lastColours.indexOf[pixels[i]];
  return picture;
}

void Sample(void* context, long n, const unsigned char* pixels, const DacPalette& palette) {
  auto& rate = *static_cast<RateSampling*>(context);
  Estimating& e = *rate.estimating;
  // Counts unsampled frames too, since the estimate multiplies the mean size by this.
  for (std::size_t s : rate.settings) ++e.emitted[s];
  const bool sampled = n == 0 || n % kGifSampleEvery == 0;
  const bool beforeSampled = (n + 1) % kGifSampleEvery == 0;
  if (!sampled && !beforeSampled) return;
  std::shared_ptr<const GifPicture> after = PictureOf(e, pixels, palette);
  if (!e.anyFrame) {
    e.firstColours = after->colours;
    e.anyFrame = true;
  }
  if (sampled) {
    std::shared_ptr<const GifPicture> before = n == 0 ? nullptr : rate.before;
    // Indices into different colour tables cannot be compared, so the frame is then written whole.
    if (before != nullptr && !SameColours(before->colours, after->colours)) before = nullptr;
    const bool local = !SameColours(after->colours, e.firstColours);
    if (!SameColours(e.nearFor, after->colours)) {
      // Rebuilt for the settings of every rate, since nearFor records one set of colours for them
      // all. Tasks still under way keep the old table through their own shared pointer.
      for (std::size_t s = 0; s < e.settings->size(); ++s) {
        const int lossy = (*e.settings)[s].lossy;
        e.near[s] = lossy > 0 ? std::make_shared<const NearColours>(NearColoursWithin(after->colours, lossy)) : nullptr;
      }
      e.nearFor = after->colours;
    }
    const bool beside = e.workers.run != nullptr && e.workers.threads > 0;
    for (std::size_t s : rate.settings) {
      ++e.sampled[s];
      auto task = std::make_shared<std::packaged_task<void()>>([&e, s, before, after, local, near = e.near[s]] {
        std::vector<unsigned char> bytes;
        // The delay of 3 does not affect the estimate: a delay takes two bytes whatever its value.
        AppendGifFrame(before.get(), *after, local, 3, *e.scales[s], bytes, near.get());
        e.sampledBytes[s] += static_cast<long>(bytes.size());
      });
      e.inFlight.push_back(task->get_future());
      if (beside) {
        e.workers.run(e.workers.context, [task] { (*task)(); });
      } else {
        (*task)();
      }
    }
    // Waits for the oldest tasks so that the pictures they hold do not pile up: with 8 threads at
    // most 32 stay pending after this loop.
    while (e.inFlight.size() > static_cast<std::size_t>(4 * std::max(1, beside ? e.workers.threads : 0))) {
      e.inFlight.front().get();
      e.inFlight.pop_front();
    }
  }
  rate.before = after;
}

void TakeFrame(void* context, const unsigned char* pixels, const DacPalette& palette) {
  for (auto& rate : static_cast<Estimating*>(context)->rates) SamplerFrame(rate->sampler, pixels, palette);
}

void TakePause(void* context, unsigned ms) {
  for (auto& rate : static_cast<Estimating*>(context)->rates) SamplerPause(rate->sampler, ms);
}

}  // namespace

// Each stage keeps what the one before gave up: first more loss, then smaller sizes at kLossiest,
// then slower rates at the smallest size reached. From 1280x960 the next size is 960x720, as an
// equal width is skipped.
std::vector<GifSettings> GifBudgetSettings(double fps, FrameSize size) {
  std::vector<GifSettings> settings = {{fps, 0, size}};
  for (int lossy : kLossySteps) settings.push_back({fps, lossy, size});
  FrameSize smallest = size;
  if (size.width * 3 == size.height * 4) {  // a shown size, not the stored one
    for (FrameSize smaller : kSmallerSizes) {
      if (smaller.width >= smallest.width) continue;
      settings.push_back({fps, kLossiest, smaller});
      smallest = smaller;
    }
  }
  for (double slower : kSlowerRates)
    if (slower < fps) settings.push_back({slower, kLossiest, smallest});
  return settings;
}

bool EstimateGifBytes(const HeadlessRunner& run, double from, double to, const std::vector<GifSettings>& settings,
                      GifWorkers workers, std::vector<double>& bytes) {
  auto estimating = std::make_unique<Estimating>();
  Estimating& e = *estimating;
  e.settings = &settings;
  e.workers = workers;
  e.near.resize(settings.size());
  for (const GifSettings& setting : settings) {
    std::shared_ptr<const FrameScale> scale;
    for (std::size_t s = 0; s < e.scales.size(); ++s)
      if (settings[s].size == setting.size) scale = e.scales[s];
    if (scale == nullptr) {
      auto made = std::make_shared<FrameScale>();
      MakeFrameScale(setting.size, *made);
      scale = made;
    }
    e.scales.push_back(scale);
  }
  e.sampledBytes = std::vector<std::atomic<long>>(settings.size());
  e.sampled.assign(settings.size(), 0);
  e.emitted.assign(settings.size(), 0);
  for (std::size_t s = 0; s < settings.size(); ++s) {
    RateSampling* rate = nullptr;
    for (auto& existing : e.rates)
      if (existing->sampler.fps == settings[s].fps) rate = existing.get();
    if (rate == nullptr) {
      // Allocated singly, because the sampler's context points at it and must stay valid while the
      // list grows.
      e.rates.push_back(std::make_unique<RateSampling>());
      rate = e.rates.back().get();
      rate->sampler.fps = settings[s].fps;
      rate->sampler.from = from;
      rate->sampler.to = to;
      rate->sampler.context = rate;
      rate->sampler.emit = Sample;
      rate->estimating = &e;
    }
    rate->settings.push_back(s);
  }
  FrameSink sink;
  sink.context = &e;
  sink.frame = TakeFrame;
  sink.pause = TakePause;
  const int status = run(sink);
  // Finishing may emit the last held frames and so start more tasks; only then are all waited for,
  // even after a failed run, as they use e.
  for (auto& rate : e.rates) SamplerFinish(rate->sampler);
  for (auto& done : e.inFlight) done.get();
  if (status != 0) return false;
  bytes.assign(settings.size(), 0);
  for (std::size_t s = 0; s < settings.size(); ++s) {
    // The header with its colour table, and every frame at the sampled ones' mean.
    const double mean = static_cast<double>(e.sampledBytes[s]) / static_cast<double>(std::max(1L, e.sampled[s]));
    // With 30 frames sampled at 1,500,000 bytes in all and 300 emitted, this is 1024 + 50,000 *
    // 300.
    bytes[s] = 1024 + mean * static_cast<double>(e.emitted[s]);
  }
  return true;
}

std::optional<GifSettings> ChooseGifSettings(const std::vector<GifSettings>& settings, const std::vector<double>& bytes,
                                             double budget, std::size_t first, std::size_t& index) {
  const double room = budget * (1 - kGifEstimateMargin);
  for (std::size_t i = first; i < settings.size(); ++i) {
    if (bytes[i] > room) continue;
    index = i;
    GifSettings chosen = settings[i];
    // Aims between two lossy steps by a straight line. If loss 16 gives 10 MB, 20 gives 8 MB and
    // there is room for 9, it picks 18. With i > first the step before was just found too large,
    // so the result is always above its loss.
    if (i > first && settings[i - 1].fps == chosen.fps && settings[i - 1].size == chosen.size &&
        settings[i - 1].lossy > 0) {
      const double over = bytes[i - 1] - room, span = bytes[i - 1] - bytes[i];
      const int from = settings[i - 1].lossy, to = chosen.lossy;
      if (span > 0) chosen.lossy = std::min(to, from + static_cast<int>(std::ceil((to - from) * over / span)));
    }
    return chosen;
  }
  return std::nullopt;
}

// Ends because each attempt over budget moves on: if 18, picked between 16 and 20, is too large,
// 20 itself is tried, since a search starting at that step does not interpolate, and after it the
// search starts at the next setting.
GifBudgetOutcome MakeGifWithinBudget(const std::vector<GifSettings>& settings, const std::vector<double>& bytes,
                                     double budget, const std::function<GifTry(const GifSettings&)>& attempt) {
  std::size_t first = 0;
  while (true) {
    std::size_t index = 0;
    const std::optional<GifSettings> chosen = ChooseGifSettings(settings, bytes, budget, first, index);
    if (!chosen) return {GifBudgetOutcome::kNothingFits, {}};
    switch (attempt(*chosen)) {
      case GifTry::kWithin: return {GifBudgetOutcome::kMade, *chosen};
      case GifTry::kFailed: return {GifBudgetOutcome::kFailed, *chosen};
      case GifTry::kOverBudget: break;
    }
    // An estimate that fell short: the setting's own step, or the next one.
    first = chosen->lossy == settings[index].lossy ? index + 1 : index;
  }
}
