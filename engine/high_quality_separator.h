// The high-quality separator: the centre-channel method of the effect with
// soft decisions, on smooth windows, with the lead's own balance, and a long
// window for the bass. It reads the effect's 16 parameter values and uses the
// same level and phase windows and the same frequency profiles, and differs
// in five ways:
//
// 1. Soft decisions. Each bin gets a weight w, the product of a level term
//    and a phase term, each 1 at a perfect match and falling as a raised
//    cosine to 0 at twice its window. Remove takes w times the common part
//    out, X (1 - w (1 - g)); Isolate keeps w times it, X w g, where g is the
//    effect's gain of the bin (the louder channel keeps its excess, the
//    quieter one goes; or both end at the smaller magnitude).
// 2. The phase distance is wrapped by 2 pi (the angle of L conj(R), 0 to pi),
//    and the weight is smoothed across neighbouring bins with [1/4 1/2 1/4].
// 3. The lead's own balance: a lead that is B dB louder on the left than on
//    the right is treated as centred; the right channel is scaled by
//    10^(B/20) before the decision and back after (on the spectra this
//    reduces to scaling the right channel's magnitude in the decision only).
// 4. Square-root Hann analysis and synthesis windows at 75% overlap: blocks
//    of N = 4096 samples up to 50000 Hz, 8192 up to 100000 Hz and 16384
//    above (as the effect scales its blocks), a hop of N/4.
// 5. Below about 600 Hz (at 44.1 kHz; 0.0136 of the rate) the decisions are
//    made on blocks four times as long, 4N, whose bins are four times as
//    narrow: a bass note and a low lead note that share a bin of N fall
//    into different bins of 4N. The input is split by a linear-phase
//    crossover: the low band is the input low-passed at 1/D of the rate (D =
//    N/512: 8 at 44.1 kHz), where a block of 4N samples is one of 2048; the
//    high band is the delayed input minus the low band, so that the two add
//    up to the delayed input exactly. The long transform separates the low
//    band, the short one the high band; what each takes out (the low band's
//    brought back to the full rate by the same interpolation that made the
//    low band) is subtracted from the delayed input. What no transform
//    takes out therefore passes exactly, whatever the crossover.
// 6. A comb on the lead's harmonics: the lead's pitch is tracked in what
//    the first pass of the short block calls centre (engine/pitch_tracker.h);
//    where it is voiced, the bins near its harmonics get level and phase
//    windows several times as wide, in the short block and in the long
//    block of the same moment (as many hertz either side of a harmonic in
//    both), and their weights are decided again. A wider
//    window never lowers a weight, so the comb takes out at least what the
//    mode takes out without it.
//
// The cepstral lifter (parameter 9 and the node parameters) is not part of
// this mode: its values are stored and ignored.
//
// Streaming: Process takes any number of frames per call and gives the same
// number back, delayed by Latency() frames: 4N + (the delays of the
// decimation, crossover and interpolation filters) = 16704 frames at up to
// 50000 Hz, twice and four times that above. With the method off (or
// nothing to take out) the output is the input so delayed, times the gain,
// exactly. The first Latency() output frames after a reset are silence.
//
// Any finite input gives a finite output: samples are held within +-1e12
// (240 dB above full scale, where the transforms' sums cannot overflow), and
// samples that are not numbers count as silence.
//
// Realtime: everything is allocated in the constructor, sized for the
// largest rate class (about 2.5 MB); SetSampleRate, the setters and Process
// allocate nothing, take no lock and make no system call. A change of a
// setting that moves the windows costs one logarithm per bin, once, at the
// next block. The class is not thread-safe: call its setters from the thread
// that runs Process (or between calls), as an LV2 host's run() does with its
// control ports.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/pitch_tracker.h"
#include "kestrovan/parameters.h"
#include "kestrovan/timing.h"

namespace kestrovan {

class THighQualitySeparator {
public:
    // The short block at the highest rate class.
    static constexpr int kMaxBlockSize = timing::kHighQualityMaxBlockSize;
    // The long block's length at the reduced rate of the low band, in every
    // rate class.
    static constexpr int kLongBlock = timing::kHighQualityLongBlockReduced;
    // A short block's length at the reduced rate.
    static constexpr int kShortReduced = kLongBlock / 4;
    // The balance correction is held within this many dB either way.
    static constexpr float kMaxBalanceDecibels = 20.0f;
    // Input samples are held within +-kInputLimit.
    static constexpr float kInputLimit = 1e12f;

    THighQualitySeparator();
    THighQualitySeparator(const THighQualitySeparator&) = delete;
    THighQualitySeparator& operator=(const THighQualitySeparator&) = delete;

    // Sets the block sizes for the rate and starts afresh (as Reset). A rate
    // of 0 or below counts as 44100 Hz.
    void SetSampleRate(std::int32_t sampleRate);
    std::int32_t SampleRate() const { return sampleRate_; }

    // Stores one of the 16 parameter values, clamped to 0 .. 1; an index
    // outside 0 .. 15 or a value that is not a number is ignored.
    void SetParameter(int index, float value);
    float Parameter(int index) const;

    // The lead's balance in dB (positive: louder on the left), clamped to
    // +-kMaxBalanceDecibels; not a number is ignored. 0 is the centre.
    void SetBalanceDecibels(float decibels);
    float BalanceDecibels() const { return balanceDecibels_; }

    // The short block size N for a rate: 4096 up to 50000 Hz, 8192 up to
    // 100000 Hz, 16384 above (a rate of 0 or below counts as 44100 Hz). The
    // long block is 4N.
    static int BlockSizeForRate(std::int32_t sampleRate);
    // The delay of the output for a rate: 16704 frames up to 50000 Hz, 33408
    // up to 100000 Hz, 66816 above.
    static int LatencyForRate(std::int32_t sampleRate);

    // The short block size N and the delay of the output, in frames.
    int BlockSize() const { return n_; }
    int Latency() const { return latency_; }

    // Clears the stream: the next output starts with Latency() frames of
    // silence.
    void Reset();

    // Frames frames from the two input channels to the two output channels.
    // An output may be the same array as its input (in place); otherwise
    // the arrays must not overlap.
    void Process(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int frames);
    // The same on interleaved stereo frames (left, right), in place.
    void ProcessInterleaved(float* frames, int count);

    // The weights of the last short block after smoothing, bins 0 .. N/2,
    // and of the last long block, bins 0 .. kLongBlock / 2, for inspection
    // by tests.
    const float* LastWeights() const { return short_.smoothed.data(); }
    const float* LastLongWeights() const { return long_.smoothed.data(); }

    // The comb on the lead's harmonics: on by default; off, the mode
    // decides as it did without it.
    void SetLeadComb(bool on) { leadComb_ = on; }
    bool LeadComb() const { return leadComb_; }
    // The lead's pitches in Hz found in the last short block (0 of them where
    // it was unvoiced or the comb is off).
    int LeadPitchCount() const { return leadComb_ ? tracker_.PitchCount() : 0; }
    const float* LeadPitches() const { return tracker_.Pitches(); }

private:
    // One of the two transforms: its window, the per-bin window scales built
    // from the settings, and the per-bin work of its decisions.
    struct TTransform {
        explicit TTransform(int maxSize);
        int n = 0;             // block length, in the samples it runs on
        long double delta = 0;  // Hz per bin
        std::vector<float> window;  // sqrt-Hann of n, analysis and synthesis
        // What the window scales were built for.
        bool valid = false;
        float builtSettings[6] = {};
        // Bins begin .. end lie strictly between the cutoffs.
        int begin = 1;
        int end = 0;
        // Per bin: 1 / level window and 1 / phase window; NaN where a window
        // is not positive (no bin passes there).
        std::vector<float> levelScale, phaseScale;
        std::vector<float> centreProfile, phaseProfile;
        // The per-bin widening of the level and phase windows for a block:
        // bin k's windows widening[k] times as wide as the settings make them
        // (1 leaves them as they are), and the scales that gives. The comb
        // fills it (ApplyLeadComb); any other per-bin widening belongs there.
        std::vector<float> widening, levelWide, phaseWide;
        // magnitudeRatio[k] is |R| / |L| after the balance; weight[k + 1] is
        // the weight of bin k before smoothing, so that weight[0] can stand
        // for the zero in front of bin 0.
        std::vector<float> magnitudeRatio, weight, smoothed;
    };

    // The work at the end of each hop of the short block.
    void ProcessHop();
    // The low band of the hop just taken in: decimated, crossed over, and
    // brought back to the full rate into the low band's history.
    void SplitHop(int channel);
    void ShortBlock();
    void LongBlock();
    // The windowed blocks in left_ and right_ (t.n samples each) become what
    // the method takes out of them: transformed, separated and back.
    void TakeOut(TTransform& t);
    // Turns the spectra of a block (unpacked) into what the method takes
    // out of them.
    void SeparateSpectra(TTransform& t, float* left, float* right);
    // The comb's second pass over a block's weights: Track finds the lead's
    // pitches in this block first (the short block does; the long block of
    // the same moment uses them).
    void ApplyLeadComb(TTransform& t, const float* left, const float* right, float balancePower, bool track);
    // The short block's frames of the low band, transformed at the reduced
    // rate into lowShortLeft_ and lowShortRight_ (unpacked), for the tracker.
    void LowBandShortSpectra();
    // The short block's bins up to which the tracker adds the low band back.
    int LowBandTop() const;
    // Rebuilds a transform's per-bin window scales when an input of them
    // changed.
    void UpdateWindows(TTransform& t);

    // A level in dB as a factor, worked out again only when it changes.
    struct TFactorCache {
        float decibels = 0.0f;
        float factor = 1.0f;
    };
    static float Factor(float decibels, TFactorCache& cache);
    TFactorCache gainCache_, balanceCache_;

    std::int32_t sampleRate_ = 44100;
    float parameters_[kParameterCount];
    float balanceDecibels_ = 0.0f;

    // The stream's geometry for the rate class r = 1, 2 or 4.
    int n_ = 4096;           // short block, 4096 r
    int hop_ = 1024;         // its hop, N/4, also the hop of the whole stream
    int factor_ = 8;         // the low band's rate is 1/factor of the rate, 8 r
    int resampleCount_ = 65;  // taps of the decimation and interpolation filters, 8 factor + 1
    int latency_ = 16704;
    int shortLead_ = 0;      // frames between the newest input and a short block's end
    int shortLag_ = 0;       // frames between a short block's end and its output
    int inputMask_ = 0;      // the input's ring holds inputMask_ + 1 frames
    int bandMask_ = 0;       // the low band's and the removed part's, bandMask_ + 1
    std::int64_t time_ = 0;  // the stream's frame at the start of the hop being taken in
    int fill_ = 0;           // frames of that hop taken so far
    int longPending_ = 0;    // long blocks whose output is still being summed

    TTransform short_;
    TTransform long_;
    // The decimation filter (taps summing to 1), the interpolation filter
    // (the same times factor_) and the crossover's low-pass at the reduced
    // rate.
    std::vector<float> decimationTaps_, interpolationTaps_, crossoverTaps_;
    int lowDelay_ = 320;  // frames by which the low band lags the input

    // Per channel, indexed by the stream's frame modulo the ring's length:
    // the input; the low band, at the frame of the input it stands for; and
    // what the method takes out, at the frame it is taken out of the output.
    std::vector<float> input_[2], low_[2], removed_[2];
    // Per channel, at the reduced rate: the decimated input (the crossover's
    // history first), the low band (the last long block's worth), and what
    // the long blocks take out (being summed; and the interpolation's
    // history in front of the finished hop).
    std::vector<float> decimated_[2], lowReduced_[2], longSum_[2], longOut_[2];
    std::vector<float> ready_[2];  // the finished output hop being played out
    std::vector<float> scratchLeft_, scratchRight_;  // ProcessInterleaved's channels
    std::vector<float> work_;                       // the filters' scratch

    std::vector<float> left_, right_;  // a block's spectra, N + 2 floats

    // The comb: the tracker, and the centre-weighted and the mean magnitude
    // of a block it reads.
    bool leadComb_ = true;
    TLeadPitchTracker tracker_;
    std::vector<float> centreMagnitude_, mixMagnitude_;
    // The low band's short spectra, the whole input's (high band plus low
    // band) below LowBandTop(), and its first-pass decisions there.
    std::vector<float> lowShortLeft_, lowShortRight_, wholeLeft_, wholeRight_, wholeRatio_, wholeWeight_;
};

}  // namespace kestrovan
