// The cepstral lifter stage through the spectral step, on a harmonic
// spectrum, and the step's behaviour with samples or settings that are not
// numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "spectral_support.h"

namespace kestrovan::test {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A pulse every 256 samples at 51200 Hz: a 200 Hz voice, whose N = 8192
// block holds exactly 32 periods, so its spectrum is a pure harmonic comb.
constexpr unsigned kRate = 51200;
constexpr int kN = 8192;
constexpr int kPeriod = 256;

StereoSpectrum PulseTrain() {
    std::vector<float> x(kN, 0.0f);
    for (int i = 0; i < kN; i += kPeriod) x[i] = 1.0f;
    StereoSpectrum s(kN);
    s.FromSignal(x);
    return s;
}

// The same voice over a click: no bin is empty, so no random floor is drawn
// and the stage's output depends on its input alone.
StereoSpectrum HarmonicComb() {
    StereoSpectrum s(kN);
    for (int k = 1; k < kN / 2; ++k) {
        const float v = k % (kN / kPeriod) == 0 ? 32.0f : 1.0f;
        s.SetBin(k, v, 0.0f, v, 0.0f);
    }
    s.left[0] = s.right[0] = 32.0f;
    s.left[1] = s.right[1] = 32.0f;
    return s;
}

std::unique_ptr<TKestrovan> LifterEffect(unsigned rate) {
    auto effect = MakeEffect(rate);
    effect->SetParameter(kEnableCentre, 0.0f);
    effect->SetParameter(kEnableLifter, 1.0f);
    effect->SetParameter(kMode, 1.0f);  // Isolate: nothing is put back afterwards
    return effect;
}

float LargestDifference(const StereoSpectrum& a, const StereoSpectrum& b) {
    float largest = 0.0f;
    for (int i = 0; i < a.n; ++i) {
        largest = std::max({largest, std::fabs(a.left[i] - b.left[i]), std::fabs(a.right[i] - b.right[i])});
    }
    return largest;
}

TEST(SpectralLifter, FindsThePitchOfAHarmonicSeries) {
    auto effect = LifterEffect(kRate);
    const StereoSpectrum input = PulseTrain();

    // With all depths at 0 the stage gives back its input, but for rounding
    // and the floor of the empty bins (harmonics are 32 high).
    for (TKestrovanParameter p : {kLongNodes, kTrackNode, kShortNode}) effect->SetParameter(p, 0.0f);
    StereoSpectrum flat = input;
    flat.Process(*effect);
    // The shared peak straddles the period: its partner index is N - 1 - i.
    EXPECT_NEAR(effect->LastPitchPeriod(), kPeriod, 1);
    EXPECT_LT(LargestDifference(flat, input), 1e-3f);

    // With the default depths (+6 dB at every node) the comb changes.
    for (TKestrovanParameter p : {kLongNodes, kTrackNode, kShortNode}) effect->SetParameter(p, 0.3f);
    StereoSpectrum lifted = input;
    lifted.Process(*effect);
    EXPECT_NEAR(effect->LastPitchPeriod(), kPeriod, 1);
    EXPECT_GT(LargestDifference(lifted, input), 1.0f);
    EXPECT_TRUE(lifted.AllFinite());
}

// The pitch is sought between the track-low frequency and the top of the
// tracked range only: the 200 Hz voice is found in the ranges that hold it,
// also just, and not in those that end just below it or start just above.
// (A range reaching down to 100 Hz holds the pulses' octave below too.)
TEST(SpectralLifter, ThePitchIsSoughtWithinTheTrackedRangeOnly) {
    struct Case {
        float trackLow, trackRange;
        const char* range;
        bool found;
    };
    const Case cases[] = {
        {0.5f, 0.25f, "185 to 622 Hz", true},    {0.25f, 1.0f, "110 to 1760 Hz", true},
        {0.53f, 0.0f, "196.9 to 393.8 Hz", true}, {0.545f, 0.0f, "203.1 to 406.2 Hz", false},
        {0.25f, 0.0f, "110 to 220 Hz", true},    {0.2f, 0.0f, "99.1 to 198.2 Hz", false},
        {0.0f, 0.0f, "65.4 to 130.8 Hz", false}, {1.0f, 0.0f, "523.2 to 1046.4 Hz", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        auto effect = LifterEffect(kRate);
        effect->SetParameter(kTrackLow, c.trackLow);
        effect->SetParameter(kTrackRange, c.trackRange);
        StereoSpectrum s = PulseTrain();
        s.Process(*effect);
        // The shared peak straddles the period: its partner index is N - 1 - i.
        EXPECT_EQ(std::abs(effect->LastPitchPeriod() - kPeriod) <= 1, c.found) << effect->LastPitchPeriod();
    }
}

// Isolate with the widest nodes at their full +20 dB: the nodes overlap and
// their amounts add, so without a bound the exponentiated cepstrum lifts
// bins by far more than 20 dB. No bin may leave more than 10 times its
// input magnitude, and here some reach that bound. Both paths.
TEST(SpectralLifter, NoBinComesOutMoreThanTwentyDecibelsAboveItsInput) {
    for (bool referencePath : {false, true}) {
        auto effect = LifterEffect(kRate);
        effect->SetReferencePath(referencePath);
        for (TKestrovanParameter p : {kNodeWidth, kLongNodes, kTrackNode, kShortNode}) effect->SetParameter(p, 1.0f);
        const StereoSpectrum input = HarmonicComb();
        StereoSpectrum s = input;
        s.Process(*effect);
        ASSERT_TRUE(s.AllFinite());
        auto magnitude = [](const std::vector<float>& x, int k) {
            if (k == 0) return std::fabs(x[0]);
            if (k == kN / 2) return std::fabs(x[1]);
            return std::hypot(x[2 * k], x[2 * k + 1]);
        };
        int atTheBound = 0;
        for (int k = 0; k <= kN / 2; ++k) {
            for (bool left : {true, false}) {
                const float in = magnitude(left ? input.left : input.right, k);
                const float out = magnitude(left ? s.left : s.right, k);
                // The bound holds to the rounding of a logarithm and an exponential.
                ASSERT_LE(out, 10.0f * in * 1.0001f)
                    << "bin " << k << (referencePath ? ", reference path" : ", fast path");
                if (out > 9.99f * in) ++atTheBound;
            }
        }
        EXPECT_GT(atTheBound, 0) << (referencePath ? "reference path" : "fast path");
    }
}

TEST(SpectralLifter, BufferOnlyGrows) {
    auto effect = LifterEffect(kRate);
    EXPECT_EQ(effect->LifterCapacity(), 0);
    StereoSpectrum big = PulseTrain();
    big.Process(*effect);
    EXPECT_EQ(effect->LifterCapacity(), kN + 4);
    const WaveFormatRecord format(3, 2, 44100, 32);
    effect->SetInputFormat(format.data());
    StereoSpectrum small(4096);
    small.Process(*effect);
    EXPECT_EQ(effect->LifterCapacity(), kN + 4);
}

// No usable sample rate (none set yet, or a record that says 0): there is no
// bin spacing to divide by, and the stage does nothing.
TEST(SpectralLifter, SkippedWithoutASampleRate) {
    auto effect = LifterEffect(0);
    std::vector<float> x(4096, 0.0f);
    for (int i = 0; i < 4096; i += 200) x[i] = 1.0f;
    StereoSpectrum input(4096);
    input.FromSignal(x);
    StereoSpectrum s = input;
    s.Process(*effect);
    // Slots N and N + 1 are spare for unpacking; the packed N floats are unchanged.
    for (int i = 0; i < 4096; ++i) {
        ASSERT_EQ(s.left[i], input.left[i]) << i;
        ASSERT_EQ(s.right[i], input.right[i]) << i;
    }
    EXPECT_EQ(effect->LastPitchPeriod(), -1);
}

// Samples that are not finite make that block's output garbage, but never
// hang or trap, and leave nothing behind: the next finite block comes out
// exactly as on an effect that never saw them. On the fast path and on the
// plain reference path alike.
TEST(SpectralLifter, NonFiniteSamplesLeaveNothingBehind) {
    struct Case {
        const char* name;
        float value;
        int bins;  // how many bins get it, from bin 3 on
    };
    const Case cases[] = {
        {"one NaN bin", kNaN, 1},      {"one infinite bin", kInf, 1},
        {"all NaN", kNaN, kN / 2 - 3}, {"all infinite", -kInf, kN / 2 - 3},
        {"huge", 3e38f, 40},
    };
    for (bool referencePath : {false, true}) {
        for (bool isolate : {false, true}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(testing::Message() << c.name << (isolate ? ", Isolate" : ", Remove")
                                                << (referencePath ? ", reference path" : ""));
                auto effect = MakeEffect(kRate);
                effect->SetReferencePath(referencePath);
                effect->SetParameter(kEnableLifter, 1.0f);
                effect->SetParameter(kMode, isolate ? 1.0f : 0.0f);
                StereoSpectrum bad = HarmonicComb();
                for (int k = 3; k < 3 + c.bins; ++k) bad.SetBin(k, c.value, c.value, c.value, -c.value);
                bad.left[0] = c.value;
                bad.Process(*effect);

                StereoSpectrum after = HarmonicComb();
                after.Process(*effect);
                EXPECT_TRUE(after.AllFinite());
                EXPECT_NEAR(effect->LastPitchPeriod(), kPeriod, 1);
                auto fresh = MakeEffect(kRate);
                fresh->SetReferencePath(referencePath);
                fresh->SetParameter(kEnableLifter, 1.0f);
                fresh->SetParameter(kMode, isolate ? 1.0f : 0.0f);
                StereoSpectrum reference = HarmonicComb();
                reference.Process(*fresh);
                EXPECT_EQ(after.left, reference.left);
                EXPECT_EQ(after.right, reference.right);
            }
        }
    }
}

// Settings far outside 0..1, or not numbers, and sample rates no host uses:
// every index and width is then out of any range, and the step must still
// finish with nothing undefined (the sanitizer build checks the conversions).
// Back to sane values, the next block is finite again. Both paths.
TEST(SpectralLifter, SettingsOutOfRange) {
    const float values[] = {kNaN, kInf, -kInf, 1e30f, -1e30f, 40.0f, -40.0f};
    const TKestrovanParameter parameters[] = {kBassCutoff,  kTrebleCutoff, kCentreWidth, kCentreProfile,
                                              kPhaseWindow, kPhaseProfile, kTrackLow,    kTrackRange,
                                              kNodeWidth,   kLongNodes,    kTrackNode,   kShortNode};
    for (bool referencePath : {false, true}) {
        SCOPED_TRACE(referencePath ? "reference path" : "fast path");
        auto effect = MakeEffect(kRate);
        effect->SetReferencePath(referencePath);
        effect->SetParameter(kEnableLifter, 1.0f);
        for (TKestrovanParameter p : parameters) {
            for (float v : values) {
                effect->SetParameter(p, v);
                StereoSpectrum s = PulseTrain();
                s.Process(*effect);
            }
            effect->SetParameter(p, kParameters[p].defaultValue);
            StereoSpectrum s = PulseTrain();
            s.Process(*effect);
            EXPECT_TRUE(s.AllFinite()) << "after parameter " << p;
        }

        // 25 MHz puts the track range below the first bin (both tilt bounds 0);
        // the others are rates a format record may carry but no device has.
        for (unsigned rate : {1u, 25000000u, 2000000000u, 0xFFFFFFFFu}) {
            SCOPED_TRACE(rate);
            const WaveFormatRecord format(3, 2, rate, 32);
            effect->SetInputFormat(format.data());
            const int n = effect->TransformSize();
            std::vector<float> x(n, 0.0f);
            for (int i = 0; i < n; i += 100) x[i] = 1.0f;
            StereoSpectrum s(n);
            s.FromSignal(x);
            s.Process(*effect);
            EXPECT_TRUE(s.AllFinite());
        }
    }
}

}  // namespace
}  // namespace kestrovan::test
