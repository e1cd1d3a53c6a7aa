// What changed between two frames, found one way for every use: per row
// the spans of columns whose pixels differ, and the rectangle that holds
// them all. The player redoes only the output pixels of a row's spans;
// the GIF writer crops its frames to the rectangle.
#pragma once

#include "core/frame.h"

// The source columns [begin, end) of a row that changed; empty when
// begin == end.
struct ColumnSpan {
  int begin;
  int end;
};

// The columns of a source row that changed: a few spans, left to right,
// each apart from the next.
constexpr int kMaxChangedSpans = 16;
struct ChangedSpans {
  int count = 0;
  ColumnSpan spans[kMaxChangedSpans];  // the first count of them
};

// The pixels of a row of kScreenWidth that differ from before, as spans:
// changed pixels fewer than kJoinedGap apart share one (redoing the few
// pixels between costs the player less than a span of its own), and what
// lies beyond the last span there is room for joins that one.
constexpr int kJoinedGap = 8;
ChangedSpans ChangedSpansOf(const unsigned char* row, const unsigned char* before);
ChangedSpans WholeRow();

// The columns of one row from the first to the last that differ; {0, 0}
// when none does.
ColumnSpan ChangedColumns(const unsigned char* row, const unsigned char* before);

struct Rect {
  int left, top, width, height;
};

// The smallest rectangle that holds every pixel of the frame that differs
// from before; width 0 when none does.
Rect ChangedRect(const unsigned char* before, const unsigned char* frame);
