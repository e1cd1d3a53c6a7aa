// What the loader should make of a file, worked out straight from the bytes
// at their offsets in the format: a byte the file does not have reads as
// zero in the headers and counts as not black in the pixel data. The fuzzer
// and the tests hold the loader to this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct ReferencePicture {
  bool accepted;
  std::vector<unsigned char> screen;  // 320 x 200, row 0 at the top
};

inline ReferencePicture ReferenceLoad(const unsigned char* data, std::size_t size) {
  auto byteAt = [&](std::size_t at) -> std::uint32_t { return at < size ? data[at] : 0u; };
  auto le = [&](std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = value << 8 | byteAt(at + static_cast<std::size_t>(i));
    return value;
  };
  ReferencePicture picture{false, std::vector<unsigned char>(320 * 200, 0)};
  std::uint32_t offBits = le(10, 4);
  picture.accepted = byteAt(0) == 'B' && byteAt(1) == 'M' && le(18, 4) == 320 && le(22, 4) == 200 && le(28, 2) == 8 &&
                     offBits < 0x80000000u;
  if (!picture.accepted) return picture;
  for (std::size_t i = 0; i < 320 * 200; ++i) {
    std::size_t at = offBits + i;
    if (at < size && data[at] == 0) picture.screen[(199 - i / 320) * 320 + i % 320] = 255;
  }
  return picture;
}
