// The recorder's parts on small made-up runs: fixed-rate sampling along the
// timeline, the GIF writer's cropping, merging and delays, frame names,
// the options' checks, and the progress line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "atomic_file.h"
#include "frame_sampler.h"
#include "gif_writer.h"
#include "progress.h"
#include "recorder.h"
#include "rgb24.h"
#include "test_render_decode.h"
#include "test_render_support.h"

namespace {

// ---- sampling ----

struct Step {
  // False presents the next frame; true leaves the last one on screen for ms.
  bool pause;
  unsigned ms;  // for a pause
};

// The two vectors run in parallel, one entry for each call of Collect.
struct Emitted {
  std::vector<long> n;
  std::vector<unsigned char> firstByte;  // which presented frame it was
};

// The sampler's emit callback; context is the Emitted that Sample was given. It keeps the first
// byte rather than the pointer, so nothing depends on how long the pixels stay valid.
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
  // All black, as these tests look only at pixel bytes and times.
  static DacPalette palette{};
  unsigned char frame[kScreenSize] = {};
  for (const Step& s : steps) {
    if (s.pause) {
      SamplerPause(*sampler, s.ms);
    } else {
      SamplerFrame(*sampler, frame, palette);
      // The buffer changes as soon as SamplerFrame returns, so the sampler must not count on it
      // later. The byte wraps after 255; runs compared frame by frame have at most 200 frames.
      ++frame[0];
    }
  }
  return SamplerFinish(*sampler);
}

// The frame on screen at time t, worked out from scratch: the last one
// presented at or before t.
std::vector<int> OnScreenAt(const std::vector<Step>& steps, double fps, double& end) {
  std::vector<double> shown;
  double clock = 0;
  bool paused = false;
  for (const Step& s : steps) {
    if (s.pause) {
      clock += s.ms / 1000.0;
      paused = true;
    } else {
      // A frame straight after another appears one refresh later, but after a pause it appears the
      // moment the pause ends. So frame, pause of 500 ms, frame gives the times 0 and 0.5.
      if (!shown.empty() && !paused) clock += 1 / kVgaRefreshHz;
      shown.push_back(clock);
      paused = false;
    }
  }
  // A closing pause already sets how long the last frame stays; otherwise it stays for one
  // refresh.
  end = paused ? clock : clock + (shown.empty() ? 0 : 1 / kVgaRefreshHz);
  std::vector<int> picks;
  // The small slack keeps rounding from adding a frame at the very end: a run of 1 s at 2 fps has
  // samples at 0 and 0.5, not at 1.
  for (long n = 0; static_cast<double>(n) / fps < end - 1e-12; ++n) {
    // Moves on while the next frame has started by the sample time, so on a tie the newer frame
    // wins.
    int k = 0;
    while (k + 1 < static_cast<int>(shown.size()) && shown[static_cast<std::size_t>(k + 1)] <= static_cast<double>(n) / fps + 1e-12) ++k;
    picks.push_back(k);
  }
  return picks;
}

TEST(FrameSampler, EachOutputFrameIsTheFrameOnScreenAtItsTime) {
  // A fixed seed, so a failing trial comes back on the next run.
  std::mt19937 random(7);
  // 100 fps is above the display's refresh rate, so frames must repeat; the low rates must skip
  // some.
  for (double fps : {35.0, 70.0, 50.0, 24.0, 10.0, 100.0}) {
    for (int trial = 0; trial < 20; ++trial) {
      std::vector<Step> steps;
      int count = 1 + static_cast<int>(random() % 200);
      for (int i = 0; i < count; ++i) {
        // Each run opens with a frame, so there is a picture on screen at time 0. About one frame
        // in five is then held for 10 to 99 ms.
        steps.push_back({false, 0});
        if (random() % 5 == 0) steps.push_back({true, 10 + static_cast<unsigned>(random() % 90)});
      }
      double expectedEnd = 0;
      std::vector<int> expected = OnScreenAt(steps, fps, expectedEnd);
      Emitted emitted;
      double end = Sample(steps, fps, emitted);
      EXPECT_NEAR(end, expectedEnd, 1e-9);
      // Fatal, because the loop below indexes both lists by the same i.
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
  // Each of the 3100 frames lasts one refresh, and the 50 after them last 60 ms each, their pause
  // replacing the refresh. That makes 3100 / 70.086 + 3.0, about 47.23 s, or 1654 output frames at
  // 35 fps.
  std::vector<Step> run(3100, Step{false, 0});
  for (int j = 0; j < 50; ++j) {
    run.push_back({false, 0});
    run.push_back({true, 60});
  }
  Emitted emitted;
  double end = Sample(run, 35, emitted);
  EXPECT_NEAR(end, 3100 / 70.086 + 3.0, 1e-9);
  EXPECT_EQ(static_cast<long>(emitted.n.size()), static_cast<long>(std::ceil(end * 35)));
}

// ---- GIF ----

struct GifCase : testing::Test {
  // Declared first because path is built from it, and so destroyed last, after the file that lies
  // in it.
  ScratchDir dir;
  DacPalette palette{};
  std::unique_ptr<GifRecording> gif = std::make_unique<GifRecording>();
  AtomicFile file;
  std::string path = dir.File("t.gif");
  void SetUp() override {
    // Red climbs through the 6-bit levels, four indices to a level: index 60 has 15 and index 255
    // has 63. Green and blue stay 0.
    for (int i = 0; i < 256; ++i) palette[i][0] = static_cast<unsigned char>(i >> 2);
    std::string error;
    // A fatal failure here keeps the test body from running with no open file.
    ASSERT_TRUE(AtomicFileOpen(file, path, error)) << error;
    GifBegin(*gif, file.stream, path, 0);
  }
  // endCs is the run's end in hundredths of a second, which settles the last frame's delay. The
  // recording must be finished before the file is committed, and the commit comes before decoding,
  // which opens the final path. The checks are EXPECT because ASSERT does not compile in a
  // function that returns a value.
  DecodedGif Finish(long endCs) {
    std::string error;
    EXPECT_TRUE(GifFinish(*gif, endCs, error)) << error;
    EXPECT_TRUE(AtomicFileCommit(file, error)) << error;
    return DecodeGif(path);
  }
};

std::vector<unsigned char> Frame(unsigned char fill) { return std::vector<unsigned char>(kScreenSize, fill); }

TEST_F(GifCase, FramesAreCroppedToWhatChangedAndDecodeToThemselves) {
  std::vector<std::vector<unsigned char>> frames = {Frame(0), Frame(0), Frame(0)};
  frames[0][5 * 320 + 7] = 200;
  frames[1] = frames[0];
  frames[1][10 * 320 + 20] = 100;  // one pixel
  // Writing the value that is already there must not widen the changed area.
  frames[1][12 * 320 + 3] = 0;     // unchanged value
  frames[2] = frames[1];
  frames[2][199 * 320 + 319] = 255;
  frames[2][150 * 320 + 100] = 9;
  // Starts at 0, 3 and 6 with the end at 12 give the delays 3, 3 and 6.
  for (std::size_t i = 0; i < frames.size(); ++i) GifAddFrame(*gif, frames[i].data(), palette, static_cast<long>(3 * i));
  DecodedGif decoded = Finish(12);
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.version, "89a");
  ASSERT_EQ(decoded.frames.size(), 3u);
  EXPECT_EQ(decoded.globalColours[255], (Rgb{Dac6To8(63), 0, 0}));
  const auto& f = decoded.frames;
  EXPECT_EQ((std::array<int, 4>{f[0].left, f[0].top, f[0].width, f[0].height}), (std::array<int, 4>{0, 0, 320, 200}));
  EXPECT_EQ((std::array<int, 4>{f[1].left, f[1].top, f[1].width, f[1].height}), (std::array<int, 4>{20, 10, 1, 1}));
  // The changed pixels are (319, 199) and (100, 150), so the box starts at 100, 150 and is 319 -
  // 100 + 1 = 220 wide and 199 - 150 + 1 = 50 high.
  EXPECT_EQ((std::array<int, 4>{f[2].left, f[2].top, f[2].width, f[2].height}), (std::array<int, 4>{100, 150, 220, 50}));
  for (std::size_t i = 0; i < frames.size(); ++i) {
    // The decoder gives back the whole screen, so this also shows that the cropped pieces add up.
    EXPECT_EQ(f[i].indices, frames[i]) << "frame " << i;
    // A cropped frame holds only its own box, so the pixels of earlier frames must stay in place
    // around it.
    EXPECT_EQ(f[i].disposal, DISPOSE_DO_NOT);
    EXPECT_FALSE(f[i].localColours);
  }
  EXPECT_EQ(f[0].delayCs, 3);
  EXPECT_EQ(f[1].delayCs, 3);
  EXPECT_EQ(f[2].delayCs, 6);
  EXPECT_TRUE(decoded.hasLoop);
  // In a GIF a loop count of 0 means repeat for ever.
  EXPECT_EQ(decoded.loopCount, 0);
}

TEST_F(GifCase, IdenticalFramesLengthenTheDelayBeforeThem) {
  std::vector<unsigned char> a = Frame(1), b = Frame(2);
  long start = 0;
  // Runs of three, two and one frame at 3 cs each become 9, 6 and 3. The last a is stored again,
  // because a frame is merged only with the one just before it.
  for (const auto* frame : {&a, &a, &a, &b, &b, &a}) {
    GifAddFrame(*gif, frame->data(), palette, start);
    start += 3;
  }
  DecodedGif decoded = Finish(start);
  ASSERT_EQ(decoded.frames.size(), 3u);
  EXPECT_EQ(decoded.frames[0].delayCs, 9);
  EXPECT_EQ(decoded.frames[1].delayCs, 6);
  EXPECT_EQ(decoded.frames[2].delayCs, 3);
  EXPECT_EQ(decoded.TotalCs(), start);
}

TEST_F(GifCase, ALastFrameTooShortToShowGivesItsTimeToTheOneBefore) {
  std::vector<unsigned char> a = Frame(1), b = Frame(2), c = Frame(3);
  GifAddFrame(*gif, a.data(), palette, 0);
  GifAddFrame(*gif, b.data(), palette, 3);
  GifAddFrame(*gif, c.data(), palette, 6);
  DecodedGif decoded = Finish(7);  // c would last 1 cs
  ASSERT_EQ(decoded.frames.size(), 2u);
  EXPECT_EQ(decoded.frames[1].indices, b);
  // b starts at 3 and now lasts until the end at 7.
  EXPECT_EQ(decoded.frames[1].delayCs, 4);
  EXPECT_EQ(decoded.TotalCs(), 7);
}

TEST_F(GifCase, ANewPaletteIsWrittenWholeWithItsOwnColours) {
  std::vector<unsigned char> a = Frame(0), b = Frame(0);
  a[100] = 50;
  b[100] = 50;
  // Index 60 is the one whose green differs in the other palette.
  b[200] = 60;
  DacPalette other;
  // DacPalette is an array type, so it cannot be copied by assignment.
  std::memcpy(other, palette, sizeof other);
  other[60][1] = 40;
  GifAddFrame(*gif, a.data(), palette, 0);
  GifAddFrame(*gif, b.data(), other, 3);
  GifAddFrame(*gif, b.data(), palette, 6);  // same pixels, old colours: a frame of its own
  DecodedGif decoded = Finish(9);
  ASSERT_EQ(decoded.frames.size(), 3u);
  EXPECT_TRUE(decoded.frames[1].localColours);
  // Only one pixel changed, but new colours can alter pixels whose index stayed the same, so the
  // frame must cover the full width.
  EXPECT_EQ(decoded.frames[1].width, 320);
  EXPECT_EQ(decoded.frames[1].colours[60], (Rgb{Dac6To8(15), Dac6To8(40), 0}));
  // These colours are those of the first frame again, so the global table serves and no local one
  // is needed.
  EXPECT_FALSE(decoded.frames[2].localColours);
  EXPECT_EQ(decoded.frames[2].width, 320);
  EXPECT_EQ(decoded.frames[2].indices, b);
}

TEST(GifWriter, TheLoopCountIsStored) {
  // 65535 is the most that the 16-bit loop field can hold.
  for (int loop : {1, 3, 65535}) {
    ScratchDir dir;
    auto gif = std::make_unique<GifRecording>();
    AtomicFile file;
    std::string error;
    ASSERT_TRUE(AtomicFileOpen(file, dir.File("l.gif"), error));
    GifBegin(*gif, file.stream, "l.gif", loop);
    DacPalette palette{};
    std::vector<unsigned char> frame = Frame(0);
    GifAddFrame(*gif, frame.data(), palette, 0);
    ASSERT_TRUE(GifFinish(*gif, 5, error)) << error;
    ASSERT_TRUE(AtomicFileCommit(file, error)) << error;
    DecodedGif decoded = DecodeGif(dir.File("l.gif"));
    EXPECT_EQ(decoded.loopCount, loop);
  }
}

TEST(GifWriter, AFullDiskIsAnErrorNamingTheFile) {
  // On Linux, writes to this device fail with "no space left", so the error path runs without
  // filling a real disk.
  std::FILE* full = std::fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  auto gif = std::make_unique<GifRecording>();
  GifBegin(*gif, full, "/dev/full", 0);
  DacPalette palette{};
  std::vector<unsigned char> frame = Frame(7);
  // Setting one more pixel for each i gives the writer changed frames to put out; only i = 7
  // writes the value already there.
  for (long i = 0; i < 40; ++i) {
    frame[static_cast<std::size_t>(i * 997)] = static_cast<unsigned char>(i);
    GifAddFrame(*gif, frame.data(), palette, 3 * i);
  }
  std::string error;
  // GifAddFrame's calls are not checked above; a failed write has to come out here at the latest.
  EXPECT_FALSE(GifFinish(*gif, 200, error));
  EXPECT_EQ(error, "cannot write '/dev/full': No space left on device");
  // No AtomicFile owns this stream, so the test closes it.
  std::fclose(full);
}

// ---- rgb24 ----

TEST(Rgb24, EachPixelTakesItsPaletteColourWidenedToEightBits) {
  InitVideo(kGraphicsMode);
  SetPal();
  std::vector<unsigned char> frame(kScreenSize);
  // As 7 is odd, the products modulo 256 run through all 256 palette indices.
  for (std::size_t i = 0; i < kScreenSize; ++i) frame[i] = static_cast<unsigned char>(i * 7);
  std::vector<unsigned char> rgb(kRgb24FrameSize);
  FrameToRgb24(frame.data(), dac, rgb.data());
  for (std::size_t i : {std::size_t{0}, std::size_t{1}, std::size_t{36}, std::size_t{63999}}) {
    unsigned char v = frame[i];
    // The output is three bytes a pixel, red first, so pixel i starts at 3 * i.
    EXPECT_EQ(rgb[3 * i], Dac6To8(dac[v][0]));
    EXPECT_EQ(rgb[3 * i + 1], Dac6To8(dac[v][1]));
    EXPECT_EQ(rgb[3 * i + 2], 0);
  }
  frame[0] = 255;
  FrameToRgb24(frame.data(), dac, rgb.data());
  // Full red must widen to 255; a plain shift left by two would stop at 252.
  EXPECT_EQ((std::array<unsigned char, 3>{rgb[0], rgb[1], rgb[2]}), (std::array<unsigned char, 3>{255, 202, 0}));
}

// ---- frame names ----

TEST(FrameNames, APrintfStyleNumberIsFilledIn) {
  struct Case {
    const char* name;
    long n;
    const char* expected;
  };
  // The width is a minimum, so 12345 under %02d keeps its five digits, and %% stands for one
  // percent sign.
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
  // and length modifiers.
  for (const char* bad : {"f%s.png", "f%d%d.png", "f%", "f%-4d.png", "f%ld.png", "%x.png"}) {
    FrameNamePattern pattern;
    bool numbered = false;
    EXPECT_FALSE(ParseFrameName(bad, pattern, numbered)) << bad;
  }
  FrameNamePattern pattern;
  // Starts as true to show that a name without a number clears it; such a name is still valid.
  bool numbered = true;
  EXPECT_TRUE(ParseFrameName("still.png", pattern, numbered));
  EXPECT_FALSE(numbered);
}

// ---- options ----

TEST(RecordPlanning, TheFormatFollowsTheNameUnlessNamed) {
  struct Case {
    const char* output;
    const char* format;
    long frame;
    RecordFormat expected;
    const char* container;
    double fps;
  };
  // A format given by hand wins over the name, but a.mkv with mp4 still gets the container its
  // name asks for. The extension is taken from the last part of the path and in either case, so
  // a.gif.d/out is raw and A.GIF is a GIF.
  for (const Case& c : {Case{"a.gif", "", -1, RecordFormat::kGif, "", 35}, Case{"A.GIF", "", -1, RecordFormat::kGif, "", 35},
                        Case{"a.png", "", 3, RecordFormat::kPng, "", 70},
                        Case{"a.mp4", "", -1, RecordFormat::kVideo, "mp4", 70},
                        Case{"a.webm", "", -1, RecordFormat::kVideo, "webm", 70},
                        Case{"a.mkv", "mp4", -1, RecordFormat::kVideo, "matroska", 70},
                        Case{"a.rgb24", "", -1, RecordFormat::kRgb24, "", 70},
                        Case{"a.raw", "", -1, RecordFormat::kRaw, "", 70}, Case{"-", "", -1, RecordFormat::kRaw, "", 70},
                        Case{"/dev/null", "", -1, RecordFormat::kRaw, "", 70},
                        Case{"a.gif.d/out", "", -1, RecordFormat::kRaw, "", 70},
                        Case{"a.gif", "rgb24", -1, RecordFormat::kRgb24, "", 70},
                        Case{"-", "gif", -1, RecordFormat::kGif, "", 35}}) {
    RecordOptions options;
    options.output = c.output;
    options.format = c.format;
    options.frame = c.frame;
    RecordPlan plan;
    std::string error;
    ASSERT_TRUE(PlanRecording(options, plan, error)) << c.output << ": " << error;
    EXPECT_EQ(plan.format, c.expected) << c.output;
    EXPECT_EQ(plan.container, c.container) << c.output;
    // Raw output and single frames are not checked for a rate, so the fps in those rows has no
    // effect.
    if (c.expected != RecordFormat::kRaw && c.frame < 0) {
      EXPECT_EQ(plan.fps, c.fps) << c.output;
    }
  }
}

TEST(RecordPlanning, OptionsThatDoNotFitTogetherAreUsageErrors) {
  struct Case {
    const char* output;
    const char* format;
    // -1 stands for an option not given, in frame and loop too; a rate of 0 counts as given and is
    // refused.
    double fps;
    long frame;
    long loop;
  };
  // A lone a.png needs a frame number, since it cannot hold the whole run, while f%04d.png names a
  // series and so excludes one.
  for (const Case& c : {Case{"a.gif", "bmp", -1, -1, -1}, Case{"a.gif", "", 51, -1, -1}, Case{"a.gif", "", 0, -1, -1},
                        Case{"a.mp4", "", 1001, -1, -1}, Case{"a.raw", "", 10, -1, -1}, Case{"a.png", "", 10, 5, -1},
                        Case{"a.png", "", -1, 3150, -1}, Case{"a.gif", "", -1, 5, -1}, Case{"a.raw", "", -1, -1, 2},
                        Case{"-", "mp4", -1, -1, -1}, Case{"a.png", "", -1, -1, -1}, Case{"-", "png", -1, -1, -1},
                        Case{"f%s.png", "", -1, -1, -1}, Case{"f%04d.png", "", -1, 3, -1}}) {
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
    // The message must be a single line.
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

// ---- progress ----

TEST(ProgressLine, ShowsPercentageFramesAndTimes) {
  // With no frames done there is no speed to work from, so the time left shows as dashes.
  EXPECT_EQ(ProgressLine(0, 3150, 0), "[..............................]   0%  0/3150 frames  0:00 elapsed  --:-- left");
  // Half the frames took 30 s, so the other half should take 30 s more; 15 of the bar's 30 cells
  // are filled.
  EXPECT_EQ(ProgressLine(1575, 3150, 30), "[###############...............]  50%  1575/3150 frames  0:30 elapsed  0:30 left");
  EXPECT_EQ(ProgressLine(3150, 3150, 75), "[##############################] 100%  3150/3150 frames  1:15 elapsed  0:00 left");
}

}  // namespace
