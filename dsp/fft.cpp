// The transforms' entry points: the kernel for the processor at hand, the
// portable and SSE2 kernels, and the spectrum packing. The algorithm is told
// in fft_kernels.h.
#include "dsp/fft.h"

#include <cmath>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dsp/fft_kernels.h"
#include "dsp/fft_reference.h"

namespace kestrovan {

namespace fft_detail {
namespace {

// Four lanes in plain C++, for processors without a kernel of their own.
struct PortableVector {
    static constexpr int W = 4;
    static constexpr int kOrder[W] = {0, 1, 2, 3};
    float v[W];

    static PortableVector Load(const float* p) { return {{p[0], p[1], p[2], p[3]}}; }
    static void Store(float* p, PortableVector a) {
        for (int i = 0; i < W; ++i) p[i] = a.v[i];
    }
    static PortableVector Set(float x) { return {{x, x, x, x}}; }
    static PortableVector Broadcast(const float* p) { return Set(*p); }
    friend PortableVector operator+(PortableVector a, PortableVector b) {
        for (int i = 0; i < W; ++i) a.v[i] += b.v[i];
        return a;
    }
    friend PortableVector operator-(PortableVector a, PortableVector b) {
        for (int i = 0; i < W; ++i) a.v[i] -= b.v[i];
        return a;
    }
    friend PortableVector operator*(PortableVector a, PortableVector b) {
        for (int i = 0; i < W; ++i) a.v[i] *= b.v[i];
        return a;
    }
    static void LoadInterleaved(const float* p, PortableVector& re, PortableVector& im) {
        for (int i = 0; i < W; ++i) {
            re.v[i] = p[2 * i];
            im.v[i] = p[2 * i + 1];
        }
    }
    static void StoreInterleaved(float* p, PortableVector re, PortableVector im) {
        for (int i = 0; i < W; ++i) {
            p[2 * i] = re.v[i];
            p[2 * i + 1] = im.v[i];
        }
    }
    static void LoadInterleavedReversed(const float* p, PortableVector& re, PortableVector& im) {
        for (int i = 0; i < W; ++i) {
            re.v[W - 1 - i] = p[2 * i];
            im.v[W - 1 - i] = p[2 * i + 1];
        }
    }
    static void StoreInterleavedReversed(float* p, PortableVector re, PortableVector im) {
        for (int i = 0; i < W; ++i) {
            p[2 * i] = re.v[W - 1 - i];
            p[2 * i + 1] = im.v[W - 1 - i];
        }
    }
    static void Transpose(PortableVector (&rows)[W]) {
        for (int i = 0; i < W; ++i) {
            for (int j = i + 1; j < W; ++j) {
                const float t = rows[i].v[j];
                rows[i].v[j] = rows[j].v[i];
                rows[j].v[i] = t;
            }
        }
    }
};

#if defined(__SSE2__)
struct Sse2Vector {
    static constexpr int W = 4;
    static constexpr int kOrder[W] = {0, 1, 2, 3};
    __m128 v;

    static Sse2Vector Load(const float* p) { return {_mm_loadu_ps(p)}; }
    static void Store(float* p, Sse2Vector a) { _mm_storeu_ps(p, a.v); }
    static Sse2Vector Set(float x) { return {_mm_set1_ps(x)}; }
    static Sse2Vector Broadcast(const float* p) { return {_mm_load1_ps(p)}; }
    friend Sse2Vector operator+(Sse2Vector a, Sse2Vector b) { return {_mm_add_ps(a.v, b.v)}; }
    friend Sse2Vector operator-(Sse2Vector a, Sse2Vector b) { return {_mm_sub_ps(a.v, b.v)}; }
    friend Sse2Vector operator*(Sse2Vector a, Sse2Vector b) { return {_mm_mul_ps(a.v, b.v)}; }
    static void LoadInterleaved(const float* p, Sse2Vector& re, Sse2Vector& im) {
        const __m128 lo = _mm_loadu_ps(p);
        const __m128 hi = _mm_loadu_ps(p + 4);
        re.v = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
        im.v = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
    }
    static void StoreInterleaved(float* p, Sse2Vector re, Sse2Vector im) {
        _mm_storeu_ps(p, _mm_unpacklo_ps(re.v, im.v));
        _mm_storeu_ps(p + 4, _mm_unpackhi_ps(re.v, im.v));
    }
    static void LoadInterleavedReversed(const float* p, Sse2Vector& re, Sse2Vector& im) {
        const __m128 lo = _mm_loadu_ps(p);
        const __m128 hi = _mm_loadu_ps(p + 4);
        re.v = _mm_shuffle_ps(hi, lo, _MM_SHUFFLE(0, 2, 0, 2));
        im.v = _mm_shuffle_ps(hi, lo, _MM_SHUFFLE(1, 3, 1, 3));
    }
    static void StoreInterleavedReversed(float* p, Sse2Vector re, Sse2Vector im) {
        const __m128 lo = _mm_unpackhi_ps(re.v, im.v);  // values 1 0
        const __m128 hi = _mm_unpacklo_ps(re.v, im.v);  // values 3 2
        _mm_storeu_ps(p, _mm_shuffle_ps(lo, lo, _MM_SHUFFLE(1, 0, 3, 2)));
        _mm_storeu_ps(p + 4, _mm_shuffle_ps(hi, hi, _MM_SHUFFLE(1, 0, 3, 2)));
    }
    static void Transpose(Sse2Vector (&rows)[W]) {
        _MM_TRANSPOSE4_PS(rows[0].v, rows[1].v, rows[2].v, rows[3].v);
    }
};
#endif

}  // namespace

void PortableComplexFFT(float* data, int count, bool inverse) {
    ComplexTransform<PortableVector>(data, count, inverse, UnitRoots(Log2(count)));
}

void PortableRealFFT(float* data, int half, bool forward) {
    RealTransform<PortableVector>(data, half, forward);
}

#if defined(__SSE2__)
void Sse2ComplexFFT(float* data, int count, bool inverse) {
    ComplexTransform<Sse2Vector>(data, count, inverse, UnitRoots(Log2(count)));
}

void Sse2RealFFT(float* data, int half, bool forward) {
    RealTransform<Sse2Vector>(data, half, forward);
}
#endif

}  // namespace fft_detail

namespace {

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// The flag is read from what the compiler's runtime found at start-up (it
// includes the check that the system saves the AVX registers).
bool HasAvx() { return __builtin_cpu_supports("avx"); }
#else
bool HasAvx() { return false; }
#endif

FftKernel BestKernel() {
    if (HasAvx()) return FftKernel::Avx;
#if defined(__SSE2__)
    return FftKernel::Sse2;
#else
    return FftKernel::Portable;
#endif
}

}  // namespace

bool FftKernelAvailable(FftKernel Kernel) {
    switch (Kernel) {
        case FftKernel::Portable:
            return true;
        case FftKernel::Sse2:
#if defined(__SSE2__)
            return true;
#else
            return false;
#endif
        case FftKernel::Avx:
            return HasAvx();
    }
    return false;
}

void ComplexFFTWith(FftKernel Kernel, float* Data, int Count, int Direction) {
    if (Count < fft_detail::kMinimumSize) {
        ReferenceComplexFFT(Data, Count, Direction);
        return;
    }
    const bool inverse = Direction < 0;
    switch (Kernel) {
        case FftKernel::Portable:
            fft_detail::PortableComplexFFT(Data, Count, inverse);
            break;
        case FftKernel::Sse2:
#if defined(__SSE2__)
            fft_detail::Sse2ComplexFFT(Data, Count, inverse);
#endif
            break;
        case FftKernel::Avx:
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
            fft_detail::AvxComplexFFT(Data, Count, inverse);
#endif
            break;
    }
}

void RealFFTWith(FftKernel Kernel, float* Data, int HalfSize, int Direction) {
    if (HalfSize < fft_detail::kMinimumSize) {
        ReferenceRealFFT(Data, HalfSize, Direction);
        return;
    }
    const bool forward = Direction == 1;
    switch (Kernel) {
        case FftKernel::Portable:
            fft_detail::PortableRealFFT(Data, HalfSize, forward);
            break;
        case FftKernel::Sse2:
#if defined(__SSE2__)
            fft_detail::Sse2RealFFT(Data, HalfSize, forward);
#endif
            break;
        case FftKernel::Avx:
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
            fft_detail::AvxRealFFT(Data, HalfSize, forward);
#endif
            break;
    }
}

void ComplexFFT(float* Data, int Count, int Direction) {
    ComplexFFTWith(BestKernel(), Data, Count, Direction);
}

void RealFFT(float* Data, int HalfSize, int Direction) {
    RealFFTWith(BestKernel(), Data, HalfSize, Direction);
}

void UnpackSpectrum(float* Data, int Size) {
    Data[Size] = Data[1];
    Data[1] = 0.0f;
    Data[Size + 1] = 0.0f;
}

void PackSpectrum(float* Data, int Size) {
    Data[1] = Data[Size];
}

}  // namespace kestrovan
