// Whole runs of the fast effect against the literal one: the same frames,
// pauses and particles, for several pictures and seeds, with each form of
// the particle loops that this processor runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/bitmap.h"
#include "core/effect/effect.h"
#include "core/effect/literal.h"
#include "core/effect/particle_forms.h"
#include "core/effect/phases.h"
#include "core/effect/random.h"
#include "core/frame.h"
#include "core/vga.h"
#include "tests/support/bmp_writer.h"
#include "tests/support/frame_recorder.h"

namespace {

// What one run leaves to compare. The hash is a running one, so the first entry that differs
// between two traces marks the first frame that differs.
struct RunTrace {
  unsigned char result = 0;
  std::vector<std::uint64_t> hashAfterFrame;  // of every frame so far
  std::vector<unsigned> pauses;
  std::vector<Particle> particles;
};

// Shows the picture as the run sequence does, then runs one form of Effect.
RunTrace Trace(const std::vector<unsigned char>& picture, std::uint32_t seed, unsigned char (*effect)()) {
  RunTrace trace;
  FrameRecorder recorder;
  recorder.keepFrames = false;
  // The callback copies the running hash after each frame. It holds references to locals, so the
  // recorder must not outlive this function.
  recorder.onFrame = [&](long) { trace.hashAfterFrame.push_back(recorder.hash); };
  // Seeding comes before every run, so that both forms of the effect draw the same random numbers.
  SeedRand(seed);
  InitVideo(kGraphicsMode);
  SetPal();
  // EXPECT rather than ASSERT, because a fatal assertion can only stand in a function that returns
  // void.
  EXPECT_EQ(ShowBmpBytes(picture.data(), picture.size()), 1);
  trace.result = effect();
  trace.pauses = recorder.pauses;
  // The particles are global and the next run overwrites them, so they are copied out here.
  trace.particles.assign(pts, pts + Npat);
  return trace;
}

// A file that can't be opened gives an empty vector, which the test's first assertion turns into a
// failure.
std::vector<unsigned char> SamplePicture() {
  std::FILE* file = std::fopen(EMBERS_SOURCE_DIR "/samples/embers.bmp", "rb");
  std::vector<unsigned char> bytes;
  if (file == nullptr) return bytes;
  unsigned char chunk[4096];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(file);
  return bytes;
}

std::vector<unsigned char> RandomPoints(int count, unsigned seed) { return RandomPointsBmp(count, seed).Bytes(); }

// A solid block about the screen's centre with as many points as a picture may have: 4681 are
// refused.
std::vector<unsigned char> DenseBlock() {
  TestBmp bmp;
  for (int r = 70; r < 130; ++r)
    for (int c = 121; c < 199; ++c) bmp.Mark(r, c);  // 60 x 78 = 4680
  return bmp.Bytes();
}

// Both loops reach the corners, so 2 * 320 + 2 * 200 - 4 = 1036 different pixels are marked.
std::vector<unsigned char> EdgesAndCorners() {
  TestBmp bmp;
  for (int c = 0; c < kScreenWidth; ++c) bmp.Mark(0, c), bmp.Mark(kScreenHeight - 1, c);
  for (int r = 0; r < kScreenHeight; ++r) bmp.Mark(r, 0), bmp.Mark(r, kScreenWidth - 1);
  return bmp.Bytes();
}

struct RunCase {
  const char* name;
  // A function and not the bytes, so that a picture is made or read only when its test runs.
  std::vector<unsigned char> (*picture)();
  std::uint32_t seed;
};

std::vector<unsigned char> NoPoints() { return TestBmp{}.Bytes(); }
std::vector<unsigned char> ManyRandomPoints() { return RandomPoints(kMaxParticles, 5); }

// The name becomes part of the test's name, so each must be unique and hold only letters, digits
// and underscores.
std::string RunCaseName(const testing::TestParamInfo<RunCase>& run) { return run.param.name; }

class FastEffect : public testing::TestWithParam<RunCase> {};

TEST_P(FastEffect, GivesTheLiteralFrames) {
  const RunCase& run = GetParam();
  std::vector<unsigned char> picture = run.picture();
  ASSERT_FALSE(picture.empty());
  RunTrace literal = Trace(picture, run.seed, EffectLiteral);
  ASSERT_EQ(literal.result, 1);
  ASSERT_EQ(literal.hashAfterFrame.size(), static_cast<std::size_t>(kEffectFrames));
  for (const ParticleForm& form : ParticleForms()) {
    if (!form.available()) continue;
    SCOPED_TRACE(std::string("particle loops: ") + form.name);
    UseParticleForm(form);
    RunTrace fast = Trace(picture, run.seed, Effect);
    // The chosen form outlives the test, so the fastest is put back before any ASSERT below can
    // return early.
    UseParticleForm(FastestParticleForm());
    EXPECT_EQ(fast.result, literal.result);
    // Equal lengths must be certain before the loop indexes both vectors.
    ASSERT_EQ(fast.hashAfterFrame.size(), literal.hashAfterFrame.size());
    for (std::size_t k = 0; k < literal.hashAfterFrame.size(); ++k)
      ASSERT_EQ(fast.hashAfterFrame[k], literal.hashAfterFrame[k]) << "frames differ from frame " << k;
    EXPECT_EQ(fast.pauses, literal.pauses);
    EXPECT_EQ(std::memcmp(fast.particles.data(), literal.particles.data(), sizeof(Particle) * Npat), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    PicturesAndSeeds, FastEffect,
    testing::Values(RunCase{"SampleSeed1", SamplePicture, 1}, RunCase{"SampleLargestSeed", SamplePicture, 0xFFFFFFFFu},
                    RunCase{"RandomPoints4680", ManyRandomPoints, 12345}, RunCase{"DenseBlock4680", DenseBlock, 7},
                    RunCase{"EdgesAndCorners", EdgesAndCorners, 99}, RunCase{"NoPoints", NoPoints, 3}),
    RunCaseName);

}  // namespace
