// GIF's LZW compression of one image's pixels, given one at a time, so that
// two images compressed side by side interleave their work in the
// processor. The string table is never cleared once full: for frames of
// this size keeping it to the end compresses better than starting afresh
// (and every decoder takes it, since a clear code is the encoder's choice).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class LzwEncoder {
 public:
  // Starts an image of at most `count` pixels, each below 1 << minCodeSize
  // (2 to 8).
  void Begin(int minCodeSize, std::size_t count);

  void Add(unsigned pixel) {
    if (prefix_ == kNoPrefix) {
      prefix_ = pixel;
      return;
    }
    std::size_t slot;
    const std::uint32_t entry = Find(prefix_ << 8 | pixel, slot);
    if (entry != 0) {
      prefix_ = entry & 0xFFF;
      return;
    }
    EndString(slot, pixel);
  }

  // Adds a pixel that may be written as any of choices[0..count) (count at
  // least 1, the pixel's own index first, then the others in the order they
  // are preferred): the string so far goes on with the first choice that
  // continues it; when none does it ends, and the next starts with
  // choices[0]. Returns the choice written, so that the caller knows what a
  // decoder shows. With one choice this is Add.
  unsigned AddAnyOf(const unsigned char* choices, int count) {
    if (prefix_ == kNoPrefix) {
      prefix_ = choices[0];
      return choices[0];
    }
    std::size_t firstSlot = 0;
    for (int i = 0; i < count; ++i) {
      std::size_t slot;
      const std::uint32_t entry = Find(prefix_ << 8 | choices[i], slot);
      if (entry != 0) {
        prefix_ = entry & 0xFFF;
        return choices[i];
      }
      if (i == 0) firstSlot = slot;
    }
    EndString(firstSlot, choices[0]);
    return choices[0];
  }

  // Appends the image data: the minimum code size, the codes in sub-blocks
  // of at most 255 bytes and the empty block that ends them.
  void End(std::vector<unsigned char>& out);

  // The bytes of codes so far, to within four.
  std::size_t Written() const { return length_; }

 private:
  static constexpr unsigned kMostCodes = 4096;  // 12-bit codes
  static constexpr int kLongestCode = 12;
  static constexpr int kSlotBits = 13;
  static constexpr std::size_t kSlots = 1 << kSlotBits;  // twice the codes: probes stay short
  static constexpr unsigned kNoPrefix = ~0u;

  // The entry for `key` (prefix << 8 | pixel), or 0 with `slot` where it
  // would go.
  std::uint32_t Find(std::uint32_t key, std::size_t& slot) const {
    slot = (key * 2654435761u) >> (32 - kSlotBits);  // Fibonacci hashing
    std::uint32_t entry;
    while ((entry = slots_[slot]) != 0 && entry >> 12 != key) slot = (slot + 1) % kSlots;
    return entry;
  }

  // Writes the string so far, gives the string it makes with `pixel` the
  // next code (in `slot`, while codes are left) and starts a new string.
  void EndString(std::size_t slot, unsigned pixel) {
    Put(prefix_);
    if (next_ < kMostCodes) {
      slots_[slot] = (prefix_ << 8 | pixel) << 12 | next_++;
      used_[usedCount_++] = static_cast<std::uint16_t>(slot);
    }
    prefix_ = pixel;
  }

  // Least significant bit first, 32 bits at a time. A code is written in the
  // width the decoder reads it in: one bit more from the code after the one
  // that makes the table reach 2^width.
  void Put(unsigned code) {
    bits_ |= static_cast<std::uint64_t>(code) << pending_;
    pending_ += width_;
    if (pending_ >= 32) {
      for (int i = 0; i < 4; ++i) bytes_[length_++] = static_cast<unsigned char>(bits_ >> 8 * i);
      bits_ >>= 32;
      pending_ -= 32;
    }
    if (next_ >= 1u << width_ && width_ < kLongestCode) ++width_;
  }

  // The string table as a hash of (prefix code, next pixel) to code, 32 KiB
  // so that it stays in the L1 cache; emptied by clearing the slots used.
  std::uint32_t slots_[kSlots] = {};  // prefix << 20 | pixel << 12 | code; 0 when empty (no string has code 0)
  std::uint16_t used_[kMostCodes] = {};
  int usedCount_ = 0;

  std::vector<unsigned char> bytes_;
  std::size_t length_ = 0;
  std::uint64_t bits_ = 0;
  int pending_ = 0;

  int minCodeSize_ = 2;
  int width_ = 3;
  unsigned next_ = 0;
  unsigned prefix_ = kNoPrefix;
};
