// The lead vocal's balance estimate on generated mixes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kestrovan/balance.h"
#include "support/vocal_mix.h"

namespace kestrovan {
namespace {

// Feeds interleaved stereo samples to a fresh estimator in calls of at most chunk frames, so no
// state carries over between estimates. The chunk must be positive, or the loop never advances. An
// empty vector makes no Add call at all.
TBalanceEstimate EstimateOf(const std::vector<float>& interleaved, std::uint32_t rate, std::int64_t chunk = 4096) {
    TBalanceEstimator estimator(rate);
    const auto frames = static_cast<std::int64_t>(interleaved.size() / 2);
    // Counts in frames, hence the factor 2 on the pointer. The last call takes what is left: 10000
    // frames at the default chunk go in as 4096, 4096 and 1808.
    for (std::int64_t at = 0; at < frames; at += chunk)
        estimator.Add(interleaved.data() + 2 * at, std::min(chunk, frames - at));
    return estimator.Estimate();
}

TEST(BalanceEstimate, FindsTheVoicesBalanceInAMixWithinHalfADecibel) {
    struct Case {
        double balance;
        int rate;
        double accompaniment;
    };
    const Case cases[] = {
        {0.0, 44100, 1.0},  {1.0, 44100, 1.0},  {-1.0, 44100, 1.0}, {2.0, 44100, 1.0}, {-2.0, 44100, 1.0},
        {4.0, 44100, 1.0},  {-4.0, 44100, 1.0}, {1.94, 48000, 1.0}, {-2.0, 96000, 1.0}, {3.0, 192000, 1.0},
        {2.0, 44100, 0.0},  {-0.4, 44100, 2.0}, {3.0, 44100, 2.0},
    };
    for (const Case& c : cases) {
        test::TVocalMixSettings settings;
        settings.balanceDecibels = c.balance;
        settings.rate = c.rate;
        settings.accompanimentLevel = c.accompaniment;
        settings.seconds = 4.0;
        const auto mix = test::MakeVocalMix(settings).Mixed();
        const TBalanceEstimate e = EstimateOf(mix, static_cast<std::uint32_t>(c.rate));
        SCOPED_TRACE(::testing::Message() << "balance " << c.balance << " dB at " << c.rate << " Hz, accompaniment "
                                          << c.accompaniment);
        ASSERT_TRUE(e.voiceFound);
        EXPECT_NEAR(e.decibels, c.balance, 0.5);
        // Only the 0 dB rows may be called centred. The -0.4 dB row must not be, although the
        // tolerance above would let its estimate come out as 0.
        EXPECT_EQ(e.centred, std::fabs(c.balance) < 0.01) << e.decibels;
        // The duration has to follow from the frames added and the rate given to the constructor:
        // 176400 frames at 44100 Hz are 4 s.
        EXPECT_NEAR(e.seconds, 4.0, 1e-9);
    }
}

// The bass and kick drum are centred and, by power, stronger than the lead:
// the lead's own balance must still win, and without a lead they are what is
// found, in the centre.
TEST(BalanceEstimate, AStrongCentredBassAndKickDoNotOutvoteTheLead) {
    const struct {
        double balance;
        double bassAndKick;
        double voiceLevel;
    } cases[] = {{1.9, 3.0, 0.12}, {-1.9, 3.0, 0.12}, {1.9, 4.0, 0.12}, {-1.0, 6.0, 0.12}, {3.0, 3.0, 0.12},
                 {0.0, 6.0, 0.12}, {0.0, 3.0, 0.0}};
    for (const auto& c : cases) {
        test::TVocalMixSettings settings;
        settings.balanceDecibels = c.balance;
        settings.bassAndKickLevel = c.bassAndKick;
        settings.voiceLevel = c.voiceLevel;
        settings.seconds = 6.0;
        const test::TVocalMix parts = test::MakeVocalMix(settings);
        // The bass and the kick hold more power than the voice.
        double voice = 0.0, rest = 0.0;
        for (std::size_t i = 0; i < parts.voice.size(); ++i) {
            voice += static_cast<double>(parts.voice[i]) * parts.voice[i];
            rest += static_cast<double>(parts.accompaniment[i]) * parts.accompaniment[i];
        }
        // Checks the premise on the generated parts first. If the voice held the greater power,
        // the balance checks below would pass without showing anything about outvoting.
        ASSERT_GT(rest, 2.0 * voice);
        ASSERT_GT(rest, 0.0);
        const TBalanceEstimate e = EstimateOf(parts.Mixed(), 44100);
        SCOPED_TRACE(::testing::Message() << "balance " << c.balance << " dB, bass and kick at " << c.bassAndKick
                                          << ", voice at " << c.voiceLevel);
        // This holds for the last row too, where the voice level is 0, so the flag says that a
        // source was found and not that it is a voice.
        ASSERT_TRUE(e.voiceFound);
        EXPECT_NEAR(e.decibels, c.balance, c.balance == 0.0 ? 0.25 : 0.5);
    }
}

TEST(BalanceEstimate, FindsNoVoiceInSilenceOrNoise) {
    const std::vector<float> silence(2 * 44100 * 3, 0.0f);
    // Both channels are equal here, so the signal is perfectly centred and only its tiny level can
    // rule it out.
    const std::vector<float> tiny(2 * 44100 * 3, 1e-9f);
    const auto noise = test::MakeStereoNoise(44100, 3.0, 0.3, 99);
    const auto quietNoise = test::MakeStereoNoise(48000, 3.0, 0.001, 7);
    for (const auto* signal : {&silence, &tiny, &noise, &quietNoise}) {
        const TBalanceEstimate e = EstimateOf(*signal, 44100);
        EXPECT_FALSE(e.voiceFound) << "share " << e.share;
        // With nothing found, centred is false even though the balance reads 0 dB, so a reader of
        // the result must look at voiceFound before using the decibels.
        EXPECT_FALSE(e.centred);
        EXPECT_EQ(e.decibels, 0.0f);
    }
}

TEST(BalanceEstimate, DoesNotDependOnHowTheStreamIsCut) {
    test::TVocalMixSettings settings;
    settings.balanceDecibels = 2.0;
    settings.seconds = 2.0;
    const auto mix = test::MakeVocalMix(settings).Mixed();
    // The chunk exceeds the 88200 frames of the mix, so the reference comes from a single Add
    // call.
    const TBalanceEstimate whole = EstimateOf(mix, 44100, 1 << 30);
    for (std::int64_t chunk : {1, 7, 2048, 4097}) {
        const TBalanceEstimate cut = EstimateOf(mix, 44100, chunk);
        // The comparison is exact: call boundaries may not change even the rounding of the result.
        EXPECT_EQ(cut.decibels, whole.decibels) << chunk;
        EXPECT_EQ(cut.share, whole.share) << chunk;
    }
    TBalanceEstimator estimator(44100);
    // A null pointer with a positive count and a valid pointer with a zero count must both be
    // accepted and leave nothing to find.
    estimator.Add(nullptr, 100);
    estimator.Add(mix.data(), 0);
    EXPECT_FALSE(estimator.Estimate().voiceFound);
}

TEST(BalanceEstimate, BandEnergiesAddUpToTheSignalsEnergy) {
    // A tone in one band puts its energy there and nowhere else (to the
    // window's leakage).
    const struct {
        double frequency;
        int band;
    } cases[] = {{100.0, 0}, {1000.0, 1}, {4000.0, 2}, {12000.0, 3}};
    for (const auto& c : cases) {
        std::vector<float> tone(2 * 44100);
        for (std::size_t i = 0; i < tone.size() / 2; ++i)
            tone[2 * i] = tone[2 * i + 1] =
                static_cast<float>(0.5 * std::sin(2.0 * 3.14159265358979 * c.frequency * static_cast<double>(i) / 44100.0));
        TBalanceEstimator estimator(44100);
        estimator.Add(tone.data(), static_cast<std::int64_t>(tone.size() / 2));
        double total = 0.0;
        for (int b = 0; b < kBalanceBandCount; ++b) total += estimator.BandEnergy(b);
        // The other three bands together may hold less than a thousandth of the total. The strict
        // comparison also fails if every band is zero.
        EXPECT_GT(estimator.BandEnergy(c.band), 0.999 * total) << c.frequency;
        // Indices just outside 0 to kBalanceBandCount - 1 read as zero energy.
        EXPECT_EQ(estimator.BandEnergy(-1), 0.0);
        EXPECT_EQ(estimator.BandEnergy(kBalanceBandCount), 0.0);
    }
}

TEST(BalanceEstimate, CentringGainsScaleTheLouderChannelDown) {
    // A positive balance means the left is louder. The louder side gets 10^(-|dB|/20) and the
    // other stays at 1: +6 dB gives 10^(-0.3) = 0.501187 on the left, -2 dB gives 10^(-0.1) =
    // 0.794328 on the right. A balance that is NaN or infinite leaves both channels at 1.
    const struct {
        float decibels;
        float left, right;
    } cases[] = {
        {0.0f, 1.0f, 1.0f},
        {6.0f, 0.501187f, 1.0f},
        {-2.0f, 1.0f, 0.794328f},
        {NAN, 1.0f, 1.0f},
        {INFINITY, 1.0f, 1.0f},
    };
    for (const auto& c : cases) {
        const TBalanceGains g = CentringGains(c.decibels);
        EXPECT_NEAR(g.left, c.left, 1e-6) << c.decibels;
        EXPECT_NEAR(g.right, c.right, 1e-6) << c.decibels;
    }
}

}  // namespace
}  // namespace kestrovan
