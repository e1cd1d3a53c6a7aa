// The run sequence on the headless display: the same picture and seed give
// the same frames, and each way a picture fails gives its message.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/effect/effect.h"
#include "core/run.h"
#include "core/vga.h"
#include "tests/support/bmp_writer.h"
#include "tests/support/frame_recorder.h"

namespace {

// ctest runs the cases as processes side by side: each writes its own files.
std::string WriteFile(const std::string& name, const std::vector<unsigned char>& bytes) {
  std::string path = testing::TempDir() + std::to_string(getpid()) + "-" + name;
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// A ring and a bar: particles in every quarter, some near the edges.
std::string RingPicture() {
  TestBmp bmp;
  for (int a = 0; a < 720; ++a) {
    double t = a * 3.14159265358979 / 360;
    bmp.Mark(100 + static_cast<int>(90 * std::sin(t)), 160 + static_cast<int>(150 * std::cos(t)));
  }
  for (int column = 0; column < 320; column += 3) bmp.Mark(199, column);
  return WriteFile("embers-ring.bmp", bmp.Bytes());
}

struct RunResult {
  int status;
  std::uint64_t hash;
  long frames;
  std::string console;
};

RunResult RunOnce(const char* picture, std::uint32_t seed) {
  FrameRecorder recorder;
  recorder.keepFrames = false;
  testing::internal::CaptureStderr();
  int status = RunEmbers(picture, seed);
  return {status, recorder.hash, recorder.frameCount, testing::internal::GetCapturedStderr()};
}

RunResult RunOnceOnBytes(const std::vector<unsigned char>& bytes, std::uint32_t seed) {
  FrameRecorder recorder;
  recorder.keepFrames = false;
  testing::internal::CaptureStderr();
  int status = RunEmbersOnBytes(bytes.data(), bytes.size(), seed);
  return {status, recorder.hash, recorder.frameCount, testing::internal::GetCapturedStderr()};
}

std::vector<unsigned char> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(RunSequence, SamePictureAndSeedGiveTheSameFrames) {
  std::string picture = RingPicture();
  RunResult first = RunOnce(picture.c_str(), 2024);
  RunResult again = RunOnce(picture.c_str(), 2024);
  RunResult other = RunOnce(picture.c_str(), 2025);
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.frames, 3150);
  EXPECT_EQ(first.console, "");  // a valid picture writes no text
  EXPECT_EQ(first.hash, again.hash);
  EXPECT_NE(first.hash, other.hash);
  EXPECT_EQ(CurrentVideoMode(), kTextMode);
}

TEST(RunSequence, RejectedPictureGivesTheMessageAndStatusOne) {
  const char* pictures[] = {nullptr, "/nonexistent/picture.bmp"};
  for (const char* picture : pictures) {
    RunResult r = RunOnce(picture, 1);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.frames, 0);
    EXPECT_EQ(r.console, "This file hasn't got 320x200x8 dimentions or isn't BMP-file!!!");
    EXPECT_EQ(CurrentVideoMode(), kTextMode);
  }
}

TEST(RunSequence, TooManyPointsGivesItsMessageAndStatusOne) {
  TestBmp bmp;
  for (int i = 0; i < 4681; ++i) bmp.pixels[static_cast<std::size_t>(i)] = 0;
  std::string picture = WriteFile("embers-too-many.bmp", bmp.Bytes());
  RunResult r = RunOnce(picture.c_str(), 1);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.frames, 0);
  EXPECT_EQ(r.console, "Too many black points on your bitmap!");
}

// A picture handed over in memory (a converted one) runs as its file does.
TEST(RunSequence, BytesInMemoryRunAsTheirFile) {
  std::string picture = RingPicture();
  RunResult fromFile = RunOnce(picture.c_str(), 77);
  RunResult fromBytes = RunOnceOnBytes(ReadWholeFile(picture), 77);
  EXPECT_EQ(fromBytes.status, 0);
  EXPECT_EQ(fromBytes.frames, fromFile.frames);
  EXPECT_EQ(fromBytes.hash, fromFile.hash);

  RunResult rejected = RunOnceOnBytes({'B', 'M', 0, 0}, 77);
  EXPECT_EQ(rejected.status, 1);
  EXPECT_EQ(rejected.frames, 0);
  EXPECT_EQ(rejected.console, "This file hasn't got 320x200x8 dimentions or isn't BMP-file!!!");
  EXPECT_EQ(CurrentVideoMode(), kTextMode);
}

// The same picture and seed give the same frames on every machine: whole
// runs whose frames were hashed on x86-64, where the arithmetic was first
// checked against the x87 itself, are hashed again wherever the tests run
// (the aarch64 build runs these under QEMU). The pictures are made with
// integer arithmetic alone, so they are the same everywhere too.
std::string RandomPointsPicture(int count, unsigned seed) {
  TestBmp bmp = RandomPointsBmp(count, seed);
  return WriteFile("embers-random-" + std::to_string(count) + "-" + std::to_string(seed) + ".bmp", bmp.Bytes());
}

std::string CrossingLinesPicture() {
  TestBmp bmp;
  for (int row = 0; row < kScreenHeight; ++row)
    for (int line = 0; line < 8; ++line) {
      bmp.Mark(row, (row * 3 + line * 40) % kScreenWidth);
      bmp.Mark(row, (kScreenWidth - 1 - row * 5 % kScreenWidth + line * 40) % kScreenWidth);
    }
  return WriteFile("embers-crossing-lines.bmp", bmp.Bytes());
}

TEST(RunSequence, KnownRunsGiveTheirFramesOnEveryMachine) {
  struct Case {
    const char* name;
    std::string picture;
    std::uint32_t seed;
    std::uint64_t hash;  // FNV-1a over every presented frame in order
  };
  const Case cases[] = {
      {"4680 random points", RandomPointsPicture(kMaxParticles, 5), 12345, 0x20883e9514b700cd},
      {"400 random points", RandomPointsPicture(400, 9), 0xFFFFFFFFu, 0x2df704fbb97cb22b},
      {"crossing lines", CrossingLinesPicture(), 1, 0x6b24fe445b413bcf},
  };
  for (const Case& c : cases) {
    RunResult run = RunOnce(c.picture.c_str(), c.seed);
    EXPECT_EQ(run.status, 0) << c.name;
    EXPECT_EQ(run.frames, 3150) << c.name;
    EXPECT_EQ(run.hash, c.hash) << c.name << std::hex << ": 0x" << run.hash;
  }
}

}  // namespace
