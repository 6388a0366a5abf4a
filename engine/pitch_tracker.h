// The lead's pitch in one block of the high-quality separator, and the comb
// that widens the centre windows on its harmonics.
//
// The tracker looks at what the mode decides is centre: the magnitude
// spectrum weighted by the first pass's centre weights. The lead, the
// strongest centred part, leaves a harmonic series there; the panned
// instruments are mostly gone from it. Up to kMaxPitches pitches are found
// one after the other (a chord has more than one):
//
// 1. Subharmonic summation over candidates from 70 to 1000 Hz, 1/48 octave
//    apart: the sum of the compressed magnitude (square root) at the first
//    20 harmonics, the h-th weighted 0.84^(h-1), each at its strongest bin
//    within half a bin of h f0; a candidate within 3 % of a pitch of the
//    previous block gets a tenth more (lines move smoothly; a block is
//    always the same distance from a stream's start, so this does not
//    depend on how the stream is cut).
// 2. The best candidate's pitch is refined from the peaks of its
//    harmonics: parabolic interpolation of each peak, then the weighted
//    least-squares fit of f = h f0.
// 3. It counts as voiced when its harmonics hold clearly more of the
//    energy than chance: with c the share of the bins its comb covers (three
//    per harmonic), r the share of the energy between f0/2 and the last
//    harmonic that lies in those bins, (r - c) / (1 - c) must exceed
//    kVoicedAbove, and every one of the first three harmonics but one must be
//    present. A harmonic is present where a peak lies within half a bin of it,
//    and only present harmonics count in r (a tone of partials that are not
//    harmonic fails there). A pitch within 3 % of one of the previous block
//    needs only kVoicedGoingOnAbove: a note's tail stays voiced.
// 4. Its comb bins are taken out of the spectrum and the search is repeated
//    for the next pitch, which must also have at least a third of the
//    first's summation.
//
// The comb: in the bins within one bin of each harmonic's peak (up to the
// 20th, below kCombTopHz) the level and phase windows are widened by
// kCombWidening. Unvoiced blocks get no comb. A wider window never lowers a
// weight, so the comb never takes out less than the mode without it.
//
// Everything is sized in the constructor; Track and Comb allocate nothing.
#pragma once

#include <vector>

namespace kestrovan {

class TLeadPitchTracker {
public:
    static constexpr int kMaxPitches = 3;
    static constexpr int kHarmonics = 20;
    static constexpr float kLowestHz = 70.0f;
    static constexpr float kHighestHz = 1000.0f;
    static constexpr float kCombTopHz = 8000.0f;
    static constexpr float kCombWidening = 4.0f;
    // The comb reaches this many bins either side of a harmonic's peak.
    static constexpr int kCombReach = 2;
    static constexpr float kVoicedAbove = 0.2f;
    // A pitch going on from the last block (within 3 %) needs only this.
    static constexpr float kVoicedGoingOnAbove = 0.12f;


    // MaxBins: the most bins a spectrum given to Track may have. Strictness
    // scales both voicing thresholds (above 1: fewer, surer pitches).
    explicit TLeadPitchTracker(int maxBins, float strictness = 1.0f);

    // Forgets the previous block's pitches (a new stream).
    void Reset();

    // Finds the lead's pitches in Magnitude (bins 0 .. Bins - 1, BinHz
    // apart): the centre-weighted magnitude of the block. Returns how many
    // were found (0: unvoiced).
    int Track(const float* magnitude, int bins, float binHz);

    int PitchCount() const { return count_; }
    const float* Pitches() const { return pitches_; }

    // Multiplies Widening (bins 0 .. Bins - 1, BinHz apart, 1 where not
    // widened) by kCombWidening in the comb bins of the pitches found last,
    // snapped to the peaks of Magnitude (which may be of another transform
    // than the one tracked, at another BinHz). Bins already widened stay
    // as they are.
    // Only: the index of the one pitch to comb, or -1 for all.
    void Comb(const float* magnitude, int bins, float binHz, float* widening, int only = -1) const;

private:
    struct TCandidate {
        float hz = 0.0f;
        float sum = 0.0f;
    };
    // The candidates' harmonic bins for a spectrum of Bins bins, BinHz
    // apart (rebuilt only when those change: a rate change).
    void BuildHarmonicTable(int bins, float binHz);
    // The summation of candidate C over PairMax (the larger of each bin and
    // the next).
    float Summation(const float* pairMax, int candidate) const;
    float Refine(const float* m, int bins, float binHz, float f0) const;
    // The chance-corrected share of the energy in the comb of F0, and
    // whether its low harmonics are peaks.
    float HarmonicShare(const float* m, int bins, float binHz, float f0, bool& peaks) const;

    float voicedAbove_ = kVoicedAbove;
    float voicedGoingOnAbove_ = kVoicedGoingOnAbove;
    std::vector<float> candidates_;  // candidate f0s in Hz
    std::vector<float> compressed_;  // square root of the magnitude, with the found combs taken out
    std::vector<float> energy_;      // the magnitude squared, likewise
    std::vector<float> pairMax_;     // max(compressed_[k], compressed_[k + 1])
    // Per candidate, the bins of its harmonics and how many there are.
    std::vector<int> harmonicBins_;
    std::vector<int> harmonicCounts_;
    int tableBins_ = -1;
    float tableBinHz_ = 0.0f;
    float harmonicWeight_[kHarmonics + 1] = {};
    float previous_[kMaxPitches] = {};
    int previousCount_ = 0;
    float pitches_[kMaxPitches] = {};
    int count_ = 0;
};

}  // namespace kestrovan
