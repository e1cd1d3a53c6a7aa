// The "sharp bilinear" scale of a 320 x 200 frame (nearest neighbour to
// the largest whole multiple that fits, then linear for the rest) done on
// the processor, with no SDL, redoing only the output pixels whose source
// pixels changed.
#pragma once

#include <cstdint>
#include <vector>

#include "core/frame.h"
#include "formats/changed.h"
#include "player/picture_layout.h"
#include "player/sharp_bilinear_taps.h"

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
