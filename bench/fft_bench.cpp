// RealFFT forward + inverse at the block sizes of the effect: the fast
// transform, the textbook reference and FFTW's single-precision r2c + c2r.
//
// Each iteration is what one channel of a block costs: forward transform,
// inverse transform, scaling by 2/N (which also keeps the data from growing
// across iterations).
// - BM_RealFFT, BM_ReferenceRealFFT, BM_FftwRealFFT: each alone.
// - BM_RealFFTKernel/<kernel>/<N>: the fast transform with one kernel
//   (0 portable, 1 SSE2, 2 AVX2; skipped where not available).
// - BM_RealFFTCompare/<N>: all three in every iteration, on the same data
//   sizes; its time is the fast transform's, and the counters give FFTW's
//   and the reference's time per iteration (fftw_us, reference_us) and the
//   ratios fast/FFTW (vs_fftw) and fast/reference (vs_reference).
// Run with --benchmark_repetitions=5 and read the medians.
#include "dsp/fft.h"
#include "dsp/fft_reference.h"
#include "support/random_samples.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace {

std::vector<float> RandomSamples(int count) { return kestrovan::test::RandomSamples(count, 2024u); }

using Transform = void (*)(float*, int, int);

// One of our transforms, in place in N + 2 floats as the effect holds its
// blocks.
class Ours {
public:
    Ours(int n, Transform transform)
        : n_(n), transform_(transform), data_(RandomSamples(n)) {
        data_.resize(data_.size() + 2);
    }

    void Run() {
        transform_(data_.data(), n_ / 2, 1);
        transform_(data_.data(), n_ / 2, -1);
        const float scale = 2.0f / static_cast<float>(n_);
        for (int i = 0; i < n_; ++i) data_[i] *= scale;
        benchmark::DoNotOptimize(data_.data());
        benchmark::ClobberMemory();
    }

private:
    int n_;
    Transform transform_;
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
    Ours ours(static_cast<int>(state.range(0)), kestrovan::RealFFT);
    for (auto _ : state) ours.Run();
}

void BM_ReferenceRealFFT(benchmark::State& state) {
    Ours reference(static_cast<int>(state.range(0)), kestrovan::ReferenceRealFFT);
    for (auto _ : state) reference.Run();
}

void BM_FftwRealFFT(benchmark::State& state) {
    Fftw fftw(static_cast<int>(state.range(0)));
    for (auto _ : state) fftw.Run();
}

template <kestrovan::simd::TInstructionSet kKernel>
void KernelTransform(float* data, int halfSize, int direction) {
    kestrovan::RealFFTWith(kKernel, data, halfSize, direction);
}

void BM_RealFFTKernel(benchmark::State& state) {
    static const Transform kTransforms[] = {KernelTransform<kestrovan::simd::TInstructionSet::Portable>,
                                            KernelTransform<kestrovan::simd::TInstructionSet::Sse2>,
                                            KernelTransform<kestrovan::simd::TInstructionSet::Avx2>};
    const auto kernel = static_cast<int>(state.range(0));
    if (!kestrovan::simd::Available(static_cast<kestrovan::simd::TInstructionSet>(kernel))) {
        state.SkipWithError("kernel not available on this processor");
        return;
    }
    Ours ours(static_cast<int>(state.range(1)), kTransforms[kernel]);
    for (auto _ : state) ours.Run();
}

void BM_RealFFTCompare(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const int n = static_cast<int>(state.range(0));
    Ours ours(n, kestrovan::RealFFT);
    Ours reference(n, kestrovan::ReferenceRealFFT);
    Fftw fftw(n);
    double oursSeconds = 0.0;
    double referenceSeconds = 0.0;
    double fftwSeconds = 0.0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        ours.Run();
        const auto t1 = Clock::now();
        fftw.Run();
        const auto t2 = Clock::now();
        reference.Run();
        const auto t3 = Clock::now();
        const double a = std::chrono::duration<double>(t1 - t0).count();
        oursSeconds += a;
        fftwSeconds += std::chrono::duration<double>(t2 - t1).count();
        referenceSeconds += std::chrono::duration<double>(t3 - t2).count();
        state.SetIterationTime(a);
    }
    state.counters["fftw_us"] =
        benchmark::Counter(fftwSeconds * 1e6, benchmark::Counter::kAvgIterations);
    state.counters["reference_us"] =
        benchmark::Counter(referenceSeconds * 1e6, benchmark::Counter::kAvgIterations);
    state.counters["vs_fftw"] = fftwSeconds > 0.0 ? oursSeconds / fftwSeconds : 0.0;
    state.counters["vs_reference"] = referenceSeconds > 0.0 ? oursSeconds / referenceSeconds : 0.0;
}

}  // namespace

BENCHMARK(BM_RealFFT)->Arg(4096)->Arg(8192)->Arg(16384)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReferenceRealFFT)->Arg(4096)->Arg(8192)->Arg(16384)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FftwRealFFT)->Arg(4096)->Arg(8192)->Arg(16384)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RealFFTKernel)
    ->ArgsProduct({{0, 1, 2}, {4096, 8192, 16384}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RealFFTCompare)
    ->Arg(4096)
    ->Arg(8192)
    ->Arg(16384)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
