// The portable and SSE2 kernels of fast_math.h, and the choice of kernel.
#include "engine/fast_math.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/fast_math_kernels.h"

namespace kestrovan {
namespace fastmath_detail {

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && !defined(_WIN32) && !defined(KESTROVAN_NO_AVX2)
// fast_math_avx2.cpp; only called where the processor has AVX2.
fastmath::TKernels MakeAvx2Kernels();
// Defined only under the same condition as the declaration above, so HasAvx2 and Kernels can test
// this one name and never refer to MakeAvx2Kernels in a build that does not declare it.
#define KESTROVAN_FAST_MATH_AVX2 1
#endif

namespace {

// Four lanes in plain C++ with the semantics of the SSE2 instructions, for
// processors without a kernel of their own (and as a check of the others).
struct Portable {
    // Load, Set and SetI spell out four lanes by hand, so this number cannot be changed alone.
    static constexpr int W = 4;
    struct F {
        float v[W];
        friend F operator+(F a, F b) {
            for (int i = 0; i < W; ++i) a.v[i] += b.v[i];
            return a;
        }
        friend F operator-(F a, F b) {
            for (int i = 0; i < W; ++i) a.v[i] -= b.v[i];
            return a;
        }
        friend F operator*(F a, F b) {
            for (int i = 0; i < W; ++i) a.v[i] *= b.v[i];
            return a;
        }
        friend F operator/(F a, F b) {
            for (int i = 0; i < W; ++i) a.v[i] /= b.v[i];
            return a;
        }
    };
    // Unsigned lanes let additions and subtractions wrap and keep shifts defined, as in the SSE2
    // integer instructions; where the sign matters, the code casts or extends it explicitly.
    struct I {
        std::uint32_t v[W];
    };

    // Copying the bytes is the defined way to see a float's bits; reading through a cast pointer
    // would break the aliasing rules.
    static std::uint32_t BitsOf(float x) {
        std::uint32_t u;
        std::memcpy(&u, &x, sizeof u);
        return u;
    }
    static float FloatOf(std::uint32_t u) {
        float x;
        std::memcpy(&x, &u, sizeof x);
        return x;
    }
    // A true lane is all ones, which read as a float is a NaN. Masks therefore belong only in the
    // bitwise operations, Select, MoveMask and StoreBools: comparing a true lane with itself by Eq
    // gives false.
    static float Truth(bool b) { return FloatOf(b ? 0xFFFFFFFFu : 0u); }

    static F Load(const float* p) { return {{p[0], p[1], p[2], p[3]}}; }
    static void Store(float* p, F a) {
        for (int i = 0; i < W; ++i) p[i] = a.v[i];
    }
    static F Set(float x) { return {{x, x, x, x}}; }
    // Reads eight floats laid out as re, im pairs: re gets p[0], p[2], p[4], p[6] and im gets
    // p[1], p[3], p[5], p[7].
    static void LoadBins(const float* p, F& re, F& im) {
        for (int i = 0; i < W; ++i) {
            re.v[i] = p[2 * i];
            im.v[i] = p[2 * i + 1];
        }
    }
    static void StoreBins(float* p, F re, F im) {
        for (int i = 0; i < W; ++i) {
            p[2 * i] = re.v[i];
            p[2 * i + 1] = im.v[i];
        }
    }
    static F Sqrt(F a) {
        for (float& x : a.v) x = std::sqrt(x);
        return a;
    }
    // Works lane by lane and returns a mask. The five comparisons built on it are false for a lane
    // where either operand is NaN, so Lt is not the complement of Ge there.
    template <class Op>
    static F Compare(F a, F b, Op op) {
        F r;
        for (int i = 0; i < W; ++i) r.v[i] = Truth(op(a.v[i], b.v[i]));
        return r;
    }
    static F Lt(F a, F b) {
        return Compare(a, b, [](float x, float y) { return x < y; });
    }
    static F Le(F a, F b) {
        return Compare(a, b, [](float x, float y) { return x <= y; });
    }
    static F Gt(F a, F b) {
        return Compare(a, b, [](float x, float y) { return x > y; });
    }
    static F Ge(F a, F b) {
        return Compare(a, b, [](float x, float y) { return x >= y; });
    }
    static F Eq(F a, F b) {
        return Compare(a, b, [](float x, float y) { return x == y; });
    }
    template <class Op>
    static F Bitwise(F a, F b, Op op) {
        F r;
        for (int i = 0; i < W; ++i) r.v[i] = FloatOf(op(BitsOf(a.v[i]), BitsOf(b.v[i])));
        return r;
    }
    static F And(F a, F b) {
        return Bitwise(a, b, [](std::uint32_t x, std::uint32_t y) { return x & y; });
    }
    static F Or(F a, F b) {
        return Bitwise(a, b, [](std::uint32_t x, std::uint32_t y) { return x | y; });
    }
    static F Xor(F a, F b) {
        return Bitwise(a, b, [](std::uint32_t x, std::uint32_t y) { return x ^ y; });
    }
    // The first operand is the one complemented, as in _mm_andnot_ps; swapping the arguments
    // changes the result.
    static F AndNot(F a, F b) {
        return Bitwise(a, b, [](std::uint32_t x, std::uint32_t y) { return ~x & y; });
    }
    // Takes a where the mask is all ones and b where it is zero. The choice is made bit by bit, so
    // a lane of m that is neither would blend the bits of both values.
    static F Select(F m, F a, F b) { return Or(And(m, a), AndNot(m, b)); }
    // Puts the sign bit of lane i into bit i, so a mask true in lanes 0 and 2 gives 5. Only the
    // sign is looked at: an ordinary negative number counts as set too.
    static int MoveMask(F a) {
        int bits = 0;
        for (int i = 0; i < W; ++i) bits |= static_cast<int>(BitsOf(a.v[i]) >> 31) << i;
        return bits;
    }
    static I Bits(F a) {
        I r;
        for (int i = 0; i < W; ++i) r.v[i] = BitsOf(a.v[i]);
        return r;
    }
    static F FromBits(I a) {
        F r;
        for (int i = 0; i < W; ++i) r.v[i] = FloatOf(a.v[i]);
        return r;
    }
    // Truncates toward zero: 2.9 becomes 2 and -2.9 becomes -2. Each lane must fit a 32-bit signed
    // integer after truncation, since the C++ cast is undefined for anything else, NaN included.
    static I ToInt(F a) {
        I r;
        for (int i = 0; i < W; ++i) r.v[i] = static_cast<std::uint32_t>(static_cast<std::int32_t>(a.v[i]));
        return r;
    }
    // The step through the signed type makes 0xFFFFFFFF come out as -1.0 rather than about 4.29e9.
    static F ToFloat(I a) {
        F r;
        for (int i = 0; i < W; ++i) r.v[i] = static_cast<float>(static_cast<std::int32_t>(a.v[i]));
        return r;
    }
    template <class Op>
    static I Integer(I a, I b, Op op) {
        for (int i = 0; i < W; ++i) a.v[i] = op(a.v[i], b.v[i]);
        return a;
    }
    static I AddI(I a, I b) {
        return Integer(a, b, [](std::uint32_t x, std::uint32_t y) { return x + y; });
    }
    static I SubI(I a, I b) {
        return Integer(a, b, [](std::uint32_t x, std::uint32_t y) { return x - y; });
    }
    static I AndI(I a, I b) {
        return Integer(a, b, [](std::uint32_t x, std::uint32_t y) { return x & y; });
    }
    static I OrI(I a, I b) {
        return Integer(a, b, [](std::uint32_t x, std::uint32_t y) { return x | y; });
    }
    static I SetI(std::int32_t x) {
        const auto u = static_cast<std::uint32_t>(x);
        return {{u, u, u, u}};
    }
    // The count is a template argument, so it is a compile-time constant in each kernel type. It
    // must stay within 0 to 31, because a C++ shift by the full width is undefined.
    template <int n>
    static I ShiftLeft(I a) {
        for (auto& x : a.v) x <<= n;
        return a;
    }
    template <int n>
    static I ShiftRightLogical(I a) {
        for (auto& x : a.v) x >>= n;
        return a;
    }
    // Shifts as unsigned, then fills in the sign: for -8 and n = 1, 0xFFFFFFF8 becomes 0x7FFFFFFC,
    // and the fill 0x80000000 makes it 0xFFFFFFFC, which is -4.
    template <int n>
    static I ShiftRightArith(I a) {
        // Copies of the sign bit come in from the left.
        for (auto& x : a.v) x = (x >> n) | ((x >> 31) != 0u ? ~(0xFFFFFFFFu >> n) : 0u);
        return a;
    }
    static void StoreBools(bool* p, F m) {
        for (int i = 0; i < W; ++i) p[i] = (BitsOf(m.v[i]) >> 31) != 0u;
    }
    static F LoadBools(const bool* p) {
        F r;
        for (int i = 0; i < W; ++i) r.v[i] = Truth(p[i]);
        return r;
    }
};

#if defined(__SSE2__)
// Offers the same names with the same meaning as Portable, because MakeKernels is instantiated
// with either type; an operation added to one for the shared kernels is needed in the other.
struct Sse2 {
    static constexpr int W = 4;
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

    // The unaligned forms are used for loads and stores, so p needs no 16-byte alignment.
    static F Load(const float* p) { return {_mm_loadu_ps(p)}; }
    static void Store(float* p, F a) { _mm_storeu_ps(p, a.v); }
    static F Set(float x) { return {_mm_set1_ps(x)}; }
    static void LoadBins(const float* p, F& re, F& im) {
        const __m128 a = _mm_loadu_ps(p);
        const __m128 b = _mm_loadu_ps(p + 4);
        // With a = r0 i0 r1 i1 and b = r2 i2 r3 i3, this takes elements 0 and 2 of each, giving r0
        // r1 r2 r3; the next line takes elements 1 and 3 for the imaginary parts.
        re.v = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        im.v = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
    }
    static void StoreBins(float* p, F re, F im) {
        // Interleaving the low halves gives r0 i0 r1 i1 and the high halves r2 i2 r3 i3, which
        // undoes LoadBins.
        _mm_storeu_ps(p, _mm_unpacklo_ps(re.v, im.v));
        _mm_storeu_ps(p + 4, _mm_unpackhi_ps(re.v, im.v));
    }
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
    static F Select(F m, F a, F b) { return {_mm_or_ps(_mm_and_ps(m.v, a.v), _mm_andnot_ps(m.v, b.v))}; }
    static int MoveMask(F a) { return _mm_movemask_ps(a.v); }
    static I Bits(F a) { return {_mm_castps_si128(a.v)}; }
    static F FromBits(I a) { return {_mm_castsi128_ps(a.v)}; }
    // The truncating conversion is needed here; _mm_cvtps_epi32 would round by the current
    // rounding mode and differ from the cast in Portable.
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
        // Narrows the lanes from 32 to 16 to 8 bits. The values are already 0 or 1, so the
        // saturating packs leave them unchanged, and the lowest four bytes hold lanes 0 to 3 in
        // order.
        const __m128i bytes = _mm_packs_epi16(_mm_packs_epi32(ones, ones), ones);
        const int four = _mm_cvtsi128_si32(bytes);
        std::memcpy(p, &four, sizeof four);
    }
    static F LoadBools(const bool* p) {
        // Bools are the bytes 0 and 1.
        std::uint32_t bytes;
        // Exactly four bytes are read, so a load at the end of a bool array does not run past it.
        std::memcpy(&bytes, p, sizeof bytes);
        const __m128i zero = _mm_setzero_si128();
        __m128i x = _mm_cvtsi32_si128(static_cast<int>(bytes));
        // Interleaving with zeros twice widens each byte to a 32-bit lane: the bytes 1, 0, 1, 1
        // become the integers 1, 0, 1, 1, which the comparison turns into masks.
        x = _mm_unpacklo_epi16(_mm_unpacklo_epi8(x, zero), zero);
        return {_mm_castsi128_ps(_mm_cmpgt_epi32(x, zero))};
    }
};
#endif

bool HasAvx2() {
#if defined(KESTROVAN_FAST_MATH_AVX2)
#if defined(__AVX2__)
    // A build that already targets AVX2 throughout cannot run on a processor without it, so there
    // is nothing to ask at run time.
    return true;
#else
    return __builtin_cpu_supports("avx2");
#endif
#else
    return false;
#endif
}

// The table is built at the first call and lives until the program ends, so the returned reference
// stays valid; C++ makes this first initialisation thread-safe.
const fastmath::TKernels& PortableKernels() {
    static const fastmath::TKernels kernels = MakeKernels<Portable>();
    return kernels;
}

}  // namespace
}  // namespace fastmath_detail

namespace fastmath {

bool KernelAvailable(TKernel kernel) {
    switch (kernel) {
        case TKernel::Portable:
            return true;
        case TKernel::Sse2:
#if defined(__SSE2__)
            return true;
#else
            return false;
#endif
        case TKernel::Avx2:
            return fastmath_detail::HasAvx2();
    }
    // Reached only by a value that is none of the enumerators, such as one cast from an integer.
    return false;
}

// Tries the widest kernel first and keeps the answer, since the processor does not change while
// the program runs.
TKernel BestKernel() {
    static const TKernel best = KernelAvailable(TKernel::Avx2)   ? TKernel::Avx2
                                : KernelAvailable(TKernel::Sse2) ? TKernel::Sse2
                                                                 : TKernel::Portable;
    return best;
}

// A kernel that is not compiled in falls back to the portable one. The processor is not checked
// here: before asking for Avx2 by name, a caller must have KernelAvailable confirm it.
const TKernels& Kernels(TKernel kernel) {
    switch (kernel) {
        case TKernel::Portable:
            break;
        case TKernel::Sse2: {
#if defined(__SSE2__)
            static const TKernels sse2 = fastmath_detail::MakeKernels<fastmath_detail::Sse2>();
            return sse2;
#else
            break;
#endif
        }
        case TKernel::Avx2: {
#if defined(KESTROVAN_FAST_MATH_AVX2)
            static const TKernels avx2 = fastmath_detail::MakeAvx2Kernels();
            return avx2;
#else
            break;
#endif
        }
    }
    return fastmath_detail::PortableKernels();
}

// The choice is made once. Going through BestKernel ensures that the AVX2 table is requested only
// where the processor supports it.
const TKernels& Kernels() {
    static const TKernels& best = Kernels(BestKernel());
    return best;
}

}  // namespace fastmath
}  // namespace kestrovan
