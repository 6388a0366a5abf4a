// The test mix of the effect's tests and benchmarks: a centred voice (220 Hz
// and seven harmonics) over noise that is twice as loud on the left, as
// interleaved stereo frames. The noise is a fixed linear congruential
// sequence, so the mix is the same on every build.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrovan::test {

inline std::vector<float> TestMix(std::size_t frames, unsigned rate) {
    std::uint32_t seed = 12345u;
    auto noise = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<double>(seed >> 8) / 8388608.0 - 1.0) * 0.1f;
    };
    std::vector<float> mix(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        double voice = 0.0;
        for (int h = 1; h <= 8; ++h) voice += 0.2 / h * std::sin(2.0 * 3.14159265358979 * 220.0 * h * t);
        mix[2 * i] = static_cast<float>(voice) + noise();
        mix[2 * i + 1] = static_cast<float>(voice) + 0.5f * noise();
    }
    return mix;
}

}  // namespace kestrovan::test
