// The lead's pitch tracker and comb of pitch_tracker.h.
#include "engine/pitch_tracker.h"

#include <algorithm>
#include <cmath>

namespace kestrovan {

namespace {

float AsFloat(int i) { return static_cast<float>(i); }

// Candidates are searched, and voicing judged, on harmonics below this.
constexpr float kSearchTopHz = 5000.0f;
// One step is a ratio of about 1.0145, so the 3 % continuity window takes in about two candidates
// on either side of an earlier pitch.
constexpr float kCandidateStepOctaves = 1.0f / 48.0f;
// The decay keeps a candidate an octave too low from winning. With equal peaks at f and 2f,
// candidate f sums 1 + 0.84 = 1.84, while f/2 meets them as its harmonics 2 and 4 and sums only
// 0.84 + 0.593 = 1.43.
constexpr float kHarmonicDecay = 0.84f;
constexpr float kContinuityBonus = 1.1f;
constexpr float kContinuityWithin = 0.03f;
// A later pitch of a chord needs this share of the first one's summation.
constexpr float kLaterPitchShare = 1.0f / 3.0f;
// Below this energy per bin the spectrum counts as empty.
constexpr float kSilentEnergy = 1e-12f;

// The strongest of bins K - 1 .. K + 1 (within 0 .. Bins - 1).
int PeakNear(const float* m, int bins, int k) {
    // The result is clamped to 1 .. bins - 2, so that callers can read both neighbours of it. On a
    // tie with its neighbours the bin asked for wins.
    int best = std::max(1, std::min(bins - 2, k));
    for (int j = std::max(1, k - 1); j <= std::min(bins - 2, k + 1); ++j)
        if (m[j] > m[best]) best = j;
    return best;
}

// Equal neighbours still count as a peak, but a zero bin does not, so stretches cleared by an
// earlier comb hold none.
bool IsPeak(const float* m, int bins, int p) {
    return p >= 1 && p + 1 < bins && m[p] > 0.0f && m[p] >= m[p - 1] && m[p] >= m[p + 1];
}

// The frequency of the peak at bin P in bins, by parabolic interpolation on
// the log magnitude.
double PeakBin(const float* m, int p) {
    // The tiny offset keeps the logarithm finite where a neighbour has been zeroed. Taking the
    // square root first halves all three logarithms and leaves the interpolated offset the same.
    const double a = std::log(m[p - 1] + 1e-30), b = std::log(m[p] + 1e-30), c = std::log(m[p + 1] + 1e-30);
    // Logs of 0, 2 and 1 give a curvature of -3 and an offset of 0.5 * (0 - 1) / -3, about 0.17
    // bins towards the larger neighbour. Without a downward bend there is no maximum to find, and
    // the bin itself is used.
    const double curvature = a - 2.0 * b + c;
    return p + (curvature < 0.0 ? std::max(-0.5, std::min(0.5, 0.5 * (a - c) / curvature)) : 0.0);
}

// A harmonic counts as present where a peak lies within this many bins of
// where it should be.
// The first three decide whether the tone is harmonic at all; higher ones,
// which vibrato smears, may miss by up to a bin.
constexpr double kHarmonicWithinBins = 0.5;
constexpr double kHighHarmonicWithinBins = 1.0;


}  // namespace

TLeadPitchTracker::TLeadPitchTracker(int maxBins, float strictness)
    : voicedAbove_(kVoicedAbove * strictness),
      voicedGoingOnAbove_(kVoicedGoingOnAbove * strictness),
      compressed_(static_cast<std::size_t>(std::max(maxBins, 4))),
      energy_(static_cast<std::size_t>(std::max(maxBins, 4))),
      pairMax_(static_cast<std::size_t>(std::max(maxBins, 4))) {
    for (float hz = kLowestHz; hz <= kHighestHz; hz *= std::exp2(kCandidateStepOctaves)) candidates_.push_back(hz);
    harmonicBins_.assign(candidates_.size() * kHarmonics, 0);
    harmonicCounts_.assign(candidates_.size(), 0);
    float weight = 1.0f;
    // Weights are indexed by harmonic number from 1: 1, 0.84, 0.7056 and so on. Slot 0 stays
    // unused.
    for (int h = 1; h <= kHarmonics; ++h, weight *= kHarmonicDecay) harmonicWeight_[h] = weight;
}

// The harmonic table survives a reset, since it depends only on the bin count and spacing.
void TLeadPitchTracker::Reset() {
    previousCount_ = 0;
    count_ = 0;
}

void TLeadPitchTracker::BuildHarmonicTable(int bins, float binHz) {
    tableBins_ = bins;
    tableBinHz_ = binHz;
    // Staying below bin bins - 2 keeps each stored index inside the part of pairMax that Track
    // fills.
    const float top = std::min(kSearchTopHz, AsFloat(bins - 2) * binHz);
    for (std::size_t c = 0; c < candidates_.size(); ++c) {
        const float f0 = candidates_[c];
        int h = 1;
        for (; h <= kHarmonics && AsFloat(h) * f0 < top; ++h)
            harmonicBins_[c * kHarmonics + static_cast<std::size_t>(h - 1)] = static_cast<int>(AsFloat(h) * f0 / binHz);
        harmonicCounts_[c] = h - 1;
    }
}

float TLeadPitchTracker::Summation(const float* pairMax, int candidate) const {
    const auto c = static_cast<std::size_t>(candidate);
    const int* k = &harmonicBins_[c * kHarmonics];
    float sum = 0.0f;
    // The stored bins are rounded down, and pairMax covers that bin and the next, so the two bins
    // around the exact position are both seen. A harmonic at bin 16.7 is stored as 16 and reads
    // the larger of bins 16 and 17.
    for (int h = 0; h < harmonicCounts_[c]; ++h) sum += harmonicWeight_[h + 1] * pairMax[k[h]];
    return sum;
}

float TLeadPitchTracker::Refine(const float* m, int bins, float binHz, float f0) const {
    double moment = 0.0, norm = 0.0;
    const float top = std::min(kSearchTopHz, AsFloat(bins - 2) * binHz);
    for (int h = 1; h <= kHarmonics && AsFloat(h) * f0 < top; ++h) {
        const int p = PeakNear(m, bins, static_cast<int>(std::lround(AsFloat(h) * f0 / binHz)));
        if (!IsPeak(m, bins, p)) continue;
        const double hz = PeakBin(m, p) * binHz;
        const double w = m[p];
        // The fit is sum(w h f) / sum(w h h), so higher harmonics steer it more. With equal
        // weights, peaks at 101 Hz and 204 Hz give (101 + 408) / 5 = 101.8 Hz.
        moment += w * h * hz;
        norm += w * h * h;
    }
    if (!(norm > 0.0)) return f0;
    const auto refined = static_cast<float>(moment / norm);
    // The grid is finer than this limit, so a larger shift means the peaks belong to something
    // else, and the candidate is kept.
    return std::fabs(refined / f0 - 1.0f) < kContinuityWithin ? refined : f0;
}

float TLeadPitchTracker::HarmonicShare(const float* m, int bins, float binHz, float f0, bool& peaks) const {
    const float* e = energy_.data();
    const float top = std::min(kSearchTopHz, AsFloat(bins - 2) * binHz);
    int harmonics = 0;
    while (harmonics < kHarmonics && AsFloat(harmonics + 1) * f0 < top) ++harmonics;
    const int first = std::max(1, static_cast<int>(0.5f * f0 / binHz));
    const int last = std::min(bins - 2, static_cast<int>((AsFloat(harmonics) + 0.5f) * f0 / binHz));
    double total = 0.0;
    for (int k = first; k <= last; ++k) total += e[k];
    double comb = 0.0;
    int combBins = 0;
    int lowPeaks = 0;
    int previousEnd = -1;
    for (int h = 1; h <= harmonics; ++h) {
        const double at = AsFloat(h) * f0 / binHz;
        const int p = PeakNear(m, bins, static_cast<int>(std::lround(at)));
        // Only a peak where the harmonic should be counts: partials that
        // are not harmonic miss by more.
        const bool present = IsPeak(m, bins, p) &&
                             std::fabs(PeakBin(m, p) - at) <= (h <= 3 ? kHarmonicWithinBins : kHighHarmonicWithinBins);
        if (h <= 3 && present) ++lowPeaks;
        // Starting after the previous harmonic's last bin keeps closely spaced harmonics from
        // counting a bin twice. An absent harmonic still adds to combBins, so it raises the chance
        // level without adding energy.
        for (int k = std::max(p - 1, previousEnd + 1); k <= p + 1; ++k) {
            if (present) comb += e[k];
            ++combBins;
        }
        previousEnd = p + 1;
    }
    peaks = lowPeaks >= std::min(2, harmonics);
    if (!(total > static_cast<double>(kSilentEnergy) * (last - first + 1))) return 0.0f;
    // The cap keeps the divisor at 0.05 or more when the comb covers nearly everything. A chance
    // of 0.3 and an energy share of 0.65 give 0.35 / 0.7 = 0.5; a share below chance comes out
    // negative.
    const double chance = std::min(0.95, static_cast<double>(combBins) / (last - first + 1));
    return static_cast<float>((std::min(1.0, comb / total) - chance) / (1.0 - chance));
}

int TLeadPitchTracker::Track(const float* magnitude, int bins, float binHz) {
    count_ = 0;
    bins = std::min(bins, static_cast<int>(compressed_.size()));
    // An unusable block also ends continuity, so the next one must pass the stricter voicing
    // threshold.
    if (bins < 8 || !(binHz > 0.0f)) {
        previousCount_ = 0;
        return 0;
    }
    // The three extra bins put bin searchBins - 2 above the search top, so the harmonic limit
    // stays at 5000 Hz when the spectrum reaches that far.
    const int searchBins = std::min(bins, static_cast<int>(kSearchTopHz / binHz) + 3);
    float* s = compressed_.data();
    float* e = energy_.data();
    for (int k = 0; k < searchBins; ++k) {
        s[k] = std::sqrt(magnitude[k]);
        e[k] = magnitude[k] * magnitude[k];
    }
    if (searchBins != tableBins_ || binHz != tableBinHz_) BuildHarmonicTable(searchBins, binHz);
    float* pairMax = pairMax_.data();
    float firstSum = 0.0f;
    for (int round = 0; round < kMaxPitches; ++round) {
        // Rebuilt each round, because the previous round zeroed bins of s.
        for (int k = 0; k + 1 < searchBins; ++k) pairMax[k] = std::max(s[k], s[k + 1]);
        TCandidate best;
        for (std::size_t c = 0; c < candidates_.size(); ++c) {
            const float f0 = candidates_[c];
            float sum = Summation(pairMax, static_cast<int>(c));
            for (int j = 0; j < previousCount_; ++j)
                if (std::fabs(f0 / previous_[j] - 1.0f) < kContinuityWithin) sum *= kContinuityBonus;
            if (sum > best.sum) best = {f0, sum};
        }
        // With a first sum of 6, a later pitch needs at least 2. Both sums include any continuity
        // bonus.
        if (!(best.sum > 0.0f) || (round > 0 && best.sum < kLaterPitchShare * firstSum)) break;
        // Refinement and the tests read the spectrum with the combs found
        // so far taken out (its compressed form has the same peaks).
        const float* m = s;
        const float hz = Refine(m, searchBins, binHz, best.hz);
        bool peaks = false;
        const float share = HarmonicShare(m, searchBins, binHz, hz, peaks);
        bool goesOn = false;
        for (int j = 0; j < previousCount_; ++j)
            goesOn = goesOn || std::fabs(hz / previous_[j] - 1.0f) < kContinuityWithin;
        // A failed test ends the whole search; the next best candidate is not tried.
        if (!(share > (goesOn ? voicedGoingOnAbove_ : voicedAbove_)) || !peaks) break;
        if (round == 0) firstSum = best.sum;
        pitches_[count_++] = hz;
        // Take this pitch's comb out before looking for the next.
        for (int h = 1; h <= kHarmonics && AsFloat(h) * hz < kSearchTopHz; ++h) {
            const int p = PeakNear(s, searchBins, static_cast<int>(std::lround(AsFloat(h) * hz / binHz)));
            // Both arrays are cleared, so the next round's summation and energy share both lose
            // these bins. Harmonics shared with a later pitch go too: after 200 Hz, a 400 Hz note
            // has little left below 4000 Hz.
            for (int k = std::max(0, p - 1); k <= std::min(searchBins - 1, p + 1); ++k) s[k] = e[k] = 0.0f;
        }
    }
    // Replaced only after the loop, since every round compares with the previous block's pitches.
    // An unvoiced block stores none, so continuity reaches back one block only.
    previousCount_ = count_;
    std::copy(pitches_, pitches_ + count_, previous_);
    return count_;
}

// Uses the pitches of the last Track call. They are kept in Hz, so binHz here may differ from the
// one tracked.
void TLeadPitchTracker::Comb(const float* magnitude, int bins, float binHz, float* widening, int only) const {
    for (int i = 0; i < count_; ++i) {
        if (only >= 0 && i != only) continue;
        const float f0 = pitches_[i];
        for (int h = 1; h <= kHarmonics && AsFloat(h) * f0 < kCombTopHz; ++h) {
            const auto k = static_cast<int>(std::lround(AsFloat(h) * f0 / binHz));
            if (k + 2 >= bins) break;
            // Without a magnitude the comb sits on the rounded harmonic position instead of the
            // nearest peak.
            const int p = magnitude != nullptr ? PeakNear(magnitude, bins, k) : k;
            // Taking the larger value rather than a product keeps overlapping combs at
            // kCombWidening instead of compounding.
            for (int j = std::max(0, p - kCombReach); j <= std::min(bins - 1, p + kCombReach); ++j)
                widening[j] = std::max(widening[j], kCombWidening);
        }
    }
}

}  // namespace kestrovan
