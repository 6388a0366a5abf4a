/*
 * Turns the text typed for a parameter into its stored float, and stored floats back into text for
 * listings and reports. The two lookups return a pointer into the kParameters table, and that
 * entry then steers parsing and printing through its kind, entry list and number functions.
 * Parsing works on a normalized copy of the text, tries the entry list first, then note names,
 * then numbers with units, and gives an error message when none fits. Nothing here changes shared
 * state; the printing functions take the full set of values from the caller.
 */
#include "tools/command_line/parameter_options.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kestrovan::tool {

namespace {

// Lower case, without white space, with the Greek letter spelt out: the form
// in which typed words and entries are compared.
std::string Normalize(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (std::isspace(c)) continue;
        // Pi is two bytes in UTF-8, so both are consumed here. "2π" becomes "2pi", which
        // LeadingNumber later splits into 2 and the unit "pi".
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
    std::string key;
    for (const char c : name) {
        if (c == ' ' || c == '-' || c == '_') continue;
        key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // The search can resume at the same position because "centre" no longer matches "center", so
    // the loop moves on. Both words have six letters.
    for (auto at = key.find("center"); at != std::string::npos; at = key.find("center", at)) key.replace(at, 6, "centre");
    return key;
}

std::string JoinEntries(const TEntryList& entries) {
    bool commas = false;
    // One entry with a comma in it switches the whole list to semicolons, so that a reader can
    // tell where each entry ends.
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
    const int n = p.entries.count;
    // Whole entries are compared in a pass of their own, so an exact entry wins over a mere part
    // of an earlier one.
    for (int i = 0; i < n; ++i)
        if (Normalize(p.entries[i]) == word) return i;
    for (int i = 0; i < n; ++i) {
        const std::string e = p.entries[i];
        const auto colon = e.find(':');
        if (colon == std::string::npos) continue;
        const std::string rest = e.substr(colon + 1);
        // For "4: Suppress / +10db" this compares "suppress/+10db"; the loop below then tries
        // "suppress" and "+10db" singly. The first entry that matches wins.
        if (Normalize(rest) == word) return i;
        std::size_t start = 0;
        while (start <= rest.size()) {
            const auto slash = rest.find('/', start);
            const std::string part = rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            // A doubled or trailing slash leaves an empty part, which must not match an empty
            // word.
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
    // Checking the first character keeps words such as "inf" and "nan" away from strtod, which
    // would accept them.
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) return false;
    const char* begin = text.c_str();
    char* end = nullptr;
    number = std::strtod(begin, &end);
    // No digits at all, as in "+" alone, leaves end at begin. The finite test catches "+inf" and
    // numbers too large for a double, such as 1e999.
    if (end == begin || !std::isfinite(number)) return false;
    // strtod also reads hexadecimal numbers, which no unit here asks for.
    if (std::string(begin, static_cast<const char*>(end)).find_first_of("xX") != std::string::npos) return false;
    rest = std::string(end);
    return true;
}

// A note name such as "c3", "f#3" or "bb4": semitones above C2, or nothing.
std::optional<int> NoteSemitones(const std::string& word) {
    // Semitones above C within one octave, indexed from the letter a; the octave number therefore
    // changes at C, not at A.
    static const int kPitchClass[7] = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
    if (word.size() < 2 || word[0] < 'a' || word[0] > 'g') return std::nullopt;
    int semitone = kPitchClass[word[0] - 'a'];
    std::size_t at = 1;
    // The word is already lower case, so a "b" after the letter can only be a flat. It counts as
    // one only if more text follows: "bb4" is 11 - 1 = 10 in octave 4.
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
    // At least one digit and at most two are accepted, which also keeps the octave sum small.
    if (at >= word.size() || word.size() - at > 2) return std::nullopt;
    for (; at < word.size(); ++at) {
        if (!std::isdigit(static_cast<unsigned char>(word[at]))) return std::nullopt;
        octave = octave * 10 + (word[at] - '0');
    }
    if (negative) octave = -octave;
    // C2 is zero: "c3" gives 12, "f#3" gives 12 + 6 = 18, and "cb2" gives -1. The caller checks
    // the range.
    return (octave - 2) * 12 + semitone;
}

// A number with an optional unit for parameter P: its stored value, or
// nothing when the unit does not belong to P or the number is outside P's
// range (OutOfRange then says which).
std::optional<long double> NumberValue(const TParameterInfo& p, double number, const std::string& unit,
                                       bool& outOfRange) {
    outOfRange = false;
    if (p.numbers.number == nullptr) return std::nullopt;
    long double n = number;
    if (!unit.empty()) {
        // The unit comes from normalized text, so a spelling matches only if it is stored in lower
        // case, without spaces and with "pi" written out.
        const TUnitSpelling* spelling = nullptr;
        for (const TUnitSpelling& s : p.numbers.spellings)
            if (s.text != nullptr && unit == s.text) spelling = &s;
        if (spelling == nullptr) return std::nullopt;
        n = n * spelling->multiply / spelling->divide;
    }
    const TNumberRange range = NumberRange(p);
    // The tolerance follows the larger bound, so rounding in the unit conversion does not reject a
    // number typed exactly at a limit. With a bound of 1000 it is 0.000001.
    const long double slack = 1e-9L * std::max(std::fabs(range.low), std::fabs(range.high));
    if (n < range.low - slack || n > range.high + slack) {
        outOfRange = true;
        return std::nullopt;
    }
    const float value = p.numbers.value(n);
    // A number admitted by the tolerance can map slightly outside 0 to 1, so the result is
    // clamped.
    return value < 0.0f ? 0.0L : value > 1.0f ? 1.0L : static_cast<long double>(value);
}

// The closing half of the error messages. A list parameter must have a help function, since it is
// called here without a test.
std::string Expectation(const TParameterInfo& p) {
    switch (p.kind) {
    case ParameterKind::Switch:
        return "give on or off";
    case ParameterKind::Mode:
        return "give remove or isolate";
    case ParameterKind::List:
        break;
    }
    return "give " + p.numbers.help(p) + ", or one of the entries: " + JoinEntries(p.entries);
}

}  // namespace

// Exact, case-sensitive match on the option or its alias, both without the leading "--". Returns
// null when nothing matches.
const TParameterInfo* FindParameter(const std::string& option) {
    for (const TParameterInfo& p : kParameters)
        if (option == p.option || (p.alias != nullptr && option == p.alias)) return &p;
    return nullptr;
}

const TParameterInfo* FindParameterByName(const std::string& name) {
    const std::string key = NameKey(name);
    // Text made only of spaces, hyphens and underscores reduces to an empty key, which names no
    // parameter.
    if (key.empty()) return nullptr;
    for (const TParameterInfo& p : kParameters)
        if (key == NameKey(p.option) || key == NameKey(p.symbol) || key == NameKey(p.name)) return &p;
    return nullptr;
}

ParseResult ParseParameterText(const TParameterInfo& p, const std::string& text) {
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
    // Entries come before numbers, so a typed number that is also the text of an entry selects
    // that entry.
    const int entry = FindWord(p, word);
    if (entry >= 0) return {EntryToValue(entry, p.entries.count), {}};
    if (p.numbers.noteNames) {
        if (auto s = NoteSemitones(word)) {
            // The range spans three octaves, C2 to C5, mapped evenly onto 0 to 1: "c3" is 12 / 36,
            // about 0.333.
            if (*s < 0 || *s > 36)
                return {std::nullopt, quoted + " is out of range for " + p.name + ": " + Expectation(p)};
            return {static_cast<float>(static_cast<long double>(*s) / 36.0L), {}};
        }
    }
    double number = 0.0;
    std::string unit;
    if (LeadingNumber(word, number, unit)) {
        bool outOfRange = false;
        // An unknown unit leaves outOfRange false and falls through to the general message, while
        // a number beyond the limits gets its own.
        if (auto v = NumberValue(p, number, unit, outOfRange)) return {static_cast<float>(*v), {}};
        if (outOfRange)
            return {std::nullopt, quoted + " is out of range for " + p.name + ": " + Expectation(p)};
    }
    return {std::nullopt, quoted + " is not a value of " + p.name + ": " + Expectation(p)};
}

std::string ShownText(const TParameterInfo& p, float value) {
    if (p.kind == ParameterKind::Switch) return SwitchIsOn(value) ? "on" : "off";
    // The entries of a mode must stand in the order remove, isolate, to agree with the 0 and 1
    // that ParseParameterText stores.
    if (p.kind == ParameterKind::Mode) return p.entries[SwitchIsOn(value) ? 1 : 0];
    const int entry = ValueToEntry(value, p.entries.count);
    return entry < 0 ? "no entry" : p.entries[entry];
}

std::string DescribeValue(const TParameterInfo& p, const ParameterValues& values) {
    if (p.numbers.describe == nullptr) return ShownText(p, values[static_cast<std::size_t>(p.index)]);
    // The describe function receives the whole array, not one value, so its text can depend on
    // other parameters too.
    return p.numbers.describe(values.data());
}

std::string ListLine(const TParameterInfo& p) {
    ParameterValues defaults{};
    // Defaults are placed by each parameter's index, not by its position in the table, because
    // DescribeValue reads them that way.
    for (const TParameterInfo& q : kParameters) defaults[static_cast<std::size_t>(q.index)] = q.defaultValue;
    const std::string also = p.alias != nullptr ? std::string(" Also --") + p.alias + "." : "";
    std::string line = std::string("--") + p.option + ": " + p.name + ". Default: ";
    switch (p.kind) {
    case ParameterKind::Switch:
        return line + ShownText(p, p.defaultValue) + ". Values: on, off." + also;
    case ParameterKind::Mode:
        return line + ShownText(p, p.defaultValue) + ". Values: remove, isolate." + also;
    case ParameterKind::List:
        break;
    }
    line += DescribeValue(p, defaults) + "; value " + ShortestFloatText(p.defaultValue) + ", shown as " +
            ShownText(p, p.defaultValue) + ". Entries: " + JoinEntries(p.entries) + ". Numbers: " + p.numbers.help(p) +
            "." + also;
    if (p.numbers.note != nullptr) line += " Note: " + p.numbers.note(p) + ".";
    return line;
}

std::string PrintLine(const TParameterInfo& p, const ParameterValues& values) {
    // Without a describe function, DescribeValue falls back to ShownText, and the line then
    // carries the same text twice.
    const float x = values[static_cast<std::size_t>(p.index)];
    return std::string("--") + p.option + ": " + p.name + " = " + ShortestFloatText(x) + ", " + DescribeValue(p, values) +
           ", shown as " + ShownText(p, x);
}

}  // namespace kestrovan::tool
