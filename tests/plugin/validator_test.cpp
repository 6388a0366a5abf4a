// What a strict plug-in validator throws at a module, through the entry points
// loaded by name (natively the shared library, on Windows the DLL under
// Wine): streams at every rate class and call length in the four mode
// families, silence, parameter values of any kind between calls, the lifter's
// in-range corners, many instances at once, format and stop/start changes,
// and null or odd arguments.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <string>

#include "kestrovan/timing.h"
#include "plugin/hosted_effect.h"

namespace kestrovan::test {
namespace {

struct Family {
    const char* name;
    float mode, centre, lifter;
    bool fullNodes;  // Node Width and the three depths at 1
};
constexpr Family kFamilies[] = {
    {"Remove, centre method", 0.0f, 1.0f, 0.0f, false},
    {"Isolate, centre method", 1.0f, 1.0f, 0.0f, false},
    {"Remove, both methods", 0.0f, 1.0f, 1.0f, false},
    {"Isolate, lifter alone with wide full nodes", 1.0f, 0.0f, 1.0f, true},
};

void Configure(HostedEffect& effect, const Family& family) {
    effect.Set(0, family.mode);
    effect.Set(2, family.centre);
    effect.Set(9, family.lifter);
    if (family.fullNodes) {
        for (int index : {12, 13, 14, 15}) effect.Set(index, 1.0f);
    }
}

// The lifter may raise a bin by 20 dB at most; the block engine's tapers
// and crossfades add nothing to that, and float rounding very little.
constexpr double kBoundDecibels = 20.0 + 0.05;

double EnergyRatioDecibels(const std::vector<float>& output, const std::vector<float>& input) {
    double in = 0.0;
    double out = 0.0;
    for (float s : input) in += static_cast<double>(s) * s;
    for (float s : output) out += static_cast<double>(s) * s;
    return 10.0 * std::log10(out / in);
}

class ValidatorRates : public ::testing::TestWithParam<unsigned> {};

TEST_P(ValidatorRates, StreamsOfEveryCallLengthStayFiniteAndWithinTheBound) {
    const unsigned rate = GetParam();
    const timing::TRateTiming t = timing::ForRate(rate);
    const auto block = static_cast<std::size_t>(t.blockLength);
    const auto n = static_cast<std::size_t>(t.transformSize);
    const std::size_t noiseFrames = 3 * block;
    // Room for the buffered latency and two more blocks of silence after it.
    const auto latency = static_cast<std::size_t>(t.bufferedLatency);
    const std::size_t frames = noiseFrames + latency + 2 * n;
    std::vector<float> input = NoiseFrames(noiseFrames, rate);
    const std::vector<float> signal = input;
    input.resize(2 * frames, 0.0f);

    std::mt19937 random(rate);
    std::uniform_int_distribution<int> anyLength(1, 20000);
    long streams = 0;
    long callsMade = 0;
    for (const Family& family : kFamilies) {
        for (int length : {1, 17, 512, 4096, 4915, 4916, 8192, 20000, 0}) {
            const int calls = length == 0 ? anyLength(random) : length;
            ++streams;
            callsMade += static_cast<long>((frames + static_cast<std::size_t>(calls) - 1) / static_cast<std::size_t>(calls));
            HostedEffect effect(rate);
            Configure(effect, family);
            std::vector<float> output = input;
            effect.Run(output, calls);
            SCOPED_TRACE(std::string(family.name) + ", " + std::to_string(rate) + " Hz, calls of " +
                         std::to_string(calls));
            ASSERT_EQ(FirstNonFinite(output), -1);
            // After the last of the input has left, only silence comes out:
            // zeros, never the subnormal tail of a decay.
            EXPECT_EQ(FirstSubnormal(output, noiseFrames + latency + n), -1);
            EXPECT_LE(EnergyRatioDecibels(output, signal), kBoundDecibels);
        }
    }
    std::printf("%u Hz: %ld streams, %ld calls\n", rate, streams, callsMade);
}

INSTANTIATE_TEST_SUITE_P(Validator, ValidatorRates,
                         ::testing::Values(8000u, 22050u, 44100u, 48000u, 50001u, 96000u, 100001u, 192000u, 384000u),
                         [](const ::testing::TestParamInfo<unsigned>& rate) {
                             return "At" + std::to_string(rate.param) + "Hz";
                         });

TEST(Validator, TwentySecondsOfSilenceStayBelowMinus120dBFS) {
    for (const Family& family : kFamilies) {
        for (int length : {512, 8192}) {
            HostedEffect effect(44100);
            Configure(effect, family);
            std::vector<float> output(2 * 20 * 44100, 0.0f);
            effect.Run(output, length);
            float peak = 0.0f;
            for (float s : output) peak = std::max(peak, std::fabs(s));
            EXPECT_LT(peak, 1e-6f) << family.name << ", calls of " << length;
            EXPECT_EQ(FirstSubnormal(output, 0), -1) << family.name << ", calls of " << length;
        }
    }
}

// Values a host may store, in range or not.
float AnyValue(std::mt19937& random) {
    static const float kOdd[] = {-1e30f,
                                 1e30f,
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN(),
                                 -0.5f,
                                 1.5f,
                                 std::numeric_limits<float>::denorm_min(),
                                 -0.0f,
                                 0.0f,
                                 1.0f};
    std::uniform_int_distribution<int> pick(0, 2 * static_cast<int>(std::size(kOdd)));
    const int i = pick(random);
    if (i < static_cast<int>(std::size(kOdd))) return kOdd[i];
    return std::uniform_real_distribution<float>(0.0f, 1.0f)(random);
}

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(Validator, ParameterValuesOfAnyKindBetweenCallsKeepTheOutputFinite) {
    for (const Family& family : kFamilies) {
        HostedEffect effect(44100);
        Configure(effect, family);
        std::mt19937 random(7);
        std::uniform_int_distribution<int> index(0, 15);
        std::uniform_int_distribution<int> length(1, 8192);
        const std::vector<float> input = NoiseFrames(200000, 3);
        std::vector<float> output = input;
        long calls = 0;
        for (std::size_t at = 0; at < 200000; ++calls) {
            for (int k = 0; k < 3; ++k) {
                const int i = index(random);
                const float value = AnyValue(random);
                effect.Set(i, value);
                // The slot keeps exactly what was stored.
                ASSERT_TRUE(SameBits(effect.Get(i), value)) << "slot " << i << " value " << value;
            }
            const auto n = static_cast<std::int32_t>(std::min<std::size_t>(static_cast<std::size_t>(length(random)),
                                                                           200000 - at));
            effect.api().TamselTransformInPlace(effect.handle(), output.data() + 2 * at, n);
            at += static_cast<std::size_t>(n);
        }
        ASSERT_EQ(FirstNonFinite(output), -1) << family.name;
        // At most the gain's 20 dB on top of the lifter's.
        EXPECT_LE(EnergyRatioDecibels(output, input), 40.0 + 0.05) << family.name;
        std::printf("%s: %ld calls, %ld values stored between them\n", family.name, calls, 3 * calls);
    }
}

// A stored value outside 0..1 acts as the nearest end of the range, NaN as
// the parameter's default; the slot still reads back what was stored.
TEST(Validator, OutOfRangeValuesActAsTheirLimitsAndNaNAsTheDefault) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        int index;
        float stored;
        float actsAs;
    };
    const Case cases[] = {
        {1, 1e30f, 1.0f},   {1, inf, 1.0f},      {1, -1e30f, 0.0f},   {1, -inf, 0.0f},     {1, nan, 0.5f},
        {13, 1e30f, 1.0f},  {13, -inf, 0.0f},    {13, nan, 0.3f},     {14, inf, 1.0f},     {14, -1e30f, 0.0f},
        {14, nan, 0.3f},    {15, 1e30f, 1.0f},   {15, -inf, 0.0f},    {15, nan, 0.3f},     {12, 1e30f, 1.0f},
        {10, nan, 0.5f},    {11, -inf, 0.0f},    {3, inf, 1.0f},      {4, nan, 1.0f},      {7, -1e30f, 0.0f},
        {5, 2.0f, 1.0f},    {0, nan, 0.0f},      {2, nan, 1.0f},      {9, inf, 1.0f},
    };
    const std::vector<float> input = VoiceOverNoise(3 * 8192, 44100, 5);
    for (const Case& c : cases) {
        auto run = [&](float value) {
            HostedEffect effect(44100);
            effect.Set(0, 1.0f);
            effect.Set(9, 1.0f);
            effect.Set(c.index, value);
            std::vector<float> output = input;
            effect.Run(output, 8192);
            EXPECT_TRUE(SameBits(effect.Get(c.index), value)) << "slot " << c.index << " reads back " << value;
            return output;
        };
        const std::vector<float> stored = run(c.stored);
        const std::vector<float> limit = run(c.actsAs);
        EXPECT_EQ(FirstNonFinite(stored), -1) << "slot " << c.index << " holding " << c.stored;
        EXPECT_TRUE(std::memcmp(stored.data(), limit.data(), stored.size() * sizeof(float)) == 0)
            << "slot " << c.index << " holding " << c.stored << " should act as " << c.actsAs;
    }
}

// Every in-range corner of the lifter's controls: both modes, Track Low and
// Track Range at either end, Node Width and the three node depths at 0 or 1,
// on a voice the lifter finds. Nodes that overlap add up, and the changed
// cepstrum is exponentiated; the output must still stay within 20 dB of the
// input. The first corner is the plainest case of all: Isolate, wide nodes,
// every depth at its top.
TEST(Validator, TheLifterCornersStayWithinTwentyDecibels) {
    const std::vector<float> input = VoiceOverNoise(44100, 44100, 9);
    double worst = -1e9;
    std::string worstCorner;
    int corners = 0;
    for (int isolate : {1, 0}) {
        for (int bits = 63; bits >= 0; --bits) {
            const float p10 = static_cast<float>(bits & 1);
            const float p11 = static_cast<float>((bits >> 1) & 1);
            const float width = static_cast<float>((bits >> 2) & 1);
            const float nodes[3] = {static_cast<float>((bits >> 3) & 1), static_cast<float>((bits >> 4) & 1),
                                    static_cast<float>((bits >> 5) & 1)};
            HostedEffect effect(44100);
            effect.Set(0, static_cast<float>(isolate));
            effect.Set(2, 0.0f);
            effect.Set(9, 1.0f);
            effect.Set(10, p10);
            effect.Set(11, p11);
            effect.Set(12, width);
            for (int k = 0; k < 3; ++k) effect.Set(13 + k, nodes[k]);
            std::vector<float> output = input;
            effect.Run(output, 8192);
            const std::string corner = std::string(isolate ? "Isolate" : "Remove") + " P10=" + std::to_string(bits & 1) +
                                       " P11=" + std::to_string((bits >> 1) & 1) + " P12=" +
                                       std::to_string((bits >> 2) & 1) + " P13..15=" + std::to_string((bits >> 3) & 1) +
                                       std::to_string((bits >> 4) & 1) + std::to_string((bits >> 5) & 1);
            ++corners;
            ASSERT_EQ(FirstNonFinite(output), -1) << corner;
            const double level = EnergyRatioDecibels(output, input);
            EXPECT_LE(level, kBoundDecibels) << corner;
            if (level > worst) {
                worst = level;
                worstCorner = corner;
            }
        }
    }
    std::printf("lifter corners: %d, worst output level %+.2f dB relative to the input (%s)\n", corners, worst,
                worstCorner.c_str());
}

TEST(Validator, ManyInstancesInterleavedAndFreedInRandomOrderStayIndependent) {
    constexpr int kInstances = 64;
    constexpr int kSettings = 8;
    constexpr int kCalls = 4;
    constexpr int kLength = 8192;
    const std::vector<float> input = VoiceOverNoise(kCalls * kLength, 48000, 13);
    auto settle = [](HostedEffect& effect, int group) {
        effect.Set(0, static_cast<float>(group & 1));
        effect.Set(9, static_cast<float>((group >> 1) & 1));
        effect.Set(1, 0.25f + 0.125f * static_cast<float>(group));
        effect.Set(12, 0.125f * static_cast<float>(group));
    };
    // What one instance alone makes of the input, per settings group.
    std::vector<std::vector<float>> expected;
    for (int group = 0; group < kSettings; ++group) {
        HostedEffect alone(48000);
        settle(alone, group);
        expected.push_back(input);
        alone.Run(expected.back(), kLength);
    }

    std::vector<std::unique_ptr<HostedEffect>> effects;
    std::vector<std::vector<float>> outputs(kInstances, input);
    for (int i = 0; i < kInstances; ++i) {
        effects.push_back(std::make_unique<HostedEffect>(48000));
        settle(*effects.back(), i % kSettings);
    }
    std::vector<int> order(kInstances);
    for (int i = 0; i < kInstances; ++i) order[i] = i;
    std::mt19937 random(21);
    for (int call = 0; call < kCalls; ++call) {
        std::shuffle(order.begin(), order.end(), random);
        for (int i : order) {
            if (effects[i] == nullptr) continue;
            effects[i]->api().TamselTransformInPlace(effects[i]->handle(), outputs[i].data() + 2 * call * kLength,
                                                     kLength);
        }
        // Half of those that are left go after each of the first calls, in
        // random order; the others keep working beside the freed ones.
        if (call < 2) {
            for (int k = 0; k < kInstances / 4; ++k) effects[order[k]].reset();
        }
    }
    for (int i = 0; i < kInstances; ++i) {
        if (effects[i] == nullptr) continue;
        EXPECT_TRUE(std::memcmp(outputs[i].data(), expected[i % kSettings].data(), input.size() * sizeof(float)) == 0)
            << "instance " << i;
    }
}

TEST(Validator, FormatAndStopStartChangesBetweenCallsKeepTheOutputFinite) {
    struct Format {
        int tag, bits;
        unsigned rate;
        int channels;
    };
    const Format formats[] = {
        {3, 32, 44100, 2},  {3, 32, 8000, 2},       {3, 32, 96000, 2}, {3, 32, 384000, 2}, {1, 16, 48000, 2},
        {1, 16, 192000, 2}, {3, 32, 0, 2},          {3, 32, 1, 2},     {3, 32, 0xFFFFFFFFu, 2},
        {3, 32, 44100, 1},  {1, 24, 44100, 2},      {3, 64, 44100, 2}, {3, 32, 44100, 6}, {0, 0, 0, 0},
    };
    HostedEffect effect(44100);
    effect.Set(9, 1.0f);
    std::mt19937 random(17);
    std::uniform_int_distribution<int> pickFormat(0, static_cast<int>(std::size(formats)) - 1);
    std::uniform_int_distribution<int> pickChange(0, 3);
    std::uniform_int_distribution<int> length(1, 2048);
    std::vector<float> buffer;
    bool floatStereo = true;
    for (int change = 0; change < 2000; ++change) {
        switch (pickChange(random)) {
            case 0:
            case 1: {
                const Format& f = formats[pickFormat(random)];
                const WaveFormatRecord record(f.tag, f.channels, f.rate, f.bits);
                const bool accepted = effect.api().TamselCheckInputFormat(effect.handle(), record.data()) == -1;
                effect.api().TamselSetInputFormat(effect.handle(), record.data());
                floatStereo = accepted && f.tag == 3;
                break;
            }
            case 2: effect.api().TamselStopTransform(effect.handle()); break;
            default:
                effect.api().TamselStopTransform(effect.handle());
                effect.api().TamselStartTransform(effect.handle());
                break;
        }
        const int n = length(random);
        // Room for any format's frames: up to eight bytes a frame here.
        buffer = NoiseFrames(static_cast<std::size_t>(n), static_cast<std::uint32_t>(change));
        ASSERT_EQ(effect.api().TamselTransformInPlace(effect.handle(), buffer.data(), n), 0);
        if (floatStereo) {
            ASSERT_EQ(FirstNonFinite(buffer), -1) << "after change " << change;
        }
    }
}

// A host may set a format that CheckInputFormat refused; the methods need two
// channels, so a stream of any other channel count passes through untouched
// (it once crashed in the transform of a right channel that did not exist).
TEST(Validator, AStreamOfARefusedChannelCountPassesThroughUntouched) {
    for (int channels : {1, 0, 3, 6}) {
        for (int length : {10000, 512}) {
            HostedEffect effect(44100);
            const WaveFormatRecord record(3, channels, 44100, 32);
            effect.api().TamselSetInputFormat(effect.handle(), record.data());
            // Room for six channels of the longest call, noise throughout.
            const std::vector<float> input = NoiseFrames(3 * 2 * 10000, 41);
            std::vector<float> output = input;
            for (int call = 0; call < 3; ++call) {
                effect.api().TamselTransformInPlace(effect.handle(), output.data() + 6 * call * length, length);
            }
            EXPECT_TRUE(std::memcmp(output.data(), input.data(), input.size() * sizeof(float)) == 0)
                << channels << " channels, calls of " << length;
        }
    }
}

// An odd call between two transforms must give its neutral result and leave
// the effect exactly as it was: the stream that follows is the one an effect
// without the odd call gives.
TEST(Validator, NullAndOddArgumentsGiveTheNeutralResultAndChangeNothing) {
    struct Case {
        const char* call;
        std::function<std::int32_t(EntryPoints&, void*, float*)> run;
    };
    const WaveFormatRecord stereo(3, 2, 96000, 32);
    const Case cases[] = {
        {"TamselEffectName(NULL, 0)", [](EntryPoints& a, void*, float*) { return a.TamselEffectName(nullptr, 0); }},
        {"TamselEffectName(NULL, 100)", [](EntryPoints& a, void*, float*) { return a.TamselEffectName(nullptr, 100); }},
        {"TamselEffectDesc(NULL, 100)", [](EntryPoints& a, void*, float*) { return a.TamselEffectDesc(nullptr, 100); }},
        {"TamselEffectHelpFile(NULL, 5)",
         [](EntryPoints& a, void*, float*) { return a.TamselEffectHelpFile(nullptr, 5); }},
        {"TamselPropertiesName(NULL, 5)",
         [](EntryPoints& a, void*, float*) { return a.TamselPropertiesName(nullptr, 5); }},
        {"TamselEffectCLSID(NULL)", [](EntryPoints& a, void*, float*) { return a.TamselEffectCLSID(nullptr); }},
        {"TamselPropertiesCLSID(NULL)",
         [](EntryPoints& a, void*, float*) { return a.TamselPropertiesCLSID(nullptr); }},
        {"TamselCheckInputFormat(effect, NULL)",
         [](EntryPoints& a, void* e, float*) { return a.TamselCheckInputFormat(e, nullptr); }},
        {"TamselSetInputFormat(effect, NULL)",
         [](EntryPoints& a, void* e, float*) { return a.TamselSetInputFormat(e, nullptr); }},
        {"TamselTransformInPlace(effect, NULL, 512)",
         [](EntryPoints& a, void* e, float*) { return a.TamselTransformInPlace(e, nullptr, 512); }},
        {"TamselTransformInPlace(effect, buffer, -1)",
         [](EntryPoints& a, void* e, float* b) { return a.TamselTransformInPlace(e, b, -1); }},
        {"TamselTransformInPlace(effect, buffer, INT_MIN)",
         [](EntryPoints& a, void* e, float* b) { return a.TamselTransformInPlace(e, b, INT_MIN); }},
        {"TamselSetParameter(effect, -1, 0.7)",
         [](EntryPoints& a, void* e, float*) { return a.TamselSetParameter(e, -1, 0.7f); }},
        {"TamselSetParameter(effect, 32, 0.7)",
         [](EntryPoints& a, void* e, float*) { return a.TamselSetParameter(e, 32, 0.7f); }},
        {"TamselSetParameter(effect, INT_MIN, 0.7)",
         [](EntryPoints& a, void* e, float*) { return a.TamselSetParameter(e, INT_MIN, 0.7f); }},
        {"TamselGetParameter(effect, INT_MAX)",
         [](EntryPoints& a, void* e, float*) { return static_cast<std::int32_t>(a.TamselGetParameter(e, INT_MAX)); }},
        {"TamselConnectEditor(effect, NULL)",
         [](EntryPoints& a, void* e, float*) { return a.TamselConnectEditor(e, nullptr); }},
        {"TamselDestroyEditor(effect) without an editor",
         [](EntryPoints& a, void* e, float*) { return a.TamselDestroyEditor(e); }},
        {"TamselCreateEditor(NULL, NULL, NULL, NULL)",
         [](EntryPoints& a, void*, float*) { return a.TamselCreateEditor(nullptr, nullptr, nullptr, nullptr); }},
        {"TamselFreeEffect(NULL)", [](EntryPoints& a, void*, float*) { return a.TamselFreeEffect(nullptr); }},
        {"TamselSetParameter(NULL, 1, 0.7)",
         [](EntryPoints& a, void*, float*) { return a.TamselSetParameter(nullptr, 1, 0.7f); }},
        {"TamselCheckInputFormat(NULL, format)",
         [&stereo](EntryPoints& a, void*, float*) { return a.TamselCheckInputFormat(nullptr, stereo.data()); }},
        {"TamselTransformInPlace(NULL, buffer, 512)",
         [](EntryPoints& a, void*, float* b) { return a.TamselTransformInPlace(nullptr, b, 512); }},
    };
    // A direct stream at 96 kHz (the odd calls must not change the rate
    // either), long calls first, then one of each length class.
    const std::vector<float> input = NoiseFrames(4 * 12000, 31);
    auto stream = [&](const Case* odd) {
        HostedEffect effect(96000);
        effect.Set(9, 1.0f);
        std::vector<float> output = input;
        float* at = output.data();
        for (std::int32_t length : {12000, 12000, 12000, 12000}) {
            effect.api().TamselTransformInPlace(effect.handle(), at, length);
            at += 2 * length;
            if (odd != nullptr && at < output.data() + output.size()) {
                const std::vector<float> before(at, at + 2 * 512);
                EXPECT_EQ(odd->run(effect.api(), effect.handle(), at), 0) << odd->call;
                EXPECT_TRUE(std::memcmp(before.data(), at, before.size() * sizeof(float)) == 0)
                    << odd->call << " touched the samples";
            }
        }
        return output;
    };
    const std::vector<float> expected = stream(nullptr);
    for (const Case& c : cases) {
        const std::vector<float> output = stream(&c);
        EXPECT_TRUE(std::memcmp(output.data(), expected.data(), output.size() * sizeof(float)) == 0)
            << c.call << " changed the stream";
    }
}

}  // namespace
}  // namespace kestrovan::test
