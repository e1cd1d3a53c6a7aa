// The wavefront filter against the row-by-row loop, on frames chosen to
// reach every lane of a step and every edge of a block.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/effect/blur_forms.h"
#include "core/effect/effect.h"
#include "core/effect/literal.h"
#include "core/effect/phases.h"
#include "core/effect/wave_frame.h"
#include "core/effect/wavefront.h"
#include "core/frame.h"

namespace {

using Frame = std::vector<unsigned char>;

// Each fast form, run for the given number of passes.
struct BlurForm {
  const char* name;
  void (*blur)(int passes);
  bool available;
};

void BlurDispatched(int passes) {
  for (; passes >= 2; passes -= 2) BlurTwice();
  if (passes == 1) Blur();
}

// Two passes at a time where the form can, as the scatter phase runs it.
void BlurSse2Passes(int passes) {
  for (; passes >= 2; passes -= 2) BlurSse2(2);
  if (passes == 1) BlurSse2(1);
}

void BlurAvx2Passes(int passes) {
  for (; passes >= 2; passes -= 2) BlurAvx2(2);
  if (passes == 1) BlurAvx2(1);
}

std::vector<BlurForm> FastForms() {
  return {{"Blur and BlurTwice", BlurDispatched, true},
          {"BlurSse2", BlurSse2Passes, true},
          {"BlurAvx2", BlurAvx2Passes, CpuHasAvx2()}};
}

struct FrameCase {
  std::string name;
  Frame pixels;
};

Frame Filled(unsigned char v) { return Frame(kScreenSize, v); }

Frame Random(unsigned seed, int oneIn) {
  std::mt19937 random(seed);
  Frame f(kScreenSize, 0);
  for (auto& v : f)
    if (random() % static_cast<unsigned>(oneIn) == 0) v = static_cast<unsigned char>(random());
  return f;
}

Frame EdgesAndCorners() {
  Frame f(kScreenSize, 0);
  for (int c = 0; c < kScreenWidth; ++c) f[c] = f[(kScreenHeight - 1) * kScreenWidth + c] = 255;
  for (int r = 0; r < kScreenHeight; ++r) f[r * kScreenWidth] = f[r * kScreenWidth + kScreenWidth - 1] = 255;
  return f;
}

Frame Single(int row, int column) {
  Frame f(kScreenSize, 0);
  f[static_cast<std::size_t>(row * kScreenWidth + column)] = 255;
  return f;
}

// Odd and even neighbours side by side: every rounding case of the average.
Frame Checkerboard() {
  Frame f(kScreenSize, 0);
  for (int r = 0; r < kScreenHeight; ++r)
    for (int c = 0; c < kScreenWidth; ++c) f[static_cast<std::size_t>(r * kScreenWidth + c)] = (r + c) % 2 ? 255 : 1;
  return f;
}

std::vector<FrameCase> Frames() {
  return {
      {"random", Random(1, 1)},
      {"sparse random", Random(2, 40)},
      {"empty", Filled(0)},
      {"uniform 137", Filled(137)},
      {"uniform 255", Filled(255)},
      {"edges and corners", EdgesAndCorners()},
      {"single at centre", Single(100, 160)},
      {"single at top left inner", Single(1, 1)},
      {"single at bottom right inner", Single(198, 318)},
      {"single at a block corner", Single(16, 15)},
      {"single on the last row", Single(199, 200)},
      {"checkerboard", Checkerboard()},
  };
}

Frame Filtered(Frame pixels, void (*blur)(int passes), int passes) {
  backBuf = pixels.data();
  blur(passes);
  backBuf = nullptr;
  return pixels;
}

void BlurLiteralPasses(int passes) {
  for (int i = 0; i < passes; ++i) BlurLiteral();
}

int FirstDifference(const Frame& a, const Frame& b) {
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return static_cast<int>(i);
  return -1;
}

TEST(FastBlur, MatchesTheLiteralLoopOnEveryFrame) {
  for (const FrameCase& frame : Frames()) {
    for (int passes : {1, 2, 3, 7}) {
      Frame expected = Filtered(frame.pixels, BlurLiteralPasses, passes);
      for (const BlurForm& form : FastForms()) {
        if (!form.available) continue;
        int at = FirstDifference(Filtered(frame.pixels, form.blur, passes), expected);
        EXPECT_EQ(at, -1) << form.name << " on " << frame.name << ", " << passes << " passes: first difference at row "
                          << at / kScreenWidth << " column " << at % kScreenWidth;
      }
    }
  }
}

// The frame may be any 64000-byte block: nothing before or after it is
// touched.
TEST(FastBlur, StaysInsideTheFrame) {
  constexpr std::size_t kGuard = 64;
  for (const BlurForm& form : FastForms()) {
    if (!form.available) continue;
    Frame block(kGuard + kScreenSize + kGuard, 0xA5);
    Frame pixels = Random(3, 1);
    std::memcpy(block.data() + kGuard, pixels.data(), kScreenSize);
    backBuf = block.data() + kGuard;
    form.blur(2);
    backBuf = nullptr;
    for (std::size_t i = 0; i < kGuard; ++i) {
      ASSERT_EQ(block[i], 0xA5) << form.name << " wrote before the frame";
      ASSERT_EQ(block[kGuard + kScreenSize + i], 0xA5) << form.name << " wrote after the frame";
    }
    Frame inside(block.begin() + kGuard, block.begin() + kGuard + kScreenSize);
    EXPECT_EQ(FirstDifference(inside, Filtered(pixels, BlurLiteralPasses, 2)), -1) << form.name;
  }
}

// The filter's average of four bytes, which never leaves bytes, against
// (a + b + c + d) >> 2 for every a, b, c and d.
TEST(FastBlur, AverageOfFourIsExactForEveryInput) {
  // expected[s] holds (s + i) >> 2 in lane i.
  static __m128i expected[3 * 255 + 241];
  alignas(16) unsigned char lanes[16];
  for (int sum = 0; sum < 3 * 255 + 241; ++sum) {
    for (int i = 0; i < 16; ++i) lanes[i] = static_cast<unsigned char>((sum + i) >> 2);
    expected[sum] = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
  }
  for (int i = 0; i < 16; ++i) lanes[i] = static_cast<unsigned char>(i);
  const __m128i lane = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
  long wrong = 0;
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b)
      for (int c = 0; c < 256; ++c)
        for (int d = 0; d < 256; d += 16) {
          __m128i average =
              Average4(_mm_set1_epi8(static_cast<char>(a)), _mm_set1_epi8(static_cast<char>(b)),
                       _mm_set1_epi8(static_cast<char>(c)), _mm_add_epi8(lane, _mm_set1_epi8(static_cast<char>(d))));
          int same = _mm_movemask_epi8(_mm_cmpeq_epi8(average, expected[a + b + c + d]));
          wrong += 16 - __builtin_popcount(static_cast<unsigned>(same));
        }
  EXPECT_EQ(wrong, 0);
}

// The fast frame cycle's filter: the frame taken into the wavefront layout,
// filtered there and written to a frame that held something else entirely;
// and cleared on the way when asked.
TEST(FastBlur, WaveFrameFilterWritesTheLiteralFrameWhole) {
  struct WaveForm {
    const char* name;
    void (*filter)(unsigned char* to, int passes, bool clear);
    bool available;
  };
  const WaveForm forms[] = {{"FilterWaveFrame", FilterWaveFrame, true},
                            {"FilterWaveFrameSse2", FilterWaveFrameSse2, true},
                            {"FilterWaveFrameAvx2", FilterWaveFrameAvx2, CpuHasAvx2()}};
  for (const FrameCase& frame : Frames()) {
    for (int passes : {1, 2}) {
      Frame expected = Filtered(frame.pixels, BlurLiteralPasses, passes);
      for (const WaveForm& form : forms) {
        if (!form.available) continue;
        Frame source = frame.pixels;
        backBuf = source.data();
        LoadWaveFrame();
        backBuf = nullptr;
        Frame out(kScreenSize, 0xA5);
        form.filter(out.data(), passes, false);
        int at = FirstDifference(out, expected);
        EXPECT_EQ(at, -1) << form.name << " on " << frame.name << ", " << passes << " passes: first difference at row "
                          << at / kScreenWidth << " column " << at % kScreenWidth;
        // Filtered again, with clearing, then once more: the same frame, then nothing.
        Frame twice(kScreenSize, 0xA5);
        form.filter(twice.data(), 1, true);
        EXPECT_EQ(FirstDifference(twice, Filtered(expected, BlurLiteralPasses, 1)), -1)
            << form.name << " on " << frame.name;
        form.filter(twice.data(), 1, false);
        EXPECT_EQ(FirstDifference(twice, Filled(0)), -1) << form.name << " left pixels behind on " << frame.name;
      }
    }
  }
}

}  // namespace
