// Vectorised forms of the spectral step's per-bin arithmetic: the angles,
// logarithms, exponentials, sines and cosines of the centre-channel method
// and of the cepstral lifter, and the loops over bins that use them.
//
// The plain forms in profiles.cpp (BinPhase, PhaseDistance, PolarAngle,
// RectToLogPolar, LogPolarToRect: libm in double, rounded to float) are the
// yardstick; these give the same value within a few float ulps (the tests
// state the bounds per function), and exactly the same value wherever the
// plain form does no transcendental arithmetic (powers, gains, level ratios,
// the floor of silent bins and the order in which its random numbers are
// drawn). NaN stays NaN and infinities give what the plain forms give;
// arguments the fast forms are not built for (angles beyond +-8192 rad, log
// magnitudes above 174, phase differences beyond 2 pi) are handed to the
// plain forms, lane by lane.
//
// The AVX2 kernel is chosen at run time where the processor has it; building
// with KESTROVAN_NO_AVX2 defined leaves it out, and a build for a processor
// with AVX2 (-mavx2) takes it without asking.
//
// Every kernel does the same float operations in the same order, lane for
// lane; they differ only in how many lanes one instruction carries (Portable
// is plain C++, Sse2 four lanes, Avx2 eight), so all of them give the same
// bits, on both builds. No fused multiply-add: it would round differently.
//
// Realtime: the kernels keep no state, allocate nothing and use no tables.
#pragma once

namespace kestrovan {

class TRandom;

namespace fastmath {

enum class TKernel { Portable, Sse2, Avx2 };

bool KernelAvailable(TKernel kernel);
// The widest kernel this processor and build can run (chosen once).
TKernel BestKernel();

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

// The kernels of one instruction set, which must be available.
const TKernels& Kernels(TKernel kernel);
// Those of BestKernel().
const TKernels& Kernels();

}  // namespace fastmath
}  // namespace kestrovan
