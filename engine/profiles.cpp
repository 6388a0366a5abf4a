// The frequency profiles of the centre-channel method's two windows, and the
// small per-bin helpers of the spectral step in their plain form.
//
// Transcendental functions are taken in double and rounded to float: the
// results are 32-bit floats, and double keeps them the same on the C
// libraries of both builds. Scalar set-up arithmetic that decides an index or
// a band edge is carried in long double. The spectral step runs the
// vectorised forms of fast_math.h; these are what the reference path runs
// and what the fast forms are tested against.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/effect.h"
#include "engine/spectral_helpers.h"
#include "engine/profile_weights.h"

namespace kestrovan {

namespace {

constexpr long double kPiL = 3.141592653589793238462643383279502884L;
constexpr double kPi = 3.14159265358979323846;

}  // namespace

void TKestrovan::UpdateProfiles(int n, float centreProfile, float phaseProfile, float bassHz, float trebleHz,
                                std::int32_t sampleRate) {
    if (n == profileSize_ && centreProfile == profileCentreValue_ && phaseProfile == profilePhaseValue_ &&
        bassHz == profileBassHz_ && trebleHz == profileTrebleHz_ && sampleRate == profileSampleRate_) {
        return;
    }
    profileSize_ = n;
    profileCentreValue_ = centreProfile;
    profilePhaseValue_ = phaseProfile;
    profileBassHz_ = bassHz;
    profileTrebleHz_ = trebleHz;
    profileSampleRate_ = sampleRate;

    // The arrays hold the bins of the largest transform only.
    if (n < 2 || n > kMaxTransformSize) return;

    BuildProfileWeights(n, centreProfile, phaseProfile, bassHz, trebleHz, sampleRate, centreWeight_.data(),
                        phaseWeight_.data());
}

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

void TKestrovan::RectToLogPolar(float& re, float& im) {
    float p = re * re + im * im;
    // A floor under silent bins keeps the logarithm finite: a random power
    // from 0.5e-9 up to 1e-9, drawn from the effect's own generator.
    if (p < 1e-9) p = SilentBinPower(random_.Next());
    const float phase = PolarAngle(re, im);
    re = static_cast<float>(std::log(static_cast<double>(p)) * 0.5);
    im = phase;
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

void AddLifterNode(float* buffer, int n, int position, bool mirror, float depth, int width) {
    if (position >= n / 2) return;
    const int half = width > 0 ? width / 2 : width;
    // Only the indices inside the buffer are visited, so a wide node costs
    // at most n steps; 64-bit bounds keep position +- half from overflowing.
    const std::int64_t first = std::max<std::int64_t>(std::int64_t{position} - half, 0);
    const std::int64_t last = std::min<std::int64_t>(std::int64_t{position} + half, std::int64_t{n} - 1);
    for (std::int64_t i = first; i <= last; ++i) {
        float c = depth;
        if (half != 0) {
            const double x = kPi * static_cast<double>(i - position) / half;
            c = static_cast<float>(static_cast<double>(depth) * (1.0 + std::cos(x)) / 2.0);
        }
        buffer[i] += c;
        if (mirror) buffer[n - 1 - i] += c;
    }
}

}  // namespace kestrovan
