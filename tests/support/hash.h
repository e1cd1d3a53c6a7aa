// FNV-1a over bytes: one number for a whole run's frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr std::uint64_t kFnvOffset = 14695981039346656037ull;

// Passing an earlier result as hash continues it, so hashing pieces in order equals hashing them
// joined. The product wraps modulo 2^64, as FNV requires; an empty input returns hash unchanged.
inline std::uint64_t Fnv1a(const unsigned char* bytes, std::size_t size, std::uint64_t hash = kFnvOffset) {
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  return hash;
}

inline std::uint64_t Fnv1a(const std::vector<unsigned char>& bytes) { return Fnv1a(bytes.data(), bytes.size()); }

inline std::uint64_t Fnv1a(const std::string& bytes) {
  return Fnv1a(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}
