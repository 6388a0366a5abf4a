// The AVX2 kernels: eight lanes. Only this file's own functions are compiled
// for AVX2: every header with code of its own is included before the target
// switches, and what is included after it (the vector type and the kernel
// templates) sits in an unnamed namespace. Called only where the processor
// and the system have AVX2 (KernelTable checks).
#include "dsp/simd/vector.h"

#if defined(KESTROVAN_SIMD_AVX2)

#include <immintrin.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dsp/bin_math.h"
#include "dsp/fast_math.h"
#include "dsp/random.h"
#include "dsp/simd/kernel_table.h"

#pragma GCC push_options
#pragma GCC target("avx2")

#include "dsp/simd/vector_avx2.h"
#include "dsp/simd/make_kernel_table.h"

namespace kestrovan::simd {

const TKernelTable& Avx2KernelTable() {
    static const TKernelTable table = MakeKernelTable<Avx2>();
    return table;
}

}  // namespace kestrovan::simd

#pragma GCC pop_options

#endif
