// The centre-channel method through the spectral step, on synthetic spectra.
// At 40960 Hz (N = 4096) bin k lies at exactly 10 k Hz; with the default bass
// cutoff (100 Hz, bin 10) and a treble cutoff of 2000 Hz (bin 200) the band
// is bins 11 to 199.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "spectral_support.h"

namespace kestrovan::test {
namespace {

constexpr int kN = 4096;
constexpr int kHalf = kN / 2;

std::unique_ptr<TKestrovan> CentreEffect(bool isolate, float width) {
    auto effect = MakeEffect(40960);
    effect->SetParameter(kTrebleCutoff, 0.0f);
    effect->SetParameter(kMode, isolate ? 1.0f : 0.0f);
    effect->SetParameter(kCentreWidth, width);
    return effect;
}

// Every bin the same in both channels, with values that differ from bin to
// bin, and bins 0 and N/2 set as well.
StereoSpectrum IdenticalChannels() {
    StereoSpectrum s(kN);
    for (int k = 1; k < kHalf; ++k) {
        const auto x = static_cast<float>(k);
        s.SetBin(k, std::cos(x) + 1.5f, std::sin(x), std::cos(x) + 1.5f, std::sin(x));
    }
    s.left[0] = s.right[0] = 3.0f;
    s.left[1] = s.right[1] = -2.0f;
    return s;
}

TEST(SpectralCentre, IdenticalBinsInBandAreTheCentre) {
    struct Case {
        bool isolate;
        float width;
    };
    for (const Case c : {Case{false, 0.2f}, Case{true, 0.2f}, Case{false, 0.0f}, Case{true, 0.0f}}) {
        SCOPED_TRACE(testing::Message() << (c.isolate ? "Isolate" : "Remove") << " width " << c.width);
        auto effect = CentreEffect(c.isolate, c.width);
        const StereoSpectrum input = IdenticalChannels();
        StereoSpectrum s = input;
        s.Process(*effect);
        // Bins 0 and N/2 are never touched by the centre method.
        EXPECT_EQ(s.left[0], 3.0f);
        EXPECT_EQ(s.right[1], -2.0f);
        for (int k = 1; k < kHalf; ++k) {
            // Exactly at a cutoff is out of band; width 0 passes no level test.
            const bool centre = c.width > 0.0f && k > 10 && k < 200;
            const bool kept = c.isolate ? centre : !centre;
            for (int slot : {2 * k, 2 * k + 1}) {
                ASSERT_EQ(s.left[slot], kept ? input.left[slot] : 0.0f) << "bin " << k;
                ASSERT_EQ(s.right[slot], kept ? input.right[slot] : 0.0f) << "bin " << k;
            }
        }
    }
}

// The band between the cutoffs, for settings across the range, beyond it
// and not a number (the default), one block after another on one effect:
// the first and last bins that Remove takes out of identical channels.
TEST(SpectralCentre, TheBandRunsBetweenTheCutoffsTheSettingsGive) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float bass, treble;
        int first, last;  // bins, 10 Hz apart; a bin exactly at a cutoff is out
    };
    const Case cases[] = {
        {0.0f, 0.0f, 6, 199},       // 50 Hz, 2 kHz
        {0.25f, 0.25f, 11, 399},    // 100 Hz, 4 kHz
        {0.5f, 0.5f, 21, 799},      // 200 Hz, 8 kHz
        {0.75f, 0.75f, 41, 1599},   // 400 Hz, 16 kHz
        {1.0f, 1.0f, 81, 2047},     // 800 Hz, 32 kHz: up to the last bin below 20480 Hz
        {-0.5f, 1.5f, 6, 2047},     // as 0 and 1
        {1.5f, -0.5f, 81, 199},     // as 1 and 0
        {nan, nan, 11, 2047},       // the defaults, 100 Hz and 32 kHz
    };
    auto effect = CentreEffect(false, 0.2f);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bass " << c.bass << ", treble " << c.treble);
        effect->SetParameter(kBassCutoff, c.bass);
        effect->SetParameter(kTrebleCutoff, c.treble);
        StereoSpectrum s = IdenticalChannels();
        s.Process(*effect);
        int first = -1;
        int last = -1;
        for (int k = 1; k < kHalf; ++k) {
            if (s.left[2 * k] != 0.0f || s.right[2 * k] != 0.0f) continue;
            if (first < 0) first = k;
            last = k;
        }
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
    }
}

// Single bins against the two windows (defaults: width 0.2, phase window
// 0.342, both weights 0.8 to 1 in band).
TEST(SpectralCentre, LevelAndPhaseWindows) {
    const float pi = 3.14159265f;
    struct Case {
        int bin;
        float lr, li, rr, ri;
        bool centre;
    };
    const float a = 0.55f * pi;
    const Case cases[] = {
        {50, 1.0f, 0.0f, 0.0f, 0.0f, false},              // right channel silent
        {51, 1.0f, 0.0f, 1e-11f, 0.0f, false},            // power 1e-22: no signal
        {52, 1.0f, 0.0f, 1.1f, 0.0f, true},               // level ratio 0.1
        {53, 1.0f, 0.0f, 0.0f, -1.5f, false},             // level ratio 0.5
        {54, 1.0f, 0.0f, std::cos(0.5f), std::sin(0.5f), true},    // phase 0.5 rad apart
        {55, 1.0f, 0.0f, std::cos(1.5f), std::sin(1.5f), false},   // 1.5 rad apart
        {56, std::cos(a), std::sin(a), std::cos(a), -std::sin(a), true},  // raw 1.1 pi, folded 0.1 pi
        {57, 1e-11f, 0.0f, 1e-11f, 0.0f, false},          // equal but silent
    };
    for (bool isolate : {false, true}) {
        SCOPED_TRACE(isolate ? "Isolate" : "Remove");
        auto effect = CentreEffect(isolate, 0.2f);
        StereoSpectrum s(kN);
        for (const Case& c : cases) s.SetBin(c.bin, c.lr, c.li, c.rr, c.ri);
        s.Process(*effect);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "bin " << c.bin);
            const float ml = std::hypot(c.lr, c.li);
            const float mr = std::hypot(c.rr, c.ri);
            // Isolate leaves both at the smaller magnitude; Remove leaves the
            // louder one its excess and silences the other.
            float gl = 1.0f;
            float gr = 1.0f;
            if (c.centre) {
                gl = isolate ? std::min(ml, mr) / ml : std::max(ml - mr, 0.0f) / ml;
                gr = isolate ? std::min(ml, mr) / mr : std::max(mr - ml, 0.0f) / mr;
            } else if (isolate) {
                gl = gr = 0.0f;
            }
            EXPECT_NEAR(s.left[2 * c.bin], c.lr * gl, 1e-6);
            EXPECT_NEAR(s.left[2 * c.bin + 1], c.li * gl, 1e-6);
            EXPECT_NEAR(s.right[2 * c.bin], c.rr * gr, 1e-6);
            EXPECT_NEAR(s.right[2 * c.bin + 1], c.ri * gr, 1e-6);
        }
    }
}

// With the lifter on as well, Remove keeps every bin below the track-low
// frequency (184.98 Hz: bins 1 to 18) as it came, centre or not; the centre
// bins above it leave as the lifter's output times their gains, here 0.
TEST(SpectralCentre, RemoveWithTheLifterKeepsBinsBelowTrackLow) {
    auto effect = CentreEffect(false, 0.2f);
    effect->SetParameter(kEnableLifter, 1.0f);
    const StereoSpectrum input = IdenticalChannels();
    StereoSpectrum s = input;
    s.Process(*effect);
    for (int k = 1; k < 200; ++k) {
        for (int slot : {2 * k, 2 * k + 1}) {
            ASSERT_EQ(s.left[slot], k <= 18 ? input.left[slot] : 0.0f) << "bin " << k;
            ASSERT_EQ(s.right[slot], k <= 18 ? input.right[slot] : 0.0f) << "bin " << k;
        }
    }
    EXPECT_TRUE(s.AllFinite());
}

}  // namespace
}  // namespace kestrovan::test
