// The high-quality separator's stream and spectral step (see the header for
// what differs from the effect's centre-channel method).
//
// Scaling: the forward RealFFT is unscaled and the inverse returns N/2 times
// the samples; the square-root Hann window applied twice is a Hann window,
// whose copies at a hop of N/4 sum to 2. The output is therefore scaled by
// 1/2 * 2/N = 1/N, together with the gain, in the synthesis.
#include "engine/high_quality_separator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dsp/fft.h"
#include "engine/profile_weights.h"

namespace kestrovan {

namespace {

constexpr long double kPiL = 3.141592653589793238462643383279502884L;
constexpr float kPi = 3.14159265358979f;

// Four floats in one vector register, with GCC's vector extensions: the
// arithmetic is lane by lane, comparisons give a mask of -1 or 0 per lane,
// and "mask ? a : b" picks per lane. The same float operations as scalar
// code, so the results are the same on every build.
typedef float F4 __attribute__((vector_size(16)));
typedef std::int32_t I4 __attribute__((vector_size(16)));

inline F4 Load(const float* p) {
    F4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void Store(float* p, F4 v) { std::memcpy(p, &v, sizeof v); }
// The real and the imaginary parts of four interleaved complex values.
inline void Deinterleave(const float* p, F4& re, F4& im) {
    const F4 a = Load(p);
    const F4 b = Load(p + 4);
    re = __builtin_shuffle(a, b, I4{0, 2, 4, 6});
    im = __builtin_shuffle(a, b, I4{1, 3, 5, 7});
}
inline F4 Max(F4 a, F4 b) { return a > b ? a : b; }
inline F4 Min(F4 a, F4 b) { return a < b ? a : b; }
inline F4 Sqrt(F4 x) {
#if defined(__SSE2__)
    return _mm_sqrt_ps(x);
#else
    return F4{std::sqrt(x[0]), std::sqrt(x[1]), std::sqrt(x[2]), std::sqrt(x[3])};
#endif
}

// 0.5 (1 + cos(pi x / 2)) for 0 <= x < 2: 1 at 0, falling to 0 at 2; 0 from
// 2 on and for NaN. A polynomial (the sine series to the 11th power, error
// below 6e-8) rather than libm, so that it runs four lanes at a time.
inline F4 RaisedCosine(F4 x) {
    const F4 s = (kPi * 0.5f) * (x - 1.0f);  // -pi/2 .. pi/2
    const F4 s2 = s * s;
    F4 p = F4{} - 1.0f / 39916800.0f;
    p = p * s2 + 1.0f / 362880.0f;
    p = p * s2 - 1.0f / 5040.0f;
    p = p * s2 + 1.0f / 120.0f;
    p = p * s2 - 1.0f / 6.0f;
    p = p * s2 + 1.0f;
    const F4 value = Min(Max(0.5f - 0.5f * (s * p), F4{}), F4{} + 1.0f);
    return x < 2.0f ? value : F4{};
}

// |atan2(im, re)| / pi, 0 to 1: the angle of a complex value, folded to its
// size. A polynomial for the arctangent on 0 .. 1 (error below 1e-5 rad, a
// thousandth of the narrowest phase window); 0 for the origin.
inline F4 AngleSize(F4 re, F4 im) {
    const F4 ax = Max(re, -re);
    const F4 ay = Max(im, -im);
    const F4 big = Max(ax, ay);
    const F4 small = Min(ax, ay);
    const F4 t = big > 0.0f ? small / big : F4{};
    const F4 t2 = t * t;
    F4 p = F4{} - 0.0117212f;
    p = p * t2 + 0.05265332f;
    p = p * t2 - 0.11643287f;
    p = p * t2 + 0.19354346f;
    p = p * t2 - 0.33262347f;
    p = p * t2 + 0.99997726f;
    F4 a = t * p;                               // 0 .. pi/4
    a = ay > ax ? (kPi * 0.5f) - a : a;         // 0 .. pi/2
    a = re < 0.0f ? kPi - a : a;                // 0 .. pi
    return Min(a * (1.0f / kPi), F4{} + 1.0f);  // NaN stays NaN
}


}  // namespace

int THighQualitySeparator::BlockSizeForRate(std::int32_t sampleRate) {
    // As the effect scales its blocks: 1, 2 or 4 times 4096.
    if (sampleRate > 100000) return 16384;
    if (sampleRate > 50000) return 8192;
    return 4096;
}

THighQualitySeparator::THighQualitySeparator()
    : inputLeft_(kMaxBlockSize),
      inputRight_(kMaxBlockSize),
      sumLeft_(kMaxBlockSize),
      sumRight_(kMaxBlockSize),
      readyLeft_(kMaxBlockSize / 4),
      readyRight_(kMaxBlockSize / 4),
      scratchLeft_(kMaxBlockSize / 4),
      scratchRight_(kMaxBlockSize / 4),
      window_(kMaxBlockSize),
      left_(2 * kBinSpace),
      right_(2 * kBinSpace),
      levelScale_(kBinSpace),
      phaseScale_(kBinSpace),
      centreProfile_(kBinSpace),
      phaseProfile_(kBinSpace),
      magnitudeRatio_(kBinSpace),
      weight_(kBinSpace),
      smoothed_(kBinSpace) {
    for (int i = 0; i < kParameterCount; ++i) parameters_[i] = kParameters[i].defaultValue;
    SetSampleRate(44100);
}

void THighQualitySeparator::SetSampleRate(std::int32_t sampleRate) {
    sampleRate_ = sampleRate > 0 ? sampleRate : 44100;
    const int n = BlockSizeForRate(sampleRate_);
    if (n != n_ || !windowsValid_) {
        n_ = n;
        hop_ = n / 4;
        // Periodic Hann, square-rooted: sin(pi i / N).
        for (int i = 0; i < n_; ++i)
            window_[i] = static_cast<float>(std::sin(kPiL * static_cast<long double>(i) / n_));
    }
    windowsValid_ = false;
    Reset();
}

void THighQualitySeparator::SetParameter(int index, float value) {
    if (index < 0 || index >= kParameterCount || std::isnan(value)) return;
    parameters_[index] = std::min(std::max(value, 0.0f), 1.0f);
}

float THighQualitySeparator::Parameter(int index) const {
    return index >= 0 && index < kParameterCount ? parameters_[index] : 0.0f;
}

void THighQualitySeparator::SetBalanceDecibels(float decibels) {
    if (std::isnan(decibels)) return;
    balanceDecibels_ = std::min(std::max(decibels, -kMaxBalanceDecibels), kMaxBalanceDecibels);
}

void THighQualitySeparator::Reset() {
    std::fill(inputLeft_.begin(), inputLeft_.end(), 0.0f);
    std::fill(inputRight_.begin(), inputRight_.end(), 0.0f);
    std::fill(sumLeft_.begin(), sumLeft_.end(), 0.0f);
    std::fill(sumRight_.begin(), sumRight_.end(), 0.0f);
    std::fill(readyLeft_.begin(), readyLeft_.end(), 0.0f);
    std::fill(readyRight_.begin(), readyRight_.end(), 0.0f);
    fill_ = 0;
}

void THighQualitySeparator::Process(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                                    int frames) {
    int done = 0;
    while (done < frames) {
        // The newest hop fills positions N - hop .. N - 1 of the input; the
        // finished hop of the last block goes out meanwhile, frame for frame.
        const int run = std::min(frames - done, hop_ - fill_);
        float* newLeft = inputLeft_.data() + (n_ - hop_) + fill_;
        float* newRight = inputRight_.data() + (n_ - hop_) + fill_;
        std::memcpy(newLeft, inLeft + done, sizeof(float) * static_cast<unsigned>(run));
        std::memcpy(newRight, inRight + done, sizeof(float) * static_cast<unsigned>(run));
        std::memcpy(outLeft + done, readyLeft_.data() + fill_, sizeof(float) * static_cast<unsigned>(run));
        std::memcpy(outRight + done, readyRight_.data() + fill_, sizeof(float) * static_cast<unsigned>(run));
        fill_ += run;
        done += run;
        if (fill_ == hop_) {
            ProcessBlock();
            fill_ = 0;
        }
    }
}

void THighQualitySeparator::ProcessInterleaved(float* frames, int count) {
    // Through the per-channel path, a hop at most at a time.
    int done = 0;
    while (done < count) {
        const int run = std::min(count - done, hop_);
        float* l = scratchLeft_.data();
        float* r = scratchRight_.data();
        for (int i = 0; i < run; ++i) {
            l[i] = frames[2 * (done + i)];
            r[i] = frames[2 * (done + i) + 1];
        }
        Process(l, r, l, r, run);
        for (int i = 0; i < run; ++i) {
            frames[2 * (done + i)] = l[i];
            frames[2 * (done + i) + 1] = r[i];
        }
        done += run;
    }
}

void THighQualitySeparator::ProcessBlock() {
    const int n = n_;
    float* l = left_.data();
    float* r = right_.data();
    const float* w = window_.data();
    for (int i = 0; i < n; ++i) {
        l[i] = inputLeft_[i] * w[i];
        r[i] = inputRight_[i] * w[i];
    }
    RealFFT(l, n / 2, 1);
    RealFFT(r, n / 2, 1);
    if (SwitchIsOn(parameters_[kEnableCentre])) {
        UnpackSpectrum(l, n);
        UnpackSpectrum(r, n);
        SeparateSpectra(l, r);
        PackSpectrum(l, n);
        PackSpectrum(r, n);
    }
    RealFFT(l, n / 2, -1);
    RealFFT(r, n / 2, -1);

    // Overlap-add with the synthesis window, the gain and the 1/N of the
    // transforms and the window sum.
    const auto decibels = GainDecibels(parameters_[kGain]);
    const auto gain = static_cast<float>(std::pow(10.0L, static_cast<long double>(decibels) / 20.0L));
    const float scale = gain / static_cast<float>(n);
    float* sl = sumLeft_.data();
    float* sr = sumRight_.data();
    for (int i = 0; i < n; ++i) {
        sl[i] += l[i] * (w[i] * scale);
        sr[i] += r[i] * (w[i] * scale);
    }
    // The first hop of the sum is complete: it is played out during the next
    // hop. Then everything moves on by a hop.
    const int keep = n - hop_;
    const auto bytes = [](int count) { return sizeof(float) * static_cast<unsigned>(count); };
    std::memcpy(readyLeft_.data(), sl, bytes(hop_));
    std::memcpy(readyRight_.data(), sr, bytes(hop_));
    std::memmove(sl, sl + hop_, bytes(keep));
    std::memmove(sr, sr + hop_, bytes(keep));
    std::fill(sl + keep, sl + n, 0.0f);
    std::fill(sr + keep, sr + n, 0.0f);
    std::memmove(inputLeft_.data(), inputLeft_.data() + hop_, bytes(keep));
    std::memmove(inputRight_.data(), inputRight_.data() + hop_, bytes(keep));
}

void THighQualitySeparator::UpdateWindows() {
    const float settings[6] = {parameters_[kBassCutoff],   parameters_[kTrebleCutoff], parameters_[kCentreWidth],
                               parameters_[kCentreProfile], parameters_[kPhaseWindow],  parameters_[kPhaseProfile]};
    if (windowsValid_ && builtSize_ == n_ && builtRate_ == sampleRate_ &&
        std::memcmp(settings, builtSettings_, sizeof settings) == 0) {
        return;
    }
    windowsValid_ = true;
    builtSize_ = n_;
    builtRate_ = sampleRate_;
    std::memcpy(builtSettings_, settings, sizeof settings);

    const float bassHz = BassCutoffFrequency(parameters_[kBassCutoff]);
    const float trebleHz = TrebleCutoffFrequency(parameters_[kTrebleCutoff]);
    const float width = parameters_[kCentreWidth];
    const float phaseWindow = PhaseWindowRadians(parameters_[kPhaseWindow]);
    const int half = n_ / 2;
    std::fill(centreProfile_.begin(), centreProfile_.end(), 0.0f);
    std::fill(phaseProfile_.begin(), phaseProfile_.end(), 0.0f);
    BuildProfileWeights(n_, parameters_[kCentreProfile], parameters_[kPhaseProfile], bassHz, trebleHz, sampleRate_,
                        centreProfile_.data(), phaseProfile_.data());

    // The band of the method, cutoffs excluded, as the effect has it.
    const long double delta = static_cast<long double>(sampleRate_) / n_;
    begin_ = 1;
    while (begin_ < half && !(bassHz < begin_ * delta)) ++begin_;
    end_ = half - 1;
    while (end_ >= begin_ && !(end_ * delta < trebleHz)) --end_;

    const float none = std::numeric_limits<float>::quiet_NaN();
    for (int k = 0; k <= half; ++k) {
        const float level = width * centreProfile_[k];
        const float phase = phaseWindow * phaseProfile_[k];
        levelScale_[k] = level > 0.0f ? 1.0f / level : none;
        phaseScale_[k] = phase > 0.0f ? 1.0f / phase : none;
    }
}

void THighQualitySeparator::SeparateSpectra(float* left, float* right) {
    UpdateWindows();
    const int half = n_ / 2;
    const bool isolate = SwitchIsOn(parameters_[kMode]);
    std::fill(weight_.begin(), weight_.begin() + half + 2, 0.0f);

    if (begin_ <= end_) {
        // Scaling the right channel by 10^(B/20) makes a lead at balance B
        // (louder on the left) equal in both; only its magnitude enters the
        // decision.
        const auto balance =
            static_cast<float>(std::pow(10.0L, static_cast<long double>(balanceDecibels_) / 20.0L));
        const float balancePower = balance * balance;
        const int first = begin_;
        // Four bins at a time (the arrays are padded for the last group).
        for (int k = first; k <= end_; k += 4) {
            F4 lr, li, rr, ri;
            Deinterleave(left + 2 * k, lr, li);
            Deinterleave(right + 2 * k, rr, ri);
            const F4 pl = lr * lr + li * li;
            const F4 pr = (rr * rr + ri * ri) * balancePower;
            // q = |R| / |L| after the balance; the tiny addend keeps it
            // finite and leaves every power that matters as it is.
            const F4 q = Sqrt((pr + 1e-30f) / (pl + 1e-30f));
            Store(&magnitudeRatio_[k], q);
            // The level term. Both channels must carry signal, as for the
            // effect's centre bins.
            const I4 signal = (pl > 1e-20f) & (pr > 1e-20f);
            const F4 level = Max(q, 1.0f / q) - 1.0f;
            const F4 levelTerm = RaisedCosine(signal ? level * Load(&levelScale_[k]) : F4{} + 3.0f);
            // The phase term, from the angle of L conj(R): the phase
            // difference wrapped into -pi .. pi.
            const F4 distance = AngleSize(lr * rr + li * ri, li * rr - lr * ri);
            const F4 phaseTerm = RaisedCosine(distance * Load(&phaseScale_[k]));
            Store(&weight_[k + 1], levelTerm * phaseTerm);
        }
        // The lanes past the band's end wrote there; the smoothing below needs
        // the zero after the band.
        std::fill(weight_.begin() + end_ + 2, weight_.begin() + end_ + 6, 0.0f);
        // [1/4 1/2 1/4] across bins (weight_ is offset by one bin so that
        // bin k - 1 of the first bin is the zero in front).
        for (int k = first; k <= end_; ++k)
            smoothed_[k] = 0.25f * weight_[k] + 0.5f * weight_[k + 1] + 0.25f * weight_[k + 2];
    }
    std::fill(smoothed_.begin(), smoothed_.begin() + begin_, 0.0f);
    std::fill(smoothed_.begin() + std::max(end_ + 1, begin_), smoothed_.begin() + half + 1, 0.0f);
    // Outside the band the weight is 0 and the ratio is not needed.
    std::fill(magnitudeRatio_.begin(), magnitudeRatio_.begin() + begin_, 1.0f);
    std::fill(magnitudeRatio_.begin() + std::max(end_ + 1, begin_), magnitudeRatio_.begin() + half + 1, 1.0f);

    // Application on bins 1 .. N/2 - 1; bins 0 and N/2 pass as they are.
    // Bins outside the band have weight 0: Remove passes them, Isolate
    // silences them.
    const float* weights = smoothed_.data();
    const float* ratios = magnitudeRatio_.data();
    auto apply = [&](auto factors) {
        for (int k = 1; k < half; ++k) {
            float fl = 0.0f;
            float fr = 0.0f;
            factors(weights[k], ratios[k], fl, fr);
            left[2 * k] *= fl;
            left[2 * k + 1] *= fl;
            right[2 * k] *= fr;
            right[2 * k + 1] *= fr;
        }
    };
    if (isolate) {
        // w times the common part: both channels at the smaller magnitude.
        apply([](float w, float q, float& fl, float& fr) {
            fl = w * std::min(q, 1.0f);
            fr = w * std::min(1.0f / q, 1.0f);
        });
    } else {
        // w times the common part out: the louder channel keeps its excess.
        apply([](float w, float q, float& fl, float& fr) {
            fl = 1.0f - w * (1.0f - std::max(1.0f - q, 0.0f));
            fr = 1.0f - w * (1.0f - std::max(1.0f - 1.0f / q, 0.0f));
        });
    }
}

}  // namespace kestrovan
