// A frame scaled into 32-bit pixels of any output (a window surface, an
// X image), with no SDL: the sharp-bilinear scale of the 4:3 picture,
// centred and letterboxed in colour 0, redoing only the output pixels
// whose source pixels changed since the frame the output shows, and
// telling which bands of rows to send.
#pragma once

#include <cstdint>

#include "core/frame.h"
#include "player/sharp_bilinear.h"

struct OutputBand {
  int x, y, w, h;
};

// The pixel of a colour in the output's format.
using MapColour = std::uint32_t (*)(const void* format, std::uint8_t r, std::uint8_t g, std::uint8_t b);

struct FrameScaler {
  PixelSize size{0, 0};
  SharpBilinearScale scale;
  std::uint32_t colours[256] = {};  // the shown palette as pixels of the format below
  const void* format = nullptr;
  std::uint32_t formatId = 0;
  unsigned char shownFrame[kScreenSize] = {};
  DacPalette shownPalette = {};
  bool shownValid = false;  // false: the next frame is drawn whole
};

// Scales the frame into pixels (size.w x size.h, pitch in pixels); with
// redraw, or when the size, palette or pixel format (told apart by
// formatId; format is what map reads) changed,
// the whole output anew. Fills bands (room for kScreenHeight) with what
// to send and returns how many. Once they are sent the caller calls
// FrameScalerShown; if sending failed, FrameScalerLost.
int ScaleFrame(FrameScaler& scaler, const unsigned char* frame, const DacPalette& palette, bool redraw, PixelSize size,
               std::uint32_t* pixels, int pitch, const void* format, std::uint32_t formatId, MapColour map,
               OutputBand* bands);
void FrameScalerShown(FrameScaler& scaler, const unsigned char* frame, const DacPalette& palette);
void FrameScalerLost(FrameScaler& scaler);
