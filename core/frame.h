// The frame format every layer shares: a 320 x 200 picture of palette
// indices, row 0 at the top, shown through 256 six-bit DAC colours.
#pragma once

#include <cstddef>

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr std::size_t kScreenSize = 64000;

// The DAC's 256 entries of red, green and blue, each 0 to 63.
using DacPalette = unsigned char[256][3];

// 6-bit DAC intensity to 8-bit colour: the nearest of 0..255 to v * 255 / 63.
constexpr unsigned char Dac6To8(unsigned char v) { return static_cast<unsigned char>((v * 255 + 31) / 63); }

// The loader marks the picture's black pixels on the screen in this colour,
// and the effect takes every pixel of it as a particle.
constexpr unsigned char kMarkColour = 255;
