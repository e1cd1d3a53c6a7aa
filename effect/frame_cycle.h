// What every form of the effect shares: where a particle is drawn, clearing
// the off-screen frame and presenting it, the return phase, and the driver.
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

// The same place in a frame laid out with other strides: pixel (row, column)
// at row * rowStride + column * columnStride.
inline int PlotIndex(const Particle& p, int rowStride, int columnStride) {
  return (static_cast<int>(p.y) + 100) * rowStride + (static_cast<int>(p.x) + 160) * columnStride;
}

inline void ClearFrame() { std::memset(backBuf, 0, kScreenSize); }

inline void Present() {
  std::memcpy(vMem, backBuf, kScreenSize);
  ShowFrame();
}

// Where the return phase draws its frames and how it shows them. Its
// particle steps have no faster form; only the frame cycle has.
struct FrameCycle {
  void (*clear)();
  unsigned char* pixels;
  int rowStride;
  int columnStride;
  void (*filterAndPresent)();
};
void ReturnPhaseWith(int count, const FrameCycle& cycle);

// The phases of one form of the effect, and the driver that runs them.
struct EffectPhases {
  void (*swirl)(int count);
  void (*scatter)(int count);
  void (*back)(int count);
  void (*fadeOut)();
};
unsigned char RunEffect(const EffectPhases& phases);
