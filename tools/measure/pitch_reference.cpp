// The reference pitch of pitch_reference.h.
#include "tools/measure/pitch_reference.h"

#include <algorithm>
#include <cmath>

namespace kestrovan::measure {

namespace {

// The number of samples compared at each lag, about 46 ms at 44100 Hz. It holds a little over
// three periods of the lowest pitch, and it is also the length over which ReferenceTones measures
// the power.
constexpr int kStretch = 2048;
constexpr double kLowHz = 70.0;
constexpr double kHighHz = 1000.0;
// Periodic below this normalised difference: looser than a clean voice
// needs, since a distorted guitar's chords are never far below it.
constexpr double kPeriodicBelow = 0.3;

// The period of X around Centre in frames, or 0 where it has none.
double FindPeriod(const std::vector<float>& x, std::size_t centre, std::vector<double>& difference) {
    // At 44100 Hz the lags run from 44 to 631. The last one is one more than the period of 70 Hz,
    // 630, so that a minimum at 630 still has a right-hand neighbour for the parabola.
    const int shortest = static_cast<int>(kRate / kHighHz);
    const int longest = static_cast<int>(kRate / kLowHz) + 1;
    // Both the stretch and its shifted copy have to fit around the centre, 2048 + 631 = 2679
    // samples. Centres too close to either end of the signal are reported as having no period.
    const long start = static_cast<long>(centre) - (kStretch + longest) / 2;
    if (start < 0 || static_cast<std::size_t>(start + kStretch + longest) > x.size()) return 0.0;
    const float* s = x.data() + start;
    difference.assign(static_cast<std::size_t>(longest + 1), 0.0);
    for (int lag = 1; lag <= longest; ++lag) {
        double d = 0.0;
        for (int j = 0; j < kStretch; ++j) {
            const double e = static_cast<double>(s[j]) - s[j + lag];
            d += e * e;
        }
        difference[static_cast<std::size_t>(lag)] = d;
    }
    // The cumulative mean normalised difference.
    double running = 0.0;
    // Normalised in place: each raw difference is added to the running sum before its own value is
    // overwritten.
    std::vector<double>& dn = difference;
    dn[0] = 1.0;
    for (int lag = 1; lag <= longest; ++lag) {
        running += dn[static_cast<std::size_t>(lag)];
        // Divides the difference by the mean of those up to this lag, so equal differences all
        // give 1 and a repetition dips towards 0. In silence the sum is 0, and 1 marks the lag as
        // not periodic.
        dn[static_cast<std::size_t>(lag)] = running > 0.0 ? dn[static_cast<std::size_t>(lag)] * lag / running : 1.0;
    }
    // Takes the first dip below the threshold, not the deepest, because multiples of the period
    // dip too and would give a pitch an octave or more too low. The inner loop then walks down to
    // the bottom of that dip.
    for (int lag = shortest; lag < longest; ++lag) {
        if (dn[static_cast<std::size_t>(lag)] >= kPeriodicBelow) continue;
        while (lag + 1 < longest && dn[static_cast<std::size_t>(lag + 1)] < dn[static_cast<std::size_t>(lag)]) ++lag;
        // A parabola through the minimum and its neighbours.
        const double a = dn[static_cast<std::size_t>(lag - 1)], b = dn[static_cast<std::size_t>(lag)],
                     c = dn[static_cast<std::size_t>(lag + 1)];
        // With a = 0.2, b = 0.1 and c = 0.4 at lag 100 the curvature is 0.4 and the offset -0.25,
        // so the period is 99.75 frames, or about 442 Hz.
        const double curvature = a - 2 * b + c;
        const double offset = curvature > 0.0 ? 0.5 * (a - c) / curvature : 0.0;
        return lag + std::max(-0.5, std::min(0.5, offset));
    }
    return 0.0;
}

}  // namespace

std::vector<Tones> ReferenceTones(const MixParts& m, const std::vector<std::size_t>& centres) {
    std::vector<Tones> tones(centres.size());
    if (!m.knownTones.empty()) {
        // A centre beyond the end of the known tones keeps its empty entry and counts as silent.
        for (std::size_t i = 0; i < centres.size(); ++i)
            if (centres[i] < m.knownTones.size()) tones[i] = m.knownTones[centres[i]];
        return tones;
    }
    const std::vector<float>& x = m.leadMono;
    std::vector<double> power(centres.size(), 0.0);
    double loudest = 0.0;
    for (std::size_t i = 0; i < centres.size(); ++i) {
        const long from = static_cast<long>(centres[i]) - kStretch / 2;
        double sum = 0.0;
        for (long j = std::max(0L, from); j < std::min(static_cast<long>(x.size()), from + kStretch); ++j)
            sum += static_cast<double>(x[static_cast<std::size_t>(j)]) * x[static_cast<std::size_t>(j)];
        power[i] = sum;
        loudest = std::max(loudest, sum);
    }
    std::vector<double> work;
    for (std::size_t i = 0; i < centres.size(); ++i) {
        // The factor 1e-4 is 40 dB in power. In a stem that is silent throughout, 0 > 0 is false,
        // so all frames are skipped.
        if (!(power[i] > loudest * 1e-4)) continue;
        const double period = FindPeriod(x, centres[i], work);
        if (period > 0.0) {
            tones[i].hz[0] = static_cast<float>(kRate / period);
            tones[i].count = 1;
        }
    }
    return tones;
}

// Adds one frame to the running counts, so the caller starts with a fresh Agreement and calls this
// once per frame.
void AddAgreement(const Tones& reference, const Tones& tracked, Agreement& a) {
    if (reference.count == 0) {
        ++a.referenceSilent;
        if (tracked.count > 0) ++a.falseVoiced;
        return;
    }
    ++a.referenceVoiced;
    if (tracked.count == 0) return;
    ++a.trackedVoiced;
    // One matching pair is enough and the return counts the frame once, even for a chord. The
    // logarithm makes the limit a ratio in both directions: for 440 Hz it accepts about 427.2 to
    // 453.2 Hz, so an octave error does not agree.
    for (int t = 0; t < tracked.count; ++t)
        for (int r = 0; r < reference.count; ++r)
            if (std::fabs(std::log(tracked.hz[static_cast<std::size_t>(t)] / reference.hz[static_cast<std::size_t>(r)])) <
                std::log(1.03)) {
                ++a.agreed;
                return;
            }
}

}  // namespace kestrovan::measure
