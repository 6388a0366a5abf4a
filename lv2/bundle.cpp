// The bundle's one export: the plug-ins it holds, by index.
#include <lv2/core/lv2.h>

#include "high_quality_binding.h"
#include "kestrovan_binding.h"
#include "plugin_instance.h"

namespace {

using namespace kestrovan::lv2;

const TBundleEntry kEntries[] = {
    {MakeDescriptor(kKestrovanPlugin), &kKestrovanPlugin, &kKestrovanBinding},
    {MakeDescriptor(kKestrovanHighQualityPlugin), &kKestrovanHighQualityPlugin, &kHighQualityBinding},
};
static_assert(sizeof kEntries / sizeof kEntries[0] == static_cast<std::size_t>(kBundlePluginCount), "a binding for every plug-in");

}  // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(std::uint32_t index) {
    if (index >= sizeof kEntries / sizeof kEntries[0]) return nullptr;
    return &kEntries[index].descriptor;
}
