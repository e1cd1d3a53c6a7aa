// The player in a real window on a private Xvfb server, for the window
// tests: starting it on the blocks picture, its first drawn frame, its
// title, ending it, and which frames of a run its captures show.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "core/frame.h"
#include "core/headless.h"
#include "core/run.h"
#include "tests/support/bmp_writer.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/xvfb.h"

// The fire ramp in 8-bit colour, from its definition: red i / 4, green
// (i - 128) * 63 / 160 in the upper half, no blue; 6-bit v shows as
// round(v * 255 / 63).
inline std::uint32_t RampRgb(int index) {
  auto to8 = [](int v) { return static_cast<std::uint32_t>(std::lround(v * 255.0 / 63.0)); };
  int green = index < 128 ? 0 : (index - 128) * 63 / 160;
  return to8(index >> 2) << 16 | to8(green) << 8;
}

inline bool AnyLit(const XvfbServer::Shot& shot) {
  return std::any_of(shot.rgb.begin(), shot.rgb.end(), [](std::uint32_t rgb) { return rgb != 0; });
}

class PlayerWindow : public testing::Test {
 protected:
  std::unique_ptr<XvfbServer> server;
  ScratchDir dir;
  std::string picture;
  Child child;
  int errPipe[2] = {-1, -1};
  std::chrono::steady_clock::time_point beforeWindow;  // the window was mapped later
  int playerStdin = -2;                                // embers' standard input: /dev/null, or this descriptor

  void TearDown() override { CloseErr(); }

  void CloseErr() {
    if (errPipe[0] >= 0) close(errPipe[0]);
    errPipe[0] = -1;
  }

  // Returns false (the test skipped) when Xvfb cannot run here.
  bool StartServer(int width = 1280, int height = 1024) {
    server = std::make_unique<XvfbServer>(width, height);
    return !server->display.empty();
  }

  // Starts embers on the blocks picture and waits for its window, whose
  // title begins "embers - blocks.bmp".
  Window Play(std::vector<std::string> extraArgs = {}, std::vector<std::string> env = {}) {
    picture = dir.Write("blocks.bmp", BlocksPicture().Bytes());
    std::vector<std::string> args{picture};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    return StartPlayer(args, "embers - blocks.bmp", env);
  }

  // Starts embers with standard error in errPipe and waits for a window
  // whose title begins so.
  Window StartPlayer(const std::vector<std::string>& args, const std::string& title,
                     std::vector<std::string> env = {}) {
    StartEmbers(args, env);
    std::optional<Window> window = server->WaitForWindow(title, std::chrono::seconds(20), &beforeWindow);
    EXPECT_TRUE(window.has_value()) << "no window titled '" << title << "'";
    return window.value_or(0);
  }

  // Starts embers on the server with standard error in errPipe.
  void StartEmbers(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    EXPECT_EQ(pipe(errPipe), 0);
    ChildOptions options;
    options.args = args;
    options.env = {server->Env()};
    options.env.insert(options.env.end(), env.begin(), env.end());
    options.cwd = dir.path().string();
    options.stderrFd = errPipe[1];
    options.stdinFd = playerStdin;
    beforeWindow = std::chrono::steady_clock::now();
    Start(child, options);
    close(errPipe[1]);
  }

  // A capture once the first frame is on screen.
  XvfbServer::Shot FirstDrawnShot(Window window) {
    XvfbServer::Shot shot;
    if (PollUntil([&] { return AnyLit(shot = server->Capture(window)); }, std::chrono::seconds(10))) return shot;
    ADD_FAILURE() << "nothing drawn in the window";
    return {};
  }

  // The seed the window's title names, or -1.
  long TitleSeed(Window window) {
    std::string title = server->Title(window);
    std::size_t at = title.find(" - seed ");
    return at == std::string::npos ? -1 : std::atol(title.c_str() + at + 8);
  }

  void EndWithEscape(Window window) {
    server->Press(window, XK_Escape);
    ASSERT_TRUE(child.WaitFor(std::chrono::seconds(5)));
    EXPECT_EQ(child.ExitCode(), 0) << "embers said: " << ReadAll(errPipe[0], std::chrono::milliseconds(100));
  }
};

#define START_SERVER(...) \
  if (!StartServer(__VA_ARGS__)) GTEST_SKIP() << "Xvfb cannot start here: " << server->failure

// Which frames of a run, on a picture and seed, each capture of a 960 x 720
// window shows.
struct FrameMatcher {
  std::vector<const XvfbServer::Shot*> shots;
  std::vector<long> firstMatch;  // per capture, -1 until found
  std::vector<unsigned char> firstShotFrame;
  long frame = 0;

  explicit FrameMatcher(std::vector<const XvfbServer::Shot*> captures) : shots(std::move(captures)) { Reset(); }

  // Each picture pixel's centre in the 960 x 720 window (3 wide, 3.6 tall).
  static int CentreX(int column) { return column * 3 + 1; }
  static int CentreY(int row) { return static_cast<int>((row + 0.5) * 3.6); }

  static bool Shows(const XvfbServer::Shot& shot, const unsigned char* pixels) {
    for (int row = 0; row < kScreenHeight; ++row)
      for (int column = 0; column < kScreenWidth; ++column)
        if (shot.At(CentreX(column), CentreY(row)) != RampRgb(pixels[row * kScreenWidth + column])) return false;
    return true;
  }

  void Reset() {
    firstMatch.assign(shots.size(), -1);
    frame = 0;
  }

  void Take(const unsigned char* pixels) {
    for (std::size_t i = 0; i < shots.size(); ++i) {
      if (firstMatch[i] >= 0 || !Shows(*shots[i], pixels)) continue;
      firstMatch[i] = frame;
      if (i == 0) firstShotFrame.assign(pixels, pixels + kScreenSize);
    }
    ++frame;
  }

  bool AllFound() const {
    return std::all_of(firstMatch.begin(), firstMatch.end(), [](long f) { return f >= 0; });
  }

  // The run of the picture file, or of its bytes, with one seed.
  void Replay(const std::string& picture, std::uint32_t seed) {
    RunHeadless([&] { RunEmbers(picture.c_str(), seed); });
  }
  void ReplayBytes(const std::vector<unsigned char>& bytes, std::uint32_t seed) {
    RunHeadless([&] { RunEmbersOnBytes(bytes.data(), bytes.size(), seed); });
  }

  // The run for each seed the clock gave between the two times.
  void ReplayClockSeeds(const std::string& picture, std::time_t from, std::time_t to) {
    for (std::time_t t = from; t <= to && firstMatch[0] < 0; ++t)
      Replay(picture, static_cast<std::uint32_t>(t) & 0xFFFFu);
  }

  template <class Run> void RunHeadless(Run run) {
    Reset();
    FrameSink sink;
    sink.context = this;
    sink.frame = [](void* context, const unsigned char* pixels, const DacPalette&) {
      static_cast<FrameMatcher*>(context)->Take(pixels);
    };
    UseHeadlessDisplay(sink);
    run();
    UseHeadlessDisplay(FrameSink{});
  }
};
