// The player in a real window on a private Xvfb server: size, title,
// pixels, keys, window-manager close, resizing, fullscreen and screenshots.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <ctime>
#include <memory>
#include <set>

#include "core/frame.h"
#include "core/headless.h"
#include "core/run.h"
#include "tests/support/bmp_writer.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/xvfb.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

const std::string kTitle = "embers - blocks.bmp";

// The fire ramp in 8-bit colour, from its definition: red i / 4, green
// (i - 128) * 63 / 160 in the upper half, no blue; 6-bit v shows as
// round(v * 255 / 63).
std::uint32_t RampRgb(int index) {
  auto to8 = [](int v) { return static_cast<std::uint32_t>(std::lround(v * 255.0 / 63.0)); };
  int green = index < 128 ? 0 : (index - 128) * 63 / 160;
  return to8(index >> 2) << 16 | to8(green) << 8;
}

std::uint32_t Channel(std::uint32_t rgb, int shift) { return (rgb >> shift) & 0xFF; }

class PlayerWindow : public testing::Test {
 protected:
  std::unique_ptr<XvfbServer> server;
  ScratchDir dir;
  std::string picture;
  Child child;
  int errPipe[2] = {-1, -1};
  std::chrono::steady_clock::time_point beforeWindow;  // the window was mapped later

  void TearDown() override {
    if (errPipe[0] >= 0) close(errPipe[0]);
  }

  // Returns false (the test skipped) when Xvfb cannot run here.
  bool StartServer(int width = 1280, int height = 1024) {
    server = std::make_unique<XvfbServer>(width, height);
    return !server->display.empty();
  }

  // Starts embers on the blocks picture and waits for its window.
  Window Play(std::vector<std::string> extraArgs = {}) {
    picture = dir.Write("blocks.bmp", BlocksPicture().Bytes());
    std::vector<std::string> args{picture};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    EXPECT_EQ(pipe(errPipe), 0);
    ChildOptions options;
    options.args = args;
    options.env = {server->Env()};
    options.cwd = dir.path().string();
    options.stderrFd = errPipe[1];
    beforeWindow = std::chrono::steady_clock::now();
    Start(child, options);
    close(errPipe[1]);
    std::optional<Window> window = server->WaitForWindow(kTitle, seconds(20), &beforeWindow);
    EXPECT_TRUE(window.has_value()) << "no window titled '" << kTitle << "'";
    return window.value_or(0);
  }

  // A capture once the first frame is on screen.
  XvfbServer::Shot FirstDrawnShot(Window window) {
    XvfbServer::Shot shot;
    auto drawn = [&] {
      shot = server->Capture(window);
      return std::any_of(shot.rgb.begin(), shot.rgb.end(), [](std::uint32_t rgb) { return rgb != 0; });
    };
    if (PollUntil(drawn, seconds(10))) return shot;
    ADD_FAILURE() << "nothing drawn in the window";
    return {};
  }

  void EndWithEscape(Window window) {
    server->Press(window, XK_Escape);
    ASSERT_TRUE(child.WaitFor(seconds(5)));
    EXPECT_EQ(child.ExitCode(), 0);
  }
};

#define START_SERVER(...) \
  if (!StartServer(__VA_ARGS__)) GTEST_SKIP() << "Xvfb cannot start here: " << server->failure

TEST_F(PlayerWindow, OpensAtTheLargestComfortableMultipleOf320x240) {
  struct Case {
    int screenW, screenH, windowW, windowH;
  };
  for (Case c :
       {Case{1280, 1024, 960, 720}, Case{800, 600, 640, 480}, Case{640, 480, 320, 240}, Case{1920, 1080, 1280, 960}}) {
    SCOPED_TRACE(std::to_string(c.screenW) + "x" + std::to_string(c.screenH));
    START_SERVER(c.screenW, c.screenH);
    Window window = Play({"further", "arguments", "--help"});  // only the first is read
    ASSERT_NE(window, 0u);
    EXPECT_EQ(server->Size(window), std::make_pair(c.windowW, c.windowH));
    EndWithEscape(window);
    close(errPipe[0]);
    errPipe[0] = -1;
  }
}

// Which frames of the run, on the same picture and seed, each capture shows.
struct FrameMatcher {
  std::vector<const XvfbServer::Shot*> shots;
  std::vector<long> firstMatch;  // per capture, -1 until found
  std::vector<unsigned char> firstShotFrame;
  long frame = 0;

  // Each picture pixel's centre in the 960 x 720 window (3 wide, 3.6 tall).
  static int CentreX(int column) { return column * 3 + 1; }
  static int CentreY(int row) { return static_cast<int>((row + 0.5) * 3.6); }

  static bool Shows(const XvfbServer::Shot& shot, const unsigned char* pixels) {
    for (int row = 0; row < kScreenHeight; ++row)
      for (int column = 0; column < kScreenWidth; ++column)
        if (shot.At(CentreX(column), CentreY(row)) != RampRgb(pixels[row * kScreenWidth + column])) return false;
    return true;
  }

  void Take(const unsigned char* pixels) {
    for (std::size_t i = 0; i < shots.size(); ++i) {
      if (firstMatch[i] >= 0 || !Shows(*shots[i], pixels)) continue;
      firstMatch[i] = frame;
      if (i == 0) firstShotFrame.assign(pixels, pixels + kScreenSize);
    }
    ++frame;
  }

  // Replays the run for each seed the clock gave between the two times.
  void Replay(const std::string& picture, std::time_t from, std::time_t to) {
    firstMatch.assign(shots.size(), -1);
    for (std::time_t t = from; t <= to && firstMatch[0] < 0; ++t) {
      firstMatch.assign(shots.size(), -1);
      frame = 0;
      FrameSink sink;
      sink.context = this;
      sink.frame = [](void* context, const unsigned char* pixels, const DacPalette&) {
        static_cast<FrameMatcher*>(context)->Take(pixels);
      };
      UseHeadlessDisplay(sink);
      RunEmbers(picture.c_str(), static_cast<std::uint32_t>(t) & 0xFFFFu);
    }
    UseHeadlessDisplay(FrameSink{});
  }
};

TEST_F(PlayerWindow, ShowsTheFramesInTheRampColoursScaledCrisplyAndNeverAhead) {
  START_SERVER();
  std::time_t before = std::time(nullptr);
  Window window = Play();
  ASSERT_NE(window, 0u);
  std::time_t after = std::time(nullptr);
  XvfbServer::Shot shot = FirstDrawnShot(window);
  std::this_thread::sleep_for(milliseconds(500));
  XvfbServer::Shot later = server->Capture(window);
  double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - beforeWindow).count();
  EndWithEscape(window);
  ASSERT_EQ(shot.w, 960);
  ASSERT_EQ(shot.h, 720);
  ASSERT_EQ(later.w, 960);

  // The run was seeded from the clock (low 16 bits of the seconds) some
  // time between starting it and its window appearing.
  FrameMatcher matcher{{&shot, &later}, {}, {}, 0};
  matcher.Replay(picture, before, after);
  ASSERT_GE(matcher.firstMatch[0], 0) << "the window shows no frame of the run";
  ASSERT_GE(matcher.firstMatch[1], 0) << "the window shows no frame of the run";
  // Frame k is due k / 70.086 s after the first, which came after the
  // window was mapped: however busy the machine, never sooner.
  EXPECT_LE(matcher.firstMatch[1], static_cast<long>(elapsed * 70.086) + 1)
      << "frames ran ahead of the VGA rate, " << elapsed << " s after the window appeared";

  const std::vector<unsigned char>& frame = matcher.firstShotFrame;
  auto source = [&](int row, int column) { return RampRgb(frame[static_cast<std::size_t>(row * 320 + column)]); };
  // Nearest neighbour across: each picture pixel is exactly 3 window pixels
  // wide. The linear step only blends neighbouring rows of the picture.
  for (int y = 0; y < 720; ++y) {
    int row = std::min(199, static_cast<int>((y + 0.5) / 3.6));
    for (int column = 0; column < 320; ++column) {
      std::uint32_t left = shot.At(column * 3, y);
      ASSERT_EQ(shot.At(column * 3 + 1, y), left) << "y " << y << " column " << column;
      ASSERT_EQ(shot.At(column * 3 + 2, y), left) << "y " << y << " column " << column;
      for (int shift : {0, 8, 16}) {
        std::uint32_t low = 255, high = 0;
        for (int r = std::max(0, row - 1); r <= std::min(199, row + 1); ++r) {
          low = std::min(low, Channel(source(r, column), shift));
          high = std::max(high, Channel(source(r, column), shift));
        }
        ASSERT_GE(Channel(left, shift), low) << "y " << y << " column " << column;
        ASSERT_LE(Channel(left, shift), high) << "y " << y << " column " << column;
      }
    }
  }
}

TEST_F(PlayerWindow, EscQAndClosingTheWindowEndTheRunAtOnceWithStatusZero) {
  enum Action { kEscape, kQ, kClose };
  for (Action action : {kEscape, kQ, kClose}) {
    SCOPED_TRACE(action);
    START_SERVER();
    Window window = Play();
    ASSERT_NE(window, 0u);
    ASSERT_FALSE(FirstDrawnShot(window).rgb.empty());
    if (action == kClose) server->Close(window);
    else server->Press(window, action == kEscape ? XK_Escape : XK_q);
    EXPECT_TRUE(child.WaitFor(seconds(1))) << "still running a second later";
    ASSERT_TRUE(child.WaitFor(seconds(10)));
    EXPECT_EQ(child.ExitCode(), 0);
    EXPECT_EQ(ReadAll(errPipe[0], milliseconds(100)), "");
    EXPECT_FALSE(server->FindWindow("embers").has_value());
    close(errPipe[0]);
    errPipe[0] = -1;
  }
}

TEST_F(PlayerWindow, KeepsTheUsersSizeAndLetterboxesThePictureInColourZero) {
  START_SERVER();
  Window window = Play();
  ASSERT_NE(window, 0u);
  ASSERT_FALSE(FirstDrawnShot(window).rgb.empty());
  server->Resize(window, 1200, 600);  // 4:3 is 800 x 600, centred at x = 200
  std::this_thread::sleep_for(milliseconds(400));
  EXPECT_EQ(server->Size(window), std::make_pair(1200, 600));
  XvfbServer::Shot shot = server->Capture(window);
  EndWithEscape(window);
  ASSERT_EQ(shot.w, 1200);
  bool litInside = false;
  for (int y = 0; y < 600; ++y) {
    for (int x = 0; x < 1200; ++x) {
      bool inside = x >= 200 && x < 1000;
      if (!inside) {
        ASSERT_EQ(shot.At(x, y), 0u) << x << "," << y;
      } else if (shot.At(x, y) != 0) {
        litInside = true;
      }
    }
  }
  EXPECT_TRUE(litInside);
}

// Without a window manager on the server, the test takes its place and
// reads the requests that a window manager would carry out.
TEST_F(PlayerWindow, F11AndAltEnterToggleFullscreen) {
  START_SERVER();
  Window window = Play();
  ASSERT_NE(window, 0u);
  server->WatchWindowManagerRequests();
  server->Press(window, XK_F11);
  EXPECT_EQ(server->NextFullscreenRequest(window, seconds(5)), std::optional<bool>(true));
  server->Press(window, XK_Return, XK_Alt_L);
  EXPECT_EQ(server->NextFullscreenRequest(window, seconds(5)), std::optional<bool>(false));
  server->Press(window, XK_Return, XK_Alt_R);
  EXPECT_EQ(server->NextFullscreenRequest(window, seconds(5)), std::optional<bool>(true));
  server->Press(window, XK_Return);  // Enter alone does nothing
  server->Press(window, XK_F11);
  EXPECT_EQ(server->NextFullscreenRequest(window, seconds(5)), std::optional<bool>(false));
  EndWithEscape(window);
}

TEST_F(PlayerWindow, ARejectedPictureNeverOpensAWindow) {
  START_SERVER();
  PseudoTerminal tty;
  StartWaitingInTerminal(child, tty, {(dir.path() / "missing.bmp").string()}, {server->Env()});
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_FALSE(server->FindWindow("embers").has_value());
  tty.Type("k");
  ASSERT_TRUE(child.WaitFor(seconds(10)));
  EXPECT_EQ(child.ExitCode(), 1);
}

// Started from a desktop launcher: no terminal at all, but a display.
TEST_F(PlayerWindow, WithoutATerminalTheMessageIsABoxWhoseOkIsTheKey) {
  START_SERVER();
  ChildOptions options;
  options.env = {server->Env()};
  options.newSession = true;  // no controlling terminal; all streams /dev/null
  Start(child, options);
  std::optional<Window> box = server->WaitForWindow("embers", seconds(20));
  ASSERT_TRUE(box.has_value()) << "no message box";
  std::this_thread::sleep_for(milliseconds(200));
  EXPECT_TRUE(child.Running()) << "did not wait for OK";
  server->Press(*box, XK_Return);
  ASSERT_TRUE(child.WaitFor(seconds(10)));
  EXPECT_EQ(child.ExitCode(), 1);
}

struct PngFacts {
  bool read = false;
  png_uint_32 width = 0, height = 0, xPerUnit = 0, yPerUnit = 0;
  int colourType = -1;
  png_color colour255{};
};

PngFacts ReadPngFacts(const std::filesystem::path& path) {
  PngFacts facts;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return facts;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_read_info(png, info);
    facts.width = png_get_image_width(png, info);
    facts.height = png_get_image_height(png, info);
    facts.colourType = png_get_color_type(png, info);
    int unit = 0;
    png_get_pHYs(png, info, &facts.xPerUnit, &facts.yPerUnit, &unit);
    png_colorp palette = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &palette, &count) && count == 256) facts.colour255 = palette[255];
    facts.read = true;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return facts;
}

TEST_F(PlayerWindow, F12SavesPngScreenshotsThatNeverOverwriteEachOther) {
  START_SERVER();
  Window window = Play();
  ASSERT_NE(window, 0u);
  ASSERT_FALSE(FirstDrawnShot(window).rgb.empty());
  server->Press(window, XK_F12);
  std::this_thread::sleep_for(milliseconds(50));  // else X11 reads it as a key repeat
  server->Press(window, XK_F12);
  std::string said;
  for (int i = 0; i < 100 && std::count(said.begin(), said.end(), '\n') < 2; ++i)
    said += ReadAll(errPipe[0], milliseconds(50));
  EndWithEscape(window);

  std::set<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    if (entry.path().extension() == ".png") files.insert(entry.path().filename().string());
  ASSERT_EQ(files.size(), 2u) << said;
  for (const std::string& name : files) {
    SCOPED_TRACE(name);
    EXPECT_NE(said.find((dir.path() / name).string()), std::string::npos) << "the path is told: " << said;
    PngFacts facts = ReadPngFacts(dir.path() / name);
    ASSERT_TRUE(facts.read);
    EXPECT_EQ(facts.width, 320u);
    EXPECT_EQ(facts.height, 200u);
    EXPECT_EQ(facts.colourType, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(facts.xPerUnit * 5, facts.yPerUnit * 6) << "pixels 5 wide by 6 tall";
    EXPECT_EQ(facts.colour255.red, 255);
    EXPECT_EQ(facts.colour255.green, 202);
    EXPECT_EQ(facts.colour255.blue, 0);
  }
}

}  // namespace
