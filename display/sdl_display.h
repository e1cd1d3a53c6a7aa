// The window player's back end: frames in an SDL2 window, text and key
// waits in the terminal.
#pragma once

#include <cstdint>

#include "display.h"

struct PixelSize {
  int w;
  int h;
};

// The largest whole multiple of 320 x 240 that fits comfortably in a
// desktop area of the given size; 320 x 240 at least.
PixelSize DefaultWindowSize(PixelSize desktop);

// Where the 4:3 picture goes in an output of the given size (centred, the
// rest letterboxed), and the whole-multiple size of the nearest-neighbour
// step before the linear one.
struct SharpBilinearLayout {
  int x, y, w, h;  // the 4:3 picture in output pixels
  PixelSize prescaled;
};
SharpBilinearLayout LayoutFor(PixelSize output);

// One output pixel along one axis of the sharp-bilinear scale: the source
// pixel it starts from, the one it blends towards and the latter's weight
// in 256ths (0 where both are the same source pixel).
struct SharpBilinearTap {
  int first;
  int second;
  unsigned weight;
};

// The taps of every output pixel along an axis of sourceLength pixels,
// prescaled by nearest neighbour to prescaledLength (a whole multiple) and
// then linearly to outputLength, sampling at pixel centres with the edges
// clamped as a GPU does. Written into taps[0 .. outputLength).
void SharpBilinearAxis(int sourceLength, int prescaledLength, int outputLength, SharpBilinearTap* taps);

// The source columns [begin, end) of a row that changed; empty when
// begin == end.
struct ColumnSpan {
  int begin;
  int end;
};

// Scales a 320 x 200 frame of palette indices into 32-bit pixels whose
// channels are whole bytes (colours: the pixel of each index), only the
// output pixels whose taps read a changed source pixel (changed: one span
// for each source row); the rest of out is left as it was. lines is room
// for 3 rows of width pixels. out points at the picture's top left; pitch
// is in pixels.
void ScaleSharpBilinear(const unsigned char* frame, const std::uint32_t colours[256],
                        const SharpBilinearTap* columns, int width, const SharpBilinearTap* rows, int height,
                        const ColumnSpan* changed, std::uint32_t* lines, std::uint32_t* out, int pitch);

// Shows frames in a window titled after the picture, opened at the first
// frame. Esc, Q or closing the window ends the program with status 0.
void UseSdlDisplay(const char* picture);
