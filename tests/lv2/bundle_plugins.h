// The bundle's plug-ins as the tests take them: every entry of the bundle's
// one list (lv2/plugin_description.h), so that a test written once runs for
// each plug-in, and a plug-in added to the list is tested with the rest.
#pragma once

#include <cctype>
#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

#include "lv2/plugin_description.h"

namespace kestrovan::test {

using lv2::TPluginDescription;

inline std::vector<const TPluginDescription*> BundlePlugins() {
    return std::vector<const TPluginDescription*>(std::begin(lv2::kBundlePlugins), std::end(lv2::kBundlePlugins));
}

// The plug-in's name as a test's name takes it: "Kestrovan HQ" is "KestrovanHQ".
inline std::string TestName(const TPluginDescription& plugin) {
    std::string name;
    for (const char* c = plugin.name; *c != '\0'; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
    return name;
}

// The delay the plug-in's mode gives at Rate, as the README states it: the
// standard effect's buffered stream (one collecting block of 4915 frames per
// rate factor, plus the transform's 1280), the high-quality mode's long
// block and its crossover's filters.
inline std::size_t ExpectedLatency(const TPluginDescription& plugin, double rate) {
    const int rateClass = rate > 100000 ? 2 : rate > 50000 ? 1 : 0;
    const std::size_t standard[3] = {6195, 12390, 24781};
    const std::size_t highQuality[3] = {16704, 33408, 66816};
    return plugin.mode == TEffectMode::HighQuality ? highQuality[rateClass] : standard[rateClass];
}

}  // namespace kestrovan::test
