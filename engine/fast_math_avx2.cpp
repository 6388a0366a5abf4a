// The AVX2 kernels of fast_math.h: eight lanes, the same operations as the
// other kernels and so the same results. Only this file's own functions are
// compiled for AVX2 (every header is included before the target switches),
// and fast_math.cpp calls them only where the processor has AVX2. Not on
// 32-bit Windows, whose stack alignment does not hold 32-byte spills.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && !defined(_WIN32) && !defined(KESTROVAN_NO_AVX2)

#include <immintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/effect.h"
#include "engine/fast_math.h"

#pragma GCC push_options
#pragma GCC target("avx2")

#include "engine/fast_math_kernels.h"

namespace kestrovan {
namespace fastmath_detail {
namespace {

struct Avx2 {
    static constexpr int W = 8;
    struct F {
        __m256 v;
    };
    struct I {
        __m256i v;
    };

    static F Load(const float* p) { return {_mm256_loadu_ps(p)}; }
    static void Store(float* p, F a) { _mm256_storeu_ps(p, a.v); }
    static F Set(float x) { return {_mm256_set1_ps(x)}; }
    // The in-lane shuffles leave the bins in the order 0 1 4 5 | 2 3 6 7;
    // swapping the middle 64-bit quarters puts them in order (and back).
    static void LoadBins(const float* p, F& re, F& im) {
        const __m256 a = _mm256_loadu_ps(p);
        const __m256 b = _mm256_loadu_ps(p + 8);
        re.v = Middle(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
        im.v = Middle(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    static void StoreBins(float* p, F re, F im) {
        const __m256 r = Middle(re.v);
        const __m256 i = Middle(im.v);
        _mm256_storeu_ps(p, _mm256_unpacklo_ps(r, i));
        _mm256_storeu_ps(p + 8, _mm256_unpackhi_ps(r, i));
    }
    static __m256 Middle(__m256 x) {
        return _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(x), _MM_SHUFFLE(3, 1, 2, 0)));
    }
    static F Sqrt(F a) { return {_mm256_sqrt_ps(a.v)}; }
    static F Lt(F a, F b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_LT_OQ)}; }
    static F Le(F a, F b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_LE_OQ)}; }
    static F Gt(F a, F b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_GT_OQ)}; }
    static F Ge(F a, F b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_GE_OQ)}; }
    static F Eq(F a, F b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_EQ_OQ)}; }
    static F And(F a, F b) { return {_mm256_and_ps(a.v, b.v)}; }
    static F Or(F a, F b) { return {_mm256_or_ps(a.v, b.v)}; }
    static F Xor(F a, F b) { return {_mm256_xor_ps(a.v, b.v)}; }
    static F AndNot(F a, F b) { return {_mm256_andnot_ps(a.v, b.v)}; }
    static F Select(F m, F a, F b) { return {_mm256_blendv_ps(b.v, a.v, m.v)}; }
    static int MoveMask(F a) { return _mm256_movemask_ps(a.v); }
    static I Bits(F a) { return {_mm256_castps_si256(a.v)}; }
    static F FromBits(I a) { return {_mm256_castsi256_ps(a.v)}; }
    static I ToInt(F a) { return {_mm256_cvttps_epi32(a.v)}; }
    static F ToFloat(I a) { return {_mm256_cvtepi32_ps(a.v)}; }
    static I AddI(I a, I b) { return {_mm256_add_epi32(a.v, b.v)}; }
    static I SubI(I a, I b) { return {_mm256_sub_epi32(a.v, b.v)}; }
    static I AndI(I a, I b) { return {_mm256_and_si256(a.v, b.v)}; }
    static I OrI(I a, I b) { return {_mm256_or_si256(a.v, b.v)}; }
    static I SetI(std::int32_t x) { return {_mm256_set1_epi32(x)}; }
    template <int n>
    static I ShiftLeft(I a) {
        return {_mm256_slli_epi32(a.v, n)};
    }
    template <int n>
    static I ShiftRightLogical(I a) {
        return {_mm256_srli_epi32(a.v, n)};
    }
    template <int n>
    static I ShiftRightArith(I a) {
        return {_mm256_srai_epi32(a.v, n)};
    }
    static void StoreBools(bool* p, F m) {
        // Lanes of all ones to the bytes 1, others to 0.
        const __m256i ones = _mm256_srli_epi32(_mm256_castps_si256(m.v), 31);
        const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(ones), _mm256_extracti128_si256(ones, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packs_epi16(words, words));
    }
    static F LoadBools(const bool* p) {
        // Bools are the bytes 0 and 1.
        const __m256i x = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
        return {_mm256_castsi256_ps(_mm256_cmpgt_epi32(x, _mm256_setzero_si256()))};
    }
};

// Outside the class: friends defined in it would not take the target.
Avx2::F operator+(Avx2::F a, Avx2::F b) { return {_mm256_add_ps(a.v, b.v)}; }
Avx2::F operator-(Avx2::F a, Avx2::F b) { return {_mm256_sub_ps(a.v, b.v)}; }
Avx2::F operator*(Avx2::F a, Avx2::F b) { return {_mm256_mul_ps(a.v, b.v)}; }
Avx2::F operator/(Avx2::F a, Avx2::F b) { return {_mm256_div_ps(a.v, b.v)}; }

}  // namespace

fastmath::TKernels MakeAvx2Kernels() { return MakeKernels<Avx2>(); }

}  // namespace fastmath_detail
}  // namespace kestrovan

#pragma GCC pop_options

#endif
