// Every fast kernel against the textbook reference and against an exact
// transform (long double), for every power of two from 2 to 65536, forward
// and inverse, real and complex, on random data; and all kernels against
// each other bit for bit.
//
// Errors are measured relative to the peak magnitude of the exact result
// (the peak bin; for the inverse real transform, the peak sample). The fast
// kernels stay within about 2e-7 of exact at every size; the reference,
// whose twiddles come from one float recurrence along each whole stage,
// drifts to about 3e-6 at 65536, so fast and reference agree within 4e-6.
#include "dsp/fft.h"
#include "dsp/fft_reference.h"
#include "support/random_samples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace kestrovan {
namespace {

constexpr double kFastTolerance = 4e-7;       // fast kernel against exact
constexpr double kReferenceTolerance = 4e-6;  // fast kernel against reference

using Complex = std::complex<long double>;

using test::RandomSamples;

// Radix-2 FFT in long double with directly computed twiddles, exponent sign
// `sign`; close enough to exact for float results.
std::vector<Complex> ExactFFT(std::vector<Complex> a, int sign) {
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
            const Complex w(std::cos(angle), std::sin(angle));
            for (std::size_t i = k; i < n; i += len) {
                const Complex u = a[i];
                const Complex v = a[i + len / 2] * w;
                a[i] = u + v;
                a[i + len / 2] = u - v;
            }
        }
    }
    return a;
}

// The exact results in the float layouts of the transforms.
std::vector<long double> ExactComplexFFT(const std::vector<float>& data, int direction) {
    std::vector<Complex> a(data.size() / 2);
    for (std::size_t m = 0; m < a.size(); ++m) a[m] = Complex(data[2 * m], data[2 * m + 1]);
    a = ExactFFT(a, direction);
    std::vector<long double> out(data.size());
    for (std::size_t m = 0; m < a.size(); ++m) {
        out[2 * m] = a[m].real();
        out[2 * m + 1] = a[m].imag();
    }
    return out;
}

std::vector<long double> ExactRealForward(const std::vector<float>& samples) {
    const std::size_t n = samples.size();
    std::vector<Complex> a(n);
    for (std::size_t j = 0; j < n; ++j) a[j] = samples[j];
    a = ExactFFT(a, +1);
    std::vector<long double> packed(n);
    packed[0] = a[0].real();
    packed[1] = a[n / 2].real();
    for (std::size_t k = 1; k < n / 2; ++k) {
        packed[2 * k] = a[k].real();
        packed[2 * k + 1] = a[k].imag();
    }
    return packed;
}

// N/2 times the samples whose packed half spectrum is given.
std::vector<long double> ExactRealInverse(const std::vector<float>& packed) {
    const std::size_t n = packed.size();
    std::vector<Complex> a(n);
    a[0] = packed[0];
    a[n / 2] = packed[1];
    for (std::size_t k = 1; k < n / 2; ++k) {
        a[k] = Complex(packed[2 * k], packed[2 * k + 1]);
        a[n - k] = std::conj(a[k]);
    }
    a = ExactFFT(a, -1);
    std::vector<long double> samples(n);
    for (std::size_t j = 0; j < n; ++j) samples[j] = a[j].real() / 2;
    return samples;
}

// Peak magnitude of pairs (re, im); for real samples pass pairs = false.
long double Peak(const std::vector<long double>& v, bool pairs) {
    long double peak = 0;
    for (std::size_t i = 0; i < v.size(); i += pairs ? 2 : 1) {
        const long double im = pairs ? v[i + 1] : 0;
        peak = std::fmax(peak, std::sqrt(v[i] * v[i] + im * im));
    }
    return peak;
}

// Largest |actual - expected| / scale, NaN counting as infinite.
template <class T>
double MaxError(const float* actual, const std::vector<T>& expected, long double scale) {
    double worst = 0.0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        double e = static_cast<double>(std::fabs(actual[i] - static_cast<long double>(expected[i])) / scale);
        if (std::isnan(e)) e = INFINITY;
        worst = std::fmax(worst, e);
    }
    return worst;
}

// The data sits between guard markers, one float off the vector's alignment
// on each side, so overruns show and loads are unaligned.
class Guarded {
public:
    explicit Guarded(const std::vector<float>& values) : buffer_(values.size() + 2 * kGuard, kMarker) {
        std::copy(values.begin(), values.end(), buffer_.begin() + kGuard);
    }
    float* data() { return buffer_.data() + kGuard; }
    std::vector<float> values() const {
        return std::vector<float>(buffer_.begin() + kGuard, buffer_.end() - kGuard);
    }
    bool GuardsIntact() const {
        for (std::size_t i = 0; i < kGuard; ++i) {
            if (buffer_[i] != kMarker || buffer_[buffer_.size() - 1 - i] != kMarker) return false;
        }
        return true;
    }

private:
    static constexpr std::size_t kGuard = 3;
    static constexpr float kMarker = -12345.5f;
    std::vector<float> buffer_;
};

struct Transform {
    const char* name;
    bool real;
    int direction;
};

constexpr Transform kTransforms[] = {
    {"RealForward", true, 1}, {"RealInverse", true, -1},
    {"ComplexForward", false, 1}, {"ComplexInverse", false, -1}};

// Runs one transform on `input` (N floats) with the kernel or the reference.
std::vector<float> Apply(const Transform& t, const std::vector<float>& input, const FftKernel* kernel,
                       bool* guardsIntact) {
    Guarded data(input);
    const int n = static_cast<int>(input.size());
    if (t.real) {
        if (kernel != nullptr) {
            RealFFTWith(*kernel, data.data(), n / 2, t.direction);
        } else {
            ReferenceRealFFT(data.data(), n / 2, t.direction);
        }
    } else if (kernel != nullptr) {
        ComplexFFTWith(*kernel, data.data(), n / 2, t.direction);
    } else {
        ReferenceComplexFFT(data.data(), n / 2, t.direction);
    }
    *guardsIntact = data.GuardsIntact();
    return data.values();
}

using KernelCase = std::tuple<FftKernel, int>;  // kernel, log2 of N floats

std::string KernelCaseName(const testing::TestParamInfo<KernelCase>& info) {
    static const char* const names[] = {"Portable", "Sse2", "Avx"};
    return names[static_cast<int>(std::get<0>(info.param))] + std::string("_N") +
           std::to_string(1 << std::get<1>(info.param));
}

class FastKernel : public testing::TestWithParam<KernelCase> {};

TEST_P(FastKernel, MatchesExactReferenceAndPortableKernel) {
    const FftKernel kernel = std::get<0>(GetParam());
    if (!FftKernelAvailable(kernel)) GTEST_SKIP() << "kernel not available on this processor";
    const int n = 1 << std::get<1>(GetParam());
    const FftKernel portable = FftKernel::Portable;

    for (const Transform& t : kTransforms) {
        SCOPED_TRACE(t.name);
        // Random samples, a random packed spectrum (N/2 bins of about unit
        // size) or random complex values.
        const std::vector<float> input = RandomSamples(n, 1000u + static_cast<std::uint32_t>(n));
        const std::vector<long double> exact =
            t.real ? (t.direction == 1 ? ExactRealForward(input) : ExactRealInverse(input))
                   : ExactComplexFFT(input, t.direction);
        const long double peak = Peak(exact, !(t.real && t.direction != 1));

        bool guards = false;
        const std::vector<float> fast = Apply(t, input, &kernel, &guards);
        EXPECT_TRUE(guards) << "wrote outside its N floats";
        const std::vector<float> reference = Apply(t, input, nullptr, &guards);

        EXPECT_LE(MaxError(fast.data(), exact, peak), kFastTolerance);
        EXPECT_LE(MaxError(fast.data(), reference, peak), kReferenceTolerance);
        if (kernel != portable) {
            const std::vector<float> plain = Apply(t, input, &portable, &guards);
            EXPECT_EQ(std::memcmp(fast.data(), plain.data(), fast.size() * sizeof(float)), 0)
                << "differs from the portable kernel";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fft, FastKernel,
                         testing::Combine(testing::Values(FftKernel::Portable, FftKernel::Sse2,
                                                          FftKernel::Avx),
                                          testing::Range(1, 17)),
                         KernelCaseName);

}  // namespace
}  // namespace kestrovan
