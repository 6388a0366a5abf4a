// The high-quality separation mode, for our own front ends (the command-line
// tool, the LV2 plug-in): the effect's centre-channel method with soft
// decisions, smooth windows, the lead's own balance, a comb on the lead's
// harmonics, and blocks four times as long below about 600 Hz. It takes the same
// 16 parameter values as the effect (kestrovan/parameters.h) and the same
// windows and profiles; the cepstral lifter is not part of it, and its
// values are stored and ignored. The effect library's entry points do not
// offer this mode; link the static library kestrovan_high_quality.
//
// Realtime: the constructor allocates everything (about 2.5 MB); nothing
// after it allocates, locks or makes a system call, so Process and every
// setter may run on an audio thread. Not thread-safe: set values from the
// thread that calls Process, or between its calls.
#pragma once

#include <cstdint>
#include <memory>

namespace kestrovan {

class THighQualitySeparator;

class THighQualityEffect {
public:
    THighQualityEffect();
    ~THighQualityEffect();
    THighQualityEffect(const THighQualityEffect&) = delete;
    THighQualityEffect& operator=(const THighQualityEffect&) = delete;

    // Chooses the block sizes for the rate (4096 frames up to 50000 Hz, 8192
    // up to 100000 Hz, 16384 above; four times as long below about 600 Hz:
    // kestrovan/timing.h) and clears the stream.
    void SetSampleRate(std::int32_t sampleRate);

    // One of the 16 parameter values (index 0 .. 15, value 0 .. 1, as the
    // effect's SetParameter takes them); values beyond 0 .. 1 are clamped,
    // a bad index or NaN is ignored.
    void SetParameter(int index, float value);
    float Parameter(int index) const;

    // The lead's balance in dB, positive when the lead is louder on the
    // left (as the balance estimate of kestrovan/balance.h reports it): a
    // lead at this balance is treated as centred. 0 by default; held within
    // +-20 dB.
    void SetBalanceDecibels(float decibels);
    float BalanceDecibels() const;

    // The comb on the lead's harmonics (on by default): where the lead's
    // pitch is clear, the bins of its harmonics get centre windows three
    // times as wide, which takes more of it out (Remove) or keeps more of
    // it (Isolate). Off, the mode decides as it did without it.
    void SetLeadComb(bool on);
    bool LeadComb() const;
    // The lead's pitches in Hz in the last block processed, up to Capacity
    // of them into Hz: how many there were (0 where it was unvoiced, or the
    // comb is off). For measurements and displays.
    int LeadPitches(float* hz, int capacity) const;

    // Delay of the output in frames, fixed for a rate: 16704 up to 50000 Hz,
    // 33408 up to 100000 Hz, 66816 above (the long block and the crossover's
    // filters).
    int Latency() const;
    // The same for a rate before any effect is made (kestrovan/timing.h's
    // HighQualityLatency).
    static int LatencyForRate(std::int32_t sampleRate);

    // Clears the stream; the next Latency() output frames are silence.
    void Reset();

    // Any number of frames per call, the same number out. Outputs may be the
    // inputs (in place), or else must not overlap them.
    void Process(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int frames);
    // Interleaved stereo frames, in place.
    void ProcessInterleaved(float* frames, int count);

private:
    std::unique_ptr<THighQualitySeparator> separator_;
};

}  // namespace kestrovan
