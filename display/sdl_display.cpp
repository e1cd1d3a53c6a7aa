// The window player's back end, the one place that knows about SDL.
//
// Pipeline: each frame of 320 x 200 palette indices becomes 8-bit colour
// through the DAC (FrameToRgb24, Dac6To8), goes into a 320 x 200 texture,
// is scaled by nearest neighbour to the largest whole multiple that fits
// into the 4:3 picture area (a target texture), and that is scaled
// linearly for the rest ("sharp bilinear": square-edged, even pixels at
// any size). The picture is centred in the window's real pixels
// (high-DPI) and the rest is letterboxed in palette colour 0.
//
// Pacing: frame times come from the shared Timeline (70.086 Hz, pauses in
// place of refreshes), counted from the first frame, which is when the
// window opens. A frame waits for its time, handling events meanwhile, and
// is presented with vsync; a frame whose successor is already due is never
// presented, so each refresh shows the newest frame and the run keeps its
// length whatever the display's refresh. Pauses really sleep.
//
// F12 saves the newest frame as a PNG in the current directory.
//
// Text mode closes the window; text and key waits go to the terminal, or to
// a message box when there is no terminal but a display.
#include "sdl_display.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

#include "atomic_file.h"
#include "png_writer.h"
#include "rgb24.h"
#include "terminal.h"
#include "timeline.h"

namespace {

constexpr double kRefreshSeconds = 1.0 / kVgaRefreshHz;
constexpr int kComfortTenths = 9;  // the default window takes at most 90 % of the desktop

struct Player {
  std::string title = "embers";
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* frameTexture = nullptr;
  SDL_Texture* prescaledTexture = nullptr;  // null when the renderer has no target textures
  PixelSize prescaledSize{0, 0};
  bool sharpBilinear = true;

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
  if (player.prescaledTexture) SDL_DestroyTexture(player.prescaledTexture);
  if (player.frameTexture) SDL_DestroyTexture(player.frameTexture);
  if (player.renderer) SDL_DestroyRenderer(player.renderer);
  SDL_DestroyWindow(player.window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  player.prescaledTexture = nullptr;
  player.frameTexture = nullptr;
  player.renderer = nullptr;
  player.window = nullptr;
  player.prescaledSize = {0, 0};
}

// Esc, Q or closing the window: the run ends here, the core's frame loops
// having no way to stop early.
[[noreturn]] void EndRun() {
  CloseWindow();
  SDL_Quit();
  std::exit(0);
}

[[noreturn]] void NoWindow(const std::string& cause) {
  std::fprintf(stderr, "embers: cannot open a window: %s; embers-render runs the effect without one\n",
               cause.c_str());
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
  bool chosen = ChooseVideoDrivers();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) NoWindow(chosen ? NoDisplayCause() : SDL_GetError());
  SDL_Rect usable{0, 0, 1280, 960};
  SDL_GetDisplayUsableBounds(0, &usable);
  PixelSize size = DefaultWindowSize({usable.w, usable.h});
  player.window = SDL_CreateWindow(player.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   size.w, size.h, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
  if (player.window == nullptr) NoWindow(SDL_GetError());
  player.renderer = SDL_CreateRenderer(player.window, -1, SDL_RENDERER_PRESENTVSYNC);
  if (player.renderer == nullptr) player.renderer = SDL_CreateRenderer(player.window, -1, 0);
  if (player.renderer == nullptr) NoWindow(SDL_GetError());
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(player.renderer, &info);
  player.sharpBilinear = (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;
  player.frameTexture = SDL_CreateTexture(player.renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                          kScreenWidth, kScreenHeight);
  if (player.frameTexture == nullptr) NoWindow(SDL_GetError());
  SDL_SetTextureScaleMode(player.frameTexture, SDL_ScaleModeNearest);
  // Shown only now: the renderer may have had to create the window anew.
  SDL_ShowWindow(player.window);
}

// The whole-multiple texture for the current output size.
SDL_Texture* PrescaledTexture(PixelSize size) {
  if (!player.sharpBilinear) return nullptr;
  if (player.prescaledTexture && size.w == player.prescaledSize.w && size.h == player.prescaledSize.h)
    return player.prescaledTexture;
  if (player.prescaledTexture) SDL_DestroyTexture(player.prescaledTexture);
  player.prescaledTexture =
      SDL_CreateTexture(player.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, size.w, size.h);
  if (player.prescaledTexture == nullptr) {
    player.sharpBilinear = false;  // nearest neighbour alone from here on
    return nullptr;
  }
  SDL_SetTextureScaleMode(player.prescaledTexture, SDL_ScaleModeLinear);
  player.prescaledSize = size;
  return player.prescaledTexture;
}

void Present() {
  static unsigned char rgb[kRgb24FrameSize];
  FrameToRgb24(player.frame, player.palette, rgb);
  SDL_UpdateTexture(player.frameTexture, nullptr, rgb, kScreenWidth * 3);

  PixelSize output{0, 0};
  SDL_GetRendererOutputSize(player.renderer, &output.w, &output.h);
  SharpBilinearLayout layout = LayoutFor(output);
  SDL_Texture* source = player.frameTexture;
  if (SDL_Texture* prescaled = PrescaledTexture(layout.prescaled)) {
    SDL_SetRenderTarget(player.renderer, prescaled);
    SDL_RenderCopy(player.renderer, player.frameTexture, nullptr, nullptr);
    SDL_SetRenderTarget(player.renderer, nullptr);
    source = prescaled;
  }
  SDL_SetRenderDrawColor(player.renderer, Dac6To8(player.palette[0][0]), Dac6To8(player.palette[0][1]),
                         Dac6To8(player.palette[0][2]), 255);
  SDL_RenderClear(player.renderer);
  SDL_Rect destination{layout.x, layout.y, layout.w, layout.h};
  SDL_RenderCopy(player.renderer, source, nullptr, &destination);
  SDL_RenderPresent(player.renderer);
  player.framePending = false;
  player.redrawNeeded = false;
}

void ToggleFullscreen() {
  bool fullscreen = (SDL_GetWindowFlags(player.window) & SDL_WINDOW_FULLSCREEN) != 0;
  SDL_SetWindowFullscreen(player.window, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  player.redrawNeeded = true;
}

// Creates a file under a name that no earlier screenshot has taken:
// embers-DATE-TIME.png, then -2, -3, ... within the same second.
std::FILE* CreateScreenshotFile(std::string& name) {
  char stamp[32];
  std::time_t now = std::time(nullptr);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
  for (int n = 1;; ++n) {
    name = std::string("embers-") + stamp + (n > 1 ? "-" + std::to_string(n) : "") + ".png";
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      std::FILE* stream = fdopen(fd, "wb");
      if (stream == nullptr) close(fd);
      return stream;
    }
    if (errno != EEXIST) return nullptr;
  }
}

// F12: the newest frame, 320 x 200 with its 5:6 pixel aspect in the file.
void SaveScreenshot() {
  std::string name;
  std::FILE* stream = CreateScreenshotFile(name);
  std::string error;
  bool saved = stream != nullptr;
  if (!saved) error = WriteErrorFromErrno(name);
  if (saved) saved = WritePngStream(stream, name, player.frame, player.palette, kPngPixelAspect, error);
  if (stream != nullptr && std::fclose(stream) != 0 && saved) {
    saved = false;
    error = WriteErrorFromErrno(name);
  }
  if (!saved) {
    if (stream != nullptr) std::remove(name.c_str());
    std::fprintf(stderr, "embers: screenshot not saved: %s\n", error.c_str());
    return;
  }
  std::error_code ignored;
  std::fprintf(stderr, "embers: screenshot saved as %s\n", std::filesystem::absolute(name, ignored).c_str());
}

void HandleKey(const SDL_KeyboardEvent& key) {
  SDL_Keycode sym = key.keysym.sym;
  if (sym == SDLK_ESCAPE || sym == SDLK_q) EndRun();
  if (key.repeat) return;
  bool enter = sym == SDLK_RETURN || sym == SDLK_KP_ENTER;
  if (sym == SDLK_F11 || (enter && (key.keysym.mod & KMOD_ALT))) ToggleFullscreen();
  if (sym == SDLK_F12) SaveScreenshot();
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

PixelSize DefaultWindowSize(PixelSize desktop) {
  int byWidth = desktop.w * kComfortTenths / (10 * 320);
  int byHeight = desktop.h * kComfortTenths / (10 * 240);
  int multiple = std::max(1, std::min(byWidth, byHeight));
  return {320 * multiple, 240 * multiple};
}

SharpBilinearLayout LayoutFor(PixelSize output) {
  SharpBilinearLayout layout{};
  if (static_cast<long>(output.w) * 3 <= static_cast<long>(output.h) * 4) {
    layout.w = output.w;
    layout.h = static_cast<int>(std::lround(output.w * 0.75));
  } else {
    layout.h = output.h;
    layout.w = static_cast<int>(std::lround(output.h / 0.75));
  }
  layout.w = std::max(1, layout.w);
  layout.h = std::max(1, layout.h);
  layout.x = (output.w - layout.w) / 2;
  layout.y = (output.h - layout.h) / 2;
  layout.prescaled = {kScreenWidth * std::max(1, layout.w / kScreenWidth),
                      kScreenHeight * std::max(1, layout.h / kScreenHeight)};
  return layout;
}

void UseSdlDisplay(const char* picture) {
  player.title = "embers";
  if (picture != nullptr) player.title += " - " + std::filesystem::path(picture).filename().string();
  UseDisplay({SetMode, ShowFrame, Write, WaitKey, Pause});
}
