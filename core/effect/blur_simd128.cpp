// The glow filter on WebAssembly's SIMD128, in builds with -msimd128.
#if defined(__wasm_simd128__)
#include "core/effect/lanes_simd128.h"
#include "core/effect/wavefront.h"

constinit const BlurForm kSimd128BlurForm = WavefrontForm<v128_t>("simd128");
#endif
