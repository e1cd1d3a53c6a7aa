// A run that the web page put in a link (its Copy link and Share link):
// the seed and the particles, read back so that a picture made on the page
// can be recorded here. The link's fragment is the format's number, a dot,
// then in base64url (no padding) a zlib stream of the seed (4 bytes,
// little-endian) and each particle's place (row * 320 + column, row 0 at
// the top) in order as an unsigned LEB128 number: the first one's place,
// each next one's the count of pixels skipped since the one before.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int kLinkFormat = 1;

struct LinkedRun {
  std::uint32_t seed = 0;
  std::vector<unsigned char> marks;  // 320 x 200, row 0 at the top, 1 = particle
  int points = 0;
};

// Reads a whole address or its fragment alone. Returns false with the cause
// in error when it holds no run: cut short or altered, or of a later format.
bool ReadLink(const std::string& link, LinkedRun& run, std::string& error);
