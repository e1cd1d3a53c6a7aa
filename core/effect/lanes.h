// What the wavefront filter (wavefront.h) asks of a vector of byte lanes.
// Each instruction set defines these for its own vector type in a file of
// its own (lanes_sse2.h, lanes_avx2.h, lanes_neon.h, lanes_simd128.h,
// lanes_scalar.h), included before wavefront.h:
//
//   LoadLanes<V>(p), LoadAlignedLanes<V>(p)    sizeof(V) bytes from p
//   StoreLanes(p, v), StoreAlignedLanes(p, v)  (aligned: p a multiple of 16)
//   Zero<V>(), Ones<V>()                       every lane 0, or 1
//   Avg(a, b)                                  (a + b + 1) >> 1 in each lane
//   Sub(a, b)                                  a - b modulo 256
//   And, Or, Xor(a, b); AndNot(a, b)           bitwise; AndNot is ~a & b
//   Select(mask, a, b)                         a where mask's lanes are 0xFF,
//                                              b where they are 0
//   ShiftLanesUp(v, below)                     lane i is lane i - 1 of v, and
//                                              lane 0 the last lane of below
//   Lo8, Hi8, Lo16, Hi16, Lo32, Hi32, Lo64, Hi64(a, b)
//       interleave the low or high halves of a and b in units of 8 to 64
//       bits, as x86's unpacks do: Lo8 gives a0 b0 a1 b1 ... a7 b7
//
// A vector of 16 lanes holds one 16-row block. A wider one stacks blocks,
// and its shuffles (the unpacks) stay within each 16-lane half, so one
// transpose turns two blocks; it also defines LowerHalf(v), UpperHalf(v)
// and Join(lower, upper) with a 16-lane vector type of the same set.
//
// Everything has internal linkage: the forms are compiled with different
// instruction sets, and none may pick up another's copy of a function.
#pragma once

namespace {

template <typename V> V LoadLanes(const unsigned char* p);
template <typename V> V LoadAlignedLanes(const unsigned char* p);
template <typename V> V Zero();
template <typename V> V Ones();

}  // namespace
