// The run loop that every plug-in of the bundle shares: one LV2 instance
// over one effect binding (kestrovan/effect_binding.h) in the plug-in's
// mode. The port layout and the real-time path are here; the effect, its
// geometry and its latency are the binding's.
//
// Threads, as LV2 defines them: Create and the destructor (instantiate,
// cleanup) run outside the audio thread and allocate; ConnectPort,
// Activate and Run (connect_port, activate, run) may run on the audio
// thread and neither allocate nor lock.
#pragma once

#include <cstdint>
#include <vector>

#include <lv2/core/lv2.h>

#include "kestrovan/effect_binding.h"
#include "plugin_description.h"

namespace kestrovan::lv2 {

// One entry of the bundle: what lv2_descriptor hands out, with what it
// describes. The descriptor comes first, so that the address a host passes
// back to instantiate is the entry's.
struct TBundleEntry {
    LV2_Descriptor descriptor;
    const TPluginDescription* description;
};

// An LV2_Descriptor whose functions run TPluginInstance for its entry; its
// URI is the description's.
LV2_Descriptor MakeDescriptor(const TPluginDescription& description);

class TPluginInstance {
public:
    // Null when the rate is none the effect takes (or memory runs out).
    static TPluginInstance* Create(const TBundleEntry& entry, double sampleRate,
                                   const LV2_Feature* const* features);
    TPluginInstance(const TPluginInstance&) = delete;
    TPluginInstance& operator=(const TPluginInstance&) = delete;

    void ConnectPort(std::uint32_t port, void* data);
    void Activate();
    void Run(std::uint32_t frames);

private:
    TPluginInstance(const TPluginDescription& description, std::int32_t pieceLength);
    void SendChangedControls();

    const TPluginDescription& description_;
    TEffectBinding effect_;
    const std::int32_t pieceLength_;
    std::vector<float> interleaved_;   // 2 * pieceLength_ floats
    const float* input_[2] = {nullptr, nullptr};
    float* output_[2] = {nullptr, nullptr};
    std::vector<const float*> controls_;
    std::vector<float> sent_;          // the value each control last gave the effect; NaN for none
    float* latencyPort_ = nullptr;
};

}  // namespace kestrovan::lv2
