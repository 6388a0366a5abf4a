// What the validator and the thread tests share: the product module loaded
// once per program, one effect driven through its entry points as a host
// drives it, test signals and the measures the tests apply to the output.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "support/module.h"

namespace kestrovan::test {

// The product module and its entry points, loaded on first use and kept
// for the rest of the program.
inline EntryPoints& ProductApi() {
    static Module module(PRODUCT_MODULE);
    static EntryPoints api(module);
    return api;
}

// The 16 parameter values of a new effect, in slot order.
inline constexpr float kDefaults[16] = {0.0f, 0.5f, 1.0f, 0.25f, 1.0f, 0.2f, 0.6f, 0.6f,
                                        0.6f, 0.0f, 0.5f, 0.25f, 0.2f, 0.3f, 0.3f, 0.3f};

// One effect, made, formatted and started as a host does; freed with it.
class HostedEffect {
public:
    explicit HostedEffect(unsigned rate, int tag = 3, int bits = 32) : api_(ProductApi()) {
        effect_ = api_.TamselCreateEffect();
        EXPECT_NE(effect_, nullptr);
        SetFormat(rate, tag, bits);
        api_.TamselStartTransform(effect_);
    }
    ~HostedEffect() { api_.TamselFreeEffect(effect_); }
    HostedEffect(const HostedEffect&) = delete;
    HostedEffect& operator=(const HostedEffect&) = delete;

    void* handle() const { return effect_; }
    EntryPoints& api() const { return api_; }

    void SetFormat(unsigned rate, int tag = 3, int bits = 32) {
        const WaveFormatRecord format(tag, 2, rate, bits);
        api_.TamselSetInputFormat(effect_, format.data());
    }
    void Set(int index, float value) { api_.TamselSetParameter(effect_, index, value); }
    void Set(const float (&values)[16]) {
        for (int i = 0; i < 16; ++i) Set(i, values[i]);
    }
    float Get(int index) const { return api_.TamselGetParameter(effect_, index); }

    // Interleaved stereo floats through calls of Length frames (the last
    // call takes what is left), in place.
    void Run(std::vector<float>& samples, int length) {
        const std::size_t frames = samples.size() / 2;
        for (std::size_t at = 0; at < frames;) {
            const auto n = static_cast<std::int32_t>(std::min<std::size_t>(static_cast<std::size_t>(length), frames - at));
            EXPECT_EQ(api_.TamselTransformInPlace(effect_, samples.data() + 2 * at, n), 0);
            at += static_cast<std::size_t>(n);
        }
    }

private:
    EntryPoints& api_;
    void* effect_ = nullptr;
};

// Uniform noise in [-Level, Level), interleaved stereo, the same on every build.
inline std::vector<float> NoiseFrames(std::size_t frames, std::uint32_t seed, float level = 0.5f) {
    std::vector<float> samples(2 * frames);
    for (float& s : samples) {
        seed = seed * 1664525u + 1013904223u;
        s = level * static_cast<float>(static_cast<double>(seed >> 8) / 8388608.0 - 1.0);
    }
    return samples;
}

// A voice-like test signal: a 200 Hz tone rich in harmonics (a band-limited
// sawtooth) in the centre, over quieter noise that differs between the
// channels. The lifter finds its pitch, so its nodes act.
inline std::vector<float> VoiceOverNoise(std::size_t frames, unsigned rate, std::uint32_t seed) {
    std::vector<float> samples = NoiseFrames(frames, seed, 0.05f);
    const double pi = 3.14159265358979323846;
    const int harmonics = static_cast<int>(rate / 2 / 200) - 1;
    for (std::size_t j = 0; j < frames; ++j) {
        double voice = 0.0;
        for (int h = 1; h <= std::min(harmonics, 40); ++h) voice += std::sin(2.0 * pi * 200.0 * h * static_cast<double>(j) / rate) / h;
        samples[2 * j] += static_cast<float>(0.2 * voice);
        samples[2 * j + 1] += static_cast<float>(0.2 * voice);
    }
    return samples;
}

// Root mean square of the interleaved samples of frames First .. Last - 1.
inline double Rms(const std::vector<float>& samples, std::size_t first, std::size_t last) {
    double sum = 0.0;
    for (std::size_t i = 2 * first; i < 2 * last; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(2 * (last - first)));
}

inline double Decibels(double ratio) { return 20.0 * std::log10(ratio); }

// The first sample that is not finite, or -1.
inline long FirstNonFinite(const std::vector<float>& samples) {
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (!std::isfinite(samples[i])) return static_cast<long>(i);
    }
    return -1;
}

// The first subnormal sample from frame First on, or -1.
inline long FirstSubnormal(const std::vector<float>& samples, std::size_t first) {
    for (std::size_t i = 2 * first; i < samples.size(); ++i) {
        if (std::fpclassify(samples[i]) == FP_SUBNORMAL) return static_cast<long>(i);
    }
    return -1;
}

}  // namespace kestrovan::test
