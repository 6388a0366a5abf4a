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

#include <cstddef>
#include <cstdint>

#include "kestrovan/effect_binding.h"
#include "kestrovan/parameters.h"
#include "kestrovan/presets.h"

namespace kestrovan::lv2 {

// A control port is one of the mode's controls (kestrovan/effect_binding.h).
using TControlPort = TControlInfo;

struct TPluginDescription {
    const char* uri;
    const char* name;
    const char* fileStem;  // names its .ttl files in the bundle: "kestrovan.ttl"
    const char* comment;
    TEffectMode mode;      // what the plug-in runs, through the effect binding
    const TControlPort* controls;  // the mode's controls: ModeControls(mode)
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
    ModeControls(TEffectMode::Standard),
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
    ModeControls(TEffectMode::HighQuality),
    kControlCount,
    kPresets,
    kPresetCount,
};

// Every plug-in of the bundle, in the order lv2_descriptor lists them.
inline constexpr const TPluginDescription* kBundlePlugins[] = {&kKestrovanPlugin, &kKestrovanHighQualityPlugin};
inline constexpr int kBundlePluginCount = static_cast<int>(sizeof kBundlePlugins / sizeof kBundlePlugins[0]);

// A preset's URI: the plug-in's URI with the preset's symbol.
inline constexpr const char* kPresetUriSeparator = ":preset:";

}  // namespace kestrovan::lv2
