// The effect's 16 parameters as the command line names them: the option, the
// caption and the entries of the editor's control, the effect's default, and
// the translation of what a user types (an entry of the editor's list, or a
// plain number in the parameter's unit) into the stored value from 0 to 1.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace kestrovan::tool {

inline constexpr int kParameterCount = 16;

enum class ParameterKind {
    Switch,  // a check box of the editor: on or off
    Mode,    // Remove or Isolate
    List,    // a drop-down list of fixed entries
};

struct ParameterInfo {
    int index;
    const char* option;   // the long option without its dashes, e.g. "bass-cutoff"
    const char* caption;  // the editor's caption, e.g. "Bass Cutoff"
    ParameterKind kind;
    float defaultValue;   // the value a new effect stores
    std::vector<std::string> entries;  // the editor's entries; entry i stands for i / (n - 1)
    const char* numbers;  // what a plain number means, for --list and messages
    const char* note;     // where the entries' texts and the effect disagree, or null
};

// The table, in parameter order.
const std::array<ParameterInfo, kParameterCount>& Parameters();

// The parameter whose option (without dashes) is Option, or null.
const ParameterInfo* FindParameter(const std::string& option);

// What a user typed for a parameter, turned into the value to store.
// An entry of the editor's list (letter case and spaces do not matter) gives
// its list value i / (n - 1), which is what the editor would store; anything
// else is read as a number in the parameter's unit and goes through the
// effect's own formula, so values between the entries are allowed.
struct ParseResult {
    std::optional<float> value;
    std::string error;  // why Text is refused, naming the valid range and entries
};
ParseResult ParseParameterText(const ParameterInfo& parameter, const std::string& text);

// The value of an editor entry: i / (n - 1), divided at extended precision
// and rounded once to a float, as the editor does.
float EntryValue(int index, int count);

// The entry that the editor's list shows for Value (the nearest one, ties to
// even), or -1 when Value lies outside the list.
int ShownEntry(const ParameterInfo& parameter, float value);

// What the effect makes of Value, in words: "+6.00 dB", "141.4 Hz", "on"...
// Values holds all 16 stored values (Track Range depends on Track Low).
std::string DescribeValue(const ParameterInfo& parameter, const std::array<float, kParameterCount>& values);

// One line of --list for the parameter: option, caption, default, entries,
// numbers, and a note where the entries and the effect disagree.
std::string ListLine(const ParameterInfo& parameter);

}  // namespace kestrovan::tool
