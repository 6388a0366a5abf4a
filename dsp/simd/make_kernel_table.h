// The table of one instruction set from the kernel templates. Included last
// by each kernels_<set>.cpp, after its vector type (and, for a set the build
// does not target by default, after the switch of the target): everything
// here is in an unnamed namespace and so compiled for that file's set alone.
#pragma once

#include "dsp/fast_math_kernels.h"
#include "dsp/fft_kernels.h"
#include "dsp/simd/kernel_table.h"

namespace kestrovan::simd {
namespace {

template <class B>
void ComplexFFTKernel(float* data, int count, bool inverse) {
    fft_detail::ComplexTransform<B>(data, count, inverse, fft_detail::UnitRoots(fft_detail::Log2(count)));
}

template <class B>
void RealFFTKernel(float* data, int half, bool forward) {
    fft_detail::RealTransform<B>(data, half, forward);
}

template <class B>
TKernelTable MakeKernelTable() {
    TKernelTable table{};
    table.set = B::kSet;
    table.complexFFT = ComplexFFTKernel<B>;
    table.realFFT = RealFFTKernel<B>;
    table.perBin = fastmath_detail::MakeKernels<B>();
    return table;
}

}  // namespace
}  // namespace kestrovan::simd
