// Built with AVX2 enabled; run only where CpuHasAvx2(), which blur.cpp
// answers without it.
#if defined(__x86_64__)
#if !defined(__AVX2__)
#error "blur_avx2.cpp is built with -mavx2 (effect/CMakeLists.txt)"
#endif
#include "core/effect/lanes_avx2.h"
#include "core/effect/wavefront.h"

constinit const BlurForm kAvx2BlurForm = WavefrontForm<__m256i>("avx2", CpuHasAvx2);
#endif
