// The run sequence shared by every front-end: seed, graphics mode and
// palette, the picture, the effect, and back to text mode.
#pragma once

#include <cstddef>
#include <cstdint>

extern const char kBadPictureMessage[];

// The seed the program takes when none is given: the low 16 bits of the
// calendar time in seconds.
std::uint32_t ClockSeed();

// Runs once on the current display. Returns the exit status: 0 when the
// effect ran, 1 when the picture was rejected or held too many points.
int RunEmbers(const char* picture, std::uint32_t seed);

// The same with the picture file's bytes in memory.
int RunEmbersOnBytes(const unsigned char* data, std::size_t size, std::uint32_t seed);
