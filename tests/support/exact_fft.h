// The exact transform the FFT tests measure against, and the one way they
// report how far a result is from it.
//
// ExactFFT is a radix-2 FFT in long double with every twiddle computed
// directly: close enough to exact for float results at every size we test.
// The layout helpers give its results in the float layouts of fft.h.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstddef>
#include <utility>
#include <vector>

namespace kestrovan::test {

using ExactComplex = std::complex<long double>;

// The DFT of A with the exponent sign Sign (+1 forward, -1 inverse), unscaled.
inline std::vector<ExactComplex> ExactFFT(std::vector<ExactComplex> a, int sign) {
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1) j ^= bit;
        j |= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    const long double pi = 3.141592653589793238462643383279502884L;
    for (std::size_t len = 2; len <= n; len <<= 1) {
        for (std::size_t k = 0; k < len / 2; ++k) {
            const long double angle = sign * 2 * pi * static_cast<long double>(k) / len;
            const ExactComplex w(std::cos(angle), std::sin(angle));
            for (std::size_t i = k; i < n; i += len) {
                const ExactComplex u = a[i];
                const ExactComplex v = a[i + len / 2] * w;
                a[i] = u + v;
                a[i + len / 2] = u - v;
            }
        }
    }
    return a;
}

// ComplexFFT's result for interleaved DATA (2 floats a value).
inline std::vector<long double> ExactComplexFFT(const std::vector<float>& data, int direction) {
    std::vector<ExactComplex> a(data.size() / 2);
    for (std::size_t m = 0; m < a.size(); ++m) a[m] = ExactComplex(data[2 * m], data[2 * m + 1]);
    a = ExactFFT(a, direction);
    std::vector<long double> out(data.size());
    for (std::size_t m = 0; m < a.size(); ++m) {
        out[2 * m] = a[m].real();
        out[2 * m + 1] = a[m].imag();
    }
    return out;
}

// All N bins of N real samples (forward, positive exponent).
inline std::vector<ExactComplex> ExactBinsOfSamples(const std::vector<float>& samples) {
    std::vector<ExactComplex> a(samples.size());
    for (std::size_t j = 0; j < samples.size(); ++j) a[j] = samples[j];
    return ExactFFT(a, +1);
}

// The forward RealFFT's packed half spectrum of N real samples.
inline std::vector<long double> ExactRealForward(const std::vector<float>& samples) {
    const std::size_t n = samples.size();
    const std::vector<ExactComplex> a = ExactBinsOfSamples(samples);
    std::vector<long double> packed(n);
    packed[0] = a[0].real();
    packed[1] = a[n / 2].real();
    for (std::size_t k = 1; k < n / 2; ++k) {
        packed[2 * k] = a[k].real();
        packed[2 * k + 1] = a[k].imag();
    }
    return packed;
}

// The inverse RealFFT's result: N/2 times the samples whose packed half
// spectrum is given.
inline std::vector<long double> ExactRealInverse(const std::vector<float>& packed) {
    const std::size_t n = packed.size();
    std::vector<ExactComplex> a(n);
    a[0] = packed[0];
    a[n / 2] = packed[1];
    for (std::size_t k = 1; k < n / 2; ++k) {
        a[k] = ExactComplex(packed[2 * k], packed[2 * k + 1]);
        a[n - k] = std::conj(a[k]);
    }
    a = ExactFFT(a, -1);
    std::vector<long double> samples(n);
    for (std::size_t j = 0; j < n; ++j) samples[j] = a[j].real() / 2;
    return samples;
}

// The largest magnitude: of (re, im) pairs, or of single values when Pairs
// is false.
template <class T>
long double Peak(const std::vector<T>& v, bool pairs) {
    long double peak = 0;
    for (std::size_t i = 0; i < v.size(); i += pairs ? 2 : 1) {
        const long double re = v[i];
        const long double im = pairs ? static_cast<long double>(v[i + 1]) : 0;
        peak = std::fmax(peak, std::sqrt(re * re + im * im));
    }
    return peak;
}

inline long double Peak(const std::vector<ExactComplex>& bins) {
    long double peak = 0;
    for (const ExactComplex& b : bins) peak = std::fmax(peak, std::abs(b));
    return peak;
}

// Every |actual - expected| / scale within Tolerance. A failure names the
// largest error and the first slot beyond the tolerance, with both values;
// NaN counts as beyond.
template <class T>
testing::AssertionResult Close(const float* actual, const std::vector<T>& expected, long double scale,
                               double tolerance) {
    double maxError = 0.0;
    std::size_t maxSlot = 0;
    std::size_t firstBad = expected.size();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        double e = static_cast<double>(std::fabs(actual[i] - static_cast<long double>(expected[i])) / scale);
        if (std::isnan(e)) e = INFINITY;
        if (e > maxError) {
            maxError = e;
            maxSlot = i;
        }
        if (e > tolerance && firstBad == expected.size()) firstBad = i;
    }
    if (firstBad == expected.size()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "relative error " << maxError << " at slot " << maxSlot << " (tolerance "
                                       << tolerance << "); first beyond tolerance: slot " << firstBad << " = "
                                       << actual[firstBad] << " instead of "
                                       << static_cast<double>(expected[firstBad]);
}

}  // namespace kestrovan::test
