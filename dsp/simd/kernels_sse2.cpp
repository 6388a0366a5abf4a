// The SSE2 kernels: four lanes.
#include "dsp/simd/vector.h"

#if defined(KESTROVAN_SIMD_SSE2)

#include "dsp/simd/vector_sse2.h"
#include "dsp/simd/make_kernel_table.h"

namespace kestrovan::simd {

const TKernelTable& Sse2KernelTable() {
    static const TKernelTable table = MakeKernelTable<Sse2>();
    return table;
}

}  // namespace kestrovan::simd

#endif
