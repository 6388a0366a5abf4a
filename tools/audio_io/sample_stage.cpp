#include "tools/audio_io/sample_stage.h"

#include <cmath>

namespace kestrovan::tool {

SampleStage::SampleStage(int bits, bool dither, bool saturate)
    : bits_(bits), dither_(dither && bits > 0), saturate_(saturate || bits > 0) {
    if (bits_ > 0) {
        scale_ = std::ldexp(1.0, bits_ - 1);
        top_ = scale_ - 1.0;
    }
}

// Triangular dither of one step peak: the sum of two uniform values, from
// a xorshift generator (fast, and the same sequence on every run).
double SampleStage::Dither() {
    auto next = [this] {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<double>(state_ >> 11) * 0x1.0p-53;
    };
    return next() - next();
}

double SampleStage::Quantized(float sample) {
    const double x = std::isnan(sample) ? 0.0 : static_cast<double>(sample);
    const double magnitude = std::fabs(x);
    if (magnitude > peak_) peak_ = magnitude;
    if (bits_ == 0) {
        if (magnitude > 1.0) {
            ++beyond_;
            if (saturate_) return x > 0 ? 1.0 : -1.0;
        }
        return x;
    }
    // Rounded to nearest with ties to even, so that a sample read from an
    // integer file of this width and written back unchanged comes out as
    // the same integer.
    double q = std::nearbyint(x * scale_ + (dither_ ? Dither() : 0.0));
    if (magnitude > 1.0 || q > top_ || q < -scale_) {
        // Counted as beyond full scale only when the sample was; dither
        // pushing a sample at the top by one step is held silently.
        if (magnitude > 1.0 || (!dither_ && q > top_)) ++beyond_;
        q = q > 0 ? top_ : -scale_;
    }
    return q;
}

void SampleStage::ToIntegers(const float* samples, int* out, std::size_t count) {
    const double step = std::ldexp(1.0, 32 - bits_);
    for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<int>(Quantized(samples[i]) * step);
}

void SampleStage::InPlace(float* samples, std::size_t count) {
    if (bits_ == 0) {
        for (std::size_t i = 0; i < count; ++i) samples[i] = static_cast<float>(Quantized(samples[i]));
        return;
    }
    const double unit = 1.0 / scale_;
    for (std::size_t i = 0; i < count; ++i) samples[i] = static_cast<float>(Quantized(samples[i]) * unit);
}

}  // namespace kestrovan::tool
