// RealFFT forward + inverse at the block sizes of the effect, beside FFTW's
// single-precision r2c + c2r on the same data.
//
// Each iteration is what one channel of a block costs: forward transform,
// inverse transform, scaling by 2/N (which also keeps the data from growing
// across iterations). BM_RealFFT is timed by the library as usual;
// BM_RealFFTvsFFTW runs both transforms in every iteration, reports our time
// as its time and adds the counters fftw_us (FFTW's time per iteration) and
// ratio (ours / FFTW). Run with --benchmark_repetitions=5 and read the
// medians.
#include "dsp/fft.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace {

std::vector<float> RandomSamples(int count) {
    std::vector<float> samples(static_cast<std::size_t>(count));
    std::uint32_t seed = 2024u;
    for (float& s : samples) {
        seed = seed * 1664525u + 1013904223u;
        s = static_cast<float>((seed >> 8) / 8388608.0 - 1.0);
    }
    return samples;
}

// Our transform, in place in N + 2 floats as the effect holds its blocks.
class Ours {
public:
    explicit Ours(int n) : n_(n), data_(RandomSamples(n)) { data_.resize(data_.size() + 2); }

    void Run() {
        kestrovan::RealFFT(data_.data(), n_ / 2, 1);
        kestrovan::RealFFT(data_.data(), n_ / 2, -1);
        const float scale = 2.0f / static_cast<float>(n_);
        for (int i = 0; i < n_; ++i) data_[i] *= scale;
        benchmark::DoNotOptimize(data_.data());
        benchmark::ClobberMemory();
    }

private:
    int n_;
    std::vector<float> data_;
};

// FFTW with measured plans on aligned arrays, out of place; the plans are
// made here, outside any timed loop.
class Fftw {
public:
    explicit Fftw(int n)
        : n_(n),
          real_(fftwf_alloc_real(static_cast<std::size_t>(n))),
          spectrum_(fftwf_alloc_complex(static_cast<std::size_t>(n / 2 + 1))),
          forward_(fftwf_plan_dft_r2c_1d(n, real_, spectrum_, FFTW_MEASURE)),
          inverse_(fftwf_plan_dft_c2r_1d(n, spectrum_, real_, FFTW_MEASURE)) {
        // Planning with FFTW_MEASURE overwrites the arrays.
        const std::vector<float> samples = RandomSamples(n);
        for (int i = 0; i < n; ++i) real_[i] = samples[i];
    }
    ~Fftw() {
        fftwf_destroy_plan(inverse_);
        fftwf_destroy_plan(forward_);
        fftwf_free(spectrum_);
        fftwf_free(real_);
    }
    Fftw(const Fftw&) = delete;
    Fftw& operator=(const Fftw&) = delete;

    void Run() {
        fftwf_execute(forward_);
        fftwf_execute(inverse_);
        const float scale = 1.0f / static_cast<float>(n_);  // c2r returns N times
        for (int i = 0; i < n_; ++i) real_[i] *= scale;
        benchmark::DoNotOptimize(real_);
        benchmark::ClobberMemory();
    }

private:
    int n_;
    float* real_;
    fftwf_complex* spectrum_;
    fftwf_plan forward_;
    fftwf_plan inverse_;
};

void BM_RealFFT(benchmark::State& state) {
    Ours ours(static_cast<int>(state.range(0)));
    for (auto _ : state) ours.Run();
}

void BM_FftwRealFFT(benchmark::State& state) {
    Fftw fftw(static_cast<int>(state.range(0)));
    for (auto _ : state) fftw.Run();
}

void BM_RealFFTvsFFTW(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const int n = static_cast<int>(state.range(0));
    Ours ours(n);
    Fftw fftw(n);
    double oursSeconds = 0.0;
    double fftwSeconds = 0.0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        ours.Run();
        const auto t1 = Clock::now();
        fftw.Run();
        const auto t2 = Clock::now();
        const double a = std::chrono::duration<double>(t1 - t0).count();
        oursSeconds += a;
        fftwSeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(a);
    }
    state.counters["fftw_us"] = benchmark::Counter(fftwSeconds * 1e6, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = fftwSeconds > 0.0 ? oursSeconds / fftwSeconds : 0.0;
}

}  // namespace

BENCHMARK(BM_RealFFT)->Arg(4096)->Arg(8192)->Arg(16384)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FftwRealFFT)->Arg(4096)->Arg(8192)->Arg(16384)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RealFFTvsFFTW)->Arg(4096)->Arg(8192)->Arg(16384)->UseManualTime()->Unit(benchmark::kMicrosecond);
