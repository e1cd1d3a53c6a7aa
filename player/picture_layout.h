// Where the 4:3 picture goes in an output of any size: centred, the rest
// letterboxed, and the whole-multiple size of the sharp-bilinear scale's
// nearest-neighbour step before its linear one.
#pragma once

#include "player/window_size.h"

struct SharpBilinearLayout {
  int x, y, w, h;  // the 4:3 picture in output pixels
  PixelSize prescaled;
};
SharpBilinearLayout LayoutFor(PixelSize output);
