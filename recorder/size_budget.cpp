/*
 * Makes a GIF or video fit a byte limit by recording it again until a try comes out small enough.
 * The limit travels in the plan; Record discards a file that exceeds it and returns
 * kRecordOverBudget, which here means try again, while any other status ends the search. The GIF
 * path estimates the sizes of its settings before recording, and the video path works out a new
 * bitrate from the try before.
 */
#include "recorder/size_budget.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "cli/quoted_name.h"
#include "core/limits.h"
#include "core/run.h"
#include "core/timeline.h"
#include "formats/budget.h"
#include "formats/gif_budget.h"
#include "formats/worker_threads.h"
#include "recorder/recorder.h"

namespace {

void Say(const RecordOptions& options, const std::string& line) {
  if (!options.quiet) std::fprintf(stderr, "embers-render: %s\n", line.c_str());
}

// Printed even when quiet, unlike Say, because it reports a failure. The fixed 1 keeps
// kRecordOverBudget, which is -1, from leaving as an exit status.
int Unreachable(const RecordOptions& options, const std::string& line) {
  std::fprintf(stderr, "embers-render: %s; nothing was written to %s\n", line.c_str(),
               QuotedName(options.output).c_str());
  return 1;
}

constexpr int kMostEstimateWorkers = 7;

void RunOnWorkers(void* context, std::function<void()> task) {
  static_cast<WorkerThreads*>(context)->Run(std::move(task));
}

// The empty sink is put back because the given one may point at state of the caller's that is gone
// after this returns.
int RunOnHeadlessDisplay(const RecordOptions& options, const FrameSink& sink) {
  UseHeadlessDisplay(sink);
  const int status = options.pictureBytes != nullptr
                         ? RunEmbersOnBytes(options.pictureBytes->data(), options.pictureBytes->size(), options.seed)
                         : RunEmbers(options.picture.c_str(), options.seed);
  UseHeadlessDisplay(FrameSink{});
  return status;
}

int GifWithinBudget(RecordOptions& options, const RecordPlan& plan) {
  const std::vector<GifSettings> settings = GifBudgetSettings(plan.fps, plan.size);
  std::vector<double> estimates;
  bool estimated = false;
  {
    // Scoped so that the pool is gone before Record starts runs of its own.
    WorkerThreads workers(WorkerThreads::Spare(kMostEstimateWorkers));
    estimated = EstimateGifBytes([&](const FrameSink& sink) { return RunOnHeadlessDisplay(options, sink); }, plan.from,
                                 plan.to, settings, GifWorkers{&workers, workers.Count(), RunOnWorkers}, estimates);
  }
  if (!estimated) {
    ReportRefusedPicture(options);
    return 1;
  }
  int status = 1;
  std::uint64_t written = 0;
  const GifBudgetOutcome outcome =
      MakeGifWithinBudget(settings, estimates, static_cast<double>(options.maxSize), [&](const GifSettings& chosen) {
        RecordPlan tried = plan;
        tried.fps = chosen.fps;
        tried.size = chosen.size;
        tried.lossy = chosen.lossy;
        status = Record(options, tried, &written);
        if (status != kRecordOverBudget) return status == 0 ? GifTry::kWithin : GifTry::kFailed;
        // The seed is announced at a run's first frame, so after one try the later ones must not
        // repeat it. This alters RecordWithinBudget's copy, not its caller's options.
        options.announceSeed = false;
        return GifTry::kOverBudget;
      });
  switch (outcome.result) {
    case GifBudgetOutcome::kNothingFits:
      return Unreachable(options, NothingFitsLine(options.maxSize, estimates.back(),
                                                  DescribedGifSettings(plan.fps, plan.size, settings.back())));
    case GifBudgetOutcome::kMade:
      Say(options, DescribedGifSettings(plan.fps, plan.size, outcome.chosen) + ": " +
                       BudgetMegabytes(static_cast<double>(written)));
      break;
    case GifBudgetOutcome::kFailed: break;
  }
  return status;
}

// The recording's length on the run's own clock: the plan's stretch of
// the run (all of it unless --from or --to say otherwise).
double RecordingSeconds(const RecordPlan& plan) { return std::min(plan.to, kRunSeconds) - plan.from; }

int VideoWithinBudget(RecordOptions& options, const RecordPlan& plan) {
  const double seconds = RecordingSeconds(plan);
  double bitsPerSecond = 0;
  std::uint64_t written = 0;
  // The first call gets a rate and size of 0, later ones the last try's rate and the size it came
  // to, which Record hands back even for a file over budget.
  for (int attempt = 0;
       (bitsPerSecond = VideoBudgetBitsPerSecond(options.maxSize, seconds, attempt, bitsPerSecond, written)) > 0;
       ++attempt) {
    RecordPlan tried = plan;
    tried.bitsPerSecond = std::lround(bitsPerSecond);
    const int status = Record(options, tried, &written);
    options.announceSeed = false;
    if (status != kRecordOverBudget) {
      if (status == 0) Say(options, VideoChosenLine(tried.bitsPerSecond, written));
      return status;
    }
  }
  return Unreachable(options, VideoNothingFitsLine(options.maxSize, seconds));
}

}  // namespace

// The limit is inclusive: with 1000000, a file of exactly that size is kept and one of 1000001 is
// dropped. Whatever is not a GIF takes the video path.
int RecordWithinBudget(const RecordOptions& options, const RecordPlan& plan) {
  RecordOptions tries = options;
  RecordPlan limited = plan;
  limited.maxBytes = options.maxSize;
  return plan.format == RecordFormat::kGif ? GifWithinBudget(tries, limited) : VideoWithinBudget(tries, limited);
}
