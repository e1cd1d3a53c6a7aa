// The window's picture scaled on the processor, for renderers that draw
// there anyway (SDL's software one, or OpenGL on Mesa's llvmpipe where
// there is no GPU, as under Xvfb): the sharp-bilinear scale done straight
// into the window's own surface, redoing only the output pixels whose
// source pixels changed since the frame the window shows, and sending the
// X server or compositor only the bands of rows that changed.
#pragma once

#include <SDL.h>

#include <string>

#include "core/frame.h"
#include "player/frame_scaler.h"

struct CpuPath {
  SDL_Surface* shadow = nullptr;  // 32-bit pixels when the window surface has other ones
  FrameScaler scaler;
};

// Draws the frame; with redraw, the whole window anew. Each returns false
// with SDL's error when the window's surface fails.
bool CpuPathPresent(CpuPath& path, SDL_Window* window, const unsigned char* frame, const DacPalette& palette,
                    bool redraw, std::string& error);
// A whole picture of the output's size (CpuPathOutputSize), as it is.
bool CpuPathPresentSurface(CpuPath& path, SDL_Window* window, SDL_Surface* surface, std::string& error);
PixelSize CpuPathOutputSize(SDL_Window* window);
void CpuPathClose(CpuPath& path);
