/*
 * Begin readies the encoder for one image, pixels then go in one by one through Add, and End
 * flushes the last codes and packs them into sub-blocks; another Begin reuses the encoder.
 */
#include "formats/gif_lzw.h"

#include <algorithm>

void LzwEncoder::Begin(int minCodeSize, std::size_t count) {
  for (int i = 0; i < usedCount_; ++i) slots_[used_[i]] = 0;
  usedCount_ = 0;
  bytes_.resize((count + 3) * kLongestCode / 8 + 8);  // room for the most codes `count` pixels give
  length_ = 0;
  bits_ = 0;
  pending_ = 0;
  minCodeSize_ = minCodeSize;
  const unsigned clear = 1u << minCodeSize;
  // The two codes from clear up mean clear and end, so with minCodeSize 2 they are 4 and 5, and
  // strings start at 6.
  next_ = clear + 2;
  width_ = minCodeSize + 1;
  prefix_ = kNoPrefix;
  Put(clear);
}

void LzwEncoder::End(std::vector<unsigned char>& out) {
  if (prefix_ != kNoPrefix) Put(prefix_);
  Put((1u << minCodeSize_) + 1);  // end of information
  for (; pending_ > 0; pending_ -= 8, bits_ >>= 8) bytes_[length_++] = static_cast<unsigned char>(bits_);
  out.push_back(static_cast<unsigned char>(minCodeSize_));
  for (std::size_t at = 0; at < length_; at += 255) {
    const std::size_t length = std::min<std::size_t>(255, length_ - at);
    out.push_back(static_cast<unsigned char>(length));
    out.insert(out.end(), bytes_.begin() + static_cast<long>(at), bytes_.begin() + static_cast<long>(at + length));
  }
  out.push_back(0);
}
