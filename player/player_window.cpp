/*
 * Owns the player's one window and what is drawn in it, through a single shared state record.
 * Opening sets SDL's hints, probes for a GPU, starts SDL's video and creates a hidden window, then
 * settles on the GPU path or the processor path; later frames and console pictures follow that
 * choice. Closing tears down the window and the video and resets the record, so that the window
 * can be opened again. A failure to open goes back to the caller with its cause, while a failure
 * to draw ends the process.
 */
#include "player/player_window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "player/cpu_path.h"
#include "player/end_signals.h"
#include "player/gpu_path.h"
#include "player/renderer_probe.h"
#include "player/window_size.h"
#include "player/x11_display.h"

namespace {

constexpr Uint64 kPointerRestMs = 2000;

struct WindowState {
  SDL_Window* window = nullptr;
  bool scaleHere = false;  // the processor path rather than the renderer's
  GpuPath gpu;
  CpuPath cpu;
  bool fullscreen = false;
  bool coveringScreen = false;    // fullscreen of our own, without a window manager
  SDL_Rect windowed{0, 0, 0, 0};  // where the window was before covering the screen
  bool pointerShown = true;
  Uint64 pointerMovedAt = 0;
};

WindowState state;

// Real displays only: left to itself SDL falls back to its offscreen
// driver and plays to nobody. An SDL_VIDEODRIVER of the user's is honoured.
bool ChooseVideoDrivers() {
  // False means that the hint was left alone, so a failed start is explained by SDL's own error
  // and not by the display variables. With both variables set the list becomes x11,wayland,KMSDRM,
  // which SDL tries in that order.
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

std::string DisplayName() {
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // The x11 and wayland drivers yield the display's name from the environment; in other cases,
  // such as KMSDRM, the driver's own name stands in.
  if (driver != nullptr && std::string(driver) == "x11" && x11 != nullptr) return x11;
  if (driver != nullptr && std::string(driver) == "wayland" && wayland != nullptr) return wayland;
  return driver != nullptr ? driver : "";
}

[[noreturn]] void DrawFailed(const std::string& cause) {
  std::fprintf(stderr, "embers: cannot draw in the window: %s\n", cause.c_str());
  ClosePlayerWindow();
  SDL_Quit();
  std::exit(2);
}

bool OpenFailed(std::string& cause, const std::string& why) {
  cause = why;
  // This also clears up a half-finished opening, such as video started but no window made, so that
  // a later attempt begins anew.
  ClosePlayerWindow();
  return false;
}

void UpdatePointer() {
  // A pointer last moved at 5000 ms is shown at 6999 and hidden at 7000. SDL is called only when
  // the answer changes, so frequent calls cost little.
  bool shown = !state.fullscreen && SDL_GetTicks64() - state.pointerMovedAt < kPointerRestMs;
  if (shown == state.pointerShown) return;
  SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
  state.pointerShown = shown;
}

// Without a window manager nobody carries out a fullscreen request, so the
// window covers the screen itself (and is put back where it was).
void CoverScreen(bool cover) {
  if (cover) {
    SDL_GetWindowPosition(state.window, &state.windowed.x, &state.windowed.y);
    SDL_GetWindowSize(state.window, &state.windowed.w, &state.windowed.h);
    // The window's present size is the fallback if the display's bounds cannot be had; a negative
    // display index is raised to 0 below.
    SDL_Rect screen{0, 0, state.windowed.w, state.windowed.h};
    SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(state.window)), &screen);
    SDL_SetWindowPosition(state.window, screen.x, screen.y);
    SDL_SetWindowSize(state.window, screen.w, screen.h);
    SDL_RaiseWindow(state.window);
  } else {
    SDL_SetWindowSize(state.window, state.windowed.w, state.windowed.h);
    SDL_SetWindowPosition(state.window, state.windowed.x, state.windowed.y);
  }
  state.coveringScreen = cover;
}

void SetFullscreen(bool on) {
  // A window that covers the screen by itself must be uncovered the same way, even if a window
  // manager has started since, because only CoverScreen restores the saved rectangle.
  if (state.coveringScreen || (on && !WindowManagerRuns(state.window))) CoverScreen(on);
  else SDL_SetWindowFullscreen(state.window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  state.fullscreen = on;
  UpdatePointer();
}

}  // namespace

bool DisplayNamed() { return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr; }

bool OpenPlayerWindow(const std::string& title, bool fullscreen, std::string& cause) {
  // A second call keeps the open window and ignores its title and fullscreen arguments.
  if (state.window != nullptr) return true;
  // A window surface of SDL's own, not one drawn through a renderer; Ctrl+C
  // and SIGTERM are the player's (end_signals.h).
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  bool chosen = ChooseVideoDrivers();
  // The probe forks, so it must follow the hints, which the child inherits, and precede the start
  // of video in this process.
  bool gpu = RendererUsesGpu();
  CatchDisplayErrors();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return OpenFailed(cause, chosen ? NoDisplayCause() : SDL_GetError());
  std::string display = DisplayName();
  if (std::string(SDL_GetCurrentVideoDriver()) == "x11") EndOnLostDisplay(display.c_str());
  CatchEndSignals(display.c_str());
  SDL_EventState(SDL_DROPFILE, SDL_ENABLE);

  // This size stands in for the usable area if SDL cannot report it.
  SDL_Rect usable{0, 0, 1280, 960};
  SDL_GetDisplayUsableBounds(0, &usable);
  PixelSize size = DefaultWindowSize({usable.w, usable.h});
  state.window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w, size.h,
                                  SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
  if (state.window == nullptr) return OpenFailed(cause, SDL_GetError());
  std::string error;
  // GpuPathOpen is tried only after a successful probe. It can still answer that it draws in
  // software, which leads to the same processor path as a failed probe.
  switch (gpu ? GpuPathOpen(state.gpu, state.window, error) : GpuPathStart::kDrawsInSoftware) {
    case GpuPathStart::kFailed: return OpenFailed(cause, error);
    case GpuPathStart::kDrawsInSoftware:
      // The window surface goes to the X server or compositor as it is,
      // without the renderer's copies, uploads and texture sampling.
      state.scaleHere = true;
      break;
    case GpuPathStart::kReady: break;
  }
  if (fullscreen) SetFullscreen(true);
  // Shown only now: the renderer may have had to create the window anew.
  SDL_ShowWindow(state.window);
  // Opening counts as a movement, so outside fullscreen the pointer gets its full rest time before
  // it is hidden.
  state.pointerMovedAt = SDL_GetTicks64();
  UpdatePointer();
  return true;
}

bool PlayerWindowIsOpen() { return state.window != nullptr; }

void SetPlayerWindowTitle(const std::string& title) {
  if (state.window != nullptr) SDL_SetWindowTitle(state.window, title.c_str());
}

void ClosePlayerWindow() {
  if (state.window != nullptr) {
    // Both paths are closed, whichever was in use, and before the window is destroyed.
    GpuPathClose(state.gpu);
    CpuPathClose(state.cpu);
    SDL_DestroyWindow(state.window);
  }
  // Video is tested separately from the window, since it can be running without one after a failed
  // creation.
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  ReleaseEndSignals();
  // The fresh record has a null window, which is how the other functions tell that none is open,
  // and it forgets the old fullscreen state and drawing path.
  state = WindowState{};
}

void PresentFrameInWindow(const unsigned char* frame, const DacPalette& palette, bool redraw) {
  std::string error;
  // Only the processor path is told about redraw; the GPU path gets the same call either way.
  bool drawn = state.scaleHere ? CpuPathPresent(state.cpu, state.window, frame, palette, redraw, error)
                               : GpuPathPresent(state.gpu, frame, palette, error);
  if (!drawn) DrawFailed(error);
}

bool PresentConsoleInWindow(const ConsoleScreen& console, std::string& error) {
  PixelSize size = state.scaleHere ? CpuPathOutputSize(state.window) : GpuPathOutputSize(state.gpu);
  SDL_Surface* picture =
      SDL_CreateRGBSurfaceWithFormat(0, std::max(1, size.w), std::max(1, size.h), 32, SDL_PIXELFORMAT_XRGB8888);
  if (picture == nullptr) DrawFailed(SDL_GetError());
  // The two errors are kept apart: when ConsoleDraw fails, the picture is still presented and the
  // caller gets the cause, while a failed presentation ends the program.
  bool written = ConsoleDraw(console, picture, error);
  std::string drawError;
  bool drawn = state.scaleHere ? CpuPathPresentSurface(state.cpu, state.window, picture, drawError)
                               : GpuPathPresentSurface(state.gpu, picture, drawError);
  SDL_FreeSurface(picture);
  if (!drawn) DrawFailed(drawError);
  return written;
}

bool WaitForWindowEvents(double seconds) { return WaitForDisplay(state.window, seconds); }

void TogglePlayerFullscreen() { SetFullscreen(!state.fullscreen); }

void PointerMoved() {
  state.pointerMovedAt = SDL_GetTicks64();
  UpdatePointer();
}

void HideRestingPointer() { UpdatePointer(); }
