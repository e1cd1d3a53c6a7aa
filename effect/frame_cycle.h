// The pieces of a frame that every form of the effect shares: where a
// particle is drawn, clearing the off-screen frame and presenting it.
#pragma once

#include <cstring>

#include "display.h"
#include "effect.h"

// Float arithmetic of the effect is evaluated in extended precision and
// rounded to single precision only when stored, as the x87 does.
using Extended = long double;

// Positions are measured from the screen centre; this index draws (0, 0)
// at row 100, column 160.
constexpr int kCentreOffset = 100 * kScreenWidth + 160;

inline int PlotIndex(const Particle& p) {
  return static_cast<int>(p.y) * kScreenWidth + static_cast<int>(p.x) + kCentreOffset;
}

inline void ClearFrame() { std::memset(backBuf, 0, kScreenSize); }

inline void Present() {
  std::memcpy(vMem, backBuf, kScreenSize);
  ShowFrame();
}
