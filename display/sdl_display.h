// The window player's back end: frames in an SDL2 window, text and key
// waits in the terminal.
#pragma once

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

// Shows frames in a window titled after the picture, opened at the first
// frame. Esc, Q or closing the window ends the program with status 0.
void UseSdlDisplay(const char* picture);
