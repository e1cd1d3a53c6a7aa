// What changed between two frames: per row the span of columns from the
// first to the last pixel that differs, and the rectangle that holds them
// all. The GIF writer crops its frames to the rectangle; the player redraws
// only the output pixels of the spans.
#pragma once

#include "core/frame.h"

// The source columns [begin, end) of a row that changed; empty when
// begin == end.
struct ColumnSpan {
  int begin;
  int end;
};

// The columns of one row of kScreenWidth pixels from the first to the last
// that differ; {0, 0} when none does.
ColumnSpan ChangedColumns(const unsigned char* row, const unsigned char* before);

struct Rect {
  int left, top, width, height;
};

// The smallest rectangle that holds every pixel of the frame that differs
// from before; width 0 when none does.
Rect ChangedRect(const unsigned char* before, const unsigned char* frame);
