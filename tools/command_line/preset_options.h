// The tool's named settings: --preset NAME stores a preset's 16 values (its
// settings over the defaults), and --list-presets shows every preset with
// the options it stands for. The presets are the ones of kestrovan/presets.h,
// the same that the LV2 bundle ships.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "kestrovan/presets.h"

namespace kestrovan::tool {

// The preset called Name, or null: its name or its identifier, in any letter
// case, with spaces, hyphens and underscores alike ("karaoke-keep-the-bass").
const TPreset* FindPreset(const std::string& name);

// Appends the preset's 16 values, in parameter order, to Parameters (index
// and value pairs stored in the order given), so that options after it
// override it. False, with a message naming the presets, for an unknown name.
bool AddPresetValues(const std::string& name, std::vector<std::pair<int, float>>& parameters, std::string& error);

// The text of --list-presets: per preset its name, what it does and the
// parameter options it equals.
std::string PresetList();

}  // namespace kestrovan::tool
