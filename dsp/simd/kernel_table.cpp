// The choice of table: the best set's, once.
#include "dsp/simd/kernel_table.h"

#include "dsp/simd/vector.h"

namespace kestrovan::simd {

const TKernelTable& KernelTable(TInstructionSet set) {
    switch (set) {
        case TInstructionSet::Portable:
            break;
        case TInstructionSet::Sse2:
#if defined(KESTROVAN_SIMD_SSE2)
            return Sse2KernelTable();
#else
            break;
#endif
        case TInstructionSet::Avx2:
#if defined(KESTROVAN_SIMD_AVX2)
            // Checked even though the caller named the set, because AVX2 instructions fault on a
            // processor without them. A refused request ends at the portable table, not at the
            // Sse2 one.
            if (Available(TInstructionSet::Avx2)) return Avx2KernelTable();
#endif
            break;
    }
    return PortableKernelTable();
}

const TKernelTable& KernelTable() {
    // A reference, so later calls neither copy the table nor choose again.
    static const TKernelTable& best = KernelTable(Best());
    return best;
}

}  // namespace kestrovan::simd
