// Kestrovan HQ behind the LV2 wrapper: the high-quality mode of
// kestrovan/high_quality.h, linked into the plug-in. Its controls are the
// effect's 16 parameters and, after them, the lead's balance in dB.
#include "high_quality_binding.h"

#include <memory>
#include <new>

#include "kestrovan/high_quality.h"
#include "kestrovan/parameters.h"

namespace kestrovan::lv2 {
namespace {

THighQualityEffect& Of(void* effect) { return *static_cast<THighQualityEffect*>(effect); }

void* Open(std::uint32_t rate) {
    if (rate > 0x7FFFFFFFu) return nullptr;
    try {
        // The mode allocates everything here, for every rate.
        auto effect = std::make_unique<THighQualityEffect>();
        effect->SetSampleRate(static_cast<std::int32_t>(rate));
        return effect.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void Close(void* effect) { delete &Of(effect); }

void SetControl(void* effect, int index, float value) {
    if (index < kParameterCount) {
        Of(effect).SetParameter(index, value);
    } else {
        Of(effect).SetBalanceDecibels(value);
    }
}

void Restart(void* effect) { Of(effect).Reset(); }
void Process(void* effect, float* interleaved, std::int32_t frames) { Of(effect).ProcessInterleaved(interleaved, frames); }

// Any piece length gives the same output; a block's worth keeps the
// wrapper's buffer small.
std::int32_t PieceLength(std::uint32_t rate) {
    return THighQualityEffect::LatencyForRate(static_cast<std::int32_t>(rate));
}
std::int32_t Latency(std::uint32_t rate) { return THighQualityEffect::LatencyForRate(static_cast<std::int32_t>(rate)); }

}  // namespace

const TEffectBinding kHighQualityBinding = {Open, Close, SetControl, Restart, Process, PieceLength, Latency};

}  // namespace kestrovan::lv2
