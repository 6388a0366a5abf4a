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

// One effect object of the library, for what it stores: the values the
// parameter options give (--print-parameters). Streams go through the
// binding of kestrovan/effect_binding.h.
class Effect {
public:
    explicit Effect(const EffectLibrary& library);
    ~Effect();
    Effect(const Effect&) = delete;
    Effect& operator=(const Effect&) = delete;

    bool Valid() const { return handle_ != nullptr; }
    void SetParameter(int index, float value) { api_.TamselSetParameter(handle_, index, value); }
    float GetParameter(int index) const { return api_.TamselGetParameter(handle_, index); }

private:
    const host::EntryPoints& api_;
    void* handle_ = nullptr;
};

// The length of the tool's calls into an effect at a sample rate: two
// transforms (8192 frames per rate factor, kestrovan/timing.h), longer
// than the standard effect's collecting block, as offline streaming wants
// its first call, and the same for every mode.
std::int64_t OfflineCallFrames(std::uint32_t sampleRate);

}  // namespace kestrovan::tool
