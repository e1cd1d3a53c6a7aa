// The window's picture drawn by an SDL renderer (a GPU): the frame goes
// into a 320 x 200 texture, is scaled by nearest neighbour into a target
// texture of the largest whole multiple that fits the 4:3 picture area,
// and that is scaled linearly for the rest, with vsync where the renderer
// has it. Without target textures, nearest neighbour alone.
#pragma once

#include <SDL.h>

#include <string>

#include "core/frame.h"
#include "player/picture_layout.h"

struct GpuPath {
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* frameTexture = nullptr;
  SDL_Texture* prescaledTexture = nullptr;  // null when the renderer has no target textures
  PixelSize prescaledSize{0, 0};
  bool sharpBilinear = true;
};

enum class GpuPathStart { kReady, kDrawsInSoftware, kFailed };

// Whether the renderer draws on the processor after all: SDL's software
// renderer, or OpenGL on a rasteriser that runs there (Mesa's llvmpipe,
// softpipe, swrast: any display without a GPU, Xvfb among them).
bool DrawsInSoftware(SDL_Renderer* renderer);

// Creates the renderer and the frame's texture. A renderer that draws on
// the processor is not kept: the window's own surface does better there
// (cpu_path.h). kFailed leaves SDL's error in error.
GpuPathStart GpuPathOpen(GpuPath& path, SDL_Window* window, std::string& error);
// Each returns false with SDL's error when the renderer fails.
bool GpuPathPresent(GpuPath& path, const unsigned char* frame, const DacPalette& palette, std::string& error);
// A whole picture of the output's size (GpuPathOutputSize), as it is.
bool GpuPathPresentSurface(GpuPath& path, SDL_Surface* surface, std::string& error);
PixelSize GpuPathOutputSize(GpuPath& path);
void GpuPathClose(GpuPath& path);
