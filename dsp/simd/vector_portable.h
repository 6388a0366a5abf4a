// Four float lanes in plain C++ with the semantics of the SSE2 instructions:
// the kernels for processors without a set of their own, and the yardstick
// every other set must match bit for bit. What each operation means is told
// in vector.h.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "dsp/simd/vector.h"

namespace kestrovan::simd {
namespace {

// Vectors are passed by value, so an operation that modifies its argument changes only its own
// copy. Because kOrder is the identity, the interleaved and the bin-order functions coincide.
// Masks travel as floats with all bits set or clear and are read through their bits, not their
// numeric value.
struct Portable {
    static constexpr TInstructionSet kSet = TInstructionSet::Portable;
    static constexpr int W = 4;
    static constexpr int kOrder[W] = {0, 1, 2, 3};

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
    struct I {
        // Unsigned, so that overflow wraps by definition: 0xFFFFFFFF + 1 gives 0. Where the sign
        // matters, ToFloat casts back to signed and ShiftRightArith tests the top bit.
        std::uint32_t v[W];
    };

    // Copying the bytes is the defined way to see a float's bits; reading it through an integer
    // pointer would break the aliasing rules.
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
    // All ones is a NaN when read as a float, so a mask is meant for bit operations, not for
    // arithmetic or comparisons. False is +0.0.
    static float Truth(bool b) { return FloatOf(b ? 0xFFFFFFFFu : 0u); }

    static F Load(const float* p) { return {{p[0], p[1], p[2], p[3]}}; }
    static void Store(float* p, F a) {
        for (int i = 0; i < W; ++i) p[i] = a.v[i];
    }
    static F Set(float x) { return {{x, x, x, x}}; }
    static F Broadcast(const float* p) { return Set(*p); }

    static void LoadInterleaved(const float* p, F& re, F& im) {
        for (int i = 0; i < W; ++i) {
            re.v[i] = p[2 * i];
            im.v[i] = p[2 * i + 1];
        }
    }
    static void StoreInterleaved(float* p, F re, F im) {
        for (int i = 0; i < W; ++i) {
            p[2 * i] = re.v[i];
            p[2 * i + 1] = im.v[i];
        }
    }
    // Value 0 lands in lane 3 and value 3 in lane 0. Only the order of the values turns round; re
    // and im keep their places within each pair.
    static void LoadInterleavedReversed(const float* p, F& re, F& im) {
        for (int i = 0; i < W; ++i) {
            re.v[W - 1 - i] = p[2 * i];
            im.v[W - 1 - i] = p[2 * i + 1];
        }
    }
    static void StoreInterleavedReversed(float* p, F re, F im) {
        for (int i = 0; i < W; ++i) {
            p[2 * i] = re.v[W - 1 - i];
            p[2 * i + 1] = im.v[W - 1 - i];
        }
    }
    static void LoadBins(const float* p, F& re, F& im) { LoadInterleaved(p, re, im); }
    static void StoreBins(float* p, F re, F im) { StoreInterleaved(p, re, im); }
    static void Transpose(F (&rows)[W]) {
        for (int i = 0; i < W; ++i) {
            // Starting above the diagonal swaps each pair of elements once; a full inner loop
            // would swap every pair twice and leave the matrix as it was.
            for (int j = i + 1; j < W; ++j) {
                const float t = rows[i].v[j];
                rows[i].v[j] = rows[j].v[i];
                rows[j].v[i] = t;
            }
        }
    }

    static F Sqrt(F a) {
        for (float& x : a.v) x = std::sqrt(x);
        return a;
    }
    // Turns a scalar comparison into a lane mask. The C++ operators passed in are false when
    // either side is a NaN, as the vector instructions are.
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
    // C++ has no bit operators for floats, so each lane goes to an integer, through op, and back
    // with its bits unchanged.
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
    static F AndNot(F a, F b) {
        return Bitwise(a, b, [](std::uint32_t x, std::uint32_t y) { return ~x & y; });
    }
    // Mixes bit by bit, so m must be all ones or all zeros in each lane; a partial mask would
    // blend the bits of a and b into an unrelated number.
    static F Select(F m, F a, F b) { return Or(And(m, a), AndNot(m, b)); }
    static int MoveMask(F a) {
        int bits = 0;
        // Lane i supplies bit i, and only its sign counts: lanes -1, 2, -0.0, 3 give binary 0101,
        // which is 5.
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
    static I ToInt(F a) {
        I r;
        // Goes through the signed type first, because converting a negative float straight to
        // unsigned is undefined. -3.0 becomes -3 and is kept as 0xFFFFFFFD. The float must fit in
        // an int.
        for (int i = 0; i < W; ++i) r.v[i] = static_cast<std::uint32_t>(static_cast<std::int32_t>(a.v[i]));
        return r;
    }
    static F ToFloat(I a) {
        F r;
        // The signed cast restores the meaning of the bits: 0xFFFFFFFD converts to -3, not to
        // 4294967293.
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
    // In all three shifts n must lie from 0 to 31, since shifting a 32-bit value by more is
    // undefined in C++.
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
    // Built from unsigned shifts. For -8 (0xFFFFFFF8) and n = 1, the plain shift gives 0x7FFFFFFC
    // and the fill is 0x80000000; together they make 0xFFFFFFFC, which is -4.
    template <int n>
    static I ShiftRightArith(I a) {
        // Copies of the sign bit come in from the left.
        for (auto& x : a.v) x = (x >> n) | ((x >> 31) != 0u ? ~(0xFFFFFFFFu >> n) : 0u);
        return a;
    }
    static void StoreBools(bool* p, F m) {
        // The sign bit alone decides, as in the other sets, which shift it down to the lowest
        // place.
        for (int i = 0; i < W; ++i) p[i] = (BitsOf(m.v[i]) >> 31) != 0u;
    }
    static F LoadBools(const bool* p) {
        F r;
        for (int i = 0; i < W; ++i) r.v[i] = Truth(p[i]);
        return r;
    }
};

}  // namespace
}  // namespace kestrovan::simd
