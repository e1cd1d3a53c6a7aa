// CRC-32 as zlib computes it (reflected, polynomial 0xEDB88320), so that a
// run's frames can be held to the CRC of `embers-render --format raw`
// output. zlib itself is not built for WebAssembly here (emscripten's port
// of it is downloaded), and the sum is a table and a loop.
#pragma once

#include <cstddef>
#include <cstdint>

// Continues crc (0 to begin) over size more bytes.
std::uint32_t Crc32(std::uint32_t crc, const unsigned char* data, std::size_t size);
