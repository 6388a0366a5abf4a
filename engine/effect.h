// The effect: TKestrovan, its parameter model, the streaming transform, the
// block processing and the spectral step with its two methods; and the pitch
// and note-name functions that the lifter and the editor share.
//
// The class is split over several files by concern:
//   effect.cpp         construction, parameters, derived settings, registration
//   streaming.cpp      TransformInPlace and ProcessBuffer
//   spectral.cpp       ProcessSpectra: the centre-channel method and the order
//                      of the stages
//   profiles.cpp       the frequency profiles and the per-bin helpers
//   lifter.cpp         the cepstral lifter stage
//   fast_math.*        the vectorised per-bin kernels of the spectral step
//   editor_link.cpp    the way between the effect and its editor form
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dsp/block_engine.h"
#include "dsp/block_planner.h"
#include "dsp/fft.h"
#include "dsp/sample_buffer.h"
#include "frame/plugin_base.h"

namespace kestrovan {

class TKestrovanEditForm;

// Parameter slots of the effect.
enum TKestrovanParameter : std::int32_t {
    kMode = 0,
    kGain = 1,
    kEnableCentre = 2,
    kBassCutoff = 3,
    kTrebleCutoff = 4,
    kCentreWidth = 5,
    kCentreProfile = 6,
    kPhaseWindow = 7,
    kPhaseProfile = 8,
    kEnableLifter = 9,
    kTrackLow = 10,
    kTrackRange = 11,
    kNodeWidth = 12,
    kLongNodes = 13,
    kTrackNode = 14,
    kShortNode = 15,
    kParameterCount = 16
};

inline constexpr float kParameterDefaults[kParameterCount] = {0.0f, 0.5f, 1.0f, 0.25f, 1.0f, 0.2f, 0.6f, 0.6f,
                                                              0.6f, 0.0f, 0.5f, 0.25f, 0.2f, 0.3f, 0.3f, 0.3f};

enum class TStreamMode : std::uint8_t { Undecided = 0, Direct = 1, Buffered = 2 };

// Per-effect uniform pseudo-random numbers in [0, 1): the lifter's floor
// under silent bins. One per effect object, so effects on different threads
// share nothing; the same sequence on every build.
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

class TKestrovan : public TTamselDirectXPluginBase {
public:
    // The largest transform size, which bounds the per-bin arrays.
    static constexpr int kMaxTransformSize = 16384;
    static constexpr int kBins = kMaxTransformSize + 1;

    TKestrovan();
    ~TKestrovan() override;

    // Overrides of the frame's operations.
    void Create() override;
    std::int32_t SetParameter(std::int32_t index, float value) override;
    std::int32_t SetInputFormat(const void* format) override;
    std::int32_t StopTransform() override;
    std::int32_t TransformInPlace(void* buffer, std::int32_t length) override;
    void UpdateEditor() override;
    void UpdateEditorParameter(std::int32_t index, float value) override;

    // What the processing makes of parameter Index: its slot limited to
    // 0..1, with NaN read as the parameter's default. The slot itself keeps
    // exactly what the host stored (and reads back the same); only the
    // processing sees the limited value, so a stored 1e30, infinity or NaN
    // cannot drive a gain, a cutoff or a node depth beyond its range.
    float Setting(TKestrovanParameter index) const;

    // Boolean views of the three switches. Writing one stores 1 or 0 without
    // telling the editor.
    bool Isolate() const { return Setting(kMode) > 0.5f; }
    bool CentreEnabled() const { return Setting(kEnableCentre) > 0.5f; }
    bool LifterEnabled() const { return Setting(kEnableLifter) > 0.5f; }
    void SetIsolate(bool on) { StoreParameter(kMode, on ? 1.0f : 0.0f); }
    void SetCentreEnabled(bool on) { StoreParameter(kEnableCentre, on ? 1.0f : 0.0f); }
    void SetLifterEnabled(bool on) { StoreParameter(kEnableLifter, on ? 1.0f : 0.0f); }

    void ConfigureForSampleRate();
    void UpdateDerivedSettings();

    // The editor's path into the effect: copies the connected form's 16
    // values into the parameters.
    void ApplyEditorValues();
    bool UpdatingEditor() const { return updatingEditor_; }

    float BassCutoffHz() const { return bassCutoffHz_.load(std::memory_order_relaxed); }
    float TrebleCutoffHz() const { return trebleCutoffHz_.load(std::memory_order_relaxed); }
    std::int32_t RateFactor() const { return rateFactor_; }
    std::int32_t BlockLength() const { return blockLength_; }
    TStreamMode StreamMode() const { return streamMode_; }
    // The block and transform size N.
    int TransformSize() const;

    // The block processing of one buffer of stereo floats, in place.
    void ProcessBuffer(tSmartBuffer& buffer);
    // The spectral step on one block's two packed spectra of N floats (each
    // array holds N + 2).
    void ProcessSpectra(float* left, float* right, int n);

    // ---- spectral helpers (profiles.cpp) ----
    // Rebuilds CentreWeight and PhaseWeight (bins 1 .. N/2 - 1; 0 outside the
    // cutoffs, which are inclusive here) when N, the two profile settings
    // (P6, P8), the cutoffs or the sample rate differ from the last build.
    // The spectral step passes the values it took at its start.
    void UpdateProfiles(int n, float centreProfile, float phaseProfile, float bassHz, float trebleHz,
                        std::int32_t sampleRate);
    // Log magnitude and phase of one bin, written back into its two slots.
    // A bin of power below 1e-9 gets a random power in [0.5e-9, 1e-9) from
    // the effect's own generator (its phase is still the bin's).
    void RectToLogPolar(float& re, float& im);

    const std::array<float, kBins>& CentreWeight() const { return centreWeight_; }
    const std::array<float, kBins>& PhaseWeight() const { return phaseWeight_; }
    // Floats held by the lifter buffer; 0 before the lifter first ran. It
    // grows to N + 4 and never shrinks.
    int LifterCapacity() const { return lifterCapacity_; }
    // The quefrency (in samples) of the peak that the lifter stage found in
    // the last block; -1 when it found none or did not run. For inspection
    // only: nothing is carried from one block to the next.
    int LastPitchPeriod() const { return lastPitchPeriod_; }

    // Test and benchmark hook, off by default: with it on, the block
    // processing and the spectral step run the plain reference forms (the
    // textbook transforms, the libm-based per-bin helpers) instead of the
    // fast ones, so that both can be measured and compared in one program.
    // Set it while no transform runs.
    void SetReferencePath(bool on) { referencePath_ = on; }
    bool ReferencePath() const { return referencePath_; }
    // The centre decisions of the last block (bins 1 .. N/2 - 1), for
    // inspection only.
    const std::array<bool, kBins>& BinIsCentre() const { return binIsCentre_; }

    // Test hook: called inside TransformInPlace while the busy flag is held,
    // so that a test can enter a second call deterministically.
    using BusyHook = void (*)(TKestrovan& effect, void* context);
    void SetBusyHook(BusyHook hook, void* context) {
        busyHook_ = hook;
        busyHookContext_ = context;
    }

private:
    // Stream changes that the host asked for while a transform ran, made by
    // the next transform call (see SetInputFormat).
    void ApplyPendingChanges();
    void ReserveProcessingStorage();
    void ResetStream();
    // Unlinks the connected editor form from this effect, so that a later
    // change in the form reaches no freed object.
    void DetachFromEditor();

    // What the lifter stage uses of the values the spectral step took at its
    // start.
    struct TLifterSettings {
        std::int32_t sampleRate;
        float trackLowHz;
        float trackHighHz;
        bool isolate;
        float nodeWidth;  // P12
        float longNodes;  // P13
        float trackNode;  // P14
        float shortNode;  // P15
        bool referencePath;
    };
    // On the two unpacked spectra; changes every bin 0 .. N/2. Needs a lifter
    // buffer of at least N floats; does nothing without a positive sample
    // rate.
    void RunLifterStage(float* left, float* right, int n, const TLifterSettings& settings);
    // Makes the lifter buffer hold at least N floats (N + 4 when it grows).
    void EnsureLifterCapacity(int n);

    // A value derived from one setting by a costly function (a power in long
    // double), kept while the setting stays the same bit for bit.
    class TDerivedValue {
    public:
        template <class Compute>
        float Get(float setting, std::uint32_t variant, Compute compute) {
            std::uint32_t bits;
            std::memcpy(&bits, &setting, sizeof bits);
            if (!valid_ || bits != bits_ || variant != variant_) {
                value_ = compute();
                bits_ = bits;
                variant_ = variant;
                valid_ = true;
            }
            return value_;
        }

    private:
        bool valid_ = false;
        std::uint32_t bits_ = 0;
        std::uint32_t variant_ = 0;
        float value_ = 0.0f;
    };

    // Owned processing state.
    std::unique_ptr<tBufferCalculator> calculator_;
    std::unique_ptr<TChannel> channel_;
    // For the editor and the tests, kept up to date by SetParameter on the
    // host's thread. The spectral step does not read these: it derives its
    // own cutoffs from the values it took at its start (bassCutoff_ and
    // trebleCutoff_ below), so that both cutoffs of a block belong to one
    // reading of the parameters.
    std::atomic<float> bassCutoffHz_{0.0f};
    std::atomic<float> trebleCutoffHz_{0.0f};

    // What the weight arrays were last built for; -1 means never.
    int profileSize_ = -1;
    float profileCentreValue_ = -1.0f;
    float profilePhaseValue_ = -1.0f;
    float profileBassHz_ = -1.0f;
    float profileTrebleHz_ = -1.0f;
    std::int32_t profileSampleRate_ = -1;
    std::array<float, kBins> centreWeight_{};
    std::array<float, kBins> phaseWeight_{};

    std::atomic<bool> busy_{false};
    std::atomic<bool> pendingConfigure_{false};
    std::atomic<bool> pendingStop_{false};
    bool updatingEditor_ = false;

    std::unique_ptr<tSmartBuffer> inputBuffer_;
    std::int32_t rateFactor_ = 1;
    std::int32_t blockLength_ = 4915;
    TStreamMode streamMode_ = TStreamMode::Undecided;
    std::unique_ptr<tSmartBuffer> blockBuffer_;
    std::unique_ptr<tSmartBuffer> delayBuffer_;

    int lifterCapacity_ = 0;
    std::vector<float> lifterBuffer_;
    // Seen through LastPitchPeriod only; the processing never reads it.
    int lastPitchPeriod_ = -1;
    // The lifter's spectral tilt of the current block, for the bins it
    // covers; computed once per block, used on both channels both ways.
    std::array<float, kBins> tiltWeight_{};
    // Per channel and bin, the highest log magnitude the lifter may give the
    // bin: 20 dB above the one it took of the bin.
    std::array<std::array<float, kBins>, 2> logMagnitudeLimit_{};

    // The phase window from P7; the depths of the long, track and short
    // nodes from P13 to P15 (the variant is the mode).
    TDerivedValue phaseWindow_;
    std::array<TDerivedValue, 3> nodeDepth_;
    // The cutoffs from P3 and P4, in hertz.
    TDerivedValue bassCutoff_;
    TDerivedValue trebleCutoff_;

    // Per-bin state of the centre-channel method.
    std::array<bool, kBins> binIsCentre_{};
    std::array<float, kBins> leftGain_{};
    std::array<float, kBins> rightGain_{};
    std::array<float, 2 * kBins> savedLeft_{};
    std::array<float, 2 * kBins> savedRight_{};

    TRandom random_;
    bool referencePath_ = false;

    BusyHook busyHook_ = nullptr;
    void* busyHookContext_ = nullptr;
};

// The centre method's band for Bass Cutoff = x: 50 * 2^(4x) Hz, and for
// Treble Cutoff = x: 2000 * 2^(4x) Hz.
float BassCutoffFrequencyHz(float x);
float TrebleCutoffFrequencyHz(float x);
// The lowest tracked pitch for Track Low = x: 65.4 * 2^(3x) Hz.
float TrackLowFrequency(float x);
// The highest tracked pitch: Low * 2^(3 * Range + 1) Hz.
float TrackHighFrequency(float low, float range);
// A frequency as a note name with its octave number, e.g. "F#3".
std::string NoteName(float frequency);

// Spectral helpers that need no effect state (profiles.cpp). These are the
// plain forms, libm in double: the reference path runs them, and the fast
// kernels of fast_math.h are measured against them.
// Phase of a bin, -pi to pi; a real part below 1e-20 in size counts as +1e-20.
float BinPhase(float re, float im);
// |a - b| folded by pi (not 2 pi) into 0 .. pi, divided by pi: 0 to 1. NaN
// when either angle is not finite, so that such a bin passes no window.
float PhaseDistance(float a, float b);
// Four-quadrant arctangent of y over x, -pi to pi; 0 at the origin and
// whenever the quadrant cannot be told (NaN).
float PolarAngle(float x, float y);
// (log magnitude, angle) to (real, imaginary), in place.
void LogPolarToRect(float& m, float& phi);
// The power given to a silent bin (below 1e-9) before its logarithm, from
// a uniform random u in [0, 1): 0.5e-9 up to 1e-9.
inline float SilentBinPower(float u) { return static_cast<float>((static_cast<double>(u) + 1.0) * 1e-9 / 2.0); }
void ZeroFloats(float* buffer, int n);
// Adds a raised cosine of half-width width div 2 and height depth around
// position (just depth there for a half-width of 0), and, with mirror, the
// same at n - 1 - i for each index i. Nothing for position >= n div 2;
// indices outside the buffer are skipped.
void AddLifterNode(float* buffer, int n, int position, bool mirror, float depth, int width);
// The lifter's pitch search (lifter.cpp) on two cepstra of n floats: the
// index i in 0 .. n/2 with first <= i <= last whose sum c[i] + c[n - 1 - i]
// is largest in both channels at once (the smaller of the two sums counts),
// positive, lowest index on a tie; -1 when there is none.
int FindPitchPeriod(const float* left, const float* right, int n, long double first, long double last);

// The effect unit's initialisation: registers TKestrovan with the frame.
void InitializeEffectUnit();

}  // namespace kestrovan
