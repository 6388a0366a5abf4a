// The high-quality mode's audio path: stereo float audio through
// THighQualityEffect in calls of 8192 frames, reported as seconds of audio
// per second on one core ("x_realtime"), at 44.1 kHz and 192 kHz, Remove and
// Isolate, with the lead's balance off centre (which costs nothing extra),
// and Remove without the comb on the lead's harmonics.
// Run with --benchmark_filter=HighQuality --benchmark_repetitions=5 and read
// the medians; BM_TransformInPlace beside it gives the effect's figures.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "kestrovan/high_quality.h"
#include "kestrovan/parameters.h"
#include "support/test_mix.h"

namespace {

void BM_HighQuality(benchmark::State& state, std::int32_t rate, bool isolate, bool methodOn, bool comb = true) {
    constexpr int kCall = 8192;
    // The effect's benchmark mix, one array per channel.
    const std::vector<float> mix = kestrovan::test::TestMix(static_cast<std::size_t>(rate) * 4, static_cast<unsigned>(rate));
    std::vector<float> left(mix.size() / 2);
    std::vector<float> right(left.size());
    for (std::size_t i = 0; i < left.size(); ++i) {
        left[i] = mix[2 * i];
        right[i] = mix[2 * i + 1];
    }
    kestrovan::THighQualityEffect effect;
    effect.SetSampleRate(rate);
    effect.SetParameter(kestrovan::kMode, isolate ? 1.0f : 0.0f);
    effect.SetParameter(kestrovan::kEnableCentre, methodOn ? 1.0f : 0.0f);
    effect.SetBalanceDecibels(1.5f);
    effect.SetLeadComb(comb);
    std::vector<float> outLeft(kCall);
    std::vector<float> outRight(kCall);
    std::size_t position = 0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        if (position + kCall > left.size()) position = 0;
        effect.Process(left.data() + position, right.data() + position, outLeft.data(), outRight.data(), kCall);
        benchmark::DoNotOptimize(outLeft.data());
        benchmark::ClobberMemory();
        position += kCall;
        frames += kCall;
    }
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(frames) / rate, benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(BM_HighQuality, remove_44k, 44100, false, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HighQuality, isolate_44k, 44100, true, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HighQuality, method_off_44k, 44100, false, false)->Unit(benchmark::kMillisecond);
// What the comb on the lead's harmonics costs: the same without it.
BENCHMARK_CAPTURE(BM_HighQuality, remove_no_comb_44k, 44100, false, true, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HighQuality, remove_192k, 192000, false, true)->Unit(benchmark::kMillisecond);

}  // namespace
