// Screen frames as 24-bit colour: three bytes (red, green, blue) per pixel,
// row 0 first, the DAC's 6-bit intensities widened to 8 bits.
#pragma once

#include <cstddef>

#include "display.h"

constexpr std::size_t kRgb24FrameSize = kScreenSize * 3;  // 192000

void FrameToRgb24(const unsigned char* pixels, const DacPalette& palette, unsigned char* rgb);
