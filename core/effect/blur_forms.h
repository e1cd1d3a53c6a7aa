// The glow filter's fast forms, one per instruction set that the build's
// processor family has, and the plain scalar one that every compiler builds.
// Blur(), BlurTwice(), LoadWaveFrame() and FilterWaveFrame() take the widest
// form that the processor runs; the tests and the benchmark run each.
#pragma once

#include <cstddef>
#include <span>

#include "core/cpu.h"

struct BlurForm {
  const char* name;
  // Blur() on a 320 x 200 frame once or twice in one sweep (passes is 1 or 2).
  void (*blur)(unsigned char* frame, int passes);
  // LoadWaveFrame() and FilterWaveFrame() (wave_frame.h).
  void (*loadWaveFrame)(const unsigned char* frame);
  void (*filterWaveFrame)(unsigned char* to, int passes, bool clear);
  // The filter's average of four, (a + b + c + d) >> 2, of count bytes: a
  // multiple of 32.
  void (*average4)(const unsigned char* a, const unsigned char* b, const unsigned char* c, const unsigned char* d,
                   unsigned char* average, std::size_t count);
  // Whether this processor runs it.
  bool (*available)();
};

// Every form built, narrowest first.
std::span<const BlurForm> BlurForms();
// The last of them that this processor runs.
const BlurForm& FastestBlurForm();

// The forms themselves, each in a file of its own.
extern const BlurForm kScalarBlurForm;
#if defined(__x86_64__)
extern const BlurForm kSse2BlurForm;
extern const BlurForm kAvx2BlurForm;  // available only where the processor has AVX2
#elif defined(__aarch64__)
extern const BlurForm kNeonBlurForm;
#elif defined(__wasm_simd128__)
extern const BlurForm kSimd128BlurForm;
#endif
