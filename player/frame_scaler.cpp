/*
 * Scales a frame of palette indices to 32-bit pixels, redoing only what differs from the frame
 * last shown, and reports the bands it touched. ScaleFrame compares with the shown frame but does
 * not update it: the caller must follow with FrameScalerShown once the output is on screen, or
 * with FrameScalerLost if it may not be. The pixels passed in must still hold the previous output
 * unless the frame is drawn whole.
 */
#include "player/frame_scaler.h"

#include <algorithm>
#include <cstring>

#include "formats/palette.h"

namespace {

constexpr int kMaxOutputSide = 16384;  // beyond any window a renderer draws

// Converts the 256 colours to the output's pixel values once, so that scaling needs only a table
// lookup.
void MapPalette(FrameScaler& scaler, const DacPalette& palette, MapColour map) {
  const RgbPalette rgb = PaletteToRgb(palette);
  for (int i = 0; i < 256; ++i)
    scaler.colours[i] = map(scaler.format, rgb.colours[i].r, rgb.colours[i].g, rgb.colours[i].b);
}

// pitch is in pixels here, not bytes.
void Fill(std::uint32_t* pixels, int pitch, PixelSize size, std::uint32_t colour) {
  for (int y = 0; y < size.h; ++y) std::fill_n(pixels + static_cast<std::ptrdiff_t>(y) * pitch, size.w, colour);
}

// The rows the scale redid, as bands of consecutive rows, each as wide as
// the columns redone in it.
int RedoneBands(const FrameScaler& scaler, const SharpBilinearLayout& layout, OutputBand* bands) {
  int count = 0;
  bool extends = false;  // the last band ends at the row before
  for (int y = 0; y < layout.h; ++y) {
    const auto [begin, end] = scaler.scale.redone[static_cast<std::size_t>(y)];
    if (begin == end) {
      extends = false;
      continue;
    }
    int left = layout.x + begin, right = layout.x + end;
    // When bands is full, a new run of rows joins the last band, which then also covers the
    // untouched rows between them. That costs some copying but leaves no changed row out.
    if (!extends && count < kScreenHeight) {
      bands[count++] = {left, layout.y + y, right - left, 1};
    } else {
      OutputBand& band = bands[count - 1];
      // The band widens to hold both ranges. With the layout at 0, 0, rows 10 and 11 redone over
      // columns 100 to 120 and row 12 over 90 to 110 give x 90, y 10, width 30, height 3.
      int bandRight = std::max(band.x + band.w, right);
      band.x = std::min(band.x, left);
      band.w = bandRight - band.x;
      band.h = layout.y + y + 1 - band.y;
    }
    extends = true;
  }
  return count;
}

}  // namespace

int ScaleFrame(FrameScaler& scaler, const unsigned char* frame, const DacPalette& palette, bool redraw, PixelSize size,
               std::uint32_t* pixels, int pitch, const void* format, std::uint32_t formatId, MapColour map,
               OutputBand* bands) {
  SharpBilinearLayout layout = LayoutFor(size);
  layout.w = std::min(layout.w, kMaxOutputSide);
  layout.h = std::min(layout.h, kMaxOutputSide);
  bool resized = size.w != scaler.size.w || size.h != scaler.size.h;
  bool whole = redraw || !scaler.shownValid || resized ||
               std::memcmp(palette, scaler.shownPalette, sizeof scaler.shownPalette) != 0 ||
               formatId != scaler.formatId;
  // The scale depends only on the size, so a new palette or pixel format keeps it.
  if (resized) {
    scaler.scale = SharpBilinearScaleFor(layout);
    scaler.size = size;
  }
  ChangedSpans changed[kScreenHeight];
  for (int r = 0; r < kScreenHeight; ++r)
    changed[r] = whole ? WholeRow() : ChangedSpansOf(frame + r * kScreenWidth, scaler.shownFrame + r * kScreenWidth);
  if (whole) {  // a new palette or output is drawn whole
    scaler.format = format;
    scaler.formatId = formatId;
    MapPalette(scaler, palette, map);
    // Uses colours[0], so the palette must be mapped first. The fill also paints over the old
    // picture, which is why every row was marked as changed above.
    Fill(pixels, pitch, size, scaler.colours[0]);
  }
  ScaleSharpBilinear(scaler.scale, frame, scaler.colours, changed, pixels + layout.y * pitch + layout.x, pitch);
  if (!whole) return RedoneBands(scaler, layout, bands);
  // The whole output and not just the picture's area, since the border was filled too.
  bands[0] = {0, 0, size.w, size.h};
  return 1;
}

// Copies both, so the next comparison does not depend on the caller's buffers.
void FrameScalerShown(FrameScaler& scaler, const unsigned char* frame, const DacPalette& palette) {
  std::memcpy(scaler.shownFrame, frame, kScreenSize);
  std::memcpy(scaler.shownPalette, palette, sizeof scaler.shownPalette);
  scaler.shownValid = true;
}

void FrameScalerLost(FrameScaler& scaler) { scaler.shownValid = false; }
