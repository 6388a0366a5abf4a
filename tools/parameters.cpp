#include "tools/parameters.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kestrovan::tool {

namespace {

enum Index {
    kMode = 0,
    kGain,
    kEnableCentre,
    kBassCutoff,
    kTrebleCutoff,
    kCentreWidth,
    kCentreProfile,
    kPhaseWindow,
    kPhaseProfile,
    kEnableLifter,
    kTrackLow,
    kTrackRange,
    kNodeWidth,
    kLongNodes,
    kTrackNode,
    kShortNode,
};

const std::vector<std::string> kProfileEntries = {"0: wide bottom, zero top", "1", "2", "3", "4",
                                                  "5: uniformly wide", "6", "7", "8", "9",
                                                  "10: zero bottom, wide top"};
const std::vector<std::string> kDepthEntries = {"0db", "1", "2", "3", "4: Suppress / +10db", "5", "6", "7",
                                                "8: Invert / +20db"};
const char* const kDepthNumbers =
    "0 to 8 on the list's scale; 4 suppresses and 8 inverts in Remove mode, 4 is +10 dB and 8 is +20 dB in "
    "Isolate mode";
const char* const kProfileNumbers =
    "0 to 10 on the list's scale; the slope over frequency runs from -1 at 0 to +1 at 10";

const std::array<ParameterInfo, kParameterCount> kParameters = {{
    {kMode, "mode", "Mode", ParameterKind::Mode, 0.0f, {"Remove", "Isolate"}, nullptr, nullptr},
    {kGain, "gain", "Gain", ParameterKind::List, 0.5f,
     {"-20 db", "-18 db", "-16 db", "-14 db", "-12 db", "-10 db", "-8 db", "-6 db", "-4 db", "-2 db", "0 db",
      "+2 db", "+4 db", "+6 db", "+8 db", "+10 db", "+12 db", "+14 db", "+16 db", "+18 db", "+20 db"},
     "decibels from -20 to +20", nullptr},
    {kEnableCentre, "centre", "Enable Center Channel Method", ParameterKind::Switch, 1.0f, {}, nullptr, nullptr},
    {kBassCutoff, "bass-cutoff", "Bass Cutoff", ParameterKind::List, 0.25f,
     {"50 Hz", "80 Hz", "100 Hz", "160 Hz", "200 Hz", "320 Hz", "400 Hz", "640 Hz", "800 Hz"},
     "hertz from 50 to 800",
     "the entries 80 Hz, 160 Hz, 320 Hz and 640 Hz are the editor's labels: the effect applies 70.7, 141.4, 282.8 "
     "and 565.7 Hz for them; a number is applied as it is"},
    {kTrebleCutoff, "treble-cutoff", "Treble Cutoff", ParameterKind::List, 1.0f,
     {"2 KHz", "3.2 KHz", "4 KHz", "6.4 KHz", "8 KHz", "12.8 KHz", "16 KHz", "25.6 KHz", "Off"},
     "hertz from 2000 to 32000, or kilohertz with k (such as 5k)",
     "the entries 3.2 KHz, 6.4 KHz, 12.8 KHz and 25.6 KHz are the editor's labels: the effect applies 2828, 5657, "
     "11314 and 22627 Hz for them; a number is applied as it is; Off is 32000 Hz, which sets no upper limit at "
     "sample rates up to 64000 Hz"},
    {kCentreWidth, "centre-width", "Centre Width", ParameterKind::List, 0.2f,
     {"0%", "5%", "10%", "15%", "20%", "25%", "30%", "35%", "40%", "45%", "50%"},
     "the level window from 0 to 1, or a percentage of the list from 0% to 50%",
     "the effect's level window is twice the entry's percentage: 10% is a window of 0.2, 50% a window of 1"},
    {kCentreProfile, "centre-profile", "Centre Profile", ParameterKind::List, 0.6f, kProfileEntries,
     kProfileNumbers, nullptr},
    {kPhaseWindow, "phase-window", "Phase Window", ParameterKind::List, 0.6f,
     {"0", "Pi/16", "Pi/8", "3Pi/16", "Pi/4", "5Pi/16", "3Pi/8", "7Pi/16", "Pi/2"},
     "the window as a multiple of Pi, from 0.00390625 (Pi/256) to 1 (Pi)",
     "the entries are the editor's labels: the effect's window halves with each entry down, so Pi/2 is a window "
     "of Pi, 7Pi/16 of Pi/2, Pi/8 of Pi/64 and 0 of Pi/256; a number is applied as it is"},
    {kPhaseProfile, "phase-profile", "Phase Profile", ParameterKind::List, 0.6f, kProfileEntries, kProfileNumbers,
     nullptr},
    {kEnableLifter, "lifter", "Enable Cepstral Lifter Method", ParameterKind::Switch, 0.0f, {}, nullptr, nullptr},
    {kTrackLow, "track-low", "Track Low", ParameterKind::List, 0.5f,
     {"C2", "E2", "Ab2", "C3", "E3", "Ab3", "C4", "E4", "Ab4", "C5"},
     "hertz from 65.4 to 523.2, or a note name from C2 to C5 (such as F#3 or Bb4)", nullptr},
    {kTrackRange, "track-range", "Track Range", ParameterKind::List, 0.25f,
     {"1 Oct", "1.5 Oct", "2 Oct", "2.5 Oct", "3 Oct", "3.5 Oct", "4 Oct"}, "octaves from 1 to 4", nullptr},
    {kNodeWidth, "node-width", "Node Width", ParameterKind::List, 0.2f,
     {"0: Min", "1", "2", "3", "4", "5: Medium", "6", "7", "8", "9", "10: max"},
     "0 to 10 on the list's scale; 10 is one and a half pitch periods", nullptr},
    {kLongNodes, "long-nodes", "Long Nodes", ParameterKind::List, 0.3f, kDepthEntries, kDepthNumbers, nullptr},
    {kTrackNode, "track-node", "Track Node", ParameterKind::List, 0.3f, kDepthEntries, kDepthNumbers, nullptr},
    {kShortNode, "short-node", "Short Node", ParameterKind::List, 0.3f, kDepthEntries, kDepthNumbers, nullptr},
}};

// Lower case, without white space, with the Greek letter spelt out: the form
// in which typed words and entries are compared.
std::string Normalize(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (std::isspace(c)) continue;
        if (c == 0xCF && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80) {  // UTF-8 pi
            out += "pi";
            ++i;
            continue;
        }
        out += static_cast<char>(std::tolower(c));
    }
    return out;
}

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string JoinEntries(const std::vector<std::string>& entries) {
    bool commas = false;
    for (const auto& e : entries) commas = commas || e.find(',') != std::string::npos;
    std::string out;
    for (const auto& e : entries) {
        if (!out.empty()) out += commas ? "; " : ", ";
        out += e;
    }
    return out;
}

// The words a list also takes besides its entries: the text after the
// number of an entry such as "4: Suppress / +10db", and each part of it
// around a slash ("Suppress", "+10db").
int FindWord(const ParameterInfo& p, const std::string& word) {
    const int n = static_cast<int>(p.entries.size());
    for (int i = 0; i < n; ++i)
        if (Normalize(p.entries[i]) == word) return i;
    for (int i = 0; i < n; ++i) {
        const std::string& e = p.entries[i];
        const auto colon = e.find(':');
        if (colon == std::string::npos) continue;
        const std::string rest = e.substr(colon + 1);
        if (Normalize(rest) == word) return i;
        std::size_t start = 0;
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
    if (text.empty()) return false;
    const char c = text[0];
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) return false;
    const char* begin = text.c_str();
    char* end = nullptr;
    number = std::strtod(begin, &end);
    if (end == begin || !std::isfinite(number)) return false;
    // strtod also reads hexadecimal numbers, which no unit here asks for.
    if (std::string(begin, static_cast<const char*>(end)).find_first_of("xX") != std::string::npos) return false;
    rest = std::string(end);
    return true;
}

// A note name such as "c3", "f#3" or "bb4": semitones above C2, or nothing.
std::optional<int> NoteSemitones(const std::string& word) {
    static const int kPitchClass[7] = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
    if (word.size() < 2 || word[0] < 'a' || word[0] > 'g') return std::nullopt;
    int semitone = kPitchClass[word[0] - 'a'];
    std::size_t at = 1;
    if (word[at] == '#') {
        ++semitone;
        ++at;
    } else if (word[at] == 'b' && at + 1 < word.size()) {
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
    if (at >= word.size() || word.size() - at > 2) return std::nullopt;
    for (; at < word.size(); ++at) {
        if (!std::isdigit(static_cast<unsigned char>(word[at]))) return std::nullopt;
        octave = octave * 10 + (word[at] - '0');
    }
    if (negative) octave = -octave;
    return (octave - 2) * 12 + semitone;
}

// The effect's formulas, at extended precision, rounded once to a float.
long double Exp2(long double e) { return std::pow(2.0L, e); }
float BassHz(float x) { return static_cast<float>(50.0L * Exp2(4.0L * x)); }
float TrebleHz(float x) { return static_cast<float>(2000.0L * Exp2(4.0L * x)); }
float TrackLowHz(float x) { return static_cast<float>(65.4L * Exp2(3.0L * x)); }
float TrackHighHz(float low, float range) { return static_cast<float>(low * Exp2(3.0L * range + 1.0L)); }

std::string NoteName(float hz) {
    static const char* const kNames[12] = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};
    if (!(hz > 0.0f)) return "?";
    const long s = std::lrint(12.0 * std::log2(static_cast<double>(hz) / 65.4));  // from C2
    const long octave = 2 + (s >= 0 ? s / 12 : -((11 - s) / 12));
    const long pc = ((s % 12) + 12) % 12;
    return std::string(kNames[pc]) + std::to_string(octave);
}

// A number with an optional unit for parameter P: its stored value, or an
// error text when the unit does not belong to P or the number is outside
// its range.
std::optional<long double> NumberValue(const ParameterInfo& p, double number, const std::string& unit,
                                       bool& outOfRange) {
    outOfRange = false;
    auto in = [&](double low, double high) {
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
        return clamp01(n / 40.0L + 0.5L);
    case kBassCutoff:
    case kTrebleCutoff: {
        long double hz = n;
        if (unit == "khz" || unit == "k") hz *= 1000.0L;
        else if (unit != "" && unit != "hz") return std::nullopt;
        number = static_cast<double>(hz);
        const long double base = p.index == kBassCutoff ? 50.0L : 2000.0L;
        if (!in(static_cast<double>(base), static_cast<double>(16.0L * base))) return std::nullopt;
        return clamp01(std::log2(hz / base) / 4.0L);
    }
    case kCentreWidth:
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
        if (unit != "" && unit != "pi" && unit != "*pi" && unit != "xpi") return std::nullopt;
        if (!in(1.0 / 256.0, 1.0)) return std::nullopt;
        return clamp01(1.0L + std::log2(n) / 8.0L);
    case kTrackLow:
        if (unit != "" && unit != "hz") return std::nullopt;
        if (!in(65.4, 523.2)) return std::nullopt;
        return clamp01(std::log2(n / 65.4L) / 3.0L);
    case kTrackRange:
        if (unit != "" && unit != "oct" && unit != "octave" && unit != "octaves") return std::nullopt;
        if (!in(1.0, 4.0)) return std::nullopt;
        return clamp01((n - 1.0L) / 3.0L);
    default:
        return std::nullopt;
    }
}

std::string Expectation(const ParameterInfo& p) {
    switch (p.kind) {
    case ParameterKind::Switch:
        return "give on or off";
    case ParameterKind::Mode:
        return "give remove or isolate";
    case ParameterKind::List:
        break;
    }
    return std::string("give ") + p.numbers + ", or one of the entries: " + JoinEntries(p.entries);
}

}  // namespace

const std::array<ParameterInfo, kParameterCount>& Parameters() { return kParameters; }

const ParameterInfo* FindParameter(const std::string& option) {
    for (const auto& p : kParameters)
        if (option == p.option) return &p;
    if (option == "center") return &kParameters[kEnableCentre];
    return nullptr;
}

float EntryValue(int index, int count) {
    return static_cast<float>(static_cast<long double>(index) / static_cast<long double>(count - 1));
}

int ShownEntry(const ParameterInfo& p, float value) {
    const int n = p.kind == ParameterKind::Switch ? 2 : static_cast<int>(p.entries.size());
    if (p.kind != ParameterKind::List) return value > 0.5f ? 1 : 0;
    const long double scaled = static_cast<long double>(value) * (n - 1);
    if (!std::isfinite(scaled)) return -1;
    const long double i = std::nearbyint(scaled);
    if (i < 0 || i > n - 1) return -1;
    return static_cast<int>(i);
}

ParseResult ParseParameterText(const ParameterInfo& p, const std::string& text) {
    const std::string word = Normalize(text);
    const std::string quoted = std::string("\"") + text + "\"";
    if (p.kind == ParameterKind::Switch) {
        if (word == "on" || word == "yes" || word == "true" || word == "1") return {1.0f, {}};
        if (word == "off" || word == "no" || word == "false" || word == "0") return {0.0f, {}};
        return {std::nullopt, quoted + " is not a value of " + p.caption + ": " + Expectation(p)};
    }
    if (p.kind == ParameterKind::Mode) {
        if (word == "remove" || word == "0") return {0.0f, {}};
        if (word == "isolate" || word == "1") return {1.0f, {}};
        return {std::nullopt, quoted + " is not a value of " + p.caption + ": " + Expectation(p)};
    }
    const int n = static_cast<int>(p.entries.size());
    const int entry = FindWord(p, word);
    if (entry >= 0) return {EntryValue(entry, n), {}};
    if (p.index == kTrackLow) {
        if (auto s = NoteSemitones(word)) {
            if (*s < 0 || *s > 36)
                return {std::nullopt, quoted + " is out of range for " + p.caption + ": " + Expectation(p)};
            return {static_cast<float>(static_cast<long double>(*s) / 36.0L), {}};
        }
    }
    double number = 0.0;
    std::string unit;
    if (LeadingNumber(word, number, unit)) {
        bool outOfRange = false;
        if (auto v = NumberValue(p, number, unit, outOfRange)) return {static_cast<float>(*v), {}};
        if (outOfRange)
            return {std::nullopt, quoted + " is out of range for " + p.caption + ": " + Expectation(p)};
    }
    return {std::nullopt, quoted + " is not a value of " + p.caption + ": " + Expectation(p)};
}

std::string DescribeValue(const ParameterInfo& p, const std::array<float, kParameterCount>& values) {
    const float x = values[static_cast<std::size_t>(p.index)];
    switch (p.index) {
    case kMode:
        return x > 0.5f ? "Isolate" : "Remove";
    case kEnableCentre:
    case kEnableLifter:
        return x > 0.5f ? "on" : "off";
    case kGain:
        return Format("%+.3g dB", static_cast<double>(40.0L * (x - 0.5L)));
    case kBassCutoff:
        return Format("%.1f Hz", static_cast<double>(BassHz(x)));
    case kTrebleCutoff:
        return Format("%.0f Hz", static_cast<double>(TrebleHz(x)));
    case kCentreWidth:
        return Format("level window %.4g", static_cast<double>(x));
    case kCentreProfile:
    case kPhaseProfile:
        return Format("slope %+.2f", static_cast<double>(2.0L * x - 1.0L));
    case kPhaseWindow: {
        const double multiple = static_cast<double>(Exp2(-8.0L * (1.0L - x)));
        return Format("window %.4g times Pi", multiple) + Format(" (Pi/%.4g)", 1.0 / multiple);
    }
    case kTrackLow: {
        const float hz = TrackLowHz(x);
        return Format("%.2f Hz", static_cast<double>(hz)) + " (" + NoteName(hz) + ")";
    }
    case kTrackRange: {
        const float low = TrackLowHz(values[kTrackLow]);
        const float high = TrackHighHz(low, x);
        return Format("%.2f octaves", static_cast<double>(3.0L * x + 1.0L)) +
               Format(", up to %.2f Hz", static_cast<double>(high)) + " (" + NoteName(high) + ")";
    }
    case kNodeWidth:
        return Format("%.3g pitch periods", static_cast<double>(1.5L * x));
    case kLongNodes:
    case kTrackNode:
    case kShortNode:
        return Format("multiplier %.3g in Remove mode", static_cast<double>(1.0L - 2.0L * x)) +
               Format(", %.3g in Isolate mode", static_cast<double>(std::pow(10.0L, static_cast<long double>(x))));
    default:
        return "";
    }
}

std::string ListLine(const ParameterInfo& p) {
    std::array<float, kParameterCount> defaults{};
    for (const auto& q : kParameters) defaults[static_cast<std::size_t>(q.index)] = q.defaultValue;
    std::string line = std::string("--") + p.option + ": " + p.caption + ". Default: ";
    switch (p.kind) {
    case ParameterKind::Switch:
        line += std::string(p.defaultValue > 0.5f ? "on" : "off") + ". Values: on, off.";
        if (p.index == kEnableCentre) line += " Also --center.";
        return line;
    case ParameterKind::Mode:
        line += p.entries[p.defaultValue > 0.5f ? 1 : 0] + ". Values: remove, isolate.";
        return line;
    case ParameterKind::List:
        break;
    }
    const int shown = ShownEntry(p, p.defaultValue);
    line += DescribeValue(p, defaults) + Format(" (value %.6g", static_cast<double>(p.defaultValue)) +
            "), shown as " + p.entries[static_cast<std::size_t>(shown)] + ". Entries: " + JoinEntries(p.entries) +
            ". Numbers: " + p.numbers + ".";
    if (p.note != nullptr) line += std::string(" Note: ") + p.note + ".";
    return line;
}

}  // namespace kestrovan::tool
