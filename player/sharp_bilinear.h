// The arithmetic of the player's picture, with no SDL: the default window
// size, where the 4:3 picture goes in an output of any size, and the
// "sharp bilinear" scale of a 320 x 200 frame (nearest neighbour to the
// largest whole multiple that fits, then linear for the rest) done on the
// processor, redoing only the output pixels whose source pixels changed.
#pragma once

#include <cstdint>

#include "core/frame.h"
#include "formats/changed.h"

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

// Scales a 320 x 200 frame of palette indices into 32-bit pixels whose
// channels are whole bytes (colours: the pixel of each index), only the
// output pixels whose taps read a changed source pixel (changed: one span
// for each source row); the rest of out is left as it was. lines is room
// for 3 rows of width pixels. out points at the picture's top left; pitch
// is in pixels.
void ScaleSharpBilinear(const unsigned char* frame, const std::uint32_t colours[256], const SharpBilinearTap* columns,
                        int width, const SharpBilinearTap* rows, int height, const ColumnSpan* changed,
                        std::uint32_t* lines, std::uint32_t* out, int pitch);
