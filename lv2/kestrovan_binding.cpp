// Kestrovan behind the LV2 wrapper: the effect linked into the plug-in and
// reached, as any host reaches it, through its 23 entry points only.
#include "kestrovan_binding.h"

#include <cmath>
#include <vector>

#include "kestrovan/entry_points.h"
#include "kestrovan/parameters.h"
#include "kestrovan/wave_format.h"

namespace kestrovan::lv2 {
namespace {

constexpr std::int32_t kHostTrue = -1;

// The effect's transform grows with the rate: 4096 samples up to 50 kHz,
// twice that up to 100 kHz, four times above.
std::int32_t RateFactor(std::uint32_t rate) { return rate > 100000 ? 4 : rate > 50000 ? 2 : 1; }

// The block the effect collects host calls into (1.2 transforms of its
// size); a call no longer than this keeps its stream buffered.
std::int32_t BlockLength(std::uint32_t rate) {
    return static_cast<std::int32_t>(std::nearbyint(4915.2L * RateFactor(rate)));
}

// A buffered stream comes out one block later, plus the transform's own
// delay of 1280 frames per 4096 samples of it.
std::int32_t Latency(std::uint32_t rate) { return BlockLength(rate) + 1280 * RateFactor(rate); }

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
