// For the tests of embers-prepare: RGBA pixel buffers to convert, and the
// program's own loader to judge the pictures that come out.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "core/bitmap.h"
#include "core/frame.h"
#include "core/headless.h"
#include "core/vga.h"

// The particles the loader finds in the picture file, 320 x 200, 1 for a
// particle; empty when it rejects the file.
inline std::vector<unsigned char> LoadedMarks(const char* path) {
  UseHeadlessDisplay(FrameSink{});
  InitVideo(kGraphicsMode);
  if (ShowBmp(path) != 1) return {};
  std::vector<unsigned char> marks(kScreenSize);
  for (std::size_t i = 0; i < kScreenSize; ++i) marks[i] = vMem[i] == kMarkColour;
  return marks;
}

// How many particles the loader finds in the picture file, or -1 when it
// rejects the file.
inline int LoadedParticles(const char* path) {
  std::vector<unsigned char> marks = LoadedMarks(path);
  if (marks.empty()) return -1;
  int count = 0;
  for (unsigned char m : marks) count += m;
  return count;
}

// The rows that hold particles, in runs: each run's first row and height.
inline std::vector<std::pair<int, int>> MarkedBands(const std::vector<unsigned char>& marks) {
  std::vector<std::pair<int, int>> bands;
  bool inside = false;
  for (int y = 0; y < kScreenHeight; ++y) {
    bool any = false;
    for (int x = 0; x < kScreenWidth; ++x) any = any || marks[static_cast<std::size_t>(y * kScreenWidth + x)];
    if (any && !inside) bands.emplace_back(y, 0);
    if (any) ++bands.back().second;
    inside = any;
  }
  return bands;
}

struct RgbaImage {
  int width;
  int height;
  std::vector<unsigned char> rgba;

  RgbaImage(int w, int h, unsigned char grey = 255)
      : width(w), height(h), rgba(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, grey) {
    for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  }

  unsigned char* At(int x, int y) {
    return &rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4];
  }

  void Set(int x, int y, unsigned char r, unsigned char g, unsigned char b, unsigned char a = 255) {
    unsigned char* p = At(x, y);
    p[0] = r, p[1] = g, p[2] = b, p[3] = a;
  }

  void Grey(int x, int y, unsigned char v) { Set(x, y, v, v, v); }

  // A filled disc of grey v centred on (cx, cy).
  void Disc(double cx, double cy, double radius, unsigned char v) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius) Grey(x, y, v);
  }

  void Box(int x0, int y0, int x1, int y1, unsigned char v) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) Grey(x, y, v);
  }
};
