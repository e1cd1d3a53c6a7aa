// For a lossy GIF: which of the distinct colours may stand in for each other.
// A colour may be written as itself or as any other within `distance`
// (Euclidean, in 8-bit red, green and blue), nearest first, so that an LZW
// string goes on through pixels a viewer can hardly tell apart.
#pragma once

#include "formats/palette.h"

constexpr int kMostNearColours = 32;  // itself and up to 31 others

struct NearColours {
  int distance = 0;
  unsigned char count[256] = {};                      // of choices[i], at least 1
  unsigned char choices[256][kMostNearColours] = {};  // choices[i][0] == i
};

NearColours NearColoursWithin(const DistinctColours& colours, int distance);
