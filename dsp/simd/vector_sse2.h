// Four float lanes in SSE2 registers: every x86-64 processor, and the floor
// of our 32-bit DLL (built with -msse2). What each operation means is told
// in vector.h.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "dsp/simd/vector.h"

namespace kestrovan::simd {
namespace {

struct Sse2 {
    static constexpr TInstructionSet kSet = TInstructionSet::Sse2;
    static constexpr int W = 4;
    static constexpr int kOrder[W] = {0, 1, 2, 3};

    struct F {
        __m128 v;
        friend F operator+(F a, F b) { return {_mm_add_ps(a.v, b.v)}; }
        friend F operator-(F a, F b) { return {_mm_sub_ps(a.v, b.v)}; }
        friend F operator*(F a, F b) { return {_mm_mul_ps(a.v, b.v)}; }
        friend F operator/(F a, F b) { return {_mm_div_ps(a.v, b.v)}; }
    };
    struct I {
        __m128i v;
    };

    static F Load(const float* p) { return {_mm_loadu_ps(p)}; }
    static void Store(float* p, F a) { _mm_storeu_ps(p, a.v); }
    static F Set(float x) { return {_mm_set1_ps(x)}; }
    static F Broadcast(const float* p) { return {_mm_load1_ps(p)}; }

    // lo holds r0 i0 r1 i1 and hi holds r2 i2 r3 i3. Even positions make re and odd ones im, two
    // from lo and then two from hi.
    static void LoadInterleaved(const float* p, F& re, F& im) {
        const __m128 lo = _mm_loadu_ps(p);
        const __m128 hi = _mm_loadu_ps(p + 4);
        re.v = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
        im.v = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
    }
    static void StoreInterleaved(float* p, F re, F im) {
        _mm_storeu_ps(p, _mm_unpacklo_ps(re.v, im.v));
        _mm_storeu_ps(p + 4, _mm_unpackhi_ps(re.v, im.v));
    }
    // Taking hi first and the later element of each pair first gives re = r3 r2 r1 r0, and im
    // likewise.
    static void LoadInterleavedReversed(const float* p, F& re, F& im) {
        const __m128 lo = _mm_loadu_ps(p);
        const __m128 hi = _mm_loadu_ps(p + 4);
        re.v = _mm_shuffle_ps(hi, lo, _MM_SHUFFLE(0, 2, 0, 2));
        im.v = _mm_shuffle_ps(hi, lo, _MM_SHUFFLE(1, 3, 1, 3));
    }
    static void StoreInterleavedReversed(float* p, F re, F im) {
        const __m128 lo = _mm_unpackhi_ps(re.v, im.v);  // values 1 0
        const __m128 hi = _mm_unpacklo_ps(re.v, im.v);  // values 3 2
        // lo holds r1 i1 r0 i0; exchanging its 64-bit parts puts value 0 first and keeps each re
        // before its im. The next line does the same for values 2 and 3.
        _mm_storeu_ps(p, _mm_shuffle_ps(lo, lo, _MM_SHUFFLE(1, 0, 3, 2)));
        _mm_storeu_ps(p + 4, _mm_shuffle_ps(hi, hi, _MM_SHUFFLE(1, 0, 3, 2)));
    }
    static void LoadBins(const float* p, F& re, F& im) { LoadInterleaved(p, re, im); }
    static void StoreBins(float* p, F re, F im) { StoreInterleaved(p, re, im); }
    // The macro assigns its results back to its four arguments, which is what makes this work in
    // place.
    static void Transpose(F (&rows)[W]) { _MM_TRANSPOSE4_PS(rows[0].v, rows[1].v, rows[2].v, rows[3].v); }

    static F Sqrt(F a) { return {_mm_sqrt_ps(a.v)}; }
    static F Lt(F a, F b) { return {_mm_cmplt_ps(a.v, b.v)}; }
    static F Le(F a, F b) { return {_mm_cmple_ps(a.v, b.v)}; }
    static F Gt(F a, F b) { return {_mm_cmpgt_ps(a.v, b.v)}; }
    static F Ge(F a, F b) { return {_mm_cmpge_ps(a.v, b.v)}; }
    static F Eq(F a, F b) { return {_mm_cmpeq_ps(a.v, b.v)}; }
    static F And(F a, F b) { return {_mm_and_ps(a.v, b.v)}; }
    static F Or(F a, F b) { return {_mm_or_ps(a.v, b.v)}; }
    static F Xor(F a, F b) { return {_mm_xor_ps(a.v, b.v)}; }
    static F AndNot(F a, F b) { return {_mm_andnot_ps(a.v, b.v)}; }
    // SSE2 has no blend instruction, so the choice is made bit by bit and needs a mask of all ones
    // or all zeros in each lane.
    static F Select(F m, F a, F b) { return {_mm_or_ps(_mm_and_ps(m.v, a.v), _mm_andnot_ps(m.v, b.v))}; }
    static int MoveMask(F a) { return _mm_movemask_ps(a.v); }
    static I Bits(F a) { return {_mm_castps_si128(a.v)}; }
    static F FromBits(I a) { return {_mm_castsi128_ps(a.v)}; }
    // The truncating conversion does not depend on the current rounding mode, and an integral
    // float passes through it exactly.
    static I ToInt(F a) { return {_mm_cvttps_epi32(a.v)}; }
    static F ToFloat(I a) { return {_mm_cvtepi32_ps(a.v)}; }
    static I AddI(I a, I b) { return {_mm_add_epi32(a.v, b.v)}; }
    static I SubI(I a, I b) { return {_mm_sub_epi32(a.v, b.v)}; }
    static I AndI(I a, I b) { return {_mm_and_si128(a.v, b.v)}; }
    static I OrI(I a, I b) { return {_mm_or_si128(a.v, b.v)}; }
    static I SetI(std::int32_t x) { return {_mm_set1_epi32(x)}; }
    template <int n>
    static I ShiftLeft(I a) {
        return {_mm_slli_epi32(a.v, n)};
    }
    // Zeros enter from the left here, while ShiftRightArith copies the sign bit: 0x80000000
    // shifted by 31 gives 1 here and all ones there.
    template <int n>
    static I ShiftRightLogical(I a) {
        return {_mm_srli_epi32(a.v, n)};
    }
    template <int n>
    static I ShiftRightArith(I a) {
        return {_mm_srai_epi32(a.v, n)};
    }
    static void StoreBools(bool* p, F m) {
        // Lanes of all ones to the bytes 1, others to 0.
        const __m128i ones = _mm_srli_epi32(_mm_castps_si128(m.v), 31);
        // Two packs narrow 32-bit lanes to 16 bits and then to bytes, and 0 and 1 survive the
        // signed saturation. The low four bytes are lanes 0 to 3; the rest is filler.
        const __m128i bytes = _mm_packs_epi16(_mm_packs_epi32(ones, ones), ones);
        const int four = _mm_cvtsi128_si32(bytes);
        // Lanes true, false, false, true make 0x01000001, which little-endian x86 writes as 1 0 0
        // 1. Copying four bytes needs no alignment and leaves p[4] alone.
        std::memcpy(p, &four, sizeof four);
    }
    static F LoadBools(const bool* p) {
        // Bools are the bytes 0 and 1.
        std::uint32_t bytes;
        // Reads exactly four bools; a full register load would run past the end of a short array.
        std::memcpy(&bytes, p, sizeof bytes);
        const __m128i zero = _mm_setzero_si128();
        __m128i x = _mm_cvtsi32_si128(static_cast<int>(bytes));
        // Interleaving with zero widens bytes to 16 bits and then to 32, so each bool becomes an
        // integer lane of 0 or 1.
        x = _mm_unpacklo_epi16(_mm_unpacklo_epi8(x, zero), zero);
        // Comparing with zero turns each 1 into the all-ones mask that the bitwise Select needs.
        return {_mm_castsi128_ps(_mm_cmpgt_epi32(x, zero))};
    }
};

}  // namespace
}  // namespace kestrovan::simd
