#include "prepare/link.h"

#include <zlib.h>

#include "core/frame.h"
#include "core/limits.h"

namespace {

// A run's bytes before compression are at most the seed's 4, one for each
// particle, one more for each of the at most 500 places 128 or more past
// the one before and one more for each of the at most 3 past 16384.
constexpr std::size_t kMaxRunBytes = 4 + kMaxParticles + 500 + 3;
constexpr std::size_t kMaxFragment = 16384;

int Base64urlValue(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

bool FromBase64url(const std::string& text, std::vector<unsigned char>& bytes) {
  if (text.size() % 4 == 1) return false;
  unsigned bits = 0;
  int count = 0;
  for (char c : text) {
    int value = Base64urlValue(c);
    if (value < 0) return false;
    bits = (bits << 6) | static_cast<unsigned>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes.push_back(static_cast<unsigned char>(bits >> count));
      bits &= (1u << count) - 1;
    }
  }
  return true;
}

// The places after the seed, as the page wrote them.
bool ReadPlaces(const unsigned char* bytes, std::size_t size, LinkedRun& run) {
  run.marks.assign(kScreenSize, 0);
  long place = -1, number = 0;
  int shift = 0;
  for (std::size_t i = 0; i < size; ++i) {
    number += static_cast<long>(bytes[i] & 0x7F) << shift;
    shift += 7;
    if ((bytes[i] & 0x80) != 0) {
      if (shift > 14) return false;
      continue;
    }
    place += number + 1;
    if (place >= static_cast<long>(kScreenSize) || ++run.points > kMaxParticles) return false;
    run.marks[static_cast<std::size_t>(place)] = 1;
    number = 0;
    shift = 0;
  }
  return shift == 0;
}

}  // namespace

bool ReadLink(const std::string& link, LinkedRun& run, std::string& error) {
  run = LinkedRun{};
  error = "its picture is cut short or altered";
  std::size_t hash = link.find('#');
  std::string fragment = hash == std::string::npos ? link : link.substr(hash + 1);
  std::size_t dot = fragment.find('.');
  if (dot == std::string::npos || dot == 0 || dot > 9 || fragment.size() > kMaxFragment) return false;
  long format = 0;
  for (std::size_t i = 0; i < dot; ++i) {
    if (fragment[i] < '0' || fragment[i] > '9') return false;
    format = format * 10 + (fragment[i] - '0');
  }
  if (format > kLinkFormat) {
    error = "it is of a later format (" + std::to_string(format) + ") than this embers-prepare reads (" +
            std::to_string(kLinkFormat) + ")";
    return false;
  }
  std::vector<unsigned char> packed;
  if (format != kLinkFormat || !FromBase64url(fragment.substr(dot + 1), packed)) return false;
  // One byte more than a run may hold, so that a longer one is seen.
  std::vector<unsigned char> bytes(kMaxRunBytes + 1);
  uLongf size = bytes.size();
  uLong used = packed.size();
  if (uncompress2(bytes.data(), &size, packed.data(), &used) != Z_OK || used != packed.size() || size < 4 ||
      size > kMaxRunBytes)
    return false;
  run.seed = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
             static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
  if (!ReadPlaces(bytes.data() + 4, size - 4, run)) return false;
  error.clear();
  return true;
}
