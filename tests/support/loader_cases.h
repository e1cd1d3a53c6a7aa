// Bad and odd pictures for the loader, each with what the loader makes of
// it. The robustness tests check every case, and each case is also a file
// of the fuzzer's seed corpus (fuzz/corpus/loader/NAME.bmp, written by
// embers-make-corpus).
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/bitmap.h"
#include "tests/support/bmp_writer.h"

namespace loader_cases {

using Bytes = std::vector<unsigned char>;

// Marks of the base picture: the top-left and bottom-right corners and the
// centre. The last pixel in the file (top row, right end) is not black, so a
// file cut by one byte still holds all three.
constexpr int kBaseMarks = 3;
// The case's marks are the zero bytes that the file holds where the loader
// reads its pixels (the pixel data overlaps the headers).
constexpr int kZerosInFile = -1;

struct Case {
  const char* name;
  Bytes bytes;
  bool accepted;
  int marks;  // screen pixels in the mark colour when accepted
  BmpRefusal refusal = BmpRefusal::kNone;  // the loader's reason when not
};

inline TestBmp Base() {
  TestBmp bmp;
  bmp.Mark(0, 0);
  bmp.Mark(199, 319);
  bmp.Mark(100, 160);
  return bmp;
}

inline Bytes BaseBytes() { return Base().Bytes(); }

inline Bytes Cut(Bytes bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

// Overwrites a little-endian field at a file offset.
inline Bytes Patch(Bytes bytes, std::size_t at, std::uint32_t value, int width = 4) {
  for (int i = 0; i < width; ++i)
    bytes[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(value >> (8 * i));
  return bytes;
}

inline Bytes With(void (*change)(TestBmp&)) {
  TestBmp bmp = Base();
  change(bmp);
  return bmp.Bytes();
}

constexpr std::size_t kOffBitsAt = 10;
constexpr std::size_t kBfSizeAt = 2;
constexpr std::size_t kBiSizeAt = 14;
constexpr std::size_t kBiPlanesAt = 26;
constexpr std::uint32_t kTwoTo31 = 0x80000000u;
constexpr std::uint32_t kAllOnes = 0xFFFFFFFFu;
constexpr std::uint32_t kMinusOne = kAllOnes;

// A picture with this many black pixels, for the effect's limit.
inline Bytes WithMarks(int count) {
  TestBmp bmp;
  for (int i = 0; i < count; ++i) bmp.Mark(i / 320, i % 320);
  return bmp.Bytes();
}

inline std::vector<Case> All() {
  const Bytes base = BaseBytes();
  const std::size_t end = base.size();  // 1078 + 64000
  std::vector<Case> cases = {
      {"valid", base, true, kBaseMarks},
      {"valid-no-black", TestBmp().Bytes(), true, 0},
      {"valid-4681-black", WithMarks(4681), true, 4681},  // one more than the effect takes
      {"valid-bottom-row-black", With([](TestBmp& b) {
         for (int x = 0; x < 320; ++x) b.Mark(199, x);
       }),
       true, 322},

      // Files that end early: what is missing reads as zero in the headers
      // and as not black in the pixels.
      {"empty", {}, false, 0, BmpRefusal::kNotBmp},
      {"cut-13", Cut(base, 13), false, 0, BmpRefusal::kWrongSize},
      {"cut-28", Cut(base, 28), false, 0, BmpRefusal::kWrongSize},
      {"cut-29", Cut(base, 29), true, 0},
      {"cut-53", Cut(base, 53), true, 0},
      {"cut-54", Cut(base, 54), true, 0},
      {"pixels-missing", Cut(base, 1078), true, 0},
      {"pixels-short-by-one", Cut(base, end - 1), true, kBaseMarks},
      {"pixels-first-row-only", Cut(base, 1078 + 320), true, 1},
      {"trailing-zeros",
       [&] {
         Bytes b = base;
         b.resize(end + 4096, 0);
         return b;
       }(),
       true, kBaseMarks},

      {"signature-BA", Patch(base, 0, 'B' | 'A' << 8, 2), false, 0, BmpRefusal::kNotBmp},
      {"signature-MB", Patch(base, 0, 'M' | 'B' << 8, 2), false, 0, BmpRefusal::kNotBmp},
      {"signature-bm", Patch(base, 0, 'b' | 'm' << 8, 2), false, 0, BmpRefusal::kNotBmp},

      // Width, height and depth are compared as whole values, so neither a
      // high bit nor a wrap to a small number slips through.
      {"width-0", With([](TestBmp& b) { b.width = 0; }), false, 0, BmpRefusal::kWrongSize},
      {"width-319", With([](TestBmp& b) { b.width = 319; }), false, 0, BmpRefusal::kWrongSize},
      {"width-321", With([](TestBmp& b) { b.width = 321; }), false, 0, BmpRefusal::kWrongSize},
      {"width-320-plus-2-16", With([](TestBmp& b) { b.width = 320 + 65536; }), false, 0, BmpRefusal::kWrongSize},
      {"width-2-31", With([](TestBmp& b) { b.width = kTwoTo31; }), false, 0, BmpRefusal::kWrongSize},
      {"width-2-31-plus-320", With([](TestBmp& b) { b.width = kTwoTo31 + 320; }), false, 0, BmpRefusal::kWrongSize},
      {"width-2-32-minus-1", With([](TestBmp& b) { b.width = kAllOnes; }), false, 0, BmpRefusal::kWrongSize},
      {"height-0", With([](TestBmp& b) { b.height = 0; }), false, 0, BmpRefusal::kWrongSize},
      {"height-199", With([](TestBmp& b) { b.height = 199; }), false, 0, BmpRefusal::kWrongSize},
      {"height-201", With([](TestBmp& b) { b.height = 201; }), false, 0, BmpRefusal::kWrongSize},
      {"height-minus-200", With([](TestBmp& b) { b.height = static_cast<std::uint32_t>(-200); }), false, 0, BmpRefusal::kWrongSize},
      {"height-200-plus-2-16", With([](TestBmp& b) { b.height = 200 + 65536; }), false, 0, BmpRefusal::kWrongSize},
      {"height-2-31", With([](TestBmp& b) { b.height = kTwoTo31; }), false, 0, BmpRefusal::kWrongSize},
      {"height-2-32-minus-1", With([](TestBmp& b) { b.height = kAllOnes; }), false, 0, BmpRefusal::kWrongSize},
      {"bits-0", With([](TestBmp& b) { b.bitCount = 0; }), false, 0, BmpRefusal::kWrongSize},
      {"bits-1", With([](TestBmp& b) { b.bitCount = 1; }), false, 0, BmpRefusal::kWrongSize},
      {"bits-4", With([](TestBmp& b) { b.bitCount = 4; }), false, 0, BmpRefusal::kWrongSize},
      {"bits-24", With([](TestBmp& b) { b.bitCount = 24; }), false, 0, BmpRefusal::kWrongSize},
      {"bits-8-plus-2-8", With([](TestBmp& b) { b.bitCount = 8 + 256; }), false, 0, BmpRefusal::kWrongSize},

      // The seek follows offBits wherever it points; a negative offset is
      // refused rather than read from wherever the stream happens to be.
      {"offbits-minus-1", Patch(base, kOffBitsAt, kMinusOne), false, 0, BmpRefusal::kNegativeOffset},
      {"offbits-minus-2-31", Patch(base, kOffBitsAt, kTwoTo31), false, 0, BmpRefusal::kNegativeOffset},
      {"offbits-0", Patch(base, kOffBitsAt, 0), true, kZerosInFile},
      {"offbits-in-file-header", Patch(base, kOffBitsAt, 10), true, kZerosInFile},
      {"offbits-in-info-header", Patch(base, kOffBitsAt, 30), true, kZerosInFile},
      {"offbits-in-colour-table", Patch(base, kOffBitsAt, 100), true, kZerosInFile},
      {"offbits-54-no-colour-table",
       [&] {
         Bytes b = Patch(base, kOffBitsAt, 54);
         b.erase(b.begin() + 54, b.begin() + 1078);
         return b;
       }(),
       true, kBaseMarks},
      {"offbits-odd", With([](TestBmp& b) { b.offBits = 1079; }), true, kBaseMarks},
      {"offbits-at-end", Patch(base, kOffBitsAt, static_cast<std::uint32_t>(end)), true, 0},
      {"offbits-past-end", Patch(base, kOffBitsAt, static_cast<std::uint32_t>(end) + 1000), true, 0},
      // Pixels far past the headers: a file seeks there, a pipe reads its way.
      {"offbits-far-after-a-gap",
       [] {
         TestBmp b = Base();
         b.offBits += 20000;
         Bytes out = b.Bytes();
         std::fill(out.begin() + 1078, out.begin() + 1078 + 20000, 0x5A);
         return out;
       }(),
       true, kBaseMarks},
      {"offbits-2-31-minus-1", Patch(base, kOffBitsAt, 0x7FFFFFFFu), true, 0},

      // Fields the loader does not consult, set to nonsense.
      {"clrused-absurd", With([](TestBmp& b) { b.clrUsed = kAllOnes; }), true, kBaseMarks},
      {"sizeimage-absurd", With([](TestBmp& b) { b.sizeImage = kAllOnes; }), true, kBaseMarks},
      {"sizeimage-0", With([](TestBmp& b) { b.sizeImage = 0; }), true, kBaseMarks},
      {"bfsize-minus-1", Patch(base, kBfSizeAt, kMinusOne), true, kBaseMarks},
      {"bisize-12", Patch(base, kBiSizeAt, 12), true, kBaseMarks},
      {"planes-0", Patch(base, kBiPlanesAt, 0, 2), true, kBaseMarks},
      // Compressed pixel bytes are taken as raw indices.
      {"rle8-flag", With([](TestBmp& b) { b.compression = 1; }), true, kBaseMarks},
      {"rle4-flag", With([](TestBmp& b) { b.compression = 2; }), true, kBaseMarks},
      {"rle8-real-runs",
       [] {
         TestBmp b = Base();
         b.compression = 1;
         Bytes out = b.Bytes();
         out.resize(1078);
         // Runs of (count, index): 200 rows of 320 pixels of index 1 and an
         // end-of-bitmap; read raw, the zero bytes of the escapes are black.
         for (int row = 0; row < 200; ++row) out.insert(out.end(), {255, 1, 65, 1, 0, 0});
         out.insert(out.end(), {0, 1});
         return out;
       }(),
       true, kZerosInFile},
  };
  return cases;
}

}  // namespace loader_cases
