// The standard mode: the effect library's own method, reached as any host
// reaches it, through its 23 entry points only.
#include <algorithm>
#include <new>
#include <vector>

#include "binding/mode_functions.h"
#include "kestrovan/timing.h"
#include "kestrovan/balance.h"
#include "kestrovan/host.h"
#include "kestrovan/wave_format.h"

namespace kestrovan::binding {
namespace {

constexpr std::int32_t kHostTrue = -1;

struct TStandardState {
    const host::EntryPoints* api = nullptr;
    void* effect = nullptr;
    TStreaming streaming = TStreaming::Steady;
    // Steady: the longest call the effect is given, its collecting block; a
    // call no longer than this keeps the stream buffered.
    std::int32_t block = 0;
    TBalanceGains gains;  // of the Vocal Balance control
};

void Close(void* state) {
    auto* s = static_cast<TStandardState*>(state);
    s->api->TamselStopTransform(s->effect);
    s->api->TamselFreeEffect(s->effect);
    delete s;
}

void* Open(std::uint32_t rate, TStreaming streaming, const host::EntryPoints* api, std::int32_t& latency,
           std::int32_t& firstCallAbove, std::string& error) {
    if (api == nullptr || api->TamselCreateEffect == nullptr) {
        error = "the standard mode needs the effect library's entry points";
        return nullptr;
    }
    auto* s = new (std::nothrow) TStandardState;
    if (s == nullptr) {
        error = "out of memory";
        return nullptr;
    }
    s->api = api;
    s->streaming = streaming;
    s->effect = api->TamselCreateEffect();
    if (s->effect == nullptr) {
        delete s;
        error = "the effect library made no effect object";
        return nullptr;
    }
    const auto format = WaveFormatRecord::Float32Stereo(rate);
    if (api->TamselCheckInputFormat(s->effect, format.data()) != kHostTrue) {
        Close(s);
        error = "the effect refuses 32-bit float stereo at " + std::to_string(rate) + " Hz";
        return nullptr;
    }
    api->TamselSetInputFormat(s->effect, format.data());
    api->TamselStartTransform(s->effect);

    const int factor = timing::RateFactor(rate);
    s->block = timing::BlockLength(factor);
    if (streaming == TStreaming::Steady) {
        // One block through every stage the effect has, so that each of its
        // buffers reaches the size this rate needs now rather than in the
        // first Process call that uses it (on the audio thread).
        try {
            std::vector<float> silence(2 * static_cast<std::size_t>(s->block), 0.0f);
            api->TamselSetParameter(s->effect, kEnableLifter, 1.0f);
            api->TamselTransformInPlace(s->effect, silence.data(), s->block);
        } catch (const std::bad_alloc&) {
            Close(s);
            error = "out of memory";
            return nullptr;
        }
        api->TamselSetParameter(s->effect, kEnableLifter, Parameter(kEnableLifter).defaultValue);
        api->TamselStopTransform(s->effect);
        latency = timing::BufferedLatency(factor);
        firstCallAbove = 0;
    } else {
        latency = timing::DirectLatency(factor);
        firstCallAbove = s->block;
    }
    return s;
}

void SetControl(void* state, int index, float value) {
    auto* s = static_cast<TStandardState*>(state);
    if (index == kVocalBalanceControl) s->gains = CentringGains(value);
    else s->api->TamselSetParameter(s->effect, index, value);
}

void Reset(void* state) {
    auto* s = static_cast<TStandardState*>(state);
    s->api->TamselStopTransform(s->effect);
}

void Process(void* state, float* interleaved, std::int32_t frames) {
    auto* s = static_cast<TStandardState*>(state);
    ScaleChannels(interleaved, frames, s->gains, false);
    if (s->streaming == TStreaming::Offline) {
        s->api->TamselTransformInPlace(s->effect, interleaved, frames);
    } else {
        // Pieces no longer than the collecting block: the effect then keeps
        // its buffered stream, whose output does not depend on the cut.
        for (std::int32_t done = 0; done < frames;) {
            const std::int32_t n = std::min(frames - done, s->block);
            s->api->TamselTransformInPlace(s->effect, interleaved + 2 * static_cast<std::size_t>(done), n);
            done += n;
        }
    }
    ScaleChannels(interleaved, frames, s->gains, true);
}

}  // namespace

const TEffectBinding::TModeFunctions kStandardFunctions = {Open, Close, SetControl, Reset, Process};

}  // namespace kestrovan::binding
