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
// A renderer that draws on the processor (SDL's software one, or OpenGL on
// Mesa's llvmpipe where there is no GPU, as under Xvfb) spends a core on
// those steps, so then the same scale is done here (ScaleSharpBilinear)
// straight into the window surface, redoing only the pixels whose source
// changed since the frame the window shows.
//
// Pacing: frame times come from the shared Timeline (70.086 Hz, pauses in
// place of refreshes), counted from the first frame, which is when the
// window opens. A frame waits for its time, handling events meanwhile, and
// is presented (with vsync where the renderer has it); a frame whose
// successor is already due is never presented, so each refresh shows the
// newest frame and the run keeps its length whatever the display's
// refresh. Pauses really sleep.
//
// F12 saves the newest frame as a PNG in the current directory.
//
// Text mode closes the window; text and key waits go to the terminal, or to
// a message box when there is no terminal but a display.
#include "sdl_display.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <fcntl.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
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
#include <vector>

#include "atomic_file.h"
#include "png_writer.h"
#include "rgb24.h"
#include "terminal.h"
#include "timeline.h"

namespace {

constexpr double kRefreshSeconds = 1.0 / kVgaRefreshHz;
constexpr int kMaxOutputSide = 16384;  // beyond any window a renderer draws
constexpr int kComfortTenths = 9;  // the default window takes at most 90 % of the desktop

struct Player {
  std::string title = "embers";
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* frameTexture = nullptr;
  SDL_Texture* prescaledTexture = nullptr;  // null when the renderer has no target textures
  PixelSize prescaledSize{0, 0};
  bool sharpBilinear = true;

  // Software renderers (SDL's own, or OpenGL drawn by the processor): the
  // frame is scaled here straight into the window surface, only the pixels
  // that changed since the frame the window shows.
  bool scaleHere = false;
  PixelSize surfaceSize{0, 0};
  SDL_Surface* shadow = nullptr;  // 32-bit pixels when the window surface has other ones
  SharpBilinearTap columnTaps[kMaxOutputSide] = {};
  SharpBilinearTap rowTaps[kMaxOutputSide] = {};
  std::vector<std::uint32_t> lines;  // room for ScaleSharpBilinear's rows scaled across
  unsigned char shownFrame[kScreenSize] = {};
  DacPalette shownPalette = {};
  bool shownValid = false;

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
  if (player.shadow) SDL_FreeSurface(player.shadow);
  SDL_DestroyWindow(player.window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  player.prescaledTexture = nullptr;
  player.frameTexture = nullptr;
  player.renderer = nullptr;
  player.window = nullptr;
  player.prescaledSize = {0, 0};
  player.shadow = nullptr;
  player.scaleHere = false;
  player.surfaceSize = {0, 0};
  player.shownValid = false;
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

// SDL's software renderer, or OpenGL on a rasteriser that runs on the
// processor (Mesa's llvmpipe, softpipe, swrast: any display without a GPU,
// Xvfb among them).
bool DrawsInSoftware(const SDL_RendererInfo& info) {
  if ((info.flags & SDL_RENDERER_SOFTWARE) != 0) return true;
  if (std::strncmp(info.name, "opengl", 6) != 0 || SDL_GL_GetCurrentContext() == nullptr) return false;
  using GetString = const GLubyte*(APIENTRY*)(GLenum);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const GLubyte* name = getString != nullptr ? getString(GL_RENDERER) : nullptr;
  if (name == nullptr) return false;
  std::string renderer(reinterpret_cast<const char*>(name));
  for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"})
    if (renderer.find(software) != std::string::npos) return true;
  return false;
}

void OpenWindow() {
  // A window surface of SDL's own, not one drawn through a renderer.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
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
  if (DrawsInSoftware(info)) {
    // The window surface goes to the X server or compositor as it is,
    // without the renderer's copies, uploads and texture sampling.
    SDL_DestroyRenderer(player.renderer);
    player.renderer = nullptr;
    player.scaleHere = true;
    SDL_ShowWindow(player.window);
    return;
  }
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

// The columns from the first to the last one that differ.
ColumnSpan ChangedColumns(const unsigned char* row, const unsigned char* before) {
  int begin = 0;
  int end = kScreenWidth;
  while (begin + 8 <= end && std::memcmp(row + begin, before + begin, 8) == 0) begin += 8;  // a word at a time
  while (end - 8 >= begin && std::memcmp(row + end - 8, before + end - 8, 8) == 0) end -= 8;
  while (begin < end && row[begin] == before[begin]) ++begin;
  while (end > begin && row[end - 1] == before[end - 1]) --end;
  return {begin, end};
}

// The picture's colours as pixels of the given format.
void MapPalette(const SDL_PixelFormat* format, std::uint32_t colours[256]) {
  for (int i = 0; i < 256; ++i)
    colours[i] = SDL_MapRGB(format, Dac6To8(player.palette[i][0]), Dac6To8(player.palette[i][1]),
                            Dac6To8(player.palette[i][2]));
}

// The surface the scaled picture is written to, 32-bit pixels of whole
// bytes: the window surface itself wherever it has them.
SDL_Surface* ScaleTarget(SDL_Surface* window) {
  if (window->format->BytesPerPixel == 4 && window->format->Amask == 0) return window;
  if (player.shadow && player.shadow->w == window->w && player.shadow->h == window->h) return player.shadow;
  if (player.shadow) SDL_FreeSurface(player.shadow);
  player.shadow = SDL_CreateRGBSurfaceWithFormat(0, window->w, window->h, 32, SDL_PIXELFORMAT_XRGB8888);
  return player.shadow;
}

void PresentScaledHere() {
  SDL_Surface* window = SDL_GetWindowSurface(player.window);
  SDL_Surface* target = window != nullptr ? ScaleTarget(window) : nullptr;
  if (target == nullptr) return;  // nothing to draw on; the next frame tries again
  PixelSize output{window->w, window->h};
  SharpBilinearLayout layout = LayoutFor(output);
  layout.w = std::min(layout.w, kMaxOutputSide);
  layout.h = std::min(layout.h, kMaxOutputSide);
  bool whole = player.redrawNeeded || !player.shownValid || output.w != player.surfaceSize.w ||
               output.h != player.surfaceSize.h ||
               std::memcmp(player.palette, player.shownPalette, sizeof player.palette) != 0;
  if (output.w != player.surfaceSize.w || output.h != player.surfaceSize.h) {
    SharpBilinearAxis(kScreenWidth, layout.prescaled.w, layout.w, player.columnTaps);
    SharpBilinearAxis(kScreenHeight, layout.prescaled.h, layout.h, player.rowTaps);
    player.lines.assign(3 * static_cast<std::size_t>(layout.w), 0);
    player.surfaceSize = output;
  }
  ColumnSpan changed[kScreenHeight];
  for (int r = 0; r < kScreenHeight; ++r)
    changed[r] = whole ? ColumnSpan{0, kScreenWidth}
                       : ChangedColumns(player.frame + r * kScreenWidth, player.shownFrame + r * kScreenWidth);
  std::uint32_t colours[256];
  MapPalette(target->format, colours);

  if (SDL_MUSTLOCK(target)) SDL_LockSurface(target);
  if (whole) SDL_FillRect(target, nullptr, colours[0]);
  auto* pixels = static_cast<std::uint32_t*>(target->pixels);
  int pitch = target->pitch / 4;
  ScaleSharpBilinear(player.frame, colours, player.columnTaps, layout.w, player.rowTaps, layout.h, changed,
                     player.lines.data(), pixels + layout.y * pitch + layout.x, pitch);
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);

  // What changed goes to the window as bands of whole rows.
  SDL_Rect bands[kScreenHeight];
  int count = 0;
  if (whole) {
    bands[count++] = {0, 0, output.w, output.h};
  } else {
    for (int y = 0; y < layout.h; ++y) {
      const SharpBilinearTap& row = player.rowTaps[y];
      if (changed[row.first].begin == changed[row.first].end && changed[row.second].begin == changed[row.second].end)
        continue;
      if (count > 0 && bands[count - 1].y + bands[count - 1].h == layout.y + y) {
        ++bands[count - 1].h;
      } else if (count < kScreenHeight) {
        bands[count++] = {layout.x, layout.y + y, layout.w, 1};
      } else {
        bands[count - 1].h = layout.y + y + 1 - bands[count - 1].y;
      }
    }
  }
  if (target != window)
    for (int i = 0; i < count; ++i) SDL_BlitSurface(target, &bands[i], window, &bands[i]);
  if (count > 0) SDL_UpdateWindowSurfaceRects(player.window, bands, count);

  std::memcpy(player.shownFrame, player.frame, kScreenSize);
  std::memcpy(player.shownPalette, player.palette, sizeof player.palette);
  player.shownValid = true;
  player.framePending = false;
  player.redrawNeeded = false;
}

void Present() {
  if (player.scaleHere) {
    PresentScaledHere();
    return;
  }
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

void SharpBilinearAxis(int sourceLength, int prescaledLength, int outputLength, SharpBilinearTap* taps) {
  const int multiple = std::max(1, prescaledLength / sourceLength);
  const long last = prescaledLength - 1;
  const long span = 2L * outputLength;  // one prescaled pixel, in the units of centre below
  for (int i = 0; i < outputLength; ++i) {
    // The output pixel's centre in prescaled pixels, less half a pixel.
    long centre = std::max(0L, (2L * i + 1) * prescaledLength - outputLength);
    long near = std::min(centre / span, last);
    long far = std::min(near + 1, last);
    long weight = far == near ? 0 : ((centre - near * span) * 256 + span / 2) / span;
    int first = static_cast<int>(near / multiple);
    int second = static_cast<int>(far / multiple);
    if (weight == 256) first = second;  // rounded onto the far pixel
    if (weight == 0 || weight == 256 || first == second)
      taps[i] = {first, first, 0};
    else
      taps[i] = {first, second, static_cast<unsigned>(weight)};
  }
}

namespace {

// a and b mixed with b's weight in 256ths, each byte on its own: two bytes
// at a time in 16-bit lanes, which cannot carry into each other.
std::uint32_t Blend(std::uint32_t a, std::uint32_t b, unsigned weight) {
  const std::uint32_t keep = 256 - weight;
  std::uint32_t even = (((a & 0x00FF00FFu) * keep + (b & 0x00FF00FFu) * weight) >> 8) & 0x00FF00FFu;
  std::uint32_t odd = (((a >> 8) & 0x00FF00FFu) * keep + ((b >> 8) & 0x00FF00FFu) * weight) & 0xFF00FF00u;
  return even | odd;
}

// Blend over a whole row, four pixels at a time where the processor has
// SSE2 (every x86-64), with the same arithmetic.
void BlendRow(const std::uint32_t* near, const std::uint32_t* far, unsigned weight, std::uint32_t* out, int width) {
  int x = 0;
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  const __m128i farWeight = _mm_set1_epi16(static_cast<short>(weight));
  const __m128i nearWeight = _mm_set1_epi16(static_cast<short>(256 - weight));
  for (; x + 4 <= width; x += 4) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(near + x));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(far + x));
    __m128i low = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), nearWeight),
                                _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), farWeight));
    __m128i high = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), nearWeight),
                                 _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), farWeight));
    __m128i mixed = _mm_packus_epi16(_mm_srli_epi16(low, 8), _mm_srli_epi16(high, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), mixed);
  }
#endif
  for (; x < width; ++x) out[x] = Blend(near[x], far[x], weight);
}

}  // namespace

void ScaleSharpBilinear(const unsigned char* frame, const std::uint32_t colours[256],
                        const SharpBilinearTap* columns, int width, const SharpBilinearTap* rows, int height,
                        const ColumnSpan* changed, std::uint32_t* lines, std::uint32_t* out, int pitch) {
  // The output columns that read source column c or later begin at
  // startAt[c]; those that read only columns before c end at endAt[c].
  int startAt[kScreenWidth + 1];
  int endAt[kScreenWidth + 1];
  for (int c = 0, start = 0, end = 0; c <= kScreenWidth; ++c) {
    while (start < width && columns[start].second < c) ++start;
    while (end < width && columns[end].first < c) ++end;
    startAt[c] = start;
    endAt[c] = end;
  }
  const bool blendsAcross =
      std::any_of(columns, columns + width, [](const SharpBilinearTap& t) { return t.weight != 0; });

  // Source rows scaled across, in the few slots of lines: consecutive
  // output rows read the same one or two, so each is done about once and
  // stays in the cache while it is read.
  constexpr int kSlots = 3;
  struct Slot {
    int row = -1, from = 0, to = 0;
  } slots[kSlots];
  int nextSlot = 0;
  auto across = [&](int r, int from, int to) -> const std::uint32_t* {
    for (int i = 0; i < kSlots; ++i)
      if (slots[i].row == r && slots[i].from == from && slots[i].to == to)
        return lines + static_cast<std::ptrdiff_t>(i) * width;
    const int i = nextSlot;
    nextSlot = (nextSlot + 1) % kSlots;
    slots[i] = {r, from, to};
    std::uint32_t* line = lines + static_cast<std::ptrdiff_t>(i) * width;
    const unsigned char* indices = frame + r * kScreenWidth;
    for (int x = from; x < to; ++x) line[x] = colours[indices[columns[x].first]];
    if (blendsAcross)
      for (int x = from; x < to; ++x)
        if (columns[x].weight != 0) line[x] = Blend(line[x], colours[indices[columns[x].second]], columns[x].weight);
    return line;
  };

  for (int y = 0; y < height; ++y, out += pitch) {
    const SharpBilinearTap& row = rows[y];
    ColumnSpan span = changed[row.first];
    const ColumnSpan other = changed[row.second];
    if (span.begin == span.end) span = other;
    if (other.begin != other.end) span = {std::min(span.begin, other.begin), std::max(span.end, other.end)};
    if (span.begin == span.end) continue;
    const int from = startAt[span.begin];
    const int to = endAt[span.end];
    const std::uint32_t* near = across(row.first, from, to);
    if (row.weight == 0) {
      std::memcpy(out + from, near + from, static_cast<std::size_t>(to - from) * sizeof *out);
      continue;
    }
    BlendRow(near + from, across(row.second, from, to) + from, row.weight, out + from, to - from);
  }
}
