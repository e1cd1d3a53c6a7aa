#include "player/sharp_bilinear_taps.h"

#include <algorithm>

void SharpBilinearAxis(int sourceLength, int prescaledLength, int outputLength, SharpBilinearTap* taps) {
  const int multiple = std::max(1, prescaledLength / sourceLength);
  const long last = prescaledLength - 1;
  const long span = 2L * outputLength;  // one prescaled pixel, in the units of centre below
  for (int i = 0; i < outputLength; ++i) {
    // The output pixel's centre in prescaled pixels, less half a pixel.
    long centre = std::max(0L, (2L * i + 1) * prescaledLength - outputLength);
    long near = std::min(centre / span, last);
    long far = std::min(near + 1, last);
    long weight = far == near ? 0 : ((centre - near * span) * 256 + span / 2) / span;
    int first = static_cast<int>(near / multiple);
    int second = static_cast<int>(far / multiple);
    if (weight == 256) first = second;  // rounded onto the far pixel
    if (weight == 0 || weight == 256 || first == second) taps[i] = {first, first, 0};
    else taps[i] = {first, second, static_cast<unsigned>(weight)};
  }
}
