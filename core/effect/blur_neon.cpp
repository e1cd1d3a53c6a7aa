// The glow filter on NEON, which every aarch64 processor has.
#if defined(__aarch64__)
#include "core/effect/lanes_neon.h"
#include "core/effect/wavefront.h"

constinit const BlurForm kNeonBlurForm = WavefrontForm<uint8x16_t>("neon");
#endif
