// The effect: TKestrovan, its parameter model, the streaming transform, the
// block processing and the spectral step with its two methods. The
// parameters themselves (indices, defaults, what a value means) are those of
// kestrovan/parameters.h.
//
// The class is split over several files by concern:
//   effect.cpp           construction, parameters, derived settings
//   effect_editor.cpp    the effect's side of its link with an editor
//   streaming.cpp        TransformInPlace and ProcessBuffer
//   spectral.cpp         ProcessSpectra: the centre-channel method and the
//                        order of the stages
//   profiles.cpp         the frequency profiles
//   lifter.cpp           the cepstral lifter stage
//   spectral_helpers.h   the lifter's helpers that need no effect state
// The per-bin maths of the spectral step, plain and vectorised, are in dsp/
// (bin_math.h, fast_math.h).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dsp/bin_math.h"
#include "dsp/block_engine.h"
#include "dsp/block_planner.h"
#include "dsp/fft.h"
#include "dsp/random.h"
#include "dsp/sample_buffer.h"
#include "engine/editor_link.h"
#include "frame/plugin_base.h"
#include "kestrovan/parameters.h"
#include "kestrovan/timing.h"

namespace kestrovan {

enum class TStreamMode : std::uint8_t { Undecided = 0, Direct = 1, Buffered = 2 };

// The effect. The frame dispatches to it through TTamselDirectXPluginBase;
// an editor form reaches it only through TEditedEffect (editor_link.h).
class TKestrovan : public TTamselDirectXPluginBase, public TEditedEffect {
public:
    // The largest transform size, which bounds the per-bin arrays.
    static constexpr int kMaxTransformSize = timing::kMaxTransformSize;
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
    bool Isolate() const { return SwitchIsOn(Setting(kMode)); }
    bool CentreEnabled() const { return SwitchIsOn(Setting(kEnableCentre)); }
    bool LifterEnabled() const { return SwitchIsOn(Setting(kEnableLifter)); }
    void SetIsolate(bool on) { StoreParameter(kMode, on ? 1.0f : 0.0f); }
    void SetCentreEnabled(bool on) { StoreParameter(kEnableCentre, on ? 1.0f : 0.0f); }
    void SetLifterEnabled(bool on) { StoreParameter(kEnableLifter, on ? 1.0f : 0.0f); }

    void ConfigureForSampleRate();
    void UpdateDerivedSettings();

    // The editor's path into the effect (TEditedEffect). The stores go
    // through StoreParameter, so nothing is reported back to the editor.
    float EditedParameter(std::int32_t index) const override { return ParameterValue(index); }
    void ApplyEditorValues() override;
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
    // (kCentreProfile, kPhaseProfile), the cutoffs or the sample rate differ
    // from the last build.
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
    // The linked editor as a view of the parameters, or null (no editor, or
    // a form that shows no parameters).
    TParameterView* View() const;

    // What the lifter stage uses of the values the spectral step took at its
    // start.
    struct TLifterSettings {
        std::int32_t sampleRate;
        float trackLowHz;
        float trackHighHz;
        bool isolate;
        float nodeWidth;  // kNodeWidth
        float longNodes;  // kLongNodes
        float trackNode;  // kTrackNode
        float shortNode;  // kShortNode
        bool referencePath;
    };
    // On the two unpacked spectra; changes every bin 0 .. N/2. Needs a lifter
    // buffer of at least N floats; does nothing without a positive sample
    // rate.
    void RunLifterStage(float* left, float* right, int n, const TLifterSettings& settings);
    // Makes the lifter buffer hold at least N floats (N + 4 when it grows).
    void EnsureLifterCapacity(int n);

    // What the spectral step takes of the parameters and the stream at its
    // start, each once, and derives from them (spectral.cpp).
    struct TSpectralSettings {
        bool isolate;
        bool centreOn;
        bool lifterOn;
        bool keepBelowTrackLow;  // Remove with the lifter on
        bool referencePath;
        float width;          // kCentreWidth
        float phaseWindow;    // radians, from kPhaseWindow
        float centreProfile;  // kCentreProfile
        float phaseProfile;   // kPhaseProfile
        float bassHz;
        float trebleHz;
        std::int32_t sampleRate;
        TLifterSettings lifter;
    };
    TSpectralSettings ReadSpectralSettings();
    // The stages of the spectral step on the two unpacked spectra, for the
    // centre method off, on in the vectorised kernels, and on in the plain
    // per-bin forms.
    void RunLifterAlone(float* left, float* right, int n, const TSpectralSettings& settings);
    void RunCentreAndLifter(float* left, float* right, int n, const TSpectralSettings& settings);
    void RunCentreAndLifterReference(float* left, float* right, int n, const TSpectralSettings& settings);
    // The plain forms' centre decision of bin k (Delta: the bin spacing in
    // hertz) and its application.
    void AnalyseBinReference(const float* left, const float* right, int k, long double delta,
                             const TSpectralSettings& settings);
    void ApplyBinReference(float* left, float* right, int k, bool isolate);
    // Bin k of both spectra into savedLeft_ and savedRight_, and back.
    void SaveBin(const float* left, const float* right, int k);
    void RestoreBin(float* left, float* right, int k) const;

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
    std::int32_t blockLength_ = timing::BlockLength(1);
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

    // The phase window from kPhaseWindow; the depths of the long, track and
    // short nodes from kLongNodes, kTrackNode and kShortNode (the variant is
    // the mode).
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

}  // namespace kestrovan
