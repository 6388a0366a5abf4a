// Test signals that are the same on every build: samples in [-1, 1) from a
// fixed linear congruential sequence.
#pragma once

#include <cstdint>
#include <vector>

namespace kestrovan::test {

inline std::vector<float> RandomSamples(int count, std::uint32_t seed) {
    std::vector<float> samples(static_cast<std::size_t>(count));
    for (float& s : samples) {
        seed = seed * 1664525u + 1013904223u;
        s = static_cast<float>((seed >> 8) / 8388608.0 - 1.0);
    }
    return samples;
}

}  // namespace kestrovan::test
