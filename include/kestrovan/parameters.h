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

// A unit a typed number may carry, as a front end compares it (lower case,
// without spaces: "khz"), and what it makes of the number in the
// parameter's own unit: Number * multiply / divide.
struct TUnitSpelling {
    const char* text = nullptr;
    long double multiply = 1.0L;
    long double divide = 1.0L;
};

struct TParameterInfo;

// The plain numbers of a list parameter, for front ends that let a user type
// a value in its unit rather than pick an entry: the unit, the formula
// between number and stored value (the number the effect applies, at
// extended precision), and the texts that explain them. The numbers taken
// run from number(0) to number(1) (NumberRange). Empty for a switch.
struct TNumbers {
    const char* unit = nullptr;                    // "decibels", "hertz"; null: the list's own scale, 0 to n - 1
    const char* format = "%g";                     // how the range's ends are written
    long double (*number)(float value) = nullptr;  // the number the effect applies for a stored value
    float (*value)(long double number) = nullptr;  // and back, rounded once to a float; not clamped
    TUnitSpelling spellings[3] = {};               // what may follow a number, besides nothing
    bool noteNames = false;                        // also takes a note name ("F#3") for its frequency
    // What numbers are taken: "decibels from -20 to +20".
    std::string (*help)(const TParameterInfo& parameter) = nullptr;
    // Where the entries' texts and what the effect applies disagree, or null.
    std::string (*note)(const TParameterInfo& parameter) = nullptr;
    // What the effect makes of Values[index] (all 16 values, as one may
    // depend on another), in words: "+6 dB", "141.4 Hz".
    std::string (*describe)(const float* values) = nullptr;
};

struct TParameterInfo {
    TKestrovanParameter index;
    const char* name;    // the editor's caption and the name hosts show: "Bass Cutoff"
    const char* symbol;  // lower snake case, for hosts that need an identifier: "bass_cutoff"
    const char* option;  // the command-line option without its dashes: "bass-cutoff"
    const char* alias;   // another spelling of the option ("center-width"), or null
    ParameterKind kind;
    float defaultValue;  // what a new effect stores
    TEntryList entries;  // the editor's entries; empty for a check box
    TNumbers numbers;    // plain numbers: list parameters only
    // The help page's words for the control: what it does (where a figure
    // of the formulas stands, @PHASE@ is the default phase window in
    // degrees) and when to change it.
    const char* what;
    const char* when;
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
inline long double BassCutoffHertz(float x) { return 50.0L * std::pow(2.0L, 4.0L * static_cast<long double>(x)); }
inline float BassCutoffFrequency(float x) { return static_cast<float>(BassCutoffHertz(x)); }
inline float BassCutoffValue(long double hertz) { return static_cast<float>(std::log2(hertz / 50.0L) / 4.0L); }

// Treble Cutoff: 2000 * 2^(4x) Hz, 2000 to 32000.
inline long double TrebleCutoffHertz(float x) {
    return 2000.0L * std::pow(2.0L, 4.0L * static_cast<long double>(x));
}
inline float TrebleCutoffFrequency(float x) { return static_cast<float>(TrebleCutoffHertz(x)); }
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
// The window as a multiple of pi radians (1/256 to 1), and the value for a
// window of Multiple times pi radians.
inline long double PhaseWindowMultiple(float x) {
    return std::pow(2.0L, -8.0L * (1.0L - static_cast<long double>(x)));
}
inline float PhaseWindowValue(long double multiple) { return static_cast<float>(1.0L + std::log2(multiple) / 8.0L); }

// Track Low: the lowest tracked pitch, 65.4 * 2^(3x) Hz, 65.4 to 523.2.
inline long double TrackLowHertz(float x) { return 65.4L * std::pow(2.0L, 3.0L * static_cast<long double>(x)); }
inline float TrackLowFrequency(float x) { return static_cast<float>(TrackLowHertz(x)); }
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

// Node Width: the width of each lifter node, 1.5 x pitch periods.
inline long double NodeWidthPeriods(float x) { return 1.5L * static_cast<long double>(x); }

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


// ---- Plain numbers and their texts ---------------------------------------------
//
// What a front end needs to take a typed number for a list parameter and to
// explain it: the number functions of the table (the effect's formulas at
// extended precision, unrounded, so that a typed range end such as 523.2
// lies within the range), and the texts of the table's TNumbers.

namespace parameter_numbers {

inline long double Gain(float x) { return GainDecibels(x); }
inline long double LevelWindow(float x) { return x; }
inline float LevelWindowValue(long double window) { return static_cast<float>(window); }
inline long double TrackRange(float x) { return TrackRangeOctaves(x); }
// A list's own scale, 0 to Top: the entry number, fractions between.
template <int Top>
long double ListScale(float x) {
    return Top * static_cast<long double>(x);
}
template <int Top>
float ListScaleValue(long double number) {
    return static_cast<float>(number / Top);
}

inline std::string Figure(const char* format, long double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, static_cast<double>(value));
    return text;
}

// "a", "a and b", "a, b and c".
inline std::string JoinWithAnd(const std::string* items, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += (i == 0 ? "" : i + 1 == count ? " and " : ", ") + items[i];
    return out;
}

// The numbers of the values 0 and 1, written in the table's format.
inline std::string Low(const TParameterInfo& p) { return Figure(p.numbers.format, p.numbers.number(0.0f)); }
inline std::string High(const TParameterInfo& p) { return Figure(p.numbers.format, p.numbers.number(1.0f)); }

// "hertz from 50 to 800", or "0 to 10 on the list's scale".
inline std::string RangeHelp(const TParameterInfo& p) {
    if (p.numbers.unit == nullptr) return Low(p) + " to " + High(p) + " on the list's scale";
    return std::string(p.numbers.unit) + " from " + Low(p) + " to " + High(p);
}

inline std::string TrebleHelp(const TParameterInfo& p) {
    return RangeHelp(p) + ", or kilohertz with k (such as 5k)";
}

inline std::string LevelWindowHelp(const TParameterInfo& p) {
    return RangeHelp(p) + ", or a percentage of the list from " + p.entries[0] + " to " +
           p.entries[p.entries.count - 1];
}

inline std::string ProfileHelp(const TParameterInfo& p) {
    return RangeHelp(p) + "; the slope over frequency runs from " + Figure("%+g", ProfileSlope(0.0f)) + " at " +
           Low(p) + " to " + Figure("%+g", ProfileSlope(1.0f)) + " at " + High(p);
}

inline std::string PhaseWindowHelp(const TParameterInfo& p) {
    const long double low = p.numbers.number(0.0f);
    return std::string(p.numbers.unit) + ", from " + Low(p) + " (Pi/" + Figure("%g", 1.0L / low) + ") to " + High(p) +
           " (Pi)";
}

inline std::string TrackLowHelp(const TParameterInfo& p) {
    return RangeHelp(p) + ", or a note name from " + NoteName(TrackLowFrequency(0.0f)) + " to " +
           NoteName(TrackLowFrequency(1.0f)) + " (such as F#3 or Bb4)";
}

inline std::string NodeWidthHelp(const TParameterInfo& p) {
    return RangeHelp(p) + "; " + High(p) +
           (NodeWidthPeriods(1.0f) == 1.5L ? " is one and a half pitch periods"
                                           : " is " + Figure("%g", NodeWidthPeriods(1.0f)) + " pitch periods");
}

inline std::string NodeDepthHelp(const TParameterInfo& p) {
    // The middle entry suppresses a node in Remove mode (multiplier 0), the
    // last inverts it (-1); in Isolate mode they raise it.
    const std::string middle = Figure("%g", p.numbers.number(0.5f));
    auto isolateDecibels = [](float x) { return Figure("%+.0f dB", 20.0L * std::log10(1.0L + NodeDepth(true, x))); };
    return RangeHelp(p) + "; " + middle + " suppresses and " + High(p) + " inverts in Remove mode, " + middle +
           " is " + isolateDecibels(0.5f) + " and " + High(p) + " is " + isolateDecibels(1.0f) + " in Isolate mode";
}

// The cutoffs' odd entries are labels that the formula does not give: the
// entries whose label and applied frequency differ, and what is applied.
inline std::string CutoffNote(const TParameterInfo& p, const char* format) {
    std::string labels[16], applied[16];
    int count = 0;
    for (int i = 0; i < p.entries.count && count < 16; ++i) {
        char* rest = nullptr;
        long double label = std::strtod(p.entries[i], &rest);
        if (rest == p.entries[i]) continue;  // "Off"
        if (std::string(rest) == " KHz") label *= 1000.0L;
        const long double hertz = p.numbers.number(EntryToValue(i, p.entries.count));
        if (std::fabs(hertz - label) <= 1e-3L * label) continue;
        labels[count] = p.entries[i];
        applied[count] = Figure(format, hertz);
        ++count;
    }
    return "the entries " + JoinWithAnd(labels, count) + " are the editor's labels: the effect applies " +
           JoinWithAnd(applied, count) + " Hz for them; a number is applied as it is";
}

inline std::string BassCutoffNote(const TParameterInfo& p) { return CutoffNote(p, "%.1f"); }

inline std::string TrebleCutoffNote(const TParameterInfo& p) {
    // The top setting lies at or above half of any rate up to twice it, so
    // no bin there is above it.
    const long double top = p.numbers.number(1.0f);
    return CutoffNote(p, "%.0f") + "; " + p.entries[p.entries.count - 1] + " is " + Figure("%g", top) +
           " Hz, which sets no upper limit at sample rates up to " + Figure("%g", 2.0L * top) + " Hz";
}

inline std::string LevelWindowNote(const TParameterInfo& p) {
    const int last = p.entries.count - 1;
    return std::string("the effect's level window is twice the entry's percentage: ") + p.entries[2] +
           " is a window of " + Figure("%.4g", EntryToValue(2, p.entries.count)) + ", " + p.entries[last] +
           " a window of " + Figure("%.4g", EntryToValue(last, p.entries.count));
}

// The effect compares the phase window, in radians, with a phase distance
// that it measures in units of Pi (and folds by Pi): so a window of w
// radians accepts phase differences up to w times Pi radians.
inline std::string PhaseWindowNote(const TParameterInfo& p) {
    std::string every;
    std::string degrees;
    for (int i = p.entries.count - 1; i >= 0; --i) {
        const double window = PhaseWindowRadians(EntryToValue(i, p.entries.count));
        if (window >= 1.0) {
            every += (every.empty() ? "" : " and ") + std::string(p.entries[i]);
        } else {
            degrees += (degrees.empty() ? "" : ", ") + Figure("%.3g degrees at ", window * 180.0) + p.entries[i];
        }
    }
    return "the entries are the editor's labels, not the phase difference the effect accepts: the window is Pi "
           "radians at " +
           std::string(p.entries[p.entries.count - 1]) +
           " and halves with each entry down, and the effect compares it with a phase difference measured in "
           "units of Pi, so it accepts phase differences up to Pi times the window in radians: every "
           "difference at " +
           every + ", " + degrees +
           "; this holds where the Phase Profile weighs 1 (everywhere at its entry 5), and differences are folded "
           "by Pi, so opposite phases count as equal; a number is applied as it is";
}

inline std::string DescribeGain(const float* v) { return Figure("%+.3g dB", GainDecibels(v[kGain])); }
inline std::string DescribeBassCutoff(const float* v) { return Figure("%.1f Hz", BassCutoffFrequency(v[kBassCutoff])); }
inline std::string DescribeTrebleCutoff(const float* v) {
    return Figure("%.0f Hz", TrebleCutoffFrequency(v[kTrebleCutoff]));
}
inline std::string DescribeCentreWidth(const float* v) { return Figure("level window %.4g", v[kCentreWidth]); }
inline std::string DescribeCentreProfile(const float* v) { return Figure("slope %+.2f", ProfileSlope(v[kCentreProfile])); }
inline std::string DescribePhaseProfile(const float* v) { return Figure("slope %+.2f", ProfileSlope(v[kPhaseProfile])); }
inline std::string DescribePhaseWindow(const float* v) {
    const double window = PhaseWindowRadians(v[kPhaseWindow]);
    const std::string radians = Figure("window %.4g rad", window);
    if (window >= 1.0) return radians + ", which accepts every phase difference";
    return radians + Figure(", which accepts phase differences up to %.4g Pi", window) +
           Figure(" (%.3g degrees)", window * 180.0);
}
inline std::string DescribeTrackLow(const float* v) {
    const float hz = TrackLowFrequency(v[kTrackLow]);
    return Figure("%.2f Hz", hz) + " (" + NoteName(hz) + ")";
}
inline std::string DescribeTrackRange(const float* v) {
    const float high = TrackHighFrequency(TrackLowFrequency(v[kTrackLow]), v[kTrackRange]);
    return Figure("%.2f octaves", TrackRangeOctaves(v[kTrackRange])) + Figure(", up to %.2f Hz", high) + " (" +
           NoteName(high) + ")";
}
inline std::string DescribeNodeWidth(const float* v) {
    return Figure("%.3g pitch periods", NodeWidthPeriods(v[kNodeWidth]));
}
template <TKestrovanParameter Node>
std::string DescribeNodeDepth(const float* v) {
    return Figure("multiplier %.3g in Remove mode", 1.0L + NodeDepth(false, v[Node])) +
           Figure(", %.3g in Isolate mode", 1.0L + NodeDepth(true, v[Node]));
}

}  // namespace parameter_numbers

// ---- The table -----------------------------------------------------------------

// The table, in parameter order: kParameters[i].index == i.
inline constexpr TParameterInfo kParameters[kParameterCount] = {
    {kMode, "Mode", "mode", "mode", nullptr, ParameterKind::Mode, 0.0f, parameter_entries::List(parameter_entries::kMode),
     {},
     "Remove takes out what the methods pick, which is the centred vocal, and keeps the rest of the mix: a "
     "karaoke track. Isolate keeps only what the methods pick: an a cappella track.",
     "Choose Isolate to hear exactly what Remove would take out; that is the quickest way to judge the other "
     "settings."},
    {kGain, "Gain", "gain", "gain", nullptr, ParameterKind::List, 0.5f, parameter_entries::List(parameter_entries::kGain),
     {"decibels", "%+g", parameter_numbers::Gain, GainValue, {{"db"}}, false, parameter_numbers::RangeHelp, nullptr,
      parameter_numbers::DescribeGain},
     "The level of the result, from -20 to +20 decibels in steps of 2.",
     "Removing the vocal makes a mix quieter, often by a few decibels; raise the gain to make up for it. Lower "
     "it if the result clips."},
    {kEnableCentre, "Enable Center Channel Method", "enable_center_channel_method", "centre", "center",
     ParameterKind::Switch, 1.0f, {}, {},
     "Switches on the centre channel method: a part of the sound whose left and right channels agree in level "
     "and in phase counts as centre. A lead vocal is usually mixed that way, and so are bass and kick drum.",
     "Leave it on for almost every song. Switch it off only to hear the cepstral lifter method alone."},
    {kBassCutoff, "Bass Cutoff", "bass_cutoff", "bass-cutoff", nullptr, ParameterKind::List, 0.25f,
     parameter_entries::List(parameter_entries::kBassCutoff),
     {"hertz", "%g", BassCutoffHertz, BassCutoffValue, {{"hz"}, {"khz", 1000.0L}, {"k", 1000.0L}}, false,
      parameter_numbers::RangeHelp, parameter_numbers::BassCutoffNote, parameter_numbers::DescribeBassCutoff},
     "The centre channel method acts only above this frequency; everything below it passes unchanged.",
     "Raise it to 160 or 200 Hz to keep a centred bass and kick drum in a karaoke track; lower it to 50 Hz to "
     "take out a deep voice completely."},
    {kTrebleCutoff, "Treble Cutoff", "treble_cutoff", "treble-cutoff", nullptr, ParameterKind::List, 1.0f,
     parameter_entries::List(parameter_entries::kTrebleCutoff),
     {"hertz", "%g", TrebleCutoffHertz, TrebleCutoffValue, {{"hz"}, {"khz", 1000.0L}, {"k", 1000.0L}}, false,
      parameter_numbers::TrebleHelp, parameter_numbers::TrebleCutoffNote, parameter_numbers::DescribeTrebleCutoff},
     "The centre channel method acts only below this frequency; everything above it passes unchanged. Off "
     "means no upper limit.",
     "Lower it to 8 or 12.8 KHz to keep centred cymbals and the air of the mix when the vocal's sibilants "
     "matter less than the sparkle."},
    {kCentreWidth, "Centre Width", "centre_width", "centre-width", "center-width", ParameterKind::List, 0.2f,
     parameter_entries::List(parameter_entries::kCentreWidth),
     {"the level window", "%g", parameter_numbers::LevelWindow, parameter_numbers::LevelWindowValue,
      {{"%", 1.0L, 50.0L}}, false, parameter_numbers::LevelWindowHelp, parameter_numbers::LevelWindowNote,
      parameter_numbers::DescribeCentreWidth},
     // The effect compares the level difference, relative to the quieter
     // channel, with the stored value itself: the last entry, 50%, is a
     // window of 1.
     "How much the levels of the left and right channel may differ for a sound to count as centre, measured "
     "against the quieter channel: 0% accepts nothing, and each entry accepts a difference of twice its "
     "percentage of the quieter channel, so 50% accepts any difference smaller than the quieter channel "
     "itself: a tone at 0.9 on the left and 0.5 on the right counts as centre there. The centre profile "
     "narrows the width towards one end of the band.",
     "Widen it when a vocal stays audible; narrow it when instruments near the centre lose too much. A vocal "
     "that is clearly louder on one side needs a balance correction instead: see the troubleshooting "
     "section."},
    {kCentreProfile, "Centre Profile", "centre_profile", "centre-profile", "center-profile", ParameterKind::List, 0.6f,
     parameter_entries::List(parameter_entries::kProfile),
     {nullptr, "%g", parameter_numbers::ListScale<10>, parameter_numbers::ListScaleValue<10>, {}, false,
      parameter_numbers::ProfileHelp, nullptr, parameter_numbers::DescribeCentreProfile},
     "How the centre width changes from the bass cutoff to the treble cutoff: 0 keeps the full width at the "
     "bottom and none at the top, 5 keeps it the same everywhere, 10 has none at the bottom and the full "
     "width at the top.",
     "Move it towards 0 when low instruments in the centre leave too much behind, towards 10 when high "
     "sounds such as sibilants stay."},
    {kPhaseWindow, "Phase Window", "phase_window", "phase-window", nullptr, ParameterKind::List, 0.6f,
     parameter_entries::List(parameter_entries::kPhaseWindow),
     {"the window as a multiple of Pi radians", "%g", PhaseWindowMultiple, PhaseWindowValue,
      {{"pi"}, {"*pi"}, {"xpi"}}, false, parameter_numbers::PhaseWindowHelp, parameter_numbers::PhaseWindowNote,
      parameter_numbers::DescribePhaseWindow},
     "How far the phases of the left and right channel may differ for a sound to count as centre. The entries "
     "are named from 0 to Pi/2; each step down about halves the window. At the default entry the effect "
     "accepts phase differences up to about @PHASE@ degrees where the phase profile gives the full window. A "
     "wider window takes more, including some reverb and stereo instruments.",
     "Widen it when a vocal with reverb stays; narrow it when the accompaniment loses its width."},
    {kPhaseProfile, "Phase Profile", "phase_profile", "phase-profile", nullptr, ParameterKind::List, 0.6f,
     parameter_entries::List(parameter_entries::kProfile),
     {nullptr, "%g", parameter_numbers::ListScale<10>, parameter_numbers::ListScaleValue<10>, {}, false,
      parameter_numbers::ProfileHelp, nullptr, parameter_numbers::DescribePhaseProfile},
     "How the phase window changes from the bass cutoff to the treble cutoff, with the same steps as the "
     "centre profile.",
     "High frequencies often need a wider window than low ones; entries towards 10 give them that."},
    {kEnableLifter, "Enable Cepstral Lifter Method", "enable_cepstral_lifter_method", "lifter", nullptr,
     ParameterKind::Switch, 0.0f, {}, {},
     "Switches on the cepstral lifter method, which follows the pitch of the voice and works on its harmonics "
     "rather than on its place in the stereo image.",
     "Try it when the voice is not centred well enough for the centre channel method, or together with it "
     "to take out more of a voice whose pitch stays within the tracked range."},
    {kTrackLow, "Track Low", "track_low", "track-low", nullptr, ParameterKind::List, 0.5f,
     parameter_entries::List(parameter_entries::kTrackLow),
     {"hertz", "%g", TrackLowHertz, TrackLowValue, {{"hz"}}, true, parameter_numbers::TrackLowHelp, nullptr,
      parameter_numbers::DescribeTrackLow},
     "The lowest pitch the lifter follows, as a note name. The label after Track Range reads out the whole "
     "tracked range in note names and hertz.",
     "Set it just below the lowest note of the singer: about C2 to E2 for a bass voice, C3 for a tenor, "
     "Ab3 for a soprano."},
    {kTrackRange, "Track Range", "track_range", "track-range", nullptr, ParameterKind::List, 0.25f,
     parameter_entries::List(parameter_entries::kTrackRange),
     {"octaves", "%g", parameter_numbers::TrackRange, TrackRangeValue, {{"oct"}, {"octave"}, {"octaves"}}, false,
      parameter_numbers::RangeHelp, nullptr, parameter_numbers::DescribeTrackRange},
     "How far above Track Low the lifter follows the pitch, in octaves.",
     "Set it to cover the singer's highest note; a wider range than needed makes the lifter catch "
     "instruments too."},
    {kNodeWidth, "Node Width", "node_width", "node-width", nullptr, ParameterKind::List, 0.2f,
     parameter_entries::List(parameter_entries::kNodeWidth),
     {nullptr, "%g", parameter_numbers::ListScale<10>, parameter_numbers::ListScaleValue<10>, {}, false,
      parameter_numbers::NodeWidthHelp, nullptr, parameter_numbers::DescribeNodeWidth},
     "How wide each of the lifter's nodes is around the pitch it acts on, from a minimum to a maximum.",
     "Wider nodes take more of a voice whose pitch moves quickly, such as with strong vibrato, but also "
     "more of the instruments."},
    {kLongNodes, "Long Nodes", "long_nodes", "long-nodes", nullptr, ParameterKind::List, 0.3f,
     parameter_entries::List(parameter_entries::kNodeDepth),
     {nullptr, "%g", parameter_numbers::ListScale<8>, parameter_numbers::ListScaleValue<8>, {}, false,
      parameter_numbers::NodeDepthHelp, nullptr, parameter_numbers::DescribeNodeDepth<kLongNodes>},
     "How deep the lifter acts at the two nodes of longer period than the tracked pitch: 0db leaves them, "
     "4 suppresses them (in Isolate mode: raises them by 10 dB), 8 inverts them (in Isolate mode: raises "
     "them by 20 dB).",
     "Raise it when the lower harmonics of the voice stay."},
    {kTrackNode, "Track Node", "track_node", "track-node", nullptr, ParameterKind::List, 0.3f,
     parameter_entries::List(parameter_entries::kNodeDepth),
     {nullptr, "%g", parameter_numbers::ListScale<8>, parameter_numbers::ListScaleValue<8>, {}, false,
      parameter_numbers::NodeDepthHelp, nullptr, parameter_numbers::DescribeNodeDepth<kTrackNode>},
     "How deep the lifter acts at the node of the tracked pitch itself, with the same steps as Long Nodes.",
     "This is the node that matters most; raise it first when the lifter does too little."},
    {kShortNode, "Short Node", "short_node", "short-node", nullptr, ParameterKind::List, 0.3f,
     parameter_entries::List(parameter_entries::kNodeDepth),
     {nullptr, "%g", parameter_numbers::ListScale<8>, parameter_numbers::ListScaleValue<8>, {}, false,
      parameter_numbers::NodeDepthHelp, nullptr, parameter_numbers::DescribeNodeDepth<kShortNode>},
     "How deep the lifter acts at the node of shorter period than the tracked pitch, with the same steps as "
     "Long Nodes.",
     "Raise it when the voice's higher harmonics stay; lower it when the result sounds hollow."},
};

constexpr const TParameterInfo& Parameter(int index) { return kParameters[index]; }

// The numbers a list parameter takes: those of the values 0 and 1.
struct TNumberRange {
    long double low;
    long double high;
};
inline TNumberRange NumberRange(const TParameterInfo& p) { return {p.numbers.number(0.0f), p.numbers.number(1.0f)}; }

}  // namespace kestrovan
