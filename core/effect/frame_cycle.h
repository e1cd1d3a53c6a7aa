// What both forms of the effect share: the arithmetic of positions, where a
// particle is drawn, and the literal frame cycle's clearing and presenting
// of backBuf.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/effect/effect.h"
#include "core/effect/extended.h"
#include "core/frame.h"
#include "core/vga.h"

// The return phase's step along each axis, (home - position - centre) /
// 800, evaluated in extended precision as the x87 does and rounded to
// single precision when stored (extended.h).
inline float ReturnStep(std::int16_t home, float position, int centre) {
  Extended way =
      ExtendedSubtract(ExtendedSubtract(ExtendedFromFloat(static_cast<float>(home)), ExtendedFromFloat(position)),
                       ExtendedFromInt(centre));
  return ExtendedToFloat(ExtendedDivide(way, ExtendedFromInt(800)));
}

// Positions are measured from the screen centre; this index draws (0, 0)
// at row 100, column 160.
constexpr int kCentreOffset = 100 * kScreenWidth + 160;

inline int PlotIndex(const Particle& p) {
  return static_cast<int>(p.y) * kScreenWidth + static_cast<int>(p.x) + kCentreOffset;
}

// The same place in a frame laid out with other strides: pixel (row, column)
// at row * rowStride + column * columnStride.
inline int PlotIndex(float x, float y, int rowStride, int columnStride) {
  return (static_cast<int>(y) + 100) * rowStride + (static_cast<int>(x) + 160) * columnStride;
}

inline void ClearFrame() { std::memset(backBuf, 0, kScreenSize); }

inline void Present() {
  std::memcpy(vMem, backBuf, kScreenSize);
  ShowFrame();
}
