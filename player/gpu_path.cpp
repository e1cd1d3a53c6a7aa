#include "player/gpu_path.h"

#include <SDL_opengl.h>

#include <cstring>

#include "formats/palette.h"

namespace {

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

// The whole-multiple texture for the current output size.
SDL_Texture* PrescaledTexture(GpuPath& path, PixelSize size) {
  if (!path.sharpBilinear) return nullptr;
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

GpuPathStart GpuPathOpen(GpuPath& path, SDL_Window* window, std::string& error) {
  path.renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
  if (path.renderer == nullptr) path.renderer = SDL_CreateRenderer(window, -1, 0);
  if (path.renderer == nullptr) {
    error = SDL_GetError();
    return GpuPathStart::kFailed;
  }
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(path.renderer, &info);
  if (DrawsInSoftware(info)) {
    GpuPathClose(path);
    return GpuPathStart::kDrawsInSoftware;
  }
  path.sharpBilinear = (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;
  path.frameTexture =
      SDL_CreateTexture(path.renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, kScreenWidth, kScreenHeight);
  if (path.frameTexture == nullptr) {
    error = SDL_GetError();
    return GpuPathStart::kFailed;
  }
  SDL_SetTextureScaleMode(path.frameTexture, SDL_ScaleModeNearest);
  return GpuPathStart::kReady;
}

void GpuPathPresent(GpuPath& path, const unsigned char* frame, const DacPalette& palette) {
  static unsigned char rgb[kRgb24FrameSize];
  FrameToRgb24(frame, palette, rgb);
  SDL_UpdateTexture(path.frameTexture, nullptr, rgb, kScreenWidth * 3);

  PixelSize output{0, 0};
  SDL_GetRendererOutputSize(path.renderer, &output.w, &output.h);
  SharpBilinearLayout layout = LayoutFor(output);
  SDL_Texture* source = path.frameTexture;
  if (SDL_Texture* prescaled = PrescaledTexture(path, layout.prescaled)) {
    SDL_SetRenderTarget(path.renderer, prescaled);
    SDL_RenderCopy(path.renderer, path.frameTexture, nullptr, nullptr);
    SDL_SetRenderTarget(path.renderer, nullptr);
    source = prescaled;
  }
  const Rgb letterbox = PaletteToRgb(palette).colours[0];
  SDL_SetRenderDrawColor(path.renderer, letterbox.r, letterbox.g, letterbox.b, 255);
  SDL_RenderClear(path.renderer);
  SDL_Rect destination{layout.x, layout.y, layout.w, layout.h};
  SDL_RenderCopy(path.renderer, source, nullptr, &destination);
  SDL_RenderPresent(path.renderer);
}

void GpuPathClose(GpuPath& path) {
  if (path.prescaledTexture) SDL_DestroyTexture(path.prescaledTexture);
  if (path.frameTexture) SDL_DestroyTexture(path.frameTexture);
  if (path.renderer) SDL_DestroyRenderer(path.renderer);
  path = GpuPath{};
}
