// The tool as a host of the effect library: it loads the product module by
// name and drives it only through its exported entry points, as a plug-in
// host adapter does, so a run exercises the real audio path of the library.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kestrovan/entry_points.h"

namespace kestrovan::tool {

// The product module, loaded with dlopen and kept loaded for the life of the
// object. The entry points may be called from any thread; each effect object
// must be used by one thread at a time.
class EffectLibrary {
public:
    static constexpr const char* kModuleName = "libKestrovanX20B.so";

    // Loads the module from ExplicitPath when it is not empty; otherwise
    // from the program's own folder, then through the dynamic linker's
    // search (the program's run path, LD_LIBRARY_PATH, the system folders).
    // Null and a one-line reason when it cannot be loaded or lacks an entry.
    static std::unique_ptr<EffectLibrary> Load(const std::string& explicitPath, std::string& error);

    ~EffectLibrary();
    EffectLibrary(const EffectLibrary&) = delete;
    EffectLibrary& operator=(const EffectLibrary&) = delete;

    // The file the module was loaded from.
    const std::string& Path() const { return path_; }
    // The registered effect name and description, and the frame's version.
    std::string EffectName() const;
    std::string EffectDescription() const;
    std::int32_t SdkVersion() const { return sdkVersion_(); }

    decltype(&::TamselCreateEffect) createEffect = nullptr;
    decltype(&::TamselFreeEffect) freeEffect = nullptr;
    decltype(&::TamselCheckInputFormat) checkInputFormat = nullptr;
    decltype(&::TamselSetInputFormat) setInputFormat = nullptr;
    decltype(&::TamselSetParameter) setParameter = nullptr;
    decltype(&::TamselGetParameter) getParameter = nullptr;
    decltype(&::TamselStartTransform) startTransform = nullptr;
    decltype(&::TamselStopTransform) stopTransform = nullptr;
    decltype(&::TamselTransformInPlace) transformInPlace = nullptr;

private:
    EffectLibrary() = default;
    bool Bind(std::string& error);

    void* handle_ = nullptr;
    std::string path_;
    decltype(&::TamselZPXSDKVersion) sdkVersion_ = nullptr;
    decltype(&::TamselEffectName) effectName_ = nullptr;
    decltype(&::TamselEffectDesc) effectDesc_ = nullptr;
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
    void SetParameter(int index, float value) { library_.setParameter(handle_, index, value); }
    float GetParameter(int index) const { return library_.getParameter(handle_, index); }
    void Start() { library_.startTransform(handle_); }
    void Stop() { library_.stopTransform(handle_); }
    // Replaces Frames interleaved stereo frames in place.
    void Transform(float* interleaved, std::int32_t frames) {
        library_.transformInPlace(handle_, interleaved, frames);
    }

private:
    const EffectLibrary& library_;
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
