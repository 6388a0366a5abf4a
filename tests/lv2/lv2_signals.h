// Test signals and measures for the plug-in tests: stereo tones and noise,
// levels, and how far an output is from the input delayed.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "support/random_samples.h"

namespace kestrovan::test {

// Left and right channels of one stream, as LV2 hosts hold them.
struct TStereoSignal {
    std::vector<float> left, right;
    std::size_t size() const { return left.size(); }
};

// A sine of Frequency at Amplitude in each channel (0 for none).
inline TStereoSignal Tones(int frames, double rate, double leftFrequency, double leftAmplitude,
                           double rightFrequency, double rightAmplitude) {
    TStereoSignal s{std::vector<float>(static_cast<std::size_t>(frames)),
                    std::vector<float>(static_cast<std::size_t>(frames))};
    constexpr double kTwoPi = 6.283185307179586;
    for (int n = 0; n < frames; ++n) {
        s.left[static_cast<std::size_t>(n)] =
            static_cast<float>(leftAmplitude * std::sin(kTwoPi * leftFrequency * n / rate));
        s.right[static_cast<std::size_t>(n)] =
            static_cast<float>(rightAmplitude * std::sin(kTwoPi * rightFrequency * n / rate));
    }
    return s;
}

// The same tone in both channels: a centred source.
inline TStereoSignal CentredTone(int frames, double rate, double frequency) {
    return Tones(frames, rate, frequency, 0.5, frequency, 0.5);
}

// One tone hard left, another hard right.
inline TStereoSignal PannedTones(int frames, double rate) { return Tones(frames, rate, 700.0, 0.5, 1300.0, 0.5); }

// Independent noise in the two channels, in [-0.5, 0.5).
inline TStereoSignal Noise(int frames, std::uint32_t seed) {
    TStereoSignal s{RandomSamples(frames, seed), RandomSamples(frames, seed + 1)};
    for (float& x : s.left) x *= 0.5f;
    for (float& x : s.right) x *= 0.5f;
    return s;
}

// The level of Frames [From, To) of a channel, in dB of full scale.
inline double LevelDb(const std::vector<float>& x, std::size_t from, std::size_t to) {
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(x[i]) * x[i];
    return 10.0 * std::log10(std::max(sum / static_cast<double>(to - from), 1e-30));
}

// The largest difference between Output and Input delayed by Delay frames,
// both channels, over the output frames from Delay on.
inline double DelayedDifference(const TStereoSignal& input, const TStereoSignal& output, std::size_t delay) {
    double worst = 0.0;
    for (std::size_t n = delay; n < output.size(); ++n) {
        worst = std::max(worst, std::fabs(static_cast<double>(output.left[n]) - input.left[n - delay]));
        worst = std::max(worst, std::fabs(static_cast<double>(output.right[n]) - input.right[n - delay]));
    }
    return worst;
}

// The delay, up to MaxDelay frames, at which Output follows Input most
// closely.
inline std::size_t BestDelay(const TStereoSignal& input, const TStereoSignal& output, std::size_t maxDelay) {
    std::size_t best = 0;
    double bestDifference = INFINITY;
    for (std::size_t d = 0; d <= maxDelay && d < output.size(); ++d) {
        // A cheap look first: a stretch of frames after the delay.
        double sum = 0.0;
        const std::size_t end = std::min(output.size(), d + 2048);
        for (std::size_t n = d; n < end; ++n) sum += std::fabs(static_cast<double>(output.left[n]) - input.left[n - d]);
        if (sum < bestDifference) {
            bestDifference = sum;
            best = d;
        }
    }
    return best;
}

inline bool AllFinite(const TStereoSignal& s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (!std::isfinite(s.left[i]) || !std::isfinite(s.right[i])) return false;
    }
    return true;
}

}  // namespace kestrovan::test
