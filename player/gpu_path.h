// The window's picture drawn by an SDL renderer (a GPU): the frame goes
// into a 320 x 200 texture, is scaled by nearest neighbour into a target
// texture of the largest whole multiple that fits the 4:3 picture area,
// and that is scaled linearly for the rest, with vsync where the renderer
// has it. Without target textures, nearest neighbour alone.
#pragma once

#include <SDL.h>

#include <string>

#include "core/frame.h"
#include "player/sharp_bilinear.h"

struct GpuPath {
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* frameTexture = nullptr;
  SDL_Texture* prescaledTexture = nullptr;  // null when the renderer has no target textures
  PixelSize prescaledSize{0, 0};
  bool sharpBilinear = true;
};

enum class GpuPathStart { kReady, kDrawsInSoftware, kFailed };

// Creates the renderer and the frame's texture. A renderer that draws on
// the processor is not kept: the window's own surface does better there
// (cpu_path.h). kFailed leaves SDL's error in error.
GpuPathStart GpuPathOpen(GpuPath& path, SDL_Window* window, std::string& error);
void GpuPathPresent(GpuPath& path, const unsigned char* frame, const DacPalette& palette);
void GpuPathClose(GpuPath& path);
