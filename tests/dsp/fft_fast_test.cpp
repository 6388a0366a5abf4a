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
#include "support/exact_fft.h"
#include "support/guarded_buffer.h"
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

using test::Close;
using test::ExactComplexFFT;
using test::ExactRealForward;
using test::ExactRealInverse;
using test::Guarded;
using test::Peak;
using test::RandomSamples;

struct Transform {
    const char* name;
    bool real;
    int direction;
};

constexpr Transform kTransforms[] = {
    {"RealForward", true, 1}, {"RealInverse", true, -1},
    {"ComplexForward", false, 1}, {"ComplexInverse", false, -1}};

// Runs one transform on `input` (N floats) with the kernel or the reference.
std::vector<float> Apply(const Transform& t, const std::vector<float>& input, const simd::TInstructionSet* kernel,
                       bool* guardsIntact) {
    Guarded<float> data(input);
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

using KernelCase = std::tuple<simd::TInstructionSet, int>;  // kernel, log2 of N floats

std::string KernelCaseName(const testing::TestParamInfo<KernelCase>& info) {
    return simd::Name(std::get<0>(info.param)) + std::string("_N") +
           std::to_string(1 << std::get<1>(info.param));
}

class FastKernel : public testing::TestWithParam<KernelCase> {};

TEST_P(FastKernel, MatchesExactReferenceAndPortableKernel) {
    const simd::TInstructionSet kernel = std::get<0>(GetParam());
    if (!simd::Available(kernel)) GTEST_SKIP() << "kernel not available on this processor";
    const int n = 1 << std::get<1>(GetParam());
    const simd::TInstructionSet portable = simd::TInstructionSet::Portable;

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

        EXPECT_TRUE(Close(fast.data(), exact, peak, kFastTolerance));
        EXPECT_TRUE(Close(fast.data(), reference, peak, kReferenceTolerance));
        if (kernel != portable) {
            const std::vector<float> plain = Apply(t, input, &portable, &guards);
            EXPECT_EQ(std::memcmp(fast.data(), plain.data(), fast.size() * sizeof(float)), 0)
                << "differs from the portable kernel";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fft, FastKernel,
                         testing::Combine(testing::Values(simd::TInstructionSet::Portable, simd::TInstructionSet::Sse2,
                                                          simd::TInstructionSet::Avx2),
                                          testing::Range(1, 17)),
                         KernelCaseName);

}  // namespace
}  // namespace kestrovan
