// The fast spectral step against the plain reference path (SetReferencePath:
// libm per-bin helpers, textbook transforms) on a test mix: the same centre
// decisions, and the same output to within -90 dB.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "spectral_support.h"
#include "support/test_mix.h"

namespace kestrovan::test {
namespace {

std::unique_ptr<TKestrovan> Effect(unsigned rate, bool referencePath, bool centre, bool lifter, bool isolate) {
    auto effect = MakeEffect(rate);
    effect->SetParameter(kEnableCentre, centre ? 1.0f : 0.0f);
    effect->SetParameter(kEnableLifter, lifter ? 1.0f : 0.0f);
    effect->SetParameter(kMode, isolate ? 1.0f : 0.0f);
    effect->SetReferencePath(referencePath);
    return effect;
}

// Blocks of the mix through both spectral steps on the same spectra. The
// decisions may differ only where a phase distance lies within an ulp or two
// of its window's edge; with the lifter off the output bins are then the
// same bit for bit, except in such bins.
TEST(SpectralReferencePath, SameCentreDecisions) {
    for (unsigned rate : {44100u, 192000u}) {
        for (bool isolate : {false, true}) {
            SCOPED_TRACE(testing::Message() << rate << (isolate ? " Isolate" : " Remove"));
            auto fast = Effect(rate, false, true, false, isolate);
            auto plain = Effect(rate, true, true, false, isolate);
            const int n = fast->TransformSize();
            const std::vector<float> mix = TestMix(static_cast<std::size_t>(rate), rate);
            int decisions = 0;
            int flips = 0;
            int otherDifferences = 0;
            for (std::size_t start = 0; start + 2 * static_cast<std::size_t>(n) <= mix.size(); start += n) {
                StereoSpectrum a(n);
                for (int i = 0; i < n; ++i) {
                    const auto taper = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * 3.14159265358979 * i / n));
                    a.left[i] = taper * mix[start + 2 * i];
                    a.right[i] = taper * mix[start + 2 * i + 1];
                }
                RealFFT(a.left.data(), n / 2, 1);
                RealFFT(a.right.data(), n / 2, 1);
                StereoSpectrum b = a;
                a.Process(*fast);
                b.Process(*plain);
                for (int k = 1; k < n / 2; ++k) {
                    ++decisions;
                    const bool flipped = fast->BinIsCentre()[k] != plain->BinIsCentre()[k];
                    flips += flipped ? 1 : 0;
                    const bool same = a.left[2 * k] == b.left[2 * k] && a.left[2 * k + 1] == b.left[2 * k + 1] &&
                                      a.right[2 * k] == b.right[2 * k] && a.right[2 * k + 1] == b.right[2 * k + 1];
                    otherDifferences += !same && !flipped ? 1 : 0;
                }
                EXPECT_EQ(a.left[0], b.left[0]);
                EXPECT_EQ(a.right[1], b.right[1]);
            }
            EXPECT_GT(decisions, 40000);
            EXPECT_LE(flips, decisions / 10000) << "of " << decisions;
            EXPECT_EQ(otherDifferences, 0);
        }
    }
}

// The whole effect, host calls in and out, in every combination of the two
// methods and modes, at both ends of the range of transform sizes.
TEST(SpectralReferencePath, OutputWithin90DecibelsOfTheReference) {
    struct Case {
        bool centre, lifter;
    };
    for (unsigned rate : {44100u, 192000u}) {
        const std::vector<float> mix = TestMix(rate / 2, rate);
        for (const Case c : {Case{true, false}, Case{false, true}, Case{true, true}}) {
            for (bool isolate : {false, true}) {
                SCOPED_TRACE(testing::Message() << rate << (c.centre ? " centre" : "") << (c.lifter ? " lifter" : "")
                                                << (isolate ? " Isolate" : " Remove"));
                auto fast = Effect(rate, false, c.centre, c.lifter, isolate);
                auto plain = Effect(rate, true, c.centre, c.lifter, isolate);
                std::vector<float> x = mix;
                std::vector<float> y = mix;
                constexpr std::size_t kCall = 8192;
                for (std::size_t p = 0; p + 2 * kCall <= x.size(); p += 2 * kCall) {
                    fast->TransformInPlace(x.data() + p, static_cast<std::int32_t>(kCall));
                    plain->TransformInPlace(y.data() + p, static_cast<std::int32_t>(kCall));
                }
                double error = 0.0;
                double signal = 0.0;
                for (std::size_t i = 0; i < x.size(); ++i) {
                    const double d = static_cast<double>(x[i]) - y[i];
                    error += d * d;
                    signal += static_cast<double>(y[i]) * y[i];
                }
                ASSERT_GT(signal, 1.0);
                EXPECT_LT(10.0 * std::log10(error / signal), -90.0);
            }
        }
    }
}

}  // namespace
}  // namespace kestrovan::test
