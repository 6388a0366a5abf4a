// The high-quality mode of kestrovan/high_quality.h, linked in. Any cut of
// the stream gives the same output, so both streamings are one here.
#include <memory>
#include <new>

#include "binding/mode_functions.h"
#include "kestrovan/high_quality.h"

namespace kestrovan::binding {
namespace {

THighQualityEffect& Of(void* state) { return *static_cast<THighQualityEffect*>(state); }

void* Open(std::uint32_t rate, TStreaming, const host::EntryPoints*, std::int32_t& latency,
           std::int32_t& firstCallAbove, std::string& error) {
    try {
        // The mode allocates everything here, for every rate.
        auto effect = std::make_unique<THighQualityEffect>();
        effect->SetSampleRate(static_cast<std::int32_t>(rate));
        latency = effect->Latency();
        firstCallAbove = 0;
        return effect.release();
    } catch (const std::bad_alloc&) {
        error = "out of memory";
        return nullptr;
    }
}

void Close(void* state) { delete &Of(state); }

void SetControl(void* state, int index, float value) {
    if (index == kVocalBalanceControl) Of(state).SetBalanceDecibels(value);
    else Of(state).SetParameter(index, value);
}

void Reset(void* state) { Of(state).Reset(); }

void Process(void* state, float* interleaved, std::int32_t frames) { Of(state).ProcessInterleaved(interleaved, frames); }

}  // namespace

const TEffectBinding::TModeFunctions kHighQualityFunctions = {Open, Close, SetControl, Reset, Process};

}  // namespace kestrovan::binding
