// The decode fuzzer's input: one byte of choices (the name's extension in
// the low bits, rare formats asked for in the top one), then the file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace decode_input {

constexpr const char* kNames[] = {"in.png", "in.tga", "in.jpg", "in.svg", "in.bin", "in.xpm", "in"};
constexpr std::size_t kNameCount = sizeof kNames / sizeof kNames[0];
constexpr std::uint8_t kRare = 0x80;

inline const char* NameOf(std::uint8_t choice) { return kNames[(choice & 0x7F) % kNameCount]; }

// The choice byte for a name of kNames.
inline std::uint8_t ChoiceFor(const char* extension, bool rare) {
  for (std::size_t i = 0; i < kNameCount; ++i) {
    const char* name = kNames[i];
    const char* dot = name;
    while (*dot != '\0' && *dot != '.') ++dot;
    const char* a = dot;
    const char* b = extension;
    while (*a != '\0' && *a == *b) ++a, ++b;
    if (*a == '\0' && *b == '\0') return static_cast<std::uint8_t>(i | (rare ? kRare : 0));
  }
  return static_cast<std::uint8_t>((kNameCount - 1) | (rare ? kRare : 0));
}

}  // namespace decode_input
