/*
 * Narrows each row from both ends until the bytes differ, then merges the row spans into one
 * bounding rectangle.
 */
#include "formats/changed.h"

#include <algorithm>
#include <cstring>

ColumnSpan ChangedColumns(const unsigned char* row, const unsigned char* before) {
  int begin = 0;
  int end = kScreenWidth;
  while (begin + 8 <= end && std::memcmp(row + begin, before + begin, 8) == 0) begin += 8;  // a word at a time
  while (end - 8 >= begin && std::memcmp(row + end - 8, before + end - 8, 8) == 0) end -= 8;
  while (begin < end && row[begin] == before[begin]) ++begin;
  while (end > begin && row[end - 1] == before[end - 1]) --end;
  // Equal rows make both ends meet at kScreenWidth, not 0, so the empty span is normalised here.
  if (begin == end) return {0, 0};
  return {begin, end};
}

Rect ChangedRect(const unsigned char* before, const unsigned char* frame) {
  int top = kScreenHeight, bottom = -1, left = kScreenWidth, right = 0;
  for (int row = 0; row < kScreenHeight; ++row) {
    ColumnSpan span = ChangedColumns(frame + row * kScreenWidth, before + row * kScreenWidth);
    if (span.begin == span.end) continue;
    top = std::min(top, row);
    bottom = row;
    left = std::min(left, span.begin);
    right = std::max(right, span.end);
  }
  if (bottom < 0) return {0, 0, 0, 0};
  // right is exclusive but bottom is inclusive, hence the + 1: changes in rows 3 to 5 give height
  // 3.
  return {left, top, right - left, bottom - top + 1};
}
