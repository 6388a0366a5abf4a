// The tool as a host of the effect library: it loads the product module by
// name and drives it only through its exported entry points, as a plug-in
// host adapter does, so a run exercises the real audio path of the library.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kestrovan/host.h"
#include "kestrovan/timing.h"

namespace kestrovan::tool {

// The product module, loaded through the public host helper and kept loaded
// for the life of the object. The entry points may be called from any
// thread; each effect object must be used by one thread at a time.
class EffectLibrary {
public:
    static constexpr const char* kModuleName = host::kModuleName;

    // Loads the module from ExplicitPath when it is not empty (a bare name
    // there means the file in the current folder); otherwise from the
    // program's own folder, then through the dynamic linker's search (the
    // program's run path, LD_LIBRARY_PATH, the system folders). Null and a
    // one-line reason when it cannot be loaded or lacks an entry.
    static std::unique_ptr<EffectLibrary> Load(const std::string& explicitPath, std::string& error);

    EffectLibrary(const EffectLibrary&) = delete;
    EffectLibrary& operator=(const EffectLibrary&) = delete;

    // The file the module was loaded from.
    const std::string& Path() const { return path_; }
    // The registered effect name and description, and the frame's version.
    std::string EffectName() const;
    std::string EffectDescription() const;
    std::int32_t SdkVersion() const { return api_.TamselZPXSDKVersion(); }
    // The module's 23 entry points.
    const host::EntryPoints& Api() const { return api_; }

private:
    EffectLibrary() = default;

    host::Module module_;
    host::EntryPoints api_;
    std::string path_;
};

// One effect object of the library, streaming 32-bit float stereo.
class Effect {
public:
    explicit Effect(const EffectLibrary& library);
    ~Effect();
    Effect(const Effect&) = delete;
    Effect& operator=(const Effect&) = delete;

    bool Valid() const { return handle_ != nullptr; }
    // Offers Float32 stereo at SampleRate and sets it when the effect takes
    // it; false when the effect refuses the format.
    bool SetFormat(std::uint32_t sampleRate);
    void SetParameter(int index, float value) { api_.TamselSetParameter(handle_, index, value); }
    float GetParameter(int index) const { return api_.TamselGetParameter(handle_, index); }
    void Start() { api_.TamselStartTransform(handle_); }
    void Stop() { api_.TamselStopTransform(handle_); }
    // Replaces Frames interleaved stereo frames in place.
    void Transform(float* interleaved, std::int32_t frames) { api_.TamselTransformInPlace(handle_, interleaved, frames); }

private:
    const host::EntryPoints& api_;
    void* handle_ = nullptr;
};

// How the effect groups a stream at a sample rate, which the effect does not
// report: the factor of its block size, the length of its collected blocks
// (a first call must be longer than this for the stream to be processed
// call by call), and the delay of its output in that direct mode.
struct EffectTiming {
    int rateFactor;
    std::int32_t blockLength;
    std::int32_t delay;
};
EffectTiming TimingForRate(std::uint32_t sampleRate);

}  // namespace kestrovan::tool
