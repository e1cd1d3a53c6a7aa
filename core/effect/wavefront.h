// The glow filter along a skewed wavefront, written once for any vector of
// byte lanes: each form (blur_scalar.cpp, blur_sse2.cpp, ...) includes the
// lane operations of its instruction set (lanes.h) and then this file, and
// instantiates it for its own vector.
//
// Filtering in place row by row is one long chain: every pixel waits for its
// left neighbour's new value. Yet pixel (r, c) needs only the new values of
// (r - 1, c) and (r, c - 1) and the old values of (r + 1, c) and (r, c + 1).
// Number the pixels by step t = r + c: the new upper and left neighbours lie
// in step t - 1 and the old lower and right ones in step t + 1, so every
// pixel of a step can be filtered at once when the steps before it are done
// and the ones after it are not. waveFrame holds the frame by step, one byte
// per row: WaveStep(t)[r] is pixel (r, t - r), so a step is contiguous.
//
// Blur() copies the frame in and out in blocks of 16 steps by 16 rows with
// byte transposes, one block column ahead of the filter and one behind it.
// The fast frame cycle draws in waveFrame itself, so its frames are only
// copied out, straight to the screen.
//
// Everything here has internal linkage, as in lanes.h.
#pragma once

#include <cstddef>
#include <cstring>

#include "core/effect/blur_forms.h"
#include "core/effect/lanes.h"
#include "core/effect/wave_frame.h"
#include "core/frame.h"

constexpr int kLastBlockColumn = kWaveSteps / 16 - 1;
constexpr int kLastRowBlock = (kScreenHeight - 1) / 16;
// Block column b (steps 16b to 16b + 15) holds pixels of the frame only in
// row blocks b - 20 to b.
constexpr int kRowBlockReach = kScreenWidth / 16;

namespace {

// 0xFF where a lane shows a column from first to last: entry 32 + c is
// column c, for c from -32 to 351.
struct ColumnMask {
  unsigned char bytes[32 + kScreenWidth + 32];
};
constexpr ColumnMask MakeColumnMask(int first, int last) {
  ColumnMask m{};
  for (int i = 0; i < 32 + kScreenWidth + 32; ++i) m.bytes[i] = (i - 32 >= first && i - 32 <= last) ? 0xFF : 0;
  return m;
}
alignas(16) constexpr ColumnMask kInnerColumns = MakeColumnMask(1, kScreenWidth - 2);
alignas(16) constexpr ColumnMask kAllColumns = MakeColumnMask(0, kScreenWidth - 1);

inline int Min(int a, int b) { return a < b ? a : b; }
inline int Max(int a, int b) { return a > b ? a : b; }

// The 16 pixels (r, t0 - r) to (r, t0 - r + 15), in a vector R of 16 lanes.
// Lanes beyond the row read its neighbours' bytes or 0 past the frame's end;
// they fall on lanes of waveFrame that the filter never reads.
template <typename R> inline R LoadSkewedRow(const unsigned char* frame, int r, int t0) {
  if (r >= kScreenHeight) return Zero<R>();
  int start = r * kScreenWidth + t0 - r;  // r * 319 + t0, never below 0
  if (start + 16 <= static_cast<int>(kScreenSize)) return LoadLanes<R>(frame + start);
  alignas(16) unsigned char tail[16] = {};
  std::memcpy(tail, frame + start, kScreenSize - static_cast<std::size_t>(start));
  return LoadAlignedLanes<R>(tail);
}

// The pixels a form writes back: the inner ones, or with kWholeFrame every
// pixel of the frame.
template <bool kWholeFrame> struct WrittenPixels {
  static constexpr int kTop = kWholeFrame ? 0 : 1, kBottom = kWholeFrame ? kScreenHeight - 1 : kScreenHeight - 2;
  static constexpr int kLeft = kWholeFrame ? 0 : 1, kRight = kWholeFrame ? kScreenWidth - 1 : kScreenWidth - 2;
};

// Writes back the lanes of row r that are written pixels; every other byte
// keeps what it holds. Blending every row, rather than testing which lanes
// to keep, leaves no branch to mispredict along the block edges.
template <bool kWholeFrame, typename R> inline void StoreSkewedRow(unsigned char* frame, int r, int t0, R v) {
  constexpr int kTop = WrittenPixels<kWholeFrame>::kTop, kBottom = WrittenPixels<kWholeFrame>::kBottom;
  if (r < kTop || r > kBottom) return;
  int column = t0 - r;  // -31 to 336: inside the frame but on its last row
  unsigned char* row = frame + r * kScreenWidth;
  if (kWholeFrame && r == kScreenHeight - 1 && column > kScreenWidth - 16) {  // the frame ends within
    alignas(16) unsigned char lanes[16];
    StoreAlignedLanes(lanes, v);
    for (int i = 0; i < 16 && column + i < kScreenWidth; ++i) row[column + i] = lanes[i];
    return;
  }
  const ColumnMask& wanted = kWholeFrame ? kAllColumns : kInnerColumns;
  R mask = LoadLanes<R>(wanted.bytes + 32 + column);
  StoreLanes(row + column, Select(mask, v, LoadLanes<R>(row + column)));
}

// Row r of a block, or with two blocks to a vector rows r and r + 16.
template <typename V> inline void LoadBlockRow(const unsigned char* frame, int r, int t0, V& v) {
  if constexpr (sizeof(V) == 16) {
    v = LoadSkewedRow<V>(frame, r, t0);
  } else {
    using Row = decltype(LowerHalf(v));
    v = Join(LoadSkewedRow<Row>(frame, r, t0), LoadSkewedRow<Row>(frame, r + 16, t0));
  }
}

template <bool kWholeFrame, typename V> inline void StoreBlockRow(unsigned char* frame, int r, int t0, V v) {
  if constexpr (sizeof(V) == 16) {
    StoreSkewedRow<kWholeFrame>(frame, r, t0, v);
  } else {
    StoreSkewedRow<kWholeFrame>(frame, r, t0, LowerHalf(v));
    StoreSkewedRow<kWholeFrame>(frame, r + 16, t0, UpperHalf(v));
  }
}

// The same where every lane of the vector's blocks is a written pixel:
// `at` is where the row's pixels start.
template <typename V> inline void StoreInsideBlockRow(unsigned char* at, V v) {
  if constexpr (sizeof(V) == 16) {
    StoreLanes(at, v);
  } else {
    StoreLanes(at, LowerHalf(v));
    StoreLanes(at + 16 * (kScreenWidth - 1), UpperHalf(v));  // row r + 16, 16 columns to the left
  }
}

// Whether the vector's blocks from row block `block` hold only written
// pixels at steps t0 to t0 + 15.
template <typename V, bool kWholeFrame> inline bool BlocksInside(int block, int t0) {
  using Written = WrittenPixels<kWholeFrame>;
  int top = 16 * block, bottom = top + static_cast<int>(sizeof(V)) - 1;
  return top >= Written::kTop && bottom <= Written::kBottom && t0 - bottom >= Written::kLeft &&
         t0 - top + 15 <= Written::kRight;
}

// Rows of 16 bytes become columns: after it, a[i] holds byte i of every
// a[k] in the order of k.
template <typename V> inline void Transpose16(V (&a)[16]) {
  V b[16];
#pragma GCC unroll 16
  for (int i = 0; i < 8; ++i) {
    b[2 * i] = Lo8(a[2 * i], a[2 * i + 1]);
    b[2 * i + 1] = Hi8(a[2 * i], a[2 * i + 1]);
  }
#pragma GCC unroll 16
  for (int i = 0; i < 8; ++i) {
    int base = 4 * (i / 2), half = i % 2;
    a[base + 2 * half] = Lo16(b[base + half], b[base + 2 + half]);
    a[base + 2 * half + 1] = Hi16(b[base + half], b[base + 2 + half]);
  }
#pragma GCC unroll 16
  for (int i = 0; i < 8; ++i) {
    int base = 8 * (i / 4), quarter = i % 4;
    b[base + 2 * quarter] = Lo32(a[base + quarter], a[base + 4 + quarter]);
    b[base + 2 * quarter + 1] = Hi32(a[base + quarter], a[base + 4 + quarter]);
  }
#pragma GCC unroll 16
  for (int i = 0; i < 8; ++i) {
    a[2 * i] = Lo64(b[i], b[8 + i]);
    a[2 * i + 1] = Hi64(b[i], b[8 + i]);
  }
}

// (a + b + c + d) >> 2 without leaving bytes. Avg rounds up: u and v are
// the pairs' halves rounded up, and the average of those rounded up again
// is one too many exactly when a rounding happened somewhere, that is when a
// + b, c + d or u + v is odd. (Checked for all 2^32 inputs.)
template <typename V> inline V Average4(V a, V b, V c, V d) {
  V u = Avg(a, b), v = Avg(c, d);
  V odd = Or(Or(Xor(a, b), Xor(c, d)), Xor(u, v));
  return Sub(Avg(u, v), And(odd, Ones<V>()));
}

// 0xFF in entries 32 to 63: a window onto it marks a range of lanes.
struct LaneRangeMask {
  unsigned char bytes[96];
};
constexpr LaneRangeMask MakeLaneRangeMask() {
  LaneRangeMask m{};
  for (int i = 32; i < 64; ++i) m.bytes[i] = 0xFF;
  return m;
}
constexpr LaneRangeMask kLaneRange = MakeLaneRangeMask();

// 0xFF in lanes from `from` on (0 to 31), or in lanes up to `to` (0 to 31,
// beyond the vector for all of it).
template <typename V> inline V LanesFrom(int from) { return LoadLanes<V>(kLaneRange.bytes + 32 - from); }
template <typename V> inline V LanesUpTo(int to) { return LoadLanes<V>(kLaneRange.bytes + 63 - to); }

// The filter on the vector of step t at lane `at`: `left` holds the new
// values of step t - 1 there and `previous` those of the vector before.
template <typename V> inline V FilteredLanes(const unsigned char* after, int at, V left, V previous) {
  V up = ShiftLanesUp(left, previous);
  return Average4(up, LoadLanes<V>(after + at + 1), left, LoadLanes<V>(after + at));
}

// The inner pixels of step t, from their new upper and left neighbours in
// step t - 1 and their old lower and right ones in step t + 1. The vectors
// sit at the same aligned lanes in every step, so each load of step t - 1
// meets exactly one store of it, which the processor hands on at once; the
// upper neighbours come from those loads shifted by a lane. Lanes outside
// the step's inner rows keep their bytes: only the first and the last
// vector hold any, and they are blended.
template <typename V> inline void FilterStep(int t) {
  constexpr int kFirstInnerStep = 2, kLastInnerStep = kScreenHeight + kScreenWidth - 4;
  constexpr int kWidth = sizeof(V);
  if (t < kFirstInnerStep || t > kLastInnerStep) return;
  int first = Max(1, t - (kScreenWidth - 2));  // rows whose column t - r is 1..318
  int last = Min(kScreenHeight - 2, t - 1);
  const unsigned char* before = WaveStep(t - 1);
  const unsigned char* after = WaveStep(t + 1);
  unsigned char* now = WaveStep(t);
  int firstLane = first / kWidth * kWidth, lastLane = last / kWidth * kWidth;
  V previous = firstLane > 0 ? LoadAlignedLanes<V>(before + firstLane - kWidth) : Zero<V>();
  V left = LoadAlignedLanes<V>(before + firstLane);
  V value = FilteredLanes(after, firstLane, left, previous);
  V inner = LanesFrom<V>(first - firstLane);
  if (firstLane == lastLane) inner = And(inner, LanesUpTo<V>(last - lastLane));
  StoreAlignedLanes(now + firstLane, Select(inner, value, LoadAlignedLanes<V>(now + firstLane)));
  if (firstLane == lastLane) return;
  previous = left;
  for (int at = firstLane + kWidth; at < lastLane; at += kWidth) {
    left = LoadAlignedLanes<V>(before + at);
    StoreAlignedLanes(now + at, FilteredLanes(after, at, left, previous));
    previous = left;
  }
  value = FilteredLanes(after, lastLane, LoadAlignedLanes<V>(before + lastLane), previous);
  StoreAlignedLanes(now + lastLane, Select(LanesUpTo<V>(last - lastLane), value, LoadAlignedLanes<V>(now + lastLane)));
}

// Block column b of waveFrame from the frame, and back again.
template <typename V> void LoadBlockColumn(const unsigned char* frame, int b) {
  constexpr int kBlocks = sizeof(V) / 16;
  int t0 = 16 * b;
  for (int block = Max(0, b - kRowBlockReach) / kBlocks * kBlocks; block <= Min(kLastRowBlock, b); block += kBlocks) {
    V rows[16];
#pragma GCC unroll 16
    for (int k = 0; k < 16; ++k) LoadBlockRow(frame, 16 * block + k, t0, rows[k]);
    Transpose16(rows);
    unsigned char* to = WaveStep(t0) + 16 * block;
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i) StoreAlignedLanes(to + i * kWaveLanes, rows[i]);
  }
}

// Block column b out to the frame. With clear, its steps but the last are
// cleared on the way, and the last step of the block column before it,
// which the filter has now left (its pixels lie in the same row blocks):
// every pixel of waveFrame is cleared so, the last step of all holding none.
template <typename V, bool kWholeFrame> void StoreBlockColumn(unsigned char* frame, int b, bool clear) {
  constexpr int kBlocks = sizeof(V) / 16;
  int t0 = 16 * b;
  for (int block = Max(0, b - kRowBlockReach) / kBlocks * kBlocks; block <= Min(kLastRowBlock, b); block += kBlocks) {
    unsigned char* from = WaveStep(t0) + 16 * block;
    V steps[16];
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i) steps[i] = LoadAlignedLanes<V>(from + i * kWaveLanes);
    if (clear) {
      if (b > 0) StoreAlignedLanes(from - kWaveLanes, Zero<V>());
#pragma GCC unroll 16
      for (int i = 0; i < 15; ++i) StoreAlignedLanes(from + i * kWaveLanes, Zero<V>());
    }
    Transpose16(steps);
    if (BlocksInside<V, kWholeFrame>(block, t0)) {
      unsigned char* origin = frame + 16 * block * (kScreenWidth - 1) + t0;  // row 16 block, column t0 - 16 block
#pragma GCC unroll 16
      for (int k = 0; k < 16; ++k) StoreInsideBlockRow(origin + k * (kScreenWidth - 1), steps[k]);
    } else {
#pragma GCC unroll 16
      for (int k = 0; k < 16; ++k) StoreBlockRow<kWholeFrame>(frame, 16 * block + k, t0, steps[k]);
    }
  }
}

// The glow filter once or twice (passes is 1 or 2) over waveFrame, with the
// same result as the row-by-row loop run as often, writing the result to the
// frame `to`. When `from` is given, waveFrame is first filled from it, a
// block column ahead of the filter. Each block column is written out once it
// is filtered and, with clearBehind, cleared for the next frame as it is
// written out (StoreBlockColumn).
//
// A second pass follows the first one step behind: step t of the second pass
// needs the first pass's step t + 1 and its own step t - 1, and the first
// pass's step t + 1 needs step t before the second pass changes it. The two
// passes also keep each other's wait for the step before short.
template <typename V, bool kWholeFrame>
void SweepWavefront(const unsigned char* from, unsigned char* to, int passes, bool clearBehind) {
  if (from) LoadBlockColumn<V>(from, 0);
  for (int b = 1; b <= kLastBlockColumn + 1; ++b) {
    if (from && b <= kLastBlockColumn) LoadBlockColumn<V>(from, b);
    for (int t = 16 * (b - 1); t < 16 * b; ++t) {
      if (passes == 2) FilterStep<V>(t + 1);
      FilterStep<V>(t);
    }
    StoreBlockColumn<V, kWholeFrame>(to, b - 1, clearBehind);
  }
}

// The glow filter on a 320 x 200 frame in place.
template <typename V> void BlurAlongWavefront(unsigned char* frame, int passes) {
  SweepWavefront<V, false>(frame, frame, passes, false);
}

template <typename V> void LoadWholeWaveFrame(const unsigned char* frame) {
  for (int b = 0; b <= kLastBlockColumn; ++b) LoadBlockColumn<V>(frame, b);
}

template <typename V> void FilterWholeWaveFrame(unsigned char* to, int passes, bool clear) {
  SweepWavefront<V, true>(nullptr, to, passes, clear);
}

template <typename V>
void Average4Bytes(const unsigned char* a, const unsigned char* b, const unsigned char* c, const unsigned char* d,
                   unsigned char* average, std::size_t count) {
  for (std::size_t i = 0; i < count; i += sizeof(V))
    StoreLanes(average + i,
               Average4(LoadLanes<V>(a + i), LoadLanes<V>(b + i), LoadLanes<V>(c + i), LoadLanes<V>(d + i)));
}

inline bool Everywhere() { return true; }

// The form of the glow filter on vectors V.
template <typename V> constexpr BlurForm WavefrontForm(const char* name, bool (*available)() = Everywhere) {
  return {name, BlurAlongWavefront<V>, LoadWholeWaveFrame<V>, FilterWholeWaveFrame<V>, Average4Bytes<V>, available};
}

}  // namespace
