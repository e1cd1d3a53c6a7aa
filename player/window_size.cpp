#include "player/window_size.h"

#include <algorithm>

namespace {

constexpr int kComfortTenths = 9;  // the default window takes at most 90 % of the desktop

}  // namespace

PixelSize DefaultWindowSize(PixelSize desktop) {
  int byWidth = desktop.w * kComfortTenths / (10 * 320);
  int byHeight = desktop.h * kComfortTenths / (10 * 240);
  int multiple = std::max(1, std::min(byWidth, byHeight));
  return {320 * multiple, 240 * multiple};
}
