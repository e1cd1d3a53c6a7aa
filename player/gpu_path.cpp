/*
 * Draws frames through an SDL renderer, or declines when that renderer would run on the processor.
 * GpuPathOpen must return kReady before GpuPathPresent is called. Each present uploads the frame
 * to frameTexture, copies it enlarged into prescaledTexture when target textures work, and copies
 * the result into the 4:3 area. GpuPathClose releases everything and returns the path to its
 * initial state, so that it can be opened again.
 */
#include "player/gpu_path.h"

#include <SDL_opengl.h>

#include <cstring>
#include <string>

#include "formats/palette.h"

namespace {

// The whole-multiple texture for the current output size.
SDL_Texture* PrescaledTexture(GpuPath& path, PixelSize size) {
  if (!path.sharpBilinear) return nullptr;
  // Kept from frame to frame; only a change of the prescaled size makes a new texture.
  if (path.prescaledTexture && size.w == path.prescaledSize.w && size.h == path.prescaledSize.h)
    return path.prescaledTexture;
  if (path.prescaledTexture) SDL_DestroyTexture(path.prescaledTexture);
  path.prescaledTexture =
      SDL_CreateTexture(path.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, size.w, size.h);
  if (path.prescaledTexture == nullptr) {
    path.sharpBilinear = false;  // nearest neighbour alone from here on
    return nullptr;
  }
  SDL_SetTextureScaleMode(path.prescaledTexture, SDL_ScaleModeLinear);
  path.prescaledSize = size;
  return path.prescaledTexture;
}

}  // namespace

bool DrawsInSoftware(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  // A renderer that can't describe itself counts as software, so GpuPathOpen drops it.
  if (SDL_GetRendererInfo(renderer, &info) != 0) return true;
  if ((info.flags & SDL_RENDERER_SOFTWARE) != 0) return true;
  // Six letters are compared, so "opengles2" matches as well as "opengl". Other drivers count as
  // hardware here, as does OpenGL without a current context, which glGetString needs.
  if (std::strncmp(info.name, "opengl", 6) != 0 || SDL_GL_GetCurrentContext() == nullptr) return false;
  using GetString = const GLubyte*(APIENTRY*)(GLenum);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const GLubyte* name = getString != nullptr ? getString(GL_RENDERER) : nullptr;
  if (name == nullptr) return false;
  std::string model(reinterpret_cast<const char*>(name));
  for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"})
    if (model.find(software) != std::string::npos) return true;
  return false;
}

GpuPathStart GpuPathOpen(GpuPath& path, SDL_Window* window, std::string& error) {
  path.renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
  // A second try without vsync, for drivers that refuse it.
  if (path.renderer == nullptr) path.renderer = SDL_CreateRenderer(window, -1, 0);
  if (path.renderer == nullptr) {
    error = SDL_GetError();
    return GpuPathStart::kFailed;
  }
  if (DrawsInSoftware(path.renderer)) {
    // The renderer must be gone before the caller turns to the window's surface: SDL does not
    // allow both on one window.
    GpuPathClose(path);
    return GpuPathStart::kDrawsInSoftware;
  }
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(path.renderer, &info);
  path.sharpBilinear = (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;
  path.frameTexture =
      SDL_CreateTexture(path.renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, kScreenWidth, kScreenHeight);
  if (path.frameTexture == nullptr) {
    error = SDL_GetError();
    // The renderer stays in path here; GpuPathClose destroys it.
    return GpuPathStart::kFailed;
  }
  SDL_SetTextureScaleMode(path.frameTexture, SDL_ScaleModeNearest);
  return GpuPathStart::kReady;
}

bool GpuPathPresent(GpuPath& path, const unsigned char* frame, const DacPalette& palette, std::string& error) {
  // Static storage keeps the buffer off the stack, but calls share it, so two presents must not
  // overlap.
  static unsigned char rgb[kRgb24FrameSize];
  FrameToRgb24(frame, palette, rgb);
  PixelSize output{0, 0};
  // In this chain and the ones below the first failure skips the later calls, and drawn carries it
  // to the single exit that reports SDL's error.
  bool drawn = SDL_UpdateTexture(path.frameTexture, nullptr, rgb, kScreenWidth * 3) == 0 &&
               SDL_GetRendererOutputSize(path.renderer, &output.w, &output.h) == 0;
  SharpBilinearLayout layout = LayoutFor(output);
  SDL_Texture* source = path.frameTexture;
  if (SDL_Texture* prescaled = drawn ? PrescaledTexture(path, layout.prescaled) : nullptr) {
    // The target has to go back to null, or the clear and the final copy would land in the texture
    // instead of the window.
    drawn = SDL_SetRenderTarget(path.renderer, prescaled) == 0 &&
            SDL_RenderCopy(path.renderer, path.frameTexture, nullptr, nullptr) == 0 &&
            SDL_SetRenderTarget(path.renderer, nullptr) == 0;
    source = prescaled;
  }
  const Rgb letterbox = PaletteToRgb(palette).colours[0];
  // Palette colour 0 fills the bars. The clear is repeated for each frame because the back
  // buffer's content is undefined after a present.
  SDL_SetRenderDrawColor(path.renderer, letterbox.r, letterbox.g, letterbox.b, 255);
  SDL_Rect destination{layout.x, layout.y, layout.w, layout.h};
  drawn =
      drawn && SDL_RenderClear(path.renderer) == 0 && SDL_RenderCopy(path.renderer, source, nullptr, &destination) == 0;
  if (!drawn) {
    error = SDL_GetError();
    return false;
  }
  SDL_RenderPresent(path.renderer);
  return true;
}

PixelSize GpuPathOutputSize(GpuPath& path) {
  PixelSize output{0, 0};
  // On failure the size stays 0 by 0.
  SDL_GetRendererOutputSize(path.renderer, &output.w, &output.h);
  return output;
}

bool GpuPathPresentSurface(GpuPath& path, SDL_Surface* surface, std::string& error) {
  SDL_Texture* texture = SDL_CreateTextureFromSurface(path.renderer, surface);
  // Without rectangles the surface covers the whole output, so no clear is needed, and one of
  // another size would be stretched.
  bool drawn = texture != nullptr && SDL_RenderCopy(path.renderer, texture, nullptr, nullptr) == 0;
  if (!drawn) error = SDL_GetError();
  else SDL_RenderPresent(path.renderer);
  if (texture != nullptr) SDL_DestroyTexture(texture);
  return drawn;
}

void GpuPathClose(GpuPath& path) {
  // Textures go before the renderer, because destroying it frees its textures and would leave
  // these pointers dangling.
  if (path.prescaledTexture) SDL_DestroyTexture(path.prescaledTexture);
  if (path.frameTexture) SDL_DestroyTexture(path.frameTexture);
  if (path.renderer) SDL_DestroyRenderer(path.renderer);
  // The reset nulls the pointers, so closing twice is harmless, and lets sharpBilinear be tried
  // again.
  path = GpuPath{};
}
