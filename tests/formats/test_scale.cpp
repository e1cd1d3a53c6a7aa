// Frames scaled to the size they are shown at: every accepted size picks,
// for each output pixel, the source pixel under its centre (worked out here
// in floating point), rows and columns never step back or skip a source
// line, and 1600 x 1200 is exactly 5 x 6 copies of each pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "formats/scale.h"

namespace {

// Every pixel different along both axes, so that a wrong pick shows.
std::vector<unsigned char> Pattern() {
  std::vector<unsigned char> frame(kScreenSize);
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x)
      frame[static_cast<std::size_t>(y * kScreenWidth + x)] = static_cast<unsigned char>(x * 7 + y * 13);
  return frame;
}

int UnderCentre(int out, int outCount, int sourceCount) {
  return static_cast<int>(std::floor((out + 0.5) * sourceCount / outCount));
}

class ScaleSizes : public testing::TestWithParam<FrameSize> {};

TEST_P(ScaleSizes, EachOutputPixelIsTheSourcePixelUnderItsCentre) {
  const FrameSize size = GetParam();
  ASSERT_TRUE(IsFrameSize(size));
  auto scale = std::make_unique<FrameScale>();
  MakeFrameScale(size, *scale);
  const std::vector<unsigned char> frame = Pattern();
  std::vector<unsigned char> out(PixelCount(size));
  ScaleFrame(frame.data(), *scale, out.data());
  for (int y = 0; y < size.height; ++y) {
    const int sy = UnderCentre(y, size.height, kScreenHeight);
    for (int x = 0; x < size.width; ++x) {
      const int sx = UnderCentre(x, size.width, kScreenWidth);
      ASSERT_EQ(out[static_cast<std::size_t>(y * size.width + x)],
                frame[static_cast<std::size_t>(sy * kScreenWidth + sx)])
          << "pixel " << x << "," << y;
    }
  }
  // Where each source column and row begins: in order, none skipped, ending at the edge.
  for (int s = 0; s < kScreenWidth; ++s) {
    EXPECT_LT(scale->firstColumn[s], scale->firstColumn[s + 1]) << "column " << s;
    EXPECT_EQ(scale->sourceColumn[scale->firstColumn[s]], s);
  }
  for (int s = 0; s < kScreenHeight; ++s) {
    EXPECT_LT(scale->firstRow[s], scale->firstRow[s + 1]) << "row " << s;
    EXPECT_EQ(scale->sourceRow[scale->firstRow[s]], s);
  }
  EXPECT_EQ(scale->firstColumn[0], 0);
  EXPECT_EQ(scale->firstColumn[kScreenWidth], size.width);
  EXPECT_EQ(scale->firstRow[kScreenHeight], size.height);
  EXPECT_EQ(scale->identity, size == kStoredFrameSize);
}

INSTANTIATE_TEST_SUITE_P(Accepted, ScaleSizes,
                         testing::Values(FrameSize{320, 200}, FrameSize{320, 240}, FrameSize{400, 300},
                                         FrameSize{324, 243}, FrameSize{640, 480}, FrameSize{1024, 768},
                                         FrameSize{1600, 1200}),
                         [](const testing::TestParamInfo<FrameSize>& p) {
                           return std::to_string(p.param.width) + "x" + std::to_string(p.param.height);
                         });

TEST(Scale, At1600x1200EachPixelIsExactlyFiveBySixCopies) {
  auto scale = std::make_unique<FrameScale>();
  MakeFrameScale(kLargestShownSize, *scale);
  const std::vector<unsigned char> frame = Pattern();
  std::vector<unsigned char> out(PixelCount(kLargestShownSize));
  ScaleFrame(frame.data(), *scale, out.data());
  for (int y = 0; y < 1200; ++y)
    for (int x = 0; x < 1600; ++x)
      ASSERT_EQ(out[static_cast<std::size_t>(y * 1600 + x)], frame[static_cast<std::size_t>((y / 6) * 320 + x / 5)])
          << "pixel " << x << "," << y;
}

TEST(Scale, OnlyTheStoredSizeAndFourByThreeWithinRangeAreAccepted) {
  struct Case {
    FrameSize size;
    bool accepted;
  };
  const Case cases[] = {
      {{320, 200}, true},  {{320, 240}, true},    {{1600, 1200}, true},  {{800, 600}, true},
      {{316, 237}, false}, {{1604, 1203}, false}, {{640, 400}, false},   {{640, 481}, false},
      {{0, 0}, false},     {{-4, -3}, false},     {{1920, 1080}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsFrameSize(c.size), c.accepted) << c.size.width << "x" << c.size.height;
  }
}

}  // namespace
