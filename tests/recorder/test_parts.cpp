// The recorder's parts on small made-up runs: fixed-rate sampling along the
// timeline, frame names, the options' checks, and the progress line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "core/frame.h"
#include "core/timeline.h"
#include "formats/frame_sampler.h"
#include "recorder/plan.h"
#include "recorder/progress.h"

namespace {

// ---- sampling ----

struct Step {
  // True makes the step a wait of ms milliseconds; false presents the next frame, and ms is then
  // ignored.
  bool pause;
  unsigned ms;  // for a pause
};

// What the sampler handed to Collect. The two vectors grow together, so index i in both is the
// same output frame.
struct Emitted {
  std::vector<long> n;
  std::vector<unsigned char> firstByte;  // which presented frame it was
};

// The sampler's emit callback: context is the Emitted that Sample was given. Only the first byte
// of the pixels is kept, as it is enough to tell which frame was picked.
void Collect(void* context, long n, const unsigned char* pixels, const DacPalette&) {
  auto* e = static_cast<Emitted*>(context);
  e->n.push_back(n);
  e->firstByte.push_back(pixels[0]);
}

// Frame k carries k in its first byte. Returns the run's end time.
double Sample(const std::vector<Step>& steps, double fps, Emitted& emitted) {
  auto sampler = std::make_unique<FrameSampler>();
  sampler->fps = fps;
  sampler->context = &emitted;
  sampler->emit = Collect;
  static DacPalette palette{};
  unsigned char frame[kScreenSize] = {};
  for (const Step& s : steps) {
    if (s.pause) {
      SamplerPause(*sampler, s.ms);
    } else {
      SamplerFrame(*sampler, frame, palette);
      // Raised only after the frame is handed over, so the first one carries 0. The byte wraps
      // after 255, so a longer run cannot tell its frames apart by it alone.
      ++frame[0];
    }
  }
  return SamplerFinish(*sampler);
}

// The frame on screen at time t, worked out from scratch: the last one
// presented at or before t.
std::vector<int> OnScreenAt(const std::vector<Step>& steps, double fps, double& end) {
  // Start time in seconds of each presented frame, never decreasing, which lets the search below
  // stop at the first later start.
  std::vector<double> shown;
  double clock = 0;
  bool paused = false;
  for (const Step& s : steps) {
    if (s.pause) {
      clock += s.ms / 1000.0;
      paused = true;
    } else {
      // A frame with no pause after it lasts one refresh. One followed by pauses lasts just their
      // sum: frame, 500 ms, frame puts the second at 0.5 s, not at 0.5 s plus a refresh.
      if (!shown.empty() && !paused) clock += 1 / kVgaRefreshHz;
      shown.push_back(clock);
      paused = false;
    }
  }
  // The last frame follows the same rule: its pauses are already in the clock, otherwise it gets
  // one refresh. A run without steps ends at 0.
  end = paused ? clock : clock + (shown.empty() ? 0 : 1 / kVgaRefreshHz);
  std::vector<int> picks;
  // The end itself is excluded: a run of 1.0 s at 2 fps is sampled at 0 and 0.5 s only. The small
  // slack keeps rounding from adding a sample at the very end.
  for (long n = 0; static_cast<double>(n) / fps < end - 1e-12; ++n) {
    int k = 0;
    // Here the slack works the other way, so that a frame starting exactly at the sample time
    // counts as already shown despite rounding.
    while (k + 1 < static_cast<int>(shown.size()) &&
           shown[static_cast<std::size_t>(k + 1)] <= static_cast<double>(n) / fps + 1e-12)
      ++k;
    picks.push_back(k);
  }
  return picks;
}

TEST(FrameSampler, EachOutputFrameIsTheFrameOnScreenAtItsTime) {
  // A fixed seed gives the same runs every time, so a failing fps and trial can be repeated.
  std::mt19937 random(7);
  for (double fps : {35.0, 70.0, 50.0, 24.0, 10.0, 100.0}) {
    for (int trial = 0; trial < 20; ++trial) {
      std::vector<Step> steps;
      int count = 1 + static_cast<int>(random() % 200);
      for (int i = 0; i < count; ++i) {
        steps.push_back({false, 0});
        // About one frame in five is held for 10 to 99 ms. Each pause comes after a frame, so no
        // run starts with one.
        if (random() % 5 == 0) steps.push_back({true, 10 + static_cast<unsigned>(random() % 90)});
      }
      double expectedEnd = 0;
      std::vector<int> expected = OnScreenAt(steps, fps, expectedEnd);
      Emitted emitted;
      double end = Sample(steps, fps, emitted);
      EXPECT_NEAR(end, expectedEnd, 1e-9);
      // The sizes must match before the loop below, which indexes both emitted vectors by the
      // expected count.
      ASSERT_EQ(emitted.n.size(), expected.size()) << "fps " << fps << " trial " << trial;
      for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(emitted.n[i], static_cast<long>(i));
        EXPECT_EQ(emitted.firstByte[i], expected[i] & 0xFF) << "output frame " << i;
      }
    }
  }
}

TEST(FrameSampler, AFrameStartingExactlyAtASampleTimeIsTheOneShown) {
  // Frame 1 appears at exactly 0.5 s, which is output frame 1 at 2 fps.
  Emitted emitted;
  double end = Sample({{false, 0}, {true, 500}, {false, 0}, {true, 500}}, 2, emitted);
  EXPECT_DOUBLE_EQ(end, 1.0);
  EXPECT_EQ(emitted.firstByte, (std::vector<unsigned char>{0, 1}));
}

TEST(FrameSampler, TheEffectsTimelineLastsAsLongAsTheRun) {
  // 3100 frames of one refresh each, then 50 frames held for 60 ms each, which add 3.0 s.
  std::vector<Step> run(3100, Step{false, 0});
  for (int j = 0; j < 50; ++j) {
    run.push_back({false, 0});
    run.push_back({true, 60});
  }
  Emitted emitted;
  double end = Sample(run, 35, emitted);
  EXPECT_NEAR(end, 3100 / 70.086 + 3.0, 1e-9);
  // Samples lie at n / 35 before the end: about 47.231 s times 35 is 1653.1, so n runs from 0 to
  // 1653, which is 1654 frames.
  EXPECT_EQ(static_cast<long>(emitted.n.size()), static_cast<long>(std::ceil(end * 35)));
}

// ---- frame names ----

TEST(FrameNames, APrintfStyleNumberIsFilledIn) {
  struct Case {
    const char* name;
    long n;
    const char* expected;
  };
  // The width is a minimum: 12345 through %02d keeps all five digits. Without a leading zero the
  // padding is spaces, and %% comes out as a single percent sign.
  for (const Case& c : {Case{"frames/%04d.png", 7, "frames/0007.png"}, Case{"f%d.png", 1234, "f1234.png"},
                        Case{"f%3d.png", 5, "f  5.png"}, Case{"100%%/%02d.png", 3, "100%/03.png"},
                        Case{"f%02d.png", 12345, "f12345.png"}}) {
    FrameNamePattern pattern;
    bool numbered = false;
    ASSERT_TRUE(ParseFrameName(c.name, pattern, numbered)) << c.name;
    EXPECT_TRUE(numbered);
    EXPECT_EQ(FrameName(pattern, c.n), c.expected);
  }
  // Refused are other conversions, a second number, a percent sign with nothing after it, flags
  // such as the minus, and length modifiers.
  for (const char* bad : {"f%s.png", "f%d%d.png", "f%", "f%-4d.png", "f%ld.png", "%x.png"}) {
    FrameNamePattern pattern;
    bool numbered = false;
    EXPECT_FALSE(ParseFrameName(bad, pattern, numbered)) << bad;
  }
  FrameNamePattern pattern;
  // Starts as true so that the check below shows the parser clearing it: a name without a number
  // is accepted, just not numbered.
  bool numbered = true;
  EXPECT_TRUE(ParseFrameName("still.png", pattern, numbered));
  EXPECT_FALSE(numbered);
}

// ---- options ----

TEST(RecordPlanning, TheFormatFollowsTheNameUnlessNamed) {
  // An empty format and a frame of -1 mean that the option was not given.
  struct Case {
    const char* output;
    const char* format;
    long frame;
    RecordFormat expected;
    const char* container;
    double fps;
  };
  // A named format wins over the extension, as a.gif with rgb24 shows. For video the name can
  // still choose the container: a.mkv with mp4 becomes matroska, while a.avi falls back to mp4.
  for (const Case& c :
       {Case{"a.gif", "", -1, RecordFormat::kGif, "", 35}, Case{"A.GIF", "", -1, RecordFormat::kGif, "", 35},
        Case{"a.png", "", 3, RecordFormat::kPng, "", 70}, Case{"a.mp4", "", -1, RecordFormat::kVideo, "mp4", 70},
        Case{"a.webm", "", -1, RecordFormat::kVideo, "webm", 70},
        Case{"a.mkv", "mp4", -1, RecordFormat::kVideo, "matroska", 70},
        Case{"a.rgb24", "", -1, RecordFormat::kRgb24, "", 70}, Case{"a.raw", "", -1, RecordFormat::kRaw, "", 70},
        Case{"a.m4v", "", -1, RecordFormat::kVideo, "mp4", 70}, Case{"a.rgb", "", -1, RecordFormat::kRgb24, "", 70},
        Case{"-", "", -1, RecordFormat::kRaw, "", 70}, Case{"/dev/null", "raw", -1, RecordFormat::kRaw, "", 70},
        Case{"a.avi", "mp4", -1, RecordFormat::kVideo, "mp4", 70},
        Case{"a.gif", "rgb24", -1, RecordFormat::kRgb24, "", 70}, Case{"-", "gif", -1, RecordFormat::kGif, "", 35}}) {
    RecordOptions options;
    options.output = c.output;
    options.format = c.format;
    options.frame = c.frame;
    RecordPlan plan;
    std::string error;
    ASSERT_TRUE(PlanRecording(options, plan, error)) << c.output << ": " << error;
    EXPECT_EQ(plan.format, c.expected) << c.output;
    EXPECT_EQ(plan.container, c.container) << c.output;
    // Raw output and single stills are left out, so the fps in those rows is not compared.
    if (c.expected != RecordFormat::kRaw && c.frame < 0) {
      EXPECT_EQ(plan.fps, c.fps) << c.output;
    }
  }
}

TEST(RecordPlanning, OptionsThatDoNotFitTogetherAreUsageErrors) {
  // In fps, frame and loop, -1 means not given, so an fps of 0 is a value that was asked for and
  // must be refused.
  struct Case {
    const char* output;
    const char* format;
    double fps;
    long frame;
    long loop;
  };
  for (const Case& c :
       {Case{"a.gif", "bmp", -1, -1, -1}, Case{"a.gif", "", 51, -1, -1}, Case{"a.gif", "", 0, -1, -1},
        Case{"a.mp4", "", 1001, -1, -1}, Case{"a.raw", "", 10, -1, -1}, Case{"a.png", "", 10, 5, -1},
        Case{"a.png", "", -1, 3150, -1}, Case{"a.gif", "", -1, 5, -1}, Case{"a.raw", "", -1, -1, 2},
        Case{"-", "mp4", -1, -1, -1}, Case{"a.png", "", -1, -1, -1}, Case{"-", "png", -1, -1, -1},
        Case{"f%s.png", "", -1, -1, -1}, Case{"f%04d.png", "", -1, 3, -1},
        // Names that imply no format, without --format.
        Case{"a.webp", "", -1, -1, -1}, Case{"a.avi", "", -1, -1, -1}, Case{"out", "", -1, -1, -1},
        Case{"/dev/null", "", -1, -1, -1}, Case{"a.gif.d/out", "", -1, -1, -1}, Case{"a.gif.", "", -1, -1, -1}}) {
    RecordOptions options;
    options.output = c.output;
    options.format = c.format;
    options.fps = c.fps;
    options.frame = c.frame;
    options.loop = c.loop;
    RecordPlan plan;
    std::string error;
    EXPECT_FALSE(PlanRecording(options, plan, error)) << c.output << " " << c.format;
    EXPECT_FALSE(error.empty());
    // The message has to fit on one line.
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

// ---- progress ----

TEST(ProgressLine, ShowsPercentageFramesAndTimes) {
  // With no frame done there is no pace to estimate from, so the time left is dashes. At 1575 of
  // 3150, half of the 30 cells are filled, and 30 s elapsed gives 30 s left.
  EXPECT_EQ(ProgressLine(0, 3150, 0), "[..............................]   0%  0/3150 frames  0:00 elapsed  --:-- left");
  EXPECT_EQ(ProgressLine(1575, 3150, 30),
            "[###############...............]  50%  1575/3150 frames  0:30 elapsed  0:30 left");
  EXPECT_EQ(ProgressLine(3150, 3150, 75),
            "[##############################] 100%  3150/3150 frames  1:15 elapsed  0:00 left");
}

}  // namespace
