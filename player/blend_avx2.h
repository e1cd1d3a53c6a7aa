// The blend's AVX2 form, built with AVX2 enabled on its file alone (see
// CMakeLists.txt): run it only where CpuHasAvx2().
#pragma once

#include <cstdint>

// Blends the first pixels of the rows, eight at a time; returns how many.
int BlendRowAvx2(const std::uint32_t* near, const std::uint32_t* far, unsigned weight, std::uint32_t* out, int width);
