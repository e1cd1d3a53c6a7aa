#include "player/sharp_bilinear.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>

#include "core/cpu.h"
#elif defined(__SSE2__)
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

#if defined(__x86_64__)
// Blend over the first pixels of a row, eight at a time, with the same
// arithmetic; returns how many it did. Only where the processor has AVX2.
__attribute__((target("avx2"))) int BlendRowAvx2(const std::uint32_t* near, const std::uint32_t* far, unsigned weight,
                                                 std::uint32_t* out, int width) {
  int x = 0;
  const __m256i zero = _mm256_setzero_si256();
  const __m256i farWeight = _mm256_set1_epi16(static_cast<short>(weight));
  const __m256i nearWeight = _mm256_set1_epi16(static_cast<short>(256 - weight));
  for (; x + 8 <= width; x += 8) {
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(near + x));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(far + x));
    __m256i low = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(a, zero), nearWeight),
                                   _mm256_mullo_epi16(_mm256_unpacklo_epi8(b, zero), farWeight));
    __m256i high = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(a, zero), nearWeight),
                                    _mm256_mullo_epi16(_mm256_unpackhi_epi8(b, zero), farWeight));
    __m256i mixed = _mm256_packus_epi16(_mm256_srli_epi16(low, 8), _mm256_srli_epi16(high, 8));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), mixed);
  }
  return x;
}
#endif

// Blend over a whole row: eight pixels at a time where the processor has
// AVX2, four with SSE2 (every x86-64), with the same arithmetic.
void BlendRow(const std::uint32_t* near, const std::uint32_t* far, unsigned weight, std::uint32_t* out, int width) {
  int x = 0;
#if defined(__x86_64__)
  if (CpuHasAvx2()) x = BlendRowAvx2(near, far, weight, out, width);
#endif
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

// Bit i set where the bytes a[i] and b[i] of 16 differ.
unsigned DifferingBytes(const unsigned char* a, const unsigned char* b) {
#ifdef __SSE2__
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
      if (bits != 0) add(c + half + std::countr_zero(bits), c + half + std::bit_width(bits));
    }
  }
  return found;
}

ChangedSpans WholeRow() {
  ChangedSpans whole;
  whole.spans[whole.count++] = {0, kScreenWidth};
  return whole;
}

namespace {

bool IsEmpty(ColumnSpan span) { return span.begin >= span.end; }

ColumnSpan Hull(ColumnSpan a, ColumnSpan b) {
  if (IsEmpty(a)) return b;
  if (IsEmpty(b)) return a;
  return {std::min(a.begin, b.begin), std::max(a.end, b.end)};
}

// The output columns that read the source columns of a span.
ColumnSpan OutputOf(const SharpBilinearScale& scale, ColumnSpan source) {
  return {scale.startAt[source.begin], scale.endAt[source.end]};
}

// The output columns an output row redoes, reading the source rows whose
// changes are a and b: left to right, apart from each other. Returns how
// many.
int RedoneColumns(const SharpBilinearScale& scale, const ChangedSpans& a, const ChangedSpans& b, ColumnSpan* ranges) {
  int count = 0;
  for (int i = 0, j = 0; i < a.count || j < b.count;) {
    const bool fromA = j == b.count || (i < a.count && a.spans[i].begin <= b.spans[j].begin);
    const ColumnSpan range = OutputOf(scale, fromA ? a.spans[i++] : b.spans[j++]);
    if (IsEmpty(range)) continue;
    if (count > 0 && range.begin <= ranges[count - 1].end)
      ranges[count - 1].end = std::max(ranges[count - 1].end, range.end);
    else ranges[count++] = range;
  }
  return count;
}

// Every source column as `multiple` output columns of its colour, for
// the source columns [from, to).
template <int kMultiple>
void Spread(const unsigned char* indices, const std::uint32_t* colours, int from, int to, std::uint32_t* line,
            int multiple = kMultiple) {
  for (int c = from; c < to; ++c) {
    const std::uint32_t colour = colours[indices[c]];
    for (int k = 0; k < multiple; ++k) line[c * multiple + k] = colour;
  }
}

// A source row scaled across, the output columns of need.
void ScaleAcross(const SharpBilinearScale& scale, const unsigned char* indices, const std::uint32_t* colours,
                 ColumnSpan need, std::uint32_t* line) {
  const int m = scale.multiple;
  if (m != 0) {
    const int from = need.begin / m;
    const int to = (need.end + m - 1) / m;
    switch (m) {
      case 1: Spread<1>(indices, colours, from, to, line); break;
      case 2: Spread<2>(indices, colours, from, to, line); break;
      case 3: Spread<3>(indices, colours, from, to, line); break;
      case 4: Spread<4>(indices, colours, from, to, line); break;
      default: Spread<0>(indices, colours, from, to, line, m); break;
    }
    return;
  }
  const SharpBilinearTap* columns = scale.columns.data();
  for (int x = need.begin; x < need.end; ++x) line[x] = colours[indices[columns[x].first]];
  for (int x = need.begin; x < need.end; ++x)
    if (columns[x].weight != 0) line[x] = Blend(line[x], colours[indices[columns[x].second]], columns[x].weight);
}

}  // namespace

SharpBilinearScale SharpBilinearScaleFor(SharpBilinearLayout layout) {
  SharpBilinearScale scale;
  scale.width = layout.w;
  scale.height = layout.h;
  scale.columns.resize(static_cast<std::size_t>(layout.w));
  scale.rows.resize(static_cast<std::size_t>(layout.h));
  SharpBilinearAxis(kScreenWidth, layout.prescaled.w, layout.w, scale.columns.data());
  SharpBilinearAxis(kScreenHeight, layout.prescaled.h, layout.h, scale.rows.data());
  const std::vector<SharpBilinearTap>& columns = scale.columns;
  const int multiple = layout.w / kScreenWidth;
  bool spread = layout.w % kScreenWidth == 0;
  for (int x = 0; x < layout.w && spread; ++x)
    spread = columns[x].first == x / multiple && columns[x].second == columns[x].first && columns[x].weight == 0;
  scale.multiple = spread ? multiple : 0;
  for (int c = 0, start = 0, end = 0; c <= kScreenWidth; ++c) {
    while (start < layout.w && columns[start].second < c) ++start;
    while (end < layout.w && columns[end].first < c) ++end;
    scale.startAt[c] = start;
    scale.endAt[c] = end;
  }
  scale.lines.resize(3 * columns.size());
  scale.redone.resize(scale.rows.size());
  return scale;
}

void ScaleSharpBilinear(SharpBilinearScale& scale, const unsigned char* frame, const std::uint32_t colours[256],
                        const ChangedSpans* changed, std::uint32_t* out, int pitch) {
  const SharpBilinearTap* rows = scale.rows.data();
  ColumnSpan* redone = scale.redone.data();

  // Each source row is scaled across once, over every output column that
  // the rows reading it redo.
  ColumnSpan needed[kScreenHeight] = {};
  for (int y = 0; y < scale.height; ++y) {
    const SharpBilinearTap& row = rows[y];
    ColumnSpan source{kScreenWidth, 0};
    for (const ChangedSpans* spans : {&changed[row.first], &changed[row.second]})
      if (spans->count > 0)
        source = {std::min(source.begin, spans->spans[0].begin),
                  std::max(source.end, spans->spans[spans->count - 1].end)};
    redone[y] = IsEmpty(source) ? ColumnSpan{0, 0} : OutputOf(scale, source);
    if (IsEmpty(redone[y])) {
      redone[y] = {0, 0};  // also a change that no output pixel shows
      continue;
    }
    needed[row.first] = Hull(needed[row.first], redone[y]);
    needed[row.second] = Hull(needed[row.second], redone[y]);
  }

  // The rows scaled across, in the few slots of lines: consecutive output
  // rows read the same one or two.
  constexpr int kSlots = 3;
  int slotRow[kSlots] = {-1, -1, -1};
  int nextSlot = 0;
  auto across = [&](int r) -> const std::uint32_t* {
    for (int i = 0; i < kSlots; ++i)
      if (slotRow[i] == r) return scale.lines.data() + static_cast<std::ptrdiff_t>(i) * scale.width;
    const int i = nextSlot;
    nextSlot = (nextSlot + 1) % kSlots;
    slotRow[i] = r;
    std::uint32_t* line = scale.lines.data() + static_cast<std::ptrdiff_t>(i) * scale.width;
    ScaleAcross(scale, frame + r * kScreenWidth, colours, needed[r], line);
    return line;
  };

  const ChangedSpans none{};
  ColumnSpan ranges[2 * kMaxChangedSpans];
  for (int y = 0; y < scale.height; ++y, out += pitch) {
    if (IsEmpty(redone[y])) continue;
    const SharpBilinearTap& row = rows[y];
    const int count =
        RedoneColumns(scale, changed[row.first], row.second != row.first ? changed[row.second] : none, ranges);
    const std::uint32_t* near = across(row.first);
    const std::uint32_t* far = row.weight != 0 ? across(row.second) : nullptr;
    for (int i = 0; i < count; ++i) {
      const auto [from, to] = ranges[i];
      if (far == nullptr) std::memcpy(out + from, near + from, static_cast<std::size_t>(to - from) * sizeof *out);
      else BlendRow(near + from, far + from, row.weight, out + from, to - from);
    }
  }
}
