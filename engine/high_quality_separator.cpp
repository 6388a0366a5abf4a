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

#include "dsp/fast_math.h"
#include "dsp/fft.h"
#include "engine/profile_weights.h"

namespace kestrovan {

namespace {

constexpr long double kPiL = 3.141592653589793238462643383279502884L;

}  // namespace

int THighQualitySeparator::BlockSizeForRate(std::int32_t sampleRate) {
    return timing::HighQualityBlockSize(timing::RateFactor(sampleRate));
}

int THighQualitySeparator::LatencyForRate(std::int32_t sampleRate) {
    return timing::HighQualityLatency(timing::RateFactor(sampleRate));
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
      smoothed_(kBinSpace),
      tracker_(kBinSpace),
      centreMagnitude_(kBinSpace),
      mixMagnitude_(kBinSpace),
      widening_(kBinSpace, 1.0f),
      combLevelScale_(kBinSpace),
      combPhaseScale_(kBinSpace) {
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
    tracker_.Reset();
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

void THighQualitySeparator::ApplyLeadComb(const float* left, const float* right, float balancePower) {
    const int half = n_ / 2;
    const float binHz = static_cast<float>(sampleRate_) / static_cast<float>(n_);
    // What the first pass calls centre: the weight times the mean magnitude
    // of the two channels, up to where the tracker looks.
    const int bins = std::min(half, static_cast<int>(TLeadPitchTracker::kCombTopHz / binHz) + 4);
    float* magnitude = centreMagnitude_.data();
    float* mix = mixMagnitude_.data();
    for (int k = 0; k < bins; ++k) {
        const float l = std::sqrt(left[2 * k] * left[2 * k] + left[2 * k + 1] * left[2 * k + 1]);
        const float r = std::sqrt(right[2 * k] * right[2 * k] + right[2 * k + 1] * right[2 * k + 1]);
        mix[k] = 0.5f * (l + r);
        magnitude[k] = k >= begin_ && k <= end_ ? smoothed_[k] * mix[k] : 0.0f;
    }
    if (tracker_.Track(magnitude, bins, binHz) == 0) return;

    // The widened bins' weights, decided again with the wider windows over
    // the stretch of bins the comb reaches; the others come out as before.
    float* widening = widening_.data();
    std::fill(widening, widening + bins, 1.0f);
    tracker_.Comb(magnitude, bins, binHz, widening);
    int first = begin_;
    while (first <= end_ && first < bins && widening[first] == 1.0f) ++first;
    int last = std::min(end_, bins - 1);
    while (last >= first && widening[last] == 1.0f) --last;
    if (first > last) return;
    for (int k = first; k <= last; ++k) {
        combLevelScale_[k] = levelScale_[k] / widening[k];
        combPhaseScale_[k] = phaseScale_[k] / widening[k];
    }
    fastmath::Kernels().softCentre(left + 2 * first, right + 2 * first, &combLevelScale_[first], &combPhaseScale_[first],
                                   last - first + 1, balancePower, &magnitudeRatio_[first], &weight_[first + 1]);
    for (int k = std::max(begin_, first - 1); k <= std::min(end_, last + 1); ++k)
        smoothed_[k] = 0.25f * weight_[k] + 0.5f * weight_[k + 1] + 0.25f * weight_[k + 2];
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
        // The weight of each bin of the band, before smoothing, and q.
        fastmath::Kernels().softCentre(left + 2 * first, right + 2 * first, &levelScale_[first], &phaseScale_[first],
                                       end_ - first + 1, balancePower, &magnitudeRatio_[first], &weight_[first + 1]);
        // [1/4 1/2 1/4] across bins (weight_ is offset by one bin so that
        // bin k - 1 of the first bin is the zero in front).
        for (int k = first; k <= end_; ++k)
            smoothed_[k] = 0.25f * weight_[k] + 0.5f * weight_[k + 1] + 0.25f * weight_[k + 2];
        if (leadComb_) ApplyLeadComb(left, right, balancePower);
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
