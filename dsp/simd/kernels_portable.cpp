// The portable kernels: four lanes in plain C++.
#include "dsp/simd/vector.h"
#include "dsp/simd/vector_portable.h"
#include "dsp/simd/make_kernel_table.h"

namespace kestrovan::simd {

const TKernelTable& PortableKernelTable() {
    static const TKernelTable table = MakeKernelTable<Portable>();
    return table;
}

}  // namespace kestrovan::simd
