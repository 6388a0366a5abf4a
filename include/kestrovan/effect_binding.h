// The effect for our own front ends (the kestrovan tool, the LV2 plug-ins, a
// next wrapper), in either of its modes, with nothing of a plug-in format in
// it:
//
//   TEffectMode::Standard     the effect library's own method, reached
//                             through its 23 entry points: those of a module
//                             loaded with host.h, or those linked into the
//                             binary (host::LinkedEntryPoints);
//   TEffectMode::HighQuality  the high-quality mode of high_quality.h,
//                             linked in (it needs no entry points).
//
// Both take the same controls: the 16 parameters in parameter order (each
// the effect's own value from 0 to 1), then the Vocal Balance in dB (see
// kVocalBalanceControl). Both stream interleaved 32-bit float stereo in
// place and report the delay of their output. The object knows the stream's
// geometry (block lengths, which calls keep which delay), so a wrapper keeps
// only its run loop and its format's descriptor. Link kestrovan_binding.
//
//     kestrovan::TEffectBinding effect;
//     std::string error;
//     if (!effect.Open(kestrovan::TEffectMode::Standard, 48000, kestrovan::TStreaming::Steady, &api, error)) ...
//     effect.SetControl(kestrovan::kGain, 0.5f);
//     effect.Reset();
//     effect.Process(interleaved, frames);   // output lags by effect.Latency() frames
//
// Threads and allocation. Open and Close allocate, free, and may take the
// C library's locks: call them from a set-up thread (an LV2 host's
// instantiate and cleanup), never from the audio thread. After Open, in
// Steady streaming, SetControl, Reset, Process, Latency and FirstCallAbove
// neither allocate nor lock nor make a system call, so the audio thread may
// call them (an LV2 host's run and activate). In Offline streaming the
// standard effect may allocate on its first Process call after Open or
// Reset (it sizes its buffers to the call); that streaming is for files.
// An object is not thread-safe: all its calls come from one thread at a
// time (a control set from another thread goes between Process calls).
// Separate objects are independent and may run on separate threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "kestrovan/parameters.h"

namespace kestrovan {

namespace host {
struct EntryPoints;
}

// ---- The modes ----------------------------------------------------------------

enum class TEffectMode : std::uint8_t {
    Standard,
    HighQuality,
};

struct TModeInfo {
    TEffectMode mode;
    // The mode's name where a user chooses it (the tool's --quality).
    const char* name;
};

// Every mode, in the order front ends offer them; the first is the default.
inline constexpr TModeInfo kModes[] = {
    {TEffectMode::Standard, "standard"},
    {TEffectMode::HighQuality, "high"},
};
inline constexpr int kModeCount = static_cast<int>(sizeof kModes / sizeof kModes[0]);

namespace detail {
constexpr bool ModesInTheirOrder() {
    for (int i = 0; i < kModeCount; ++i)
        if (static_cast<int>(kModes[i].mode) != i) return false;
    return true;
}
}  // namespace detail
static_assert(detail::ModesInTheirOrder(), "kModes holds every TEffectMode, in its order");

// The mode called Name; null for none.
constexpr const TModeInfo* FindMode(const char* name) {
    for (const TModeInfo& m : kModes) {
        const char* a = m.name;
        const char* b = name;
        while (*a != '\0' && *a == *b) ++a, ++b;
        if (*a == '\0' && *b == '\0') return &m;
    }
    return nullptr;
}

// ---- The controls ---------------------------------------------------------------

// How a front end should offer a control.
enum class TControlKind : std::uint8_t {
    Toggle,       // a check box: 0 or 1
    Enumeration,  // a list of labelled values (the editor's entries), nothing between them
    Continuous,   // a plain number between minimum and maximum
};

struct TControlInfo {
    const char* symbol;  // lower snake case: "bass_cutoff"
    const char* name;    // as hosts show it: "Bass Cutoff"
    TControlKind kind;
    float minimum;
    float maximum;
    float defaultValue;
    TEntryList entries;  // Enumeration: entry i labels the value EntryToValue(i, count)
    const char* unit;    // "db" (decibels, as LV2 and most formats spell it), or null for none
};

// The control of one of the effect's parameters: its value is the
// parameter's own value (0 to 1), so a setting means the same in every host.
constexpr TControlInfo ParameterControl(const TParameterInfo& p) {
    return TControlInfo{p.symbol,
                        p.name,
                        p.kind == ParameterKind::Switch ? TControlKind::Toggle : TControlKind::Enumeration,
                        0.0f,
                        1.0f,
                        p.defaultValue,
                        p.entries,
                        nullptr};
}

// The control after the 16 parameters in every mode: the lead vocal's
// balance in dB, positive when it is louder on the left (as
// `kestrovan --analyse` and kestrovan/balance.h report it); 0 leaves the
// signal as it is.
//   Standard: the binding scales the louder channel down before the effect,
//     so that the voice is centred for it, and back up after it (by
//     division, so that what the effect passes unchanged comes back within
//     a rounding). A change meets audio that went in at the old factor for
//     the latency: it is a setting, not an automation target.
//   HighQuality: the mode itself takes a lead at that balance for centred.
inline constexpr int kVocalBalanceControl = kParameterCount;
inline constexpr int kControlCount = kParameterCount + 1;

inline constexpr TControlInfo kStandardBalanceControl = {
    "vocal_balance", "Vocal Balance", TControlKind::Continuous, -20.0f, 20.0f, 0.0f, {}, "db"};
inline constexpr TControlInfo kHighQualityBalanceControl = {
    "vocal_balance", "Vocal Balance", TControlKind::Continuous, -10.0f, 10.0f, 0.0f, {}, "db"};

namespace detail {
template <const TControlInfo& Balance, std::size_t... I>
struct ModeControls {
    static constexpr TControlInfo kControls[] = {ParameterControl(kParameters[I])..., Balance};
};
template <const TControlInfo& Balance, std::size_t... I>
constexpr const TControlInfo* MakeModeControls(std::index_sequence<I...>) {
    return ModeControls<Balance, I...>::kControls;
}
}  // namespace detail

// The kControlCount controls of Mode, in index order. The high-quality mode
// takes the cepstral lifter's parameters and ignores them: it has no lifter.
constexpr const TControlInfo* ModeControls(TEffectMode mode) {
    return mode == TEffectMode::HighQuality
               ? detail::MakeModeControls<kHighQualityBalanceControl>(std::make_index_sequence<kParameterCount>{})
               : detail::MakeModeControls<kStandardBalanceControl>(std::make_index_sequence<kParameterCount>{});
}

// ---- The effect -------------------------------------------------------------------

// How a caller feeds the stream.
enum class TStreaming : std::uint8_t {
    // Calls of any length, from one frame up: the output does not depend on
    // how the stream is cut and lags it by Latency() frames. What a plug-in
    // host does.
    Steady,
    // Whole files: the first call after Open or Reset is longer than
    // FirstCallAbove() frames (pad a shorter input with silence), the later
    // ones of any length. The standard effect then processes each call as it
    // comes, with a shorter delay than Steady's, but its output depends on
    // where the calls cut the stream. What the kestrovan tool does.
    Offline,
};

class TEffectBinding {
public:
    TEffectBinding() = default;
    ~TEffectBinding() { Close(); }
    TEffectBinding(const TEffectBinding&) = delete;
    TEffectBinding& operator=(const TEffectBinding&) = delete;

    // Opens an effect of Mode for interleaved stereo at Rate (in Hz, from 1
    // up), closing the one open before. Api is what the standard mode goes
    // through and must stay valid until Close; the high-quality mode takes
    // null. The controls start at their defaults and the stream is fresh.
    // False, with a one-line reason in Error, when the rate is out of range,
    // the standard mode has no entry points, the effect makes no object or
    // refuses 32-bit float stereo at the rate, or memory runs out. Not for
    // the audio thread.
    bool Open(TEffectMode mode, std::uint32_t rate, TStreaming streaming, const host::EntryPoints* api,
              std::string& error);
    // Frees the effect; nothing when none is open.
    void Close();
    bool IsOpen() const { return state_ != nullptr; }
    TEffectMode Mode() const { return mode_; }

    // Control Index (0 to kControlCount - 1, see ModeControls): a parameter's
    // value from 0 to 1, or the Vocal Balance in dB. A value outside the
    // control's range is held at its end; NaN and a bad index are ignored.
    void SetControl(int index, float value);
    // Drops the stream so far: the next frame starts a fresh stream.
    void Reset();
    // Processes Frames interleaved stereo frames in place (Frames from 0).
    void Process(float* interleaved, std::int32_t frames);

    // The delay of the output in frames for the stream as TStreaming says it
    // is fed: fixed for a mode, a rate and a streaming.
    std::int32_t Latency() const { return latency_; }
    // Offline: the length the first call after Open or Reset must exceed;
    // 0 when any first call will do (always in Steady streaming).
    std::int32_t FirstCallAbove() const { return firstCallAbove_; }

    // What one mode is made of; the binding's own files define one per mode.
    struct TModeFunctions;

private:
    const TModeFunctions* functions_ = nullptr;
    void* state_ = nullptr;
    TEffectMode mode_ = TEffectMode::Standard;
    std::int32_t latency_ = 0;
    std::int32_t firstCallAbove_ = 0;
};

}  // namespace kestrovan
