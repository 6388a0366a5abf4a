// The textbook transforms, kept as the yardstick for the fast ones.
#include "dsp/fft_reference.h"

#include <cmath>
#include <utility>

namespace kestrovan {

namespace {

// 2*pi as the stage angles are computed from; the angles are 32-bit floats,
// so the digits beyond float precision do not matter.
constexpr double kTwoPi = 6.28318530717959;

// All arithmetic is in 32-bit floats: the angles, the recurrence
// coefficients, the twiddles and every temporary. With SSE arithmetic and no
// contraction it rounds the same on every build. (Forming the products in
// double was tried; the error is dominated by the twiddle recurrence and
// barely moves.)

// The rotation w -> w * e^(i*theta), written as w + w * (e^(i*theta) - 1)
// with alpha = -2 sin^2(theta/2) and beta = sin(theta), which keeps the
// small increment accurate. The sines are taken in double and rounded, so
// that the coefficients do not depend on the float sine of the C library.
struct Rotation {
    float alpha;
    float beta;

    explicit Rotation(float theta) {
        const double half = std::sin(0.5 * static_cast<double>(theta));
        alpha = static_cast<float>(-2.0 * half * half);
        beta = static_cast<float>(std::sin(static_cast<double>(theta)));
    }

    void Advance(float& wr, float& wi) const {
        const float r = wr;
        wr = r + (r * alpha - wi * beta);
        wi = wi + (wi * alpha + r * beta);
    }
};

}  // namespace

void ReferenceComplexFFT(float* Data, int Count, int Direction) {
    // Bit-reversal permutation; j runs through the bit-reversed indices by
    // carrying from the top bit downwards.
    for (int m = 0, j = 0; m < Count; ++m) {
        if (j > m) {
            std::swap(Data[2 * m], Data[2 * j]);
            std::swap(Data[2 * m + 1], Data[2 * j + 1]);
        }
        int bit = Count >> 1;
        while ((j & bit) != 0) {
            j ^= bit;
            bit >>= 1;
        }
        j |= bit;
    }

    const double sign = Direction < 0 ? -1.0 : 1.0;
    for (int h = 1; h < Count; h *= 2) {
        const int step = 2 * h;
        const float theta = static_cast<float>(kTwoPi / (sign * step));
        const Rotation rotation(theta);
        float wr = 1.0f;
        float wi = 0.0f;
        for (int m = 0; m < h; ++m) {
            for (int a = m; a < Count; a += step) {
                float* x = Data + 2 * a;
                float* y = Data + 2 * (a + h);
                const float tr = wr * y[0] - wi * y[1];
                const float ti = wr * y[1] + wi * y[0];
                y[0] = x[0] - tr;
                y[1] = x[1] - ti;
                x[0] = x[0] + tr;
                x[1] = x[1] + ti;
            }
            rotation.Advance(wr, wi);
        }
    }
}

void ReferenceRealFFT(float* Data, int HalfSize, int Direction) {
    const bool forward = Direction == 1;
    const float theta = static_cast<float>((forward ? kTwoPi : -kTwoPi) / (2.0 * HalfSize));
    // c1 scales the half-sum, c2 the half-difference of each bin pair.
    const float c1 = 0.5f;
    const float c2 = forward ? -0.5f : 0.5f;

    if (forward) {
        // Even samples as real parts, odd samples as imaginary parts.
        ReferenceComplexFFT(Data, HalfSize, 1);
    }

    // Separate (forward) or rejoin (inverse) the two interleaved real
    // transforms, pairing bin k with bin HalfSize - k. Bin HalfSize/2 pairs
    // with itself and needs nothing done.
    const Rotation rotation(theta);
    float wr = 1.0f + rotation.alpha;
    float wi = rotation.beta;
    for (int k = 1; k < HalfSize / 2; ++k) {
        float* p = Data + 2 * k;
        float* q = Data + 2 * (HalfSize - k);
        const float h1r = c1 * (p[0] + q[0]);
        const float h1i = c1 * (p[1] - q[1]);
        const float h2r = -c2 * (p[1] + q[1]);
        const float h2i = c2 * (p[0] - q[0]);
        const float tr = wr * h2r - wi * h2i;
        const float ti = wr * h2i + wi * h2r;
        p[0] = h1r + tr;
        p[1] = h1i + ti;
        q[0] = h1r - tr;
        q[1] = ti - h1i;
        rotation.Advance(wr, wi);
    }

    // Bins 0 and N/2 are both real and share slots 0 and 1.
    const float first = Data[0];
    const float second = Data[1];
    if (forward) {
        Data[0] = first + second;
        Data[1] = first - second;
    } else {
        Data[0] = 0.5f * (first + second);
        Data[1] = 0.5f * (first - second);
        ReferenceComplexFFT(Data, HalfSize, -1);
    }
}

}  // namespace kestrovan
