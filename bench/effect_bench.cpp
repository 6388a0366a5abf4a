// The effect's audio path: TransformInPlace on stereo float audio in
// 8192-frame calls, reported as seconds of audio per second of CPU on one
// core ("x_realtime").
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "engine/KestrovanU20.h"

namespace {

struct Setting {
    const char* name;
    unsigned rate;
    bool centre;
    bool lifter;
};

// A small stereo test mix: a centred harmonic voice over panned noise.
std::vector<float> TestMix(std::size_t frames, unsigned rate) {
    std::mt19937 random(1);
    std::uniform_real_distribution<float> noise(-0.1f, 0.1f);
    std::vector<float> mix(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        float voice = 0.0f;
        for (int h = 1; h <= 8; ++h) voice += static_cast<float>(0.2 / h * std::sin(2 * 3.14159265358979 * 220.0 * h * t));
        mix[2 * i] = voice + noise(random);
        mix[2 * i + 1] = voice + 0.5f * noise(random);
    }
    return mix;
}

void BM_TransformInPlace(benchmark::State& state, Setting setting) {
    using namespace kestrovan;
    std::unique_ptr<TKestrovan> effect(static_cast<TKestrovan*>(ConstructEffect<TKestrovan>()));
    const unsigned char format[18] = {3, 0, 2, 0,
                                      static_cast<unsigned char>(setting.rate),
                                      static_cast<unsigned char>(setting.rate >> 8),
                                      static_cast<unsigned char>(setting.rate >> 16),
                                      0, 0, 0, 0, 0, 8, 0, 32, 0, 0, 0};
    effect->SetInputFormat(format);
    effect->SetParameter(kEnableCentre, setting.centre ? 1.0f : 0.0f);
    effect->SetParameter(kEnableLifter, setting.lifter ? 1.0f : 0.0f);

    constexpr std::int32_t kCall = 8192;
    const std::vector<float> mix = TestMix(static_cast<std::size_t>(setting.rate) * 4, setting.rate);
    std::vector<float> call(2 * kCall);
    std::size_t position = 0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        if (position + 2 * kCall > mix.size()) position = 0;
        std::copy(mix.begin() + static_cast<long>(position), mix.begin() + static_cast<long>(position + 2 * kCall),
                  call.begin());
        effect->TransformInPlace(call.data(), kCall);
        benchmark::DoNotOptimize(call.data());
        position += 2 * kCall;
        frames += kCall;
    }
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(frames) / setting.rate, benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(BM_TransformInPlace, identity_44k, Setting{"identity", 44100, false, false})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TransformInPlace, centre_44k, Setting{"centre", 44100, true, false})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TransformInPlace, both_44k, Setting{"both", 44100, true, true})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TransformInPlace, both_192k, Setting{"both", 192000, true, true})
    ->Unit(benchmark::kMillisecond);

}  // namespace
