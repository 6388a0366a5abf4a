// The effect's 16 parameters, described once for every front end: the
// engine's defaults, the editor's controls and entries, the command-line
// tool's options, the LV2 ports and the help pages are all built from this
// table. Header-only (constant data and inline formulas), so a host that
// reaches the effect only through its entry points can still name and spell
// every value the way the editor does.
//
// A parameter's value is a 32-bit float from 0 to 1 in the effect's slot of
// the same index. A list entry i of a list of n entries stands for
// i / (n - 1); the formulas below say what the effect makes of a value.
// They compute at extended precision (long double) and round once to float,
// as the effect does, so that the tools print the numbers the effect uses.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace kestrovan {

// Parameter indices: the effect's slots 0 to 15.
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

enum class ParameterKind : std::uint8_t {
    Switch,  // a check box: on (1) or off (0); reads as on above 0.5
    Mode,    // a list of two entries, "Remove" (0) and "Isolate" (1); reads as Isolate above 0.5
    List,    // a drop-down list of fixed entries; values between entries are allowed
};

// A fixed list of entry texts, as the editor shows them.
struct TEntryList {
    const char* const* texts = nullptr;
    int count = 0;

    constexpr const char* operator[](int i) const { return texts[i]; }
    constexpr const char* const* begin() const { return texts; }
    constexpr const char* const* end() const { return texts + count; }
    constexpr bool empty() const { return count == 0; }
};

struct TParameterInfo {
    TKestrovanParameter index;
    const char* name;    // the editor's caption and the name hosts show: "Bass Cutoff"
    const char* symbol;  // lower snake case, for hosts that need an identifier: "bass_cutoff"
    const char* option;  // the command-line option without its dashes: "bass-cutoff"
    ParameterKind kind;
    float defaultValue;  // what a new effect stores
    TEntryList entries;  // the editor's entries; empty for a check box
};

namespace parameter_entries {

// Entry texts. They are fixed texts, not computed from the mappings: the odd
// cutoff entries read 1.6 times the entry before them, the phase window
// steps evenly by Pi/16, and the last treble entry reads "Off".
inline constexpr const char* kMode[] = {"Remove", "Isolate"};
inline constexpr const char* kGain[] = {"-20 db", "-18 db", "-16 db", "-14 db", "-12 db", "-10 db", "-8 db",
                                        "-6 db",  "-4 db",  "-2 db",  "0 db",   "+2 db",  "+4 db",  "+6 db",
                                        "+8 db",  "+10 db", "+12 db", "+14 db", "+16 db", "+18 db", "+20 db"};
inline constexpr const char* kBassCutoff[] = {"50 Hz",  "80 Hz",  "100 Hz", "160 Hz", "200 Hz",
                                              "320 Hz", "400 Hz", "640 Hz", "800 Hz"};
inline constexpr const char* kTrebleCutoff[] = {"2 KHz",    "3.2 KHz", "4 KHz",    "6.4 KHz", "8 KHz",
                                                "12.8 KHz", "16 KHz",  "25.6 KHz", "Off"};
inline constexpr const char* kCentreWidth[] = {"0%",  "5%",  "10%", "15%", "20%", "25%",
                                               "30%", "35%", "40%", "45%", "50%"};
inline constexpr const char* kProfile[] = {"0: wide bottom, zero top", "1", "2", "3", "4", "5: uniformly wide",
                                           "6", "7", "8", "9", "10: zero bottom, wide top"};
inline constexpr const char* kPhaseWindow[] = {"0",      "Pi/16", "Pi/8",   "3Pi/16", "Pi/4",
                                               "5Pi/16", "3Pi/8", "7Pi/16", "Pi/2"};
inline constexpr const char* kTrackLow[] = {"C2", "E2", "Ab2", "C3", "E3", "Ab3", "C4", "E4", "Ab4", "C5"};
inline constexpr const char* kTrackRange[] = {"1 Oct", "1.5 Oct", "2 Oct", "2.5 Oct", "3 Oct", "3.5 Oct", "4 Oct"};
inline constexpr const char* kNodeWidth[] = {"0: Min", "1", "2", "3", "4", "5: Medium",
                                             "6",      "7", "8", "9", "10: max"};
inline constexpr const char* kNodeDepth[] = {"0db", "1", "2", "3", "4: Suppress / +10db",
                                             "5",   "6", "7", "8: Invert / +20db"};

template <std::size_t N>
constexpr TEntryList List(const char* const (&texts)[N]) {
    return TEntryList{texts, static_cast<int>(N)};
}

}  // namespace parameter_entries

// The table, in parameter order: kParameters[i].index == i.
inline constexpr TParameterInfo kParameters[kParameterCount] = {
    {kMode, "Mode", "mode", "mode", ParameterKind::Mode, 0.0f, parameter_entries::List(parameter_entries::kMode)},
    {kGain, "Gain", "gain", "gain", ParameterKind::List, 0.5f, parameter_entries::List(parameter_entries::kGain)},
    {kEnableCentre, "Enable Center Channel Method", "enable_center_channel_method", "centre", ParameterKind::Switch,
     1.0f, {}},
    {kBassCutoff, "Bass Cutoff", "bass_cutoff", "bass-cutoff", ParameterKind::List, 0.25f,
     parameter_entries::List(parameter_entries::kBassCutoff)},
    {kTrebleCutoff, "Treble Cutoff", "treble_cutoff", "treble-cutoff", ParameterKind::List, 1.0f,
     parameter_entries::List(parameter_entries::kTrebleCutoff)},
    {kCentreWidth, "Centre Width", "centre_width", "centre-width", ParameterKind::List, 0.2f,
     parameter_entries::List(parameter_entries::kCentreWidth)},
    {kCentreProfile, "Centre Profile", "centre_profile", "centre-profile", ParameterKind::List, 0.6f,
     parameter_entries::List(parameter_entries::kProfile)},
    {kPhaseWindow, "Phase Window", "phase_window", "phase-window", ParameterKind::List, 0.6f,
     parameter_entries::List(parameter_entries::kPhaseWindow)},
    {kPhaseProfile, "Phase Profile", "phase_profile", "phase-profile", ParameterKind::List, 0.6f,
     parameter_entries::List(parameter_entries::kProfile)},
    {kEnableLifter, "Enable Cepstral Lifter Method", "enable_cepstral_lifter_method", "lifter",
     ParameterKind::Switch, 0.0f, {}},
    {kTrackLow, "Track Low", "track_low", "track-low", ParameterKind::List, 0.5f,
     parameter_entries::List(parameter_entries::kTrackLow)},
    {kTrackRange, "Track Range", "track_range", "track-range", ParameterKind::List, 0.25f,
     parameter_entries::List(parameter_entries::kTrackRange)},
    {kNodeWidth, "Node Width", "node_width", "node-width", ParameterKind::List, 0.2f,
     parameter_entries::List(parameter_entries::kNodeWidth)},
    {kLongNodes, "Long Nodes", "long_nodes", "long-nodes", ParameterKind::List, 0.3f,
     parameter_entries::List(parameter_entries::kNodeDepth)},
    {kTrackNode, "Track Node", "track_node", "track-node", ParameterKind::List, 0.3f,
     parameter_entries::List(parameter_entries::kNodeDepth)},
    {kShortNode, "Short Node", "short_node", "short-node", ParameterKind::List, 0.3f,
     parameter_entries::List(parameter_entries::kNodeDepth)},
};

constexpr const TParameterInfo& Parameter(int index) { return kParameters[index]; }

// ---- Entries and values ------------------------------------------------------

// The value of entry Entry of a list of Count entries: Entry / (Count - 1),
// divided at extended precision and rounded once to a float.
constexpr float EntryToValue(int entry, int count) {
    return static_cast<float>(static_cast<long double>(entry) / (count - 1));
}

// The entry a list of Count entries shows for Value: Value * (Count - 1) at
// extended precision, rounded to nearest with ties to even; -1 when that is
// no entry (a value well outside 0..1, or not a number).
inline int ValueToEntry(float value, int count) {
    const long double entry = std::nearbyint(static_cast<long double>(value) * (count - 1));
    // Checked before the conversion: a float far outside 0..1 (or NaN) has
    // no int, and converting it would be undefined.
    if (!(entry >= 0.0L && entry <= count - 1)) return -1;
    return static_cast<int>(entry);
}

// A stored value as the shortest decimal text that reads back as the same
// float ("0.2", not "0.200000003"), so that what a front end prints or
// writes into a file gives the effect's value bit for bit.
inline std::string ShortestFloatText(float value) {
    char text[32];
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value) break;
    }
    return text;
}

// A switch (Mode and the two method switches) reads as on above 0.5.
constexpr bool SwitchIsOn(float value) { return value > 0.5f; }

// ---- What the effect makes of a value -----------------------------------------
//
// Each formula that maps a value to a unit has its inverse beside it (named
// ...Value), for front ends that let a user give the unit: computed at
// extended precision and rounded once to a float. The inverses do not clamp:
// a unit outside the parameter's range gives a value outside 0..1.

// Gain: 40 * (x - 0.5) dB, -20 to +20, computed in float as the effect does.
inline float GainDecibels(float x) { return static_cast<float>((x - 0.5f) * 40.0f); }
inline float GainValue(long double decibels) { return static_cast<float>(decibels / 40.0L + 0.5L); }

// Bass Cutoff: 50 * 2^(4x) Hz, 50 to 800.
inline float BassCutoffFrequency(float x) {
    return static_cast<float>(50.0L * std::pow(2.0L, 4.0L * static_cast<long double>(x)));
}
inline float BassCutoffValue(long double hertz) { return static_cast<float>(std::log2(hertz / 50.0L) / 4.0L); }

// Treble Cutoff: 2000 * 2^(4x) Hz, 2000 to 32000.
inline float TrebleCutoffFrequency(float x) {
    return static_cast<float>(2000.0L * std::pow(2.0L, 4.0L * static_cast<long double>(x)));
}
inline float TrebleCutoffValue(long double hertz) { return static_cast<float>(std::log2(hertz / 2000.0L) / 4.0L); }

// Centre Profile and Phase Profile: the slope of the window's weight over
// log frequency between the cutoffs, 2x - 1, from -1 (wide bottom, zero top)
// to +1 (zero bottom, wide top), computed in float as the effect does.
inline float ProfileSlope(float x) { return 2.0f * x - 1.0f; }

// Long Nodes, Track Node and Short Node: the depth D of a lifter node, whose
// centre coefficient is multiplied by 1 + D. Remove suppresses, 1 - 2x (0
// keeps, 0.5 suppresses, 1 inverts); Isolate boosts, 10^x (+10 dB at 0.5,
// +20 dB at 1).
inline float NodeDepth(bool isolate, float x) {
    return isolate ? static_cast<float>(std::pow(10.0L, static_cast<long double>(x)) - 1.0L) : -2.0f * x;
}

// Phase Window: pi / 2^(8 (1 - x)) radians, pi/256 to pi. The effect
// compares it with a phase distance that it measures in units of pi, so a
// window of w radians accepts phase differences up to w times pi radians.
inline float PhaseWindowRadians(float x) {
    constexpr long double kPi = 3.141592653589793238462643383279502884L;
    return static_cast<float>(kPi / std::pow(2.0L, 8.0L * (1.0L - static_cast<long double>(x))));
}
// The value for a window of Multiple times pi radians (1/256 to 1).
inline float PhaseWindowValue(long double multiple) { return static_cast<float>(1.0L + std::log2(multiple) / 8.0L); }

// Track Low: the lowest tracked pitch, 65.4 * 2^(3x) Hz, 65.4 to 523.2.
inline float TrackLowFrequency(float x) {
    return static_cast<float>(65.4L * std::pow(2.0L, 3.0L * static_cast<long double>(x)));
}
inline float TrackLowValue(long double hertz) { return static_cast<float>(std::log2(hertz / 65.4L) / 3.0L); }

// Track Range: the highest tracked pitch, Low * 2^(3 * Range + 1) Hz.
inline float TrackHighFrequency(float low, float range) {
    return static_cast<float>(static_cast<long double>(low) *
                              std::pow(2.0L, 3.0L * static_cast<long double>(range) + 1.0L));
}
// The span of the tracked range, 3 * Range + 1 octaves (1 to 4), and its
// inverse.
inline long double TrackRangeOctaves(float range) { return 3.0L * static_cast<long double>(range) + 1.0L; }
inline float TrackRangeValue(long double octaves) { return static_cast<float>((octaves - 1.0L) / 3.0L); }

// A frequency as a note name with its octave number, as the editor's range
// label spells it: "F#3". Notes are counted from A = 440 Hz; C# and F# are
// the only sharps. "0" for zero and below, "?" where there is no note.
inline std::string NoteName(float frequency) {
    // Semitones above A, 0 to 12; 12 is the A of the next octave.
    static constexpr const char* kNoteNames[13] = {"A",  "Bb", "B",  "C", "C#", "D", "Eb",
                                                   "E",  "F",  "F#", "G", "Ab", "A"};
    if (frequency < 1e-9L) return "0";  // zero, negative, and minus infinity too
    // Octave steps of an infinite frequency or of NaN would never end.
    if (!std::isfinite(frequency)) return "?";

    // Into [440, 880) by octaves; exact, since F stays a float.
    float f = frequency;
    int octaves = 0;
    while (f < 440.0f) {
        f *= 2.0f;
        --octaves;
    }
    while (f >= 880.0f) {
        f /= 2.0f;
        ++octaves;
    }
    const float ratio = f / 440.0f;
    const long double semitones = std::nearbyint(12.0L * std::log2(static_cast<long double>(ratio)));
    // Octave numbers change at C: A, Bb and B belong to the C below them.
    if (semitones >= 3.0L) ++octaves;
    if (!(semitones >= 0.0L && semitones <= 12.0L)) return "?";
    return kNoteNames[static_cast<int>(semitones)] + std::to_string(octaves + 4);
}

}  // namespace kestrovan
