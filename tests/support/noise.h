// Bytes that differ from their neighbours, as a busy frame's pixels do:
// the same bytes for the same seed on every machine.
#pragma once

#include <cstddef>
#include <vector>

inline std::vector<unsigned char> NoiseBytes(std::size_t count, unsigned seed) {
  std::vector<unsigned char> bytes(count);
  for (unsigned char& byte : bytes) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<unsigned char>(seed >> 24);
  }
  return bytes;
}
