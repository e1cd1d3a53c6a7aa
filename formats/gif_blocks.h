// The blocks of an animated GIF89a, as bytes: the header with the global
// colour table and the NETSCAPE2.0 loop block, and each frame's graphic
// control extension, image descriptor, local colour table and LZW data.
// Colour tables hold each distinct colour of the palette once, and every
// image's LZW codes start as narrow as the indices it uses allow.
#pragma once

#include <vector>

#include "core/frame.h"
#include "formats/near_colours.h"
#include "formats/palette.h"
#include "formats/scale.h"

// A frame as the GIF shows it: each pixel an index into the palette's
// distinct colours.
struct GifPicture {
  DistinctColours colours;
  unsigned char pixels[kScreenSize];
};

// Whether the two show the same colour at every pixel.
bool SamePicture(const GifPicture& a, const GifPicture& b);

constexpr unsigned char kGifTrailer = 0x3B;

// "GIF89a", the screen descriptor of `size` with `colours` as the global
// colour table, and the loop count (repeats after the first showing; 0 = for
// ever).
void AppendGifHeader(const DistinctColours& colours, int loop, FrameSize size, std::vector<unsigned char>& out);

// One frame shown for delayCs (0 to 65535) centiseconds, left in place for
// the next, in its own colour table when `localColours`. Over `before`, a
// picture in the same colours, only the rectangle that changed is written:
// as it is, or with the pixels that stay as they were in an index that none
// of the others takes, marked transparent, whichever compresses smaller (a
// way well behind once a quarter of the pixels are in is not finished).
// Without `before` the frame is written whole. What changed is found in the
// stored frame and written at the scale's size: its rectangle scaled, and
// the pixels in it as ScaleFrame gives them. With `near`, lossy: each pixel
// may be written as a colour near its own (near_colours.h), and one that
// stays as it was as transparent too, in the one way that keeps the LZW
// strings longest; a pixel is then never further than near's distance from
// its colour, in this frame or while it stays as it was.
void AppendGifFrame(const GifPicture* before, const GifPicture& after, bool localColours, int delayCs,
                    const FrameScale& scale, std::vector<unsigned char>& out, const NearColours* near = nullptr);
