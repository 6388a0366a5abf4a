// The fast transforms, written once over a vector type B of simd/vector.h
// (its F, W, kOrder, loads, stores, + - *, Broadcast, Transpose and the
// interleaved loads and stores). Each instruction set's translation unit
// includes this header with its own B (simd/make_kernel_table.h) and gets
// its own copy of every template (they sit in an unnamed namespace),
// compiled for that instruction set.
//
// The complex FFT of M = 2^m values (m >= 6), in place, is a decimation in
// time:
//
// 1. First pass: the bit-reversal permutation together with the first three
//    radix-2 stages. After them, block d of 8 values holds the 8-point DFT of
//    the values s + a*M/8 (a = 0..7), s being d bit-reversed over m - 3 bits.
//    Taking the columns s = 8e + c (c = 0..7) of an 8 x 8 tile (row a at
//    a*M/8 + 8e), their destinations form the same kind of tile at e
//    bit-reversed, the row of column c being c bit-reversed over 3 bits. So
//    the tiles are swapped in pairs through one 512-byte copy, each computed
//    as eight 8-point DFTs down the columns (W columns per instruction) and
//    transposed on the way out.
// 2. The blocks are written "split": 8 real parts, then 8 imaginary parts,
//    in the 16 floats of the block, in the lane order of B (see BlockValue).
//    Every later stage combines whole blocks lane by lane and needs no
//    shuffles at all: one radix-8 stage when m - 3 is odd, then radix-4
//    stages. The last stage writes interleaved values again.
// 3. Only the positive exponent is coded. The negative one swaps the real
//    and imaginary parts on the way in and on the way out:
//    DFT-(x) = swap(DFT+(swap(x))), with no arithmetic in the swap.
//
// Twiddles, without tables kept between calls: for a run of 8 twiddles
// w^(8c + l), l = 0..7, the product of a fine factor w^l (float, 8 per
// stage) and a coarse factor w^(8c) from a recurrence in double (one complex
// product per 8 twiddles). Each twiddle is thus within about two float
// roundings of exact, at any length. The stage roots e^(i*pi/2^j) come from
// e^(i*pi/2) by half-angle formulas (square roots and divisions only, which
// round the same on every build).
//
// The real FFT of N = 2M samples is this complex FFT on the samples taken as
// pairs, with the usual split step; the inverse runs the split step first.
// The split step and the handling of bins 0 and N/2 compute exactly what the
// reference does, only with more accurate twiddles, 8 bin pairs at a time.
//
// Every kernel performs the same float operations in the same order for
// every value (no fused multiply-add), so all of them produce the same bits.
#pragma once

#include <cmath>
#include <cstddef>

#include "dsp/simd/vector.h"

namespace kestrovan {
namespace fft_detail {

namespace {

constexpr int kBlock = 8;                // complex values per block
constexpr int kSplitBlock = 2 * kBlock;  // floats per block

struct Complexd {
    double re;
    double im;
};

inline Complexd Mul(Complexd a, Complexd b) {
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

inline Complexd Conj(Complexd a) { return {a.re, -a.im}; }

inline int Log2(int n) {
    int bits = 0;
    while ((1 << bits) < n) ++bits;
    return bits;
}

// root[j] = e^(i*pi/2^j) for j = 0 .. last, computed afresh by every call.
struct UnitRoots {
    Complexd root[32];

    explicit UnitRoots(int last) {
        root[0] = {-1.0, 0.0};
        root[1] = {0.0, 1.0};
        for (int j = 1; j < last; ++j) {
            const double c = std::sqrt(0.5 * (1.0 + root[j].re));
            root[j + 1] = {c, root[j].im / (2.0 * c)};
        }
    }
};

// Lane p (0..7) of a split block holds value BlockValue(p) of the block's 8:
// W lanes per vector, each vector in B's order.
template <class B>
constexpr int BlockValue(int p) {
    return p / B::W * B::W + B::kOrder[p % B::W];
}

// W complex values in split form.
template <class B>
struct Cv {
    typename B::F re;
    typename B::F im;
};

template <class B>
KESTROVAN_SIMD_INLINE Cv<B> operator+(Cv<B> a, Cv<B> b) {
    return {a.re + b.re, a.im + b.im};
}

template <class B>
KESTROVAN_SIMD_INLINE Cv<B> operator-(Cv<B> a, Cv<B> b) {
    return {a.re - b.re, a.im - b.im};
}

template <class B>
KESTROVAN_SIMD_INLINE Cv<B> operator*(Cv<B> a, Cv<B> b) {
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

// i * (a - b), written without a negation.
template <class B>
KESTROVAN_SIMD_INLINE Cv<B> TimesIOfDifference(Cv<B> a, Cv<B> b) {
    return {b.im - a.im, a.re - b.re};
}

// Lanes h .. h + W - 1 of a split block.
template <class B>
KESTROVAN_SIMD_INLINE Cv<B> LoadSplit(const float* block, int h) {
    return {B::Load(block + h), B::Load(block + kBlock + h)};
}

template <class B>
KESTROVAN_SIMD_INLINE void StoreSplit(float* block, int h, Cv<B> z) {
    B::Store(block + h, z.re);
    B::Store(block + kBlock + h, z.im);
}

// W values at p, interleaved, from split form; swapped for the inverse.
template <class B, bool kSwap>
KESTROVAN_SIMD_INLINE void StoreInterleaved(float* p, Cv<B> z) {
    if (kSwap) {
        B::StoreInterleaved(p, z.im, z.re);
    } else {
        B::StoreInterleaved(p, z.re, z.im);
    }
}

// The powers w^l, l = 0..7, as a split block of floats in the block's lane
// order.
template <class B>
void FinePowers(const Complexd (&power)[kBlock], float* out) {
    for (int p = 0; p < kBlock; ++p) {
        out[p] = static_cast<float>(power[BlockValue<B>(p)].re);
        out[kBlock + p] = static_cast<float>(power[BlockValue<B>(p)].im);
    }
}

// w^l for l = 0..7, w = root[j] (j >= 2): w^2 and w^4 are roots too, the
// rest one product away.
inline void Powers(const UnitRoots& u, int j, Complexd (&power)[kBlock]) {
    const Complexd w = u.root[j];
    const Complexd w2 = u.root[j - 1];
    const Complexd w4 = u.root[j - 2];
    const Complexd w3 = Mul(w2, w);
    power[0] = {1.0, 0.0};
    power[1] = w;
    power[2] = w2;
    power[3] = w3;
    power[4] = w4;
    power[5] = Mul(w4, w);
    power[6] = Mul(w4, w2);
    power[7] = Mul(w4, w3);
}

// Fine factors w^l, w^(2l), w^(3l) for w = root[j].
template <class B>
void FinePowers3(const UnitRoots& u, int j, float (&out)[3][kSplitBlock]) {
    Complexd p1[kBlock];
    Powers(u, j, p1);
    Complexd p2[kBlock];
    Powers(u, j - 1, p2);
    Complexd p3[kBlock];
    for (int l = 0; l < kBlock; ++l) p3[l] = Mul(p2[l], p1[l]);
    FinePowers<B>(p1, out[0]);
    FinePowers<B>(p2, out[1]);
    FinePowers<B>(p3, out[2]);
}

// Eight twiddles coarse * fine as a split block; coarse is (re, im).
template <class B>
KESTROVAN_SIMD_INLINE void Twiddles(const float* coarse, const float* fine, float* out) {
    const Cv<B> c{B::Broadcast(coarse), B::Broadcast(coarse + 1)};
    for (int h = 0; h < kBlock; h += B::W) StoreSplit<B>(out, h, c * LoadSplit<B>(fine, h));
}

// --- First pass --------------------------------------------------------------

constexpr int kReverse3[kBlock] = {0, 4, 2, 6, 1, 5, 3, 7};

// 8-point DFT with the positive exponent, in place, W transforms at once.
template <class B>
KESTROVAN_SIMD_INLINE void Dft8(Cv<B> (&x)[8]) {
    const typename B::F r = B::Set(0.707106781186547524f);  // sqrt(1/2)
    // The 4-point DFTs of the even and of the odd rows.
    const Cv<B> et0 = x[0] + x[4], et1 = x[0] - x[4], et2 = x[2] + x[6];
    const Cv<B> et3 = TimesIOfDifference(x[2], x[6]);
    const Cv<B> ot0 = x[1] + x[5], ot1 = x[1] - x[5], ot2 = x[3] + x[7];
    const Cv<B> ot3 = TimesIOfDifference(x[3], x[7]);
    const Cv<B> e0 = et0 + et2, e1 = et1 + et3, e2 = et0 - et2, e3 = et1 - et3;
    const Cv<B> o0 = ot0 + ot2, o1 = ot1 + ot3, o2 = ot0 - ot2, o3 = ot1 - ot3;
    // The odd ones turned by e^(i*pi*f/4), f = 0..3: by (1 + i)/sqrt(2), by i
    // (no arithmetic: re and im trade places in the sums below) and by
    // (-1 + i)/sqrt(2) (its real part, negated, is subtracted).
    const Cv<B> t1{(o1.re - o1.im) * r, (o1.re + o1.im) * r};
    const typename B::F t3re = (o3.re + o3.im) * r;  // minus the real part
    const typename B::F t3im = (o3.re - o3.im) * r;
    x[0] = e0 + o0;
    x[4] = e0 - o0;
    x[1] = e1 + t1;
    x[5] = e1 - t1;
    x[2] = Cv<B>{e2.re - o2.im, e2.im + o2.re};
    x[6] = Cv<B>{e2.re + o2.im, e2.im - o2.re};
    x[3] = Cv<B>{e3.re - t3re, e3.im + t3im};
    x[7] = Cv<B>{e3.re + t3re, e3.im - t3im};
}

// One tile: column c of the 8 x 8 interleaved tile at `in` (row a at
// in + a*inRow) is transformed into row kReverse3[c] of `out` (row r at
// out + r*outRow) as one split block.
template <class B, bool kSwap>
void TileDft8(const float* in, std::ptrdiff_t inRow, float* out, std::ptrdiff_t outRow) {
    KESTROVAN_SIMD_UNROLL
    for (int c0 = 0; c0 < kBlock; c0 += B::W) {
        Cv<B> x[8];
        KESTROVAN_SIMD_UNROLL
        for (int a = 0; a < 8; ++a) {
            // Lane t: column c0 + kOrder[t].
            if (kSwap) {
                B::LoadInterleaved(in + a * inRow + 2 * c0, x[a].im, x[a].re);
            } else {
                B::LoadInterleaved(in + a * inRow + 2 * c0, x[a].re, x[a].im);
            }
        }
        Dft8(x);
        // Transposing a W x W square turns row t into lane t of the output
        // rows, so the frequencies go in in the block's lane order.
        KESTROVAN_SIMD_UNROLL
        for (int f0 = 0; f0 < kBlock; f0 += B::W) {
            typename B::F re[B::W];
            typename B::F im[B::W];
            KESTROVAN_SIMD_UNROLL
            for (int t = 0; t < B::W; ++t) {
                re[t] = x[BlockValue<B>(f0 + t)].re;
                im[t] = x[BlockValue<B>(f0 + t)].im;
            }
            B::Transpose(re);
            B::Transpose(im);
            KESTROVAN_SIMD_UNROLL
            for (int t = 0; t < B::W; ++t) {
                float* row = out + kReverse3[c0 + B::kOrder[t]] * outRow;
                B::Store(row + f0, re[t]);
                B::Store(row + kBlock + f0, im[t]);
            }
        }
    }
}

template <class B, bool kSwap>
void FirstPass(float* data, int count) {
    const int tiles = count / (kBlock * kBlock);
    const std::ptrdiff_t row = count / 4;  // floats from one tile row to the next: M/8 values
    alignas(32) float copy[kBlock * kSplitBlock];
    for (int e = 0, reversed = 0; e < tiles; ++e) {
        if (reversed >= e) {
            float* tile = data + kSplitBlock * e;
            float* partner = data + kSplitBlock * reversed;
            KESTROVAN_SIMD_UNROLL
            for (int a = 0; a < kBlock; ++a) {
                KESTROVAN_SIMD_UNROLL
                for (int i = 0; i < kSplitBlock; i += B::W) {
                    B::Store(copy + kSplitBlock * a + i, B::Load(partner + a * row + i));
                }
            }
            if (reversed != e) TileDft8<B, kSwap>(tile, row, partner, row);
            TileDft8<B, kSwap>(copy, kSplitBlock, tile, row);
        }
        int bit = tiles >> 1;
        while ((reversed & bit) != 0) {
            reversed ^= bit;
            bit >>= 1;
        }
        reversed |= bit;
    }
}

// --- Block stages ------------------------------------------------------------

// Split block back to interleaved values, in place.
template <class B, bool kSwap>
KESTROVAN_SIMD_INLINE void InterleaveBlock(float* block) {
    Cv<B> z[kBlock / B::W];
    KESTROVAN_SIMD_UNROLL
    for (int h = 0; h < kBlock / B::W; ++h) z[h] = LoadSplit<B>(block, h * B::W);
    KESTROVAN_SIMD_UNROLL
    for (int h = 0; h < kBlock / B::W; ++h) StoreInterleaved<B, kSwap>(block + 2 * h * B::W, z[h]);
}

// Sub-transforms of 8 values into 64, when the block stages take an odd
// number of bits: eight blocks per group, twiddles w^(r*l), w = e^(2*pi*i/64),
// the same for every group. Block q of a group holds the sub-transform of
// residue kReverse3[q] (mod 8).
template <class B, bool kLast, bool kSwap>
void Radix8Stage(float* data, int count, const UnitRoots& u) {
    alignas(32) float twiddles[8][kSplitBlock];
    Complexd w[kBlock];  // e^(2*pi*i*r/64)
    Powers(u, 5, w);
    for (int r = 0; r < 8; ++r) {
        Complexd power[kBlock];
        power[0] = {1.0, 0.0};
        for (int l = 1; l < kBlock; ++l) power[l] = Mul(power[l - 1], w[r]);
        FinePowers<B>(power, twiddles[r]);
    }
    for (std::ptrdiff_t g = 0; g < 2 * count; g += 8 * kSplitBlock) {
        float* x = data + g;
        KESTROVAN_SIMD_UNROLL
        for (int h = 0; h < kBlock; h += B::W) {
            Cv<B> b[8];
            b[0] = LoadSplit<B>(x, h);
            KESTROVAN_SIMD_UNROLL
            for (int r = 1; r < 8; ++r) {
                b[r] = LoadSplit<B>(x + kSplitBlock * kReverse3[r], h) * LoadSplit<B>(twiddles[r], h);
            }
            Dft8(b);
            KESTROVAN_SIMD_UNROLL
            for (int q = 0; q < 8; ++q) StoreSplit<B>(x + kSplitBlock * q, h, b[q]);
        }
        if (kLast) {
            for (int q = 0; q < 8; ++q) InterleaveBlock<B, kSwap>(x + kSplitBlock * q);
        }
    }
}

// Sub-transforms of L = 2^logL values into 4L. The four quarters of a group
// hold the sub-transforms of the residues 0, 2, 1, 3 (mod 4), the order the
// bit reversal left them in. The last stage writes interleaved values.
template <class B, bool kLast, bool kSwap>
void Radix4Stage(float* data, int count, int logL, const UnitRoots& u) {
    const int length = 1 << logL;
    alignas(32) float fine[3][kSplitBlock];
    FinePowers3<B>(u, logL + 1, fine);       // w = e^(2*pi*i/(4L)) = root[logL + 1]
    const Complexd step = u.root[logL - 2];  // w^8

    const int runs = length / kBlock;  // blocks per quarter
    const std::ptrdiff_t quarter = 2 * length;
    Complexd coarse{1.0, 0.0};
    // Twiddles for up to 8 blocks at a time (1.5 KB), applied to every group.
    constexpr int kRun = 8;
    for (int c0 = 0; c0 < runs; c0 += kRun) {
        const int run = runs - c0 < kRun ? runs - c0 : kRun;
        alignas(32) float twiddles[kRun][3][kSplitBlock];
        float coarseFloats[kRun][3][2];
        for (int c = 0; c < run; ++c) {
            const Complexd coarse2 = Mul(coarse, coarse);
            const Complexd coarse3 = Mul(coarse2, coarse);
            coarseFloats[c][0][0] = static_cast<float>(coarse.re);
            coarseFloats[c][0][1] = static_cast<float>(coarse.im);
            coarseFloats[c][1][0] = static_cast<float>(coarse2.re);
            coarseFloats[c][1][1] = static_cast<float>(coarse2.im);
            coarseFloats[c][2][0] = static_cast<float>(coarse3.re);
            coarseFloats[c][2][1] = static_cast<float>(coarse3.im);
            coarse = Mul(coarse, step);
        }
        for (int c = 0; c < run; ++c) {
            KESTROVAN_SIMD_UNROLL
            for (int k = 0; k < 3; ++k) Twiddles<B>(coarseFloats[c][k], fine[k], twiddles[c][k]);
        }
        for (std::ptrdiff_t g = kSplitBlock * c0; g < 2 * count; g += 4 * quarter) {
            for (int c = 0; c < run; ++c) {
                float* x0 = data + g + kSplitBlock * c;
                const float(&tw)[3][kSplitBlock] = twiddles[c];
                KESTROVAN_SIMD_UNROLL
                for (int h = 0; h < kBlock; h += B::W) {
                    const Cv<B> a0 = LoadSplit<B>(x0, h);
                    const Cv<B> a2 = LoadSplit<B>(x0 + quarter, h) * LoadSplit<B>(tw[1], h);
                    const Cv<B> a1 = LoadSplit<B>(x0 + 2 * quarter, h) * LoadSplit<B>(tw[0], h);
                    const Cv<B> a3 = LoadSplit<B>(x0 + 3 * quarter, h) * LoadSplit<B>(tw[2], h);
                    const Cv<B> t0 = a0 + a2;
                    const Cv<B> t1 = a0 - a2;
                    const Cv<B> t2 = a1 + a3;
                    const Cv<B> t3 = TimesIOfDifference(a1, a3);
                    if (kLast && B::W == kBlock) {  // one vector per block: straight out
                        StoreInterleaved<B, kSwap>(x0, t0 + t2);
                        StoreInterleaved<B, kSwap>(x0 + quarter, t1 + t3);
                        StoreInterleaved<B, kSwap>(x0 + 2 * quarter, t0 - t2);
                        StoreInterleaved<B, kSwap>(x0 + 3 * quarter, t1 - t3);
                    } else {
                        StoreSplit<B>(x0, h, t0 + t2);
                        StoreSplit<B>(x0 + quarter, h, t1 + t3);
                        StoreSplit<B>(x0 + 2 * quarter, h, t0 - t2);
                        StoreSplit<B>(x0 + 3 * quarter, h, t1 - t3);
                    }
                }
                if (kLast && B::W != kBlock) {  // the blocks are read by now
                    for (int q = 0; q < 4; ++q) InterleaveBlock<B, kSwap>(x0 + q * quarter);
                }
            }
        }
    }
}

// Complex FFT of count = 2^m values, m >= 6, interleaved in and out, with
// the positive exponent (kSwap: the negative one). u holds the roots up to
// index m - 1 at least.
template <class B, bool kSwap>
void ComplexTransform(float* data, int count, const UnitRoots& u) {
    const int m = Log2(count);
    FirstPass<B, kSwap>(data, count);
    int logL = 3;
    if ((m - logL) % 2 != 0) {
        if (m == 6) {
            Radix8Stage<B, true, kSwap>(data, count, u);
            return;
        }
        Radix8Stage<B, false, kSwap>(data, count, u);
        logL = 6;
    }
    for (; logL + 2 < m; logL += 2) Radix4Stage<B, false, kSwap>(data, count, logL, u);
    Radix4Stage<B, true, kSwap>(data, count, logL, u);
}

template <class B>
void ComplexTransform(float* data, int count, bool inverse, const UnitRoots& u) {
    if (inverse) {
        ComplexTransform<B, true>(data, count, u);
    } else {
        ComplexTransform<B, false>(data, count, u);
    }
}

// --- Real FFT ----------------------------------------------------------------

// One bin pair (k, M - k) of the split step, exactly as the reference
// computes it; T is float or B::F.
template <class T>
KESTROVAN_SIMD_INLINE void SplitPair(T& pr, T& pi, T& qr, T& qi, T wr, T wi, T half, T c2, T minusC2) {
    const T h1r = half * (pr + qr);
    const T h1i = half * (pi - qi);
    const T h2r = minusC2 * (pi + qi);
    const T h2i = c2 * (pr - qr);
    const T tr = wr * h2r - wi * h2i;
    const T ti = wr * h2i + wi * h2r;
    pr = h1r + tr;
    pi = h1i + ti;
    qr = h1r - tr;
    qi = ti - h1i;
}

// The split step over the pairs (k, M - k), k = 1 .. M/2 - 1, with twiddle
// e^(+-i*pi*k/M); bin M/2 pairs with itself and stays as it is.
template <class B>
void SplitStep(float* data, int half, bool forward, const UnitRoots& u) {
    const int m = Log2(half);
    const float c2 = forward ? -0.5f : 0.5f;
    Complexd w[kBlock];  // e^(+-i*pi*l/M)
    Powers(u, m, w);
    Complexd step = u.root[m - 3];  // w^8
    if (!forward) {
        for (Complexd& power : w) power = Conj(power);
        step = Conj(step);
    }

    // k = 1..7 one by one.
    for (int k = 1; k < kBlock; ++k) {
        float* p = data + 2 * k;
        float* q = data + 2 * (half - k);
        SplitPair<float>(p[0], p[1], q[0], q[1], static_cast<float>(w[k].re),
                         static_cast<float>(w[k].im), 0.5f, c2, -c2);
    }

    alignas(32) float fine[kSplitBlock];
    FinePowers<B>(w, fine);
    const typename B::F vhalf = B::Set(0.5f);
    const typename B::F vc2 = B::Set(c2);
    const typename B::F vminusC2 = B::Set(-c2);
    Complexd coarse = step;
    alignas(32) float twiddles[kSplitBlock];
    for (int k = kBlock; k < half / 2; k += kBlock) {
        const float coarseFloats[2] = {static_cast<float>(coarse.re), static_cast<float>(coarse.im)};
        Twiddles<B>(coarseFloats, fine, twiddles);
        coarse = Mul(coarse, step);
        KESTROVAN_SIMD_UNROLL
        for (int h = 0; h < kBlock; h += B::W) {
            // Lane t: bin k + h + kOrder[t] and its partner half - k - h - kOrder[t].
            float* p = data + 2 * (k + h);
            float* q = data + 2 * (half - k - h - (B::W - 1));
            typename B::F pr;
            typename B::F pi;
            typename B::F qr;
            typename B::F qi;
            B::LoadInterleaved(p, pr, pi);
            B::LoadInterleavedReversed(q, qr, qi);
            const Cv<B> t = LoadSplit<B>(twiddles, h);
            SplitPair<typename B::F>(pr, pi, qr, qi, t.re, t.im, vhalf, vc2, vminusC2);
            B::StoreInterleaved(p, pr, pi);
            B::StoreInterleavedReversed(q, qr, qi);
        }
    }
}

// Real FFT of 2*half samples, half = 2^m, m >= 6.
template <class B>
void RealTransform(float* data, int half, bool forward) {
    const UnitRoots u(Log2(half));
    if (forward) {
        ComplexTransform<B, false>(data, half, u);
        SplitStep<B>(data, half, true, u);
        const float first = data[0];
        const float second = data[1];
        data[0] = first + second;
        data[1] = first - second;
    } else {
        SplitStep<B>(data, half, false, u);
        const float first = data[0];
        const float second = data[1];
        data[0] = 0.5f * (first + second);
        data[1] = 0.5f * (first - second);
        ComplexTransform<B, true>(data, half, u);
    }
}

}  // namespace
}  // namespace fft_detail
}  // namespace kestrovan
