#include "recorder/size_budget.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/quoted_name.h"
#include "core/limits.h"
#include "core/timeline.h"
#include "recorder/gif_budget.h"
#include "recorder/picture_bytes.h"
#include "recorder/recorder.h"

namespace {

std::string Megabytes(double bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
  return text;
}

std::string Rate(double fps) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", fps);
  return text;
}

// "35 → 20 frames per second, 640x480 → 320x240, lossy 40"
std::string Described(const RecordPlan& asked, const GifSettings& chosen) {
  std::string text = Rate(asked.fps);
  if (chosen.fps != asked.fps) text += " \u2192 " + Rate(chosen.fps);
  text += " frames per second";
  auto size = [](FrameSize s) { return std::to_string(s.width) + "x" + std::to_string(s.height); };
  if (!(chosen.size == asked.size)) text += ", " + size(asked.size) + " \u2192 " + size(chosen.size);
  text += chosen.lossy > 0 ? ", lossy " + std::to_string(chosen.lossy) : ", lossless";
  return text;
}

void Say(const RecordOptions& options, const std::string& line) {
  if (!options.quiet) std::fprintf(stderr, "embers-render: %s\n", line.c_str());
}

int Unreachable(const RecordOptions& options, double smallest, const std::string& how) {
  std::fprintf(stderr,
               "embers-render: no recording of this run fits in %llu bytes; the smallest it can make is about %s "
               "(%s); nothing was written to %s\n",
               static_cast<unsigned long long>(options.maxSize), Megabytes(smallest).c_str(), how.c_str(),
               QuotedName(options.output).c_str());
  return 1;
}

int GifWithinBudget(RecordOptions& options, const RecordPlan& plan) {
  const std::vector<GifSettings> settings = GifBudgetSettings(plan.fps, plan.size);
  std::vector<double> estimates;
  if (!EstimateGifBytes(options, plan, settings, estimates)) {
    ReportRefusedPicture(options);
    return 1;
  }
  const double budget = static_cast<double>(options.maxSize);
  std::size_t first = 0;
  while (true) {
    std::size_t index = 0;
    const std::optional<GifSettings> chosen = ChooseGifSettings(settings, estimates, budget, first, index);
    if (!chosen) return Unreachable(options, estimates.back(), Described(plan, settings.back()));
    RecordPlan tried = plan;
    tried.fps = chosen->fps;
    tried.size = chosen->size;
    tried.lossy = chosen->lossy;
    std::uint64_t written = 0;
    const int status = Record(options, tried, &written);
    if (status != kRecordOverBudget) {
      if (status == 0) Say(options, Described(plan, *chosen) + ": " + Megabytes(static_cast<double>(written)));
      return status;
    }
    options.announceSeed = false;
    // An estimate that fell short: the setting's own step, or the next one.
    first = chosen->lossy == settings[index].lossy ? index + 1 : index;
  }
}

// The recording's length on the run's own clock: the plan's stretch of
// the run (all of it unless --from or --to say otherwise).
double RecordingSeconds(const RecordPlan& plan) { return std::min(plan.to, kRunSeconds) - plan.from; }

// Room for the container's own bytes beside the video's.
constexpr double kVideoShare = 0.97;
constexpr int kVideoTries = 5;
constexpr long kLeastBitsPerSecond = 20000;

int VideoWithinBudget(RecordOptions& options, const RecordPlan& plan) {
  double bitsPerSecond = static_cast<double>(options.maxSize) * 8 * kVideoShare / RecordingSeconds(plan);
  for (int attempt = 0; attempt < kVideoTries && bitsPerSecond >= kLeastBitsPerSecond; ++attempt) {
    RecordPlan tried = plan;
    tried.bitsPerSecond = std::lround(bitsPerSecond);
    std::uint64_t written = 0;
    const int status = Record(options, tried, &written);
    options.announceSeed = false;
    if (status != kRecordOverBudget) {
      if (status == 0) {
        Say(options,
            std::to_string(tried.bitsPerSecond / 1000) + " kbit/s: " + Megabytes(static_cast<double>(written)));
      }
      return status;
    }
    bitsPerSecond *= static_cast<double>(options.maxSize) / static_cast<double>(written) * kVideoShare;
  }
  return Unreachable(options, static_cast<double>(kLeastBitsPerSecond) * RecordingSeconds(plan) / 8,
                     std::to_string(kLeastBitsPerSecond / 1000) + " kbit/s");
}

}  // namespace

int RecordWithinBudget(const RecordOptions& options, const RecordPlan& plan) {
  RecordOptions once = options;
  std::vector<unsigned char> bytes;
  if (options.pictureBytes == nullptr && !IsRegularFile(options.picture)) {
    bytes = ReadAtMost(options.picture, kMostPictureBytes);
    once.pictureBytes = &bytes;
  }
  RecordPlan limited = plan;
  limited.maxBytes = options.maxSize;
  return plan.format == RecordFormat::kGif ? GifWithinBudget(once, limited) : VideoWithinBudget(once, limited);
}
