// The last step before samples reach an output: rounding to the output's
// integer width, with TPDF dither where the input had more resolution than
// the output keeps, and holding samples at full scale where the output has
// no room above it. Every sample beyond full scale is counted, and the
// largest magnitude kept, whatever the output: a float file keeps such
// samples, but a player will clip them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrovan::tool {

class SampleStage {
public:
    // Bits: the output's integer width, or 0 for float and lossy outputs.
    // Saturate: hold samples at full scale (integer outputs always are).
    SampleStage(int bits, bool dither, bool saturate);

    // Integer outputs: Samples as integers of Bits() bits, left-aligned in
    // 32 bits (libsndfile's int interface).
    void ToIntegers(const float* samples, int* out, std::size_t count);
    // Any output: Samples in place, rounded to the output's steps (k / 2^(bits-1))
    // or held at full scale as the output needs.
    void InPlace(float* samples, std::size_t count);

    int Bits() const { return bits_; }
    std::int64_t BeyondFullScale() const { return beyond_; }
    // The largest magnitude seen, 1.0 being full scale.
    double Peak() const { return peak_; }
    bool Saturates() const { return saturate_; }

private:
    double Quantized(float x);  // in steps of the output's width
    double Dither();

    int bits_;
    bool dither_;
    bool saturate_;
    double scale_ = 1.0;
    double top_ = 0.0;
    std::int64_t beyond_ = 0;
    double peak_ = 0.0;
    std::uint64_t state_ = 0x9E3779B97F4A7C15ULL;
};

}  // namespace kestrovan::tool
