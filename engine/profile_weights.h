// The per-bin weights of the centre-channel method's two windows: how wide
// the level window (Centre Profile) and the phase window (Phase Profile) are
// at each bin, between the bass and the treble cutoff. Shared by the effect
// and by the high-quality separator, which use the same windows.
#pragma once

#include <cstdint>

namespace kestrovan {

// Fills centre[k] and phase[k] for the bins k = 1 .. N/2 - 1 of a transform
// of N samples at SampleRate: 0 below the bass and above the treble cutoff
// (both inclusive: a bin exactly at a cutoff keeps its weight), otherwise
// linear in the logarithm of the frequency with the slope 2P - 1 of the
// profile setting P (full at the bass cutoff for P = 0, flat at 0.5, full at
// the treble cutoff for 1). Both arrays hold at least N/2 floats. When the
// bass cutoff plus 1 Hz reaches the treble cutoff (never within the
// parameters' ranges) the arrays are left as they are.
//
// Takes a logarithm per bin: call it when an input changes, not per block.
void BuildProfileWeights(int n, float centreProfile, float phaseProfile, float bassHz, float trebleHz,
                         std::int32_t sampleRate, float* centre, float* phase);

// The same for the bins k = 1 .. Bins - 1 of Delta Hz each (the above is
// Bins = N/2, Delta = SampleRate / N rounded to float), for a transform at a
// rate that is not a whole number of hertz.
void BuildProfileWeightsForBins(int bins, float delta, float centreProfile, float phaseProfile, float bassHz,
                                float trebleHz, float* centre, float* phase);

}  // namespace kestrovan
