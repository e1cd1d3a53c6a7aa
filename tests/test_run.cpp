/*
 * Checks whole runs in two ways: inside the test process, with a FrameRecorder watching RunEmbers,
 * and as the separate embers-render program started through a shell. Pictures are drawn with
 * TestBmp and written to the temporary folder first, since both ways take a path. The frame hash
 * ties the two together: the raw bytes the program pipes out must hash to what the recorder got
 * for the same picture and seed.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bmp_writer.h"
#include "display.h"
#include "effect.h"
#include "frame_recorder.h"
#include "run.h"

namespace {

// ctest runs the cases as processes side by side: each writes its own files.
std::string WriteFile(const std::string& name, const std::vector<unsigned char>& bytes) {
  std::string path = testing::TempDir() + std::to_string(getpid()) + "-" + name;
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before a
  // caller opens the path.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// A ring and a bar: particles in every quarter, some near the edges.
std::string RingPicture() {
  TestBmp bmp;
  // Half-degree steps around an ellipse: a = 0 marks row 100, column 310, and a = 180 marks row
  // 190, column 160. With the 107 marks of the bar that is at most 827 points, far below the
  // limit.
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

// The recorder has to exist before the run and outlive the reading of its hash and count. Each
// capture of standard error must be ended by GetCapturedStderr before another starts, which the
// return statement does.
RunResult RunOnce(const char* picture, std::uint32_t seed) {
  FrameRecorder recorder;
  recorder.keepFrames = false;
  testing::internal::CaptureStderr();
  int status = RunEmbers(picture, seed);
  return {status, recorder.hash, recorder.frameCount, testing::internal::GetCapturedStderr()};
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
  // One point more than the effect takes; index 0 is what counts as a black point here.
  for (int i = 0; i < 4681; ++i) bmp.pixels[static_cast<std::size_t>(i)] = 0;
  std::string picture = WriteFile("embers-too-many.bmp", bmp.Bytes());
  RunResult r = RunOnce(picture.c_str(), 1);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.frames, 0);
  EXPECT_EQ(r.console, "Too many black points on your bitmap!");
}

// ---- embers-render ----

struct Command {
  int status;
  std::string out;
};

// Only standard output is collected, so a command that wants its messages checked must redirect
// them itself. The status is -1 when the pipe cannot be opened or the command did not exit
// normally.
Command Shell(const std::string& command) {
  Command result{-1, ""};
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  std::array<char, 65536> buffer;
  std::size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.out.append(buffer.data(), n);
  // Called only after reading to the end: closing the pipe earlier could end a command that is
  // still writing.
  int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

const std::string kRender = std::string(EMBERS_BINARY_DIR) + "/app/embers-render";

TEST(RenderCommand, RawFramesToStandardOutputMatchTheRunSequence) {
  std::string picture = RingPicture();
  Command c = Shell(kRender + " '" + picture + "' --seed 2024 --format raw -o -");
  ASSERT_EQ(c.status, 0);
  ASSERT_EQ(c.out.size(), 3150u * 64000u);
  std::uint64_t hash = 14695981039346656037ull;
  // The cast matters where char is signed: byte 0xFF would otherwise widen to -1 and flip the
  // upper bits of the hash too.
  for (char byte : c.out) hash = (hash ^ static_cast<unsigned char>(byte)) * 1099511628211ull;
  EXPECT_EQ(hash, RunOnce(picture.c_str(), 2024).hash);
}

TEST(RenderCommand, RejectedPictureExitsOneAfterTheMessage) {
  Command c = Shell(kRender + " /nonexistent.bmp -o /dev/null 2>&1");
  EXPECT_EQ(c.status, 1);
  EXPECT_EQ(c.out, "This file hasn't got 320x200x8 dimentions or isn't BMP-file!!!\n");
}

TEST(RenderCommand, UsageErrorsExitTwoWithOneLine) {
  const char* usages[] = {"", "picture.bmp", "picture.bmp -o", "picture.bmp -o x --seed -1",
                          "picture.bmp -o x --seed 4294967296", "picture.bmp -o x --seed 12abc",
                          "picture.bmp -o x --bogus", "a.bmp b.bmp -o x"};
  for (const char* args : usages) {
    // The order of the redirections counts: standard error is pointed at the pipe first, then
    // standard output is dropped. Swapped, both would go to /dev/null.
    Command c = Shell(kRender + " " + args + " 2>&1 >/dev/null");
    EXPECT_EQ(c.status, 2) << args;
    EXPECT_EQ(c.out.rfind("embers-render: ", 0), 0u) << args << ": " << c.out;
  }
  EXPECT_EQ(Shell(kRender + " --help").status, 0);
  EXPECT_EQ(Shell(kRender + " --version").out, "embers-render " EMBERS_VERSION "\n");
}

}  // namespace
