// The real effect through the product module's entry points, loaded by name:
// registration, defaults and formats, and the streaming path with both
// methods switched off, where the effect must be a pure delay (times the
// gain) whatever the host's call lengths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "kestrovan/timing.h"
#include "support/format_cases.h"
#include "support/module.h"

namespace kestrovan::test {
namespace {

class ProductModule : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        module_ = new Module(PRODUCT_MODULE);
        api_ = new EntryPoints(*module_);
    }
    static void TearDownTestSuite() {
        delete api_;
        delete module_;
    }
    static EntryPoints& api() { return *api_; }

    static Module* module_;
    static EntryPoints* api_;
};
Module* ProductModule::module_ = nullptr;
EntryPoints* ProductModule::api_ = nullptr;

TEST_F(ProductModule, RegistersTheEffect) {
    char text[128];
    api().TamselEffectName(text, 100);
    EXPECT_STREQ(text, "Kestrovan");
    api().TamselEffectDesc(text, 100);
    EXPECT_STREQ(text, "a vocal remover / isolator plug-in");
    api().TamselEffectHelpFile(text, 100);
    EXPECT_STREQ(text, "Kestrovan.htm");
    api().TamselPropertiesName(text, 100);
    EXPECT_STREQ(text, "Kestrovan_Settings");
    const unsigned char effect[16] = {0xD2, 0x90, 0x7A, 0x3C, 0x14, 0x5B, 0x8F, 0x4E,
                                      0x9A, 0x61, 0x0D, 0x2E, 0x7F, 0x4B, 0x8C, 0x15};
    unsigned char guid[16];
    api().TamselEffectCLSID(guid);
    EXPECT_EQ(std::memcmp(guid, effect, 16), 0);
    EXPECT_EQ(api().TamselZPXSDKVersion(), 400);
}

TEST_F(ProductModule, ANewEffectHasItsDefaultsAndIsDirty) {
    void* effect = api().TamselCreateEffect();
    ASSERT_NE(effect, nullptr);
    const float defaults[16] = {0.0f, 0.5f, 1.0f, 0.25f, 1.0f, 0.2f, 0.6f, 0.6f,
                                0.6f, 0.0f, 0.5f, 0.25f, 0.2f, 0.3f, 0.3f, 0.3f};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(api().TamselGetParameter(effect, i), defaults[i]) << i;
    EXPECT_EQ(api().TamselGetParameter(effect, 20), 0.0f);
    EXPECT_EQ(api().TamselGetParamsDirty(effect), -1);
    api().TamselSetParamsDirty(effect, 0);
    api().TamselSetParameter(effect, 0, 0.7f);
    EXPECT_EQ(api().TamselGetParameter(effect, 0), 0.7f);
    EXPECT_EQ(api().TamselGetParamsDirty(effect), -1);
    api().TamselFreeEffect(effect);
}

TEST_F(ProductModule, AcceptsStereoFloatAndPcm16AtAnyRate) {
    ExpectFormatAcceptance(api(), {
        {3, 2, 44100, 32, -1}, {1, 2, 96000, 16, -1}, {3, 2, 0, 32, -1},  {3, 1, 44100, 32, 0},
        {1, 2, 44100, 24, 0},  {3, 2, 44100, 64, 0},  {3, 3, 44100, 32, 0}, {1, 1, 44100, 16, 0},
    });
}

// One stream through one effect with both methods off.
class IdentityStream {
public:
    IdentityStream(EntryPoints& api, unsigned rate, float gain = 0.5f, int tag = 3, int bits = 32) : api_(api) {
        effect_ = api_.TamselCreateEffect();
        const WaveFormatRecord format(tag, 2, rate, bits);
        api_.TamselSetInputFormat(effect_, format.data());
        api_.TamselSetParameter(effect_, 2, 0.0f);
        api_.TamselSetParameter(effect_, 9, 0.0f);
        api_.TamselSetParameter(effect_, 1, gain);
        api_.TamselStartTransform(effect_);
    }
    ~IdentityStream() { api_.TamselFreeEffect(effect_); }
    IdentityStream(const IdentityStream&) = delete;
    IdentityStream& operator=(const IdentityStream&) = delete;

    void* effect() const { return effect_; }

    // Runs Input (interleaved stereo floats) through calls of the given
    // lengths, in order, and returns what came back.
    std::vector<float> Run(const std::vector<float>& input, const std::vector<int>& calls) {
        std::vector<float> output(input);
        std::size_t frame = 0;
        for (int length : calls) {
            EXPECT_EQ(api_.TamselTransformInPlace(effect_, output.data() + 2 * frame, length), 0);
            frame += static_cast<std::size_t>(length);
        }
        EXPECT_EQ(frame * 2, input.size());
        return output;
    }

private:
    EntryPoints& api_;
    void* effect_ = nullptr;
};

std::vector<float> Noise(std::size_t frames, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    std::vector<float> samples(2 * frames);
    for (float& s : samples) s = uniform(random);
    return samples;
}

// The largest difference between output frame j and Scale times input frame
// j - Delay (silence before the stream), over the whole output.
float DelayError(const std::vector<float>& input, const std::vector<float>& output, std::size_t delay,
                 float scale = 1.0f) {
    float worst = 0.0f;
    for (std::size_t i = 0; i < output.size(); ++i) {
        const std::size_t frame = i / 2;
        const float expected = frame < delay ? 0.0f : scale * input[i - 2 * delay];
        worst = std::max(worst, std::fabs(output[i] - expected));
    }
    return worst;
}

std::vector<int> Lengths(std::initializer_list<int> head, std::size_t total, unsigned seed, int longest) {
    std::vector<int> calls(head);
    std::size_t used = 0;
    for (int c : calls) used += static_cast<std::size_t>(c);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> length(1, longest);
    while (used < total) {
        const int c = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(length(random)), total - used));
        calls.push_back(c);
        used += static_cast<std::size_t>(c);
    }
    return calls;
}

// Transform rounding: a forward and inverse FFT of 16384 points keeps about
// 1e-5 of a half-scale signal.
constexpr float kTolerance = 2e-5f;

TEST_F(ProductModule, WithBothMethodsOffADirectStreamIsAPureDelay) {
    struct Case {
        unsigned rate;
        std::size_t delay;
        int firstCall;
    };
    for (const Case& c : {Case{44100, 1280, 8192}, Case{96000, 2560, 16384}, Case{192000, 5120, 32768}}) {
        const std::size_t frames = 200000;
        const std::vector<float> input = Noise(frames, c.rate);
        // A long first call makes the stream direct; then any lengths, down
        // to single frames, and a short last call.
        std::vector<int> calls = Lengths({c.firstCall, 1, 2, 2559, 2560, 2561, 4096}, frames - 7, c.rate, 20000);
        calls.push_back(7);
        IdentityStream stream(api(), c.rate);
        const std::vector<float> output = stream.Run(input, calls);
        EXPECT_LT(DelayError(input, output, c.delay), kTolerance) << c.rate << " Hz";
    }
}

TEST_F(ProductModule, TheGainScalesTheWholeOutput) {
    const std::vector<float> input = Noise(40000, 7);
    for (auto [gain, scale] : {std::pair{1.0f, 10.0f}, std::pair{0.0f, 0.1f}}) {
        IdentityStream stream(api(), 44100, gain);
        const std::vector<float> output = stream.Run(input, {8192, 8192, 8192, 8192, 7232});
        EXPECT_LT(DelayError(input, output, 1280, scale), kTolerance * scale) << "gain " << gain;
    }
}

TEST_F(ProductModule, AfterStopTransformTheStreamStartsFromSilence) {
    const std::vector<float> input = Noise(20000, 11);
    IdentityStream stream(api(), 44100);
    stream.Run(input, {10000, 10000});
    api().TamselStopTransform(stream.effect());
    api().TamselStopTransform(stream.effect());  // twice is harmless
    const std::vector<float> output = stream.Run(input, {10000, 10000});
    EXPECT_LT(DelayError(input, output, 1280), kTolerance);
}

TEST_F(ProductModule, ShortCallsMakeABufferedStreamOneBlockLater) {
    const std::size_t frames = 60000;
    const std::vector<float> input = Noise(frames, 3);
    {
        // 512-frame calls: the block of 4915 frames adds its own length to
        // the block processing's 1280.
        IdentityStream stream(api(), 44100);
        const std::vector<int> calls(frames / 512, 512);
        std::vector<float> head(input.begin(), input.begin() + static_cast<long>(2 * 512 * calls.size()));
        const std::vector<float> output = stream.Run(head, calls);
        EXPECT_LT(DelayError(head, output, 6195), kTolerance);
        for (std::size_t i = 0; i < 2 * 4608; ++i) ASSERT_EQ(output[i], 0.0f) << "nine silent calls";
    }
    {
        // Calls of exactly one block: each call returns the previous one.
        IdentityStream stream(api(), 44100);
        std::vector<float> head(input.begin(), input.begin() + 2 * 4915 * 12);
        const std::vector<float> output = stream.Run(head, std::vector<int>(12, 4915));
        EXPECT_LT(DelayError(head, output, 6195), kTolerance);
    }
    {
        // A first call of 5000 frames makes the stream direct; after a stop a
        // 512-frame call makes it buffered.
        IdentityStream stream(api(), 44100);
        std::vector<float> head(input.begin(), input.begin() + 2 * 25000);
        EXPECT_LT(DelayError(head, stream.Run(head, {5000, 512, 19488}), 1280), kTolerance);
        api().TamselStopTransform(stream.effect());
        std::vector<int> calls(48, 512);
        std::vector<float> again(input.begin(), input.begin() + 2 * 512 * 48);
        EXPECT_LT(DelayError(again, stream.Run(again, calls), 6195), kTolerance);
    }
}

// The front ends line their output up with what kestrovan/timing.h says, as
// the effect reports no delay: at each side of each rate class's edge, a
// first call one frame longer than the collecting block makes a direct
// stream with the direct delay, and calls of exactly one block a buffered
// stream with the buffered delay.
TEST_F(ProductModule, TheTimingHeaderGivesTheModulesStreamModesAndDelays) {
    for (const unsigned rate : {44100u, 50000u, 50001u, 100000u, 100001u, 192000u}) {
        const timing::TRateTiming t = timing::ForRate(rate);
        const auto block = static_cast<std::size_t>(t.blockLength);
        const std::size_t frames = 4 * block;
        const std::vector<float> input = Noise(frames, rate);
        {
            IdentityStream stream(api(), rate);
            const int first = t.blockLength + 1;
            const std::vector<float> output =
                stream.Run(input, {first, static_cast<int>(frames) - first});
            EXPECT_LT(DelayError(input, output, static_cast<std::size_t>(t.directLatency)), kTolerance)
                << rate << " Hz, direct";
        }
        {
            IdentityStream stream(api(), rate);
            const std::vector<float> output = stream.Run(input, std::vector<int>(4, t.blockLength));
            EXPECT_LT(DelayError(input, output, static_cast<std::size_t>(t.bufferedLatency)), kTolerance)
                << rate << " Hz, buffered";
        }
    }
}

TEST_F(ProductModule, Pcm16StreamsAreConvertedAndSaturated) {
    const std::size_t frames = 20000;
    std::vector<std::int16_t> input(2 * frames);
    std::mt19937 random(5);
    std::uniform_int_distribution<int> sample(-12000, 12000);
    for (auto& s : input) s = static_cast<std::int16_t>(sample(random));

    for (auto [gain, scale] : {std::pair{0.5f, 1.0f}, std::pair{1.0f, 10.0f}}) {
        IdentityStream stream(api(), 44100, gain, 1, 16);
        std::vector<std::int16_t> output(input);
        api().TamselTransformInPlace(stream.effect(), output.data(), 10000);
        api().TamselTransformInPlace(stream.effect(), output.data() + 20000, 10000);
        int worst = 0;
        for (std::size_t i = 2 * 1280; i < output.size(); ++i) {
            const double ideal = scale * input[i - 2 * 1280] / 32768.0 * 32767.0;
            const double expected = std::clamp(ideal, -32768.0, 32767.0);
            worst = std::max(worst, static_cast<int>(std::fabs(output[i] - expected)));
        }
        EXPECT_LE(worst, 1) << "gain " << gain;  // within rounding, clipped at full scale
    }
}

}  // namespace
}  // namespace kestrovan::test
