// What an LV2 host sees of one of our plug-ins: its URI and name, and its
// ports in one fixed layout (stereo audio in, stereo audio out, the control
// inputs in order, then the latency output). Plain constant data, shared by
// the generator of the bundle's .ttl files and by the plug-in binary, so the
// two cannot disagree about an index, a symbol or a default.
//
// A second plug-in (another engine behind the same wrapper) is another
// TPluginDescription with its own URI; extra controls are appended to its
// control list and take the ports after the ones before them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "kestrovan/parameters.h"
#include "kestrovan/presets.h"

namespace kestrovan::lv2 {

// How a host should offer a control.
enum class TControlKind : std::uint8_t {
    Toggle,       // a check box: 0 or 1
    Enumeration,  // a list of labelled values (the editor's entries), nothing between them
    Continuous,   // a plain number between minimum and maximum
};

struct TControlPort {
    const char* symbol;
    const char* name;
    TControlKind kind;
    float minimum;
    float maximum;
    float defaultValue;
    TEntryList entries;  // Enumeration: entry i labels the value EntryToValue(i, count)
    const char* unit;    // an LV2 units symbol ("db"), or null for none
};

// The value of the entry that a list of Count entries shows for Value, as
// ValueToEntry rounds it (to nearest, ties to even), for values from 0 to 1:
// usable where the description is built at compile time.
constexpr float NearestEntryValue(float value, int count) {
    const long double scaled = static_cast<long double>(value) * (count - 1);
    int entry = static_cast<int>(scaled);
    const long double above = scaled - entry;
    if (above > 0.5L || (above == 0.5L && entry % 2 != 0)) ++entry;
    return EntryToValue(entry, count);
}

// Where a list control starts. Hosts show a list's value only when it is
// exactly one of the list's values (Ardour, jalv and Audacity show nothing,
// or another entry, for a value between two), and some effect defaults lie
// between entries (Phase Window's 0.6 between 0.5 and 0.625): a list starts
// at the entry the editor shows for the effect's default, which is the
// default itself wherever that is an entry.
constexpr float ControlDefault(const TParameterInfo& p) {
    return p.kind == ParameterKind::Switch ? p.defaultValue : NearestEntryValue(p.defaultValue, p.entries.count);
}

// The control of one of the effect's parameters: its port value is the
// parameter's own value (0 to 1), so a setting means the same in every host.
constexpr TControlPort ParameterControl(const TParameterInfo& p) {
    return TControlPort{p.symbol,
                        p.name,
                        p.kind == ParameterKind::Switch ? TControlKind::Toggle : TControlKind::Enumeration,
                        0.0f,
                        1.0f,
                        ControlDefault(p),
                        p.entries,
                        nullptr};
}

struct TPluginDescription {
    const char* uri;
    const char* name;
    const char* fileStem;  // names its .ttl files in the bundle: "kestrovan.ttl"
    const char* comment;
    const TControlPort* controls;
    int controlCount;
    // Presets over the effect's 16 parameters (the first 16 controls).
    const TPreset* presets;
    int presetCount;
    // The control that is the lead vocal's balance in dB, kept by the
    // wrapper rather than given to the effect; -1 for none.
    int balanceControl = -1;
};

// Vocal Balance: the lead vocal's balance in dB, positive when it is louder
// on the left. The wrapper scales that channel down before the effect so the
// voice is centred for it, and back up after it, so the mix keeps its
// balance; 0 leaves the signal as it is.
inline constexpr TControlPort kVocalBalanceControl = {
    "vocal_balance", "Vocal Balance", TControlKind::Continuous, -20.0f, 20.0f, 0.0f, {}, "db"};

// ---- The port layout, the same for every plug-in ------------------------------

enum TAudioPort : std::uint32_t { kAudioInLeft = 0, kAudioInRight = 1, kAudioOutLeft = 2, kAudioOutRight = 3 };
inline constexpr std::uint32_t kFirstControlPort = 4;

constexpr std::uint32_t ControlPortIndex(int control) { return kFirstControlPort + static_cast<std::uint32_t>(control); }
constexpr std::uint32_t LatencyPortIndex(const TPluginDescription& plugin) {
    return ControlPortIndex(plugin.controlCount);
}
constexpr std::uint32_t PortCount(const TPluginDescription& plugin) { return LatencyPortIndex(plugin) + 1; }

struct TAudioPortInfo {
    const char* symbol;
    const char* name;
    bool input;
};
inline constexpr TAudioPortInfo kAudioPorts[4] = {
    {"in_left", "Left In", true},
    {"in_right", "Right In", true},
    {"out_left", "Left Out", false},
    {"out_right", "Right Out", false},
};
inline constexpr const char* kLatencySymbol = "latency";
inline constexpr const char* kLatencyName = "Latency";

// ---- Kestrovan ------------------------------------------------------------------

namespace detail {
template <std::size_t... I>
struct ParameterControls {
    static constexpr TControlPort kControls[] = {ParameterControl(kParameters[I])..., kVocalBalanceControl};
};
template <std::size_t... I>
constexpr const TControlPort* MakeParameterControls(std::index_sequence<I...>) {
    return ParameterControls<I...>::kControls;
}
}  // namespace detail

// The effect's 16 parameters, in parameter order, then Vocal Balance.
inline constexpr const TControlPort* kParameterControls =
    detail::MakeParameterControls(std::make_index_sequence<kParameterCount>{});

inline constexpr TPluginDescription kKestrovanPlugin = {
    "urn:kestrovan:lv2:kestrovan",
    "Kestrovan",
    "kestrovan",
    "A vocal remover / isolator: takes the centred vocal out of a stereo mix, or keeps only it.",
    kParameterControls,
    kParameterCount + 1,
    kPresets,
    kPresetCount,
    kParameterCount,
};

// ---- Kestrovan HQ ------------------------------------------------------------------

// The high-quality mode's own control: the lead's balance in dB, positive
// when the lead is louder on the left. A lead at that balance is taken for
// centred; the mode itself does that, so the wrapper passes it on.
inline constexpr TControlPort kHighQualityBalanceControl = {
    "vocal_balance", "Vocal Balance", TControlKind::Continuous, -10.0f, 10.0f, 0.0f, {}, "db"};

namespace detail {
template <std::size_t... I>
struct HighQualityControls {
    static constexpr TControlPort kControls[] = {ParameterControl(kParameters[I])..., kHighQualityBalanceControl};
};
template <std::size_t... I>
constexpr const TControlPort* MakeHighQualityControls(std::index_sequence<I...>) {
    return HighQualityControls<I...>::kControls;
}
}  // namespace detail

// The effect's 16 parameters (the lifter's are taken and ignored: the mode
// has no lifter), then the Vocal Balance.
inline constexpr const TControlPort* kHighQualityControls =
    detail::MakeHighQualityControls(std::make_index_sequence<kParameterCount>{});

inline constexpr TPluginDescription kKestrovanHighQualityPlugin = {
    "urn:kestrovan:lv2:kestrovan-hq",
    "Kestrovan HQ",
    "kestrovan-hq",
    "The high-quality vocal remover / isolator: soft centre decisions on a smooth window, which keep more of the "
    "accompaniment, and the lead's own balance; the cepstral lifter's controls have no effect here.",
    kHighQualityControls,
    kParameterCount + 1,
    kPresets,
    kPresetCount,
};

// A preset's values of the 16 parameter controls: the controls' defaults
// with the preset's settings applied, so that every list a preset leaves
// alone also stays on an entry.
inline void PresetControlValues(const TPluginDescription& plugin, const TPreset& preset,
                                float (&values)[kParameterCount]) {
    float effectValues[kParameterCount];
    preset.Values(effectValues);
    for (int i = 0; i < kParameterCount; ++i) {
        const bool set = std::any_of(preset.settings, preset.settings + preset.settingCount,
                                     [i](const TPresetSetting& s) { return s.parameter == i; });
        values[i] = set ? effectValues[i] : plugin.controls[i].defaultValue;
    }
}

// Every plug-in of the bundle, in the order lv2_descriptor lists them.
inline constexpr const TPluginDescription* kBundlePlugins[] = {&kKestrovanPlugin, &kKestrovanHighQualityPlugin};
inline constexpr int kBundlePluginCount = static_cast<int>(sizeof kBundlePlugins / sizeof kBundlePlugins[0]);

// A preset's URI: the plug-in's URI with the preset's symbol.
inline constexpr const char* kPresetUriSeparator = ":preset:";

}  // namespace kestrovan::lv2
