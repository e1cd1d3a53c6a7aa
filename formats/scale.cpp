/*
 * MakeFrameScale works out the lookup tables for one size, and must run before ScaleFrame, which
 * reads them to build each output row through ScaleRow or by copying the row above.
 */
#include "formats/scale.h"

#include <cstring>

namespace {

// Fills source[] for outCount outputs and first[] for sourceCount sources.
void MapLine(int outCount, int sourceCount, short* source, short* first) {
  // The sources never decrease along the line, so next only moves forward and each entry of first
  // is written once. For 240 rows from 200, outputs 2 and 3 both show source 2, so first[2] is 2
  // and first[3] is 4.
  int next = 0;
  for (int out = 0; out < outCount; ++out) {
    source[out] = static_cast<short>(SourceOf(out, outCount, sourceCount));
    while (next <= source[out]) first[next++] = static_cast<short>(out);
  }
  while (next <= sourceCount) first[next++] = static_cast<short>(outCount);
}

}  // namespace

void MakeFrameScale(const FrameSize& size, FrameScale& scale) {
  scale.size = size;
  scale.identity = size == kStoredFrameSize;
  MapLine(size.width, kScreenWidth, scale.sourceColumn, scale.firstColumn);
  MapLine(size.height, kScreenHeight, scale.sourceRow, scale.firstRow);
}

void ScaleRow(const unsigned char* sourceRow, const FrameScale& scale, unsigned char* out) {
  // This also covers 320 x 240, where only the rows are stretched.
  if (scale.size.width == kScreenWidth) {
    std::memcpy(out, sourceRow, kScreenWidth);
    return;
  }
  for (int column = 0; column < scale.size.width; ++column) out[column] = sourceRow[scale.sourceColumn[column]];
}

void ScaleFrame(const unsigned char* pixels, const FrameScale& scale, unsigned char* out) {
  const auto width = static_cast<std::size_t>(scale.size.width);
  for (int row = 0; row < scale.size.height; ++row, out += width) {
    // A row that shows the same source row as the one above is a copy of it.
    if (row > 0 && scale.sourceRow[row] == scale.sourceRow[row - 1]) {
      std::memcpy(out, out - width, width);
    } else {
      ScaleRow(pixels + static_cast<std::size_t>(scale.sourceRow[row]) * kScreenWidth, scale, out);
    }
  }
}
