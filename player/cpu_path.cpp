/*
 * Scales a frame into the window's surface and redoes only what differs from the last frame shown.
 * CpuPathPresent compares the new frame with the copy in CpuPath, scales the changed spans,
 * gathers the redone rows into bands and sends those to the window. The copy is trusted only while
 * shownValid is set; a failed present, a surface shown by CpuPathPresentSurface or a close clears
 * it, and the next frame is then drawn whole.
 */
#include "player/cpu_path.h"

#include <algorithm>
#include <cstring>

#include "formats/changed.h"
#include "formats/palette.h"

namespace {

// The picture's colours as pixels of the given format.
void MapPalette(const SDL_PixelFormat* format, const DacPalette& palette, std::uint32_t colours[256]) {
  const RgbPalette rgb = PaletteToRgb(palette);
  for (int i = 0; i < 256; ++i) colours[i] = SDL_MapRGB(format, rgb.colours[i].r, rgb.colours[i].g, rgb.colours[i].b);
}

// The surface the scaled picture is written to, 32-bit pixels of whole
// bytes: the window surface itself wherever it has them.
SDL_Surface* ScaleTarget(CpuPath& path, SDL_Surface* window) {
  if (window->format->BytesPerPixel == 4 && window->format->Amask == 0) return window;
  if (path.shadow && path.shadow->w == window->w && path.shadow->h == window->h) return path.shadow;
  // The old shadow goes first, and a failed creation stores null, so path never keeps a freed
  // surface and the caller sees the failure.
  if (path.shadow) SDL_FreeSurface(path.shadow);
  path.shadow = SDL_CreateRGBSurfaceWithFormat(0, window->w, window->h, 32, SDL_PIXELFORMAT_XRGB8888);
  return path.shadow;
}

}  // namespace

bool CpuPathPresent(CpuPath& path, SDL_Window* sdlWindow, const unsigned char* frame, const DacPalette& palette,
                    bool redraw, std::string& error) {
  // Asked for on each call, because SDL invalidates the window's surface when the window is
  // resized.
  SDL_Surface* window = SDL_GetWindowSurface(sdlWindow);
  SDL_Surface* target = window != nullptr ? ScaleTarget(path, window) : nullptr;
  if (target == nullptr) {
    error = SDL_GetError();
    return false;
  }
  PixelSize output{window->w, window->h};
  SharpBilinearLayout layout = LayoutFor(output);
  // The limit has to be applied before the scale is built, since the scale and the loop over rows
  // below both go by this layout.
  layout.w = std::min(layout.w, kMaxOutputSide);
  layout.h = std::min(layout.h, kMaxOutputSide);
  // Each condition means that pixels already in the target can't be kept: none are known to be
  // right, or they have another size, palette or pixel format.
  bool whole = redraw || !path.shownValid || output.w != path.surfaceSize.w || output.h != path.surfaceSize.h ||
               std::memcmp(palette, path.shownPalette, sizeof path.shownPalette) != 0 ||
               target->format->format != path.colourFormat;
  // The scale depends on the size alone, so a new palette does not rebuild it.
  if (output.w != path.surfaceSize.w || output.h != path.surfaceSize.h) {
    path.scale = SharpBilinearScaleFor(layout);
    path.surfaceSize = output;
  }
  ChangedSpans changed[kScreenHeight];
  for (int r = 0; r < kScreenHeight; ++r)
    changed[r] = whole ? WholeRow() : ChangedSpansOf(frame + r * kScreenWidth, path.shownFrame + r * kScreenWidth);
  if (whole) {  // a new palette or surface is drawn whole
    MapPalette(target->format, palette, path.colours);
    path.colourFormat = target->format->format;
  }

  if (SDL_MUSTLOCK(target)) SDL_LockSurface(target);
  // The bars around the picture take palette colour 0. They are filled only on a whole draw and
  // stay in the surface in between.
  if (whole) SDL_FillRect(target, nullptr, path.colours[0]);
  auto* pixels = static_cast<std::uint32_t*>(target->pixels);
  // SDL gives the pitch in bytes; pixels is indexed in units of 4 bytes.
  int pitch = target->pitch / 4;
  ScaleSharpBilinear(path.scale, frame, path.colours, changed, pixels + layout.y * pitch + layout.x, pitch);
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);

  // What changed goes to the window as bands of consecutive rows, each as
  // wide as the columns redone in it.
  SDL_Rect bands[kScreenHeight];
  int count = 0;
  if (whole) {
    bands[count++] = {0, 0, output.w, output.h};
  } else {
    bool extends = false;  // the last band ends at the row before
    // Adjoining rows merge into one rectangle: rows redone at columns 40 to 60, 41 to 63 and 40 to
    // 58 (ends excluded) make a band 23 wide and 3 high. A row with nothing redone closes the
    // band.
    for (int y = 0; y < layout.h; ++y) {
      const auto [begin, end] = path.scale.redone[static_cast<std::size_t>(y)];
      if (begin == end) {
        extends = false;
        continue;
      }
      SDL_Rect row{layout.x + begin, layout.y + y, end - begin, 1};
      if (!extends && count < kScreenHeight) {
        bands[count++] = row;
      } else {
        // Reached also when the array is full: the last band then grows over the gap, which sends
        // more than needed but leaves no changed row out.
        SDL_Rect& band = bands[count - 1];
        SDL_UnionRect(&band, &row, &band);
      }
      extends = true;
    }
  }
  bool drawn = true;
  if (target != window)
    for (int i = 0; i < count && drawn; ++i) drawn = SDL_BlitSurface(target, &bands[i], window, &bands[i]) == 0;
  // An unchanged frame has no bands, sends nothing and still succeeds.
  if (drawn && count > 0) drawn = SDL_UpdateWindowSurfaceRects(sdlWindow, bands, count) == 0;
  if (!drawn) {
    error = SDL_GetError();
    path.shownValid = false;
    return false;
  }

  // Copied only after the window took the update, so the next comparison is with what it really
  // shows.
  std::memcpy(path.shownFrame, frame, kScreenSize);
  std::memcpy(path.shownPalette, palette, sizeof path.shownPalette);
  path.shownValid = true;
  return true;
}

PixelSize CpuPathOutputSize(SDL_Window* window) {
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  return surface != nullptr ? PixelSize{surface->w, surface->h} : PixelSize{0, 0};
}

bool CpuPathPresentSurface(CpuPath& path, SDL_Window* window, SDL_Surface* surface, std::string& error) {
  path.shownValid = false;  // the next frame is drawn whole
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
  path.shadow = nullptr;
  // A size of zero makes the next present build the scale again.
  path.surfaceSize = {0, 0};
  path.shownValid = false;
}
