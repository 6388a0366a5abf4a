// The instruction sets our vector kernels are built for, and the one this
// processor runs. Every kernel family (the FFT, the per-bin maths) has one
// kernel per set, all written once over the vector types of this folder and
// all giving the same bits; the set only decides how many lanes one
// instruction carries.
//
//   Portable  four lanes in plain C++, any processor (and the yardstick)
//   Sse2      four lanes, every x86-64 processor and our 32-bit DLL's floor
//   Avx2      eight lanes, chosen at run time where the processor and the
//             system have AVX2 (no fused multiply-add: it rounds otherwise)
//
// Building with KESTROVAN_NO_AVX2 defined leaves the Avx2 kernels out; a
// build for a processor with AVX2 (-mavx2) takes them without asking.
#pragma once

namespace kestrovan::simd {

enum class TInstructionSet { Portable, Sse2, Avx2 };

// Whether this build has the set's kernels and this processor can run them.
bool Available(TInstructionSet set);
// The widest available set; asked of the processor once, on first use.
TInstructionSet Best();
// "Portable", "Sse2", "Avx2".
const char* Name(TInstructionSet set);

}  // namespace kestrovan::simd
