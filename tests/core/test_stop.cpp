// A run that its back end stops: asked at frame N, from the frame or from
// the pause after it, the back end gets frames 0 to N exactly as a whole
// run gives them (and frame N's pause), in both forms of the effect; the
// run sequence then returns as after a whole run, and the next run is
// whole again.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/backend.h"
#include "core/bitmap.h"
#include "core/effect/effect.h"
#include "core/effect/literal.h"
#include "core/effect/random.h"
#include "core/limits.h"
#include "core/run.h"
#include "core/vga.h"
#include "tests/support/bmp_writer.h"
#include "tests/support/frame_recorder.h"

namespace {

enum class AskIn { kNothing, kFrame, kPause };

struct Trace {
  unsigned char result = 0;
  std::vector<std::uint64_t> hashAfterFrame;
  std::vector<unsigned> pauses;
};

// Shows the picture as the run sequence does, then runs one form of the
// effect, asking for the stop in frame stopAt's call or in the pause after it.
Trace RunForm(const std::vector<unsigned char>& picture, unsigned char (*effect)(), AskIn ask, long stopAt) {
  Trace trace;
  FrameRecorder recorder;
  recorder.keepFrames = false;
  recorder.onFrame = [&](long frame) {
    trace.hashAfterFrame.push_back(recorder.hash);
    if (ask == AskIn::kFrame && frame == stopAt) StopRun();
  };
  recorder.onPause = [&](long frame) {
    if (ask == AskIn::kPause && frame == stopAt) StopRun();
  };
  SeedRand(41);
  InitVideo(kGraphicsMode);
  SetPal();
  EXPECT_EQ(ShowBmpBytes(picture.data(), picture.size()), 1);
  trace.result = effect();
  trace.pauses = recorder.pauses;
  return trace;
}

struct Form {
  const char* name;
  unsigned char (*effect)();
};
const Form kForms[] = {{"fast", Effect}, {"literal", EffectLiteral}};

struct StopCase {
  const char* name;
  AskIn ask;
  long frame;
};
const StopCase kStops[] = {
    {"the first frame", AskIn::kFrame, 0},
    {"a swirl frame", AskIn::kFrame, 417},
    {"the swirl's last frame", AskIn::kFrame, kScatterStart - 1},
    {"the scatter's first frame", AskIn::kFrame, kScatterStart},
    {"a return frame", AskIn::kFrame, kReturnStart + 123},
    {"the fade's first frame", AskIn::kFrame, kFadeStart},
    {"a fade frame's pause", AskIn::kPause, kFadeStart + 20},
    {"the last frame", AskIn::kFrame, kEffectFrames - 1},
    {"the last frame's pause", AskIn::kPause, kEffectFrames - 1},
};

TEST(StoppedRun, TheBackEndGetsTheFramesUpToTheStopExactlyAsAWholeRunGivesThem) {
  std::vector<unsigned char> picture = RandomPointsBmp(300, 4).Bytes();
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    Trace whole = RunForm(picture, form.effect, AskIn::kNothing, -1);
    ASSERT_EQ(whole.hashAfterFrame.size(), static_cast<std::size_t>(kEffectFrames));
    for (const StopCase& stop : kStops) {
      SCOPED_TRACE(stop.name);
      Trace stopped = RunForm(picture, form.effect, stop.ask, stop.frame);
      auto shown = static_cast<std::size_t>(stop.frame + 1);
      EXPECT_EQ(stopped.result, 1);
      ASSERT_EQ(stopped.hashAfterFrame.size(), shown);
      EXPECT_TRUE(std::equal(stopped.hashAfterFrame.begin(), stopped.hashAfterFrame.end(),
                             whole.hashAfterFrame.begin()));
      long pauses = stop.frame >= kFadeStart ? stop.frame - kFadeStart + 1 : 0;
      EXPECT_EQ(stopped.pauses, std::vector<unsigned>(whole.pauses.begin(), whole.pauses.begin() + pauses));
      EXPECT_TRUE(RunStopped());
    }
  }
}

// The run sequence with a back end that stops it: the status of an effect
// that ran, text mode, and a next run as whole as the first one alone.
TEST(StoppedRun, TheRunSequenceReturnsAndTheNextRunIsWhole) {
  std::vector<unsigned char> picture = RandomPointsBmp(300, 8).Bytes();
  FrameRecorder alone;
  alone.keepFrames = false;
  ASSERT_EQ(RunEmbersOnBytes(picture.data(), picture.size(), 5), 0);
  std::uint64_t wholeHash = alone.hash;

  for (long stopAt : {0L, static_cast<long>(kReturnStart)}) {
    FrameRecorder stopped;
    stopped.keepFrames = false;
    stopped.onFrame = [&](long frame) {
      if (frame == stopAt) StopRun();
    };
    EXPECT_EQ(RunEmbersOnBytes(picture.data(), picture.size(), 5), 0);
    EXPECT_EQ(stopped.frameCount, stopAt + 1);
    EXPECT_EQ(CurrentVideoMode(), kTextMode);

    FrameRecorder next;
    next.keepFrames = false;
    EXPECT_EQ(RunEmbersOnBytes(picture.data(), picture.size(), 5), 0);
    EXPECT_FALSE(RunStopped());
    EXPECT_EQ(next.frameCount, kEffectFrames);
    EXPECT_EQ(next.hash, wholeHash);
  }
}

// A stop asked while the rejected picture's message waits for a key: the
// rejection's status, text mode, and the next run whole.
TEST(StoppedRun, AStopDuringTheMessagesKeyWaitEndsTheRunAsRejected) {
  static int waits;
  static int framesAfter;
  waits = 0;
  framesAfter = 0;
  UseDisplay({[](unsigned char) {}, [](const unsigned char*, const DacPalette&) { ++framesAfter; },
              [](const char*) {},
              [] {
                ++waits;
                StopRun();
                return 0;
              },
              [](unsigned) {}});
  EXPECT_EQ(RunEmbers("/nonexistent/picture.bmp", 3), 1);
  EXPECT_EQ(waits, 1);
  EXPECT_EQ(CurrentVideoMode(), kTextMode);
  std::vector<unsigned char> picture = RandomPointsBmp(50, 2).Bytes();
  EXPECT_EQ(RunEmbersOnBytes(picture.data(), picture.size(), 3), 0);
  EXPECT_EQ(framesAfter, kEffectFrames);
  UseHeadlessDisplay(FrameSink{});
}

}  // namespace
