// Named settings that our front ends offer (the command-line tool's
// --preset, the LV2 bundle's presets, the help page): one source for all of
// them. A preset names the parameters it changes by the editor entry it
// selects; every other parameter keeps its default.
#pragma once

#include "kestrovan/parameters.h"

namespace kestrovan {

struct TPresetSetting {
    TKestrovanParameter parameter;
    int entry;  // the entry of the parameter's list; 0 or 1 for a switch
};

struct TPreset {
    const char* name;         // as hosts list it: "Karaoke, keep the bass"
    const char* symbol;       // an identifier: "karaoke_keep_the_bass"
    const char* description;  // one sentence for --list-presets and the help
    const TPresetSetting* settings;
    int settingCount;

    // The 16 values of the preset: the defaults with its settings applied.
    void Values(float (&values)[kParameterCount]) const {
        for (int i = 0; i < kParameterCount; ++i) values[i] = kParameters[i].defaultValue;
        for (int i = 0; i < settingCount; ++i) {
            const TParameterInfo& p = kParameters[settings[i].parameter];
            values[p.index] = p.kind == ParameterKind::Switch ? (settings[i].entry != 0 ? 1.0f : 0.0f)
                                                               : EntryToValue(settings[i].entry, p.entries.count);
        }
    }
};

namespace preset_settings {

// Chosen on synthetic mixes and on mixes made from real multitrack
// recordings, and checked on mixes held out of that search: narrower phase
// and level windows that widen towards the treble take more of a centred
// lead out while the accompaniment keeps what the defaults keep.
inline constexpr TPresetSetting kKaraoke[] = {
    {kCentreWidth, 9},    // "45%"
    {kCentreProfile, 3},  // "3"
    {kPhaseWindow, 4},    // "Pi/4"
    {kPhaseProfile, 9},   // "9"
};
inline constexpr TPresetSetting kKaraokeKeepBass[] = {
    {kCentreWidth, 9},    // "45%"
    {kCentreProfile, 3},  // "3"
    {kPhaseWindow, 4},    // "Pi/4"
    {kPhaseProfile, 9},   // "9"
    {kBassCutoff, 3},     // "160 Hz"
};
inline constexpr TPresetSetting kACappella[] = {
    {kMode, 1},            // "Isolate"
    {kCentreWidth, 4},     // "20%"
    {kPhaseProfile, 10},   // "10: zero bottom, wide top"
};

}  // namespace preset_settings

inline constexpr TPreset kPresets[] = {
    {"Karaoke", "karaoke", "Takes the centred lead vocal out, more of it than the defaults, keeping the accompaniment.",
     preset_settings::kKaraoke, 4},
    {"Karaoke, keep the bass", "karaoke_keep_the_bass",
     "As Karaoke, but leaves the centred bass below 160 Hz in place.", preset_settings::kKaraokeKeepBass, 5},
    {"A cappella", "a_cappella", "Keeps only the centred lead vocal.", preset_settings::kACappella, 3},
};
inline constexpr int kPresetCount = static_cast<int>(sizeof kPresets / sizeof kPresets[0]);

}  // namespace kestrovan
