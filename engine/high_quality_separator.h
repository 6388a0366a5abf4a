// The high-quality separator: the centre-channel method of the effect with
// soft decisions, on a smooth window, with the lead's own balance. It reads
// the effect's 16 parameter values and uses the same level and phase windows
// and the same frequency profiles, and differs in four ways:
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
//
// 5. A comb on the lead's harmonics: the lead's pitch is tracked in what
//    the first pass calls centre (engine/pitch_tracker.h); where it is
//    voiced, the bins within a bin of its harmonics get level and phase
//    windows three times as wide, and their weights are decided again. A
//    wider window never lowers a weight, so the comb takes out at least what
//    the mode takes out without it.
//
// The cepstral lifter (parameter 9 and the node parameters) is not part of
// this mode: its values are stored and ignored.
//
// Streaming: Process takes any number of frames per call and gives the same
// number back, the input delayed by Latency() = N frames (exactly, with the
// method off and the gain at 0 dB, to within the rounding of the
// transforms). The first N output frames after a reset are silence.
//
// Realtime: everything is allocated in the constructor, sized for the
// largest block; SetSampleRate, the setters and Process allocate nothing,
// take no lock and make no system call. A change of a setting that moves the
// windows costs one logarithm per bin, once, at the next block. The class is
// not thread-safe: call its setters from the thread that runs Process (or
// between calls), as an LV2 host's run() does with its control ports.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/pitch_tracker.h"
#include "kestrovan/parameters.h"
#include "kestrovan/timing.h"

namespace kestrovan {

class THighQualitySeparator {
public:
    static constexpr int kMaxBlockSize = timing::kHighQualityMaxBlockSize;
    // The balance correction is held within this many dB either way.
    static constexpr float kMaxBalanceDecibels = 20.0f;

    THighQualitySeparator();
    THighQualitySeparator(const THighQualitySeparator&) = delete;
    THighQualitySeparator& operator=(const THighQualitySeparator&) = delete;

    // Sets the block size for the rate and starts afresh (as Reset). A rate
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

    // The block size N for a rate: 4096 up to 50000 Hz, 8192 up to 100000
    // Hz, 16384 above (a rate of 0 or below counts as 44100 Hz), and the
    // delay of the output at that rate (kestrovan/timing.h).
    static int BlockSizeForRate(std::int32_t sampleRate);
    static int LatencyForRate(std::int32_t sampleRate);

    // The block size N and the delay of the output, in frames.
    int BlockSize() const { return n_; }
    int Latency() const { return LatencyForRate(sampleRate_); }

    // Clears the stream: the next output starts with N frames of silence.
    void Reset();

    // Frames frames from the two input channels to the two output channels.
    // An output may be the same array as its input (in place); otherwise
    // the arrays must not overlap.
    void Process(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int frames);
    // The same on interleaved stereo frames (left, right), in place.
    void ProcessInterleaved(float* frames, int count);

    // The weights of the last block after smoothing, bins 0 .. N/2, for
    // inspection by tests.
    const float* LastWeights() const { return smoothed_.data(); }

    // The comb on the lead's harmonics: on by default; off, the mode
    // decides as it did without it.
    void SetLeadComb(bool on) { leadComb_ = on; }
    bool LeadComb() const { return leadComb_; }
    // The lead's pitches in Hz found in the last block (0 of them where it
    // was unvoiced or the comb is off).
    int LeadPitchCount() const { return leadComb_ ? tracker_.PitchCount() : 0; }
    const float* LeadPitches() const { return tracker_.Pitches(); }

private:
    // Room for the bins 0 .. N/2 of the largest block (and the one-bin
    // offset of weight_).
    static constexpr int kBinSpace = kMaxBlockSize / 2 + 8;

    // One block: window, transform, the spectral step, back, overlap-add.
    void ProcessBlock();
    void SeparateSpectra(float* left, float* right);
    // The comb's second pass over the weights of the block.
    void ApplyLeadComb(const float* left, const float* right, float balancePower);
    // Rebuilds the per-bin window scales when an input of them changed.
    void UpdateWindows();

    std::int32_t sampleRate_ = 44100;
    int n_ = timing::HighQualityBlockSize(1);
    int hop_ = 1024;
    float parameters_[kParameterCount];
    float balanceDecibels_ = 0.0f;

    // The stream: the last N input frames (the newest hop being filled), the
    // output being summed, and the finished hop being played out.
    std::vector<float> inputLeft_, inputRight_;
    std::vector<float> sumLeft_, sumRight_;
    std::vector<float> readyLeft_, readyRight_;
    std::vector<float> scratchLeft_, scratchRight_;  // ProcessInterleaved's channels
    int fill_ = 0;  // frames of the current hop taken so far

    std::vector<float> window_;  // sqrt-Hann of N, analysis and synthesis
    std::vector<float> left_, right_;  // the block's spectra, N + 2 floats

    // What the window scales were built for.
    bool windowsValid_ = false;
    int builtSize_ = 0;
    std::int32_t builtRate_ = 0;
    float builtSettings_[6] = {};
    // Bins begin_ .. end_ lie strictly between the cutoffs.
    int begin_ = 1;
    int end_ = 0;
    // Per bin: 1 / level window and 1 / phase window; NaN where a window is
    // not positive (no bin passes there).
    std::vector<float> levelScale_, phaseScale_;
    std::vector<float> centreProfile_, phaseProfile_;

    // Per-bin work arrays of the step.
    // magnitudeRatio_[k] is |R| / |L| after the balance; weight_[k + 1] is
    // the weight of bin k before smoothing, so that weight_[0] can stand for
    // the zero in front of bin 0.
    std::vector<float> magnitudeRatio_, weight_, smoothed_;

    // The comb: the tracker, the centre-weighted magnitude it reads, the
    // per-bin widening of the windows (1: as they are) and the window
    // scales it gives.
    bool leadComb_ = true;
    TLeadPitchTracker tracker_;
    std::vector<float> centreMagnitude_, mixMagnitude_, widening_, combLevelScale_, combPhaseScale_;
};

}  // namespace kestrovan
