#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "core/limits.h"
#include "core/timeline.h"
#include "core/vga.h"

TEST(Palette, MatchesTheFireRamp) {
  InitVideo(kGraphicsMode);
  SetPal();
  struct Entry {
    int index, red, green, blue;
  };
  // In each row red is the index divided by 4 and rounded down: 254 gives 63. Rows 130 and 131 pin
  // where green leaves zero.
  const Entry table[] = {{0, 0, 0, 0},     {64, 16, 0, 0},   {127, 31, 0, 0},  {128, 32, 0, 0},
                         {130, 32, 0, 0},  {131, 32, 1, 0},  {160, 40, 12, 0}, {192, 48, 25, 0},
                         {200, 50, 28, 0}, {224, 56, 37, 0}, {254, 63, 49, 0}, {255, 63, 50, 0}};
  for (const Entry& e : table) {
    SCOPED_TRACE(e.index);
    EXPECT_EQ(dac[e.index][0], e.red);
    EXPECT_EQ(dac[e.index][1], e.green);
    EXPECT_EQ(dac[e.index][2], e.blue);
  }
}

TEST(Dac, WriteIndexThenThreeValuesPerEntryWithAutoIncrement) {
  InitVideo(kGraphicsMode);
  PortWrite(kDacWriteIndexPort, 255);
  // Six values make two whole entries: 1, 2, 3 go to index 255 and 4, 5, 70 to the one after it,
  // where 70 is stored as 6.
  const unsigned char values[] = {1, 2, 3, 4, 5, 70};  // 70 keeps its low six bits
  for (unsigned char v : values) PortWrite(kDacDataPort, v);
  EXPECT_EQ(dac[255][0], 1);
  EXPECT_EQ(dac[255][2], 3);
  // The index wraps from 255 to 0.
  EXPECT_EQ(dac[0][0], 4);
  EXPECT_EQ(dac[0][2], 70 & 63);
  // A new write index starts again at red.
  PortWrite(kDacWriteIndexPort, 10);
  PortWrite(kDacDataPort, 9);
  EXPECT_EQ(dac[10][0], 9);
}

TEST(Screen, EveryModeSwitchClearsTheFrame) {
  for (unsigned char mode : {kGraphicsMode, kTextMode}) {
    for (std::size_t i = 0; i < kScreenSize; i += 997) vMem[i] = 255;
    // Steps of 997 need not land on the last byte, so it is dirtied by itself.
    vMem[kScreenSize - 1] = 7;
    InitVideo(mode);
    for (std::size_t i = 0; i < kScreenSize; ++i) ASSERT_EQ(vMem[i], 0) << "byte " << i << " mode " << int{mode};
  }
}

TEST(Console, WritesTheTextAsGivenWithoutALineBreak) {
  testing::internal::CaptureStderr();
  cprintf("100% as %s given");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "100% as %s given");
}

TEST(Dac6To8, EveryIntensityIsTheNearestEightBitValue) {
  // For example 32 * 255 / 63 is 129.52, so 130 is expected.
  for (int v = 0; v < 64; ++v) EXPECT_EQ(Dac6To8(static_cast<unsigned char>(v)), std::lround(v * 255.0 / 63.0)) << v;
  EXPECT_EQ(Dac6To8(63), 255);
}

TEST(Timeline, UnpacedFramesAtTheVgaRateAndPausesInPlaceOfARefresh) {
  Timeline t;
  double times[3102];
  for (int k = 0; k < 3100; ++k) times[k] = TimelineFrame(t);
  EXPECT_DOUBLE_EQ(times[0], 0.0);
  EXPECT_DOUBLE_EQ(times[1], 1 / 70.086);
  EXPECT_DOUBLE_EQ(times[3099], 3099 / 70.086);
  for (int j = 0; j < 50; ++j) {
    double shown = TimelineFrame(t);
    // A pause takes the place of the 1/70.086 s step instead of adding to it, so frame j is j *
    // 0.060 s after the first fade frame.
    EXPECT_NEAR(shown, 3100 / 70.086 + 0.060 * j, 1e-9) << "fade frame " << j;
    TimelinePause(t, 60);
  }
  EXPECT_NEAR(TimelineEnd(t), 3100 / 70.086 + 0.060 * 50, 1e-9);
}

namespace {

// A display that takes `cost` seconds to present a frame, paced through a
// whole run by the timeline and the skip rule as the player and the web page
// pace it: frames wait for their time, a frame whose successor is due is
// skipped, and one that a pause holds is shown before the pause. Each cost
// is under the fade's 60 ms pause, which shows every fade frame.
struct PacedRun {
  long shown = 0;
  double worstLag = 0;  // of a frame's presentation behind its time
  double end = 0;       // when the display is done
  double runEnd = 0;    // the timeline's end
};

PacedRun PlayPaced(double cost) {
  PacedRun run;
  Timeline t;
  double now = 0;
  auto present = [&](double due) {
    now = std::max(now, due);
    run.worstLag = std::max(run.worstLag, now - due);
    now += cost;
    ++run.shown;
  };
  for (int frame = 0; frame < kEffectFrames; ++frame) {
    double due = TimelineFrame(t);
    bool skipped = SuccessorAlreadyDue(due, now);
    if (!skipped) present(due);
    if (frame >= kFadeStart) {
      if (skipped) present(now);
      TimelinePause(t, kFadePauseMs);
      now = std::max(now, TimelineEnd(t));
    }
  }
  run.runEnd = TimelineEnd(t);
  run.end = std::max(now, run.runEnd);
  return run;
}

TEST(Timeline, ADisplayThatFallsBehindSkipsFramesAndKeepsTheRunsLength) {
  struct Case {
    const char* name;
    double cost;
  };
  const Case cases[] = {
      {"quicker than a refresh", 0.4 * kRefreshSeconds},
      {"one and a half refreshes", 1.5 * kRefreshSeconds},
      {"four refreshes", 4 * kRefreshSeconds},
      {"two and a half refreshes", 2.5 * kRefreshSeconds},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PacedRun run = PlayPaced(c.cost);
    EXPECT_LT(run.worstLag, kRefreshSeconds);
    EXPECT_LE(run.end, run.runEnd + c.cost + 1e-9);
    if (c.cost < kRefreshSeconds) {
      EXPECT_EQ(run.shown, kEffectFrames);
    }
    // Busy all the time it can be: the unpaced part shows a frame per
    // presentation, less one refresh for each frame that waits for its time.
    double unpaced = kFadeStart * kRefreshSeconds;
    EXPECT_GE(run.shown, static_cast<long>(unpaced / (c.cost + kRefreshSeconds)));
  }
}

}  // namespace
