// The vectorised per-bin kernels against the plain helpers they stand for,
// over sweeps of the whole float range, for every kernel this processor and
// build can run; and every kernel against the portable one, bit for bit.
//
// Bounds (measured exhaustively where one argument suffices, on samples of
// both arguments otherwise; the tests allow what was measured):
//   BinPhase, PolarAngle      2 ulp (96% exact on the whole axis x = +-1)
//   PhaseDistance             1 ulp
//   0.5 ln p                  1 ulp (all positive floats)
//   e^m (LogPolarToRect at angle 0)             1 ulp (all floats)
//   cos, sin (LogPolarToRect at m = 0)          2^-24 absolute (all floats),
//                                               2 ulp where above 0.01
//   LogPolarToRect            3 ulp, or 2^-23 e^m absolute for a part near
//                             a zero of the cosine or sine
#include "dsp/fast_math.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "spectral_support.h"

namespace kestrovan::simd {
// Kernel names in the test output.
void PrintTo(TInstructionSet set, std::ostream* out) { *out << Name(set); }
}  // namespace kestrovan::simd

namespace kestrovan::test {
namespace {

using TKernel = simd::TInstructionSet;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

float FromBits(std::uint32_t u) {
    float x;
    std::memcpy(&x, &u, sizeof x);
    return x;
}

// Distance in representable floats (+0 and -0 are one); NaN is at distance 0
// from NaN and very far from anything else.
std::int64_t Ulps(float a, float b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) ? 0 : std::int64_t{1} << 40;
    auto order = [](float x) {
        std::int32_t i;
        std::memcpy(&i, &x, sizeof i);
        return i >= 0 ? std::int64_t{i} : std::int64_t{INT32_MIN} - i;
    };
    return std::llabs(order(a) - order(b));
}

// Every float (all bit patterns) with a step of about 16400, plus the
// boundaries: zeros, the smallest subnormal and normal, 1, the largest,
// infinities and NaN.
std::vector<float> FloatSweep() {
    std::vector<float> v;
    for (std::uint64_t u = 0; u < 0x100000000ull; u += 16411) v.push_back(FromBits(static_cast<std::uint32_t>(u)));
    for (float x : {0.0f, 1e-45f, 1.17549435e-38f, 1.0f, 3.40282347e38f, kInf, kNaN}) {
        v.push_back(x);
        v.push_back(-x);
    }
    return v;
}

class FastMathKernel : public testing::TestWithParam<TKernel> {
protected:
    void SetUp() override {
        if (!simd::Available(GetParam())) GTEST_SKIP() << "kernel not available here";
    }
    const fastmath::TKernels& K() const { return fastmath::Kernels(GetParam()); }
};

// The worst case of a comparison, for the failure message.
struct Worst {
    std::int64_t ulps = 0;
    float a = 0.0f;
    float b = 0.0f;
    void Note(std::int64_t e, float x, float y) {
        if (e > ulps) {
            ulps = e;
            a = x;
            b = y;
        }
    }
};

TEST_P(FastMathKernel, AnglesWithinTwoUlps) {
    std::vector<float> x;
    std::vector<float> y;
    // Whole axis of y against x on both sides (every 8th value of the sweep
    // against the others: on the axis, near it, far out, not a number).
    const std::vector<float> sweep = FloatSweep();
    for (float side : {1.0f, -1.0f, 0.0f, -0.0f, 1e-21f, -1e-21f, 3e38f, kInf, -kInf, kNaN}) {
        const size_t step = std::fabs(side) == 1.0f ? 1 : 8;
        for (size_t i = 0; i < sweep.size(); i += step) {
            x.push_back(side);
            y.push_back(sweep[i]);
        }
    }
    // Pairs of any size, and pairs of nearly the same size.
    std::mt19937 random(7);
    for (int i = 0; i < 200000; ++i) {
        const float a = FromBits(static_cast<std::uint32_t>(random()));
        float b = FromBits(static_cast<std::uint32_t>(random()));
        if (i % 2 == 1)
            b = a * std::ldexp(1.0f + static_cast<float>(random() % 1000) * 1e-3f, static_cast<int>(random() % 9) - 4);
        x.push_back(a);
        y.push_back(i % 4 == 3 ? -b : b);
    }
    const int n = static_cast<int>(x.size());
    std::vector<float> polar(x.size());
    std::vector<float> bin(x.size());
    K().polarAngle(x.data(), y.data(), polar.data(), n);
    K().binPhase(x.data(), y.data(), bin.data(), n);
    Worst worstPolar;
    Worst worstBin;
    for (int i = 0; i < n; ++i) {
        worstPolar.Note(Ulps(polar[i], PolarAngle(x[i], y[i])), x[i], y[i]);
        worstBin.Note(Ulps(bin[i], BinPhase(x[i], y[i])), x[i], y[i]);
    }
    EXPECT_LE(worstPolar.ulps, 2) << "PolarAngle(" << worstPolar.a << ", " << worstPolar.b << ")";
    EXPECT_LE(worstBin.ulps, 2) << "BinPhase(" << worstBin.a << ", " << worstBin.b << ")";
}

TEST_P(FastMathKernel, PhaseDistanceWithinAnUlp) {
    std::vector<float> a;
    std::vector<float> b;
    std::mt19937 random(11);
    std::uniform_real_distribution<float> angle(-3.14159274f, 3.14159274f);
    for (int i = 0; i < 200000; ++i) {
        float p = angle(random);
        float q = angle(random);
        if (i % 8 == 1) q = p + std::ldexp(1.0f, -static_cast<int>(random() % 30));  // nearly equal
        if (i % 8 == 2) q = p - 3.14159274f;                                         // about pi apart
        if (i % 8 == 3) p *= 20.0f;                                                  // beyond 2 pi: the plain fold
        if (i % 64 == 4) p = FromBits(static_cast<std::uint32_t>(random()));
        a.push_back(p);
        b.push_back(q);
    }
    for (float bad : {kInf, -kInf, kNaN, 3e38f}) {
        a.push_back(bad);
        b.push_back(0.5f);
        a.push_back(-0.5f);
        b.push_back(bad);
    }
    const int n = static_cast<int>(a.size());
    std::vector<float> out(a.size());
    K().phaseDistance(a.data(), b.data(), out.data(), n);
    Worst worst;
    for (int i = 0; i < n; ++i) worst.Note(Ulps(out[i], PhaseDistance(a[i], b[i])), a[i], b[i]);
    EXPECT_LE(worst.ulps, 1) << "PhaseDistance(" << worst.a << ", " << worst.b << ")";
}

TEST_P(FastMathKernel, HalfLogWithinAnUlp) {
    const std::vector<float> p = FloatSweep();  // negatives give NaN, as ln does
    std::vector<float> out(p.size());
    K().halfLog(p.data(), out.data(), static_cast<int>(p.size()));
    Worst worst;
    for (size_t i = 0; i < p.size(); ++i) {
        worst.Note(Ulps(out[i], static_cast<float>(std::log(static_cast<double>(p[i])) * 0.5)), p[i], 0.0f);
    }
    EXPECT_LE(worst.ulps, 1) << "0.5 ln " << worst.a;
    const float zero = 0.0f;
    K().halfLog(&zero, out.data(), 1);
    EXPECT_EQ(out[0], -kInf);
}

// Runs the kernel's LogPolarToRect on (m, phi) pairs and returns the bins.
std::vector<float> Rect(const fastmath::TKernels& k, const std::vector<float>& m, const std::vector<float>& phi) {
    std::vector<float> bins(2 * m.size());
    for (size_t i = 0; i < m.size(); ++i) {
        bins[2 * i] = m[i];
        bins[2 * i + 1] = phi[i];
    }
    k.logPolarToRect(bins.data(), static_cast<int>(m.size()));
    return bins;
}

TEST_P(FastMathKernel, ExponentialSineAndCosine) {
    const std::vector<float> sweep = FloatSweep();
    const std::vector<float> zeros(sweep.size(), 0.0f);

    // e^m alone (angle 0): every m, overflow to infinity and underflow to 0.
    std::vector<float> bins = Rect(K(), sweep, zeros);
    Worst worstExp;
    for (size_t i = 0; i < sweep.size(); ++i) {
        float re = sweep[i];
        float im = 0.0f;
        LogPolarToRect(re, im);
        worstExp.Note(Ulps(bins[2 * i], re), sweep[i], 0.0f);
        ASSERT_EQ(Ulps(bins[2 * i + 1], im), 0) << sweep[i];
    }
    EXPECT_LE(worstExp.ulps, 1) << "exp " << worstExp.a;

    // cos and sin alone (m = 0): every angle; beyond +-8192, infinite or NaN
    // the plain form answers.
    bins = Rect(K(), zeros, sweep);
    double worstAbs = 0.0;
    float worstAngle = 0.0f;
    for (size_t i = 0; i < sweep.size(); ++i) {
        float re = 0.0f;
        float im = sweep[i];
        LogPolarToRect(re, im);
        for (const auto& [fast, plain] : {std::pair{bins[2 * i], re}, std::pair{bins[2 * i + 1], im}}) {
            if (std::isnan(plain)) {
                ASSERT_TRUE(std::isnan(fast)) << sweep[i];
                continue;
            }
            const double e = std::fabs(static_cast<double>(fast) - plain);
            if (e > worstAbs) {
                worstAbs = e;
                worstAngle = sweep[i];
            }
        }
    }
    EXPECT_LE(worstAbs, 0x1p-24) << "angle " << worstAngle;

    // Both at once, over the ranges of log magnitudes and angles that the
    // lifter meets and beyond.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> logMagnitude(-120.0f, 120.0f);
    std::uniform_real_distribution<float> angle(-60.0f, 60.0f);
    std::vector<float> m(200000);
    std::vector<float> phi(m.size());
    for (size_t i = 0; i < m.size(); ++i) {
        m[i] = logMagnitude(random);
        phi[i] = angle(random);
    }
    for (float bad : {kInf, -kInf, kNaN}) {
        m.insert(m.end(), {bad, 1.0f, bad});
        phi.insert(phi.end(), {1.0f, bad, bad});
    }
    bins = Rect(K(), m, phi);
    Worst worst;
    for (size_t i = 0; i < m.size(); ++i) {
        float re = m[i];
        float im = phi[i];
        LogPolarToRect(re, im);
        const double size = std::exp(static_cast<double>(m[i]));
        for (const auto& [fast, plain] : {std::pair{bins[2 * i], re}, std::pair{bins[2 * i + 1], im}}) {
            const bool nearZero = std::isfinite(plain) && std::isfinite(fast) &&
                                  std::fabs(static_cast<double>(fast) - plain) <= size * 0x1p-23;
            worst.Note(nearZero ? 0 : Ulps(fast, plain), m[i], phi[i]);
        }
    }
    EXPECT_LE(worst.ulps, 3) << "LogPolarToRect(" << worst.a << ", " << worst.b << ")";
}

// Log magnitude and angle of whole bins, with the floor of silent bins
// drawn from the same sequence as the plain form draws it.
TEST_P(FastMathKernel, RectToLogPolarDrawsTheSameFloors) {
    std::mt19937 random(3);
    std::normal_distribution<float> value(0.0f, 1.0f);
    constexpr int kCount = 1003;  // not a whole number of vectors
    std::vector<float> bins(2 * kCount);
    for (int i = 0; i < kCount; ++i) {
        const float size = i % 5 == 0 ? 1e-5f : (i % 7 == 0 ? 0.0f : 1.0f);  // silent: power below 1e-9
        bins[2 * i] = size * value(random);
        bins[2 * i + 1] = size * value(random);
    }
    bins[20] = 3.1622776e-5f;  // power 1e-9 to float rounding: the edge of the floor
    bins[21] = 0.0f;
    bins[40] = kNaN;
    bins[43] = kInf;

    auto effect = MakeEffect(44100);
    std::vector<float> plain = bins;
    for (int i = 0; i < kCount; ++i) effect->RectToLogPolar(plain[2 * i], plain[2 * i + 1]);
    TRandom generator;
    K().rectToLogPolar(bins.data(), kCount, generator);

    Worst worstLog;
    Worst worstAngle;
    for (int i = 0; i < kCount; ++i) {
        worstLog.Note(Ulps(bins[2 * i], plain[2 * i]), static_cast<float>(i), 0.0f);
        worstAngle.Note(Ulps(bins[2 * i + 1], plain[2 * i + 1]), static_cast<float>(i), 0.0f);
    }
    EXPECT_LE(worstLog.ulps, 1) << "bin " << worstLog.a;
    EXPECT_LE(worstAngle.ulps, 2) << "bin " << worstAngle.a;
    // Both generators are at the same place: as many draws, no more.
    float re = 0.0f;
    float im = 0.0f;
    effect->RectToLogPolar(re, im);
    EXPECT_EQ(re, static_cast<float>(std::log(static_cast<double>(SilentBinPower(generator.Next()))) * 0.5));
}

// The vector kernels against the portable one, on data like the effect's.
class VectorKernel : public FastMathKernel {};

// Random data, a count that is no whole number of vectors, every entry
// point: the kernel's bits are the portable kernel's; and a run over many
// elements gives what runs over one element give (the padded rest). The
// sweep over lengths and offsets in tests/dsp/fast_math_lengths_test.cpp
// holds every kernel, the portable one too, to the same.
TEST_P(VectorKernel, SameBitsAsThePortableKernel) {
    const fastmath::TKernels& portable = fastmath::Kernels(TKernel::Portable);
    constexpr int kCount = 517;
    std::mt19937 random(9);
    std::normal_distribution<float> value(0.0f, 2.0f);
    auto data = [&](int count) {
        std::vector<float> v(static_cast<size_t>(count));
        for (float& x : v) x = value(random);
        return v;
    };
    const std::vector<float> a = data(2 * kCount);
    const std::vector<float> b = data(2 * kCount);
    std::vector<float> weight = data(kCount);
    for (float& w : weight) w = std::fabs(w) / 4.0f;

    using Pair = void (*)(const float*, const float*, float*, int);
    const std::pair<Pair, Pair> pairs[] = {{K().binPhase, portable.binPhase},
                                           {K().polarAngle, portable.polarAngle},
                                           {K().phaseDistance, portable.phaseDistance}};
    for (const auto& [fast, plain] : pairs) {
        std::vector<float> x(kCount);
        std::vector<float> y(kCount);
        fast(a.data(), b.data(), x.data(), kCount);
        plain(a.data(), b.data(), y.data(), kCount);
        EXPECT_EQ(x, y);
        for (int i = 0; i < kCount; ++i) fast(&a[i], &b[i], &y[i], 1);
        EXPECT_EQ(x, y);
    }
    {
        std::vector<float> x(kCount);
        std::vector<float> y(kCount);
        K().halfLog(b.data(), x.data(), kCount);  // half of them negative: NaN
        portable.halfLog(b.data(), y.data(), kCount);
        for (int i = 0; i < kCount; ++i) ASSERT_EQ(Ulps(x[i], y[i]), 0) << i;
    }
    {
        std::vector<float> x = a;
        std::vector<float> y = a;
        TRandom r1;
        TRandom r2;
        K().rectToLogPolar(x.data(), kCount, r1);
        portable.rectToLogPolar(y.data(), kCount, r2);
        EXPECT_EQ(x, y);
        x = a;
        y = a;
        K().logPolarToRect(x.data(), kCount);
        for (int i = 0; i < kCount; ++i) portable.logPolarToRect(&y[2 * i], 1);
        EXPECT_EQ(x, y);
    }
    for (bool isolate : {false, true}) {
        const fastmath::TCentreSettings settings{isolate, 0.3f, 0.5f};
        bool c1[kCount];
        bool c2[kCount];
        std::vector<float> g1(2 * kCount);
        std::vector<float> g2(2 * kCount);
        K().centreAnalysis(a.data(), b.data(), weight.data(), weight.data(), kCount, settings, c1, g1.data(),
                           g1.data() + kCount);
        portable.centreAnalysis(a.data(), b.data(), weight.data(), weight.data(), kCount, settings, c2, g2.data(),
                                g2.data() + kCount);
        EXPECT_TRUE(std::equal(c1, c1 + kCount, c2));
        for (int i = 0; i < kCount; ++i) {
            if (!c1[i]) continue;  // the gains of other bins mean nothing
            ASSERT_EQ(g1[i], g2[i]) << i;
            ASSERT_EQ(g1[kCount + i], g2[kCount + i]) << i;
        }
        std::vector<float> l1 = a;
        std::vector<float> r1 = b;
        std::vector<float> l2 = a;
        std::vector<float> r2 = b;
        K().centreApply(l1.data(), r1.data(), c1, g1.data(), g1.data() + kCount, kCount, isolate);
        portable.centreApply(l2.data(), r2.data(), c1, g1.data(), g1.data() + kCount, kCount, isolate);
        EXPECT_EQ(l1, l2);
        EXPECT_EQ(r1, r2);
    }
    {
        std::vector<float> l1 = a;
        std::vector<float> r1 = b;
        std::vector<float> l2 = a;
        std::vector<float> r2 = b;
        K().applyLifter(l1.data(), r1.data(), weight.data(), kCount);
        portable.applyLifter(l2.data(), r2.data(), weight.data(), kCount);
        K().scale(l1.data(), kCount, 0.25f);
        portable.scale(l2.data(), kCount, 0.25f);
        EXPECT_EQ(l1, l2);
        EXPECT_EQ(r1, r2);
    }
}

std::string KernelName(const testing::TestParamInfo<TKernel>& kernel) { return simd::Name(kernel.param); }

INSTANTIATE_TEST_SUITE_P(Kernels, FastMathKernel, testing::Values(TKernel::Portable, TKernel::Sse2, TKernel::Avx2),
                         KernelName);
INSTANTIATE_TEST_SUITE_P(Kernels, VectorKernel, testing::Values(TKernel::Sse2, TKernel::Avx2), KernelName);

}  // namespace
}  // namespace kestrovan::test
