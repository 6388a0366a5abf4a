// The transforms' entry points: the kernel for the processor at hand (one
// per instruction set, in the dispatch tables of simd/), and the spectrum
// packing. The algorithm is told in fft_kernels.h.
#include "dsp/fft.h"

#include "dsp/fft_reference.h"
#include "dsp/simd/kernel_table.h"

namespace kestrovan {

namespace {

// Smallest complex size of the kernels (one 8 x 8 tile); smaller transforms
// go to the reference.
constexpr int kMinimumKernelSize = 64;

void ComplexFFTIn(const simd::TKernelTable& table, float* Data, int Count, int Direction) {
    if (Count < kMinimumKernelSize) {
        ReferenceComplexFFT(Data, Count, Direction);
        return;
    }
    table.complexFFT(Data, Count, Direction < 0);
}

void RealFFTIn(const simd::TKernelTable& table, float* Data, int HalfSize, int Direction) {
    if (HalfSize < kMinimumKernelSize) {
        ReferenceRealFFT(Data, HalfSize, Direction);
        return;
    }
    table.realFFT(Data, HalfSize, Direction == 1);
}

}  // namespace

void ComplexFFTWith(simd::TInstructionSet Set, float* Data, int Count, int Direction) {
    ComplexFFTIn(simd::KernelTable(Set), Data, Count, Direction);
}

void RealFFTWith(simd::TInstructionSet Set, float* Data, int HalfSize, int Direction) {
    RealFFTIn(simd::KernelTable(Set), Data, HalfSize, Direction);
}

void ComplexFFT(float* Data, int Count, int Direction) { ComplexFFTIn(simd::KernelTable(), Data, Count, Direction); }

void RealFFT(float* Data, int HalfSize, int Direction) { RealFFTIn(simd::KernelTable(), Data, HalfSize, Direction); }

void UnpackSpectrum(float* Data, int Size) {
    Data[Size] = Data[1];
    Data[1] = 0.0f;
    Data[Size + 1] = 0.0f;
}

void PackSpectrum(float* Data, int Size) {
    Data[1] = Data[Size];
}

}  // namespace kestrovan
