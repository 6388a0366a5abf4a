/*
 * Decides which kernels may run, combining what the build compiled in with what the processor
 * reports. Available answers for one set, asks ProcessorHasAvx2 about AVX2 alone and keeps that
 * answer. Best goes through it from the widest set to the narrowest and keeps its choice too.
 * Portable is available in every build, so Best has a usable answer on any processor.
 */
#include "dsp/simd/instruction_set.h"

#include "dsp/simd/vector.h"

namespace kestrovan::simd {

namespace {

bool ProcessorHasAvx2() {
#if defined(KESTROVAN_SIMD_AVX2)
#if defined(__AVX2__)
    return true;
#else
    // What the compiler's runtime found at start-up; it includes the check
    // that the system saves the 256-bit registers.
    return __builtin_cpu_supports("avx2");
#endif
#else
    // Without the AVX2 kernels the processor's abilities do not matter, as there is nothing to
    // dispatch to.
    return false;
#endif
}

}  // namespace

bool Available(TInstructionSet set) {
    switch (set) {
        case TInstructionSet::Portable:
            return true;
        case TInstructionSet::Sse2:
#if defined(KESTROVAN_SIMD_SSE2)
            return true;
#else
            return false;
#endif
        case TInstructionSet::Avx2: {
            static const bool avx2 = ProcessorHasAvx2();
            return avx2;
        }
    }
    return false;
}

TInstructionSet Best() {
    static const TInstructionSet best = Available(TInstructionSet::Avx2)   ? TInstructionSet::Avx2
                                        : Available(TInstructionSet::Sse2) ? TInstructionSet::Sse2
                                                                           : TInstructionSet::Portable;
    return best;
}

const char* Name(TInstructionSet set) {
    switch (set) {
        case TInstructionSet::Portable:
            return "Portable";
        case TInstructionSet::Sse2:
            return "Sse2";
        case TInstructionSet::Avx2:
            return "Avx2";
    }
    return "?";
}

}  // namespace kestrovan::simd
