// embers drawing in a window that the test made, as a screensaver, a live
// wallpaper or a preview gives one: inside that window only, following its
// size, leaving its attributes as they were, and ending when it goes or
// on SIGTERM, also while a picture is converted.
#include <gtest/gtest.h>

#include <map>

#include "player/picture_folder.h"
#include "tests/support/held_decoder.h"
#include "tests/support/large_png.h"
#include "tests/support/player_window.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr std::uint32_t kOwnersColour = 0x336699;  // the window's background, before embers draws

std::string Hex(Window w) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%lx", w);
  return text;
}

// What another client sees of a window: its attributes and its properties
// with their values. Of the events others select, drawing may add only
// the window's size, end and exposure; keys and the pointer stay its owner's.
constexpr long kDrawingEvents = StructureNotifyMask | ExposureMask;
struct WindowFacts {
  long otherEvents = 0;
  long doNotPropagate = 0;
  bool overrideRedirect = false;
  int mapState = 0, bitGravity = 0, winGravity = 0, backingStore = 0;
  Colormap colormap = 0;
  std::map<std::string, std::string> properties;
  unsigned children = 0;
  bool operator==(const WindowFacts&) const = default;
  friend void PrintTo(const WindowFacts& f, std::ostream* out) {
    *out << "events of others " << std::hex << f.otherEvents << ", not propagated " << f.doNotPropagate << std::dec
         << ", override-redirect " << f.overrideRedirect << ", map state " << f.mapState << ", gravities "
         << f.bitGravity << "/" << f.winGravity << ", backing store " << f.backingStore << ", colormap " << f.colormap
         << ", " << f.children << " children, properties";
    for (const auto& [name, value] : f.properties) *out << " " << name << "(" << value.size() << ")";
  }
};

class GivenWindow : public PlayerWindow {
 protected:
  // A window of the test's own, as a screensaver makes one.
  Window MakeWindow(int x, int y, int w, int h, unsigned windowClass = InputOutput) {
    Display* d = server->x;
    XSetWindowAttributes attributes{};
    attributes.background_pixel = kOwnersColour;
    attributes.event_mask = StructureNotifyMask;  // the owner's own: keys or the pointer selected by embers would show
    Window window =
        windowClass == InputOnly
            ? XCreateWindow(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), 0, 0,
                            InputOnly, CopyFromParent, CWEventMask, &attributes)
            : XCreateWindow(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), 0,
                            CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attributes);
    XStoreName(d, window, "owner");
    XMapWindow(d, window);
    XSync(d, False);
    PollUntil([&] { return server->Viewable(window); }, seconds(5));
    return window;
  }

  WindowFacts Facts(Window window) {
    Display* d = server->x;
    WindowFacts facts;
    XWindowAttributes a{};
    XGetWindowAttributes(d, window, &a);
    facts.otherEvents = a.all_event_masks & ~a.your_event_mask & ~kDrawingEvents;
    facts.doNotPropagate = a.do_not_propagate_mask;
    facts.overrideRedirect = a.override_redirect;
    facts.mapState = a.map_state;
    facts.bitGravity = a.bit_gravity;
    facts.winGravity = a.win_gravity;
    facts.backingStore = a.backing_store;
    facts.colormap = a.colormap;
    int count = 0;
    Atom* atoms = XListProperties(d, window, &count);
    for (int i = 0; i < count; ++i) {
      Atom type;
      int format;
      unsigned long items, left;
      unsigned char* data = nullptr;
      XGetWindowProperty(d, window, atoms[i], 0, 4096, False, AnyPropertyType, &type, &format, &items, &left, &data);
      char* name = XGetAtomName(d, atoms[i]);
      std::size_t bytes = format == 32 ? items * sizeof(long) : items * static_cast<unsigned long>(format / 8);
      facts.properties[name] = data != nullptr ? std::string(reinterpret_cast<char*>(data), bytes) : "";
      XFree(name);
      if (data != nullptr) XFree(data);
    }
    if (atoms != nullptr) XFree(atoms);
    Window root, parent, *children = nullptr;
    XQueryTree(d, window, &root, &parent, &children, &facts.children);
    if (children != nullptr) XFree(children);
    return facts;
  }

  unsigned TopLevelWindows() {
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    XQueryTree(server->x, DefaultRootWindow(server->x), &root, &parent, &children, &count);
    if (children != nullptr) XFree(children);
    return count;
  }

  void StartOnBlocks(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
    picture = dir.Write("blocks.bmp", BlocksPicture().Bytes());
    args.push_back(picture);
    StartEmbers(args, env);
  }

  // Whether the window shows the picture at 4:3 in the area given, with
  // the rest of it black: embers' letterbox, not the owner's colour.
  static bool ShowsPictureIn(const XvfbServer::Shot& shot, const XvfbServer::Area& area) {
    bool lit = false;
    for (int y = 0; y < shot.h; ++y)
      for (int x = 0; x < shot.w; ++x) {
        bool inside = x >= area.x && x < area.x + area.w && y >= area.y && y < area.y + area.h;
        std::uint32_t pixel = shot.At(x, y);
        if (pixel == kOwnersColour || (!inside && pixel != 0)) return false;
        lit = lit || (inside && pixel != 0);
      }
    return lit;
  }

  bool WaitForPictureIn(Window window, const XvfbServer::Area& area, XvfbServer::Shot* last = nullptr) {
    XvfbServer::Shot shot;
    bool shown = PollUntil([&] { return ShowsPictureIn(shot = server->Capture(window), area); }, seconds(10));
    if (last != nullptr) *last = shot;
    return shown;
  }

  std::string Said() { return ReadAll(errPipe[0], milliseconds(200)); }

  // The screen shows what it showed before, but in the area given.
  bool SameOutside(const XvfbServer::Shot& before, const XvfbServer::Area& area) {
    XvfbServer::Shot now = server->Capture(DefaultRootWindow(server->x));
    for (int y = 0; y < now.h; ++y)
      for (int x = 0; x < now.w; ++x) {
        bool inside = x >= area.x && x < area.x + area.w && y >= area.y && y < area.y + area.h;
        if (!inside && now.At(x, y) != before.At(x, y)) return false;
      }
    return true;
  }
};

TEST_F(GivenWindow, DrawsInTheWindowOnlyFollowsItsSizeAndEndsWhenItIsDestroyed) {
  struct Case {
    const char* how;
    bool byEnvironment;
    bool hex;
  };
  for (Case c : {Case{"--window-id in hex", false, true}, Case{"--window-id in decimal", false, false},
                 Case{"XSCREENSAVER_WINDOW", true, true}}) {
    SCOPED_TRACE(c.how);
    START_SERVER(1024, 768);
    Window window = MakeWindow(100, 80, 800, 480);
    WindowFacts before = Facts(window);
    unsigned topLevel = TopLevelWindows();
    XvfbServer::Shot screenBefore = server->Capture(DefaultRootWindow(server->x));
    std::string id = c.hex ? Hex(window) : std::to_string(window);
    if (c.byEnvironment) StartOnBlocks({}, {"XSCREENSAVER_WINDOW=" + id});
    else StartOnBlocks({"--window-id", id});

    // 800 x 480: the 4:3 picture is 640 x 480, 80 pixels in.
    ASSERT_TRUE(WaitForPictureIn(window, {80, 0, 640, 480})) << Said();
    EXPECT_TRUE(SameOutside(screenBefore, {100, 80, 800, 480})) << "drawn outside the window";
    EXPECT_EQ(TopLevelWindows(), topLevel) << "embers opened a window of its own";
    EXPECT_EQ(Facts(window), before) << "the window's attributes or properties changed";

    // Taller than 4:3: the picture is 480 x 360, 120 pixels down.
    XResizeWindow(server->x, window, 480, 600);
    XSync(server->x, False);
    EXPECT_TRUE(WaitForPictureIn(window, {0, 120, 480, 360})) << "did not follow the window's new size";

    XDestroyWindow(server->x, window);
    XSync(server->x, False);
    EXPECT_TRUE(child.WaitFor(seconds(1))) << "still running a second after the window was destroyed";
    ASSERT_TRUE(child.WaitFor(seconds(10)));
    EXPECT_EQ(child.ExitCode(), 0);
    EXPECT_EQ(Said(), "");
    CloseErr();
  }
}

TEST_F(GivenWindow, TwoCopiesInTwoWindowsEachDrawTheWholePicture) {
  START_SERVER(1930, 730);
  const std::uint32_t seeds[2] = {7, 8};
  Window windows[2] = {MakeWindow(0, 0, 960, 720), MakeWindow(970, 0, 960, 720)};
  Child copies[2];
  for (int i = 0; i < 2; ++i) {
    picture = dir.Write("blocks.bmp", BlocksPicture().Bytes());
    ChildOptions options;
    options.args = {"--window-id", Hex(windows[i]), "--seed", std::to_string(seeds[i]), picture};
    options.env = {server->Env()};
    Start(copies[i], options);
  }
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE("window " + std::to_string(i));
    // A capture may fall between two bands of one frame: of a few taken
    // apart, at least one shows a whole frame of the run.
    std::vector<XvfbServer::Shot> shots(5);
    ASSERT_TRUE(WaitForPictureIn(windows[i], {0, 0, 960, 720}, &shots[0]));
    for (std::size_t k = 1; k < shots.size(); ++k) {
      std::this_thread::sleep_for(milliseconds(40));
      shots[k] = server->Capture(windows[i]);
    }
    std::vector<const XvfbServer::Shot*> captures;
    for (const XvfbServer::Shot& shot : shots) captures.push_back(&shot);
    FrameMatcher matcher(captures);
    matcher.Replay(picture, seeds[i]);
    EXPECT_TRUE(std::any_of(matcher.firstMatch.begin(), matcher.firstMatch.end(), [](long f) { return f >= 0; }))
        << "the window shows no whole frame of its run";
    kill(copies[i].pid, SIGTERM);
    ASSERT_TRUE(copies[i].WaitFor(seconds(5)));
    EXPECT_EQ(copies[i].ExitCode(), 0);
  }
}

TEST_F(GivenWindow, RootDrawsOnTheRootWindowAndSigtermEndsItWithinASecond) {
  START_SERVER(640, 480);
  StartOnBlocks({"--root"});
  ASSERT_TRUE(WaitForPictureIn(DefaultRootWindow(server->x), {0, 0, 640, 480})) << Said();
  EXPECT_EQ(TopLevelWindows(), 0u);
  kill(child.pid, SIGTERM);
  EXPECT_TRUE(child.WaitFor(seconds(1))) << "still running a second after SIGTERM";
  ASSERT_TRUE(child.WaitFor(seconds(10)));
  EXPECT_EQ(child.ExitCode(), 0);
  EXPECT_EQ(Said(), "");
}

// --root as xscreensaver's hacks take it: the screensaver's window when
// XSCREENSAVER_WINDOW names one, else the virtual root that a desktop
// drawing its own background names (__SWM_VROOT on a child of the root).
TEST_F(GivenWindow, RootFindsTheScreensaversWindowOrAVirtualRoot) {
  for (bool bySaver : {true, false}) {
    SCOPED_TRACE(bySaver ? "XSCREENSAVER_WINDOW" : "__SWM_VROOT");
    START_SERVER(1024, 768);
    Window target = MakeWindow(0, 0, 640, 480);
    std::vector<std::string> env;
    if (bySaver) {
      env.push_back("XSCREENSAVER_WINDOW=" + Hex(target));
    } else {
      Window desktop = MakeWindow(700, 0, 100, 100);
      XChangeProperty(server->x, desktop, XInternAtom(server->x, "__SWM_VROOT", False), XA_WINDOW, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&target), 1);
      XSync(server->x, False);
    }
    XvfbServer::Shot before = server->Capture(DefaultRootWindow(server->x));
    StartOnBlocks({"--root"}, env);
    EXPECT_TRUE(WaitForPictureIn(target, {0, 0, 640, 480})) << Said();
    EXPECT_TRUE(SameOutside(before, {0, 0, 640, 480})) << "drawn on the root window itself";
    kill(child.pid, SIGTERM);
    ASSERT_TRUE(child.WaitFor(seconds(10)));
    EXPECT_EQ(child.ExitCode(), 0);
    CloseErr();
  }
}

// A folder of the blocks picture and a 7000 x 7000 PNG, the blocks first:
// once its run is over, the PNG is converted beside the window. While
// that conversion is held, a copy whose window grows and is exposed draws
// its last frame anew at the new size, and SIGTERM ends it; a copy whose
// window is destroyed ends too. Each ends while its conversion is still
// held, status 0, with nothing said of the display, and its decoder with it.
TEST_F(GivenWindow, WhileTheNextPictureConvertsTheWindowIsAnsweredAndItsEndComesAtOnce) {
  START_SERVER(1024, 768);
  std::filesystem::create_directory(dir / "pictures");
  dir.Write("pictures/blocks.bmp", BlocksPicture().Bytes());
  WriteLargePng(dir.File("pictures/huge.png"), 7000, 7000);
  std::uint32_t seed = 0;
  while (ShuffledRound({"blocks.bmp", "huge.png"}, seed, 0).front() != "blocks.bmp") ++seed;

  enum End { kSigterm, kDestroyed };
  Window windows[2] = {MakeWindow(0, 0, 400, 300), MakeWindow(0, 400, 400, 300)};
  Child copies[2];
  int said[2][2];
  for (int i : {kSigterm, kDestroyed}) {
    ASSERT_EQ(pipe2(said[i], O_CLOEXEC), 0);
    ChildOptions options;
    options.args = {"--window-id", Hex(windows[i]), "--seed", std::to_string(seed), "--pictures", dir.File("pictures")};
    options.env = {server->Env()};
    options.stderrFd = said[i][1];
    Start(copies[i], options);
    close(said[i][1]);
  }
  for (int i : {kSigterm, kDestroyed}) ASSERT_TRUE(WaitForPictureIn(windows[i], {0, 0, 400, 300}));
  HeldDecoder decoders[2];  // each looked for at every poll (&, not &&)
  ASSERT_TRUE(PollUntil(
      [&] { return decoders[kSigterm].Hold(copies[kSigterm].pid) & decoders[kDestroyed].Hold(copies[kDestroyed].pid); },
      seconds(180)))
      << "no conversion began after the first run";
  for (const HeldDecoder& decoder : decoders) ASSERT_TRUE(PollUntil([&] { return decoder.Stopped(); }, seconds(5)));

  // Each copy ends while its conversion is held, in one way.
  auto expectEnded = [&](End end, std::chrono::steady_clock::time_point asked) {
    SCOPED_TRACE(end == kSigterm ? "SIGTERM" : "the window destroyed");
    ASSERT_TRUE(copies[end].WaitFor(seconds(10))) << "still running during the conversion";
    std::printf("%s during a conversion: %.0f ms to the end\n", end == kSigterm ? "SIGTERM" : "window destroyed",
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked).count());
    EXPECT_EQ(copies[end].ExitCode(), 0);
    EXPECT_EQ(ReadAll(said[end][0], milliseconds(200)), "");
    close(said[end][0]);
    EXPECT_TRUE(PollUntil([&] { return decoders[end].Gone(); }, seconds(5))) << "the decoder outlived the player";
  };
  XDestroyWindow(server->x, windows[kDestroyed]);
  XSync(server->x, False);
  expectEnded(kDestroyed, std::chrono::steady_clock::now());

  // 600 x 360 shows the picture 480 x 360, 60 pixels in; what the window
  // gained shows the owner's colour until it is drawn.
  XResizeWindow(server->x, windows[kSigterm], 600, 360);
  XSync(server->x, False);
  EXPECT_TRUE(WaitForPictureIn(windows[kSigterm], {60, 0, 480, 360})) << "the new size was not drawn";
  XClearArea(server->x, windows[kSigterm], 0, 0, 0, 0, True);
  XSync(server->x, False);
  EXPECT_TRUE(WaitForPictureIn(windows[kSigterm], {60, 0, 480, 360})) << "the exposure was not drawn";
  kill(copies[kSigterm].pid, SIGTERM);
  expectEnded(kSigterm, std::chrono::steady_clock::now());
}

// A picture that the loader refuses, named without --any-picture, gets
// its reason, and is converted beside the window only to tell whether
// --any-picture would play it: SIGTERM while that conversion is held ends
// the player at once, status 0, with nothing more said and its decoder gone.
TEST_F(GivenWindow, SigtermEndsTheCheckWhetherARefusedPictureConvertsAtOnce) {
  START_SERVER(640, 480);
  Window window = MakeWindow(0, 0, 400, 300);
  const std::string huge = dir.File("huge.png");
  WriteLargePng(huge, 7000, 7000);
  StartEmbers({"--window-id", Hex(window), huge});
  HeldDecoder decoder;
  ASSERT_TRUE(PollUntil([&] { return decoder.Hold(child.pid); }, seconds(60))) << "no conversion began";
  ASSERT_TRUE(PollUntil([&] { return decoder.Stopped(); }, seconds(5)));
  auto asked = std::chrono::steady_clock::now();
  kill(child.pid, SIGTERM);
  ASSERT_TRUE(child.WaitFor(seconds(10))) << "still running during the conversion";
  std::printf("SIGTERM while a refused picture converts: %.0f ms to the end\n",
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked).count());
  EXPECT_EQ(child.ExitCode(), 0);
  EXPECT_EQ(Said(), std::string(kBadPictureMessage) + "\nembers: cannot read '" + huge +
                        "': a PNG image, not a BMP; embers-prepare can convert it\n");
  EXPECT_TRUE(PollUntil([&] { return decoder.Gone(); }, seconds(5))) << "the decoder outlived the player";
}

TEST_F(GivenWindow, AWindowThatCannotBeDrawnInIsNamedWithItsCause) {
  START_SERVER(640, 480);
  Window inputOnly = MakeWindow(0, 0, 100, 100, InputOnly);
  struct Case {
    std::vector<std::string> args, env;
    std::string said;
  };
  const Case cases[] = {
      {{"--window-id", "0x1fffff0"}, {}, "embers: cannot draw in window 0x1fffff0: there is no such window\n"},
      {{"--window-id", Hex(inputOnly)},
       {},
       "embers: cannot draw in window " + Hex(inputOnly) + ": it is an input-only window, which cannot be drawn in\n"},
      {{},
       {"XSCREENSAVER_WINDOW=0xzz"},
       "embers: cannot draw in the root window: XSCREENSAVER_WINDOW='0xzz' is no window id\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args) + testing::PrintToString(c.env));
    StartOnBlocks(c.args, c.env);
    ASSERT_TRUE(child.WaitFor(seconds(10)));
    EXPECT_EQ(child.ExitCode(), 2);
    EXPECT_EQ(Said(), c.said);
    CloseErr();
  }
}

}  // namespace
