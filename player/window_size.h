// Sizes in output pixels, and the size of the player's own window when it
// opens: the largest whole multiple of 320 x 240 that fits comfortably on
// the desktop.
#pragma once

struct PixelSize {
  int w;
  int h;
};

// The largest whole multiple of 320 x 240 that fits comfortably in a
// desktop area of the given size; 320 x 240 at least.
PixelSize DefaultWindowSize(PixelSize desktop);
