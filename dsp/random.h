// Uniform pseudo-random numbers in [0, 1): the spectral step's floor under
// silent bins. One generator per effect object, so effects on different
// threads share nothing; the same sequence on every build.
#pragma once

#include <cstdint>

namespace kestrovan {

class TRandom {
public:
    float Next() {
        // xorshift32; the top 24 bits make a float in [0, 1) exactly.
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<float>(state_ >> 8) * (1.0f / 16777216.0f);
    }

private:
    std::uint32_t state_ = 0x2545F491u;
};

}  // namespace kestrovan
