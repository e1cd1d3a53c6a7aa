// Built with AVX2 enabled (player/CMakeLists.txt); to nothing on other
// processors.
#if defined(__x86_64__)
#if !defined(__AVX2__)
#error "blend_avx2.cpp is built with -mavx2 (player/CMakeLists.txt)"
#endif
#include "player/blend_avx2.h"
#include "player/blend_lanes.h"
#include "player/blend_lanes_avx2.h"

int BlendRowAvx2(const std::uint32_t* near, const std::uint32_t* far, unsigned weight, std::uint32_t* out, int width) {
  return BlendPixels<Avx2Pixels>(near, far, weight, out, 0, width);
}
#endif
