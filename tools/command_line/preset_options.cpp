/*
 * Turns a preset's name into stored parameter values, and writes the presets out as the options
 * they stand for. A name is compared in folded form with the entries of kPresets, and the match
 * supplies a full set of values for the caller's list. The listing goes the other way, from a
 * preset's settings back to option text.
 */
#include "tools/command_line/preset_options.h"

#include <cctype>

namespace kestrovan::tool {
namespace {

// Letter case, spaces, hyphens, underscores and commas do not matter.
std::string Folded(const std::string& text) {
    std::string folded;
    for (const char c : text) {
        if (c == ' ' || c == '-' || c == '_' || c == ',') continue;
        folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return folded;
}

// Quotes are added only for a space, so that a shell passes the entry as one argument; "Pi/4"
// stays bare.
std::string QuotedWhenSpaced(const std::string& text) {
    return text.find(' ') == std::string::npos ? text : "\"" + text + "\"";
}

// A setting as the option that stores it: "--phase-window Pi/4".
std::string SettingOption(const TPresetSetting& setting) {
    const TParameterInfo& p = Parameter(setting.parameter);
    std::string value;
    switch (p.kind) {
    case ParameterKind::Switch:
        value = setting.entry != 0 ? "on" : "off";
        break;
    case ParameterKind::Mode:
        value = setting.entry != 0 ? "isolate" : "remove";
        break;
    case ParameterKind::List:
        // The entry indexes the list unchecked, so a preset must hold an index within it.
        value = QuotedWhenSpaced(p.entries[setting.entry]);
        break;
    }
    return std::string("--") + p.option + " " + value;
}

}  // namespace

const TPreset* FindPreset(const std::string& name) {
    const std::string wanted = Folded(name);
    // A name of nothing but separators, such as "- -", folds to empty and matches no preset.
    if (wanted.empty()) return nullptr;
    for (const TPreset& preset : kPresets) {
        if (Folded(preset.name) == wanted || Folded(preset.symbol) == wanted) return &preset;
    }
    return nullptr;
}

bool AddPresetValues(const std::string& name, std::vector<std::pair<int, float>>& parameters, std::string& error) {
    const TPreset* preset = FindPreset(name);
    if (preset == nullptr) {
        error = "no preset is called \"" + name + "\"; the presets are";
        for (int i = 0; i < kPresetCount; ++i) error += std::string(i == 0 ? " \"" : ", \"") + kPresets[i].name + "\"";
        error += " (see --list-presets)";
        return false;
    }
    float values[kParameterCount];
    preset->Values(values);
    // Every parameter is appended, defaults included, so a preset also overrides the options given
    // before it.
    for (int i = 0; i < kParameterCount; ++i) parameters.emplace_back(i, values[i]);
    return true;
}

std::string PresetList() {
    std::string text;
    for (const TPreset& preset : kPresets) {
        // The space after the line break and the one before each option indent the options by two.
        text += std::string("\"") + preset.name + "\" (--preset " + preset.symbol + "): " + preset.description + "\n ";
        for (int i = 0; i < preset.settingCount; ++i) text += " " + SettingOption(preset.settings[i]);
        text += "\n";
    }
    text += "Every other parameter keeps its default; options after --preset override it.\n";
    return text;
}

}  // namespace kestrovan::tool
