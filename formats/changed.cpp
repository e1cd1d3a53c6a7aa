#include "formats/changed.h"

#include <algorithm>
#include <bit>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Bit i set where the bytes a[i] and b[i] of 16 differ.
unsigned DifferingBytes(const unsigned char* a, const unsigned char* b) {
#if defined(__SSE2__)
  const __m128i same = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)),
                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)));
  return ~static_cast<unsigned>(_mm_movemask_epi8(same)) & 0xFFFFu;
#else
  unsigned differ = 0;
  for (int i = 0; i < 16; ++i) differ |= static_cast<unsigned>(a[i] != b[i]) << i;
  return differ;
#endif
}

}  // namespace

ChangedSpans ChangedSpansOf(const unsigned char* row, const unsigned char* before) {
  ChangedSpans found;
  auto add = [&found](int begin, int end) {
    if (found.count > 0 && begin - found.spans[found.count - 1].end < kJoinedGap) {
      found.spans[found.count - 1].end = end;
    } else if (found.count < kMaxChangedSpans) {
      found.spans[found.count++] = {begin, end};
    } else {
      found.spans[kMaxChangedSpans - 1].end = end;
    }
  };
  // Each half of a block of 16 pixels on its own: the gaps inside 8 pixels
  // are all shorter than kJoinedGap, so its first and last changed pixels
  // bound its run.
  static_assert(kJoinedGap >= 7 && kScreenWidth % 16 == 0);
  for (int c = 0; c < kScreenWidth; c += 16) {
    const unsigned differ = DifferingBytes(row + c, before + c);
    if (differ == 0) continue;
    for (int half = 0; half < 16; half += 8) {
      const unsigned bits = (differ >> half) & 0xFFu;
      if (bits != 0)
        add(c + half + static_cast<int>(std::countr_zero(bits)), c + half + static_cast<int>(std::bit_width(bits)));
    }
  }
  return found;
}

ChangedSpans WholeRow() {
  ChangedSpans whole;
  whole.spans[whole.count++] = {0, kScreenWidth};
  return whole;
}

// The hull of ChangedSpansOf's spans, found from both ends by the same
// blocks of 16, which stop at the first and the last change.
ColumnSpan ChangedColumns(const unsigned char* row, const unsigned char* before) {
  int first = 0;
  unsigned differ = 0;
  while (first < kScreenWidth && (differ = DifferingBytes(row + first, before + first)) == 0) first += 16;
  if (first == kScreenWidth) return {0, 0};
  const int begin = first + static_cast<int>(std::countr_zero(differ));
  int last = kScreenWidth - 16;
  while ((differ = DifferingBytes(row + last, before + last)) == 0) last -= 16;  // stops at first at the latest
  return {begin, last + static_cast<int>(std::bit_width(differ))};
}

Rect ChangedRect(const unsigned char* before, const unsigned char* frame) {
  int top = kScreenHeight, bottom = -1, left = kScreenWidth, right = 0;
  for (int row = 0; row < kScreenHeight; ++row) {
    ColumnSpan span = ChangedColumns(frame + row * kScreenWidth, before + row * kScreenWidth);
    if (span.begin == span.end) continue;
    top = std::min(top, row);
    bottom = row;
    left = std::min(left, span.begin);
    right = std::max(right, span.end);
  }
  if (bottom < 0) return {0, 0, 0, 0};
  // right is exclusive but bottom is inclusive, hence the + 1: changes in rows 3 to 5 give height
  // 3.
  return {left, top, right - left, bottom - top + 1};
}
