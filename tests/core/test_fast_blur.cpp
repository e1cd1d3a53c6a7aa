// The wavefront filter against the row-by-row loop, on frames chosen to
// reach every lane of a step and every edge of a block.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "core/effect/blur_forms.h"
#include "core/effect/effect.h"
#include "core/effect/literal.h"
#include "core/effect/phases.h"
#include "core/effect/wave_frame.h"
#include "core/frame.h"
#include "tests/support/form_tests.h"

// The tests' parameter, by name.
void PrintTo(const BlurForm* form, std::ostream* out) { *out << form->name; }

namespace {

using Frame = std::vector<unsigned char>;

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
  constexpr auto kWidth = static_cast<std::size_t>(kScreenWidth), kHeight = static_cast<std::size_t>(kScreenHeight);
  Frame f(kScreenSize, 0);
  for (std::size_t c = 0; c < kWidth; ++c) f[c] = f[(kHeight - 1) * kWidth + c] = 255;
  for (std::size_t r = 0; r < kHeight; ++r) f[r * kWidth] = f[r * kWidth + kWidth - 1] = 255;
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

// The literal loop run as often as asked.
Frame FilteredLiterally(Frame pixels, int passes) {
  backBuf = pixels.data();
  for (int i = 0; i < passes; ++i) BlurLiteral();
  backBuf = nullptr;
  return pixels;
}

// A form run as often as asked, two passes at a time where it can, as the
// scatter phase runs it.
Frame Filtered(Frame pixels, const BlurForm& form, int passes) {
  for (; passes >= 2; passes -= 2) form.blur(pixels.data(), 2);
  if (passes == 1) form.blur(pixels.data(), 1);
  return pixels;
}

int FirstDifference(const Frame& a, const Frame& b) {
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return static_cast<int>(i);
  return -1;
}

std::string Where(int at) {
  return "first difference at row " + std::to_string(at / kScreenWidth) + " column " +
         std::to_string(at % kScreenWidth);
}

// Each test runs on every form built.
using FastBlur = FormTest<BlurForm>;
INSTANTIATE_TEST_SUITE_P(Forms, FastBlur, testing::ValuesIn(EveryForm(BlurForms())), FormName<BlurForm>);

TEST_P(FastBlur, MatchesTheLiteralLoopOnEveryFrame) {
  for (const FrameCase& frame : Frames()) {
    for (int passes : {1, 2, 3, 7}) {
      int at = FirstDifference(Filtered(frame.pixels, form, passes), FilteredLiterally(frame.pixels, passes));
      EXPECT_EQ(at, -1) << frame.name << ", " << passes << " passes: " << Where(at);
    }
  }
}

// The frame may be any 64000-byte block: nothing before or after it is
// touched.
TEST_P(FastBlur, StaysInsideTheFrame) {
  constexpr std::size_t kGuard = 64;
  Frame block(kGuard + kScreenSize + kGuard, 0xA5);
  Frame pixels = Random(3, 1);
  std::memcpy(block.data() + kGuard, pixels.data(), kScreenSize);
  form.blur(block.data() + kGuard, 2);
  for (std::size_t i = 0; i < kGuard; ++i) {
    ASSERT_EQ(block[i], 0xA5) << "written before the frame";
    ASSERT_EQ(block[kGuard + kScreenSize + i], 0xA5) << "written after the frame";
  }
  Frame inside(block.begin() + kGuard, block.begin() + kGuard + kScreenSize);
  EXPECT_EQ(FirstDifference(inside, FilteredLiterally(pixels, 2)), -1);
}

// The filter's average of four bytes, which never leaves bytes, against
// (a + b + c + d) >> 2 for every a, b, c and d: c and d take every pair
// across the lanes, a and b are the same in every lane. The pairs go in
// chunks that stay in the first-level cache.
TEST_P(FastBlur, AverageOfFourIsExactForEveryInput) {
  constexpr std::size_t kPairs = 256 * 256, kChunk = 4096;
  Frame c(kPairs), d(kPairs), expected(kPairs), a(kChunk), b(kChunk), average(kChunk);
  for (std::size_t i = 0; i < kPairs; ++i) {
    c[i] = static_cast<unsigned char>(i >> 8);
    d[i] = static_cast<unsigned char>(i);
  }
  for (int sum = 0; sum <= 2 * 255; ++sum) {
    for (std::size_t i = 0; i < kPairs; ++i) expected[i] = static_cast<unsigned char>((sum + c[i] + d[i]) >> 2);
    for (int first = sum < 256 ? 0 : sum - 255; first <= sum && first < 256; ++first) {
      std::memset(a.data(), first, kChunk);
      std::memset(b.data(), sum - first, kChunk);
      for (std::size_t start = 0; start < kPairs; start += kChunk) {
        form.average4(a.data(), b.data(), c.data() + start, d.data() + start, average.data(), kChunk);
        if (std::memcmp(average.data(), expected.data() + start, kChunk) == 0) continue;
        std::size_t at = start;
        while (average[at - start] == expected[at]) ++at;
        FAIL() << "a " << first << " b " << sum - first << " c " << int{c[at]} << " d " << int{d[at]} << ": "
               << int{average[at - start]} << ", not " << int{expected[at]};
      }
    }
  }
}

// The fast frame cycle's filter: the frame taken into the wavefront layout,
// filtered there and written to a frame that held something else entirely;
// and cleared on the way when asked.
TEST_P(FastBlur, WaveFrameFilterWritesTheLiteralFrameWhole) {
  for (const FrameCase& frame : Frames()) {
    for (int passes : {1, 2}) {
      Frame expected = FilteredLiterally(frame.pixels, passes);
      form.loadWaveFrame(frame.pixels.data());
      Frame out(kScreenSize, 0xA5);
      form.filterWaveFrame(out.data(), passes, false);
      int at = FirstDifference(out, expected);
      EXPECT_EQ(at, -1) << frame.name << ", " << passes << " passes: " << Where(at);
      // Filtered again, with clearing, then once more: the same frame, then nothing.
      Frame twice(kScreenSize, 0xA5);
      form.filterWaveFrame(twice.data(), 1, true);
      EXPECT_EQ(FirstDifference(twice, FilteredLiterally(expected, 1)), -1) << frame.name;
      form.filterWaveFrame(twice.data(), 1, false);
      EXPECT_EQ(FirstDifference(twice, Filled(0)), -1) << "pixels left behind on " << frame.name;
    }
  }
}

// Blur(), BlurTwice() and the fast frame cycle's filter take the fastest
// form and give its frames.
TEST(FastBlurEntryPoints, GiveTheLiteralFrames) {
  ASSERT_TRUE(FastestBlurForm().available());
  for (const FrameCase& frame : Frames()) {
    Frame once = frame.pixels, twice = frame.pixels, source = frame.pixels;
    backBuf = once.data();
    Blur();
    backBuf = twice.data();
    BlurTwice();
    EXPECT_EQ(FirstDifference(once, FilteredLiterally(frame.pixels, 1)), -1) << "Blur() on " << frame.name;
    EXPECT_EQ(FirstDifference(twice, FilteredLiterally(frame.pixels, 2)), -1) << "BlurTwice() on " << frame.name;
    backBuf = source.data();
    LoadWaveFrame();
    backBuf = nullptr;
    Frame out(kScreenSize, 0xA5);
    FilterWaveFrame(out.data(), 1, true);
    EXPECT_EQ(FirstDifference(out, FilteredLiterally(frame.pixels, 1)), -1) << "FilterWaveFrame on " << frame.name;
  }
}

}  // namespace
