// The window player's back end: the one place that knows about windows.
//
// Pipeline: each frame of 320 x 200 palette indices is shown at 4:3, as
// mode 13h is on a VGA monitor (each pixel 5 wide by 6 tall), centred in
// the window's real pixels (high-DPI) and letterboxed in palette colour 0.
// It is scaled "sharp bilinear": by nearest neighbour to the largest whole
// multiple that fits the picture area, then linearly for the rest, so the
// pixels stay square-edged and even at any size. A GPU does that through
// an SDL renderer (gpu_path.cpp); where the renderer would draw on the
// processor anyway (SDL's software renderer, or OpenGL on Mesa's llvmpipe
// as under Xvfb), the player scales into the window's own surface itself,
// only where the frame changed (cpu_path.cpp). The arithmetic of both is
// in sharp_bilinear.cpp, with no SDL.
//
// Pacing: frame times come from the shared Timeline (70.086 Hz, pauses in
// place of refreshes), counted from the first frame, which is when the
// window opens. A frame waits for its time, handling events meanwhile, and
// is presented (with vsync where the renderer has it); a frame whose
// successor is already due is never presented, so each refresh shows the
// newest frame and the run keeps its length whatever the display's
// refresh. Pauses really sleep.
//
// Keys: Esc, Q or closing the window end the run; F11 and Alt+Enter toggle
// fullscreen; F12 saves the newest frame (screenshot.cpp).
//
// Text mode closes the window; text and key waits go to the terminal, or to
// a message box when there is no terminal but a display.
#include "player/sdl_display.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/backend.h"
#include "core/timeline.h"
#include "core/vga.h"
#include "player/cpu_path.h"
#include "player/gpu_path.h"
#include "player/screenshot.h"
#include "player/sharp_bilinear.h"
#include "player/terminal.h"

namespace {

constexpr double kRefreshSeconds = 1.0 / kVgaRefreshHz;

struct Player {
  std::string title = "embers";
  SDL_Window* window = nullptr;
  bool scaleHere = false;  // the processor path rather than the renderer's
  GpuPath gpu;
  CpuPath cpu;

  Timeline timeline;
  Uint64 startCounter = 0;
  unsigned char frame[kScreenSize] = {};  // the newest frame, for redraws and screenshots
  DacPalette palette = {};
  bool framePending = false;  // newer than what the window shows
  bool redrawNeeded = false;

  std::string messageBoxText;  // text since the last key wait, when there is no terminal
};

Player player;

double Now() {
  return static_cast<double>(SDL_GetPerformanceCounter() - player.startCounter) /
         static_cast<double>(SDL_GetPerformanceFrequency());
}

void CloseWindow() {
  if (player.window == nullptr) return;
  GpuPathClose(player.gpu);
  CpuPathClose(player.cpu);
  SDL_DestroyWindow(player.window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  player.window = nullptr;
  player.scaleHere = false;
}

// Esc, Q or closing the window: the run ends here, the core's frame loops
// having no way to stop early.
[[noreturn]] void EndRun() {
  CloseWindow();
  SDL_Quit();
  std::exit(0);
}

[[noreturn]] void NoWindow(const std::string& cause) {
  std::fprintf(stderr, "embers: cannot open a window: %s; embers-render runs the effect without one\n", cause.c_str());
  CloseWindow();
  SDL_Quit();
  std::exit(2);
}

// Real displays only: left to itself SDL falls back to its offscreen
// driver and plays to nobody. An SDL_VIDEODRIVER of the user's is honoured.
bool ChooseVideoDrivers() {
  if (std::getenv("SDL_VIDEODRIVER") != nullptr) return false;
  std::string drivers;
  if (std::getenv("DISPLAY") != nullptr) drivers += "x11,";
  if (std::getenv("WAYLAND_DISPLAY") != nullptr) drivers += "wayland,";
  drivers += "KMSDRM";
  SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  return true;
}

std::string NoDisplayCause() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (x11 == nullptr && wayland == nullptr) return "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
  std::string cause = "no display could be reached (";
  if (x11 != nullptr) cause += std::string("DISPLAY=") + x11 + (wayland != nullptr ? ", " : "");
  if (wayland != nullptr) cause += std::string("WAYLAND_DISPLAY=") + wayland;
  return cause + ")";
}

bool DisplayNamed() { return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr; }

void OpenWindow() {
  // A window surface of SDL's own, not one drawn through a renderer.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  bool chosen = ChooseVideoDrivers();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) NoWindow(chosen ? NoDisplayCause() : SDL_GetError());
  SDL_Rect usable{0, 0, 1280, 960};
  SDL_GetDisplayUsableBounds(0, &usable);
  PixelSize size = DefaultWindowSize({usable.w, usable.h});
  player.window = SDL_CreateWindow(player.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w, size.h,
                                   SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
  if (player.window == nullptr) NoWindow(SDL_GetError());
  std::string error;
  switch (GpuPathOpen(player.gpu, player.window, error)) {
    case GpuPathStart::kFailed: NoWindow(error);
    case GpuPathStart::kDrawsInSoftware:
      // The window surface goes to the X server or compositor as it is,
      // without the renderer's copies, uploads and texture sampling.
      player.scaleHere = true;
      break;
    case GpuPathStart::kReady: break;
  }
  // Shown only now: the renderer may have had to create the window anew.
  SDL_ShowWindow(player.window);
}

void Present() {
  if (player.scaleHere) CpuPathPresent(player.cpu, player.window, player.frame, player.palette, player.redrawNeeded);
  else GpuPathPresent(player.gpu, player.frame, player.palette);
  player.framePending = false;
  player.redrawNeeded = false;
}

void ToggleFullscreen() {
  bool fullscreen = (SDL_GetWindowFlags(player.window) & SDL_WINDOW_FULLSCREEN) != 0;
  SDL_SetWindowFullscreen(player.window, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  player.redrawNeeded = true;
}

void HandleKey(const SDL_KeyboardEvent& key) {
  SDL_Keycode sym = key.keysym.sym;
  if (sym == SDLK_ESCAPE || sym == SDLK_q) EndRun();
  if (key.repeat) return;
  bool enter = sym == SDLK_RETURN || sym == SDLK_KP_ENTER;
  if (sym == SDLK_F11 || (enter && (key.keysym.mod & KMOD_ALT))) ToggleFullscreen();
  if (sym == SDLK_F12) SaveScreenshot(player.frame, player.palette);
}

void HandleEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_QUIT: EndRun();
      case SDL_KEYDOWN: HandleKey(event.key); break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || event.window.event == SDL_WINDOWEVENT_EXPOSED)
          player.redrawNeeded = true;
        break;
      default: break;
    }
  }
}

// Handles events until the given time, redrawing when the window asks.
void WaitUntil(double seconds) {
  for (;;) {
    HandleEvents();
    if (player.redrawNeeded) Present();
    double left = seconds - Now();
    if (left <= 0) return;
    SDL_WaitEventTimeout(nullptr, std::max(1, static_cast<int>(std::ceil(left * 1000.0))));
  }
}

void SetMode(unsigned char mode) {
  if (mode == kGraphicsMode) {
    player.timeline = Timeline{};
    return;
  }
  if (player.window == nullptr) return;
  if (player.framePending) Present();
  WaitUntil(TimelineEnd(player.timeline));  // the last frame keeps its time on screen
  CloseWindow();
}

void ShowFrame(const unsigned char* frame, const DacPalette& palette) {
  if (player.window == nullptr) {
    OpenWindow();
    player.timeline = Timeline{};
    player.startCounter = SDL_GetPerformanceCounter();
  }
  std::memcpy(player.frame, frame, kScreenSize);
  std::memcpy(player.palette, palette, sizeof player.palette);
  player.framePending = true;
  double due = TimelineFrame(player.timeline);
  HandleEvents();
  if (Now() >= due + kRefreshSeconds) return;  // already stale: the next frame is due
  WaitUntil(due);
  Present();
}

void Pause(unsigned ms) {
  if (player.window == nullptr) {
    SDL_Delay(ms);
    return;
  }
  TimelinePause(player.timeline, ms);
  if (player.framePending) Present();
  WaitUntil(TimelineEnd(player.timeline));
}

void Write(const char* text) {
  TerminalWrite(text);
  if (!TerminalAttached()) player.messageBoxText += text;
}

// Started from a desktop launcher, the message goes into a box whose OK
// button is the key; without a display either, standard input decides.
int WaitKey() {
  std::string text;
  text.swap(player.messageBoxText);
  if (!text.empty() && !TerminalAttached() && DisplayNamed() &&
      SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, "embers", text.c_str(), nullptr) == 0)
    return 0;
  return TerminalWaitKey();
}

}  // namespace

void UseSdlDisplay(const char* picture) {
  player.title = "embers";
  if (picture != nullptr) player.title += " - " + std::filesystem::path(picture).filename().string();
  UseDisplay({SetMode, ShowFrame, Write, WaitKey, Pause});
}
