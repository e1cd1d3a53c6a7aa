#include "player/sharp_bilinear.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr int kComfortTenths = 9;  // the default window takes at most 90 % of the desktop

}  // namespace

PixelSize DefaultWindowSize(PixelSize desktop) {
  int byWidth = desktop.w * kComfortTenths / (10 * 320);
  int byHeight = desktop.h * kComfortTenths / (10 * 240);
  int multiple = std::max(1, std::min(byWidth, byHeight));
  return {320 * multiple, 240 * multiple};
}

SharpBilinearLayout LayoutFor(PixelSize output) {
  SharpBilinearLayout layout{};
  if (static_cast<long>(output.w) * 3 <= static_cast<long>(output.h) * 4) {
    layout.w = output.w;
    layout.h = static_cast<int>(std::lround(output.w * 0.75));
  } else {
    layout.h = output.h;
    layout.w = static_cast<int>(std::lround(output.h / 0.75));
  }
  layout.w = std::max(1, layout.w);
  layout.h = std::max(1, layout.h);
  layout.x = (output.w - layout.w) / 2;
  layout.y = (output.h - layout.h) / 2;
  layout.prescaled = {kScreenWidth * std::max(1, layout.w / kScreenWidth),
                      kScreenHeight * std::max(1, layout.h / kScreenHeight)};
  return layout;
}

void SharpBilinearAxis(int sourceLength, int prescaledLength, int outputLength, SharpBilinearTap* taps) {
  const int multiple = std::max(1, prescaledLength / sourceLength);
  const long last = prescaledLength - 1;
  const long span = 2L * outputLength;  // one prescaled pixel, in the units of centre below
  for (int i = 0; i < outputLength; ++i) {
    // The output pixel's centre in prescaled pixels, less half a pixel.
    long centre = std::max(0L, (2L * i + 1) * prescaledLength - outputLength);
    long near = std::min(centre / span, last);
    long far = std::min(near + 1, last);
    long weight = far == near ? 0 : ((centre - near * span) * 256 + span / 2) / span;
    int first = static_cast<int>(near / multiple);
    int second = static_cast<int>(far / multiple);
    if (weight == 256) first = second;  // rounded onto the far pixel
    if (weight == 0 || weight == 256 || first == second) taps[i] = {first, first, 0};
    else taps[i] = {first, second, static_cast<unsigned>(weight)};
  }
}

namespace {

// a and b mixed with b's weight in 256ths, each byte on its own: two bytes
// at a time in 16-bit lanes, which cannot carry into each other.
std::uint32_t Blend(std::uint32_t a, std::uint32_t b, unsigned weight) {
  const std::uint32_t keep = 256 - weight;
  std::uint32_t even = (((a & 0x00FF00FFu) * keep + (b & 0x00FF00FFu) * weight) >> 8) & 0x00FF00FFu;
  std::uint32_t odd = (((a >> 8) & 0x00FF00FFu) * keep + ((b >> 8) & 0x00FF00FFu) * weight) & 0xFF00FF00u;
  return even | odd;
}

// Blend over a whole row, four pixels at a time where the processor has
// SSE2 (every x86-64), with the same arithmetic.
void BlendRow(const std::uint32_t* near, const std::uint32_t* far, unsigned weight, std::uint32_t* out, int width) {
  int x = 0;
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  const __m128i farWeight = _mm_set1_epi16(static_cast<short>(weight));
  const __m128i nearWeight = _mm_set1_epi16(static_cast<short>(256 - weight));
  for (; x + 4 <= width; x += 4) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(near + x));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(far + x));
    __m128i low = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), nearWeight),
                                _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), farWeight));
    __m128i high = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), nearWeight),
                                 _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), farWeight));
    __m128i mixed = _mm_packus_epi16(_mm_srli_epi16(low, 8), _mm_srli_epi16(high, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), mixed);
  }
#endif
  for (; x < width; ++x) out[x] = Blend(near[x], far[x], weight);
}

}  // namespace

void ScaleSharpBilinear(const unsigned char* frame, const std::uint32_t colours[256], const SharpBilinearTap* columns,
                        int width, const SharpBilinearTap* rows, int height, const ColumnSpan* changed,
                        std::uint32_t* lines, std::uint32_t* out, int pitch) {
  // The output columns that read source column c or later begin at
  // startAt[c]; those that read only columns before c end at endAt[c].
  int startAt[kScreenWidth + 1];
  int endAt[kScreenWidth + 1];
  for (int c = 0, start = 0, end = 0; c <= kScreenWidth; ++c) {
    while (start < width && columns[start].second < c) ++start;
    while (end < width && columns[end].first < c) ++end;
    startAt[c] = start;
    endAt[c] = end;
  }
  const bool blendsAcross =
      std::any_of(columns, columns + width, [](const SharpBilinearTap& t) { return t.weight != 0; });

  // Source rows scaled across, in the few slots of lines: consecutive
  // output rows read the same one or two, so each is done about once and
  // stays in the cache while it is read.
  constexpr int kSlots = 3;
  struct Slot {
    int row = -1, from = 0, to = 0;
  } slots[kSlots];
  int nextSlot = 0;
  auto across = [&](int r, int from, int to) -> const std::uint32_t* {
    for (int i = 0; i < kSlots; ++i)
      if (slots[i].row == r && slots[i].from == from && slots[i].to == to)
        return lines + static_cast<std::ptrdiff_t>(i) * width;
    const int i = nextSlot;
    nextSlot = (nextSlot + 1) % kSlots;
    slots[i] = {r, from, to};
    std::uint32_t* line = lines + static_cast<std::ptrdiff_t>(i) * width;
    const unsigned char* indices = frame + r * kScreenWidth;
    for (int x = from; x < to; ++x) line[x] = colours[indices[columns[x].first]];
    if (blendsAcross)
      for (int x = from; x < to; ++x)
        if (columns[x].weight != 0) line[x] = Blend(line[x], colours[indices[columns[x].second]], columns[x].weight);
    return line;
  };

  for (int y = 0; y < height; ++y, out += pitch) {
    const SharpBilinearTap& row = rows[y];
    ColumnSpan span = changed[row.first];
    const ColumnSpan other = changed[row.second];
    if (span.begin == span.end) span = other;
    if (other.begin != other.end) span = {std::min(span.begin, other.begin), std::max(span.end, other.end)};
    if (span.begin == span.end) continue;
    const int from = startAt[span.begin];
    const int to = endAt[span.end];
    const std::uint32_t* near = across(row.first, from, to);
    if (row.weight == 0) {
      std::memcpy(out + from, near + from, static_cast<std::size_t>(to - from) * sizeof *out);
      continue;
    }
    BlendRow(near + from, across(row.second, from, to) + from, row.weight, out + from, to - from);
  }
}
