// The balance estimate of include/kestrovan/balance.h.
//
// Each analysis frame (Hann window, half overlap, about 93 ms at 44.1 kHz)
// is transformed in both channels. In the voice band, a bin is kept when it
// is strong (within 30 dB of the frame's strongest bin) and in phase (the
// two components within about 5.7 degrees of each other); its level
// difference goes into a histogram weighted by its power. A lead vocal,
// being the same signal in both channels at one level ratio, piles up at one
// place; wide stereo (reverb, doubled parts) is rarely in phase and spreads
// out; panned instruments make smaller piles elsewhere. The estimate is the
// highest pile near the centre, refined by the weighted mean around it.
//
// A strong centred bass and kick drum pile up at the centre as well, and
// by power they outweigh a lead a little off it, the more so as a room
// spreads the lead's level differences out while the bass's stay exact. So
// the lead's pitch is tracked in the in-phase part of each frame (the
// tracker of the high-quality mode's comb), and the level difference of its
// harmonics above 200 Hz together, one per pitch and frame weighted by
// their power, fills a histogram of its own (a pitch below 100 Hz is taken
// for the bass's and left out). Where that holds at least a
// twentieth of what the first one holds, the estimate comes from it: its
// highest pile, smoothed over 1 dB either way, then the weighted mean within
// 1.5 dB moved to until it settles; if that pile holds less than half of
// its weight (no lead: the series found are this instrument and that), the
// first histogram decides as before. The share is still that of the whole
// voice band's energy at the estimate, as the tool's safeguards read it.
#include "kestrovan/balance.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "dsp/fft.h"
#include "engine/pitch_tracker.h"
#include "kestrovan/timing.h"

namespace kestrovan {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The histogram of level differences: -12 to +12 dB in steps of 0.02 dB.
constexpr double kHistogramRange = 12.0;
constexpr double kHistogramStep = 0.02;
constexpr int kHistogramSize = static_cast<int>(2 * kHistogramRange / kHistogramStep) + 1;

// The voice band and the tests a bin must pass.
constexpr double kVoiceLow = 100.0;
constexpr double kVoiceHigh = 8000.0;
constexpr double kStrongBelowPeak = 1e-3;  // -30 dB
constexpr double kInPhaseCosine = 0.995;   // about 5.7 degrees

// The estimate: where the pile is looked for, how it is smoothed and how
// wide a part of it is averaged and counted.
constexpr double kSearchRange = 10.0;
constexpr double kSmoothHalfWidth = 0.25;
constexpr double kMeanHalfWidth = 0.5;
constexpr double kShareHalfWidth = 1.0;
// The least share of the voice band's energy at the pile for it to count as
// a voice. Independent noise in the two channels puts well under 1% there;
// a mix with a lead vocal puts a fifth or more.
constexpr double kVoiceShare = 0.04;
// The tracker voices only clear series here: a frame it is unsure of adds
// more doubt than evidence to a balance.
constexpr float kTrackerStrictness = 1.5f;
// The lead's harmonics count from here up: the bass's stay below.
constexpr double kHarmonicLow = 200.0;
// The harmonic histogram decides where it holds at least this share of the
// in-phase histogram's weight.
constexpr double kHarmonicWeight = 0.05;
constexpr double kHarmonicSmoothHalfWidth = 1.0;
constexpr double kHarmonicMeanHalfWidth = 1.5;
constexpr int kMeanShiftSteps = 8;
// The share of the harmonic histogram's weight its pile must hold.
constexpr double kHarmonicAgreement = 0.5;

int FrameSizeForRate(std::uint32_t rate) {
    // The effect's own block sizes: about 10.8 Hz per bin at every rate.
    return timing::TransformSize(timing::RateFactor(rate));
}

}  // namespace

struct TBalanceEstimator::TState {
    double rate = 0.0;
    int size = 0;  // N, the analysis frame
    std::vector<float> window;
    std::vector<float> left, right;  // the frame being filled, N samples each
    int filled = 0;
    std::vector<float> spectrumLeft, spectrumRight;  // N + 2 floats each
    std::vector<double> histogram;
    std::vector<double> harmonicHistogram;  // the same for the lead's harmonics alone
    std::vector<float> inPhase;             // a frame's in-phase magnitude, for the tracker
    std::vector<float> comb;                // the tracker's comb over the frame's bins
    std::unique_ptr<TLeadPitchTracker> tracker;
    double voiceBandEnergy = 0.0;
    double bandEnergy[kBalanceBandCount] = {};
    std::int64_t frames = 0;

    void AnalyseFrame();
};

TBalanceEstimator::TBalanceEstimator(std::uint32_t sampleRate) : state_(new TState) {
    TState& s = *state_;
    s.rate = std::max<std::uint32_t>(sampleRate, 1);
    s.size = FrameSizeForRate(sampleRate);
    const auto n = static_cast<std::size_t>(s.size);
    s.window.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        s.window[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / s.size));
    s.left.assign(n, 0.0f);
    s.right.assign(n, 0.0f);
    s.spectrumLeft.assign(n + 2, 0.0f);
    s.spectrumRight.assign(n + 2, 0.0f);
    s.histogram.assign(kHistogramSize, 0.0);
    s.harmonicHistogram.assign(kHistogramSize, 0.0);
    s.inPhase.assign(n / 2 + 1, 0.0f);
    s.comb.assign(n / 2 + 1, 1.0f);
    s.tracker = std::make_unique<TLeadPitchTracker>(s.size / 2 + 1, kTrackerStrictness);
}

TBalanceEstimator::~TBalanceEstimator() = default;

void TBalanceEstimator::Add(const float* interleaved, std::int64_t frames) {
    if (interleaved == nullptr || frames <= 0) return;
    TState& s = *state_;
    s.frames += frames;
    const int hop = s.size / 2;
    for (std::int64_t i = 0; i < frames; ++i) {
        s.left[static_cast<std::size_t>(s.filled)] = interleaved[2 * i];
        s.right[static_cast<std::size_t>(s.filled)] = interleaved[2 * i + 1];
        if (++s.filled == s.size) {
            s.AnalyseFrame();
            // Keep the second half as the first half of the next frame.
            std::copy(s.left.begin() + hop, s.left.end(), s.left.begin());
            std::copy(s.right.begin() + hop, s.right.end(), s.right.begin());
            s.filled = hop;
        }
    }
}

void TBalanceEstimator::TState::AnalyseFrame() {
    const auto n = static_cast<std::size_t>(size);
    for (std::size_t i = 0; i < n; ++i) {
        spectrumLeft[i] = left[i] * window[i];
        spectrumRight[i] = right[i] * window[i];
    }
    RealFFT(spectrumLeft.data(), size / 2, 1);
    RealFFT(spectrumRight.data(), size / 2, 1);

    const double binWidth = rate / size;
    const int last = size / 2 - 1;  // bins 1 .. N/2 - 1 in the packed layout
    auto power = [&](const std::vector<float>& x, int k) {
        const double re = x[static_cast<std::size_t>(2 * k)], im = x[static_cast<std::size_t>(2 * k + 1)];
        return re * re + im * im;
    };

    int band = 0;
    for (int k = 1; k <= last; ++k) {
        const double f = k * binWidth;
        while (band + 1 < kBalanceBandCount && f >= kBalanceBandEdges[band + 1]) ++band;
        bandEnergy[band] += power(spectrumLeft, k) + power(spectrumRight, k);
    }

    const int low = std::max(1, static_cast<int>(std::ceil(kVoiceLow / binWidth)));
    const int high = std::min(last, static_cast<int>(std::floor(kVoiceHigh / binWidth)));
    double peak = 0.0;
    for (int k = low; k <= high; ++k) peak = std::max(peak, power(spectrumLeft, k) + power(spectrumRight, k));
    // Below about -120 dBFS nothing counts, so that silence stays silence.
    const double floor = std::pow(size * 1e-6, 2.0);
    const double threshold = std::max(peak * kStrongBelowPeak, floor);
    std::fill(inPhase.begin(), inPhase.end(), 0.0f);
    for (int k = low; k <= high; ++k) {
        const double pl = power(spectrumLeft, k), pr = power(spectrumRight, k);
        const double p = pl + pr;
        if (p <= floor) continue;
        voiceBandEnergy += p;
        if (p < threshold || pl <= 0.0 || pr <= 0.0) continue;
        const auto i = static_cast<std::size_t>(2 * k);
        const double cross = static_cast<double>(spectrumLeft[i]) * spectrumRight[i] +
                             static_cast<double>(spectrumLeft[i + 1]) * spectrumRight[i + 1];
        if (cross <= kInPhaseCosine * std::sqrt(pl * pr)) continue;
        const double difference = 10.0 * std::log10(pl / pr);
        if (!(std::fabs(difference) < kHistogramRange)) continue;
        const auto slot = static_cast<std::size_t>(std::lround((difference + kHistogramRange) / kHistogramStep));
        histogram[slot] += p;
        inPhase[static_cast<std::size_t>(k)] = static_cast<float>(std::sqrt(p));
    }

    // The lead's harmonics among the in-phase bins: for each pitch found in
    // the voice band, one level difference over its harmonics together (the
    // sum evens out what a room does to each of them), weighted by their
    // power. A pitch below the voice band is the bass's.
    const auto bins = static_cast<int>(inPhase.size());
    const auto hz = static_cast<float>(binWidth);
    const int found = tracker->Track(inPhase.data(), bins, hz);
    const int first = std::max(low, static_cast<int>(std::ceil(kHarmonicLow / binWidth)));
    for (int pitch = 0; pitch < found; ++pitch) {
        if (!(tracker->Pitches()[pitch] >= kVoiceLow)) continue;
        std::fill(comb.begin(), comb.end(), 1.0f);
        tracker->Comb(inPhase.data(), bins, hz, comb.data(), pitch);
        double leftSum = 0.0, rightSum = 0.0;
        for (int k = first; k <= high && k < bins; ++k) {
            const auto i = static_cast<std::size_t>(k);
            if (comb[i] == 1.0f || inPhase[i] == 0.0f) continue;
            leftSum += power(spectrumLeft, k);
            rightSum += power(spectrumRight, k);
        }
        if (!(leftSum > 0.0 && rightSum > 0.0)) continue;
        const double difference = 10.0 * std::log10(leftSum / rightSum);
        if (!(std::fabs(difference) < kHistogramRange)) continue;
        const auto slot = static_cast<std::size_t>(std::lround((difference + kHistogramRange) / kHistogramStep));
        harmonicHistogram[slot] += leftSum + rightSum;
    }
}

TBalanceEstimate TBalanceEstimator::Estimate() const {
    const TState& s = *state_;
    TBalanceEstimate estimate;
    estimate.seconds = static_cast<double>(s.frames) / s.rate;
    if (!(s.voiceBandEnergy > 0.0)) return estimate;

    auto decibelsAt = [](int slot) { return slot * kHistogramStep - kHistogramRange; };
    auto sumIn = [&](const std::vector<double>& histogram, int centre, double halfWidth, double* weightedDecibels) {
        const int reach = static_cast<int>(std::lround(halfWidth / kHistogramStep));
        double sum = 0.0, moment = 0.0;
        for (int j = std::max(0, centre - reach); j <= std::min(kHistogramSize - 1, centre + reach); ++j) {
            sum += histogram[static_cast<std::size_t>(j)];
            moment += histogram[static_cast<std::size_t>(j)] * decibelsAt(j);
        }
        if (weightedDecibels != nullptr) *weightedDecibels = sum > 0.0 ? moment / sum : decibelsAt(centre);
        return sum;
    };
    // The highest pile of Histogram within the search range (smoothed over
    // SmoothHalfWidth either way), refined by the weighted mean around it;
    // for the harmonic histogram, the mean within 1.5 dB moved to until it
    // settles. Ties go to the slot nearer the centre.
    const int searchReach = static_cast<int>(std::lround(kSearchRange / kHistogramStep));
    const int middle = kHistogramSize / 2;
    auto slotOf = [](double decibels) { return static_cast<int>(std::lround((decibels + kHistogramRange) / kHistogramStep)); };
    auto locate = [&](const std::vector<double>& histogram, bool harmonic) {
        const double smooth = harmonic ? kHarmonicSmoothHalfWidth : kSmoothHalfWidth;
        int best = middle;
        double bestSum = -1.0;
        for (int slot = middle - searchReach; slot <= middle + searchReach; ++slot) {
            const double sum = sumIn(histogram, slot, smooth, nullptr);
            if (sum > bestSum || (sum == bestSum && std::abs(slot - middle) < std::abs(best - middle))) {
                bestSum = sum;
                best = slot;
            }
        }
        double mean = 0.0;
        sumIn(histogram, best, kMeanHalfWidth, &mean);
        for (int step = 0; harmonic && step < kMeanShiftSteps; ++step) {
            double next = mean;
            sumIn(histogram, slotOf(mean), kHarmonicMeanHalfWidth, &next);
            const bool settled = std::fabs(next - mean) < 0.5 * kHistogramStep;
            mean = next;
            if (settled) break;
        }
        return mean;
    };

    double inPhaseTotal = 0.0, harmonicTotal = 0.0;
    for (double h : s.histogram) inPhaseTotal += h;
    for (double h : s.harmonicHistogram) harmonicTotal += h;
    double mean = 0.0;
    bool byHarmonics = harmonicTotal > 0.0 && harmonicTotal >= kHarmonicWeight * inPhaseTotal;
    if (byHarmonics) {
        mean = locate(s.harmonicHistogram, true);
        // A lead's frames agree; without one, the harmonic series found (an
        // instrument here, the bass there) scatter, and the first histogram
        // decides after all.
        byHarmonics = sumIn(s.harmonicHistogram, slotOf(mean), kHarmonicMeanHalfWidth, nullptr) >=
                      kHarmonicAgreement * harmonicTotal;
    }
    if (!byHarmonics) mean = locate(s.histogram, false);
    const int best = slotOf(mean);
    const double share = sumIn(s.histogram, best, kShareHalfWidth, nullptr) / s.voiceBandEnergy;
    estimate.share = static_cast<float>(std::min(1.0, share));
    if (share < kVoiceShare) return estimate;
    estimate.voiceFound = true;
    estimate.decibels = static_cast<float>(mean);
    estimate.centred = std::fabs(estimate.decibels) < kCentredWithinDecibels;
    return estimate;
}

double TBalanceEstimator::BandEnergy(int band) const {
    if (band < 0 || band >= kBalanceBandCount) return 0.0;
    return state_->bandEnergy[band];
}

}  // namespace kestrovan
