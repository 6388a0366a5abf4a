// The per-bin weights of the centre-channel method's two windows (see
// profile_weights.h). Logarithms in double, rounded to float, so that both
// builds give the same weights.
#include "engine/profile_weights.h"

#include <cmath>

#include "kestrovan/parameters.h"

namespace kestrovan {

namespace {

// Weight of one bin at log-frequency position o (0 at the bass cutoff, 1 at
// the treble cutoff) for the profile slope h (ProfileSlope).
float ProfileWeight(float h, float o) { return h < 0.0f ? 1.0f + h * o : 1.0f - h * (1.0f - o); }

}  // namespace

void BuildProfileWeights(int n, float centreProfile, float phaseProfile, float bassHz, float trebleHz,
                         std::int32_t sampleRate, float* centre, float* phase) {
    BuildProfileWeightsForBins(n / 2, static_cast<float>(static_cast<long double>(sampleRate) / n), centreProfile,
                               phaseProfile, bassHz, trebleHz, centre, phase);
}

void BuildProfileWeightsForBins(int bins, float delta, float centreProfile, float phaseProfile, float bassHz,
                                float trebleHz, float* centre, float* phase) {
    const auto lb = static_cast<float>(std::log10(static_cast<double>(bassHz)));
    const auto lt = static_cast<float>(std::log10(static_cast<double>(trebleHz)));
    const float span = lt - lb;
    const float hC = ProfileSlope(centreProfile);
    const float hP = ProfileSlope(phaseProfile);

    // Cannot happen within the parameter ranges; the arrays keep what they hold.
    if (static_cast<long double>(bassHz) + 1.0L >= trebleHz) return;

    for (int k = 1; k < bins; ++k) {
        const float f = static_cast<float>(k) * delta;
        // Inclusive band here: a bin exactly at a cutoff keeps its weight.
        if (f < bassHz || f > trebleHz) {
            centre[k] = 0.0f;
            phase[k] = 0.0f;
            continue;
        }
        const auto o = static_cast<float>((std::log10(static_cast<double>(f)) - lb) / span);
        centre[k] = ProfileWeight(hC, o);
        phase[k] = ProfileWeight(hP, o);
    }
}

}  // namespace kestrovan
