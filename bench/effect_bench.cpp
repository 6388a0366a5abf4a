// The effect's audio path: TransformInPlace on stereo float audio in
// 8192-frame calls, reported as seconds of audio per second on one core
// ("x_realtime"), for the fast path, for the plain reference path
// (reference_*), and for both in one run (BM_TransformInPlaceCompare: the
// counter vs_reference is how many times faster the fast path is); and the
// spectral step alone, both paths on the same spectra (BM_SpectralStepCompare).
// Run with --benchmark_filter=TransformInPlace --benchmark_repetitions=5 and
// read the medians.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/fft.h"
#include "engine/effect.h"
#include "kestrovan/wave_format.h"
#include "support/test_mix.h"

namespace {

struct Setting {
    const char* name;
    unsigned rate;
    bool centre;
    bool lifter;
};

using kestrovan::test::TestMix;

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// An effect on 32-bit float stereo at the setting's rate, with the setting's
// methods on, on the fast or the plain reference path.
std::unique_ptr<kestrovan::TKestrovan> MakeEffect(const Setting& setting, bool referencePath) {
    using namespace kestrovan;
    std::unique_ptr<TKestrovan> effect(static_cast<TKestrovan*>(ConstructEffect<TKestrovan>()));
    effect->SetInputFormat(WaveFormatRecord::Float32Stereo(setting.rate).data());
    effect->SetParameter(kEnableCentre, setting.centre ? 1.0f : 0.0f);
    effect->SetParameter(kEnableLifter, setting.lifter ? 1.0f : 0.0f);
    effect->SetReferencePath(referencePath);
    return effect;
}

// One effect at a setting, fed the test mix call after call.
class EffectRun {
public:
    static constexpr std::int32_t kCall = 8192;

    EffectRun(const Setting& setting, bool referencePath)
        : effect_(MakeEffect(setting, referencePath)),
          mix_(TestMix(static_cast<std::size_t>(setting.rate) * 4, setting.rate)),
          call_(2 * kCall) {}

    // One host call; returns the CPU time of the thread spent in it, in
    // seconds (the copy of the call's samples out of the mix not counted).
    double Call() {
        if (position_ + 2 * kCall > mix_.size()) position_ = 0;
        std::copy(mix_.begin() + static_cast<long>(position_), mix_.begin() + static_cast<long>(position_ + 2 * kCall),
                  call_.begin());
        const double start = ThreadSeconds();
        effect_->TransformInPlace(call_.data(), kCall);
        benchmark::DoNotOptimize(call_.data());
        benchmark::ClobberMemory();
        const double stop = ThreadSeconds();
        position_ += 2 * kCall;
        return stop - start;
    }

private:
    std::unique_ptr<kestrovan::TKestrovan> effect_;
    std::vector<float> mix_;
    std::vector<float> call_;
    std::size_t position_ = 0;
};

// The fast path alone, or the plain reference path alone (SetReferencePath:
// textbook transforms, libm per-bin helpers).
void BM_TransformInPlace(benchmark::State& state, Setting setting, bool referencePath) {
    EffectRun run(setting, referencePath);
    std::int64_t frames = 0;
    for (auto _ : state) {
        run.Call();
        frames += EffectRun::kCall;
    }
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(frames) / setting.rate, benchmark::Counter::kIsRate);
}

// Both paths in every iteration, on the same calls: the time reported is the
// fast path's CPU time; the counters give both speeds (seconds of audio per
// CPU second) and their ratio, measured in the same run.
void BM_TransformInPlaceCompare(benchmark::State& state, Setting setting) {
    EffectRun ours(setting, false);
    EffectRun reference(setting, true);
    double oursSeconds = 0.0;
    double referenceSeconds = 0.0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        const double t = ours.Call();
        referenceSeconds += reference.Call();
        oursSeconds += t;
        state.SetIterationTime(t);
        frames += EffectRun::kCall;
    }
    const double audio = static_cast<double>(frames) / setting.rate;
    state.counters["x_realtime"] = audio / oursSeconds;
    state.counters["reference_x_realtime"] = audio / referenceSeconds;
    state.counters["vs_reference"] = referenceSeconds / oursSeconds;
}

// The spectral step alone, both paths on the same block's spectra in every
// iteration (a block of the test mix, transformed once): the time reported
// is the fast step's CPU time; the counters give both times per block in
// microseconds and their ratio.
void BM_SpectralStepCompare(benchmark::State& state, Setting setting) {
    auto ours = MakeEffect(setting, false);
    auto reference = MakeEffect(setting, true);
    const int n = ours->TransformSize();
    const std::vector<float> mix = TestMix(static_cast<std::size_t>(n), setting.rate);
    std::vector<float> left(static_cast<std::size_t>(n) + 2);
    std::vector<float> right(left.size());
    for (int i = 0; i < n; ++i) {
        left[i] = mix[2 * i];
        right[i] = mix[2 * i + 1];
    }
    kestrovan::RealFFT(left.data(), n / 2, 1);
    kestrovan::RealFFT(right.data(), n / 2, 1);
    std::vector<float> l(left.size());
    std::vector<float> r(left.size());
    double oursSeconds = 0.0;
    double referenceSeconds = 0.0;
    std::int64_t blocks = 0;
    auto step = [&](kestrovan::TKestrovan& effect) {
        l = left;
        r = right;
        const double start = ThreadSeconds();
        effect.ProcessSpectra(l.data(), r.data(), n);
        benchmark::DoNotOptimize(l.data());
        benchmark::ClobberMemory();
        return ThreadSeconds() - start;
    };
    for (auto _ : state) {
        const double t = step(*ours);
        referenceSeconds += step(*reference);
        oursSeconds += t;
        state.SetIterationTime(t);
        ++blocks;
    }
    state.counters["us_per_block"] = 1e6 * oursSeconds / static_cast<double>(blocks);
    state.counters["reference_us_per_block"] = 1e6 * referenceSeconds / static_cast<double>(blocks);
    state.counters["vs_reference"] = referenceSeconds / oursSeconds;
}

const Setting kIdentity44k{"identity", 44100, false, false};
const Setting kCentre44k{"centre", 44100, true, false};
const Setting kBoth44k{"both", 44100, true, true};
const Setting kIdentity192k{"identity", 192000, false, false};
const Setting kCentre192k{"centre", 192000, true, false};
const Setting kBoth192k{"both", 192000, true, true};

BENCHMARK_CAPTURE(BM_TransformInPlace, identity_44k, kIdentity44k, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TransformInPlace, centre_44k, kCentre44k, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TransformInPlace, both_44k, kBoth44k, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TransformInPlace, both_192k, kBoth192k, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TransformInPlace, identity_192k, kIdentity192k, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TransformInPlace, centre_192k, kCentre192k, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TransformInPlace, reference_centre_44k, kCentre44k, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TransformInPlace, reference_both_44k, kBoth44k, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TransformInPlace, reference_both_192k, kBoth192k, true)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_TransformInPlaceCompare, identity_44k, kIdentity44k)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TransformInPlaceCompare, centre_44k, kCentre44k)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TransformInPlaceCompare, both_44k, kBoth44k)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TransformInPlaceCompare, both_192k, kBoth192k)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_SpectralStepCompare, centre_44k, kCentre44k)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SpectralStepCompare, both_44k, kBoth44k)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SpectralStepCompare, centre_192k, kCentre192k)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SpectralStepCompare, both_192k, kBoth192k)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
