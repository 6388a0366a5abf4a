// The run loop that every plug-in of the bundle shares: one LV2 instance
// over one effect object. The effect is reached through a TEffectBinding, a
// table of plain functions, so a second engine needs only a binding of its
// own and a description; the port layout and the real-time path stay here.
#pragma once

#include <cstdint>
#include <vector>

#include "kestrovan/balance.h"

#include <lv2/core/lv2.h>

#include "plugin_description.h"

namespace kestrovan::lv2 {

// How the wrapper drives one kind of effect. Every function but Process
// runs outside the real-time path (instantiate, activate, cleanup); Process
// and SetControl are called from run() and must neither allocate nor lock.
struct TEffectBinding {
    // A new effect for interleaved stereo 32-bit floats at Rate, ready to
    // process pieces of up to PieceLength(Rate) frames without allocating;
    // null when it cannot take that rate.
    void* (*Open)(std::uint32_t rate);
    void (*Close)(void* effect);
    // Control Index of the plug-in's control list (a checked, clamped value).
    void (*SetControl)(void* effect, int index, float value);
    // Drops the stream so far: the next sample starts a fresh stream.
    void (*Restart)(void* effect);
    // Processes Frames interleaved stereo frames in place.
    void (*Process)(void* effect, float* interleaved, std::int32_t frames);
    // The longest piece Process is given at Rate, and the delay in frames
    // the output then has, whatever the pieces' lengths.
    std::int32_t (*PieceLength)(std::uint32_t rate);
    std::int32_t (*Latency)(std::uint32_t rate);
};

// One entry of the bundle: what lv2_descriptor hands out, with what it
// describes and drives. The descriptor comes first, so that the address a
// host passes back to instantiate is the entry's.
struct TBundleEntry {
    LV2_Descriptor descriptor;
    const TPluginDescription* description;
    const TEffectBinding* binding;
};

// An LV2_Descriptor whose functions run TPluginInstance for Entry; its URI
// is the description's.
LV2_Descriptor MakeDescriptor(const TPluginDescription& description);

class TPluginInstance {
public:
    // Null when the rate is none the effect takes (or memory runs out).
    static TPluginInstance* Create(const TBundleEntry& entry, double sampleRate,
                                   const LV2_Feature* const* features);
    ~TPluginInstance();
    TPluginInstance(const TPluginInstance&) = delete;
    TPluginInstance& operator=(const TPluginInstance&) = delete;

    void ConnectPort(std::uint32_t port, void* data);
    void Activate();
    void Run(std::uint32_t frames);

private:
    TPluginInstance(const TBundleEntry& entry, void* effect, std::int32_t pieceLength, std::int32_t latency);
    void SendChangedControls();

    const TPluginDescription& description_;
    const TEffectBinding& binding_;
    void* effect_;
    const std::int32_t pieceLength_;
    const std::int32_t latency_;
    std::vector<float> interleaved_;   // 2 * pieceLength_ floats
    const float* input_[2] = {nullptr, nullptr};
    float* output_[2] = {nullptr, nullptr};
    std::vector<const float*> controls_;
    std::vector<float> sent_;          // the value each control last gave the effect; NaN for none
    float* latencyPort_ = nullptr;
    TBalanceGains balance_;            // the channel factors of the Vocal Balance control
};

}  // namespace kestrovan::lv2
