/*
 * Selects the per-bin part of an instruction set's kernel table.
 */
#include "dsp/fast_math.h"

#include "dsp/simd/kernel_table.h"

namespace kestrovan::fastmath {

const TKernels& Kernels(simd::TInstructionSet set) { return simd::KernelTable(set).perBin; }

const TKernels& Kernels() {
    // Looked up on the first call, then reused.
    static const TKernels& best = simd::KernelTable().perBin;
    return best;
}

}  // namespace kestrovan::fastmath
