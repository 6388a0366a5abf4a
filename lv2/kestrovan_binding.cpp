// Kestrovan behind the LV2 wrapper: the effect linked into the plug-in and
// reached, as any host reaches it, through its 23 entry points only.
#include "kestrovan_binding.h"

#include <vector>

#include "kestrovan/entry_points.h"
#include "kestrovan/parameters.h"
#include "kestrovan/timing.h"
#include "kestrovan/wave_format.h"

namespace kestrovan::lv2 {
namespace {

constexpr std::int32_t kHostTrue = -1;

// The block the effect collects host calls into; a call no longer than this
// keeps its stream buffered.
std::int32_t BlockLength(std::uint32_t rate) { return timing::ForRate(rate).blockLength; }

// The wrapper always runs the buffered stream.
std::int32_t Latency(std::uint32_t rate) { return timing::ForRate(rate).bufferedLatency; }

void Close(void* effect) { TamselFreeEffect(effect); }

void* Open(std::uint32_t rate) {
    if (rate > 0x7FFFFFFFu) return nullptr;
    void* effect = TamselCreateEffect();
    if (effect == nullptr) return nullptr;
    const auto format = WaveFormatRecord::Float32Stereo(rate);
    if (TamselCheckInputFormat(effect, format.data()) != kHostTrue) {
        Close(effect);
        return nullptr;
    }
    TamselSetInputFormat(effect, format.data());

    // One block through every stage the effect has, so that each of its
    // buffers reaches the size this rate needs now rather than in the
    // first run() that uses it.
    std::vector<float> silence(2 * static_cast<std::size_t>(BlockLength(rate)), 0.0f);
    TamselSetParameter(effect, kEnableLifter, 1.0f);
    TamselTransformInPlace(effect, silence.data(), BlockLength(rate));
    TamselSetParameter(effect, kEnableLifter, Parameter(kEnableLifter).defaultValue);
    TamselStopTransform(effect);
    return effect;
}

void SetControl(void* effect, int index, float value) { TamselSetParameter(effect, index, value); }
void Restart(void* effect) { TamselStopTransform(effect); }
void Process(void* effect, float* interleaved, std::int32_t frames) {
    TamselTransformInPlace(effect, interleaved, frames);
}

}  // namespace

const TEffectBinding kKestrovanBinding = {Open, Close, SetControl, Restart, Process, BlockLength, Latency};

}  // namespace kestrovan::lv2
