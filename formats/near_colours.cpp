/*
 * Lists, for each distinct colour, the others close enough to replace it in a lossy GIF, nearest
 * first and the colour itself at the front. Distances are compared squared, which avoids roots.
 */
#include "formats/near_colours.h"

#include <algorithm>

namespace {

int SquaredDistance(const Rgb& a, const Rgb& b) {
  const int r = a.r - b.r, g = a.g - b.g, b2 = a.b - b.b;
  return r * r + g * g + b2 * b2;
}

}  // namespace

NearColours NearColoursWithin(const DistinctColours& colours, int distance) {
  NearColours near;
  near.distance = distance;
  const int limit = distance * distance;
  for (int i = 0; i < colours.count; ++i) {
    struct Candidate {
      int squared, index;
    } candidates[256];
    int found = 0;
    for (int j = 0; j < colours.count; ++j) {
      const int squared = SquaredDistance(colours.colours[i], colours.colours[j]);
      // At distance 16 the limit is 256: grey 10 and grey 18 differ by 3 x 64 = 192 and match,
      // while 10 and 20 give 300 and do not.
      if (j != i && squared <= limit) candidates[found++] = {squared, j};
    }
    const int kept = std::min(found, kMostNearColours - 1);
    std::partial_sort(candidates, candidates + kept, candidates + found, [](const Candidate& a, const Candidate& b) {
      // Breaking ties by index makes the order, and so the GIF's bytes, the same on every run.
      return a.squared != b.squared ? a.squared < b.squared : a.index < b.index;
    });
    near.choices[i][0] = static_cast<unsigned char>(i);
    for (int k = 0; k < kept; ++k) near.choices[i][k + 1] = static_cast<unsigned char>(candidates[k].index);
    near.count[i] = static_cast<unsigned char>(kept + 1);
  }
  return near;
}
