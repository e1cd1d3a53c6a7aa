// Screen frames as 8-bit paletted PNG files: the palette indices scaled to
// the size asked for (see scale.h), the DAC's 256 colours as the PNG palette.
#pragma once

#include <cstdio>
#include <string>

#include "core/frame.h"
#include "formats/scale.h"

// Mode 13h is shown on a 4:3 screen, so each pixel of the stored 320 x 200
// is 5 wide by 6 tall. With kPngPixelAspect a file whose pixels are not
// square says so in a pHYs chunk, and viewers that honour it show the frame
// in its true proportions; a 4:3 size has square pixels and needs none.
enum PngAspect { kPngSquarePixels, kPngPixelAspect };

// Writes the frame at `size` (one that IsFrameSize accepts) to path,
// replacing it only once the file is complete. Returns false with a
// message naming the file and the cause.
bool WritePng(const std::string& path, const unsigned char* pixels, const DacPalette& palette, FrameSize size,
              PngAspect aspect, std::string& error);

// Writes the frame to an open stream; name is used in the messages.
bool WritePngStream(std::FILE* stream, const std::string& name, const unsigned char* pixels, const DacPalette& palette,
                    FrameSize size, PngAspect aspect, std::string& error);
