/*
 * Shows a frame through the window's own surface. ScaleFrame writes the changed pixels either
 * straight into that surface or into a shadow, from which the changed bands are then copied, and
 * SDL is told to update those bands alone. The scaler records the frame as shown only after all of
 * this succeeds; a failure makes the next frame be drawn whole.
 */
#include "player/cpu_path.h"

namespace {

std::uint32_t MapSdlColour(const void* format, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return SDL_MapRGB(static_cast<const SDL_PixelFormat*>(format), r, g, b);
}

// The surface the scaled picture is written to, 32-bit pixels of whole
// bytes: the window surface itself wherever it has them.
SDL_Surface* ScaleTarget(CpuPath& path, SDL_Surface* window) {
  if (window->format->BytesPerPixel == 4 && window->format->Amask == 0) return window;
  // The shadow has to last from frame to frame, since ScaleFrame leaves unchanged pixels as they
  // are. Replacing it at a new size loses nothing, because ScaleFrame then draws everything.
  if (path.shadow && path.shadow->w == window->w && path.shadow->h == window->h) return path.shadow;
  if (path.shadow) SDL_FreeSurface(path.shadow);
  path.shadow = SDL_CreateRGBSurfaceWithFormat(0, window->w, window->h, 32, SDL_PIXELFORMAT_XRGB8888);
  return path.shadow;
}

}  // namespace

bool CpuPathPresent(CpuPath& path, SDL_Window* sdlWindow, const unsigned char* frame, const DacPalette& palette,
                    bool redraw, std::string& error) {
  // Asked for at each frame, because a resize makes SDL's earlier surface invalid.
  SDL_Surface* window = SDL_GetWindowSurface(sdlWindow);
  SDL_Surface* target = window != nullptr ? ScaleTarget(path, window) : nullptr;
  if (target == nullptr) {
    error = SDL_GetError();
    return false;
  }
  OutputBand bands[kScreenHeight];
  if (SDL_MUSTLOCK(target)) SDL_LockSurface(target);
  // SDL's pitch is in bytes, while ScaleFrame counts in 32-bit pixels, hence the division by 4.
  int count = ScaleFrame(path.scaler, frame, palette, redraw, {window->w, window->h},
                         static_cast<std::uint32_t*>(target->pixels), target->pitch / 4, target->format,
                         target->format->format, MapSdlColour, bands);
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);

  SDL_Rect rects[kScreenHeight];
  for (int i = 0; i < count; ++i) rects[i] = {bands[i].x, bands[i].y, bands[i].w, bands[i].h};
  bool drawn = true;
  if (target != window)
    for (int i = 0; i < count && drawn; ++i) drawn = SDL_BlitSurface(target, &rects[i], window, &rects[i]) == 0;
  // No bands means that nothing changed, so there is nothing to send and the frame still counts as
  // shown.
  if (drawn && count > 0) drawn = SDL_UpdateWindowSurfaceRects(sdlWindow, rects, count) == 0;
  if (!drawn) {
    error = SDL_GetError();
    // The target may already hold the new pixels while the window does not, so a comparison with
    // the last shown frame could no longer be relied on.
    FrameScalerLost(path.scaler);
    return false;
  }
  FrameScalerShown(path.scaler, frame, palette);
  return true;
}

PixelSize CpuPathOutputSize(SDL_Window* window) {
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  return surface != nullptr ? PixelSize{surface->w, surface->h} : PixelSize{0, 0};
}

bool CpuPathPresentSurface(CpuPath& path, SDL_Window* window, SDL_Surface* surface, std::string& error) {
  FrameScalerLost(path.scaler);  // the next frame is drawn whole
  SDL_Surface* target = SDL_GetWindowSurface(window);
  if (target == nullptr || SDL_BlitSurface(surface, nullptr, target, nullptr) != 0 ||
      SDL_UpdateWindowSurface(window) != 0) {
    error = SDL_GetError();
    return false;
  }
  return true;
}

void CpuPathClose(CpuPath& path) {
  if (path.shadow) SDL_FreeSurface(path.shadow);
  // Cleared so that closing twice does not free the surface twice.
  path.shadow = nullptr;
  path.scaler = FrameScaler{};
}
