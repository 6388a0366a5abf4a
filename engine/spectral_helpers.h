// The cepstral lifter's helpers that need no effect state: its nodes
// (profiles.cpp) and its pitch search (lifter.cpp). The plain per-bin
// helpers of the spectral step (BinPhase, PhaseDistance, PolarAngle,
// LogPolarToRect) are the signal toolkit's, in dsp/bin_math.h.
#pragma once

#include "dsp/bin_math.h"

namespace kestrovan {

// Adds a raised cosine of half-width width div 2 and height depth around
// position (just depth there for a half-width of 0), and, with mirror, the
// same at n - 1 - i for each index i. Nothing for position >= n div 2;
// indices outside the buffer are skipped.
void AddLifterNode(float* buffer, int n, int position, bool mirror, float depth, int width);
// The lifter's pitch search on two cepstra of n floats: the index i in
// 0 .. n/2 with first <= i <= last whose sum c[i] + c[n - 1 - i] is largest
// in both channels at once (the smaller of the two sums counts), positive,
// lowest index on a tie; -1 when there is none.
int FindPitchPeriod(const float* left, const float* right, int n, long double first, long double last);

}  // namespace kestrovan
