// Screen frames as 8-bit paletted PNG files: the 64000 palette indices as
// they are, the DAC's 256 colours as the PNG palette.
#pragma once

#include <cstdio>
#include <string>

#include "core/frame.h"

// Mode 13h is shown on a 4:3 screen, so each of its pixels is 5 wide by 6
// tall. With kPngPixelAspect the file says so in a pHYs chunk, and viewers
// that honour it show the frame in its true proportions.
enum PngAspect { kPngSquarePixels, kPngPixelAspect };

// Writes the frame to path (replacing it only once the file is complete).
// Returns false with a message naming the file and the cause.
bool WritePng(const std::string& path, const unsigned char* pixels, const DacPalette& palette, PngAspect aspect,
              std::string& error);

// Writes the frame to an open stream; name is used in the messages.
bool WritePngStream(std::FILE* stream, const std::string& name, const unsigned char* pixels, const DacPalette& palette,
                    PngAspect aspect, std::string& error);
