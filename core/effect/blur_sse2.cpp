// The glow filter on SSE2, which every x86-64 processor has.
#if defined(__x86_64__)
#include "core/effect/lanes_sse2.h"
#include "core/effect/wavefront.h"

constinit const BlurForm kSse2BlurForm = WavefrontForm<__m128i>("sse2");
#endif
