// A test host's view of a loaded module: loads it by name, as a host adapter
// does, and finds its entry points by name.
#pragma once

#include <stdexcept>
#include <string>
#include <type_traits>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "kestrovan/entry_points.h"

namespace kestrovan::test {

class Module {
public:
    explicit Module(const std::string& path) {
#ifdef _WIN32
        handle_ = LoadLibraryA(path.c_str());
#else
        handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
        if (handle_ == nullptr) throw std::runtime_error("cannot load " + path);
    }
    ~Module() { Unload(); }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    void Unload() {
        if (handle_ == nullptr) return;
#ifdef _WIN32
        FreeLibrary(static_cast<HMODULE>(handle_));
#else
        dlclose(handle_);
#endif
        handle_ = nullptr;
    }

    // The address of the export Name, or null.
    void* Find(const char* name) const {
#ifdef _WIN32
        return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
#else
        return dlsym(handle_, name);
#endif
    }

    template <class Function>
    Function* Get(const char* name) const {
        void* address = Find(name);
        if (address == nullptr) throw std::runtime_error(std::string("no export ") + name);
        return reinterpret_cast<Function*>(address);
    }

private:
    void* handle_ = nullptr;
};

// The 23 entry points of a module, found by name.
struct EntryPoints {
#define KESTROVAN_ENTRY(name) decltype(&::name) name = module.Get<std::remove_pointer_t<decltype(&::name)>>(#name)
    explicit EntryPoints(const Module& m) : module(m) {}
    const Module& module;
    KESTROVAN_ENTRY(TamselZPXSDKVersion);
    KESTROVAN_ENTRY(TamselEffectCLSID);
    KESTROVAN_ENTRY(TamselPropertiesCLSID);
    KESTROVAN_ENTRY(TamselEffectName);
    KESTROVAN_ENTRY(TamselEffectDesc);
    KESTROVAN_ENTRY(TamselEffectHelpFile);
    KESTROVAN_ENTRY(TamselPropertiesName);
    KESTROVAN_ENTRY(TamselCreateEffect);
    KESTROVAN_ENTRY(TamselFreeEffect);
    KESTROVAN_ENTRY(TamselCheckInputFormat);
    KESTROVAN_ENTRY(TamselSetInputFormat);
    KESTROVAN_ENTRY(TamselSetParameter);
    KESTROVAN_ENTRY(TamselGetParameter);
    KESTROVAN_ENTRY(TamselGetParamsDirty);
    KESTROVAN_ENTRY(TamselSetParamsDirty);
    KESTROVAN_ENTRY(TamselStartTransform);
    KESTROVAN_ENTRY(TamselStopTransform);
    KESTROVAN_ENTRY(TamselTransformInPlace);
    KESTROVAN_ENTRY(TamselGetEditorSize);
    KESTROVAN_ENTRY(TamselCreateEditor);
    KESTROVAN_ENTRY(TamselConnectEditor);
    KESTROVAN_ENTRY(TamselFocusEditor);
    KESTROVAN_ENTRY(TamselDestroyEditor);
#undef KESTROVAN_ENTRY
};

// A WAVEFORMATEX record as a host fills it, byte for byte.
struct WaveFormatRecord {
    unsigned char bytes[18] = {};
    WaveFormatRecord(int tag, int channels, unsigned rate, int bits) {
        Put16(0, tag);
        Put16(2, channels);
        Put32(4, rate);
        const int align = channels * bits / 8;
        Put32(8, rate * static_cast<unsigned>(align));
        Put16(12, align);
        Put16(14, bits);
    }
    const void* data() const { return bytes; }

private:
    void Put16(int at, int v) {
        bytes[at] = static_cast<unsigned char>(v);
        bytes[at + 1] = static_cast<unsigned char>(v >> 8);
    }
    void Put32(int at, unsigned v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<unsigned char>(v >> (8 * i));
    }
};

}  // namespace kestrovan::test
