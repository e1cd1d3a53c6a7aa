/*
 * Scales a frame in two steps, across and then down, and touches only the output that changed
 * source pixels reach. SharpBilinearScaleFor works out the taps once and inverts those of the
 * columns, so that a span of source columns maps to output columns by two lookups.
 * ScaleSharpBilinear then makes two passes over the output rows: the first collects how much of
 * each source row is needed, the second scales those rows into a small cache and copies or blends
 * them into the output. The scale object holds the working buffers, so one call at a time may use
 * it.
 */
#include "player/sharp_bilinear.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "player/blend.h"

namespace {

bool IsEmpty(ColumnSpan span) { return span.begin >= span.end; }

// Covers both spans and any gap between them. An empty span must not take part, since its 0 would
// pull the beginning to the left edge.
ColumnSpan Hull(ColumnSpan a, ColumnSpan b) {
  if (IsEmpty(a)) return b;
  if (IsEmpty(b)) return a;
  return {std::min(a.begin, b.begin), std::max(a.end, b.end)};
}

// The output columns that read the source columns of a span.
ColumnSpan OutputOf(const SharpBilinearScale& scale, ColumnSpan source) {
  // With 320 columns prescaled to 320 and shown as 480, output columns 1, 2 and 3 read source
  // column 1. The span [1, 2) gives startAt[1] = 1 and endAt[2] = 4, so [1, 4).
  return {scale.startAt[source.begin], scale.endAt[source.end]};
}

// The output columns an output row redoes, reading the source rows whose
// changes are a and b: left to right, apart from each other. Returns how
// many.
int RedoneColumns(const SharpBilinearScale& scale, const ChangedSpans& a, const ChangedSpans& b, ColumnSpan* ranges) {
  int count = 0;
  for (int i = 0, j = 0; i < a.count || j < b.count;) {
    // Merges the two lists by their beginnings, which relies on each list running left to right.
    // On a tie a goes first.
    const bool fromA = j == b.count || (i < a.count && a.spans[i].begin <= b.spans[j].begin);
    const ColumnSpan range = OutputOf(scale, fromA ? a.spans[i++] : b.spans[j++]);
    if (IsEmpty(range)) continue;
    // A blended output column reads two source columns, so spans apart in the source can meet or
    // overlap here. Joining them avoids redoing a pixel twice. Each span adds at most one range,
    // hence the caller's room for 2 * kMaxChangedSpans.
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
    // The multiples 1 to 4 get a loop count fixed at compile time; larger ones pass m at run time
    // through the default argument's place.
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
  // The first pass gives each pixel its nearer tap's colour, and the second reads that back from
  // line as the blend's starting point.
  for (int x = need.begin; x < need.end; ++x) line[x] = colours[indices[columns[x].first]];
  for (int x = need.begin; x < need.end; ++x)
    if (columns[x].weight != 0) line[x] = BlendPixel(line[x], colours[indices[columns[x].second]], columns[x].weight);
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
  // A width that divides evenly is not enough: a picture prescaled to a smaller multiple still has
  // blended columns. So each tap is checked, for example x = 7 at multiple 2 must read column 3
  // alone.
  for (int x = 0; x < layout.w && spread; ++x)
    spread = columns[x].first == x / multiple && columns[x].second == columns[x].first && columns[x].weight == 0;
  scale.multiple = spread ? multiple : 0;
  // The taps never step backwards, so both cursors only move forward. c runs up to kScreenWidth
  // itself because a span's end may be that, and a cursor that finds nothing stops at layout.w.
  for (int c = 0, start = 0, end = 0; c <= kScreenWidth; ++c) {
    while (start < layout.w && columns[start].second < c) ++start;
    while (end < layout.w && columns[end].first < c) ++end;
    scale.startAt[c] = start;
    scale.endAt[c] = end;
  }
  // Room for three lines of output width; kSlots in ScaleSharpBilinear must agree with it.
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
    // Starts inverted, so that min and max take the first span found as it is, and stays empty
    // when neither row changed.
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
    // This pass must finish before any row is scaled across: a cached line serves several output
    // rows, so it has to cover the widest need of them all from the start.
    needed[row.first] = Hull(needed[row.first], redone[y]);
    needed[row.second] = Hull(needed[row.second], redone[y]);
  }

  // The rows scaled across, in the few slots of lines: consecutive output
  // rows read the same one or two.
  constexpr int kSlots = 3;
  // Slots are refilled in turn. Source rows come in ascending order, so when far has to be loaded,
  // near is the row loaded last, and its pointer stays valid while far takes another slot.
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
    // Where both taps are the same source row, its spans are passed only once.
    const int count =
        RedoneColumns(scale, changed[row.first], row.second != row.first ? changed[row.second] : none, ranges);
    const std::uint32_t* near = across(row.first);
    // At weight 0 the second row has no share, so it is not scaled and the pixels are copied from
    // near.
    const std::uint32_t* far = row.weight != 0 ? across(row.second) : nullptr;
    for (int i = 0; i < count; ++i) {
      const auto [from, to] = ranges[i];
      if (far == nullptr) std::memcpy(out + from, near + from, static_cast<std::size_t>(to - from) * sizeof *out);
      else BlendRow(near + from, far + from, row.weight, out + from, to - from);
    }
  }
}
