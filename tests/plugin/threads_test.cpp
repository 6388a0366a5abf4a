// The effect with threads, as hosts run it: a control thread storing and
// reading parameters while the audio thread runs its calls, and effects on
// several audio threads at once. The tsan preset runs these under
// ThreadSanitizer, which must find no race.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "plugin/hosted_effect.h"

namespace kestrovan::test {
namespace {

TEST(Threads, AWriterThreadHammeringEveryParameterLeavesTheCallsFinite) {
    for (int length : {512, 8192}) {
        HostedEffect effect(44100);
        effect.Set(0, 1.0f);
        effect.Set(9, 1.0f);
        std::atomic<bool> done{false};
        std::atomic<long> writes{0};
        std::thread writer([&] {
            std::mt19937 random(3);
            std::uniform_real_distribution<float> value(-0.25f, 1.25f);
            // Every parameter in turn, the switches and cutoffs too, with
            // values in and out of range, and reads in between.
            for (int i = 0; !done.load(std::memory_order_relaxed) || writes.load() < 32; ++i) {
                effect.Set(i % 16, value(random));
                (void)effect.Get((i + 7) % 16);
                (void)effect.api().TamselGetParamsDirty(effect.handle());
                writes.fetch_add(1);
            }
        });
        std::vector<float> samples = VoiceOverNoise(24 * 8192, 44100, 1);
        effect.Run(samples, length);
        done.store(true);
        writer.join();
        EXPECT_EQ(FirstNonFinite(samples), -1) << "calls of " << length << ", " << writes.load() << " writes";
    }
}

TEST(Threads, EffectsOnEightThreadsGiveWhatOneEffectAloneGives) {
    constexpr int kThreads = 8;
    const std::vector<float> input = VoiceOverNoise(6 * 8192, 48000, 2);
    auto process = [&input](std::vector<float>& output) {
        HostedEffect effect(48000);
        effect.Set(0, 1.0f);
        effect.Set(9, 1.0f);
        output = input;
        effect.Run(output, 4096);
    };
    std::vector<float> expected;
    process(expected);
    std::vector<std::vector<float>> outputs(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back([&, t] { process(outputs[t]); });
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_TRUE(std::memcmp(outputs[t].data(), expected.data(), expected.size() * sizeof(float)) == 0)
            << "thread " << t;
    }
}

}  // namespace
}  // namespace kestrovan::test
