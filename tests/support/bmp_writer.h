// Builds BMP files for the tests, valid or broken in one chosen way.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

struct TestBmp {
  char signature[2] = {'B', 'M'};
  std::int32_t offBits = 14 + 40 + 1024;
  std::uint32_t width = 320;
  std::uint32_t height = 200;
  std::uint16_t bitCount = 8;
  std::uint32_t compression = 0;
  std::uint32_t clrUsed = 256;
  std::uint32_t sizeImage = 64000;
  // Rows as they are shown, row 0 at the top; written bottom row first.
  std::vector<unsigned char> pixels = std::vector<unsigned char>(64000, 1);

  void Mark(int row, int column) { pixels[static_cast<std::size_t>(row * 320 + column)] = 0; }

  std::vector<unsigned char> Bytes() const {
    std::vector<unsigned char> out;
    auto put = [&out](std::uint64_t value, int bytes) {
      for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
    };
    out.push_back(static_cast<unsigned char>(signature[0]));
    out.push_back(static_cast<unsigned char>(signature[1]));
    put(static_cast<std::uint32_t>(offBits) + pixels.size(), 4);
    put(0, 2);
    put(0, 2);
    put(static_cast<std::uint32_t>(offBits), 4);
    put(40, 4);
    put(width, 4);
    put(height, 4);
    put(1, 2);
    put(bitCount, 2);
    put(compression, 4);
    put(sizeImage, 4);
    put(2835, 4);
    put(2835, 4);
    put(clrUsed, 4);
    put(0, 4);
    for (int i = 0; i < 256; ++i) {  // index 0 black, the rest white
      unsigned char v = i == 0 ? 0 : 255;
      out.insert(out.end(), {v, v, v, 0});
    }
    // Pixels start at the offset, or right after the palette when the offset
    // points back into the headers (the loader then reads those as pixels).
    if (offBits > 0 && static_cast<std::size_t>(offBits) > out.size()) out.resize(static_cast<std::size_t>(offBits), 0);
    for (int r = 199; r >= 0; --r) {
      std::size_t from = static_cast<std::size_t>(r) * 320;
      if (from < pixels.size())
        out.insert(out.end(), pixels.begin() + static_cast<long>(from), pixels.begin() + static_cast<long>(from + 320));
    }
    return out;
  }
};

// A valid picture with two solid blocks, whose insides keep colour 255
// through the glow filter while the particles stand still.
inline TestBmp BlocksPicture() {
  TestBmp bmp;
  for (int row = 20; row < 50; ++row)
    for (int column = 30; column < 70; ++column) bmp.Mark(row, column);
  for (int row = 120; row < 160; ++row)
    for (int column = 200; column < 260; ++column) bmp.Mark(row, column);
  return bmp;
}

// count black pixels spread at random (std::mt19937, the same everywhere).
inline TestBmp RandomPointsBmp(int count, unsigned seed) {
  TestBmp bmp;
  std::mt19937 random(seed);
  for (int marked = 0; marked < count;) {
    auto at = random() % bmp.pixels.size();
    if (bmp.pixels[at] == 0) continue;
    bmp.pixels[at] = 0;
    ++marked;
  }
  return bmp;
}
