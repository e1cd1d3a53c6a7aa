/*
 * Words the messages about size budgets and works out the bitrate for each try at a video. No
 * state is kept between calls: the caller passes the last try's bitrate and size back in.
 */
#include "formats/budget.h"

#include <cstdio>

namespace {

// Four significant digits without trailing zeros: 30 gives "30", 23.976 gives "23.98".
std::string Rate(double fps) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", fps);
  return text;
}

// Room for the container's own bytes beside the video's.
constexpr double kVideoShare = 0.97;
constexpr int kVideoTries = 5;
constexpr long kLeastBitsPerSecond = 20000;

// The division drops the remainder, so 150544 reads "150 kbit/s".
std::string Kilobits(long bitsPerSecond) { return std::to_string(bitsPerSecond / 1000) + " kbit/s"; }

}  // namespace

std::string BudgetMegabytes(double bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
  return text;
}

std::string DescribedGifSettings(double askedFps, FrameSize askedSize, const GifSettings& chosen) {
  std::string text = Rate(askedFps);
  if (chosen.fps != askedFps) text += " \u2192 " + Rate(chosen.fps);
  text += " frames per second";
  auto size = [](FrameSize s) { return std::to_string(s.width) + "x" + std::to_string(s.height); };
  // An unchanged size is left out, while the rate is always given.
  if (!(chosen.size == askedSize)) text += ", " + size(askedSize) + " \u2192 " + size(chosen.size);
  text += chosen.lossy > 0 ? ", lossy " + std::to_string(chosen.lossy) : ", lossless";
  return text;
}

std::string NothingFitsLine(std::uint64_t budget, double smallestBytes, const std::string& how) {
  return "no recording of this run fits in " + std::to_string(budget) + " bytes; the smallest it can make is about " +
         BudgetMegabytes(smallestBytes) + " (" + how + ")";
}

// The first try ignores the last two arguments: 1,000,000 bytes over 40 seconds give 194000 bits
// per second. If that makes 1,250,000 bytes, the next try scales by 0.8 and again by 0.97, to
// 150544. Attempts 0 to 4 can return a rate; a later one, or a rate under 20000, returns 0.
double VideoBudgetBitsPerSecond(std::uint64_t budget, double seconds, int attempt, double lastBitsPerSecond,
                                std::uint64_t lastBytes) {
  const double bitsPerSecond =
      attempt == 0 ? static_cast<double>(budget) * 8 * kVideoShare / seconds
                   : lastBitsPerSecond * (static_cast<double>(budget) / static_cast<double>(lastBytes) * kVideoShare);
  return attempt < kVideoTries && bitsPerSecond >= kLeastBitsPerSecond ? bitsPerSecond : 0;
}

std::string VideoChosenLine(long bitsPerSecond, std::uint64_t bytes) {
  return Kilobits(bitsPerSecond) + ": " + BudgetMegabytes(static_cast<double>(bytes));
}

std::string VideoNothingFitsLine(std::uint64_t budget, double seconds) {
  // Estimated from the least rate, not measured: 40 seconds at 20000 bits per second are 100000
  // bytes, "0.1 MB".
  return NothingFitsLine(budget, static_cast<double>(kLeastBitsPerSecond) * seconds / 8, Kilobits(kLeastBitsPerSecond));
}

std::string VideoNothingFitsLine(std::uint64_t budget, std::uint64_t smallestBytes, long bitsPerSecond) {
  return NothingFitsLine(budget, static_cast<double>(smallestBytes), Kilobits(bitsPerSecond));
}
