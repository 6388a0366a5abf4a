// The filters with which the high-quality separator carries its low band at a
// reduced rate: Kaiser-windowed low-pass filters, and decimation and
// interpolation by an integer factor through them.
//
// Every filter here is linear-phase with an odd number of taps K, so it
// delays by (K - 1) / 2 samples of the rate it runs at. The loops run over
// outputs innermost, one phase of the factor at a time, so that they
// vectorise without reordering a sum: the results are the same on every
// instruction set.
#pragma once

namespace kestrovan {

// Taps of a low-pass filter, count odd: a sinc with its first zero at
// 1 / (2 cutoff) samples (cutoff in cycles per sample), under a Kaiser window
// of shape Beta, scaled so that the taps sum to Gain.
void DesignLowPass(float* taps, int count, double cutoff, double beta, double gain);

// The factors Decimate and Interpolate take: 8, 16 or 32, with filters of 8
// factor + 1 taps whose array holds zeros up to 9 factor (others do
// nothing).
//
// out[j] = sum over i of taps[i] x[j * factor + i], for j = 0 .. outCount - 1:
// x holds the taps' history (count - 1 samples) and then outCount * factor
// new ones. The taps are symmetric, so this is the filter's output at every
// factor-th sample, the newest sample of each dot product last.
void Decimate(const float* x, int outCount, int factor, const float* taps, int count, float* out);

// out[j] = sum over i of taps[i] x[j + i], for j = 0 .. outCount - 1 (x holds
// count - 1 samples of history and outCount new ones).
void FilterBlock(const float* x, int outCount, const float* taps, int count, float* out);

// The stream z zero-stuffed by Factor and filtered by taps (count = 8 factor
// + 1): z holds History =
// (count - 1) / factor samples of history and then zCount new ones; out gets
// zCount * factor samples, out[a factor + p] = sum over q of
// taps[p + q factor] z[History + a - q].
void Interpolate(const float* z, int zCount, int factor, const float* taps, int count, float* out);

}  // namespace kestrovan
