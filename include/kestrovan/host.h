// What a host of the effect needs beyond the entry points themselves: load
// the module by name or path, find its 23 entry points by name, and build
// the format record (wave_format.h). Header-only; natively it uses dlopen
// (link with -ldl where the C library wants it), on Windows LoadLibrary.
//
//     kestrovan::host::Module module;
//     kestrovan::host::EntryPoints api;
//     std::string error;
//     if (!module.Open(kestrovan::host::kModuleName, error) || !api.Bind(module, error)) ...
//     void* effect = api.TamselCreateEffect();
//
// Threads. Module and EntryPoints are not thread-safe while they open and
// bind; once bound, nothing here allocates or locks, and the entry points
// may be called from any thread under the library's own rule (each entry
// point's comment in entry_points.h says more):
//   - separate effect objects are independent of each other;
//   - on one effect, TamselTransformInPlace runs one call at a time (a
//     second call that finds one running passes its samples through);
//     parameter calls may come from another thread meanwhile and act from
//     that block or the next, and TamselStopTransform and
//     TamselSetInputFormat from another thread take effect when the running
//     call returns;
//   - TamselFreeEffect overlaps no other call on the same effect;
//   - the editor calls, and TamselSetParameter while an editor is
//     connected, come from the user-interface thread.
#pragma once

#include <string>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>
#endif

#include "kestrovan/entry_points.h"
#include "kestrovan/wave_format.h"

// The 23 entry points, in the order of the export list: X(name) for each.
#define KESTROVAN_FOR_EACH_ENTRY_POINT(X)                                                                      \
    X(TamselZPXSDKVersion)                                                                                     \
    X(TamselEffectCLSID)                                                                                       \
    X(TamselPropertiesCLSID)                                                                                   \
    X(TamselEffectName)                                                                                        \
    X(TamselEffectDesc)                                                                                        \
    X(TamselEffectHelpFile)                                                                                    \
    X(TamselPropertiesName)                                                                                    \
    X(TamselCreateEffect)                                                                                      \
    X(TamselFreeEffect)                                                                                        \
    X(TamselCheckInputFormat)                                                                                  \
    X(TamselSetInputFormat)                                                                                    \
    X(TamselSetParameter)                                                                                      \
    X(TamselGetParameter)                                                                                      \
    X(TamselGetParamsDirty)                                                                                    \
    X(TamselSetParamsDirty)                                                                                    \
    X(TamselStartTransform)                                                                                    \
    X(TamselStopTransform)                                                                                     \
    X(TamselTransformInPlace)                                                                                  \
    X(TamselGetEditorSize)                                                                                     \
    X(TamselCreateEditor)                                                                                      \
    X(TamselConnectEditor)                                                                                     \
    X(TamselFocusEditor)                                                                                       \
    X(TamselDestroyEditor)

namespace kestrovan::host {

// The product module's file name on this platform.
#ifdef _WIN32
inline constexpr const char* kModuleName = "KestrovanX20B.dll";
#else
inline constexpr const char* kModuleName = "libKestrovanX20B.so";
#endif

// A loaded module, unloaded with the object (or by Unload). Entry points
// found in it are valid only while it stays loaded.
class Module {
public:
    Module() = default;
    ~Module() { Unload(); }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // Loads File. A name with a folder in it is that file. A bare name is
    // looked for in the running program's own folder first and then by the
    // system's search, as Windows finds a DLL (natively: the run path,
    // LD_LIBRARY_PATH, the system folders). False, with the system's reason
    // in Error (it names the file), when it cannot be loaded; a module
    // loaded before is unloaded first.
    bool Open(const std::string& file, std::string& error) {
        Unload();
#ifdef _WIN32
        handle_ = LoadLibraryA(file.c_str());
        if (handle_ == nullptr) {
            error = "cannot load " + file + " (error " + std::to_string(GetLastError()) + ")";
            return false;
        }
#else
        std::string name = file;
        if (file.find('/') == std::string::npos) {
            const std::string beside = ProgramFolder() + file;
            if (access(beside.c_str(), F_OK) == 0) name = beside;
        }
        handle_ = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) {
            const char* reason = dlerror();
            error = reason != nullptr ? reason : "cannot load " + file;
            return false;
        }
#endif
        return true;
    }

    bool Loaded() const { return handle_ != nullptr; }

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
        if (handle_ == nullptr) return nullptr;
#ifdef _WIN32
        return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
#else
        return dlsym(handle_, name);
#endif
    }

    // The file the module was loaded from, as the system names it; empty
    // when none is loaded.
    std::string FileName() const {
        if (handle_ == nullptr) return {};
#ifdef _WIN32
        char path[MAX_PATH + 1] = {};
        const DWORD n = GetModuleFileNameA(static_cast<HMODULE>(handle_), path, MAX_PATH);
        return std::string(path, n);
#else
        link_map* map = nullptr;
        if (dlinfo(handle_, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr) return {};
        return map->l_name;
#endif
    }

private:
#ifndef _WIN32
    // The running program's folder with a final slash, or empty.
    static std::string ProgramFolder() {
        char path[4096];
        const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
        if (n <= 0) return {};
        const std::string text(path, static_cast<std::size_t>(n));
        return text.substr(0, text.rfind('/') + 1);
    }
#endif

    void* handle_ = nullptr;
};

// The 23 entry points of a module, found by name: one pointer each, named
// and typed as entry_points.h declares it. Null until bound.
struct EntryPoints {
#define KESTROVAN_ENTRY_POINT_MEMBER(name) decltype(&::name) name = nullptr;
    KESTROVAN_FOR_EACH_ENTRY_POINT(KESTROVAN_ENTRY_POINT_MEMBER)
#undef KESTROVAN_ENTRY_POINT_MEMBER

    // Finds all 23 in Module. False, naming the first one missing in Error,
    // when the module lacks one (the pointers are then all null again).
    bool Bind(const Module& module, std::string& error) {
        bool complete = true;
#define KESTROVAN_ENTRY_POINT_BIND(name)                                                         \
    if (complete) {                                                                              \
        name = reinterpret_cast<decltype(&::name)>(module.Find(#name));                          \
        if (name == nullptr) {                                                                   \
            error = "the module has no entry point " #name;                                      \
            complete = false;                                                                    \
        }                                                                                        \
    }
        KESTROVAN_FOR_EACH_ENTRY_POINT(KESTROVAN_ENTRY_POINT_BIND)
#undef KESTROVAN_ENTRY_POINT_BIND
        if (!complete) *this = EntryPoints();
        return complete;
    }
};

// For a binary that links the effect in instead of loading it (the LV2
// plug-ins): its own 23 entry points, by address. Inline, so that only a
// binary that calls it needs the effect's definitions.
inline EntryPoints LinkedEntryPoints() {
    EntryPoints api;
#define KESTROVAN_ENTRY_POINT_LINKED(name) api.name = &::name;
    KESTROVAN_FOR_EACH_ENTRY_POINT(KESTROVAN_ENTRY_POINT_LINKED)
#undef KESTROVAN_ENTRY_POINT_LINKED
    return api;
}

}  // namespace kestrovan::host
