// The plain per-bin helpers. Transcendental functions are taken in double
// and rounded to float: the results are 32-bit floats, and double keeps them
// the same on the C libraries of both builds.
#include "dsp/bin_math.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestrovan {

namespace {

constexpr long double kPiL = 3.141592653589793238462643383279502884L;
constexpr double kPi = 3.14159265358979323846;

}  // namespace

float BinPhase(float re, float im) {
    if (std::fabs(re) < 1e-20) re = 1e-20f;
    const double a = std::atan(static_cast<double>(im) / static_cast<double>(re));
    if (re < 0.0f && im < 0.0f) return static_cast<float>(a - kPi);
    if (re < 0.0f && im >= 0.0f) return static_cast<float>(a + kPi);
    return static_cast<float>(a);
}

float PhaseDistance(float a, float b) {
    float d = std::fabs(a - b);
    // An angle that is not finite has no distance to anything: NaN fails
    // every window test, so such a bin is never centre. (Subtracting pi from
    // an infinity would never end.)
    if (!std::isfinite(d)) return std::numeric_limits<float>::quiet_NaN();
    // Folded by pi, not 2 pi. Differences of two phases lie within 2 pi, so
    // this loop runs at most twice in use; it is kept literal there, float
    // store after every step.
    if (d <= 8.0L * kPiL) {
        while (d > kPiL) d = static_cast<float>(d - kPiL);
        return static_cast<float>(d / kPiL);
    }
    // Far beyond: the loop would take d / pi steps (and, once the float
    // spacing exceeds 2 pi, never end). The exact remainder gives the value
    // the steps would reach in exact arithmetic; the loop ends at pi, not 0,
    // on an exact multiple.
    const long double r = std::fmod(static_cast<long double>(d), kPiL);
    return r == 0.0L ? 1.0f : static_cast<float>(r / kPiL);
}

float PolarAngle(float x, float y) {
    if (x > 0.0f) return static_cast<float>(std::atan(static_cast<double>(y) / static_cast<double>(x)));
    if (x == 0.0f) {
        if (y > 0.0f) return static_cast<float>(kPi / 2.0);
        if (y < 0.0f) return static_cast<float>(-kPi / 2.0);
        return 0.0f;
    }
    if (x < 0.0f) {
        const double a = std::atan(static_cast<double>(y) / static_cast<double>(x));
        if (y >= 0.0f) return static_cast<float>(a + kPi);
        if (y < 0.0f) return static_cast<float>(a - kPi);
    }
    return 0.0f;
}

void LogPolarToRect(float& m, float& phi) {
    const double e = std::exp(static_cast<double>(m));
    const double angle = phi;
    m = static_cast<float>(e * std::cos(angle));
    phi = static_cast<float>(e * std::sin(angle));
}

void ZeroFloats(float* buffer, int n) {
    if (n > 0) std::fill(buffer, buffer + n, 0.0f);
}

}  // namespace kestrovan
