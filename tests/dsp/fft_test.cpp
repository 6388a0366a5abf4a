// The transforms the effect calls against the exact DFT (long double), on analytic
// signals and in round trips: this pins the sign, the packing and the
// scaling. Errors are measured relative to the peak bin magnitude of the
// exact result (for round trips: to the peak sample, 1); the tolerances would
// pass even the textbook transform, with room to spare (fft_fast_test.cpp
// holds the fast kernels to tighter ones).
#include "dsp/fft.h"
#include "support/exact_fft.h"
#include "support/random_samples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace kestrovan {
namespace {

constexpr double kPi = 3.14159265358979323846;

using test::RandomSamples;

using test::Close;
using test::ExactBinsOfSamples;
using test::ExactComplexFFT;
using test::ExactRealForward;
using test::Peak;

// The packed half spectrum of real samples from the exact DFT, and the peak
// bin magnitude.
struct RealReference {
    std::vector<long double> packed;
    long double peak;
};

RealReference ExactRealFFT(const std::vector<float>& x) { return {ExactRealForward(x), Peak(ExactBinsOfSamples(x))}; }

// --- RealFFT forward against the DFT: pins the sign and the packing -------

struct SizeCase {
    int n;
    double tolerance;
};

std::string SizeName(const testing::TestParamInfo<SizeCase>& info) {
    return "N" + std::to_string(info.param.n);
}

class RealForward : public testing::TestWithParam<SizeCase> {};

TEST_P(RealForward, MatchesPositiveExponentDFT) {
    const int n = GetParam().n;
    const std::vector<float> x = RandomSamples(n, 7u + static_cast<std::uint32_t>(n));
    const RealReference expected = ExactRealFFT(x);

    std::vector<float> data = x;
    RealFFT(data.data(), n / 2, 1);
    EXPECT_TRUE(Close(data.data(), expected.packed, expected.peak, GetParam().tolerance));
}

INSTANTIATE_TEST_SUITE_P(Fft, RealForward,
                         testing::Values(SizeCase{2, 1e-6}, SizeCase{4, 1e-6}, SizeCase{8, 1e-6},
                                         SizeCase{64, 1e-6}, SizeCase{4096, 3e-6}),
                         SizeName);

// --- RealFFT forward on analytic signals at the system's block sizes -------

enum class Signal { Constant, OneCycleSine, Alternating };

using SignalCase = std::tuple<Signal, int>;

std::string SignalName(const testing::TestParamInfo<SignalCase>& info) {
    static const char* const names[] = {"Constant", "OneCycleSine", "Alternating"};
    return names[static_cast<int>(std::get<0>(info.param))] + std::string("N") +
           std::to_string(std::get<1>(info.param));
}

class RealAnalytic : public testing::TestWithParam<SignalCase> {};

TEST_P(RealAnalytic, LandsInItsSlot) {
    const auto [signal, n] = GetParam();
    constexpr float kLevel = 0.75f;
    std::vector<float> data(static_cast<std::size_t>(n));
    std::vector<double> expected(static_cast<std::size_t>(n), 0.0);
    double peak = 0.0;
    switch (signal) {
        case Signal::Constant:  // all in bin 0: slot 0 = N * c
            for (float& s : data) s = kLevel;
            peak = expected[0] = n * static_cast<double>(kLevel);
            break;
        case Signal::OneCycleSine:  // bin 1 = (0, +N/2) with the positive exponent
            for (int j = 0; j < n; ++j) data[j] = static_cast<float>(std::sin(2.0 * kPi * j / n));
            peak = expected[3] = n / 2.0;
            break;
        case Signal::Alternating:  // all in bin N/2: slot 1 = N
            for (int j = 0; j < n; ++j) data[j] = (j % 2 == 0) ? 1.0f : -1.0f;
            peak = expected[1] = n;
            break;
    }
    RealFFT(data.data(), n / 2, 1);
    EXPECT_TRUE(Close(data.data(), expected, peak, 4e-6));
}

INSTANTIATE_TEST_SUITE_P(
    Fft, RealAnalytic,
    testing::Combine(testing::Values(Signal::Constant, Signal::OneCycleSine, Signal::Alternating),
                     testing::Values(4096, 8192, 16384)),
    SignalName);

// --- Forward then inverse returns N/2 times the samples --------------------

class RealRoundTrip : public testing::TestWithParam<SizeCase> {};

TEST_P(RealRoundTrip, ReturnsHalfSizeTimesTheSamples) {
    const int n = GetParam().n;
    const std::vector<float> x = RandomSamples(n, 99u + static_cast<std::uint32_t>(n));
    // Two spare slots with markers: the transforms touch only slots 0 .. N-1.
    constexpr float kMarker = 12345.5f;
    std::vector<float> data = x;
    data.push_back(kMarker);
    data.push_back(-kMarker);

    RealFFT(data.data(), n / 2, 1);
    RealFFT(data.data(), n / 2, -1);

    std::vector<double> expected(x.begin(), x.end());
    for (double& e : expected) e *= n / 2;
    EXPECT_TRUE(Close(data.data(), expected, n / 2.0, GetParam().tolerance));
    EXPECT_EQ(data[n], kMarker);
    EXPECT_EQ(data[n + 1], -kMarker);
}

INSTANTIATE_TEST_SUITE_P(Fft, RealRoundTrip,
                         testing::Values(SizeCase{2, 1e-6}, SizeCase{4, 1e-6}, SizeCase{8, 1e-6},
                                         SizeCase{4096, 5e-6}, SizeCase{8192, 6e-6},
                                         SizeCase{16384, 8e-6}),
                         SizeName);

// --- ComplexFFT against the DFT, both signs --------------------------------

struct ComplexCase {
    int count;
    int direction;
    double tolerance;
};

std::string ComplexName(const testing::TestParamInfo<ComplexCase>& info) {
    return "Count" + std::to_string(info.param.count) +
           (info.param.direction > 0 ? "Forward" : "Inverse");
}

class Complex : public testing::TestWithParam<ComplexCase> {};

TEST_P(Complex, MatchesDFTWithDirectionAsExponentSign) {
    const ComplexCase& p = GetParam();
    std::vector<float> data = RandomSamples(2 * p.count, 31u + static_cast<std::uint32_t>(p.count));
    const std::vector<long double> expected = ExactComplexFFT(data, p.direction);

    ComplexFFT(data.data(), p.count, p.direction);
    EXPECT_TRUE(Close(data.data(), expected, Peak(expected, true), p.tolerance));
}

INSTANTIATE_TEST_SUITE_P(
    Fft, Complex,
    testing::Values(ComplexCase{1, +1, 0.0}, ComplexCase{1, -1, 0.0},  // unchanged
                    ComplexCase{2, +1, 1e-6}, ComplexCase{2, -1, 1e-6},
                    ComplexCase{8, +1, 1e-6}, ComplexCase{8, -1, 1e-6},
                    ComplexCase{64, +1, 1e-6}, ComplexCase{64, -1, 1e-6},
                    ComplexCase{1024, +1, 3e-6}, ComplexCase{1024, -1, 3e-6}),
    ComplexName);

// --- UnpackSpectrum and PackSpectrum ---------------------------------------

std::string PackingName(const testing::TestParamInfo<int>& info) {
    return "N" + std::to_string(info.param);
}

class Packing : public testing::TestWithParam<int> {};

TEST_P(Packing, UnpackMovesBinHalfNAndPackRestores) {
    const int n = GetParam();
    // Distinct values in a packed spectrum of N slots, two spare slots after.
    std::vector<float> packed(static_cast<std::size_t>(n) + 2);
    for (int i = 0; i < n + 2; ++i) packed[i] = static_cast<float>(i + 1);
    std::vector<float> data = packed;

    UnpackSpectrum(data.data(), n);
    EXPECT_EQ(data[0], packed[0]);  // bin 0, real
    EXPECT_EQ(data[1], 0.0f);       // bin 0, imaginary
    for (int i = 2; i < n; ++i) ASSERT_EQ(data[i], packed[i]) << "slot " << i;
    EXPECT_EQ(data[n], packed[1]);  // bin N/2, real
    EXPECT_EQ(data[n + 1], 0.0f);   // bin N/2, imaginary

    // Imaginary parts of bins 0 and N/2 written while unpacked are dropped.
    data[1] = -7.0f;
    data[n + 1] = -8.0f;
    PackSpectrum(data.data(), n);
    for (int i = 0; i < n; ++i) ASSERT_EQ(data[i], packed[i]) << "slot " << i;
}

INSTANTIATE_TEST_SUITE_P(Fft, Packing, testing::Values(2, 8, 4096), PackingName);

}  // namespace
}  // namespace kestrovan
