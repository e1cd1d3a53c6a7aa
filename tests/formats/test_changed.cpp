// What changed between two frames: the spans of each row, joined across
// short gaps, the span from a row's first to its last change, and the
// rectangle of all, against tables of changes and against each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "core/frame.h"
#include "formats/changed.h"
#include "tests/support/noise.h"

namespace {

std::vector<unsigned char> NoiseRow(unsigned seed) { return NoiseBytes(kScreenWidth, seed); }

// Changes at the ends of rows, in the middle, and none: the span from the
// first to the last changed column of each row, and the rectangle of all.
TEST(Changed, SpansAndRectangleHoldExactlyTheChangedPixels) {
  struct Case {
    const char* name;
    std::vector<std::array<int, 2>> pixels;  // row, column
    Rect rect;
  };
  const Case cases[] = {
      {"nothing", {}, {0, 0, 0, 0}},
      {"one pixel", {{57, 3}}, {3, 57, 1, 1}},
      {"first and last of a row", {{0, 0}, {0, 319}}, {0, 0, 320, 1}},
      {"corners", {{0, 319}, {199, 0}}, {0, 0, 320, 200}},
      {"inside a word", {{100, 161}, {100, 166}, {120, 162}}, {161, 100, 6, 21}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<unsigned char> before(kScreenSize, 7), after = before;
    for (const auto& p : c.pixels) after[static_cast<std::size_t>(p[0] * kScreenWidth + p[1])] = 8;
    for (int row = 0; row < kScreenHeight; ++row) {
      int first = kScreenWidth, last = -1;
      for (const auto& p : c.pixels)
        if (p[0] == row) first = std::min(first, p[1]), last = std::max(last, p[1]);
      ColumnSpan span = ChangedColumns(after.data() + row * kScreenWidth, before.data() + row * kScreenWidth);
      if (last < 0) {
        EXPECT_EQ(span.begin, span.end) << "row " << row;
      } else {
        EXPECT_EQ(span.begin, first) << "row " << row;
        EXPECT_EQ(span.end, last + 1) << "row " << row;
      }
    }
    Rect rect = ChangedRect(before.data(), after.data());
    EXPECT_EQ((std::array<int, 4>{rect.left, rect.top, rect.width, rect.height}),
              (std::array<int, 4>{c.rect.left, c.rect.top, c.rect.width, c.rect.height}));
  }
}

TEST(Changed, PixelsAreFoundAsSpansJoinedAcrossShortGaps) {
  struct Case {
    const char* what;
    std::vector<int> columns;  // that change
    std::vector<ColumnSpan> spans;
  };
  std::vector<int> every12th;
  for (int c = 0; c < kScreenWidth; c += 12) every12th.push_back(c);
  std::vector<ColumnSpan> first15;
  for (int i = 0; i < kMaxChangedSpans - 1; ++i) first15.push_back({12 * i, 12 * i + 1});
  first15.push_back({12 * (kMaxChangedSpans - 1), 313});
  std::vector<int> run;
  for (int c = 40; c < 90; ++c) run.push_back(c);
  const Case cases[] = {
      {"none", {}, {}},
      {"the first pixel", {0}, {{0, 1}}},
      {"the last pixel", {319}, {{319, 320}}},
      {"across two words", {7, 8}, {{7, 9}}},
      {"a run", run, {{40, 90}}},
      {"six apart: joined", {10, 17}, {{10, 18}}},
      {"seven apart: joined", {10, 18}, {{10, 19}}},
      {"eight apart: two", {10, 19}, {{10, 11}, {19, 20}}},
      {"more than there is room for: the rest joins the last", every12th, first15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<unsigned char> before = NoiseRow(3);
    std::vector<unsigned char> row(before.begin(), before.begin() + kScreenWidth);
    for (int column : c.columns) row[static_cast<std::size_t>(column)] ^= 0x81;
    ChangedSpans found = ChangedSpansOf(row.data(), before.data());
    ASSERT_EQ(found.count, static_cast<int>(c.spans.size()));
    for (int i = 0; i < found.count; ++i) {
      EXPECT_EQ(found.spans[i].begin, c.spans[static_cast<std::size_t>(i)].begin) << i;
      EXPECT_EQ(found.spans[i].end, c.spans[static_cast<std::size_t>(i)].end) << i;
    }
  }
}

// The span from the first to the last change is the hull of the spans,
// for rows changed anywhere, in runs and alone, in every block of 16.
TEST(Changed, FirstToLastChangeIsTheHullOfTheSpans) {
  unsigned seed = 11;
  auto next = [&seed](unsigned below) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % below);
  };
  for (int trial = 0; trial < 2000; ++trial) {
    SCOPED_TRACE(trial);
    const std::vector<unsigned char> before = NoiseRow(static_cast<unsigned>(trial));
    std::vector<unsigned char> row = before;
    const int changes = trial % 7 == 0 ? 0 : 1 + next(trial % 3 == 0 ? 3 : 40);
    for (int k = 0; k < changes; ++k) {
      const int at = next(kScreenWidth), length = 1 + next(trial % 2 == 0 ? 2 : 30);
      for (int c = at; c < std::min(kScreenWidth, at + length); ++c) row[static_cast<std::size_t>(c)] ^= 0x40;
    }
    const ChangedSpans spans = ChangedSpansOf(row.data(), before.data());
    const ColumnSpan hull = ChangedColumns(row.data(), before.data());
    if (spans.count == 0) {
      EXPECT_EQ(hull.begin, hull.end);
      EXPECT_EQ(row, before);
    } else {
      EXPECT_EQ(hull.begin, spans.spans[0].begin);
      EXPECT_EQ(hull.end, spans.spans[spans.count - 1].end);
      EXPECT_NE(row[static_cast<std::size_t>(hull.begin)], before[static_cast<std::size_t>(hull.begin)]);
      EXPECT_NE(row[static_cast<std::size_t>(hull.end - 1)], before[static_cast<std::size_t>(hull.end - 1)]);
    }
  }
}

}  // namespace
