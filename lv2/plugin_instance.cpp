#include "plugin_instance.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include "kestrovan/host.h"

namespace kestrovan::lv2 {
namespace {

// The host's bufsz:maxBlockLength, when it gives the options and a URID map
// to read them with; 0 otherwise.
std::int32_t MaxBlockLength(const LV2_Feature* const* features) {
    if (features == nullptr) return 0;
    const LV2_Options_Option* options = nullptr;
    const LV2_URID_Map* map = nullptr;
    for (const LV2_Feature* const* f = features; *f != nullptr; ++f) {
        if (std::strcmp((*f)->URI, LV2_OPTIONS__options) == 0) {
            options = static_cast<const LV2_Options_Option*>((*f)->data);
        } else if (std::strcmp((*f)->URI, LV2_URID__map) == 0) {
            map = static_cast<const LV2_URID_Map*>((*f)->data);
        }
    }
    if (options == nullptr || map == nullptr) return 0;
    const LV2_URID maxBlock = map->map(map->handle, LV2_BUF_SIZE__maxBlockLength);
    const LV2_URID atomInt = map->map(map->handle, LV2_ATOM__Int);
    for (const LV2_Options_Option* o = options; o->key != 0 || o->value != nullptr; ++o) {
        if (o->key == maxBlock && o->type == atomInt && o->size == sizeof(std::int32_t) && o->value != nullptr) {
            return std::max<std::int32_t>(0, *static_cast<const std::int32_t*>(o->value));
        }
    }
    return 0;
}

// The longest piece the run loop hands the binding at once: its buffer for
// the interleaved samples. Any piece length gives the same output.
constexpr std::int32_t kLongestPiece = 4096;

// The effect's entry points, linked into the binary: the standard mode goes
// through them as any host does.
const host::EntryPoints& LinkedApi() {
    static const host::EntryPoints api = host::LinkedEntryPoints();
    return api;
}

// Not-a-number and infinities become silence on the way in: a single one
// would otherwise spread through a whole transform block of both channels.
// Finite samples are held within +-kInputLimit (200 dB above full scale),
// where no sum of a transform block can overflow: beyond it a spike would
// make the output infinite.
constexpr float kInputLimit = 1e10f;
inline float Finite(float x) {
    if (!std::isfinite(x)) return 0.0f;
    return std::clamp(x, -kInputLimit, kInputLimit);
}

const TBundleEntry& EntryOf(const LV2_Descriptor* descriptor) {
    return *reinterpret_cast<const TBundleEntry*>(descriptor);
}

LV2_Handle Instantiate(const LV2_Descriptor* descriptor, double rate, const char*, const LV2_Feature* const* features) {
    return TPluginInstance::Create(EntryOf(descriptor), rate, features);
}
void ConnectPort(LV2_Handle instance, std::uint32_t port, void* data) {
    static_cast<TPluginInstance*>(instance)->ConnectPort(port, data);
}
void Activate(LV2_Handle instance) { static_cast<TPluginInstance*>(instance)->Activate(); }
void Run(LV2_Handle instance, std::uint32_t frames) { static_cast<TPluginInstance*>(instance)->Run(frames); }
void Deactivate(LV2_Handle) {}
void Cleanup(LV2_Handle instance) { delete static_cast<TPluginInstance*>(instance); }
const void* ExtensionData(const char*) { return nullptr; }

}  // namespace

LV2_Descriptor MakeDescriptor(const TPluginDescription& description) {
    return LV2_Descriptor{description.uri, Instantiate, ConnectPort, Activate, Run, Deactivate, Cleanup,
                          ExtensionData};
}

TPluginInstance* TPluginInstance::Create(const TBundleEntry& entry, double sampleRate,
                                         const LV2_Feature* const* features) {
    // The effect counts its rate in whole hertz.
    if (!(sampleRate >= 1.0 && sampleRate <= static_cast<double>(std::numeric_limits<std::int32_t>::max()))) {
        return nullptr;
    }
    const auto rate = static_cast<std::uint32_t>(std::lround(sampleRate));
    std::int32_t piece = kLongestPiece;
    const std::int32_t hostLongest = MaxBlockLength(features);
    if (hostLongest > 0) piece = std::min(piece, hostLongest);
    TPluginInstance* instance = new (std::nothrow) TPluginInstance(*entry.description, piece);
    if (instance == nullptr) return nullptr;
    std::string error;
    if (!instance->effect_.Open(entry.description->mode, rate, TStreaming::Steady, &LinkedApi(), error)) {
        delete instance;
        return nullptr;
    }
    return instance;
}

TPluginInstance::TPluginInstance(const TPluginDescription& description, std::int32_t pieceLength)
    : description_(description),
      pieceLength_(pieceLength),
      interleaved_(2 * static_cast<std::size_t>(pieceLength)),
      controls_(static_cast<std::size_t>(description_.controlCount), nullptr),
      sent_(static_cast<std::size_t>(description_.controlCount), std::numeric_limits<float>::quiet_NaN()) {}

void TPluginInstance::ConnectPort(std::uint32_t port, void* data) {
    if (port < kFirstControlPort) {
        if (port == kAudioInLeft || port == kAudioInRight) {
            input_[port - kAudioInLeft] = static_cast<const float*>(data);
        } else {
            output_[port - kAudioOutLeft] = static_cast<float*>(data);
        }
    } else if (port < LatencyPortIndex(description_)) {
        controls_[port - kFirstControlPort] = static_cast<const float*>(data);
    } else if (port == LatencyPortIndex(description_)) {
        latencyPort_ = static_cast<float*>(data);
    }
}

void TPluginInstance::Activate() { effect_.Reset(); }

void TPluginInstance::SendChangedControls() {
    for (int i = 0; i < description_.controlCount; ++i) {
        const float* port = controls_[static_cast<std::size_t>(i)];
        if (port == nullptr) continue;
        const TControlPort& control = description_.controls[i];
        // A host may send anything; the effect gets a value it knows.
        float value = *port;
        if (std::isnan(value)) value = control.defaultValue;
        value = std::clamp(value, control.minimum, control.maximum);
        float& sent = sent_[static_cast<std::size_t>(i)];
        if (value != sent) {
            effect_.SetControl(i, value);
            sent = value;
        }
    }
}

void TPluginInstance::Run(std::uint32_t frames) {
    SendChangedControls();
    if (latencyPort_ != nullptr) *latencyPort_ = static_cast<float>(effect_.Latency());
    if (input_[0] == nullptr || input_[1] == nullptr || output_[0] == nullptr || output_[1] == nullptr) return;

    float* buffer = interleaved_.data();
    for (std::uint32_t done = 0; done < frames;) {
        const std::uint32_t n = std::min(frames - done, static_cast<std::uint32_t>(pieceLength_));
        const float* left = input_[0] + done;
        const float* right = input_[1] + done;
        for (std::uint32_t i = 0; i < n; ++i) {
            buffer[2 * i] = Finite(left[i]);
            buffer[2 * i + 1] = Finite(right[i]);
        }
        effect_.Process(buffer, static_cast<std::int32_t>(n));
        float* outLeft = output_[0] + done;
        float* outRight = output_[1] + done;
        for (std::uint32_t i = 0; i < n; ++i) {
            outLeft[i] = buffer[2 * i];
            outRight[i] = buffer[2 * i + 1];
        }
        done += n;
    }
}

}  // namespace kestrovan::lv2
