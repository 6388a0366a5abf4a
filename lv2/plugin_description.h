// What an LV2 host sees of one of our plug-ins: its URI and name, the mode
// of the effect it runs, and its ports in one fixed layout (stereo audio in,
// stereo audio out, the mode's controls in order, then the latency output).
// Plain constant data, shared by the generator of the bundle's .ttl files,
// by the plug-in binary and by the bundle's tests, so that none of them can
// disagree about an index, a symbol or a default.
//
// kBundlePlugins below is the one list of the bundle's plug-ins: the
// manifest, each plug-in's description and presets, lv2_descriptor and the
// tests are all made from it. A new plug-in (another mode of the effect
// binding) is another entry there with its own URI and file stem.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "kestrovan/effect_binding.h"
#include "kestrovan/parameters.h"
#include "kestrovan/presets.h"

namespace kestrovan::lv2 {

// A control port is one of the mode's controls (kestrovan/effect_binding.h),
// but for where a list starts (ControlDefault).
using TControlPort = TControlInfo;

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
constexpr float ControlDefault(const TControlInfo& control) {
    return control.kind == TControlKind::Enumeration ? NearestEntryValue(control.defaultValue, control.entries.count)
                                                     : control.defaultValue;
}

// The port of one of the mode's controls.
constexpr TControlPort PortOf(const TControlInfo& control) {
    TControlPort port = control;
    port.defaultValue = ControlDefault(control);
    return port;
}

namespace detail {
template <TEffectMode Mode, std::size_t... I>
struct ModePorts {
    static constexpr TControlPort kPorts[] = {PortOf(ModeControls(Mode)[I])...};
};
template <TEffectMode Mode, std::size_t... I>
constexpr const TControlPort* MakeModePorts(std::index_sequence<I...>) {
    return ModePorts<Mode, I...>::kPorts;
}
}  // namespace detail

// The control ports of Mode, in the order of its controls.
template <TEffectMode Mode>
inline constexpr const TControlPort* kModePorts = detail::MakeModePorts<Mode>(std::make_index_sequence<kControlCount>{});

struct TPluginDescription {
    const char* uri;
    const char* name;
    const char* fileStem;  // names its .ttl files in the bundle: "kestrovan.ttl"
    const char* comment;
    TEffectMode mode;      // what the plug-in runs, through the effect binding
    const TControlPort* controls;  // the mode's controls as ports: kModePorts<mode>
    int controlCount;
    // Presets over the effect's 16 parameters (the first 16 controls).
    const TPreset* presets;
    int presetCount;
};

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

// ---- The bundle's plug-ins ------------------------------------------------------

inline constexpr TPluginDescription kKestrovanPlugin = {
    "urn:kestrovan:lv2:kestrovan",
    "Kestrovan",
    "kestrovan",
    "A vocal remover / isolator: takes the centred vocal out of a stereo mix, or keeps only it.",
    TEffectMode::Standard,
    kModePorts<TEffectMode::Standard>,
    kControlCount,
    kPresets,
    kPresetCount,
};

inline constexpr TPluginDescription kKestrovanHighQualityPlugin = {
    "urn:kestrovan:lv2:kestrovan-hq",
    "Kestrovan HQ",
    "kestrovan-hq",
    "The high-quality vocal remover / isolator: soft centre decisions on a smooth window, which keep more of the "
    "accompaniment, and the lead's own balance; the cepstral lifter's controls have no effect here.",
    TEffectMode::HighQuality,
    kModePorts<TEffectMode::HighQuality>,
    kControlCount,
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
