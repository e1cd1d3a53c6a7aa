// The taps of the "sharp bilinear" scale along one axis: nearest neighbour
// to the largest whole multiple that fits, then linear for the rest, as a
// GPU samples a prescaled texture.
#pragma once

// One output pixel along one axis: the source pixel it starts from, the
// one it blends towards and the latter's weight in 256ths (0 where both
// are the same source pixel).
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
