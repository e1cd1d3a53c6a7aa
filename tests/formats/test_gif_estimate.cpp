// The size budget's estimate on made-up runs: the same bytes whether its
// frames are compressed on worker threads or on the caller's thread (the
// web page has no threads and must choose as embers-render does), and a
// run that fails gives none.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/frame.h"
#include "formats/gif_budget.h"
#include "formats/worker_threads.h"
#include "tests/support/noise.h"

namespace {

// 400 frames of 10 ms: noise over a still background that grows, with the
// palette changed at frame 250, so that frames differ in size and colours.
int MadeUpRun(const FrameSink& sink) {
  DacPalette palette{};
  for (int i = 0; i < 256; ++i) palette[i][0] = palette[i][1] = static_cast<unsigned char>(i >> 2);
  std::vector<unsigned char> pixels(kScreenSize, 0);
  for (unsigned n = 0; n < 400; ++n) {
    if (n == 250) palette[7][2] = 40;
    const std::vector<unsigned char> noise = NoiseBytes(64 * (n % 50 + 1), n);
    std::memcpy(&pixels[(n * 331) % (kScreenSize - noise.size())], noise.data(), noise.size());
    sink.frame(sink.context, pixels.data(), palette);
    sink.pause(sink.context, 10);
  }
  return 0;
}

void RunOnWorkers(void* context, std::function<void()> task) { static_cast<WorkerThreads*>(context)->Run(task); }

TEST(GifEstimate, TheSameOnWorkerThreadsAsOnTheCallersThread) {
  const std::vector<GifSettings> settings = GifBudgetSettings(35, {640, 480});
  std::vector<double> alone, beside;
  ASSERT_TRUE(EstimateGifBytes(MadeUpRun, 0, 1e9, settings, GifWorkers{}, alone));
  WorkerThreads workers(3);
  ASSERT_TRUE(
      EstimateGifBytes(MadeUpRun, 0, 1e9, settings, GifWorkers{&workers, workers.Count(), RunOnWorkers}, beside));
  ASSERT_EQ(alone.size(), settings.size());
  EXPECT_EQ(alone, beside);
  // Lossier, smaller or slower settings estimate fewer bytes than lossless.
  for (std::size_t s = 1; s < settings.size(); ++s) EXPECT_LT(alone[s], alone[0]) << s;
}

TEST(GifEstimate, ARunThatFailsGivesNone) {
  std::vector<double> bytes;
  EXPECT_FALSE(EstimateGifBytes([](const FrameSink&) { return 1; }, 0, 1e9, GifBudgetSettings(35, {320, 240}),
                                GifWorkers{}, bytes));
}

}  // namespace
