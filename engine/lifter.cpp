// The cepstral lifter stage: the pitch shared by both channels is found as
// the strongest common cepstral peak in the tracked range, and the cepstral
// coefficients at that period and at three related ones are scaled.
//
// Layout: the stage works in place in the two spectrum arrays (N + 2 floats
// each). They come in unpacked (bin i in slots 2i, 2i + 1); after the
// logarithm and the inverse transform the same N floats hold N/2 times the
// complex cepstrum c[0 .. N-1]; the forward transform brings them back.
//
// The per-bin logarithms, angles, exponentials, sines and cosines run in the
// vectorised kernels of fast_math.h; the reference path (SetReferencePath)
// runs the plain helpers bin by bin and the textbook transforms.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "dsp/fft.h"
#include "dsp/fft_reference.h"
#include "dsp/fast_math.h"
#include "engine/effect.h"
#include "engine/spectral_helpers.h"

namespace kestrovan {

namespace {

// The weighting that lifts the vocal range before the logarithm and is
// divided out again afterwards: from 1 at bin lo up to 6 at bin hi, where lo
// is the bin of the track-low frequency and hi four times the bin of the
// track-high frequency (the rise stops at bin N/2 when hi lies beyond).
// The bounds stay in long double, so that any frequency or bin spacing, also
// an infinite or undefined one, gives a well-defined (possibly empty) range.
class TSpectralTilt {
public:
    TSpectralTilt(long double delta, float trackLowHz, float trackHighHz)
        : lo_(std::nearbyint(trackLowHz / delta)), hi_(4.0L * std::nearbyint(trackHighHz / delta)) {}

    bool Covers(int i) const { return lo_ <= i && i <= hi_; }

    // The bins of 0 .. last that it covers: first .. end (none when first >
    // end). The bounds are whole numbers or infinite, so this is Covers.
    void Range(int last, int& first, int& end) const {
        first = 0;
        end = -1;
        if (!(lo_ <= hi_) || hi_ < 0.0L || lo_ > last) return;
        first = lo_ < 0.0L ? 0 : static_cast<int>(lo_);
        end = hi_ > last ? last : static_cast<int>(hi_);
    }

    // Only meaningful where Covers(i). A range of one bin (lo = hi, both 0
    // at very high sample rates) has no rise; its weight is 1, not 0 / 0.
    float Weight(int i) const {
        if (hi_ == lo_) return 1.0f;
        return static_cast<float>(1.0L + 5.0L * (i - lo_) / (hi_ - lo_));
    }

private:
    long double lo_;
    long double hi_;
};

// Round(value) as a node width. Widths beyond any buffer act as the largest
// one kept here (the raised cosine is flat to float precision over a whole
// buffer), negative ones add nothing; an undefined width counts as 0. This
// keeps the conversion to int defined.
int NodeWidth(long double value) {
    constexpr long double kLimit = 1 << 30;
    const long double rounded = std::nearbyint(value);
    if (std::isnan(rounded)) return 0;
    return static_cast<int>(std::clamp(rounded, -kLimit, kLimit));
}

// The bound on what the lifter may do to a bin: it may raise the bin's
// magnitude by 20 dB (a factor of 10) at most. Wide nodes overlap and their
// amounts add, and the changed cepstrum is exponentiated, so without a bound
// in-range settings can raise single bins by well over a hundred decibels.
// The bound is kept in the log domain, where the stage has the bin's log
// magnitude on the way in (of the tilted bin, or of the floor that replaced
// a silent one) and the liftered one on the way out: a bin that stays within
// ln 10 of where it came in is not touched at all, so the output changes
// only where the bound is reached.
constexpr float kLn10 = 2.302585093f;

void KeepLogMagnitudeLimits(const float* x, int n, float* limit) {
    for (int i = 0; i <= n / 2; ++i) limit[i] = x[2 * i] + kLn10;
}

void BoundLogMagnitudes(float* x, int n, const float* limit) {
    for (int i = 0; i <= n / 2; ++i) {
        if (x[2 * i] > limit[i]) x[2 * i] = limit[i];
    }
}

void ToCepstrum(float* x, int n, const TSpectralTilt& tilt, TKestrovan& effect, float* limit) {
    for (int i = 0; i <= n / 2; ++i) {
        float& re = x[2 * i];
        float& im = x[2 * i + 1];
        if (tilt.Covers(i)) {
            const float w = tilt.Weight(i);
            re *= w;
            im *= w;
        }
        effect.RectToLogPolar(re, im);
    }
    KeepLogMagnitudeLimits(x, n, limit);
    // The phases of bins 0 and N/2 are dropped here.
    PackSpectrum(x, n);
    ReferenceRealFFT(x, n / 2, -1);
}

void FromCepstrum(float* x, int n, const TSpectralTilt& tilt, const float* limit) {
    // 2/N undoes the N/2 of the inverse transform (exact: N is a power of 2).
    const float scale = 2.0f / static_cast<float>(n);
    for (int i = 0; i < n; ++i) x[i] *= scale;
    ReferenceRealFFT(x, n / 2, 1);
    UnpackSpectrum(x, n);
    BoundLogMagnitudes(x, n, limit);
    for (int i = 0; i <= n / 2; ++i) {
        float& re = x[2 * i];
        float& im = x[2 * i + 1];
        LogPolarToRect(re, im);
        if (tilt.Covers(i)) {
            const float w = tilt.Weight(i);
            re /= w;
            im /= w;
        }
    }
}

// The fast forms of the two above: the same steps in the same order, the
// tilt's weights computed once per block (weight[i] for the bins first ..
// end) and the per-bin functions in the kernels.
struct TTiltBins {
    const float* weight;
    int first;
    int end;
};

void FastToCepstrum(float* x, int n, const TTiltBins& tilt, TRandom& random, float* limit) {
    for (int i = tilt.first; i <= tilt.end; ++i) {
        x[2 * i] *= tilt.weight[i];
        x[2 * i + 1] *= tilt.weight[i];
    }
    fastmath::Kernels().rectToLogPolar(x, n / 2 + 1, random);
    KeepLogMagnitudeLimits(x, n, limit);
    PackSpectrum(x, n);
    RealFFT(x, n / 2, -1);
}

void FastFromCepstrum(float* x, int n, const TTiltBins& tilt, const float* limit) {
    const fastmath::TKernels& kernels = fastmath::Kernels();
    kernels.scale(x, n, 2.0f / static_cast<float>(n));
    RealFFT(x, n / 2, 1);
    UnpackSpectrum(x, n);
    BoundLogMagnitudes(x, n, limit);
    kernels.logPolarToRect(x, n / 2 + 1);
    for (int i = tilt.first; i <= tilt.end; ++i) {
        x[2 * i] /= tilt.weight[i];
        x[2 * i + 1] /= tilt.weight[i];
    }
}

}  // namespace

int FindPitchPeriod(const float* left, const float* right, int n, long double first, long double last) {
    int period = -1;
    float best = 0.0f;
    // The whole numbers i of 0 .. n/2 with first <= i <= last; none when a
    // bound is undefined.
    if (!(first <= last)) return period;
    const long double from = std::max(std::ceil(first), 0.0L);
    const long double to = std::min(std::floor(last), static_cast<long double>(n / 2));
    if (from > to) return period;
    for (int i = static_cast<int>(from); i <= static_cast<int>(to); ++i) {
        // The partner of index i is N - 1 - i.
        const float sl = left[i] + left[n - 1 - i];
        const float sr = right[i] + right[n - 1 - i];
        // The smaller sum must beat the best so far; a NaN in either channel
        // is no shared peak.
        if (sl > best && sr > best) {
            best = std::min(sl, sr);
            period = i;
        }
    }
    return period;
}

void TKestrovan::EnsureLifterCapacity(int n) {
    if (lifterCapacity_ >= n) return;
    // The old buffer goes first, so that the two are never held at once; a
    // failed allocation leaves no buffer and capacity 0.
    lifterBuffer_ = std::vector<float>();
    lifterCapacity_ = 0;
    lifterBuffer_.resize(static_cast<std::size_t>(n) + 4);
    lifterCapacity_ = n + 4;
}

void TKestrovan::RunLifterStage(float* left, float* right, int n, const TLifterSettings& settings) {
    // The bin spacing must be a positive number: the stage divides by it.
    if (!(settings.sampleRate > 0)) return;
    const long double fs = settings.sampleRate;
    const TSpectralTilt tilt(fs / n, settings.trackLowHz, settings.trackHighHz);

    const bool reference = settings.referencePath;
    TTiltBins tiltBins{tiltWeight_.data(), 0, -1};
    tilt.Range(n / 2, tiltBins.first, tiltBins.end);
    if (!reference) {
        for (int i = tiltBins.first; i <= tiltBins.end; ++i) tiltWeight_[i] = tilt.Weight(i);
    }

    // 1. Both cepstra, left first (the floor's random numbers are drawn in
    // this order).
    float* leftLimit = logMagnitudeLimit_[0].data();
    float* rightLimit = logMagnitudeLimit_[1].data();
    if (reference) {
        ToCepstrum(left, n, tilt, *this, leftLimit);
        ToCepstrum(right, n, tilt, *this, rightLimit);
    } else {
        FastToCepstrum(left, n, tiltBins, random_, leftLimit);
        FastToCepstrum(right, n, tiltBins, random_, rightLimit);
    }

    // 2. The shared peak within the quefrencies of the tracked range. The
    // bounds stay in long double: a track frequency of 0 gives an endless
    // range, an undefined one none.
    const long double first = std::trunc(fs / settings.trackHighHz) - 1.0L;
    const long double last = std::trunc(fs / settings.trackLowHz) - 1.0L;
    const int h = FindPitchPeriod(left, right, n, first, last);
    lastPitchPeriod_ = h;

    // 3. The lifter around the period h and at 2h, 3h/2 and h/2.
    if (h >= 0) {
        float* lifter = lifterBuffer_.data();
        ZeroFloats(lifter, n);
        const int width = NodeWidth(static_cast<long double>(settings.nodeWidth) * h * 1.5L);
        const bool isolate = settings.isolate;
        auto depth = [&](int node, float p) {
            return nodeDepth_[node].Get(p, isolate ? 1u : 0u, [&] { return NodeDepth(isolate, p); });
        };
        const float longDepth = depth(0, settings.longNodes);
        AddLifterNode(lifter, n, 2 * h, true, longDepth, width);
        AddLifterNode(lifter, n, (3 * h) / 2, true, longDepth, width);
        AddLifterNode(lifter, n, h, true, depth(1, settings.trackNode), width);
        AddLifterNode(lifter, n, h / 2, true, depth(2, settings.shortNode), width);
        if (reference) {
            for (int i = 0; i < n; ++i) {
                const float gain = 1.0f + lifter[i];
                left[i] *= gain;
                right[i] *= gain;
            }
        } else {
            fastmath::Kernels().applyLifter(left, right, lifter, n);
        }
    }

    // 4. Back to the spectra.
    if (reference) {
        FromCepstrum(left, n, tilt, leftLimit);
        FromCepstrum(right, n, tilt, rightLimit);
    } else {
        FastFromCepstrum(left, n, tiltBins, leftLimit);
        FastFromCepstrum(right, n, tiltBins, rightLimit);
    }
}

}  // namespace kestrovan
