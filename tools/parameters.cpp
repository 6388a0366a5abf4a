/*
 * Translates between what a user types and the stored values from 0 to 1, and words the stored
 * values for listings. Typed text is reduced to one comparable form, then tried as a list entry,
 * as a note name where the parameter is Track Low, and last as a number with a unit. The way back
 * goes through DescribeValue, which states what the effect applies, and ShownText, which states
 * what the list displays; ListLine and PrintLine join the two. Table rows are picked by parameter
 * index, so the help table, the parameter table and the index constants must stay in the same
 * order.
 */
#include "tools/parameters.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kestrovan::tool {

namespace {

// What a plain number means for each parameter, and where the editor's
// entry texts and what the effect applies disagree: the tool's own words,
// in parameter order.
struct TNumberHelp {
    // Expectation and ListLine append this text without a null check, so a parameter of kind List
    // must have one.
    const char* numbers;  // null for the switches and the mode
    const char* note;     // null where entries and effect agree
};

// NumberValue divides these numbers by 8, so 4 is stored as 0.5 and 8 as 1.
const char* const kDepthNumbers =
    "0 to 8 on the list's scale; 4 suppresses and 8 inverts in Remove mode, 4 is +10 dB and 8 is +20 dB in "
    "Isolate mode";
// NumberValue divides by 10: the middle of the scale, 5, is stored as 0.5.
const char* const kProfileNumbers =
    "0 to 10 on the list's scale; the slope over frequency runs from -1 at 0 to +1 at 10";

// A row is found by p.index, so a new parameter needs its row at the same position. The ranges
// given in words repeat the limits checked in NumberValue; change both together, or messages will
// promise numbers that are then refused.
const TNumberHelp kNumberHelp[kParameterCount] = {
    {nullptr, nullptr},
    {"decibels from -20 to +20", nullptr},
    {nullptr, nullptr},
    {"hertz from 50 to 800",
     "the entries 80 Hz, 160 Hz, 320 Hz and 640 Hz are the editor's labels: the effect applies 70.7, 141.4, 282.8 "
     "and 565.7 Hz for them; a number is applied as it is"},
    {"hertz from 2000 to 32000, or kilohertz with k (such as 5k)",
     "the entries 3.2 KHz, 6.4 KHz, 12.8 KHz and 25.6 KHz are the editor's labels: the effect applies 2828, 5657, "
     "11314 and 22627 Hz for them; a number is applied as it is; Off is 32000 Hz, which sets no upper limit at "
     "sample rates up to 64000 Hz"},
    {"the level window from 0 to 1, or a percentage of the list from 0% to 50%",
     "the effect's level window is twice the entry's percentage: 10% is a window of 0.2, 50% a window of 1"},
    {kProfileNumbers, nullptr},
    // The note of Phase Window is computed (PhaseWindowNote).
    {"the window as a multiple of Pi radians, from 0.00390625 (Pi/256) to 1 (Pi)", nullptr},
    {kProfileNumbers, nullptr},
    {nullptr, nullptr},
    {"hertz from 65.4 to 523.2, or a note name from C2 to C5 (such as F#3 or Bb4)", nullptr},
    {"octaves from 1 to 4", nullptr},
    {"0 to 10 on the list's scale; 10 is one and a half pitch periods", nullptr},
    {kDepthNumbers, nullptr},
    {kDepthNumbers, nullptr},
    {kDepthNumbers, nullptr},
};

// Lower case, without white space, with the Greek letter spelt out: the form
// in which typed words and entries are compared.
std::string Normalize(const std::string& text) {
    // "4: Suppress / +10db" becomes "4:suppress/+10db". Both the typed word and the entry must
    // pass through here before they are compared. The cast to unsigned char is needed because
    // isspace and tolower are undefined for negative values, which bytes of UTF-8 text can be
    // where char is signed.
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (std::isspace(c)) continue;
        // The letter takes two bytes, so the second is checked for existence first and then
        // skipped by the extra increment.
        if (c == 0xCF && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80) {  // UTF-8 pi
            out += "pi";
            ++i;
            continue;
        }
        out += static_cast<char>(std::tolower(c));
    }
    return out;
}

// A parameter's name as --value and --print-parameters compare it: lower
// case, without spaces, hyphens and underscores, "centre" for "center".
std::string NameKey(const std::string& name) {
    // "Bass Cutoff", "bass-cutoff" and "BASS_CUTOFF" all give "basscutoff". Unlike Normalize, this
    // drops hyphens, which matter in values as minus signs.
    std::string key;
    for (const char c : name) {
        if (c == ' ' || c == '-' || c == '_') continue;
        key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // Both spellings have six letters and the new one no longer matches the search, so searching
    // again from the same position moves on and the loop ends.
    for (auto at = key.find("center"); at != std::string::npos; at = key.find("center", at)) key.replace(at, 6, "centre");
    return key;
}

// The format must take exactly one double. Text beyond 63 characters is cut off, so long wording
// belongs outside the format string.
std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string JoinEntries(const TEntryList& entries) {
    // A single entry with a comma in it switches the whole list to semicolons, so that the borders
    // between entries stay clear.
    bool commas = false;
    for (const char* e : entries) commas = commas || std::strchr(e, ',') != nullptr;
    std::string out;
    for (const char* e : entries) {
        if (!out.empty()) out += commas ? "; " : ", ";
        out += e;
    }
    return out;
}

// The words a list also takes besides its entries: the text after the
// number of an entry such as "4: Suppress / +10db", and each part of it
// around a slash ("Suppress", "+10db").
int FindWord(const TParameterInfo& p, const std::string& word) {
    // Returns the position in the list, not the number printed before the colon, or -1. Whole
    // entries are compared in a pass of their own first, so an exact entry wins over a part of an
    // earlier one.
    const int n = p.entries.count;
    for (int i = 0; i < n; ++i)
        if (Normalize(p.entries[i]) == word) return i;
    for (int i = 0; i < n; ++i) {
        const std::string e = p.entries[i];
        const auto colon = e.find(':');
        if (colon == std::string::npos) continue;
        const std::string rest = e.substr(colon + 1);
        // The text after the colon as a whole: "suppress/+10db" finds "4: Suppress / +10db".
        if (Normalize(rest) == word) return i;
        std::size_t start = 0;
        // Start may equal the size when the text ends in a slash; substr then gives an empty part.
        // Empty parts are skipped, so that empty typed text does not match one.
        while (start <= rest.size()) {
            const auto slash = rest.find('/', start);
            const std::string part = rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            if (!Normalize(part).empty() && Normalize(part) == word) return i;
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
    }
    return -1;
}

// A decimal number at the start of Text (no hexadecimal, no infinities),
// and the rest of the text after it.
bool LeadingNumber(const std::string& text, double& number, std::string& rest) {
    // "5khz" gives 5 and "khz". The test of the first character keeps out words that strtod would
    // accept, such as "inf" and "nan", as well as leading white space.
    if (text.empty()) return false;
    const char c = text[0];
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) return false;
    const char* begin = text.c_str();
    char* end = nullptr;
    number = std::strtod(begin, &end);
    // A lone sign or point passes the first test but converts nothing, so end stays at begin. The
    // finite test catches "+inf" and numbers too large for a double, such as "1e999".
    if (end == begin || !std::isfinite(number)) return false;
    // strtod also reads hexadecimal numbers, which no unit here asks for.
    if (std::string(begin, static_cast<const char*>(end)).find_first_of("xX") != std::string::npos) return false;
    // The remainder becomes the unit and may be empty. It is not checked here; NumberValue decides
    // which units a parameter takes.
    rest = std::string(end);
    return true;
}

// A note name such as "c3", "f#3" or "bb4": semitones above C2, or nothing.
std::optional<int> NoteSemitones(const std::string& word) {
    // Semitones above C within an octave, indexed from the letter a: a is 9, b is 11, c is 0. Word
    // must already be in lower case, as Normalize leaves it.
    static const int kPitchClass[7] = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
    if (word.size() < 2 || word[0] < 'a' || word[0] > 'g') return std::nullopt;
    int semitone = kPitchClass[word[0] - 'a'];
    std::size_t at = 1;
    if (word[at] == '#') {
        ++semitone;
        ++at;
    } else if (word[at] == 'b' && at + 1 < word.size()) {
        // A second b is a flat when something follows it: "bb4" is B flat, while "b4" has its
        // digit here and never reaches this branch. The result may be -1 for "cb", which the
        // octave sum below carries into the octave beneath.
        --semitone;
        ++at;
    }
    if (at >= word.size()) return std::nullopt;
    int octave = 0;
    bool negative = false;
    if (word[at] == '-') {
        negative = true;
        ++at;
    }
    // At least one digit must be left, and at most two, which also keeps the octave sum far from
    // overflow.
    if (at >= word.size() || word.size() - at > 2) return std::nullopt;
    for (; at < word.size(); ++at) {
        if (!std::isdigit(static_cast<unsigned char>(word[at]))) return std::nullopt;
        octave = octave * 10 + (word[at] - '0');
    }
    if (negative) octave = -octave;
    // "f#3" gives (3 - 2) * 12 + 6 = 18, and "bb4" gives 24 + 10 = 34. The result may be negative
    // or above the range; the caller checks it.
    return (octave - 2) * 12 + semitone;
}

// A number with an optional unit for parameter P: its stored value, or an
// error text when the unit does not belong to P or the number is outside
// its range.
std::optional<long double> NumberValue(const TParameterInfo& p, double number, const std::string& unit,
                                       bool& outOfRange) {
    // An empty result has two meanings, which this flag separates: false for a unit that does not
    // belong to the parameter, true for a fitting unit with a number outside the limits. The
    // caller words its message accordingly.
    outOfRange = false;
    // Reads number by reference, so a case that converts units must write the converted value back
    // before calling this.
    auto in = [&](double low, double high) {
        // The slack lets through a number that rounding has put just past a limit; clamp01 then
        // brings the stored value back into 0 to 1.
        const double slack = 1e-9 * std::max(std::fabs(low), std::fabs(high));
        if (number < low - slack || number > high + slack) {
            outOfRange = true;
            return false;
        }
        return true;
    };
    auto clamp01 = [](long double v) { return v < 0.0L ? 0.0L : (v > 1.0L ? 1.0L : v); };
    const long double n = number;
    switch (p.index) {
    case kGain:
        if (unit != "" && unit != "db") return std::nullopt;
        if (!in(-20.0, 20.0)) return std::nullopt;
        return clamp01(GainValue(n));
    case kBassCutoff:
    case kTrebleCutoff: {
        // "5k" becomes 5000 here. The limits below are in hertz, so number is overwritten with the
        // converted value before the range test; otherwise 5 would be compared with 2000 and
        // refused.
        long double hz = n;
        if (unit == "khz" || unit == "k") hz *= 1000.0L;
        else if (unit != "" && unit != "hz") return std::nullopt;
        number = static_cast<double>(hz);
        const bool bass = p.index == kBassCutoff;
        if (!in(bass ? 50.0 : 2000.0, bass ? 800.0 : 32000.0)) return std::nullopt;
        return clamp01(bass ? BassCutoffValue(hz) : TrebleCutoffValue(hz));
    }
    case kCentreWidth:
        // The two spellings have different scales: 10% is 10 / 50 = 0.2, the same window as a
        // plain 0.2. A plain 10 is out of range.
        if (unit == "%") {
            if (!in(0.0, 50.0)) return std::nullopt;
            return clamp01(n / 50.0L);
        }
        if (unit != "") return std::nullopt;
        if (!in(0.0, 1.0)) return std::nullopt;
        return clamp01(n);
    case kCentreProfile:
    case kPhaseProfile:
    case kNodeWidth:
        if (unit != "") return std::nullopt;
        if (!in(0.0, 10.0)) return std::nullopt;
        return clamp01(n / 10.0L);
    case kLongNodes:
    case kTrackNode:
    case kShortNode:
        if (unit != "") return std::nullopt;
        if (!in(0.0, 8.0)) return std::nullopt;
        return clamp01(n / 8.0L);
    case kPhaseWindow:
        // The number already counts multiples of Pi, so the unit changes nothing: "0.5", "0.5pi"
        // and "0.5 * pi" all pass 0.5 on.
        if (unit != "" && unit != "pi" && unit != "*pi" && unit != "xpi") return std::nullopt;
        if (!in(1.0 / 256.0, 1.0)) return std::nullopt;
        return clamp01(PhaseWindowValue(n));
    case kTrackLow:
        if (unit != "" && unit != "hz") return std::nullopt;
        if (!in(65.4, 523.2)) return std::nullopt;
        return clamp01(TrackLowValue(n));
    case kTrackRange:
        if (unit != "" && unit != "oct" && unit != "octave" && unit != "octaves") return std::nullopt;
        if (!in(1.0, 4.0)) return std::nullopt;
        return clamp01(TrackRangeValue(n));
    default:
        // Switches and the mode take no numbers here; ParseParameterText answers for them before
        // it gets this far.
        return std::nullopt;
    }
}

// Ends every refusal of ParseParameterText. Switch and Mode return early because their help rows
// hold null.
std::string Expectation(const TParameterInfo& p) {
    switch (p.kind) {
    case ParameterKind::Switch:
        return "give on or off";
    case ParameterKind::Mode:
        return "give remove or isolate";
    case ParameterKind::List:
        break;
    }
    return std::string("give ") + kNumberHelp[p.index].numbers + ", or one of the entries: " + JoinEntries(p.entries);
}

}  // namespace

const TParameterInfo* FindParameter(const std::string& option) {
    // The option must match exactly, letter case and hyphens included. FindParameterByName is the
    // lenient lookup.
    for (const TParameterInfo& p : kParameters)
        if (option == p.option) return &p;
    // The American spellings are listed by hand, since this lookup does not go through NameKey.
    // Indexing the table by constant relies on its being in index order.
    if (option == "center") return &kParameters[kEnableCentre];
    if (option == "center-width") return &kParameters[kCentreWidth];
    if (option == "center-profile") return &kParameters[kCentreProfile];
    return nullptr;
}

const TParameterInfo* FindParameterByName(const std::string& name) {
    // The option, the symbol and the name are all accepted, and the first parameter that matches
    // wins. A name made up of spaces, hyphens and underscores alone leaves an empty key and finds
    // nothing.
    const std::string key = NameKey(name);
    if (key.empty()) return nullptr;
    for (const TParameterInfo& p : kParameters)
        if (key == NameKey(p.option) || key == NameKey(p.symbol) || key == NameKey(p.name)) return &p;
    return nullptr;
}

ParseResult ParseParameterText(const TParameterInfo& p, const std::string& text) {
    // Word is used for comparing, while messages quote the text as typed.
    const std::string word = Normalize(text);
    const std::string quoted = std::string("\"") + text + "\"";
    if (p.kind == ParameterKind::Switch) {
        if (word == "on" || word == "yes" || word == "true" || word == "1") return {1.0f, {}};
        if (word == "off" || word == "no" || word == "false" || word == "0") return {0.0f, {}};
        return {std::nullopt, quoted + " is not a value of " + p.name + ": " + Expectation(p)};
    }
    if (p.kind == ParameterKind::Mode) {
        if (word == "remove" || word == "0") return {0.0f, {}};
        if (word == "isolate" || word == "1") return {1.0f, {}};
        return {std::nullopt, quoted + " is not a value of " + p.name + ": " + Expectation(p)};
    }
    // Entries come before numbers, and this changes the result: "160 Hz" is an entry of Bass
    // Cutoff and gets the entry's value, which the effect applies as 141.4 Hz, while "160" is no
    // entry and goes through the formula as 160 Hz.
    const int entry = FindWord(p, word);
    if (entry >= 0) return {EntryToValue(entry, p.entries.count), {}};
    // Notes start with a letter and numbers do not, so neither reading can take the other's text.
    // C2 to C5 is 36 semitones: "f#3" is 18 and is stored as 0.5. Text that is no note goes on to
    // the number.
    if (p.index == kTrackLow) {
        if (auto s = NoteSemitones(word)) {
            if (*s < 0 || *s > 36)
                return {std::nullopt, quoted + " is out of range for " + p.name + ": " + Expectation(p)};
            return {static_cast<float>(static_cast<long double>(*s) / 36.0L), {}};
        }
    }
    double number = 0.0;
    std::string unit;
    if (LeadingNumber(word, number, unit)) {
        bool outOfRange = false;
        // The value stays in extended precision until this cast, so it is rounded to a float once.
        if (auto v = NumberValue(p, number, unit, outOfRange)) return {static_cast<float>(*v), {}};
        if (outOfRange)
            return {std::nullopt, quoted + " is out of range for " + p.name + ": " + Expectation(p)};
    }
    return {std::nullopt, quoted + " is not a value of " + p.name + ": " + Expectation(p)};
}

std::string ShownText(const TParameterInfo& p, float value) {
    if (p.kind == ParameterKind::Switch) return SwitchIsOn(value) ? "on" : "off";
    if (p.kind == ParameterKind::Mode) return p.entries[SwitchIsOn(value) ? 1 : 0];
    // A negative index means that no entry stands for the value; it must not reach the entry
    // table.
    const int entry = ValueToEntry(value, p.entries.count);
    return entry < 0 ? "no entry" : p.entries[entry];
}

namespace {

// The window the effect applies for Phase Window = x. It compares the window,
// in radians, with a phase distance that it measures in units of Pi (and
// folds by Pi): so a window of w radians accepts phase differences up to
// w times Pi radians, w times 180 degrees, where the Phase Profile weighs 1.
std::string PhaseWindowText(float x) {
    // A window of 0.7854 rad reads as up to 0.7854 Pi, or 141 degrees. From 1 upwards the folded
    // distance cannot exceed the window, so no limit is given.
    const double window = PhaseWindowRadians(x);
    const std::string radians = Format("window %.4g rad", window);
    if (window >= 1.0) return radians + ", which accepts every phase difference";
    return radians + Format(", which accepts phase differences up to %.4g Pi", window) +
           Format(" (%.3g degrees)", window * 180.0);
}

// The --list note of Phase Window: what each entry accepts.
std::string PhaseWindowNote() {
    const TParameterInfo& p = kParameters[kPhaseWindow];
    std::string every;
    std::string degrees;
    // Runs from the last entry down, so the widest windows come first. With the window Pi at the
    // top and halved at each step, the first two are at least 1 and go into the "every difference"
    // part; the third, Pi/4 or 0.785, gives 141 degrees.
    for (int i = p.entries.count - 1; i >= 0; --i) {
        const double window = PhaseWindowRadians(EntryToValue(i, p.entries.count));
        if (window >= 1.0) {
            every += (every.empty() ? "" : " and ") + std::string(p.entries[i]);
        } else {
            degrees += (degrees.empty() ? "" : ", ") + Format("%.3g degrees at ", window * 180.0) + p.entries[i];
        }
    }
    return "the entries are the editor's labels, not the phase difference the effect accepts: the window is Pi "
           "radians at Pi/2 and halves with each entry down, and the effect compares it with a phase difference "
           "measured in units of Pi, so it accepts phase differences up to Pi times the window in radians: every "
           "difference at " +
           every + ", " + degrees +
           "; this holds where the Phase Profile weighs 1 (everywhere at its entry 5), and differences are folded "
           "by Pi, so opposite phases count as equal; a number is applied as it is";
}

}  // namespace

std::string DescribeValue(const TParameterInfo& p, const ParameterValues& values) {
    const float x = values[static_cast<std::size_t>(p.index)];
    switch (p.index) {
    case kMode:
    case kEnableCentre:
    case kEnableLifter:
        return ShownText(p, x);
    case kGain:
        return Format("%+.3g dB", static_cast<double>(GainDecibels(x)));
    case kBassCutoff:
        return Format("%.1f Hz", static_cast<double>(BassCutoffFrequency(x)));
    case kTrebleCutoff:
        return Format("%.0f Hz", static_cast<double>(TrebleCutoffFrequency(x)));
    case kCentreWidth:
        return Format("level window %.4g", static_cast<double>(x));
    case kCentreProfile:
    case kPhaseProfile:
        return Format("slope %+.2f", static_cast<double>(ProfileSlope(x)));
    case kPhaseWindow:
        return PhaseWindowText(x);
    case kTrackLow: {
        const float hz = TrackLowFrequency(x);
        return Format("%.2f Hz", static_cast<double>(hz)) + " (" + NoteName(hz) + ")";
    }
    case kTrackRange: {
        const float high = TrackHighFrequency(TrackLowFrequency(values[kTrackLow]), x);
        return Format("%.2f octaves", static_cast<double>(TrackRangeOctaves(x))) +
               Format(", up to %.2f Hz", static_cast<double>(high)) + " (" + NoteName(high) + ")";
    }
    case kNodeWidth:
        // The top of the scale, x = 1, is one and a half periods, and the middle is 0.75.
        return Format("%.3g pitch periods", static_cast<double>(1.5L * x));
    case kLongNodes:
    case kTrackNode:
    case kShortNode:
        // NodeDepth gives the change relative to the untouched signal, so 1 is added to get the
        // factor. Both modes are shown whatever values holds for the mode.
        return Format("multiplier %.3g in Remove mode", 1.0 + static_cast<double>(NodeDepth(false, x))) +
               Format(", %.3g in Isolate mode", 1.0 + static_cast<double>(NodeDepth(true, x)));
    default:
        return "";
    }
}

std::string ListLine(const TParameterInfo& p) {
    // All defaults are filled in, not just this parameter's, because DescribeValue also reads
    // Track Low when it describes Track Range.
    ParameterValues defaults{};
    for (const TParameterInfo& q : kParameters) defaults[static_cast<std::size_t>(q.index)] = q.defaultValue;
    std::string line = std::string("--") + p.option + ": " + p.name + ". Default: ";
    switch (p.kind) {
    case ParameterKind::Switch:
        line += ShownText(p, p.defaultValue) + ". Values: on, off.";
        if (p.index == kEnableCentre) line += " Also --center.";
        return line;
    case ParameterKind::Mode:
        line += ShownText(p, p.defaultValue) + ". Values: remove, isolate.";
        return line;
    case ParameterKind::List:
        break;
    }
    line += DescribeValue(p, defaults) + "; value " + ShortestFloatText(p.defaultValue) + ", shown as " +
            ShownText(p, p.defaultValue) + ". Entries: " + JoinEntries(p.entries) +
            ". Numbers: " + kNumberHelp[p.index].numbers + ".";
    if (p.index == kCentreWidth || p.index == kCentreProfile)
        line += std::string(" Also --center-") + (p.index == kCentreWidth ? "width." : "profile.");
    // Phase Window's table row has no note because its text is computed. The empty string replaces
    // a null note, from which a std::string must not be built.
    const std::string note = p.index == kPhaseWindow ? PhaseWindowNote()
                             : kNumberHelp[p.index].note != nullptr ? kNumberHelp[p.index].note
                                                                    : "";
    if (!note.empty()) line += " Note: " + note + ".";
    return line;
}

std::string PrintLine(const TParameterInfo& p, const ParameterValues& values) {
    // Gives the stored number, then what the effect makes of it, then the list's text; the last
    // two can differ, as for the cutoff entries.
    const float x = values[static_cast<std::size_t>(p.index)];
    return std::string("--") + p.option + ": " + p.name + " = " + ShortestFloatText(x) + ", " + DescribeValue(p, values) +
           ", shown as " + ShownText(p, x);
}

}  // namespace kestrovan::tool
