/*
 * Fits the largest 4:3 rectangle into the output and centres it.
 */
#include "player/picture_layout.h"

#include <algorithm>
#include <cmath>

#include "core/frame.h"

SharpBilinearLayout LayoutFor(PixelSize output) {
  SharpBilinearLayout layout{};
  // At 1920x1080, 5760 exceeds 4320, so the height limits: 1440x1080 at x 240. At 1000x1000 the
  // width limits: 1000x750 at y 125.
  if (static_cast<long>(output.w) * 3 <= static_cast<long>(output.h) * 4) {
    layout.w = output.w;
    layout.h = static_cast<int>(std::lround(output.w * 0.75));
  } else {
    layout.h = output.h;
    layout.w = static_cast<int>(std::lround(output.h / 0.75));
  }
  layout.w = std::max(1, layout.w);
  layout.h = std::max(1, layout.h);
  layout.x = (output.w - layout.w) / 2;
  layout.y = (output.h - layout.h) / 2;
  // Division rounds down on each axis separately, and the multiple is at least 1 even for a
  // smaller output.
  layout.prescaled = {kScreenWidth * std::max(1, layout.w / kScreenWidth),
                      kScreenHeight * std::max(1, layout.h / kScreenHeight)};
  return layout;
}
