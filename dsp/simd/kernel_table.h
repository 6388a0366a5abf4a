// One dispatch table per instruction set: every vector kernel of the FFT and
// of the per-bin maths, compiled for that set. The tables are filled in one
// translation unit per set (kernels_portable.cpp, kernels_sse2.cpp,
// kernels_avx2.cpp) from the same templates; they are constant, made on
// first use, and safe to read from any thread.
#pragma once

#include "dsp/fast_math.h"
#include "dsp/simd/instruction_set.h"

namespace kestrovan::simd {

struct TKernelTable {
    TInstructionSet set;
    // The fast transforms of fft.h on Count (or HalfSize) = a power of two,
    // at least 64: in place, unscaled, with the positive exponent unless
    // inverse (ComplexFFT) or forward (RealFFT) says otherwise.
    void (*complexFFT)(float* data, int count, bool inverse);
    void (*realFFT)(float* data, int half, bool forward);
    // The per-bin kernels of fast_math.h.
    fastmath::TKernels perBin;
};

// The table of Set, when it is available; the portable one otherwise.
const TKernelTable& KernelTable(TInstructionSet set);
// The table of Best().
const TKernelTable& KernelTable();

// Each set's own table (kernels_<set>.cpp); call only for available sets.
const TKernelTable& PortableKernelTable();
const TKernelTable& Sse2KernelTable();
const TKernelTable& Avx2KernelTable();

}  // namespace kestrovan::simd
