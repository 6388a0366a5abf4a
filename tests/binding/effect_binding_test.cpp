// The effect binding in every mode and streaming: the delay it reports is
// the delay its output has, at every rate class; steady streaming gives the
// same bits however the stream is cut; out-of-range controls are held at
// their ends; and what it cannot open it refuses with a reason.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kestrovan/effect_binding.h"
#include "kestrovan/high_quality.h"
#include "kestrovan/host.h"
#include "support/random_samples.h"

namespace kestrovan {
namespace {

// The product module, loaded once for every case.
const host::EntryPoints& Api() {
    static host::Module module;
    static host::EntryPoints api;
    static const bool bound = [] {
        std::string error;
        const bool ok = module.Open(PRODUCT_MODULE, error) && api.Bind(module, error);
        if (!ok) ADD_FAILURE() << error;
        return ok;
    }();
    (void)bound;
    return api;
}

// Interleaved stereo noise in [-0.5, 0.5).
std::vector<float> Noise(int frames, std::uint32_t seed) {
    std::vector<float> samples = test::RandomSamples(2 * frames, seed);
    for (float& x : samples) x *= 0.5f;
    return samples;
}

// Runs Input through Effect in calls of the given lengths, repeated to the end.
std::vector<float> Stream(TEffectBinding& effect, std::vector<float> samples, const std::vector<int>& calls) {
    const int frames = static_cast<int>(samples.size() / 2);
    std::size_t c = 0;
    for (int done = 0; done < frames; ++c) {
        const int n = std::min(calls[c % calls.size()], frames - done);
        effect.Process(samples.data() + 2 * done, n);
        done += n;
    }
    return samples;
}

double DelayedDifference(const std::vector<float>& input, const std::vector<float>& output, int delay) {
    double worst = 0.0;
    for (std::size_t i = 2 * static_cast<std::size_t>(delay); i < output.size(); ++i)
        worst = std::max(worst, std::fabs(static_cast<double>(output[i]) - input[i - 2 * delay]));
    return worst;
}

const char* ModeName(TEffectMode mode) { return mode == TEffectMode::Standard ? "Standard" : "HighQuality"; }

struct TDelayCase {
    TEffectMode mode;
    TStreaming streaming;
    std::uint32_t rate;
    std::int32_t latency;         // 0: the high-quality mode's own figure for the rate
    std::int32_t firstCallAbove;  // what an offline first call must exceed
};

class BindingDelay : public ::testing::TestWithParam<TDelayCase> {};

// With both methods off the effect only transforms and resynthesises, so
// the output is the input delayed by exactly the reported latency.
TEST_P(BindingDelay, MethodsOffGiveTheInputDelayedByTheReportedLatency) {
    const TDelayCase& c = GetParam();
    TEffectBinding effect;
    std::string error;
    ASSERT_TRUE(effect.Open(c.mode, c.rate, c.streaming, &Api(), error)) << error;
    const std::int32_t latency =
        c.latency != 0 ? c.latency : THighQualityEffect::LatencyForRate(static_cast<std::int32_t>(c.rate));
    EXPECT_EQ(effect.Latency(), latency);
    EXPECT_EQ(effect.FirstCallAbove(), c.firstCallAbove);
    effect.SetControl(kEnableCentre, 0.0f);
    effect.SetControl(kEnableLifter, 0.0f);
    const std::vector<float> input = Noise(latency + 30000, 3);
    // Offline: one first call longer than the binding asks, then short ones.
    const std::vector<int> calls =
        c.streaming == TStreaming::Offline ? std::vector<int>{c.firstCallAbove + 1, 8192} : std::vector<int>{997};
    const std::vector<float> output = Stream(effect, input, calls);
    EXPECT_LT(DelayedDifference(input, output, latency), 1e-5);
    for (int i = 0; i < 2 * latency; ++i) ASSERT_LT(std::fabs(output[static_cast<std::size_t>(i)]), 1e-6f) << i;
}

INSTANTIATE_TEST_SUITE_P(
    ModesRatesAndStreamings, BindingDelay,
    ::testing::Values(TDelayCase{TEffectMode::Standard, TStreaming::Steady, 44100, 6195, 0},
                      TDelayCase{TEffectMode::Standard, TStreaming::Steady, 96000, 12390, 0},
                      TDelayCase{TEffectMode::Standard, TStreaming::Steady, 192000, 24781, 0},
                      TDelayCase{TEffectMode::Standard, TStreaming::Offline, 44100, 1280, 4915},
                      TDelayCase{TEffectMode::Standard, TStreaming::Offline, 96000, 2560, 9830},
                      TDelayCase{TEffectMode::Standard, TStreaming::Offline, 192000, 5120, 19661},
                      TDelayCase{TEffectMode::HighQuality, TStreaming::Steady, 44100, 0, 0},
                      TDelayCase{TEffectMode::HighQuality, TStreaming::Steady, 96000, 0, 0},
                      TDelayCase{TEffectMode::HighQuality, TStreaming::Offline, 192000, 0, 0}),
    [](const ::testing::TestParamInfo<TDelayCase>& param) {
        return std::string(ModeName(param.param.mode)) +
               (param.param.streaming == TStreaming::Steady ? "Steady" : "Offline") + std::to_string(param.param.rate);
    });

class BindingModes : public ::testing::TestWithParam<TEffectMode> {
protected:
    std::vector<float> Processed(const std::vector<float>& input, const std::vector<int>& calls,
                                 const std::vector<std::pair<int, float>>& controls = {}) {
        TEffectBinding effect;
        std::string error;
        EXPECT_TRUE(effect.Open(GetParam(), 44100, TStreaming::Steady, &Api(), error)) << error;
        effect.SetControl(kEnableLifter, GetParam() == TEffectMode::Standard ? 1.0f : 0.0f);
        for (const auto& [index, value] : controls) effect.SetControl(index, value);
        effect.Reset();
        return Stream(effect, input, calls);
    }
};

bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Steady streaming: every cut of the stream, also calls longer than the
// effect's block, gives the same output bit for bit, with the methods on.
TEST_P(BindingModes, SteadyOutputIsTheSameForEveryCut) {
    const std::vector<float> input = Noise(50000, 11);
    const std::vector<float> reference = Processed(input, {4096});
    for (const std::vector<int>& calls :
         std::vector<std::vector<int>>{{1}, {64, 1000, 3}, {4915}, {4916}, {20000}, {50000}}) {
        EXPECT_TRUE(SameBits(Processed(input, calls), reference)) << "first call " << calls[0];
    }
    // And the methods did something.
    EXPECT_FALSE(SameBits(reference, Processed(input, {4096}, {{kEnableCentre, 0.0f}, {kEnableLifter, 0.0f}})));
}

// A control value beyond its range acts as the range's end; NaN and an
// index past the controls change nothing.
TEST_P(BindingModes, ControlsAreHeldWithinTheirRanges) {
    const std::vector<float> input = Noise(30000, 5);
    const TControlInfo& balance = ModeControls(GetParam())[kVocalBalanceControl];
    const std::vector<float> plain = Processed(input, {4096});
    struct TCase {
        std::vector<std::pair<int, float>> given, meant;
    };
    const TCase cases[] = {
        {{{kVocalBalanceControl, 1000.0f}}, {{kVocalBalanceControl, balance.maximum}}},
        {{{kVocalBalanceControl, -1000.0f}}, {{kVocalBalanceControl, balance.minimum}}},
        {{{kGain, 7.0f}}, {{kGain, 1.0f}}},
        {{{kGain, -7.0f}}, {{kGain, 0.0f}}},
        {{{kGain, NAN}}, {}},
        {{{kControlCount, 0.3f}, {-1, 0.3f}}, {}},
    };
    for (const TCase& c : cases) {
        const std::vector<float> given = Processed(input, {4096}, c.given);
        EXPECT_TRUE(SameBits(given, Processed(input, {4096}, c.meant))) << c.given[0].first << " " << c.given[0].second;
        if (!c.meant.empty()) {
            EXPECT_FALSE(SameBits(given, plain)) << "control " << c.given[0].first << " did nothing";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryMode, BindingModes, ::testing::Values(TEffectMode::Standard, TEffectMode::HighQuality),
                         [](const ::testing::TestParamInfo<TEffectMode>& param) { return ModeName(param.param); });

TEST(Binding, RefusesWhatItCannotOpenAndSaysWhy) {
    struct TCase {
        TEffectMode mode;
        std::uint32_t rate;
        bool withApi;
        const char* reason;  // part of the message; null: it opens
    };
    const TCase cases[] = {
        {TEffectMode::Standard, 0, true, "out of range"},
        {TEffectMode::Standard, 0x80000000u, true, "out of range"},
        {TEffectMode::HighQuality, 0, false, "out of range"},
        {TEffectMode::Standard, 48000, false, "entry points"},
        {TEffectMode::HighQuality, 48000, false, nullptr},
        {TEffectMode::Standard, 8000, true, nullptr},
    };
    for (const TCase& c : cases) {
        TEffectBinding effect;
        std::string error;
        const bool opened = effect.Open(c.mode, c.rate, TStreaming::Steady, c.withApi ? &Api() : nullptr, error);
        EXPECT_EQ(opened, c.reason == nullptr) << ModeName(c.mode) << " at " << c.rate << ": " << error;
        EXPECT_EQ(effect.IsOpen(), opened);
        if (c.reason != nullptr) {
            EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        }
        // A closed binding takes calls and leaves the samples alone.
        if (!opened) {
            float samples[4] = {0.25f, -0.5f, 0.125f, 1.0f};
            effect.SetControl(kGain, 1.0f);
            effect.Reset();
            effect.Process(samples, 2);
            EXPECT_EQ(samples[1], -0.5f);
            EXPECT_EQ(effect.Latency(), 0);
        }
    }
}

}  // namespace
}  // namespace kestrovan
