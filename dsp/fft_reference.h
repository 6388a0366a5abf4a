// The textbook transforms that the fast ones in fft.h are measured against,
// and the fast kernels one instruction set at a time. Tests and benchmarks
// use this header; the effect calls only fft.h.
//
// The reference transforms have exactly the layouts, sign and scaling of
// RealFFT and ComplexFFT (see fft.h): a radix-2 decimation-in-time complex
// FFT with a bit-reversal permutation first and twiddles from a float
// recurrence along each whole stage, and the real FFT built on it with the
// usual split step. They are slow (the stages stride across the whole array)
// and lose some accuracy to the long recurrences, but every line of them can
// be checked by hand.
#pragma once

#include "dsp/simd/instruction_set.h"

namespace kestrovan {

void ReferenceComplexFFT(float* Data, int Count, int Direction);
void ReferenceRealFFT(float* Data, int HalfSize, int Direction);

// The fast kernels, one per instruction set (simd/instruction_set.h). Every
// kernel computes with the same float operations in the same order, lane
// for lane, so all of them give the same bits; they differ only in how many
// lanes one instruction carries.
//
// ComplexFFT and RealFFT with the given set's kernel (the portable one where
// the set is not available). Sizes too small for the kernel's blocks (Count
// or HalfSize below 64) go to the reference transforms, as in ComplexFFT
// and RealFFT.
void ComplexFFTWith(simd::TInstructionSet Set, float* Data, int Count, int Direction);
void RealFFTWith(simd::TInstructionSet Set, float* Data, int HalfSize, int Direction);

}  // namespace kestrovan
