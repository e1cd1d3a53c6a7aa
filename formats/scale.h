// Frames at the size they are shown: the 320 x 200 frame filled out to a
// 4:3 picture, as the screen shows it, so that a viewer that ignores
// aspect tags still shows it true. Columns and rows are picked by nearest
// neighbour, each output pixel the source pixel under its centre, so that
// no colour outside the palette appears; at 1600 x 1200 each source pixel
// is exactly 5 x 6 copies. The stored 320 x 200 (pixels 5:6, not square)
// is kept as it is. No library: the web page builds it too.
#pragma once

#include <cstddef>

#include "core/frame.h"

struct FrameSize {
  int width;
  int height;
};

constexpr bool operator==(const FrameSize& a, const FrameSize& b) { return a.width == b.width && a.height == b.height; }

constexpr FrameSize kStoredFrameSize{kScreenWidth, kScreenHeight};
constexpr FrameSize kSmallestShownSize{320, 240};
constexpr FrameSize kLargestShownSize{1600, 1200};

// The stored size, or a 4:3 size from kSmallestShownSize to kLargestShownSize.
constexpr bool IsFrameSize(const FrameSize& size) {
  if (size == kStoredFrameSize) return true;
  return size.width * 3 == size.height * 4 && size.width >= kSmallestShownSize.width &&
         size.width <= kLargestShownSize.width;
}

constexpr std::size_t PixelCount(const FrameSize& size) {
  return static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height);
}

// The source column or row that output column or row `out` of `outCount` shows.
constexpr int SourceOf(int out, int outCount, int sourceCount) {
  return static_cast<int>((2L * out + 1) * sourceCount / (2L * outCount));
}

// Which source pixel each output column and row shows, and where each
// source column and row begins in the output (an entry past the last holds
// the output's width or height), for scaling a rectangle of the frame.
struct FrameScale {
  FrameSize size;
  bool identity;  // the stored size: nothing to do
  short sourceColumn[kLargestShownSize.width];
  short sourceRow[kLargestShownSize.height];
  short firstColumn[kScreenWidth + 1];
  short firstRow[kScreenHeight + 1];
};

// For a size that IsFrameSize accepts.
void MakeFrameScale(const FrameSize& size, FrameScale& scale);

// One output row of scale.size.width pixels from one source row of kScreenWidth.
void ScaleRow(const unsigned char* sourceRow, const FrameScale& scale, unsigned char* out);

// The whole frame: scale.size.height rows of scale.size.width pixels.
void ScaleFrame(const unsigned char* pixels, const FrameScale& scale, unsigned char* out);
