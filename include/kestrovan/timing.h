// How the effect and the high-quality mode cut a stream into blocks, and the
// delays that follow, for every sample rate. The effect does not report its
// delay to a host, so a front end that lines its output up with its input
// (the command-line tool, the LV2 plug-ins) takes it from here; the engine
// takes its geometry from here too, so there is one source for both.
// Header-only, constant expressions, no dependency beyond the standard
// library.
//
// Rate classes. A sample rate falls into one of three classes: up to 50000
// Hz, up to 100000 Hz, and above. Each class doubles the transform of the
// one before it, so the class's rate factor (1, 2 or 4) scales every length
// below. 44100 and 48000 Hz are factor 1; 88200 and 96000 Hz factor 2;
// 176400 and 192000 Hz factor 4; exactly 50000 Hz is still factor 1 and
// exactly 100000 Hz factor 2. A rate of 0 or below is factor 1.
//
// Lengths are in frames (one sample per channel):
//
//   factor                         1       2       4
//   transform size N            4096    8192   16384
//   collecting block           4915    9830   19661   (4915.2 per factor, rounded)
//   direct delay                1280    2560    5120   (overlap minus taper)
//   buffered delay              6195   12390   24781   (block plus direct delay)
//   high-quality block          4096    8192   16384   (the short block N)
//   its long block             16384   32768   65536   (4N, for the low band)
//   its low band's rate factor     8      16      32   (the low band at 1/D of the rate)
//   its low band's lag           320     640    1280   (the band split's filters, 40 D)
//   high-quality delay         16704   33408   66816   (long block plus lag)
//
// The effect decides its stream's mode on the first call after a start or
// a stop: a call longer than the collecting block makes the stream direct
// (each call processed as it comes, the direct delay); any other makes it
// buffered (calls collected into blocks and played out one block later,
// the buffered delay). The high-quality mode has one delay: its long block
// and the lag of the low band that the long block decides on.
#pragma once

#include <cstdint>
#include <string>

namespace kestrovan::timing {

// ---- Rate classes ----------------------------------------------------------

inline constexpr int kRateClassCount = 3;
// The highest rate of each class but the last, in hertz.
inline constexpr std::int64_t kRateClassTop[kRateClassCount - 1] = {50000, 100000};
// The factor of each class.
inline constexpr int kRateFactors[kRateClassCount] = {1, 2, 4};

// The class of a sample rate, 0 to 2.
constexpr int RateClass(std::int64_t sampleRate) {
    return sampleRate > kRateClassTop[1] ? 2 : sampleRate > kRateClassTop[0] ? 1 : 0;
}
// The rate factor of a sample rate: 1, 2 or 4.
constexpr int RateFactor(std::int64_t sampleRate) { return kRateFactors[RateClass(sampleRate)]; }

// ---- The effect's blocks ----------------------------------------------------

// The transform size at factor 1 and at the largest factor.
inline constexpr std::int32_t kBaseTransformSize = 4096;
inline constexpr std::int32_t kMaxTransformSize = kBaseTransformSize * kRateFactors[kRateClassCount - 1];

// Consecutive blocks overlap by 3/8 of the transform and each block's edges
// are tapered over 1/16 of it; the engine's block engine takes these as
// fractions of N.
inline constexpr float kOverlapFraction = 0.375f;
inline constexpr float kTaperFraction = 0.0625f;

constexpr std::int32_t TransformSize(int rateFactor) { return kBaseTransformSize * rateFactor; }
constexpr std::int32_t Overlap(int rateFactor) { return TransformSize(rateFactor) * 3 / 8; }
constexpr std::int32_t Taper(int rateFactor) { return TransformSize(rateFactor) / 16; }

// The block the effect collects host calls into in a buffered stream: 1.2
// transforms, 4915.2 frames per rate factor, rounded to the nearest frame
// (the fraction is a fifth, so no tie arises). A first call longer than this
// makes the stream direct.
constexpr std::int32_t BlockLength(int rateFactor) { return (TransformSize(rateFactor) * 12 + 5) / 10; }

// The delay of a direct stream: the block processing writes out each block
// overlap minus taper frames after it takes it in.
constexpr std::int32_t DirectLatency(int rateFactor) { return Overlap(rateFactor) - Taper(rateFactor); }
// The delay of a buffered stream: one collecting block more.
constexpr std::int32_t BufferedLatency(int rateFactor) { return BlockLength(rateFactor) + DirectLatency(rateFactor); }

// ---- The high-quality mode ----------------------------------------------------

// Its block size: the effect's transform size for the same rate.
constexpr std::int32_t HighQualityBlockSize(int rateFactor) { return TransformSize(rateFactor); }
inline constexpr std::int32_t kHighQualityMaxBlockSize = HighQualityBlockSize(kRateFactors[kRateClassCount - 1]);
// Below about 600 Hz it decides on blocks four times as long, on a low band
// carried at 1/D of the rate (D = 8 per rate factor), where a long block is
// 2048 samples.
inline constexpr std::int32_t kHighQualityLongBlockReduced = 2048;
constexpr int HighQualityLowBandFactor(int rateFactor) { return 8 * rateFactor; }
constexpr std::int32_t HighQualityLongBlockSize(int rateFactor) {
    return kHighQualityLongBlockReduced * HighQualityLowBandFactor(rateFactor);
}
// The low band lags the input by its filters: decimation and interpolation
// of 8D + 1 taps (4D frames each) and a crossover of 65 taps at the reduced
// rate (32 D frames).
constexpr std::int32_t HighQualityLowBandLag(int rateFactor) { return 40 * HighQualityLowBandFactor(rateFactor); }
// The delay of its output: the long block and the low band's lag.
constexpr std::int32_t HighQualityLatency(int rateFactor) {
    return HighQualityLongBlockSize(rateFactor) + HighQualityLowBandLag(rateFactor);
}

// ---- Everything for one rate ---------------------------------------------------

struct TRateTiming {
    int rateFactor;
    std::int32_t transformSize;
    std::int32_t blockLength;
    std::int32_t directLatency;
    std::int32_t bufferedLatency;
    std::int32_t highQualityBlockSize;
    std::int32_t highQualityLatency;
};

constexpr TRateTiming ForRateFactor(int f) {
    return {f, TransformSize(f), BlockLength(f), DirectLatency(f), BufferedLatency(f), HighQualityBlockSize(f),
            HighQualityLatency(f)};
}
constexpr TRateTiming ForRate(std::int64_t sampleRate) { return ForRateFactor(RateFactor(sampleRate)); }

// The longest delay any mode has at any rate, for a host's latency port.
constexpr std::int32_t MaxLatency() {
    std::int32_t most = 0;
    for (const int f : kRateFactors) {
        const TRateTiming t = ForRateFactor(f);
        for (const std::int32_t delay : {t.directLatency, t.bufferedLatency, t.highQualityLatency})
            if (delay > most) most = delay;
    }
    return most;
}

// ---- In words ---------------------------------------------------------------

// A length at every rate class, as the help texts write it: Length(f) for
// the first class, then the others with the rate they start above, such as
// "1280 frames (2560 above 50000 Hz, 5120 above 100000 Hz)" for
// PerRateClassText(DirectLatency, " frames").
inline std::string PerRateClassText(std::int32_t (*length)(int rateFactor), const char* unit) {
    std::string text = std::to_string(length(kRateFactors[0])) + unit + " (";
    for (int c = 1; c < kRateClassCount; ++c) {
        if (c > 1) text += ", ";
        text += std::to_string(length(kRateFactors[c])) + " above " + std::to_string(kRateClassTop[c - 1]) + " Hz";
    }
    return text + ")";
}

}  // namespace kestrovan::timing
