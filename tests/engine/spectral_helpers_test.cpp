// The per-bin helpers of the spectral step and the frequency profiles, as
// tables of cases.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "spectral_support.h"

namespace kestrovan::test {
namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// At 40960 Hz and N = 4096 bin k lies at exactly 10 k Hz: bin 10 is the bass
// cutoff of 100 Hz, bin 200 a treble cutoff of 2000 Hz, bin 20 is at 200 Hz.
TEST(SpectralProfiles, WeightsFollowTheSettingBetweenInclusiveCutoffs) {
    struct Case {
        float setting;
        float atBass, at200Hz, atTreble;
    };
    // Linear in log frequency: 200 Hz lies at o = log10(2) / log10(20).
    const Case cases[] = {
        {0.0f, 1.0f, 0.768622f, 0.0f},
        {0.5f, 1.0f, 1.0f, 1.0f},
        {0.6f, 0.8f, 0.846276f, 1.0f},
        {1.0f, 0.0f, 0.231378f, 1.0f},
    };
    auto effect = MakeEffect(40960);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        // A flat phase profile beside it: the two arrays are independent.
        effect->UpdateProfiles(4096, c.setting, 0.5f, 100.0f, 2000.0f, 40960);
        const auto& centre = effect->CentreWeight();
        EXPECT_NEAR(centre[10], c.atBass, 1e-5);
        EXPECT_NEAR(centre[20], c.at200Hz, 1e-5);
        EXPECT_NEAR(centre[200], c.atTreble, 1e-5);
        for (int k : {1, 9, 201, 2047}) EXPECT_EQ(centre[k], 0.0f) << "bin " << k;
        EXPECT_EQ(effect->PhaseWeight()[10], 1.0f);
        EXPECT_EQ(effect->PhaseWeight()[200], 1.0f);
    }
}

// The weights are rebuilt on the next block when a cutoff or the sample rate
// alone changes.
TEST(SpectralProfiles, RebuildWhenOnlyACutoffOrTheRateChanges) {
    auto effect = MakeEffect(40960);
    StereoSpectrum block(4096);
    const auto& weight = effect->CentreWeight();
    block.Process(*effect);
    EXPECT_NEAR(weight[10], 0.8f, 1e-6);  // default profile 0.6 at the bass end

    effect->SetParameter(kBassCutoff, 0.5f);  // 200 Hz
    block.Process(*effect);
    EXPECT_EQ(weight[10], 0.0f);
    EXPECT_NEAR(weight[20], 0.8f, 1e-6);

    effect->SetParameter(kTrebleCutoff, 0.0f);  // 2000 Hz
    block.Process(*effect);
    EXPECT_NEAR(weight[200], 1.0f, 1e-6);
    EXPECT_EQ(weight[201], 0.0f);

    const WaveFormatRecord format(3, 2, 20480, 32);  // same N, bin k at 5 k Hz
    effect->SetInputFormat(format.data());
    block.Process(*effect);
    EXPECT_EQ(weight[39], 0.0f);
    EXPECT_NEAR(weight[40], 0.8f, 1e-6);
    EXPECT_NEAR(weight[400], 1.0f, 1e-6);
    EXPECT_EQ(weight[401], 0.0f);
}

TEST(SpectralHelpers, PhaseDistanceFoldsByPi) {
    struct Case {
        float a, b, distance;
    };
    const Case cases[] = {
        {0.7f, 0.7f, 0.0f},
        {0.0f, kPi / 2, 0.5f},
        {1.1f * kPi, 0.0f, 0.1f},
        {1.9f * kPi, 0.0f, 0.9f},
        {-0.75f * kPi, 0.75f * kPi, 0.5f},  // raw 1.5 pi
        {0.0f, 5.25f * kPi, 0.25f},
        {20.5f * kPi, 0.0f, 0.5f},     // far out: no step-by-step fold
        {3.0e8f, 0.0f, 0.8551372f},    // where float steps of pi would stall
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(PhaseDistance(c.a, c.b), c.distance, 1e-5) << c.a << " " << c.b;
    }
    // Finite but huge, and not finite: an answer, and no window passes the latter.
    const float huge = PhaseDistance(3.0e38f, -3.0e38f);  // the difference overflows
    EXPECT_TRUE(std::isnan(huge));
    const float big = PhaseDistance(3.0e38f, 0.0f);
    EXPECT_GE(big, 0.0f);
    EXPECT_LE(big, 1.0f);
    for (float bad : {kInf, -kInf, kNaN}) {
        EXPECT_TRUE(std::isnan(PhaseDistance(bad, 0.0f)));
        EXPECT_TRUE(std::isnan(PhaseDistance(0.5f, bad)));
    }
}

TEST(SpectralHelpers, AnglesOfBins) {
    struct Case {
        float x, y, polar, bin;
    };
    const float quarter = 1.5707964f;  // pi/2 as a float
    const Case cases[] = {
        {1.0f, 1.0f, kPi / 4, kPi / 4},
        {-1.0f, 1.0f, 3 * kPi / 4, 3 * kPi / 4},
        {-1.0f, -1.0f, -3 * kPi / 4, -3 * kPi / 4},
        {1.0f, 0.0f, 0.0f, 0.0f},
        {-1.0f, 0.0f, kPi, kPi},
        {0.0f, 2.0f, quarter, quarter},
        {0.0f, -2.0f, -quarter, -quarter},
        {-1e-21f, 1e-22f, 3.0419240f, 0.0099996667f},  // BinPhase takes the real part as +1e-20
        {0.0f, 0.0f, 0.0f, 0.0f},
        {kNaN, 1.0f, 0.0f, kNaN},
        {-1.0f, kNaN, 0.0f, kNaN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        if (std::isnan(c.polar)) {
            EXPECT_TRUE(std::isnan(PolarAngle(c.x, c.y)));
        } else {
            EXPECT_NEAR(PolarAngle(c.x, c.y), c.polar, 1e-6);
        }
        if (std::isnan(c.bin)) {
            EXPECT_TRUE(std::isnan(BinPhase(c.x, c.y)));
        } else {
            EXPECT_NEAR(BinPhase(c.x, c.y), c.bin, 1e-6);
        }
    }
    EXPECT_EQ(PolarAngle(0.0f, 2.0f), quarter);
}

TEST(SpectralHelpers, LogPolarOfABin) {
    auto effect = MakeEffect(44100);
    float re = 3.0f;
    float im = 4.0f;
    effect->RectToLogPolar(re, im);
    EXPECT_NEAR(re, std::log(5.0f), 1e-6);
    EXPECT_NEAR(im, std::atan2(4.0f, 3.0f), 1e-6);
    LogPolarToRect(re, im);
    EXPECT_NEAR(re, 3.0f, 1e-5);
    EXPECT_NEAR(im, 4.0f, 1e-5);

    // A zero bin gets a random floor of power 0.5e-9 up to 1e-9, phase 0.
    const double low = std::log(0.5e-9) / 2;
    const double high = std::log(1e-9) / 2;
    float lowest = 0.0f;
    float highest = -100.0f;
    for (int i = 0; i < 1000; ++i) {
        float zr = 0.0f;
        float zi = 0.0f;
        effect->RectToLogPolar(zr, zi);
        EXPECT_EQ(zi, 0.0f);
        lowest = std::min(lowest, zr);
        highest = std::max(highest, zr);
    }
    EXPECT_GE(lowest, low - 1e-6);
    EXPECT_LE(highest, high + 1e-6);
    EXPECT_GT(highest - lowest, 0.3);  // spread over the range, not one value
}

TEST(SpectralHelpers, LifterNodes) {
    constexpr int n = 16;
    struct Case {
        int position, width;
        std::vector<int> at;  // indices that get depth * weight, in order
        std::vector<float> weight;
    };
    const Case cases[] = {
        {3, 0, {3, 12}, {1, 1}},
        {3, 1, {3, 12}, {1, 1}},
        {3, 2, {3, 12}, {1, 1}},  // the raised cosine is 0 at 2 and 4
        {3, 4, {2, 3, 4, 11, 12, 13}, {0.5f, 1, 0.5f, 0.5f, 1, 0.5f}},
        {0, 4, {0, 1, 14, 15}, {1, 0.5f, 0.5f, 1}},  // -2 and -1 skipped
        {7, 4, {6, 7, 8, 9}, {0.5f, 1.5f, 1.5f, 0.5f}},  // node and mirror overlap and add
        {8, 0, {}, {}},                               // at n div 2: nothing
        {12, 4, {}, {}},
        {3, -4, {}, {}},
        {3, INT_MIN, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "position " << c.position << " width " << c.width);
        std::vector<float> buffer(n, 0.25f);
        AddLifterNode(buffer.data(), n, c.position, true, 2.0f, c.width);
        std::vector<float> expected(n, 0.25f);
        for (size_t j = 0; j < c.at.size(); ++j) expected[c.at[j]] += 2.0f * c.weight[j];
        for (int i = 0; i < n; ++i) EXPECT_NEAR(buffer[i], expected[i], 1e-6) << "index " << i;
    }

    // Without mirror, and nodes that add up.
    std::vector<float> buffer(n, 0.0f);
    AddLifterNode(buffer.data(), n, 5, false, 1.5f, 0);
    AddLifterNode(buffer.data(), n, 5, false, 1.5f, 0);
    EXPECT_EQ(buffer[5], 3.0f);
    EXPECT_EQ(buffer[10], 0.0f);

    // Wider than any buffer: every index, at full depth to float precision.
    std::fill(buffer.begin(), buffer.end(), 0.0f);
    AddLifterNode(buffer.data(), n, 3, false, 1.0f, INT_MAX);
    for (float v : buffer) EXPECT_FLOAT_EQ(v, 1.0f);

    ZeroFloats(buffer.data(), n);
    for (float v : buffer) EXPECT_EQ(v, 0.0f);
}

// The pitch search on two small cepstra: the partner of index i is n - 1 - i,
// both channels must share the peak, and the lowest index wins a tie.
TEST(SpectralHelpers, PitchSearchTakesTheStrongestSharedSum) {
    constexpr int n = 32;
    struct Case {
        std::vector<std::pair<int, float>> left, right;
        long double first, last;
        int period;
    };
    const long double inf = std::numeric_limits<long double>::infinity();
    const Case cases[] = {
        {{{5, 1.0f}, {26, 1.0f}}, {{5, 2.0f}}, 0, 16, 5},  // 26 = n - 1 - 5
        {{{27, 2.0f}}, {{27, 2.0f}}, 0, 16, 4},                       // 27 pairs with 4, not 5
        {{{5, 3.0f}, {9, 2.0f}}, {{5, 1.0f}, {9, 2.0f}}, 0, 16, 9},  // the smaller sum counts
        {{{5, 2.0f}, {9, 2.0f}}, {{5, 2.0f}, {9, 2.0f}}, 0, 16, 5},  // tie: lowest index
        {{{5, 2.0f}}, {{5, 2.0f}}, 6, 16, -1},                        // outside the range
        {{{17, 9.0f}}, {{17, 9.0f}}, 17, inf, -1},                    // searched only up to n/2
        {{{5, -2.0f}}, {{5, -2.0f}}, 0, 16, -1},                      // no positive sum
        {{{5, 2.0f}}, {{5, kNaN}}, 0, 16, -1},
        {{{5, 2.0f}}, {{5, 2.0f}}, std::numeric_limits<long double>::quiet_NaN(), 16, -1},
    };
    for (const Case& c : cases) {
        std::vector<float> left(n, 0.0f);
        std::vector<float> right(n, 0.0f);
        for (auto [i, v] : c.left) left[i] = v;
        for (auto [i, v] : c.right) right[i] = v;
        EXPECT_EQ(FindPitchPeriod(left.data(), right.data(), n, c.first, c.last), c.period)
            << "case " << (&c - cases);
    }
}

}  // namespace
}  // namespace kestrovan::test
