// The per-bin helpers of the spectral step that need no effect state. These
// are the plain forms, libm in double: the reference path runs them, and the
// fast kernels of fast_math.h are measured against them. Defined in
// profiles.cpp (the angles and polar forms) and lifter.cpp (the lifter's
// nodes and pitch search).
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
