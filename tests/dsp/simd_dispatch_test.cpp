// The instruction set the dispatch chooses, asked of the processor here
// independently, and the results of the chosen kernels through the entry
// points the effect calls (RealFFT, ComplexFFT, fastmath::Kernels()) bit for
// bit against the portable kernels. Runs natively and, in the 32-bit DLL's
// build, under Wine: both builds may run every set the processor has.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <cstring>
#include <vector>

#include "dsp/fast_math.h"
#include "dsp/fft.h"
#include "dsp/fft_reference.h"
#include "dsp/random.h"
#include "dsp/simd/instruction_set.h"
#include "dsp/simd/kernel_table.h"
#include "support/random_samples.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace kestrovan::test {
namespace {

using simd::TInstructionSet;

// AVX2 as the processor reports it, and the system's saving of the 256-bit
// registers (XCR0 bits 1 and 2), without the compiler's runtime.
bool ProcessorAndSystemHaveAvx2() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0) return false;
    const bool osxsave = (c & (1u << 27)) != 0;
    const bool avx = (c & (1u << 28)) != 0;
    if (!osxsave || !avx) return false;
    unsigned xcr0 = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(xcr0), "=d"(high) : "c"(0));
    if ((xcr0 & 0x6u) != 0x6u) return false;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
    return (b & (1u << 5)) != 0;
#else
    return false;
#endif
}

TEST(SimdDispatch, ChoosesTheWidestSetOfThisProcessor) {
    TInstructionSet expected = TInstructionSet::Portable;
#if defined(__SSE2__)
    expected = TInstructionSet::Sse2;
#endif
#if !defined(KESTROVAN_NO_AVX2) && (defined(__x86_64__) || defined(__i386__))
    if (ProcessorAndSystemHaveAvx2()) expected = TInstructionSet::Avx2;
#endif
    EXPECT_STREQ(simd::Name(simd::Best()), simd::Name(expected));
    EXPECT_EQ(simd::KernelTable().set, simd::Best());
    EXPECT_TRUE(simd::Available(simd::Best()));
    RecordProperty("instruction_set", simd::Name(simd::Best()));
}

// Through the entry points the effect uses, whatever set they chose.
TEST(SimdDispatch, TheChosenTransformsGiveThePortableBits) {
    for (int n : {128, 4096, 16384}) {
        const std::vector<float> samples = RandomSamples(n, 77u + static_cast<std::uint32_t>(n));
        for (int direction : {1, -1}) {
            std::vector<float> chosen = samples;
            std::vector<float> portable = samples;
            RealFFT(chosen.data(), n / 2, direction);
            RealFFTWith(TInstructionSet::Portable, portable.data(), n / 2, direction);
            EXPECT_EQ(std::memcmp(chosen.data(), portable.data(), chosen.size() * sizeof(float)), 0)
                << "RealFFT, N " << n << ", direction " << direction;
            chosen = samples;
            portable = samples;
            ComplexFFT(chosen.data(), n / 2, direction);
            ComplexFFTWith(TInstructionSet::Portable, portable.data(), n / 2, direction);
            EXPECT_EQ(std::memcmp(chosen.data(), portable.data(), chosen.size() * sizeof(float)), 0)
                << "ComplexFFT, N " << n << ", direction " << direction;
        }
    }
}

TEST(SimdDispatch, TheChosenPerBinKernelsGiveThePortableBits) {
    const int bins = 2049;
    const fastmath::TKernels& chosen = fastmath::Kernels();
    const fastmath::TKernels& portable = fastmath::Kernels(TInstructionSet::Portable);
    const std::vector<float> left = RandomSamples(2 * bins, 5u);
    const std::vector<float> right = RandomSamples(2 * bins, 6u);
    const std::vector<float> weights = RandomSamples(bins, 7u);

    std::vector<float> a(bins), b(bins);
    chosen.binPhase(left.data(), right.data(), a.data(), bins);
    portable.binPhase(left.data(), right.data(), b.data(), bins);
    EXPECT_EQ(a, b) << "binPhase";

    // The log-polar round trip, silent bins (and their random floor) included.
    std::vector<float> x = left;
    std::vector<float> y = left;
    for (int k = 0; k < bins; k += 7) x[2 * k] = x[2 * k + 1] = y[2 * k] = y[2 * k + 1] = 0.0f;
    TRandom r1;
    TRandom r2;
    chosen.rectToLogPolar(x.data(), bins, r1);
    portable.rectToLogPolar(y.data(), bins, r2);
    EXPECT_EQ(std::memcmp(x.data(), y.data(), x.size() * sizeof(float)), 0) << "rectToLogPolar";
    chosen.logPolarToRect(x.data(), bins);
    portable.logPolarToRect(y.data(), bins);
    EXPECT_EQ(std::memcmp(x.data(), y.data(), x.size() * sizeof(float)), 0) << "logPolarToRect";

    const fastmath::TCentreSettings settings{false, 0.3f, 0.5f};
    std::unique_ptr<bool[]> centreA(new bool[bins]);
    std::unique_ptr<bool[]> centreB(new bool[bins]);
    std::vector<float> gainA(2 * bins), gainB(2 * bins);
    chosen.centreAnalysis(left.data(), right.data(), weights.data(), weights.data(), bins, settings,
                          centreA.get(), gainA.data(), gainA.data() + bins);
    portable.centreAnalysis(left.data(), right.data(), weights.data(), weights.data(), bins, settings,
                            centreB.get(), gainB.data(), gainB.data() + bins);
    EXPECT_TRUE(std::equal(centreA.get(), centreA.get() + bins, centreB.get())) << "centreAnalysis decisions";
    EXPECT_EQ(std::memcmp(gainA.data(), gainB.data(), gainA.size() * sizeof(float)), 0) << "centreAnalysis gains";
}

}  // namespace
}  // namespace kestrovan::test
