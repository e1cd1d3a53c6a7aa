// The arithmetic of the player's picture, with no SDL: the default window
// size, where the 4:3 picture goes in an output of any size, and the
// "sharp bilinear" scale of a 320 x 200 frame (nearest neighbour to the
// largest whole multiple that fits, then linear for the rest) done on the
// processor, redoing only the output pixels whose source pixels changed.
#pragma once

#include <cstdint>
#include <vector>

#include "core/frame.h"
#include "formats/changed.h"

struct PixelSize {
  int w;
  int h;
};

// The largest whole multiple of 320 x 240 that fits comfortably in a
// desktop area of the given size; 320 x 240 at least.
PixelSize DefaultWindowSize(PixelSize desktop);

// Where the 4:3 picture goes in an output of the given size (centred, the
// rest letterboxed), and the whole-multiple size of the nearest-neighbour
// step before the linear one.
struct SharpBilinearLayout {
  int x, y, w, h;  // the 4:3 picture in output pixels
  PixelSize prescaled;
};
SharpBilinearLayout LayoutFor(PixelSize output);

// One output pixel along one axis of the sharp-bilinear scale: the source
// pixel it starts from, the one it blends towards and the latter's weight
// in 256ths (0 where both are the same source pixel).
struct SharpBilinearTap {
  int first;
  int second;
  unsigned weight;
};

// The taps of every output pixel along an axis of sourceLength pixels,
// prescaled by nearest neighbour to prescaledLength (a whole multiple) and
// then linearly to outputLength, sampling at pixel centres with the edges
// clamped as a GPU does. Written into taps[0 .. outputLength).
void SharpBilinearAxis(int sourceLength, int prescaledLength, int outputLength, SharpBilinearTap* taps);

// The columns of a source row that changed since the frame on screen: a
// few spans, left to right, each apart from the next.
constexpr int kMaxChangedSpans = 16;
struct ChangedSpans {
  int count = 0;
  ColumnSpan spans[kMaxChangedSpans];  // the first count of them
};

// The pixels of a row of kScreenWidth that differ from before, as spans:
// changed pixels fewer than kJoinedGap apart share one (redoing the few
// pixels between costs less than a span of its own), and what lies beyond
// the last span there is room for joins that one.
constexpr int kJoinedGap = 8;
ChangedSpans ChangedSpansOf(const unsigned char* row, const unsigned char* before);
ChangedSpans WholeRow();

// The scale to one output size: the taps of its columns and rows and
// what follows from them, worked out once, and the room it works in.
struct SharpBilinearScale {
  int width = 0;
  int height = 0;
  std::vector<SharpBilinearTap> columns, rows;
  int multiple = 0;  // when every source column is this many whole output columns, none blended
  // The output columns that read source column c or later begin at
  // startAt[c]; those that read only columns before c end at endAt[c].
  int startAt[kScreenWidth + 1] = {};
  int endAt[kScreenWidth + 1] = {};
  std::vector<std::uint32_t> lines;  // three source rows scaled across
  // What the last ScaleSharpBilinear redid: for each output row, the
  // columns from the first to the last (empty when none).
  std::vector<ColumnSpan> redone;
};
SharpBilinearScale SharpBilinearScaleFor(SharpBilinearLayout layout);

// Scales a 320 x 200 frame of palette indices into 32-bit pixels whose
// channels are whole bytes (colours: the pixel of each index), only the
// output pixels whose taps read a changed source pixel (changed: the spans
// of each source row); the rest of out is left as it was. out points at
// the picture's top left; pitch is in pixels.
void ScaleSharpBilinear(SharpBilinearScale& scale, const unsigned char* frame, const std::uint32_t colours[256],
                        const ChangedSpans* changed, std::uint32_t* out, int pitch);
