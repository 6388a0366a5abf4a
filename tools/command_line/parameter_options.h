// The effect's 16 parameters as the command line names them. The parameters
// themselves (options, captions, entries, defaults, what a value means) are
// the table of kestrovan/parameters.h; what is the tool's own is here: the
// translation of what a user types (an entry of the editor's list, or a
// plain number in the parameter's unit) into the stored value from 0 to 1,
// and the texts of --list and --print-parameters.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "kestrovan/parameters.h"

namespace kestrovan::tool {

using ParameterValues = std::array<float, kParameterCount>;

// The parameter whose option (without dashes) is Option, or null. The
// centre options also take the spelling "center".
const TParameterInfo* FindParameter(const std::string& option);

// The parameter called Name, or null: its option, its identifier or its
// caption, in any letter case, with spaces, hyphens and underscores alike
// and "center" for "centre" ("Gain", "bass_cutoff", "Center Width").
const TParameterInfo* FindParameterByName(const std::string& name);

// What a user typed for a parameter, turned into the value to store.
// An entry of the editor's list (letter case and spaces do not matter) gives
// its list value i / (n - 1), which is what the editor would store; anything
// else is read as a number in the parameter's unit and goes through the
// effect's own formula, so values between the entries are allowed.
struct ParseResult {
    std::optional<float> value;
    std::string error;  // why Text is refused, naming the valid range and entries
};
ParseResult ParseParameterText(const TParameterInfo& parameter, const std::string& text);

// The text the editor shows for Value: its list's entry, "on" or "off" for a
// check box, "no entry" when Value lies outside the list.
std::string ShownText(const TParameterInfo& parameter, float value);

// What the effect makes of Value, in words: "+6 dB", "141.4 Hz", "on"...
// Values holds all 16 stored values (Track Range depends on Track Low).
std::string DescribeValue(const TParameterInfo& parameter, const ParameterValues& values);

// One line of --list for the parameter: option, caption, default, entries,
// numbers, and a note where the entries and the effect disagree.
std::string ListLine(const TParameterInfo& parameter);

// One line of --print-parameters: option, caption, the stored value, what
// the effect makes of it and the entry the editor shows.
std::string PrintLine(const TParameterInfo& parameter, const ParameterValues& values);

}  // namespace kestrovan::tool
