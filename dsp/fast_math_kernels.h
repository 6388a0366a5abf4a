// The kernels of fast_math.h, written once over a vector type B of
// simd/vector.h. Included by each instruction set's translation unit
// (simd/make_kernel_table.h); everything is in an unnamed namespace, so that
// every set gets its own copies compiled for it. Not for other users.
//
// Most steps go into their loops (KESTROVAN_SIMD_INLINE), so that constants
// stay in registers (the one with a long slow path is faster kept apart).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "dsp/bin_math.h"
#include "dsp/fast_math.h"
#include "dsp/random.h"
#include "dsp/simd/vector.h"

namespace kestrovan {
namespace fastmath_detail {
namespace {

template <class B>
struct FastMath {
    using F = typename B::F;
    using I = typename B::I;
    static constexpr int W = B::W;

    // pi, pi/2 and 2 pi, each as the float just above it plus what that
    // float is off (pi = kPiHi + kPiLo).
    static constexpr float kPiHi = 0x1.921fb6p+1f;
    static constexpr float kPiLo = -0x1.777a5cp-24f;
    static constexpr float kHalfPiHi = 0x1.921fb6p+0f;
    static constexpr float kHalfPiLo = -0x1.777a5cp-25f;
    static constexpr float kTwoPiHi = 0x1.921fb6p+2f;
    // The float just below pi: d > pi (exactly) holds for a float d when
    // d > kPiBelow.
    static constexpr float kPiBelow = 0x1.921fb4p+1f;

    static F C(float x) { return B::Set(x); }
    static F SignBit() { return C(-0.0f); }
    static F AllBits() { return B::FromBits(B::SetI(-1)); }
    static F Not(F m) { return B::Xor(m, AllBits()); }
    static F IsNaN(F x) { return Not(B::Eq(x, x)); }
    static F Abs(F x) { return B::AndNot(SignBit(), x); }
    // To the nearest integer, ties to even, for |x| < 2^22 (and NaN stays NaN).
    static F RoundToIntegral(F x) {
        const F magic = C(12582912.0f);  // 1.5 * 2^23
        return (x + magic) - magic;
    }
    static I ToIntOrZero(F integral) { return B::ToInt(B::AndNot(IsNaN(integral), integral)); }

    // atan(y / x) for x != 0, plus pi when x < 0 and y >= 0 (-0 counts as
    // >= 0), minus pi when x < 0 and y < 0: the quadrant rule of the plain
    // BinPhase and PolarAngle. The ratio is formed as the smaller magnitude
    // over the larger, so it neither overflows nor loses the small angles.
    static F QuadrantAngle(F x, F y) {
        const F ax = Abs(x);
        const F ay = Abs(y);
        const F swap = B::Gt(ay, ax);
        const F t = B::Select(swap, ax, ay) / B::Select(swap, ay, ax);
        // atan t = t + t z Q(z), z = t^2, 0 <= t <= 1: Q fitted to
        // (atan(t) / t - 1) / z within 2.5e-9. The polynomials here are
        // taken in pairs of terms (Estrin's scheme), which shortens the
        // chain of dependent operations that would otherwise bound the loop.
        const F z = t * t;
        const F z2 = z * z;
        const F z4 = z2 * z2;
        const F q01 = C(-3.33333331e-1f) + C(1.99999493e-1f) * z;
        const F q23 = C(-1.42840038e-1f) + C(1.10882616e-1f) * z;
        const F q45 = C(-8.93182678e-2f) + C(7.03191425e-2f) * z;
        const F q67 = C(-4.89605140e-2f) + C(2.63050011e-2f) * z;
        const F q89 = C(-9.14462976e-3f) + C(1.48869194e-3f) * z;
        const F q = ((q01 + z2 * q23) + z4 * (q45 + z2 * q67)) + (z4 * z4) * q89;
        const F r = t + t * (z * q);
        // The angle's size is base +- r: 0 + r; pi/2 - r when the ratio was
        // turned over; pi - r for x < 0; pi/2 + r for both.
        const F negX = B::Lt(x, C(0.0f));
        const F hi = B::Select(swap, C(kHalfPiHi), B::And(negX, C(kPiHi)));
        const F lo = B::Select(swap, C(kHalfPiLo), B::And(negX, C(kPiLo)));
        const F minus = B::And(B::Xor(swap, negX), SignBit());
        const F size = (hi + B::Xor(r, minus)) + lo;
        // Its sign: y's own for x > 0 (so -0 stays -0), y < 0 for x < 0.
        const F sign = B::Select(negX, B::And(B::Lt(y, C(0.0f)), SignBit()), B::And(y, SignBit()));
        return B::Or(size, sign);
    }

    static F BinPhase(F re, F im) {
        // |re| < 1e-20 (in double) is |re| <= 1e-20f for a float.
        const F x = B::Select(B::Le(Abs(re), C(1e-20f)), C(1e-20f), re);
        return QuadrantAngle(x, im);
    }

    static F PolarAngle(F x, F y) {
        const F zero = C(0.0f);
        const F angle = QuadrantAngle(x, y);
        const F onAxis = B::Select(B::Gt(y, zero), C(kHalfPiHi), B::And(B::Lt(y, zero), C(-kHalfPiHi)));
        // x > 0: the angle; x < 0: the angle unless y is NaN (then 0);
        // x = 0: on the axis; x NaN: 0.
        F result = B::And(B::Gt(x, zero), angle);
        result = B::Select(B::Lt(x, zero), B::AndNot(IsNaN(y), angle), result);
        return B::Select(B::Eq(x, zero), onAxis, result);
    }

    // The plain PhaseDistance for |a - b| <= 2 pi, where its fold takes at
    // most two steps; other lanes (farther apart, infinite, NaN) are marked
    // in slow for the plain form.
    static F PhaseDistance(F a, F b, F& slow) {
        F d = Abs(a - b);
        slow = Not(B::Le(d, C(kTwoPiHi)));
        // float(d - pi): d - kPiHi is exact for kPiHi <= d <= 2 kPiHi, and
        // the one rounding comes with adding what kPiHi is off.
        const F below = C(kPiBelow);
        d = B::Select(B::Gt(d, below), (d - C(kPiHi)) - C(kPiLo), d);
        d = B::Select(B::Gt(d, below), (d - C(kPiHi)) - C(kPiLo), d);
        // d / pi with 1/pi in two parts: within an ulp of the quotient
        // rounded once, and no division.
        return d * C(0x1.45f306p-2f) + d * C(0x1.b9391p-27f);
    }

    // 0.5 ln p for any float p: -inf at 0, NaN below 0 and for NaN.
    static F HalfLog(F p) {
        // Subnormals are brought up to normal numbers first.
        const F tiny = B::Lt(p, C(0x1p-126f));
        F r = HalfLogOfNormal(B::Select(tiny, p * C(0x1p23f), p), tiny);
        r = B::Select(B::Eq(p, C(0.0f)), C(-HUGE_VALF), r);
        return B::Select(B::Ge(p, C(0.0f)), r, C(NAN));
    }

    // 0.5 ln p for the power of a bin: never below the floor of silent bins
    // (so a normal number), +inf or NaN.
    static F HalfLogOfPower(F p) { return HalfLogOfNormal(p, B::Set(0.0f)); }

    // 0.5 ln p for p a positive normal number (or one brought up by 2^23
    // where scaled is set), +inf or NaN; these two keep their own bits.
    static F HalfLogOfNormal(F p, F scaled) {
        const I bits = B::Bits(p);
        I e = B::SubI(B::template ShiftRightLogical<23>(bits), B::SetI(127));
        F m = B::FromBits(B::OrI(B::AndI(bits, B::SetI(0x007FFFFF)), B::SetI(0x3F800000)));
        // m in [sqrt(1/2), sqrt(2)), so that f = m - 1 is small; f is exact.
        const F big = B::Gt(m, C(1.41421356f));
        m = B::Select(big, m * C(0.5f), m);
        e = B::SubI(e, B::Bits(big));
        const F fe = B::Select(scaled, B::ToFloat(e) - C(23.0f), B::ToFloat(e));
        const F f = m - C(1.0f);
        const F z = f * f;
        // ln(1 + f) = f - z/2 + f z P(f); ln 2 in two parts, the first exact
        // in products with the exponent.
        const F z2 = z * z;
        const F y01 = C(3.3333331174e-1f) + C(-2.4999993993e-1f) * f;
        const F y23 = C(2.0000714765e-1f) + C(-1.6668057665e-1f) * f;
        const F y45 = C(1.4249322787e-1f) + C(-1.2420140846e-1f) * f;
        const F y67 = C(1.1676998740e-1f) + C(-1.1514610310e-1f) * f;
        F y = ((y01 + z * y23) + z2 * (y45 + z * y67)) + (z2 * z2) * C(7.0376836292e-2f);
        y = (y * f) * z;
        y = y + fe * C(-2.12194440e-4f);
        y = y - C(0.5f) * z;
        F r = f + y;
        r = r + fe * C(0.693359375f);
        r = B::Select(B::Le(p, C(3.40282347e38f)), r, p);
        return r * C(0.5f);
    }

    // (e^m cos phi, e^m sin phi) for |phi| <= 8192 and m <= 174; other lanes
    // (larger, infinite or NaN angles, huge or infinite m, where the plain
    // form may give NaN for infinity times 0) are marked in slow for the plain
    // form.
    static void Rect(F m, F phi, F& re, F& im, F& slow) {
        slow = B::Or(Not(B::Le(Abs(phi), C(8192.0f))), B::Gt(m, C(174.0f)));

        // e^m = 2^k e^r, |r| <= ln(2)/2. Below -174 every result is 0
        // already (no float angle has a cosine or sine above 1), and 2^k
        // stays two normal factors.
        F mc = B::Select(B::Gt(m, C(174.0f)), C(174.0f), m);
        mc = B::Select(B::Lt(mc, C(-174.0f)), C(-174.0f), mc);
        const F k = RoundToIntegral(mc * C(1.44269504f));
        const F r = (mc - k * C(0.693359375f)) - k * C(-2.12194440e-4f);
        const F r2 = r * r;
        const F p01 = C(5.0000001201e-1f) + C(1.6666665459e-1f) * r;
        const F p23 = C(4.1665795894e-2f) + C(8.3334519073e-3f) * r;
        const F p45 = C(1.3981999507e-3f) + C(1.9875691500e-4f) * r;
        const F p = ((p01 + r2 * (p23 + r2 * p45)) * r2 + r) + C(1.0f);

        // phi = j pi/2 + x, |x| <= pi/4; pi/2 in three parts, the first two
        // exact in products with j.
        const F j = RoundToIntegral(phi * C(0.636619772f));
        const F x = ((phi - j * C(1.5703125f)) - j * C(4.837512969970703125e-4f)) - j * C(7.54978995489188216e-8f);
        const F x2 = x * x;
        F s = C(-1.9515295891e-4f);
        s = s * x2 + C(8.3321608736e-3f);
        s = s * x2 + C(-1.6666654611e-1f);
        s = (s * x2) * x + x;
        F c = C(2.443315711809948e-5f);
        c = c * x2 + C(-1.388731625493765e-3f);
        c = c * x2 + C(4.166664568298827e-2f);
        c = ((c * x2) * x2 - C(0.5f) * x2) + C(1.0f);
        // The quadrant j mod 4: odd j swaps sine and cosine; the cosine is
        // negative for j = 1, 2 and the sine for j = 2, 3 (mod 4).
        const I q = ToIntOrZero(B::AndNot(slow, j));
        const F odd = B::FromBits(B::template ShiftRightArith<31>(B::template ShiftLeft<31>(q)));
        const F signMask = SignBit();
        const F cosSign = B::And(B::FromBits(B::template ShiftLeft<30>(B::AddI(q, B::SetI(1)))), signMask);
        const F sinSign = B::And(B::FromBits(B::template ShiftLeft<30>(q)), signMask);
        const F cosPhi = B::Xor(B::Select(odd, s, c), cosSign);
        const F sinPhi = B::Xor(B::Select(odd, c, s), sinSign);

        const I ki = ToIntOrZero(k);
        const I k1 = B::template ShiftRightArith<1>(ki);
        const I k2 = B::SubI(ki, k1);
        const F s1 = B::FromBits(B::template ShiftLeft<23>(B::AddI(k1, B::SetI(127))));
        const F s2 = B::FromBits(B::template ShiftLeft<23>(B::AddI(k2, B::SetI(127))));
        re = ((p * cosPhi) * s1) * s2;
        im = ((p * sinPhi) * s1) * s2;
    }
};

// ---- the kernels, over whole arrays ----
// Each runs its W-lane step over the full vectors, then once more over a
// padded copy of the rest.

// Runs Step::Run over W-lane groups of two input arrays, then once more over
// a zero-padded copy of the rest, so that no lane reads or writes beyond
// count.
template <class B, class Step>
KESTROVAN_SIMD_INLINE void ForEachLaneGroup(const float* a, const float* b, float* out, int count) {
    constexpr int W = B::W;
    int i = 0;
    for (; i + W <= count; i += W) Step::Run(a + i, b + i, out + i);
    if (i < count) {
        const auto bytes = sizeof(float) * static_cast<unsigned>(count - i);
        float x[W] = {};
        float y[W] = {};
        float o[W];
        std::memcpy(x, a + i, bytes);
        std::memcpy(y, b + i, bytes);
        Step::Run(x, y, o);
        std::memcpy(out + i, o, bytes);
    }
}

template <class B>
struct BinPhaseLanes {
    static KESTROVAN_SIMD_INLINE void Run(const float* re, const float* im, float* out) {
        B::Store(out, FastMath<B>::BinPhase(B::Load(re), B::Load(im)));
    }
};

template <class B>
struct PolarAngleLanes {
    static KESTROVAN_SIMD_INLINE void Run(const float* x, const float* y, float* out) {
        B::Store(out, FastMath<B>::PolarAngle(B::Load(x), B::Load(y)));
    }
};

template <class B>
KESTROVAN_SIMD_INLINE void PhaseDistanceStep(const float* a, const float* b, float* out) {
    using M = FastMath<B>;
    constexpr int W = B::W;
    typename B::F slow;
    B::Store(out, M::PhaseDistance(B::Load(a), B::Load(b), slow));
    const int lanes = B::MoveMask(slow);
    for (int j = 0; j < W; ++j) {
        if ((lanes >> j) & 1) out[j] = PhaseDistance(a[j], b[j]);
    }
}

template <class B>
struct PhaseDistanceLanes {
    static KESTROVAN_SIMD_INLINE void Run(const float* a, const float* b, float* out) {
        PhaseDistanceStep<B>(a, b, out);
    }
};

// One input: the second operand is the same array and goes unused.
template <class B>
struct HalfLogLanes {
    static KESTROVAN_SIMD_INLINE void Run(const float* p, const float*, float* out) {
        B::Store(out, FastMath<B>::HalfLog(B::Load(p)));
    }
};

template <class B>
void BinPhaseKernel(const float* re, const float* im, float* out, int count) {
    ForEachLaneGroup<B, BinPhaseLanes<B>>(re, im, out, count);
}

template <class B>
void PolarAngleKernel(const float* x, const float* y, float* out, int count) {
    ForEachLaneGroup<B, PolarAngleLanes<B>>(x, y, out, count);
}

template <class B>
void PhaseDistanceKernel(const float* a, const float* b, float* out, int count) {
    ForEachLaneGroup<B, PhaseDistanceLanes<B>>(a, b, out, count);
}

template <class B>
void HalfLogKernel(const float* p, float* out, int count) {
    ForEachLaneGroup<B, HalfLogLanes<B>>(p, p, out, count);
}

// W bins: the floor of silent bins is drawn lane by lane in bin order, as
// the plain form draws it.
template <class B>
KESTROVAN_SIMD_INLINE void RectToLogPolarStep(float* bins, TRandom& random) {
    using M = FastMath<B>;
    constexpr int W = B::W;
    typename B::F re;
    typename B::F im;
    B::LoadBins(bins, re, im);
    typename B::F power = re * re + im * im;
    // p < 1e-9 (in double) is p <= 1e-9f for a float.
    const int silent = B::MoveMask(B::Le(power, M::C(1e-9f)));
    if (silent != 0) {
        float p[W];
        B::Store(p, power);
        for (int j = 0; j < W; ++j) {
            if ((silent >> j) & 1) p[j] = SilentBinPower(random.Next());
        }
        power = B::Load(p);
    }
    B::StoreBins(bins, M::HalfLogOfPower(power), M::PolarAngle(re, im));
}

template <class B>
void RectToLogPolarKernel(float* bins, int count, TRandom& random) {
    constexpr int W = B::W;
    int i = 0;
    for (; i + W <= count; i += W) RectToLogPolarStep<B>(bins + 2 * i, random);
    if (i < count) {
        // Padding of power 1, which draws no random number.
        float x[2 * W];
        for (float& v : x) v = 1.0f;
        const auto bytes = sizeof(float) * 2 * static_cast<unsigned>(count - i);
        std::memcpy(x, bins + 2 * i, bytes);
        RectToLogPolarStep<B>(x, random);
        std::memcpy(bins + 2 * i, x, bytes);
    }
}

template <class B>
void LogPolarToRectStep(float* bins) {
    constexpr int W = B::W;
    typename B::F m;
    typename B::F phi;
    typename B::F re;
    typename B::F im;
    typename B::F slow;
    B::LoadBins(bins, m, phi);
    FastMath<B>::Rect(m, phi, re, im, slow);
    const int lanes = B::MoveMask(slow);
    if (lanes == 0) {
        B::StoreBins(bins, re, im);
        return;
    }
    float original[2 * W];
    std::memcpy(original, bins, sizeof original);
    B::StoreBins(bins, re, im);
    for (int j = 0; j < W; ++j) {
        if ((lanes >> j) & 1) {
            float a = original[2 * j];
            float b = original[2 * j + 1];
            LogPolarToRect(a, b);
            bins[2 * j] = a;
            bins[2 * j + 1] = b;
        }
    }
}

template <class B>
void LogPolarToRectKernel(float* bins, int count) {
    constexpr int W = B::W;
    int i = 0;
    for (; i + W <= count; i += W) LogPolarToRectStep<B>(bins + 2 * i);
    if (i < count) {
        float x[2 * W] = {};
        const auto bytes = sizeof(float) * 2 * static_cast<unsigned>(count - i);
        std::memcpy(x, bins + 2 * i, bytes);
        LogPolarToRectStep<B>(x);
        std::memcpy(bins + 2 * i, x, bytes);
    }
}

// W bins of each channel, in lane order.
template <class B>
KESTROVAN_SIMD_INLINE void LoadStereoBins(const float* left, const float* right, typename B::F& lr, typename B::F& li,
                                          typename B::F& rr, typename B::F& ri) {
    B::LoadBins(left, lr, li);
    B::LoadBins(right, rr, ri);
}

// W bins of the centre-channel analysis: the same operations as the plain
// step for powers, gains and the level ratio, the fast angles for the phase
// test. Every lane computes everything; the decision picks.
template <class B>
KESTROVAN_SIMD_INLINE void CentreAnalysisStep(const float* left, const float* right, const float* centreWeight,
                                              const float* phaseWeight, const fastmath::TCentreSettings& settings,
                                              bool* isCentre, float* leftGain, float* rightGain) {
    using M = FastMath<B>;
    using F = typename B::F;
    F lr, li, rr, ri;
    LoadStereoBins<B>(left, right, lr, li, rr, ri);
    const F pl = lr * lr + li * li;
    const F pr = rr * rr + ri * ri;
    // p > 1e-20 (in double) is p > 1e-20f for a float.
    const F signal = B::And(B::Gt(pl, M::C(1e-20f)), B::Gt(pr, M::C(1e-20f)));
    const F ml = B::Sqrt(pl);
    const F mr = B::Sqrt(pr);
    const F louder = B::Gt(ml, mr);
    // Isolate: the quieter over the louder for the louder channel, 1 for the
    // other. Remove: the excess over the louder, 0 for the other.
    const F numerator = settings.isolate ? B::Select(louder, mr, ml) : B::Select(louder, ml - mr, mr - ml);
    const F quotient = numerator / B::Select(louder, ml, mr);
    const F other = M::C(settings.isolate ? 1.0f : 0.0f);
    const F ratio = M::Abs(ml - mr) / B::Select(B::Lt(ml, mr), ml, mr);
    const F level = B::Gt(M::C(settings.width) * B::Load(centreWeight), ratio);
    // Both phases lie within +-pi, so the distance needs no slow lanes; NaN
    // gives NaN and fails the window.
    F slow;
    const F distance = M::PhaseDistance(M::BinPhase(lr, li), M::BinPhase(rr, ri), slow);
    const F phase = B::Gt(M::C(settings.phaseWindow) * B::Load(phaseWeight), distance);
    B::StoreBools(isCentre, B::And(signal, B::And(level, phase)));
    B::Store(leftGain, B::Select(louder, quotient, other));
    B::Store(rightGain, B::Select(louder, other, quotient));
}

template <class B>
void CentreAnalysisKernel(const float* left, const float* right, const float* centreWeight, const float* phaseWeight,
                          int count, const fastmath::TCentreSettings& settings, bool* isCentre, float* leftGain,
                          float* rightGain) {
    constexpr int W = B::W;
    int i = 0;
    for (; i + W <= count; i += W) {
        CentreAnalysisStep<B>(left + 2 * i, right + 2 * i, centreWeight + i, phaseWeight + i, settings, isCentre + i,
                              leftGain + i, rightGain + i);
    }
    if (i < count) {
        const auto rest = static_cast<unsigned>(count - i);
        float l[2 * W] = {};
        float r[2 * W] = {};
        float cw[W] = {};
        float pw[W] = {};
        bool centre[W];
        float gl[W];
        float gr[W];
        std::memcpy(l, left + 2 * i, sizeof(float) * 2 * rest);
        std::memcpy(r, right + 2 * i, sizeof(float) * 2 * rest);
        std::memcpy(cw, centreWeight + i, sizeof(float) * rest);
        std::memcpy(pw, phaseWeight + i, sizeof(float) * rest);
        CentreAnalysisStep<B>(l, r, cw, pw, settings, centre, gl, gr);
        std::memcpy(isCentre + i, centre, sizeof(bool) * rest);
        std::memcpy(leftGain + i, gl, sizeof(float) * rest);
        std::memcpy(rightGain + i, gr, sizeof(float) * rest);
    }
}

template <class B>
KESTROVAN_SIMD_INLINE void CentreApplyStep(float* left, float* right, const bool* isCentre, const float* leftGain,
                                           const float* rightGain, bool isolate) {
    using F = typename B::F;
    const F centre = B::LoadBools(isCentre);
    const F gl = B::Load(leftGain);
    const F gr = B::Load(rightGain);
    F lr, li, rr, ri;
    LoadStereoBins<B>(left, right, lr, li, rr, ri);
    // Not centre: 0 in Isolate mode (also where the bin is not finite),
    // untouched in Remove mode.
    const F keep = isolate ? B::Set(0.0f) : B::FromBits(B::SetI(-1));
    B::StoreBins(left, B::Select(centre, lr * gl, B::And(keep, lr)), B::Select(centre, li * gl, B::And(keep, li)));
    B::StoreBins(right, B::Select(centre, rr * gr, B::And(keep, rr)), B::Select(centre, ri * gr, B::And(keep, ri)));
}

template <class B>
void CentreApplyKernel(float* left, float* right, const bool* isCentre, const float* leftGain, const float* rightGain,
                       int count, bool isolate) {
    constexpr int W = B::W;
    int i = 0;
    for (; i + W <= count; i += W) {
        CentreApplyStep<B>(left + 2 * i, right + 2 * i, isCentre + i, leftGain + i, rightGain + i, isolate);
    }
    if (i < count) {
        const auto rest = static_cast<unsigned>(count - i);
        float l[2 * W] = {};
        float r[2 * W] = {};
        bool centre[W] = {};
        float gl[W] = {};
        float gr[W] = {};
        std::memcpy(l, left + 2 * i, sizeof(float) * 2 * rest);
        std::memcpy(r, right + 2 * i, sizeof(float) * 2 * rest);
        std::memcpy(centre, isCentre + i, sizeof(bool) * rest);
        std::memcpy(gl, leftGain + i, sizeof(float) * rest);
        std::memcpy(gr, rightGain + i, sizeof(float) * rest);
        CentreApplyStep<B>(l, r, centre, gl, gr, isolate);
        std::memcpy(left + 2 * i, l, sizeof(float) * 2 * rest);
        std::memcpy(right + 2 * i, r, sizeof(float) * 2 * rest);
    }
}

template <class B>
void ScaleKernel(float* x, int count, float factor) {
    constexpr int W = B::W;
    const auto f = B::Set(factor);
    int i = 0;
    for (; i + W <= count; i += W) B::Store(x + i, B::Load(x + i) * f);
    for (; i < count; ++i) x[i] *= factor;
}

template <class B>
void ApplyLifterKernel(float* left, float* right, const float* lifter, int count) {
    constexpr int W = B::W;
    const auto one = B::Set(1.0f);
    int i = 0;
    for (; i + W <= count; i += W) {
        const auto gain = one + B::Load(lifter + i);
        B::Store(left + i, B::Load(left + i) * gain);
        B::Store(right + i, B::Load(right + i) * gain);
    }
    for (; i < count; ++i) {
        const float gain = 1.0f + lifter[i];
        left[i] *= gain;
        right[i] *= gain;
    }
}

template <class B>
fastmath::TKernels MakeKernels() {
    fastmath::TKernels k{};
    k.binPhase = BinPhaseKernel<B>;
    k.polarAngle = PolarAngleKernel<B>;
    k.phaseDistance = PhaseDistanceKernel<B>;
    k.halfLog = HalfLogKernel<B>;
    k.rectToLogPolar = RectToLogPolarKernel<B>;
    k.logPolarToRect = LogPolarToRectKernel<B>;
    k.centreAnalysis = CentreAnalysisKernel<B>;
    k.centreApply = CentreApplyKernel<B>;
    k.scale = ScaleKernel<B>;
    k.applyLifter = ApplyLifterKernel<B>;
    return k;
}

}  // namespace
}  // namespace fastmath_detail
}  // namespace kestrovan

