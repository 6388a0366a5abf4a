// Eight float lanes in AVX2 registers. Include it only after the target has
// been switched to AVX2 (kernels_avx2.cpp does), so that every function here
// is compiled for it; nothing else may run these unless Available(Avx2).
// What each operation means is told in vector.h. Its system headers
// (<immintrin.h>, <cstdint>) come before the switch, with the rest.
#pragma once

#include "dsp/simd/vector.h"

namespace kestrovan::simd {
namespace {

// Most 256-bit shuffles work on the two 128-bit halves separately. That explains the lane order in
// kOrder and the extra permutes wherever true order matters. Pointers need no alignment, but each
// float load or store touches full registers: eight floats, or sixteen for the interleaved forms.
struct Avx2 {
    static constexpr TInstructionSet kSet = TInstructionSet::Avx2;
    static constexpr int W = 8;
    // Interleaved values in and out with in-lane shuffles only: lanes hold
    // values 0 1 4 5 | 2 3 6 7.
    static constexpr int kOrder[W] = {0, 1, 4, 5, 2, 3, 6, 7};

    struct F {
        __m256 v;
    };
    struct I {
        __m256i v;
    };

    static F Load(const float* p) { return {_mm256_loadu_ps(p)}; }
    static void Store(float* p, F a) { _mm256_storeu_ps(p, a.v); }
    static F Set(float x) { return {_mm256_set1_ps(x)}; }
    static F Broadcast(const float* p) { return {_mm256_broadcast_ss(p)}; }

    // In each half the shuffle takes two floats from a, then two from b, so re becomes r0 r1 r4 r5
    // | r2 r3 r6 r7, which is kOrder; im takes the odd positions alike.
    static void LoadInterleaved(const float* p, F& re, F& im) {
        const __m256 a = _mm256_loadu_ps(p);      // values 0 1 | 2 3
        const __m256 b = _mm256_loadu_ps(p + 8);  // values 4 5 | 6 7
        re.v = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        im.v = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
    }
    // Undoes LoadInterleaved without crossing halves: the low unpack pairs lanes 0 1 | 4 5, which
    // hold values 0 1 | 2 3, and the high unpack pairs lanes 2 3 | 6 7, which hold values 4 5 | 6
    // 7. This relies on the lanes being in kOrder.
    static void StoreInterleaved(float* p, F re, F im) {
        _mm256_storeu_ps(p, _mm256_unpacklo_ps(re.v, im.v));
        _mm256_storeu_ps(p + 8, _mm256_unpackhi_ps(re.v, im.v));
    }
    // Lanes hold values 7 6 3 2 | 5 4 1 0.
    static void LoadInterleavedReversed(const float* p, F& re, F& im) {
        const __m256 a = _mm256_loadu_ps(p);                   // values 0 1 | 2 3
        const __m256 b = _mm256_loadu_ps(p + 8);               // values 4 5 | 6 7
        const __m256 as = _mm256_permute2f128_ps(a, a, 0x01);  // 2 3 | 0 1
        const __m256 bs = _mm256_permute2f128_ps(b, b, 0x01);  // 6 7 | 4 5
        // Taking bs first and element 2 before element 0 reverses the values: re becomes r7 r6 r3
        // r2 | r5 r4 r1 r0.
        re.v = _mm256_shuffle_ps(bs, as, _MM_SHUFFLE(0, 2, 0, 2));
        im.v = _mm256_shuffle_ps(bs, as, _MM_SHUFFLE(1, 3, 1, 3));
    }
    static void StoreInterleavedReversed(float* p, F re, F im) {
        const __m256 hi = _mm256_unpacklo_ps(re.v, im.v);               // values 7 6 | 5 4
        const __m256 lo = _mm256_unpackhi_ps(re.v, im.v);               // values 3 2 | 1 0
        const __m256 loSwapped = _mm256_permute2f128_ps(lo, lo, 0x01);  // 1 0 | 3 2
        const __m256 hiSwapped = _mm256_permute2f128_ps(hi, hi, 0x01);  // 5 4 | 7 6
        // After the halves are swapped, the pairs inside each half are still backwards, 1 0 | 3 2.
        // Exchanging the 64-bit parts gives 0 1 | 2 3 and keeps re ahead of im in every pair.
        _mm256_storeu_ps(p, _mm256_permute_ps(loSwapped, _MM_SHUFFLE(1, 0, 3, 2)));
        _mm256_storeu_ps(p + 8, _mm256_permute_ps(hiSwapped, _MM_SHUFFLE(1, 0, 3, 2)));
    }
    // In bin order: swapping the middle 64-bit quarters of the interleaved
    // lanes puts them in order (and back).
    static void LoadBins(const float* p, F& re, F& im) {
        LoadInterleaved(p, re, im);
        re.v = Middle(re.v);
        im.v = Middle(im.v);
    }
    static void StoreBins(float* p, F re, F im) { StoreInterleaved(p, {Middle(re.v)}, {Middle(im.v)}); }
    // Exchanges quarters 1 and 2, so 0 1 4 5 2 3 6 7 becomes 0 1 2 3 4 5 6 7. The swap is its own
    // inverse, so loads and stores share it. The casts only relabel the bits; no float is
    // converted to double.
    static __m256 Middle(__m256 x) {
        return _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(x), _MM_SHUFFLE(3, 1, 2, 0)));
    }
    // Three rounds merge pairs, then fours, then halves. The first two write to temporaries, so
    // rows is overwritten only after all of it has been read.
    static void Transpose(F (&rows)[W]) {
        __m256 t[W];
#pragma GCC unroll 8
        for (int i = 0; i < W; i += 2) {
            t[i] = _mm256_unpacklo_ps(rows[i].v, rows[i + 1].v);
            t[i + 1] = _mm256_unpackhi_ps(rows[i].v, rows[i + 1].v);
        }
        __m256 u[W];
#pragma GCC unroll 8
        for (int i = 0; i < W; i += 4) {
            // For i = 0, u[0] holds column 0 of rows 0 to 3 in its low half and column 4 of the
            // same rows in its high half; u[1] to u[3] hold columns 1|5, 2|6 and 3|7.
            u[i] = _mm256_shuffle_ps(t[i], t[i + 2], _MM_SHUFFLE(1, 0, 1, 0));
            u[i + 1] = _mm256_shuffle_ps(t[i], t[i + 2], _MM_SHUFFLE(3, 2, 3, 2));
            u[i + 2] = _mm256_shuffle_ps(t[i + 1], t[i + 3], _MM_SHUFFLE(1, 0, 1, 0));
            u[i + 3] = _mm256_shuffle_ps(t[i + 1], t[i + 3], _MM_SHUFFLE(3, 2, 3, 2));
        }
#pragma GCC unroll 8
        for (int i = 0; i < 4; ++i) {
            // 0x20 joins the two low halves into column i over all eight rows; 0x31 joins the high
            // halves into column i + 4.
            rows[i].v = _mm256_permute2f128_ps(u[i], u[i + 4], 0x20);
            rows[i + 4].v = _mm256_permute2f128_ps(u[i], u[i + 4], 0x31);
        }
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
    // The blend reads only the sign bit of each lane of m and takes its second operand where that
    // is set, hence b before a. The mask must be all ones or all zeros per lane to agree with the
    // bitwise Select of the other sets.
    static F Select(F m, F a, F b) { return {_mm256_blendv_ps(b.v, a.v, m.v)}; }
    static int MoveMask(F a) { return _mm256_movemask_ps(a.v); }
    static I Bits(F a) { return {_mm256_castps_si256(a.v)}; }
    static F FromBits(I a) { return {_mm256_castsi256_ps(a.v)}; }
    // Truncates toward zero, which changes nothing for an integral float. Out of range it yields
    // 0x80000000, a result the portable cast does not promise, so callers must keep to the range.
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
        // Packing the halves as two 128-bit registers keeps lanes 0 to 7 in order; a 256-bit pack
        // would work within each half and mix them.
        const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(ones), _mm256_extracti128_si256(ones, 1));
        // Only the low eight bytes are stored, so nothing after p[7] is touched.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packs_epi16(words, words));
    }
    static F LoadBools(const bool* p) {
        // Bools are the bytes 0 and 1.
        const __m256i x = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
        // The comparison widens a 1 to all ones. A bare 1 would leave the sign bit clear, and
        // Select would read it as false.
        return {_mm256_castsi256_ps(_mm256_cmpgt_epi32(x, _mm256_setzero_si256()))};
    }
};

// Outside the class: friends defined in it would not take the target.
Avx2::F operator+(Avx2::F a, Avx2::F b) { return {_mm256_add_ps(a.v, b.v)}; }
// These use the separate subtract, multiply and divide instructions, so each result is rounded on
// its own before the next operation sees it.
Avx2::F operator-(Avx2::F a, Avx2::F b) { return {_mm256_sub_ps(a.v, b.v)}; }
Avx2::F operator*(Avx2::F a, Avx2::F b) { return {_mm256_mul_ps(a.v, b.v)}; }
Avx2::F operator/(Avx2::F a, Avx2::F b) { return {_mm256_div_ps(a.v, b.v)}; }

}  // namespace
}  // namespace kestrovan::simd
