// Vectorised forms of the spectral step's per-bin arithmetic: the angles,
// logarithms, exponentials, sines and cosines of the centre-channel method
// and of the cepstral lifter, and the loops over bins that use them.
//
// The plain forms (BinPhase, PhaseDistance, PolarAngle, LogPolarToRect of
// bin_math.h and the effect's RectToLogPolar: libm in double, rounded to
// float) are the yardstick; these give the same value within a few float
// ulps (the tests state the bounds per function), and exactly the same value
// wherever the plain form does no transcendental arithmetic (powers, gains,
// level ratios, the floor of silent bins and the order in which its random
// numbers are drawn). NaN stays NaN and infinities give what the plain forms give;
// arguments the fast forms are not built for (angles beyond +-8192 rad, log
// magnitudes above 174, phase differences beyond 2 pi) are handed to the
// plain forms, lane by lane.
//
// There is one kernel per instruction set of simd/instruction_set.h, all
// written once over the vector types of simd/ (fast_math_kernels.h): they do
// the same float operations in the same order, lane for lane, and differ
// only in how many lanes one instruction carries, so all of them give the
// same bits, on both builds.
//
// Realtime: the kernels keep no state, allocate nothing and use no tables.
#pragma once

#include "dsp/simd/instruction_set.h"

namespace kestrovan {

class TRandom;

namespace fastmath {

// What the centre-channel analysis takes of the step's settings.
struct TCentreSettings {
    bool isolate;
    float width;        // kCentreWidth
    float phaseWindow;  // PhaseWindowRadians(kPhaseWindow)
};

// The kernels of one instruction set. Counts are numbers of elements or of
// bins; "bins" are interleaved (real, imaginary) pairs of floats. Arrays need
// no alignment and may be of any length.
struct TKernels {
    // Element-wise forms of the plain helpers, out[i] = f(a[i], b[i]).
    void (*binPhase)(const float* re, const float* im, float* out, int count);
    void (*polarAngle)(const float* x, const float* y, float* out, int count);
    void (*phaseDistance)(const float* a, const float* b, float* out, int count);
    // 0.5 ln p: the log magnitude of a bin of power p.
    void (*halfLog)(const float* p, float* out, int count);

    // RectToLogPolar of each bin in place, with the floor of silent bins
    // drawn from random in bin order, as the plain form draws them.
    void (*rectToLogPolar)(float* bins, int count, TRandom& random);
    // LogPolarToRect of each bin in place.
    void (*logPolarToRect)(float* bins, int count);

    // The centre-channel analysis of count bins (bin k of the block in
    // left[2k], left[2k + 1]; the arrays are offset to the first bin, and so
    // are the weights and the outputs): the centre decision and both gains.
    void (*centreAnalysis)(const float* left, const float* right, const float* centreWeight, const float* phaseWeight,
                           int count, const TCentreSettings& settings, bool* isCentre, float* leftGain,
                           float* rightGain);
    // The application: centre bins times their gains, other bins zero in
    // Isolate mode and untouched in Remove mode.
    void (*centreApply)(float* left, float* right, const bool* isCentre, const float* leftGain, const float* rightGain,
                        int count, bool isolate);

    // x[i] *= factor.
    void (*scale)(float* x, int count, float factor);
    // left[i] *= 1 + lifter[i]; right[i] *= 1 + lifter[i].
    void (*applyLifter)(float* left, float* right, const float* lifter, int count);
};

// The kernels of one instruction set; the portable ones where the set is not
// available.
const TKernels& Kernels(simd::TInstructionSet set);
// Those of simd::Best().
const TKernels& Kernels();

}  // namespace fastmath
}  // namespace kestrovan
