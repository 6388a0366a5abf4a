// The transforms that carry one channel of a block between the time domain
// and the frequency domain, in place, in an array of 32-bit floats.
//
// Conventions shared by everything that touches a spectrum:
//
// - Sign: the forward transform uses the positive exponent,
//   X_k = sum_j x_j * exp(+2*pi*i*j*k/N). The imaginary parts are therefore
//   the negatives of the more common negative-exponent convention: the sine
//   x_j = sin(2*pi*j/N) gives bin 1 = (0, +N/2).
// - Scaling: none. Forward then inverse RealFFT returns N/2 times the
//   samples; ComplexFFT(+1) then ComplexFFT(-1) returns Count times the
//   values. Normalising is the caller's job.
// - Packed half spectrum of N real samples, in the same N floats:
//   slot 0 = bin 0 (real), slot 1 = bin N/2 (real), slots 2k and 2k+1 =
//   real and imaginary part of bin k, for k = 1 .. N/2 - 1.
// - Unpacked half spectrum, N + 2 floats: slots 2k and 2k+1 = bin k for
//   k = 0 .. N/2; slots 1 and N + 1 (the imaginary parts of bins 0 and N/2)
//   are 0 after unpacking. Every spectrum array therefore holds at least
//   N + 2 floats.
//
// All four routines are safe on the audio thread: they keep no state, own
// no memory, allocate nothing and use no sine tables (every call computes
// its twiddle factors afresh, from recurrences; under 3 KB of stack). Sizes
// must be powers of two and are not checked.
//
// ComplexFFT and RealFFT are the fast transforms (fft_kernels.h tells how):
// radix-4 SIMD kernels, AVX2 where the processor has it, SSE2 otherwise on
// x86, plain C++ elsewhere (simd/instruction_set.h), all giving the same bits
// on every build. Below
// 64 complex values they run the textbook transforms of fft_reference.h,
// which are also the yardstick the fast ones are tested against. Their error
// is about 2e-7 of the peak bin at every size (the textbook ones: 1e-6 at
// N = 4096, 2e-6 at 16384).
#pragma once

namespace kestrovan {

// Complex FFT of Count values in place (value m: real part in Data[2m],
// imaginary part in Data[2m+1]; 2*Count floats). The exponent's sign is
// Direction's: +1 forward as above, -1 for the inverse. Unscaled. Count is a
// power of two, at least 1; Count 1 leaves the data unchanged.
void ComplexFFT(float* Data, int Count, int Direction);

// Real FFT of N = 2*HalfSize samples in place. Direction 1: the N samples
// become the packed half spectrum. Any other Direction (pass -1): a packed
// half spectrum becomes HalfSize times the samples it came from. Reads and
// writes Data[0 .. N-1] only. HalfSize is a power of two, at least 1.
void RealFFT(float* Data, int HalfSize, int Direction);

// Packed to unpacked, for Size = N samples: Data[Size] receives bin N/2 from
// slot 1, and slots 1 and Size + 1 become 0. Data holds Size + 2 floats.
void UnpackSpectrum(float* Data, int Size);

// Unpacked to packed: slot 1 receives bin N/2 from Data[Size]. Whatever was
// in slots 1 and Size + 1 (imaginary parts of bins 0 and N/2) is dropped;
// slots Size and Size + 1 are left as they are and the inverse RealFFT does
// not read them.
void PackSpectrum(float* Data, int Size);

}  // namespace kestrovan
