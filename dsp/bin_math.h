// The spectral step's per-bin helpers in their plain form, libm in double
// rounded to float: the reference path runs them, and the vectorised kernels
// of fast_math.h are measured against them (and hand them the lanes they are
// not built for).
#pragma once

namespace kestrovan {

// Phase of a bin, -pi to pi; a real part below 1e-20 in size counts as +1e-20.
float BinPhase(float re, float im);
// |a - b| folded by pi (not 2 pi) into 0 .. pi, divided by pi: 0 to 1. NaN
// when either angle is not finite, so that such a bin passes no window.
float PhaseDistance(float a, float b);
// Four-quadrant arctangent of y over x, -pi to pi; 0 at the origin and
// whenever the quadrant cannot be told (NaN).
float PolarAngle(float x, float y);
// (log magnitude, angle) to (real, imaginary), in place.
void LogPolarToRect(float& m, float& phi);
// The power given to a silent bin (below 1e-9) before its logarithm, from
// a uniform random u in [0, 1): 0.5e-9 up to 1e-9.
inline float SilentBinPower(float u) { return static_cast<float>((static_cast<double>(u) + 1.0) * 1e-9 / 2.0); }
// Buffer[0 .. n-1] = 0; nothing for n <= 0.
void ZeroFloats(float* buffer, int n);

}  // namespace kestrovan
