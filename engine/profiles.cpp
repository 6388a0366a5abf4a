// The frequency profiles of the centre-channel method's two windows, and the
// lifter's node shape.
//
// Transcendental functions are taken in double and rounded to float: the
// results are 32-bit floats, and double keeps them the same on the C
// libraries of both builds. Scalar set-up arithmetic that decides an index or
// a band edge is carried in long double. The plain per-bin helpers are in
// dsp/bin_math.cpp.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/effect.h"
#include "engine/spectral_helpers.h"
#include "engine/profile_weights.h"

namespace kestrovan {

namespace {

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

void TKestrovan::RectToLogPolar(float& re, float& im) {
    float p = re * re + im * im;
    // A floor under silent bins keeps the logarithm finite: a random power
    // from 0.5e-9 up to 1e-9, drawn from the effect's own generator.
    if (p < 1e-9) p = SilentBinPower(random_.Next());
    const float phase = PolarAngle(re, im);
    re = static_cast<float>(std::log(static_cast<double>(p)) * 0.5);
    im = phase;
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
