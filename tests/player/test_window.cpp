// The player in a real window on a private Xvfb server: size, title,
// pixels, keys, window-manager close, resizing, fullscreen and screenshots.
#include <gtest/gtest.h>
#include <png.h>

#include <set>

#include "tests/support/player_window.h"
#include "tests/support/pseudo_terminal.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

std::uint32_t Channel(std::uint32_t rgb, int shift) { return (rgb >> shift) & 0xFF; }

TEST_F(PlayerWindow, OpensAtTheLargestComfortableMultipleOf320x240) {
  struct Case {
    int screenW, screenH, windowW, windowH;
  };
  for (Case c :
       {Case{1280, 1024, 960, 720}, Case{800, 600, 640, 480}, Case{640, 480, 320, 240}, Case{1920, 1080, 1280, 960}}) {
    SCOPED_TRACE(std::to_string(c.screenW) + "x" + std::to_string(c.screenH));
    START_SERVER(c.screenW, c.screenH);
    Window window = Play({"further", "arguments"});  // only the first is read
    ASSERT_NE(window, 0u);
    EXPECT_EQ(server->Size(window), std::make_pair(c.windowW, c.windowH));
    EndWithEscape(window);
    CloseErr();
  }
}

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
  FrameMatcher matcher({&shot, &later});
  matcher.ReplayClockSeeds(picture, before, after);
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
    CloseErr();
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

// With a window manager on the server (the test plays one), fullscreen is
// its to carry out: the test reads the requests it would get.
TEST_F(PlayerWindow, WithAWindowManagerF11AndAltEnterAskItForFullscreen) {
  START_SERVER();
  server->PretendWindowManager();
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

// On a bare X server nobody would carry a fullscreen request out: the
// window covers the screen itself, with the picture laid out for all of
// it, and F11 puts it back as it was, laid out for its own size again.
TEST_F(PlayerWindow, FullscreenAndF11FillABareScreenAndGiveItBack) {
  START_SERVER();
  Window window = Play({"--fullscreen", "--seed", "31"});
  ASSERT_NE(window, 0u);
  const XvfbServer::Area screen{0, 0, 1280, 1024};
  EXPECT_EQ(server->Geometry(window), screen);
  XvfbServer::Shot full = FirstDrawnShot(window);
  ASSERT_EQ(full.w, 1280);
  ASSERT_EQ(full.h, 1024);
  // The 4:3 picture is 1280 x 960 from row 32; the blocks (columns 200 to
  // 259, rows 120 to 159) reach beyond where a 960 x 720 layout would end.
  bool beyondWindowed = false;
  for (int y = 0; y < 1024; ++y) {
    for (int x = 0; x < 1280; ++x) {
      bool band = y < 32 || y >= 992;
      if (band) ASSERT_EQ(full.At(x, y), 0u) << x << "," << y;
      else if (full.At(x, y) != 0 && (x >= 960 || y >= 720)) beyondWindowed = true;
    }
  }
  EXPECT_TRUE(beyondWindowed) << "the picture is laid out for a smaller window";

  server->Press(window, XK_F11);
  EXPECT_TRUE(PollUntil([&] { return server->Size(window) == std::make_pair(960, 720); }, seconds(5)));
  std::this_thread::sleep_for(milliseconds(300));
  XvfbServer::Shot back = server->Capture(window);
  FrameMatcher matcher({&back});
  matcher.Replay(picture, 31);
  EXPECT_TRUE(matcher.AllFound()) << "back in the window, the frames are not laid out for it";

  server->Press(window, XK_F11);
  EXPECT_TRUE(PollUntil([&] { return server->Geometry(window) == screen; }, seconds(5)));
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

// Started with no terminal at all (from cron, CI or a service with a
// DISPLAY): nobody would see a box, so none opens, and the wait ends at
// the end of standard input, whether it is /dev/null or closed.
TEST_F(PlayerWindow, WithoutATerminalOrADesktopTheMessageOpensNoBox) {
  START_SERVER();
  for (int stdinFd : {-2, -1}) {
    SCOPED_TRACE(stdinFd == -1 ? "closed" : "/dev/null");
    ChildOptions options;
    options.env = {server->Env()};
    options.newSession = true;  // no controlling terminal
    options.stdinFd = stdinFd;
    Child run;
    Start(run, options);
    ASSERT_TRUE(run.WaitFor(seconds(10))) << "waits for a key nobody can press";
    EXPECT_EQ(run.ExitCode(), 1);
    EXPECT_FALSE(server->FindWindow("embers").has_value());
  }
}

// Started from a desktop launcher: no terminal, but a desktop session.
// The message is shown in a window, as the console shows it, until a key
// or, with nobody there, for 30 seconds.
TEST_F(PlayerWindow, InADesktopSessionTheMessageIsABoxThatAKeyOrTimeCloses) {
  START_SERVER();
  for (bool key : {true, false}) {
    SCOPED_TRACE(key ? "a key" : "nobody there");
    ChildOptions options;
    options.env = {server->Env(), "XDG_CURRENT_DESKTOP=embers-test"};
    options.newSession = true;  // no controlling terminal; all streams /dev/null
    Child run;
    Start(run, options);
    std::optional<Window> box = server->WaitForWindow("embers", seconds(20));
    ASSERT_TRUE(box.has_value()) << "no message box";
    auto shown = std::chrono::steady_clock::now();
    EXPECT_TRUE(PollUntil([&] { return AnyLit(server->Capture(*box)); }, seconds(5))) << "no message in the box";
    EXPECT_TRUE(run.Running()) << "did not wait";
    if (key) server->Press(*box, XK_Return);
    ASSERT_TRUE(run.WaitFor(seconds(key ? 10 : 45)));
    EXPECT_EQ(run.ExitCode(), 1);
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - shown).count();
    if (!key) {
      EXPECT_GE(waited, 29.0) << "the box went before its time";
    }
  }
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
    // 4:3 in any viewer: each pixel of the frame 5 x 6 copies, square pixels.
    EXPECT_EQ(facts.width, 1600u);
    EXPECT_EQ(facts.height, 1200u);
    EXPECT_EQ(facts.colourType, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(facts.xPerUnit, facts.yPerUnit) << "no pixel aspect but square";
    EXPECT_EQ(facts.colour255.red, 255);
    EXPECT_EQ(facts.colour255.green, 202);
    EXPECT_EQ(facts.colour255.blue, 0);
  }
}

// With --loop embers is a screensaver: the pointer moved more than a few
// pixels, or a click, ends it with status 0; a nudge of a few does not.
TEST_F(PlayerWindow, WithLoopThePointerMovedOrAClickEndsIt) {
  enum Action { kMoved, kClicked };
  for (Action action : {kMoved, kClicked}) {
    SCOPED_TRACE(action == kMoved ? "moved" : "clicked");
    START_SERVER(800, 600);
    Window window = Play({"--loop"});
    ASSERT_NE(window, 0u);
    ASSERT_FALSE(FirstDrawnShot(window).rgb.empty());
    Window root, inside;
    int rootX, rootY, x, y;
    unsigned buttons;
    ASSERT_TRUE(XQueryPointer(server->x, window, &root, &inside, &rootX, &rootY, &x, &y, &buttons));
    server->MovePointer(window, x + 4, y - 3);  // a nudge
    std::this_thread::sleep_for(milliseconds(300));
    server->MovePointer(window, x + 1, y + 2);
    std::this_thread::sleep_for(milliseconds(500));
    ASSERT_TRUE(child.Running()) << "a nudge of a few pixels ended it";
    if (action == kMoved) {
      server->MovePointer(window, x + 40, y + 30);
    } else {
      XTestFakeButtonEvent(server->x, 1, True, 0);
      XTestFakeButtonEvent(server->x, 1, False, 0);
      XSync(server->x, False);
    }
    EXPECT_TRUE(child.WaitFor(seconds(1))) << "still running a second later";
    ASSERT_TRUE(child.WaitFor(seconds(10)));
    EXPECT_EQ(child.ExitCode(), 0);
    EXPECT_EQ(ReadAll(errPipe[0], milliseconds(100)), "");
    CloseErr();
  }
}

}  // namespace
