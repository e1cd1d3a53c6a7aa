#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/effect/effect.h"
#include "core/effect/phases.h"
#include "core/effect/random.h"
#include "core/frame.h"
#include "core/vga.h"
#include "tests/support/frame_recorder.h"

namespace {

// Gives the phases an off-screen frame and a clean set of particles.
class Phases : public testing::Test {
 protected:
  unsigned char frame[kScreenSize] = {};
  void SetUp() override {
    backBuf = frame;
    std::memset(pts, 0, sizeof pts);
    std::memset(pDeltas, 0, sizeof pDeltas);
  }
  void TearDown() override { backBuf = nullptr; }

  // Runs the swirl on `count` particles and returns the first frame it showed.
  static std::vector<unsigned char> SwirlShowingFirstFrame(int count, std::uint32_t seed) {
    FrameRecorder recorder;
    recorder.keepFrames = false;
    std::vector<unsigned char> first;
    recorder.onFrame = [&](long k) {
      if (k == 0) first.assign(vMem, vMem + kScreenSize);
    };
    SeedRand(seed);
    SwirlPhase(count);
    return first;
  }

  static void Place(int i, int row, int column, unsigned char colour = 255) {
    pts[i] = {static_cast<float>(column - 160), static_cast<float>(row - 100), colour,
              static_cast<std::int16_t>(column), static_cast<std::int16_t>(row)};
  }
};

// Where a lone particle was drawn: a single pixel blurred once lights its
// own row from one column to the left and its own column from one row up.
struct Spot {
  int row, column;
  bool lit;
};
Spot LoneParticle(const unsigned char* pixels) {
  int top = kScreenHeight, left = kScreenWidth;
  for (int r = 0; r < kScreenHeight; ++r)
    for (int c = 0; c < kScreenWidth; ++c)
      if (pixels[r * kScreenWidth + c]) {
        top = std::min(top, r);
        left = std::min(left, c);
      }
  return {top + 1, left + 1, top < kScreenHeight};
}

// ---- Capture ----

void MarkScreen(std::initializer_list<std::pair<int, int>> cells) {
  InitVideo(kGraphicsMode);
  for (auto [row, column] : cells) vMem[row * kScreenWidth + column] = 255;
}

TEST(Capture, TakesMarkedPixelsInScreenOrder) {
  MarkScreen({{199, 319}, {0, 5}, {100, 160}, {0, 0}});
  vMem[1] = 254;  // only 255 marks a particle
  ASSERT_EQ(CaptureParticles(), 4);
  struct Expected {
    float x, y;
    int xn, yn;
  };
  const Expected expected[] = {{-160, -100, 0, 0}, {-155, -100, 5, 0}, {0, 0, 160, 100}, {159, 99, 319, 199}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(pts[i].x, expected[i].x);
    EXPECT_EQ(pts[i].y, expected[i].y);
    EXPECT_EQ(pts[i].xn, expected[i].xn);
    EXPECT_EQ(pts[i].yn, expected[i].yn);
    EXPECT_EQ(pts[i].c, 255);
  }
  EXPECT_EQ(pts[4].c, 0);  // the rest of the table is cleared
}

void MarkFirst(int count) {
  InitVideo(kGraphicsMode);
  std::memset(vMem, 255, static_cast<std::size_t>(count));
}

TEST(Capture, HoldsExactlyTheLimit) {
  MarkFirst(kMaxParticles);
  testing::internal::CaptureStderr();
  EXPECT_EQ(CaptureParticles(), 4680);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(CurrentVideoMode(), kGraphicsMode);
}

TEST(Capture, OneMoreThanTheLimitStopsTheEffectWithTheMessage) {
  MarkFirst(kMaxParticles + 1);
  FrameRecorder recorder;
  testing::internal::CaptureStderr();
  EXPECT_EQ(Effect(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Too many black points on your bitmap!");
  EXPECT_EQ(CurrentVideoMode(), kTextMode);
  EXPECT_EQ(recorder.frameCount, 0);
  EXPECT_EQ(backBuf, nullptr);
}

TEST(Effect, NoParticlesStillRunsEveryFrameInBlack) {
  InitVideo(kGraphicsMode);
  FrameRecorder recorder;
  recorder.keepFrames = false;
  bool allBlack = true;
  recorder.onFrame = [&](long) {
    for (std::size_t i = 0; i < kScreenSize; ++i) allBlack = allBlack && vMem[i] == 0;
  };
  EXPECT_EQ(Effect(), 1);
  EXPECT_EQ(recorder.frameCount, 3150);
  EXPECT_TRUE(allBlack);
  EXPECT_EQ(recorder.pauses, std::vector<unsigned>(50, 60));
  EXPECT_EQ(backBuf, nullptr);
}

// ---- Swirl ----

TEST(SwirlFactors, MatchTheExactValues) {
  // sin(r * 0.93 * pi / 180) and cos(r * pi / 180), the angle formed in
  // extended precision and rounded to double, each result rounded to float;
  // worked out with exact rational arithmetic and a 60-digit series.
  const float expected[28][2] = {{0x0p+0f, 0x1p+0f},
                                 {0x1.09ed1ep-6f, 0x1.ffec0ap-1f},
                                 {0x1.09e426p-5f, 0x1.ffb028p-1f},
                                 {0x1.8ebfcep-5f, 0x1.ff4c5ep-1f},
                                 {0x1.09c048p-4f, 0x1.fec0b8p-1f},
                                 {0x1.4c0ebep-4f, 0x1.fe0d3cp-1f},
                                 {0x1.8e46cep-4f, 0x1.fd31fap-1f},
                                 {0x1.d06402p-4f, 0x1.fc2f02p-1f},
                                 {0x1.0930f2p-3f, 0x1.fb046ap-1f},
                                 {0x1.2a1ep-3f, 0x1.f9b24ap-1f},
                                 {0x1.4af6f2p-3f, 0x1.f838b8p-1f},
                                 {0x1.6bb992p-3f, 0x1.f697d6p-1f},
                                 {0x1.8c63aap-3f, 0x1.f4cfc4p-1f},
                                 {0x1.acf306p-3f, 0x1.f2e0a2p-1f},
                                 {0x1.cd6574p-3f, 0x1.f0ca9ap-1f},
                                 {0x1.edb8c2p-3f, 0x1.ee8dd4p-1f},
                                 {0x1.06f562p-2f, 0x1.ec2a7ep-1f},
                                 {0x1.16fca8p-2f, 0x1.e9a0c6p-1f},
                                 {0x1.26f11cp-2f, 0x1.e6f0e2p-1f},
                                 {0x1.36d1acp-2f, 0x1.e41b02p-1f},
                                 {0x1.469d44p-2f, 0x1.e11f64p-1f},
                                 {0x1.5652d6p-2f, 0x1.ddfe4p-1f},
                                 {0x1.65f152p-2f, 0x1.dab7d8p-1f},
                                 {0x1.7577a8p-2f, 0x1.d74c6ap-1f},
                                 {0x1.84e4d0p-2f, 0x1.d3bc3ap-1f},
                                 {0x1.9437bcp-2f, 0x1.d00794p-1f},
                                 {0x1.a36f64p-2f, 0x1.cc2ebcp-1f},
                                 {0x1.b28ac4p-2f, 0x1.c83202p-1f}};
  for (int r = 0; r < 28; ++r) {
    EXPECT_EQ(SwirlSine(r), expected[r][0]) << r << " degrees";
    EXPECT_EQ(SwirlCosine(r), expected[r][1]) << r << " degrees";
  }
}

TEST(SwirlTurn, RoundsOnlyWhenStored) {
  // Products and difference kept in extended precision, rounded once to
  // float: x becomes -0x1.831452p+6. Rounding each product to float first
  // would give -0x1.83145p+6.
  Particle p{-0x1.71e836p+6f, 0x1.38b174p+5f, 0, 0, 0};
  TurnParticle(p, 0x1.bb2a72p-3f, 0x1.e8f0ecp-1f);
  EXPECT_EQ(p.x, -0x1.831452p+6f);
  EXPECT_EQ(p.y, 0x1.150b76p+4f);
}

TEST_F(Phases, SwirlStandsStillForTwentyOneFramesThenWindsIn) {
  Place(0, 30, 60);
  FrameRecorder recorder;
  recorder.keepFrames = false;
  std::vector<Spot> spots;
  recorder.onFrame = [&](long) { spots.push_back(LoneParticle(vMem)); };
  SeedRand(99);
  SwirlPhase(1);
  ASSERT_EQ(spots.size(), 900u);
  for (int k = 0; k < 21; ++k) {
    EXPECT_TRUE(spots[static_cast<std::size_t>(k)].lit) << k;
    EXPECT_EQ(spots[static_cast<std::size_t>(k)].row, 30) << "frame " << k;
    EXPECT_EQ(spots[static_cast<std::size_t>(k)].column, 60) << "frame " << k;
  }
  float start = std::hypot(-100.0f, -70.0f);
  EXPECT_LT(std::hypot(pts[0].x, pts[0].y), start * 0.9f);
  EXPECT_GE(pts[0].c, 200);
}

TEST_F(Phases, SwirlFirstFrameIsTheGlowOfTheCapturedColour) {
  Place(0, 100, 160);
  std::vector<unsigned char> first = SwirlShowingFirstFrame(1, 5);
  EXPECT_EQ(Pixel(first, 99, 160), 63);
  EXPECT_EQ(Pixel(first, 100, 160), 31);
  EXPECT_EQ(Pixel(first, 102, 162), 1);
  // The centre is a fixed point of every turn.
  EXPECT_EQ(pts[0].x, 0.0f);
  EXPECT_EQ(pts[0].y, 0.0f);
}

TEST_F(Phases, SwirlWindowIncludesItsEdges) {
  Place(0, 50, 319);
  Place(1, 60, 0);
  Place(2, 0, 100);
  std::vector<unsigned char> first = SwirlShowingFirstFrame(3, 1);
  EXPECT_EQ(Pixel(first, 50, 319), 255);
  EXPECT_EQ(Pixel(first, 60, 0), 255);
  EXPECT_EQ(Pixel(first, 0, 100), 255);
}

TEST_F(Phases, SwirlCarriesParticlesOutsideTheWindowInvisiblyAndNeverOutward) {
  Place(0, 0, 0);  // the corner: the first real turn takes it above row 0
  FrameRecorder recorder;
  recorder.keepFrames = false;
  std::vector<bool> lit;
  recorder.onFrame = [&](long) { lit.push_back(LoneParticle(vMem).lit); };
  float radius = std::hypot(pts[0].x, pts[0].y);
  SeedRand(3);
  SwirlPhase(1);
  auto firstDark = std::find(lit.begin(), lit.end(), false);
  ASSERT_NE(firstDark, lit.end());
  EXPECT_NE(std::find(firstDark, lit.end(), true), lit.end()) << "drawn again once back inside";
  EXPECT_TRUE(lit.back());
  EXPECT_LT(std::hypot(pts[0].x, pts[0].y), radius);
}

// ---- Scatter ----

// A seed whose draws after `skip` draws give the steps wanted (values of
// RandBelow(5), 2 meaning no step).
std::uint32_t SeedWithSteps(int skip, std::initializer_list<int> steps) {
  for (std::uint32_t seed = 1;; ++seed) {
    SeedRand(seed);
    for (int i = 0; i < skip; ++i) Rand();
    bool match = true;
    for (int s : steps) match = match && RandBelow(5) == s;
    if (match) return seed;
  }
}

TEST_F(Phases, ScatterWindowIsOpenAtItsEdges) {
  // Particle 0 steps from 161 to exactly 159 and restarts at the centre;
  // particle 1 at 158.5 does not move and stays.
  pts[0] = {161.0f, 0.0f, 220, 0, 0};
  pts[1] = {158.5f, 50.0f, 220, 0, 0};
  std::uint32_t seed = SeedWithSteps(2, {0, 2, 2, 2});
  std::vector<Particle> afterFirst;
  FrameRecorder recorder;
  recorder.keepFrames = false;
  recorder.onFrame = [&](long k) {
    if (k == 0) afterFirst = {ParticleNow(0), ParticleNow(1)};
  };
  SeedRand(seed);
  ScatterPhase(2);
  ASSERT_EQ(afterFirst.size(), 2u);
  EXPECT_EQ(afterFirst[0].x, 0.0f);
  EXPECT_EQ(afterFirst[0].y, 0.0f);
  EXPECT_EQ(afterFirst[1].x, 158.5f);
  EXPECT_EQ(afterFirst[1].y, 50.0f);
  EXPECT_EQ(recorder.frameCount, 1200);
  for (int i = 0; i < 2; ++i) {
    EXPECT_GT(pts[i].x, -160.0f);
    EXPECT_LT(pts[i].x, 159.0f);
    EXPECT_GT(pts[i].y, -100.0f);
    EXPECT_LT(pts[i].y, 99.0f);
  }
}

TEST_F(Phases, ScatterFadesOneStepPerFrameAfterEachParticlesDelay) {
  for (std::uint32_t seed : {1u, 2u, 77u, 4096u}) {
    SCOPED_TRACE(seed);
    for (int i = 0; i < 3; ++i) pts[i] = {0, 0, static_cast<unsigned char>(200 + 20 * i), 0, 0};
    SeedRand(seed);
    int delays[3];
    for (int& d : delays) d = 800 + RandBelow(400);  // the set-up's draws, in index order
    SeedRand(seed);
    ScatterPhase(3);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(pts[i].c, std::max(0, 200 + 20 * i - (1200 - delays[i]))) << "particle " << i;
      EXPECT_EQ(pDeltas[i].TTL, 0);
    }
  }
}

// ---- Return ----

TEST_F(Phases, ReturnFliesHomeAndAQuarterBeyond) {
  pts[0] = {0, 0, 0, 260, 150};  // home (100, 50): steps of 1/8 and 1/16, exact
  pts[1] = {0, 0, 0, 160, 100};  // home at the centre
  pts[2] = {0, 0, 0, 161, 99};   // steps of 1/800, rounded
  pts[3] = {0, 0, 0, 319, 199};  // its path leaves the window at the end
  SeedRand(11);
  FrameRecorder recorder;
  recorder.keepFrames = false;
  Particle atHome[4];
  recorder.onFrame = [&](long k) {
    if (k == 799)
      for (int i = 0; i < 4; ++i) atHome[i] = ParticleNow(i);
  };
  ReturnPhase(4);
  EXPECT_EQ(atHome[0].x, 100.0f);
  EXPECT_EQ(atHome[0].y, 50.0f);
  EXPECT_EQ(pts[0].x, 125.0f);
  EXPECT_EQ(pts[0].y, 62.5f);
  EXPECT_EQ(pts[1].x, 0.0f);
  EXPECT_EQ(pts[1].y, 0.0f);
  EXPECT_NEAR(pts[2].x, 1.25f, 1e-4);
  EXPECT_NEAR(pts[2].y, -1.25f, 1e-4);
  EXPECT_NEAR(pts[3].x, 198.75f, 1e-2);  // moved on, though no longer drawn
  EXPECT_NEAR(pts[3].y, 123.75f, 1e-2);
  EXPECT_EQ(recorder.frameCount, 1000);
}

TEST_F(Phases, ReturnStepIsRoundedOnceFromExtendedPrecision) {
  // (278 - x - 160) / 800 with x = -0x1.3a7144p+6, in extended precision and
  // rounded once: 0x1.f752bap-3. Single precision throughout would give
  // 0x1.f752b8p-3.
  pts[0] = {-0x1.3a7144p+6f, 0, 0, 278, 100};
  SeedRand(1);
  ReturnPhase(1);
  EXPECT_EQ(pDeltas[0].dx, 0x1.f752bap-3f);
  EXPECT_EQ(pDeltas[0].dy, 0.0f);
}

TEST_F(Phases, ReturnBrightensEveryFourthFrameUpToTheTarget) {
  // A black particle brightens in frames 3, 7, 11, ... and ends at the
  // smaller of its target and 250; one that starts above its target keeps
  // its colour.
  for (std::uint32_t seed : {1u, 8u, 123u}) {
    SCOPED_TRACE(seed);
    pts[0] = {0, 0, 0, 160, 100};
    pts[1] = {0, 0, 255, 160, 100};
    SeedRand(seed);
    int target0 = 155 + RandBelow(100);
    SeedRand(seed);
    FrameRecorder recorder;
    recorder.keepFrames = false;
    std::vector<int> colours;
    recorder.onFrame = [&](long) { colours.push_back(ParticleNow(0).c); };
    ReturnPhase(2);
    for (int k = 0; k < 20; ++k) EXPECT_EQ(colours[static_cast<std::size_t>(k)], (k + 1) / 4) << "frame " << k;
    EXPECT_EQ(pts[0].c, std::min(target0, 250));
    EXPECT_EQ(pts[1].c, 255);
  }
}

TEST_F(Phases, ReturnBlackParticleWithTheHighestTargetEndsAt250) {
  std::uint32_t seed = 1;
  for (;; ++seed) {
    SeedRand(seed);
    if (RandBelow(100) == 99) break;
  }
  pts[0] = {0, 0, 0, 160, 100};
  SeedRand(seed);
  ReturnPhase(1);
  EXPECT_EQ(pDeltas[0].TTL, 254);
  EXPECT_EQ(pts[0].c, 250);
}

TEST_F(Phases, FadeOutFiltersTheLastFrameFiftyTimesWithPauses) {
  std::memset(frame, 0, sizeof frame);
  for (int r = 60; r < 140; ++r)
    for (int c = 100; c < 220; ++c) frame[r * kScreenWidth + c] = 250;  // a dense block
  FrameRecorder recorder;
  FadeOut();
  ASSERT_EQ(recorder.frames.size(), 50u);
  EXPECT_EQ(recorder.pauses, std::vector<unsigned>(50, 60));
  unsigned char expected[kScreenSize];
  std::memcpy(expected, recorder.frames[0].data(), kScreenSize);
  backBuf = expected;
  for (int k = 1; k < 50; ++k) {
    Blur();
    ASSERT_EQ(std::memcmp(expected, recorder.frames[static_cast<std::size_t>(k)].data(), kScreenSize), 0) << k;
  }
  EXPECT_GT(Pixel(recorder.frames.back(), 100, 160), 0);  // a dense block still glows
}

}  // namespace
