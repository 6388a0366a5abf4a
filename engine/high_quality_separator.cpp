// The high-quality separator's stream and spectral step (see the header for
// what differs from the effect's centre-channel method).
//
// The stream, for the rate class r (1 up to 50000 Hz, 2 up to 100000, 4
// above), in frames of the input:
//
//   short block N = 4096 r, hop H = N/4, every hop
//   low band at 1/D of the rate, D = 8 r; the long block is 2048 samples
//   there (4N = 16384 r frames), its hop 512 (4H frames)
//   decimation and interpolation filters of 8D + 1 taps (each delays by 4D
//   frames), the crossover's low-pass of 65 taps at the reduced rate (32 D
//   frames): the low band lags the input by 40 D = 320 r frames
//   latency = 4N + 320 r = 16704 r
//
// At the end of each hop (the stream's frame T), in this order:
//   1. the hop is decimated, crossed over and interpolated back: the low band
//      of the input's frames T - H - 320 r .. T - 1 - 320 r;
//   2. the short block takes the high band (input minus low band) of the
//      frames ending shortLead_ before T, and adds what it takes out, at the
//      frames it leaves the output, latency later;
//   3. every fourth hop the long block takes the last 2048 samples of the
//      low band, and its finished hop of 512, interpolated, is added to what
//      is taken out of the output frames T .. T + 4H - 1;
//   4. the output frames T .. T + H - 1 are the input latency earlier minus
//      what is taken out of them, times the gain.
// The short block's lead is chosen so that its middle is the long block's
// middle, at every fourth hop: both decide on the same moment.
//
// Scaling: the forward RealFFT is unscaled and the inverse returns n/2 times
// the samples; the square-root Hann window applied twice is a Hann window,
// whose copies at a hop of n/4 sum to 2. What a block takes out is
// therefore scaled by 1/2 * 2/n = 1/n.
#include "engine/high_quality_separator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "dsp/fast_math.h"
#include "dsp/fft.h"
#include "engine/high_quality_band_split.h"
#include "engine/profile_weights.h"

namespace kestrovan {

namespace {

constexpr long double kPiL = 3.141592653589793238462643383279502884L;

constexpr int kMaxRateClass = 4;
constexpr int kMaxFactor = 8 * kMaxRateClass;
constexpr int kMaxResampleTaps = 8 * kMaxFactor + 1;
// The crossover's low-pass at the reduced rate: 65 taps, -6 dB at 600 Hz for
// 44.1 kHz (a fraction 600 / 5512.5 of the reduced rate), about 60 dB down
// 160 Hz above that.
constexpr int kCrossoverTaps = 65;
constexpr double kCrossoverCutoff = 600.0 / 5512.5;  // cycles per sample of the reduced rate
constexpr double kCrossoverBeta = 5.65;
// The decimation and interpolation filters: -6 dB at half the reduced rate,
// about 70 dB down where what they let through would fold onto the low band.
constexpr double kResampleBeta = 6.76;
// The long block's hop at the reduced rate, and the interpolation's history.
constexpr int kLongHop = THighQualitySeparator::kLongBlock / 4;
constexpr int kInterpolationHistory = 8;  // (8 D + 1 - 1) / D

// The rate factor r.
int RateClass(std::int32_t sampleRate) { return timing::RateFactor(sampleRate); }

std::int32_t UsableRate(std::int32_t sampleRate) { return sampleRate > 0 ? sampleRate : 44100; }

// An input sample held within the limit; not a number counts as silence.
inline float Held(float x) {
    constexpr float limit = THighQualitySeparator::kInputLimit;
    if (x >= -limit && x <= limit) return x;
    return x > 0.0f ? limit : (x < 0.0f ? -limit : 0.0f);
}

// Calls f(ringIndex, offset, length) for the pieces of Count frames from the
// stream's frame First in a ring of Mask + 1 frames.
template <class F>
void ForRing(std::int64_t first, int count, int mask, F f) {
    int done = 0;
    while (done < count) {
        const int at = static_cast<int>((first + done) & mask);
        const int run = std::min(count - done, mask + 1 - at);
        f(at, done, run);
        done += run;
    }
}

void FillSqrtHann(std::vector<float>& window, int n) {
    // Periodic Hann, square-rooted: sin(pi i / N).
    for (int i = 0; i < n; ++i) window[i] = static_cast<float>(std::sin(kPiL * static_cast<long double>(i) / n));
}

}  // namespace

THighQualitySeparator::TTransform::TTransform(int maxSize)
    : window(static_cast<std::size_t>(maxSize)),
      levelScale(static_cast<std::size_t>(maxSize / 2 + 8)),
      phaseScale(levelScale.size()),
      centreProfile(levelScale.size()),
      phaseProfile(levelScale.size()),
      widening(levelScale.size(), 1.0f),
      levelWide(levelScale.size()),
      phaseWide(levelScale.size()),
      magnitudeRatio(levelScale.size()),
      weight(levelScale.size()),
      smoothed(levelScale.size()) {}

int THighQualitySeparator::BlockSizeForRate(std::int32_t sampleRate) {
    return timing::HighQualityBlockSize(RateClass(UsableRate(sampleRate)));
}

int THighQualitySeparator::LatencyForRate(std::int32_t sampleRate) {
    return timing::HighQualityLatency(RateClass(UsableRate(sampleRate)));
}

THighQualitySeparator::THighQualitySeparator()
    : short_(kMaxBlockSize),
      long_(kLongBlock),
      decimationTaps_(kMaxResampleTaps + kMaxFactor),
      interpolationTaps_(kMaxResampleTaps + kMaxFactor),
      crossoverTaps_(kCrossoverTaps),
      scratchLeft_(kMaxBlockSize / 4),
      scratchRight_(kMaxBlockSize / 4),
      work_(kMaxBlockSize + kMaxResampleTaps + kMaxFactor),
      left_(kMaxBlockSize + 2),
      right_(kMaxBlockSize + 2),
      tracker_(kMaxBlockSize / 2 + 8),
      centreMagnitude_(kMaxBlockSize / 2 + 8),
      mixMagnitude_(kMaxBlockSize / 2 + 8),
      lowShortLeft_(kShortReduced + 2),
      lowShortRight_(kShortReduced + 2),
      wholeLeft_(kShortReduced + 2),
      wholeRight_(kShortReduced + 2),
      wholeRatio_(kShortReduced / 2 + 8),
      wholeWeight_(kShortReduced / 2 + 8) {
    for (int c = 0; c < 2; ++c) {
        input_[c].assign(static_cast<std::size_t>(8 * kMaxBlockSize), 0.0f);
        low_[c].assign(static_cast<std::size_t>(4 * kMaxBlockSize), 0.0f);
        removed_[c].assign(static_cast<std::size_t>(4 * kMaxBlockSize), 0.0f);
        decimated_[c].assign(kCrossoverTaps - 1 + kMaxBlockSize / 4, 0.0f);
        lowReduced_[c].assign(kLongBlock, 0.0f);
        longSum_[c].assign(kLongBlock, 0.0f);
        longOut_[c].assign(kInterpolationHistory + kLongHop, 0.0f);
        ready_[c].assign(kMaxBlockSize / 4, 0.0f);
    }
    for (int i = 0; i < kParameterCount; ++i) parameters_[i] = kParameters[i].defaultValue;
    SetSampleRate(44100);
}

void THighQualitySeparator::SetSampleRate(std::int32_t sampleRate) {
    sampleRate_ = UsableRate(sampleRate);
    const int r = RateClass(sampleRate_);
    if (timing::HighQualityBlockSize(r) != n_ || !short_.valid) {
        n_ = timing::HighQualityBlockSize(r);
        hop_ = n_ / 4;
        factor_ = timing::HighQualityLowBandFactor(r);
        resampleCount_ = 8 * factor_ + 1;
        // The low band lags the input by the three filters' delays: 4 D, 32
        // samples of the reduced rate, 4 D.
        lowDelay_ = 4 * factor_ + (kCrossoverTaps - 1) / 2 * factor_ + 4 * factor_;
        latency_ = kLongBlock * factor_ + lowDelay_;
        static_assert(timing::HighQualityLatency(1) == kLongBlock * 8 + 4 * 8 + (kCrossoverTaps - 1) / 2 * 8 + 4 * 8,
                      "the timing table's delay is the stream's");
        DesignLowPass(crossoverTaps_.data(), kCrossoverTaps, kCrossoverCutoff, kCrossoverBeta, 1.0);
        // The short block's middle at the long block's: the long block ending
        // at the stream's frame T holds the input's frames up to T less the
        // delays of the decimation and the crossover (lowDelay_ less the
        // interpolation's 4 D).
        const int longFrames = kLongBlock * factor_;
        shortLead_ = longFrames / 2 - n_ / 2 + (lowDelay_ - 4 * factor_);
        shortLag_ = latency_ - n_ - shortLead_;
        // Rings of a power of two frames, a whole number of hops: the input's
        // reaches back by the latency, the others by a short block and its
        // lead or lag.
        auto ring = [](int frames) {
            int size = 1;
            while (size < frames) size *= 2;
            return size;
        };
        inputMask_ = ring(latency_ + hop_) - 1;
        bandMask_ = ring(std::max(shortLead_, shortLag_) + n_ + kLongHop * factor_ + hop_) - 1;
        FillSqrtHann(short_.window, n_);
        FillSqrtHann(long_.window, kLongBlock);
        short_.n = n_;
        long_.n = kLongBlock;
        // The filters' arrays are zero beyond their taps (Decimate and
        // Interpolate read whole rows of factor_).
        std::fill(decimationTaps_.begin(), decimationTaps_.end(), 0.0f);
        std::fill(interpolationTaps_.begin(), interpolationTaps_.end(), 0.0f);
        DesignLowPass(decimationTaps_.data(), resampleCount_, 0.5 / factor_, kResampleBeta, 1.0);
        DesignLowPass(interpolationTaps_.data(), resampleCount_, 0.5 / factor_, kResampleBeta, factor_);
    }
    short_.delta = static_cast<long double>(sampleRate_) / n_;
    long_.delta = static_cast<long double>(sampleRate_) / (static_cast<long double>(kLongBlock) * factor_);
    short_.valid = false;
    long_.valid = false;
    Reset();
}

float THighQualitySeparator::Factor(float decibels, TFactorCache& cache) {
    if (!(decibels == cache.decibels)) {
        cache.decibels = decibels;
        cache.factor = static_cast<float>(std::pow(10.0L, static_cast<long double>(decibels) / 20.0L));
    }
    return cache.factor;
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
    for (int c = 0; c < 2; ++c) {
        for (auto* v : {&input_[c], &low_[c], &removed_[c], &decimated_[c], &lowReduced_[c], &longSum_[c],
                        &longOut_[c], &ready_[c]}) {
            std::fill(v->begin(), v->end(), 0.0f);
        }
    }
    time_ = 0;
    fill_ = 0;
    longPending_ = 0;
    tracker_.Reset();
}

void THighQualitySeparator::Process(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                                    int frames) {
    const float* in[2] = {inLeft, inRight};
    float* out[2] = {outLeft, outRight};
    int done = 0;
    while (done < frames) {
        // The hop being taken in is whole in the input's ring (the ring is a
        // whole number of hops); the finished hop goes out meanwhile, frame
        // for frame.
        const int run = std::min(frames - done, hop_ - fill_);
        const int at = static_cast<int>((time_ + fill_) & inputMask_);
        for (int c = 0; c < 2; ++c) {
            float* to = input_[c].data() + at;
            const float* from = in[c] + done;
            for (int i = 0; i < run; ++i) to[i] = Held(from[i]);
            // After reading the input: the output may be the same array.
            std::memcpy(out[c] + done, ready_[c].data() + fill_, sizeof(float) * static_cast<unsigned>(run));
        }
        fill_ += run;
        done += run;
        if (fill_ == hop_) {
            ProcessHop();
            fill_ = 0;
            time_ += hop_;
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

void THighQualitySeparator::ProcessHop() {
    const std::int64_t end = time_ + hop_;  // T: the frames before it are in
    SplitHop(0);
    SplitHop(1);
    const bool on = SwitchIsOn(parameters_[kEnableCentre]);
    if (on) ShortBlock();
    if (end % (kLongHop * factor_) == 0) {
        if (on) {
            LongBlock();
            longPending_ = 5;  // its 4 hops, and the interpolation's history after them
        }
        if (longPending_ > 0) {
            --longPending_;
            // The long blocks' finished hop, interpolated: taken out of the
            // output frames T .. T + 4H - 1.
            const int frames = kLongHop * factor_;
            for (int c = 0; c < 2; ++c) {
                float* history = longOut_[c].data();
                float* sum = longSum_[c].data();
                std::memcpy(history + kInterpolationHistory, sum, sizeof(float) * kLongHop);
                Interpolate(history, kLongHop, factor_, interpolationTaps_.data(), resampleCount_, work_.data());
                std::memmove(history, history + kLongHop, sizeof(float) * kInterpolationHistory);
                std::memmove(sum, sum + kLongHop, sizeof(float) * (kLongBlock - kLongHop));
                std::fill(sum + kLongBlock - kLongHop, sum + kLongBlock, 0.0f);
                float* removed = removed_[c].data();
                const float* add = work_.data();
                ForRing(end, frames, bandMask_, [&](int at, int offset, int length) {
                    for (int i = 0; i < length; ++i) removed[at + i] += add[offset + i];
                });
            }
        }
    }

    // The output: the input latency_ earlier, minus what is taken out.
    const float gain = Factor(GainDecibels(parameters_[kGain]), gainCache_);
    for (int c = 0; c < 2; ++c) {
        const float* input = input_[c].data();
        float* removed = removed_[c].data();
        float* ready = ready_[c].data();
        ForRing(end - latency_, hop_, inputMask_, [&](int at, int offset, int length) {
            for (int i = 0; i < length; ++i) ready[offset + i] = input[at + i];
        });
        const int at = static_cast<int>(end & bandMask_);  // a whole hop: the ring is whole hops
        for (int i = 0; i < hop_; ++i) {
            ready[i] = (ready[i] - removed[at + i]) * gain;
            removed[at + i] = 0.0f;
        }
    }
}

void THighQualitySeparator::SplitHop(int c) {
    const std::int64_t end = time_ + hop_;
    const int reduced = hop_ / factor_;  // 128 samples of the low band per hop
    // The hop and the decimation filter's history, in order.
    float* x = work_.data();
    const float* input = input_[c].data();
    ForRing(end - hop_ - (resampleCount_ - 1), hop_ + resampleCount_ - 1, inputMask_,
            [&](int at, int offset, int length) { std::memcpy(x + offset, input + at, sizeof(float) * length); });
    float* decimated = decimated_[c].data();
    Decimate(x, reduced, factor_, decimationTaps_.data(), resampleCount_, decimated + kCrossoverTaps - 1);
    // Crossed over into the end of the low band's history.
    float* low = lowReduced_[c].data();
    std::memmove(low, low + reduced, sizeof(float) * (kLongBlock - reduced));
    FilterBlock(decimated, reduced, crossoverTaps_.data(), kCrossoverTaps, low + kLongBlock - reduced);
    std::memmove(decimated, decimated + reduced, sizeof(float) * (kCrossoverTaps - 1));
    // Back at the full rate: the low band of the input's frames lowDelay_
    // before this hop's.
    float* back = work_.data();
    Interpolate(low + kLongBlock - reduced - kInterpolationHistory, reduced, factor_, interpolationTaps_.data(),
                resampleCount_, back);
    float* band = low_[c].data();
    ForRing(end - hop_ - lowDelay_, hop_, bandMask_, [&](int at, int offset, int length) {
        std::memcpy(band + at, back + offset, sizeof(float) * length);
    });
}

void THighQualitySeparator::ShortBlock() {
    const int n = n_;
    const std::int64_t first = time_ + hop_ - shortLead_ - n;  // the input's frame at the block's start
    float* spectra[2] = {left_.data(), right_.data()};
    const float* w = short_.window.data();
    for (int c = 0; c < 2; ++c) {
        // The high band: the input minus the low band.
        float* s = spectra[c];
        const float* input = input_[c].data();
        const float* band = low_[c].data();
        ForRing(first, n, inputMask_, [&](int at, int offset, int length) {
            for (int i = 0; i < length; ++i) s[offset + i] = input[at + i];
        });
        ForRing(first, n, bandMask_, [&](int at, int offset, int length) {
            for (int i = 0; i < length; ++i) s[offset + i] = (s[offset + i] - band[at + i]) * w[offset + i];
        });
    }
    if (leadComb_) LowBandShortSpectra();
    TakeOut(short_);
    const float scale = 1.0f / static_cast<float>(n);
    for (int c = 0; c < 2; ++c) {
        const float* s = spectra[c];
        float* removed = removed_[c].data();
        ForRing(first + latency_, n, bandMask_, [&](int at, int offset, int length) {
            for (int i = 0; i < length; ++i) removed[at + i] += s[offset + i] * (w[offset + i] * scale);
        });
    }
}

void THighQualitySeparator::LowBandShortSpectra() {
    // The short block's frames of the low band are kShortReduced samples of
    // it at the reduced rate, from this offset in its history; the window
    // is the short one at every factor_-th sample.
    const int offset = kLongBlock - (shortLead_ + n_) / factor_ + (lowDelay_ - 4 * factor_) / factor_;
    float* spectra[2] = {lowShortLeft_.data(), lowShortRight_.data()};
    for (int c = 0; c < 2; ++c) {
        float* s = spectra[c];
        const float* low = lowReduced_[c].data() + offset;
        for (int m = 0; m < kShortReduced; ++m) s[m] = low[m] * short_.window[m * factor_];
        RealFFT(s, kShortReduced / 2, 1);
        UnpackSpectrum(s, kShortReduced);
    }
}

void THighQualitySeparator::LongBlock() {
    const int n = kLongBlock;
    float* spectra[2] = {left_.data(), right_.data()};
    const float* w = long_.window.data();
    for (int c = 0; c < 2; ++c) {
        float* s = spectra[c];
        const float* low = lowReduced_[c].data();
        for (int i = 0; i < n; ++i) s[i] = low[i] * w[i];
    }
    TakeOut(long_);
    const float scale = 1.0f / static_cast<float>(n);
    for (int c = 0; c < 2; ++c) {
        const float* s = spectra[c];
        float* sum = longSum_[c].data();
        for (int i = 0; i < n; ++i) sum[i] += s[i] * (w[i] * scale);
    }
}

void THighQualitySeparator::TakeOut(TTransform& t) {
    const int n = t.n;
    for (float* s : {left_.data(), right_.data()}) {
        RealFFT(s, n / 2, 1);
        UnpackSpectrum(s, n);
    }
    SeparateSpectra(t, left_.data(), right_.data());
    for (float* s : {left_.data(), right_.data()}) {
        PackSpectrum(s, n);
        RealFFT(s, n / 2, -1);
    }
}

void THighQualitySeparator::UpdateWindows(TTransform& t) {
    const float settings[6] = {parameters_[kBassCutoff],   parameters_[kTrebleCutoff], parameters_[kCentreWidth],
                               parameters_[kCentreProfile], parameters_[kPhaseWindow],  parameters_[kPhaseProfile]};
    if (t.valid && std::memcmp(settings, t.builtSettings, sizeof settings) == 0) return;
    t.valid = true;
    std::memcpy(t.builtSettings, settings, sizeof settings);

    const float bassHz = BassCutoffFrequency(parameters_[kBassCutoff]);
    const float trebleHz = TrebleCutoffFrequency(parameters_[kTrebleCutoff]);
    const float width = parameters_[kCentreWidth];
    const float phaseWindow = PhaseWindowRadians(parameters_[kPhaseWindow]);
    const int half = t.n / 2;
    std::fill(t.centreProfile.begin(), t.centreProfile.end(), 0.0f);
    std::fill(t.phaseProfile.begin(), t.phaseProfile.end(), 0.0f);
    BuildProfileWeightsForBins(half, static_cast<float>(t.delta), parameters_[kCentreProfile],
                               parameters_[kPhaseProfile], bassHz, trebleHz, t.centreProfile.data(),
                               t.phaseProfile.data());

    // The band of the method, cutoffs excluded, as the effect has it.
    t.begin = 1;
    while (t.begin < half && !(bassHz < t.begin * t.delta)) ++t.begin;
    t.end = half - 1;
    while (t.end >= t.begin && !(t.end * t.delta < trebleHz)) --t.end;

    const float none = std::numeric_limits<float>::quiet_NaN();
    for (int k = 0; k <= half; ++k) {
        const float level = width * t.centreProfile[k];
        const float phase = phaseWindow * t.phaseProfile[k];
        t.levelScale[k] = level > 0.0f ? 1.0f / level : none;
        t.phaseScale[k] = phase > 0.0f ? 1.0f / phase : none;
    }
}

int THighQualitySeparator::LowBandTop() const {
    // Twice the crossover's frequency, in bins of the short block, within
    // the low band's short spectrum.
    return std::min(kShortReduced / 2, static_cast<int>(2.0 * kCrossoverCutoff * kShortReduced));
}

void THighQualitySeparator::ApplyLeadComb(TTransform& t, const float* left, const float* right, float balancePower,
                                          bool track) {
    // The long block follows the short one's track: nothing to do where
    // that found no pitch.
    if (!track && tracker_.PitchCount() == 0) return;
    const int half = t.n / 2;
    const auto binHz = static_cast<float>(t.delta);
    // What the first pass calls centre: the weight times the mean magnitude
    // of the two channels, up to where the tracker looks.
    const int bins = std::min(half, static_cast<int>(TLeadPitchTracker::kCombTopHz / binHz) + 4);
    float* magnitude = centreMagnitude_.data();
    float* mix = mixMagnitude_.data();
    for (int k = 0; k < bins; ++k) {
        const float l = std::sqrt(left[2 * k] * left[2 * k] + left[2 * k + 1] * left[2 * k + 1]);
        const float r = std::sqrt(right[2 * k] * right[2 * k] + right[2 * k + 1] * right[2 * k + 1]);
        mix[k] = 0.5f * (l + r);
        magnitude[k] = k >= t.begin && k <= t.end ? t.smoothed[k] * mix[k] : 0.0f;
    }
    if (track) {
        // The short block holds the high band only; the tracker looks at the
        // whole input, so below twice the crossover the low band's part of
        // the block is added back (its spectrum at the reduced rate, times
        // the factor, is the same bins') and decided on for the tracker.
        const int low = std::min({bins, LowBandTop(), t.end + 1});
        float* whole[2] = {wholeLeft_.data(), wholeRight_.data()};
        const float* high[2] = {left, right};
        const float* lowBand[2] = {lowShortLeft_.data(), lowShortRight_.data()};
        const auto factor = static_cast<float>(factor_);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 2 * low; ++i) whole[c][i] = high[c][i] + factor * lowBand[c][i];
        if (t.begin < low) {
            float* weight = wholeWeight_.data();
            std::fill(weight, weight + low + 2, 0.0f);
            fastmath::Kernels().softCentre(whole[0] + 2 * t.begin, whole[1] + 2 * t.begin, &t.levelScale[t.begin],
                                           &t.phaseScale[t.begin], low - t.begin, balancePower,
                                           &wholeRatio_[t.begin], &weight[t.begin + 1]);
            for (int k = 0; k < low; ++k) {
                const float l = std::sqrt(whole[0][2 * k] * whole[0][2 * k] + whole[0][2 * k + 1] * whole[0][2 * k + 1]);
                const float r = std::sqrt(whole[1][2 * k] * whole[1][2 * k] + whole[1][2 * k + 1] * whole[1][2 * k + 1]);
                const float w = 0.25f * weight[k] + 0.5f * weight[k + 1] + 0.25f * weight[k + 2];
                magnitude[k] = k >= t.begin ? w * 0.5f * (l + r) : 0.0f;
            }
        }
        if (tracker_.Track(magnitude, bins, binHz) == 0) return;
    }

    // The widened bins' weights, decided again with the wider windows over
    // the stretch of bins the comb reaches; the others come out as before.
    // A window w times as wide is a scale w times as small.
    float* widening = t.widening.data();
    std::fill(widening, widening + bins, 1.0f);
    tracker_.Comb(magnitude, bins, binHz, widening);
    if (&t != &short_) {
        // The comb reaches as many hertz either side of a harmonic in the
        // long block as in the short one: its reach of bins, in bins four
        // times as narrow.
        const int ratio = kLongBlock * factor_ / n_;
        const int reach = TLeadPitchTracker::kCombReach * (ratio - 1);
        float* spread = t.levelWide.data();  // scratch until the scales are made below
        std::copy(widening, widening + bins, spread);
        for (int k = 0; k < bins; ++k) {
            if (spread[k] == 1.0f) continue;
            for (int j = std::max(0, k - reach); j <= std::min(bins - 1, k + reach); ++j)
                widening[j] = std::max(widening[j], spread[k]);
        }
    }
    int first = t.begin;
    while (first <= t.end && first < bins && widening[first] == 1.0f) ++first;
    int last = std::min(t.end, bins - 1);
    while (last >= first && widening[last] == 1.0f) --last;
    if (first > last) return;
    // Only the runs of widened bins are decided again (a few bins around
    // each harmonic), and only their neighbourhoods smoothed again.
    const auto& kernels = fastmath::Kernels();
    for (int k = first; k <= last;) {
        if (widening[k] == 1.0f) {
            ++k;
            continue;
        }
        int end = k;
        while (end + 1 <= last && widening[end + 1] != 1.0f) ++end;
        for (int j = k; j <= end; ++j) {
            t.levelWide[j] = t.levelScale[j] / widening[j];
            t.phaseWide[j] = t.phaseScale[j] / widening[j];
        }
        kernels.softCentre(left + 2 * k, right + 2 * k, &t.levelWide[k], &t.phaseWide[k], end - k + 1, balancePower,
                           &t.magnitudeRatio[k], &t.weight[k + 1]);
        for (int j = std::max(t.begin, k - 1); j <= std::min(t.end, end + 1); ++j)
            t.smoothed[j] = 0.25f * t.weight[j] + 0.5f * t.weight[j + 1] + 0.25f * t.weight[j + 2];
        k = end + 1;
    }
}

void THighQualitySeparator::SeparateSpectra(TTransform& t, float* left, float* right) {
    UpdateWindows(t);
    const int half = t.n / 2;
    const int first = t.begin;
    const int last = t.end;
    const bool isolate = SwitchIsOn(parameters_[kMode]);
    std::fill(t.weight.begin(), t.weight.begin() + half + 2, 0.0f);

    if (first <= last) {
        // Scaling the right channel by 10^(B/20) makes a lead at balance B
        // (louder on the left) equal in both; only its magnitude enters the
        // decision.
        const float balance = Factor(balanceDecibels_, balanceCache_);
        const float balancePower = balance * balance;
        // The weight of each bin of the band, before smoothing, and q.
        fastmath::Kernels().softCentre(left + 2 * first, right + 2 * first, &t.levelScale[first],
                                       &t.phaseScale[first], last - first + 1, balancePower, &t.magnitudeRatio[first],
                                       &t.weight[first + 1]);
        // [1/4 1/2 1/4] across bins (weight is offset by one bin so that bin
        // k - 1 of the first bin is the zero in front).
        for (int k = first; k <= last; ++k)
            t.smoothed[k] = 0.25f * t.weight[k] + 0.5f * t.weight[k + 1] + 0.25f * t.weight[k + 2];
        if (leadComb_) ApplyLeadComb(t, left, right, balancePower, &t == &short_);
    }
    std::fill(t.smoothed.begin(), t.smoothed.begin() + first, 0.0f);
    std::fill(t.smoothed.begin() + std::max(last + 1, first), t.smoothed.begin() + half + 1, 0.0f);
    // Outside the band the weight is 0 and the ratio is not needed.
    std::fill(t.magnitudeRatio.begin(), t.magnitudeRatio.begin() + first, 1.0f);
    std::fill(t.magnitudeRatio.begin() + std::max(last + 1, first), t.magnitudeRatio.begin() + half + 1, 1.0f);

    // What is taken out, on bins 1 .. n/2 - 1; bins 0 and n/2 pass as they
    // are, so nothing of them is taken out. Bins outside the band have
    // weight 0: Remove takes nothing out of them, Isolate all.
    const float* weights = t.smoothed.data();
    const float* ratios = t.magnitudeRatio.data();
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
    for (float* s : {left, right}) {
        s[0] = 0.0f;
        s[1] = 0.0f;
        s[2 * half] = 0.0f;
        s[2 * half + 1] = 0.0f;
    }
    if (isolate) {
        // Isolate keeps w times the common part (both channels at the smaller
        // magnitude) and takes out the rest.
        apply([](float w, float q, float& fl, float& fr) {
            fl = 1.0f - w * std::min(q, 1.0f);
            fr = 1.0f - w * std::min(1.0f / q, 1.0f);
        });
    } else {
        // Remove takes w times the common part out: the louder channel keeps
        // its excess.
        apply([](float w, float q, float& fl, float& fr) {
            fl = w * (1.0f - std::max(1.0f - q, 0.0f));
            fr = w * (1.0f - std::max(1.0f - 1.0f / q, 0.0f));
        });
    }
}

}  // namespace kestrovan
