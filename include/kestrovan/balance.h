// The lead vocal's balance in a stereo mix, and the channel scaling that
// centres it for the effect and restores the mix's balance afterwards.
//
// The effect takes out what agrees in level and phase in both channels, so a
// voice that is a little louder on one side (1.5 dB is enough) escapes it.
// The estimator looks at the components that are in phase in both channels
// and strong, and finds the level difference that most of their energy
// shares: for a mix with a lead vocal, the vocal's balance.
//
// Use (from any thread; one estimator per thread):
//
//     kestrovan::TBalanceEstimator estimator(sampleRate);
//     while (...) estimator.Add(interleavedStereo, frames);   // any sizes
//     const kestrovan::TBalanceEstimate e = estimator.Estimate();
//     if (e.voiceFound && !e.centred) {
//         const kestrovan::TBalanceGains g = kestrovan::CentringGains(e.decibels);
//         // before the effect: left *= g.left, right *= g.right
//         // after it:          left /= g.left, right /= g.right
//     }
//
// Add allocates nothing once the estimator is made (it keeps one analysis
// frame and its histogram, about 100 KB); Estimate may be called at any time
// and as often as wanted. The estimator lives in the static library
// kestrovan_balance (link it; it needs nothing beyond the standard library);
// the effect library itself does not use it.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>

namespace kestrovan {

// Within this many decibels of 0 a voice counts as centred: the effect
// treats it as centre as it is, and compensating it would cost as much as it
// could gain.
inline constexpr float kCentredWithinDecibels = 0.25f;

struct TBalanceEstimate {
    // Whether a voice-like centred component was found at all: false on
    // silence, on noise, and on mixes where nothing strong agrees in phase.
    bool voiceFound = false;
    // The lead's balance in dB, positive when the left channel is louder;
    // 0 when no voice was found.
    float decibels = 0.0f;
    // |decibels| < kCentredWithinDecibels (and a voice was found).
    bool centred = false;
    // The share of the voice band's energy (100 Hz to 8 kHz) in components
    // at that balance, 0 to 1: how clearly the voice stands out.
    float share = 0.0f;
    // Seconds of audio measured.
    double seconds = 0.0;
};

// Frequency bands for the energy figures of an analysis.
inline constexpr int kBalanceBandCount = 4;
// Lower edges in Hz of the bands; the last band reaches to half the rate.
inline constexpr float kBalanceBandEdges[kBalanceBandCount] = {0.0f, 250.0f, 2000.0f, 8000.0f};

class TBalanceEstimator {
public:
    explicit TBalanceEstimator(std::uint32_t sampleRate);
    ~TBalanceEstimator();
    TBalanceEstimator(const TBalanceEstimator&) = delete;
    TBalanceEstimator& operator=(const TBalanceEstimator&) = delete;

    // Adds Frames interleaved stereo frames (left, right) of 32-bit floats,
    // full scale 1.0. A trailing part of an analysis frame waits for the next
    // call, so the result does not depend on how the stream is cut.
    void Add(const float* interleaved, std::int64_t frames);

    TBalanceEstimate Estimate() const;

    // The energy (both channels, arbitrary but fixed scale) that the frames
    // added so far hold in band Band (0 to kBalanceBandCount - 1). Two
    // estimators at one rate give comparable figures.
    double BandEnergy(int band) const;

private:
    struct TState;
    std::unique_ptr<TState> state_;
};

// Channel factors that make a voice of balance Decibels centred: the louder
// channel is scaled down by the difference, the other keeps its level (so
// nothing new can pass full scale). Dividing by the same factors restores
// the balance. {1, 1} for 0 dB and for a value that is not finite. Inline,
// allocation-free and cheap: a wrapper's audio thread may call it.
struct TBalanceGains {
    float left = 1.0f;
    float right = 1.0f;
};
inline TBalanceGains CentringGains(float decibels) {
    TBalanceGains gains;
    if (!std::isfinite(decibels)) return gains;
    const auto down = static_cast<float>(std::pow(10.0, -std::fabs(static_cast<double>(decibels)) / 20.0));
    if (decibels > 0.0f) gains.left = down;
    else if (decibels < 0.0f) gains.right = down;
    return gains;
}

// Interleaved stereo scaled by Gains before the effect, or restored after it
// (Undo). Undone by division, not by the reciprocal, so that a sample the
// effect passes unchanged comes back within a rounding of itself. Nothing
// to do at {1, 1}. Allocation-free: an audio thread may call it.
inline void ScaleChannels(float* interleaved, std::int64_t frames, const TBalanceGains& gains, bool undo) {
    if (gains.left == 1.0f && gains.right == 1.0f) return;
    for (std::int64_t i = 0; i < frames; ++i) {
        if (undo) {
            interleaved[2 * i] /= gains.left;
            interleaved[2 * i + 1] /= gains.right;
        } else {
            interleaved[2 * i] *= gains.left;
            interleaved[2 * i + 1] *= gains.right;
        }
    }
}

}  // namespace kestrovan
