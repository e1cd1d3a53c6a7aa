// The window player's back end: the one place that knows about runs in a
// window.
//
// The window (player_window.cpp) opens at the first frame and then stays
// for every run that follows: R, N and a dropped picture skip the rest of
// the run (each back-end call returns at once until the core's run ends,
// which takes a fraction of a second) and the front-end starts the next.
//
// Pacing: frame times come from the shared Timeline (70.086 Hz, pauses in
// place of refreshes), counted from the run's first frame on a clock that
// stops while Space holds the run, so no frame is skipped on resuming. A
// frame waits for its time, handling events meanwhile, and is presented
// (with vsync where the renderer has it); a frame whose successor is
// already due is never presented, so each refresh shows the newest frame
// and the run keeps its length whatever the display's refresh.
//
// Text mode leaves the window open and shows the text console in it
// (console_screen.cpp); a key wait there ends at a key, the window's close
// or a dropped picture. Before the window opens, text and key waits go to
// the terminal; with no terminal at all, the message is shown in the
// window as a box for 30 seconds when a desktop session is there to see
// it, and otherwise standard input decides, so cron and CI never hang.
#include "player/sdl_display.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/backend.h"
#include "core/timeline.h"
#include "core/vga.h"
#include "player/console_screen.h"
#include "player/end_signals.h"
#include "player/player_window.h"
#include "player/screenshot.h"
#include "player/terminal.h"

namespace {

constexpr double kRefreshSeconds = 1.0 / kVgaRefreshHz;
constexpr int kIdleWaitMs = 100;  // how often a held run or a key wait looks at the time
constexpr Uint64 kMessageBoxMs = 30000;

struct Player {
  PlayerSettings settings;
  std::string pictureName;
  std::uint32_t seed = 0;

  Timeline timeline;
  Uint64 startCounter = 0;
  Uint64 pausedCounts = 0;  // held with Space since the run's first frame
  Uint64 pauseStartedAt = 0;
  bool paused = false;
  unsigned char frame[kScreenSize] = {};  // the newest frame, for redraws and screenshots
  DacPalette palette = {};
  bool framePending = false;  // newer than what the window shows
  Uint64 handledAt = 0;       // when the events were last handled, in SDL's ticks
  bool redrawNeeded = false;

  bool consoleShown = false;  // text mode, in the window
  ConsoleScreen console;
  bool fontMissingSaid = false;

  bool skipRest = false;  // of this run: the user asked for another
  PlayerRequest request;
  bool dropTaken = false;  // the first file of a drop is the one played
  bool waitingForKey = false;
  bool keyCame = false;

  std::string boxText;  // text since the last key wait, when there is no terminal
};

Player player;

double Now() {
  Uint64 now = SDL_GetPerformanceCounter();
  Uint64 held = player.pausedCounts + (player.paused ? now - player.pauseStartedAt : 0);
  return static_cast<double>(now - player.startCounter - held) / static_cast<double>(SDL_GetPerformanceFrequency());
}

std::string Title() {
  std::string title = "embers";
  if (!player.pictureName.empty()) title += " - " + std::filesystem::path(player.pictureName).filename().string();
  title += " - seed " + std::to_string(player.seed);
  if (player.paused) title += " - paused";
  return title;
}

// Esc, Q, closing the window or a signal: the program ends here, the
// core's frame loops having no way to stop early.
[[noreturn]] void EndRun() {
  CloseSdlDisplay();
  std::exit(0);
}

[[noreturn]] void NoWindow(const std::string& cause) {
  std::fprintf(stderr, "embers: cannot open a window: %s; embers-render runs the effect without one\n", cause.c_str());
  CloseSdlDisplay();
  std::exit(2);
}

void SetPaused(bool paused) {
  if (paused == player.paused) return;
  Uint64 now = SDL_GetPerformanceCounter();
  if (paused) player.pauseStartedAt = now;
  else player.pausedCounts += now - player.pauseStartedAt;
  player.paused = paused;
  SetPlayerWindowTitle(Title());
}

void Ask(PlayerRequestKind kind, const char* picture = "") {
  SetPaused(false);
  player.request = {kind, picture};
  player.skipRest = true;
}

void Present() {
  PresentFrameInWindow(player.frame, player.palette, player.redrawNeeded);
  player.framePending = false;
  player.redrawNeeded = false;
}

// False when the console could not be drawn for want of a font.
bool DrawConsole() {
  std::string error;
  player.redrawNeeded = false;
  if (PresentConsoleInWindow(player.console, error)) return true;
  if (!player.fontMissingSaid) std::fprintf(stderr, "embers: cannot show text in the window: %s\n", error.c_str());
  player.fontMissingSaid = true;
  return false;
}

void Redraw() {
  if (player.consoleShown) DrawConsole();
  else Present();
}

bool IsModifier(SDL_Keycode sym) { return sym >= SDLK_LCTRL && sym <= SDLK_RGUI; }

void HandleKey(const SDL_KeyboardEvent& key) {
  SDL_Keycode sym = key.keysym.sym;
  if (player.waitingForKey) {
    if (!key.repeat && !IsModifier(sym)) player.keyCame = true;
    return;
  }
  if (sym == SDLK_ESCAPE || sym == SDLK_q) EndRun();
  if (key.repeat) return;
  bool enter = sym == SDLK_RETURN || sym == SDLK_KP_ENTER;
  if (sym == SDLK_F11 || (enter && (key.keysym.mod & KMOD_ALT))) {
    TogglePlayerFullscreen();
    player.redrawNeeded = true;
  } else if (sym == SDLK_F12) {
    SaveScreenshot(player.frame, player.palette);
  } else if (sym == SDLK_SPACE) {
    SetPaused(!player.paused);
  } else if (sym == SDLK_r) {
    Ask(PlayerRequestKind::kNewSeed);
  } else if (sym == SDLK_n) {
    Ask(PlayerRequestKind::kSameSeed);
  } else if (player.settings.loop && !IsModifier(sym)) {
    EndRun();
  }
}

void HandleEvents() {
  SDL_Event event;
  while (!EndSignalCaught() && SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_QUIT:
        if (!player.waitingForKey) EndRun();
        player.keyCame = true;  // closing the message's window is its key
        break;
      case SDL_KEYDOWN: HandleKey(event.key); break;
      case SDL_MOUSEMOTION: PointerMoved(); break;
      case SDL_DROPBEGIN: player.dropTaken = false; break;
      case SDL_DROPFILE:
        if (!player.dropTaken) Ask(PlayerRequestKind::kDroppedPicture, event.drop.file);
        player.dropTaken = true;
        SDL_free(event.drop.file);
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || event.window.event == SDL_WINDOWEVENT_EXPOSED)
          player.redrawNeeded = true;
        break;
      default: break;
    }
  }
  if (EndSignalCaught()) EndRun();
  HideRestingPointer();
  player.handledAt = SDL_GetTicks64();
}

// Handles events until the given time on the run's clock, redrawing when
// the window asks; returns early when the rest of the run is skipped. It
// sleeps until that time unless something comes, and SDL looks at the
// events only when something came (or a signal), and at least every
// kIdleWaitMs: a frame with nothing new costs no more than a look.
void WaitUntil(double seconds) {
  for (bool news = false;;) {  // what is already there ends the first wait at once
    if (news || player.paused || EndSignalCaught() || SDL_GetTicks64() - player.handledAt >= kIdleWaitMs) {
      HandleEvents();
      if (player.skipRest) return;
      if (player.redrawNeeded) Redraw();
    }
    double left = kIdleWaitMs / 1000.0;
    if (!player.paused) {
      left = std::min(left, seconds - Now());
      if (left <= 0) return;
    }
    news = WaitForWindowEvents(left);
  }
}

// Waits in the window for a key, its close or a dropped picture; after
// limitMs when one is given.
int WaitKeyInWindow(Uint64 limitMs) {
  Uint64 deadline = SDL_GetTicks64() + limitMs;
  player.waitingForKey = true;
  player.keyCame = false;
  for (;;) {
    HandleEvents();
    if (player.keyCame || player.skipRest || (limitMs > 0 && SDL_GetTicks64() >= deadline)) break;
    if (player.redrawNeeded) Redraw();
    SDL_WaitEventTimeout(nullptr, kIdleWaitMs);
  }
  player.waitingForKey = false;
  return 0;
}

// Someone is at the screen: a desktop session, not cron, CI or a service
// that merely has a DISPLAY.
bool DesktopSessionRuns() {
  for (const char* name : {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  const char* type = std::getenv("XDG_SESSION_TYPE");
  return type != nullptr && (std::strcmp(type, "x11") == 0 || std::strcmp(type, "wayland") == 0);
}

void SetMode(unsigned char mode) {
  if (mode == kGraphicsMode) {
    player.timeline = Timeline{};
    player.console = ConsoleScreen{};
    player.consoleShown = false;
    return;
  }
  if (player.skipRest || !PlayerWindowIsOpen()) return;
  if (player.framePending) Present();
  if (player.timeline.framesShown > 0) WaitUntil(TimelineEnd(player.timeline));  // the last frame keeps its time
  player.console = ConsoleScreen{};                                              // the text screen starts empty
  player.consoleShown = true;
}

void ShowFrame(const unsigned char* frame, const DacPalette& palette) {
  if (player.skipRest) return;
  std::string cause;
  if (!PlayerWindowIsOpen() && !OpenPlayerWindow(Title(), player.settings.fullscreen, cause)) NoWindow(cause);
  if (player.timeline.framesShown == 0) {
    player.startCounter = SDL_GetPerformanceCounter();
    player.pausedCounts = 0;
  }
  std::memcpy(player.frame, frame, kScreenSize);
  std::memcpy(player.palette, palette, sizeof player.palette);
  player.framePending = true;
  player.consoleShown = false;
  double due = TimelineFrame(player.timeline);
  if (Now() >= due + kRefreshSeconds) {  // already stale: the next frame is due
    HandleEvents();
    return;
  }
  WaitUntil(due);
  if (!player.skipRest) Present();
}

void Pause(unsigned ms) {
  if (player.skipRest) return;
  if (!PlayerWindowIsOpen()) {
    SDL_Delay(ms);
    return;
  }
  TimelinePause(player.timeline, ms);
  if (player.framePending) Present();
  WaitUntil(TimelineEnd(player.timeline));
}

void Write(const char* text) {
  if (player.skipRest) return;
  if (PlayerWindowIsOpen()) {
    ConsoleWrite(player.console, text);
    player.consoleShown = true;
    if (DrawConsole()) return;
  }
  TerminalWrite(text);
  if (!TerminalAttached()) player.boxText += text;
}

int WaitKey() {
  if (player.skipRest) return 0;
  if (PlayerWindowIsOpen()) return WaitKeyInWindow(0);
  std::string text;
  text.swap(player.boxText);
  std::string cause;
  if (!text.empty() && !TerminalAttached() && DisplayNamed() && DesktopSessionRuns() &&
      OpenPlayerWindow(Title(), player.settings.fullscreen, cause)) {
    ConsoleWrite(player.console, text.c_str());
    player.consoleShown = true;
    if (DrawConsole()) return WaitKeyInWindow(kMessageBoxMs);
    CloseSdlDisplay();
  }
  return TerminalWaitKey();
}

}  // namespace

void UseSdlDisplay(const PlayerSettings& settings) {
  player.settings = settings;
  UseDisplay({SetMode, ShowFrame, Write, WaitKey, Pause});
}

void BeginSdlRun(const std::string& picture, std::uint32_t seed) {
  player.pictureName = picture;
  player.seed = seed;
  player.skipRest = false;
  player.request = PlayerRequest{};
  SetPaused(false);
  SetPlayerWindowTitle(Title());
}

PlayerRequest TakePlayerRequest() {
  PlayerRequest request = player.request;
  player.request = PlayerRequest{};
  return request;
}

void CloseSdlDisplay() {
  ClosePlayerWindow();
  SDL_Quit();
}
