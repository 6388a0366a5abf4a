// The AVX kernel: eight lanes per instruction, the same operations as the
// other kernels and so the same results. Only this file's own functions are
// compiled for AVX (every header is included before the target switches),
// and they run only when the processor and the system have AVX (fft.cpp
// checks at run time). No fused multiply-add: it would round differently
// from the SSE2 kernel that runs where AVX is missing.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))

#include <immintrin.h>

#include <cmath>
#include <cstddef>

#pragma GCC push_options
#pragma GCC target("avx")

#include "dsp/fft_kernels.h"

namespace kestrovan {
namespace fft_detail {
namespace {

struct AvxVector {
    static constexpr int W = 8;
    // Interleaved values in and out with in-lane shuffles only: lanes hold
    // values 0 1 4 5 | 2 3 6 7.
    static constexpr int kOrder[W] = {0, 1, 4, 5, 2, 3, 6, 7};
    __m256 v;

    static AvxVector Load(const float* p) { return {_mm256_loadu_ps(p)}; }
    static void Store(float* p, AvxVector a) { _mm256_storeu_ps(p, a.v); }
    static AvxVector Set(float x) { return {_mm256_set1_ps(x)}; }
    static AvxVector Broadcast(const float* p) { return {_mm256_broadcast_ss(p)}; }
    static void LoadInterleaved(const float* p, AvxVector& re, AvxVector& im) {
        const __m256 a = _mm256_loadu_ps(p);      // values 0 1 | 2 3
        const __m256 b = _mm256_loadu_ps(p + 8);  // values 4 5 | 6 7
        re.v = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        im.v = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
    }
    static void StoreInterleaved(float* p, AvxVector re, AvxVector im) {
        _mm256_storeu_ps(p, _mm256_unpacklo_ps(re.v, im.v));
        _mm256_storeu_ps(p + 8, _mm256_unpackhi_ps(re.v, im.v));
    }
    // Lanes hold values 7 6 3 2 | 5 4 1 0.
    static void LoadInterleavedReversed(const float* p, AvxVector& re, AvxVector& im) {
        const __m256 a = _mm256_loadu_ps(p);      // values 0 1 | 2 3
        const __m256 b = _mm256_loadu_ps(p + 8);  // values 4 5 | 6 7
        const __m256 as = _mm256_permute2f128_ps(a, a, 0x01);  // 2 3 | 0 1
        const __m256 bs = _mm256_permute2f128_ps(b, b, 0x01);  // 6 7 | 4 5
        re.v = _mm256_shuffle_ps(bs, as, _MM_SHUFFLE(0, 2, 0, 2));
        im.v = _mm256_shuffle_ps(bs, as, _MM_SHUFFLE(1, 3, 1, 3));
    }
    static void StoreInterleavedReversed(float* p, AvxVector re, AvxVector im) {
        const __m256 hi = _mm256_unpacklo_ps(re.v, im.v);  // values 7 6 | 5 4
        const __m256 lo = _mm256_unpackhi_ps(re.v, im.v);  // values 3 2 | 1 0
        const __m256 loSwapped = _mm256_permute2f128_ps(lo, lo, 0x01);  // 1 0 | 3 2
        const __m256 hiSwapped = _mm256_permute2f128_ps(hi, hi, 0x01);  // 5 4 | 7 6
        _mm256_storeu_ps(p, _mm256_permute_ps(loSwapped, _MM_SHUFFLE(1, 0, 3, 2)));
        _mm256_storeu_ps(p + 8, _mm256_permute_ps(hiSwapped, _MM_SHUFFLE(1, 0, 3, 2)));
    }
    static void Transpose(AvxVector (&rows)[W]) {
        __m256 t[W];
#pragma GCC unroll 8
        for (int i = 0; i < W; i += 2) {
            t[i] = _mm256_unpacklo_ps(rows[i].v, rows[i + 1].v);
            t[i + 1] = _mm256_unpackhi_ps(rows[i].v, rows[i + 1].v);
        }
        __m256 u[W];
#pragma GCC unroll 8
        for (int i = 0; i < W; i += 4) {
            u[i] = _mm256_shuffle_ps(t[i], t[i + 2], _MM_SHUFFLE(1, 0, 1, 0));
            u[i + 1] = _mm256_shuffle_ps(t[i], t[i + 2], _MM_SHUFFLE(3, 2, 3, 2));
            u[i + 2] = _mm256_shuffle_ps(t[i + 1], t[i + 3], _MM_SHUFFLE(1, 0, 1, 0));
            u[i + 3] = _mm256_shuffle_ps(t[i + 1], t[i + 3], _MM_SHUFFLE(3, 2, 3, 2));
        }
#pragma GCC unroll 8
        for (int i = 0; i < 4; ++i) {
            rows[i].v = _mm256_permute2f128_ps(u[i], u[i + 4], 0x20);
            rows[i + 4].v = _mm256_permute2f128_ps(u[i], u[i + 4], 0x31);
        }
    }
};

// Outside the class: friends defined in it would not take the target.
AvxVector operator+(AvxVector a, AvxVector b) { return {_mm256_add_ps(a.v, b.v)}; }
AvxVector operator-(AvxVector a, AvxVector b) { return {_mm256_sub_ps(a.v, b.v)}; }
AvxVector operator*(AvxVector a, AvxVector b) { return {_mm256_mul_ps(a.v, b.v)}; }

}  // namespace

void AvxComplexFFT(float* data, int count, bool inverse) {
    ComplexTransform<AvxVector>(data, count, inverse, UnitRoots(Log2(count)));
}

void AvxRealFFT(float* data, int half, bool forward) {
    RealTransform<AvxVector>(data, half, forward);
}

}  // namespace fft_detail
}  // namespace kestrovan

#pragma GCC pop_options

#endif
