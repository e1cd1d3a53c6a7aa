/*
 * Blends a row in passes, widest vectors first, each starting at the pixel x where the last one
 * stopped.
 */
#include "player/blend.h"

#if defined(__x86_64__)
#include "core/cpu.h"
#include "player/blend_avx2.h"
#endif
#if defined(__SSE2__)
#include "player/blend_lanes_sse2.h"
#endif

void BlendRow(const std::uint32_t* near, const std::uint32_t* far, unsigned weight, std::uint32_t* out, int width) {
  int x = 0;
#if defined(__x86_64__)
  if (CpuHasAvx2()) x = BlendRowAvx2(near, far, weight, out, width);
#endif
#if defined(__SSE2__)
  x = BlendPixels<Sse2Pixels>(near, far, weight, out, x, width);
#endif
  // Of 15 pixels AVX2 takes 8, SSE2 takes 4 and this pass the last 3.
  BlendPixels<OnePixel>(near, far, weight, out, x, width);
}
