// The bundle's one export: the plug-ins of kBundlePlugins, by index.
#include <cstddef>
#include <utility>

#include <lv2/core/lv2.h>

#include "plugin_instance.h"

namespace {

using namespace kestrovan::lv2;

template <std::size_t... I>
struct TBundleEntries {
    static constexpr std::size_t kCount = sizeof...(I);
    // Expands once per index in I, so the entries keep the order of kBundlePlugins.
    inline static const TBundleEntry kEntries[] = {{MakeDescriptor(*kBundlePlugins[I]), kBundlePlugins[I]}...};
};
// Used only inside decltype, to deduce the indices 0 and 1 as I.
template <std::size_t... I>
constexpr auto MakeEntries(std::index_sequence<I...>) {
    return TBundleEntries<I...>{};
}
using TEntries = decltype(MakeEntries(std::make_index_sequence<kBundlePluginCount>{}));

}  // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(std::uint32_t index) {
    // A host counts up from 0 until it gets null; with two plug-ins, index 2 ends the list.
    if (index >= TEntries::kCount) return nullptr;
    return &TEntries::kEntries[index].descriptor;
}
