// The vector types the kernels are written over, one per instruction set:
// Portable (vector_portable.h), Sse2 (vector_sse2.h), Avx2 (vector_avx2.h).
// A kernel is a template over such a type B and is compiled once per set, in
// that set's translation unit (kernels_<set>.cpp), which fills the set's
// dispatch table (kernel_table.h).
//
// B provides, for W float lanes (W = 4 or 8):
//   kSet                       its TInstructionSet
//   F                          the vector; masks are F with all bits set in
//                              true lanes and clear in false ones
//   I                          W 32-bit integers
//   Load, Store, Set           W floats (unaligned), one value in every lane
//   Broadcast(const float*)    the float at p in every lane
//   + - * /, Sqrt              IEEE single precision, lane by lane
//   LoadInterleaved(p, re, im), StoreInterleaved(p, re, im)
//                              W complex values at p, lane t holding value
//                              kOrder[t] (the order the cheapest shuffles
//                              give); ...Reversed: lane t holding value
//                              W - 1 - kOrder[t]
//   LoadBins, StoreBins        W interleaved (re, im) pairs in lane order
//   Transpose(F (&rows)[W])    in place
//   Lt Le Gt Ge Eq             ordered comparisons (false with a NaN)
//   And Or Xor, AndNot(a, b)   bit operations; AndNot is (~a) & b
//   Select(m, a, b)            a where m, else b
//   MoveMask                   the sign bits of the lanes as W bits
//   Bits, FromBits             reinterpretation between F and I
//   ToInt                      an integral float within int range to int
//   ToFloat                    a small int to float (exact)
//   AddI SubI AndI OrI SetI    integer lanes, wrapping
//   ShiftLeft<n> ShiftRightLogical<n> ShiftRightArith<n>
//   StoreBools, LoadBools      W masks to and from W bools
//
// Every operation rounds as the IEEE single-precision operation does, lane
// by lane, and no set fuses a multiply and an add, so a kernel that does the
// same operations in the same order gives the same bits on every set and on
// both builds.
//
// The types live in an unnamed namespace: each translation unit that
// includes them gets its own copies, compiled for its own target, and no
// linker can hand an AVX2 copy to the code of another set.
#pragma once

#include "dsp/simd/instruction_set.h"

// Which sets this build compiles: SSE2 wherever the compiler targets it (the
// x86-64 build always, the 32-bit DLL by -msse2), AVX2 on x86 with GCC or
// Clang unless KESTROVAN_NO_AVX2 leaves it out.
#if defined(__SSE2__)
#define KESTROVAN_SIMD_SSE2 1
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && !defined(KESTROVAN_NO_AVX2)
#define KESTROVAN_SIMD_AVX2 1
#endif

// The small pieces must melt into the loops that call them, and the short
// loops over rows and lanes must be unrolled, or their vectors and arrays go
// through memory instead of registers.
#if defined(__GNUC__)
#define KESTROVAN_SIMD_INLINE inline __attribute__((always_inline))
#define KESTROVAN_SIMD_UNROLL _Pragma("GCC unroll 8")
#else
#define KESTROVAN_SIMD_INLINE inline
#define KESTROVAN_SIMD_UNROLL
#endif
