/*
 * Loads the effect module, binds its entry points and creates effect objects through them. Load
 * hands out a library only when both opening and binding succeed, so an EffectLibrary that a
 * caller holds has its table bound.
 */
#include "tools/running/effect_host.h"

namespace kestrovan::tool {

std::unique_ptr<EffectLibrary> EffectLibrary::Load(const std::string& explicitPath, std::string& error) {
    std::string file = kModuleName;
    if (!explicitPath.empty()) {
        // A path given by the user means that file, never one the search finds.
        file = explicitPath.find('/') == std::string::npos ? "./" + explicitPath : explicitPath;
    }
    std::unique_ptr<EffectLibrary> library(new EffectLibrary());
    std::string reason;
    if (!library->module_.Open(file, reason)) {
        error = "cannot load the effect library (" + reason + ")";
        return nullptr;
    }
    if (!library->api_.Bind(library->module_, reason)) {
        error = "the effect library " + file + " is not usable: " + reason;
        return nullptr;
    }
    library->path_ = library->module_.FileName();
    // Falls back to the requested name if the module reports no file name.
    if (library->path_.empty()) library->path_ = file;
    return library;
}

std::string EffectLibrary::EffectName() const {
    // Zero-filled and one byte longer than the size passed, so text that fills all 256 bytes still
    // ends in a zero.
    char text[257] = {};
    api_.TamselEffectName(text, 256);
    return text;
}

std::string EffectLibrary::EffectDescription() const {
    char text[257] = {};
    api_.TamselEffectDesc(text, 256);
    return text;
}

// Keeps a reference to the library's table, so the library must outlive the effect, whose
// destructor calls through it.
Effect::Effect(const EffectLibrary& library) : api_(library.Api()), handle_(api_.TamselCreateEffect()) {}

Effect::~Effect() {
    if (handle_ != nullptr) api_.TamselFreeEffect(handle_);
}

std::int64_t OfflineCallFrames(std::uint32_t sampleRate) {
    return 2LL * timing::TransformSize(timing::RateFactor(sampleRate));
}

}  // namespace kestrovan::tool
