/*
 * Checks the in-place blur on a small off-screen frame: the fixture points the global backBuf at
 * its own array, and each test writes pixels, calls Blur and reads the same array back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/effect/effect.h"
#include "core/frame.h"

namespace {

class BlurTest : public testing::Test {
 protected:
  unsigned char frame[kScreenSize] = {};
  void SetUp() override { backBuf = frame; }
  // The array dies with the fixture, so the global must not keep pointing at it.
  void TearDown() override { backBuf = nullptr; }
  unsigned char& At(int row, int column) { return frame[row * kScreenWidth + column]; }
};

TEST_F(BlurTest, SinglePixelLeansDownAndRight) {
  At(100, 160) = 255;
  Blur();
  // These values fit a row-by-row, in-place mean of the four neighbours, rounded down: 255/4 = 63
  // above the pixel, then (63 + 63)/4 = 31 at it, reusing results already written.
  const int expected[4][4] = {{0, 63, 15, 3}, {63, 31, 11, 3}, {15, 11, 5, 2}, {3, 3, 2, 1}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_EQ(At(99 + r, 159 + c), expected[r][c]) << "row " << 99 + r << " col " << 159 + c;
  int lit = 0;
  for (unsigned char v : frame) lit += v != 0;
  EXPECT_EQ(lit, 15);  // the table above holds every non-zero pixel
}

TEST_F(BlurTest, BorderPixelsKeepTheirValue) {
  const int corners[][2] = {{0, 0}, {0, 319}, {199, 0}, {199, 319}, {0, 100}, {199, 100}, {50, 0}, {50, 319}};
  for (const auto& p : corners) At(p[0], p[1]) = 200;
  Blur();
  for (const auto& p : corners) EXPECT_EQ(At(p[0], p[1]), 200) << p[0] << "," << p[1];
}

TEST_F(BlurTest, ClearedFrameStaysBlackAndUniformFrameKeepsItsValue) {
  for (int pass = 0; pass < 3; ++pass) Blur();
  for (unsigned char v : frame) ASSERT_EQ(v, 0);
  std::memset(frame, 137, sizeof frame);
  for (int pass = 0; pass < 3; ++pass) Blur();
  for (unsigned char v : frame) ASSERT_EQ(v, 137);
}

TEST_F(BlurTest, RepeatedPassesSpreadAndDimTowardsBlack) {
  for (int row = 90; row < 110; ++row)
    for (int column = 150; column < 170; ++column) At(row, column) = 255;
  int previousTotal = 20 * 20 * 255;
  for (int pass = 0; pass < 200; ++pass) {
    Blur();
    int total = 0;
    for (unsigned char v : frame) total += v;
    ASSERT_LE(total, previousTotal) << "pass " << pass;
    previousTotal = total;
    // The fifth pass; the square ends at row 109, column 169, so this pixel lies three beyond its
    // corner.
    if (pass == 4) {
      EXPECT_GT(At(112, 172), 0) << "the glow spreads beyond the square";
    }
  }
  EXPECT_LT(previousTotal, 20 * 20 * 255 / 10);
}

}  // namespace
