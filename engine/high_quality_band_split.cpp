// Low-pass design, decimation and interpolation for the high-quality
// separator's low band (see the header).
#include "engine/high_quality_band_split.h"

#include <cmath>

namespace kestrovan {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The modified Bessel function of the first kind, order 0, by its series.
double BesselI0(double x) {
    double sum = 1.0;
    double term = 1.0;
    const double q = x * x / 4.0;
    for (int k = 1; k < 200 && term > 1e-17 * sum; ++k) {
        term *= q / (static_cast<double>(k) * k);
        sum += term;
    }
    return sum;
}

}  // namespace

void DesignLowPass(float* taps, int count, double cutoff, double beta, double gain) {
    const int middle = (count - 1) / 2;
    const double norm = BesselI0(beta);
    double values[1024];
    double sum = 0.0;
    for (int i = 0; i < count && i < 1024; ++i) {
        const double t = i - middle;
        const double sinc = t == 0.0 ? 2.0 * cutoff : std::sin(2.0 * kPi * cutoff * t) / (kPi * t);
        const double r = middle > 0 ? t / middle : 0.0;
        const double window = BesselI0(beta * std::sqrt(std::fmax(0.0, 1.0 - r * r))) / norm;
        values[i] = sinc * window;
        sum += values[i];
    }
    for (int i = 0; i < count && i < 1024; ++i) taps[i] = static_cast<float>(values[i] * gain / sum);
}

namespace {

// Decimate and Interpolate for a factor known when compiling: their rows of
// Factor taps are then vectors of a fixed length.
// The filters have 8 Factor + 1 taps: nine rows of Factor, the last padded
// with zeros (adding a zero product changes no sum).
constexpr int kRows = 9;

template <int Factor>
void DecimateBy(const float* x, int outCount, const float* taps, float* out) {
    for (int j = 0; j < outCount; ++j) {
        const float* from = x + j * Factor;
        float lanes[Factor] = {};
        for (int q = 0; q < kRows; ++q) {
            const float* t = taps + q * Factor;
            const float* v = from + q * Factor;
            for (int p = 0; p < Factor; ++p) lanes[p] += t[p] * v[p];
        }
        float sum = 0.0f;
        for (int p = 0; p < Factor; ++p) sum += lanes[p];
        out[j] = sum;
    }
}

template <int Factor>
void InterpolateBy(const float* z, int zCount, const float* taps, float* out) {
    const int history = kRows - 1;
    for (int a = 0; a < zCount; ++a) {
        const float* from = z + history + a;
        float row[Factor] = {};
        for (int q = 0; q < kRows; ++q) {
            const float* t = taps + q * Factor;
            const float sample = from[-q];
            for (int p = 0; p < Factor; ++p) row[p] += t[p] * sample;
        }
        float* o = out + a * Factor;
        for (int p = 0; p < Factor; ++p) o[p] = row[p];
    }
}

}  // namespace

void Decimate(const float* x, int outCount, int factor, const float* taps, int count, float* out) {
    // Each output is a dot product of the taps with Count samples, summed in
    // Factor lanes (taps 0, Factor, 2 Factor, ... in lane 0, and so on) and
    // then the lanes in order: the lanes can be a vector.
    if (count != 8 * factor + 1) return;
    switch (factor) {
        case 8: DecimateBy<8>(x, outCount, taps, out); return;
        case 16: DecimateBy<16>(x, outCount, taps, out); return;
        case 32: DecimateBy<32>(x, outCount, taps, out); return;
        default: return;  // not a factor of the separator's
    }
}

void FilterBlock(const float* x, int outCount, const float* taps, int count, float* out) {
    for (int j = 0; j < outCount; ++j) out[j] = 0.0f;
    for (int i = 0; i < count; ++i) {
        const float tap = taps[i];
        const float* from = x + i;
        for (int j = 0; j < outCount; ++j) out[j] += tap * from[j];
    }
}

void Interpolate(const float* z, int zCount, int factor, const float* taps, int count, float* out) {
    // out[a factor + p] for p = 0 .. factor - 1 is a row of taps times one
    // sample of z, summed over the rows: each row is a vector.
    if (count != 8 * factor + 1) return;
    switch (factor) {
        case 8: InterpolateBy<8>(z, zCount, taps, out); return;
        case 16: InterpolateBy<16>(z, zCount, taps, out); return;
        case 32: InterpolateBy<32>(z, zCount, taps, out); return;
        default: return;  // not a factor of the separator's
    }
}

}  // namespace kestrovan
