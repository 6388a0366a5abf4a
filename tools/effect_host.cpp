/*
 * Loads the effect library at run time, resolves its entry points by name and passes calls on to
 * them. Load tries its candidate paths in turn, and Bind fills the function pointers before the
 * library is handed out. An Effect creates, sets up and frees its object through those pointers,
 * so the library must outlive it. TimingForRate stands apart and works out block length and delay
 * from the sample rate alone.
 */
#include "tools/effect_host.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cmath>
#include <vector>

namespace kestrovan::tool {

namespace {

// The folder of the running program, or empty.
std::string ProgramFolder() {
    std::vector<char> path(4096);
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0) return {};
    // readlink writes no terminating zero, so the string is built from the returned length.
    std::string text(path.data(), static_cast<std::size_t>(n));
    const auto slash = text.rfind('/');
    return slash == std::string::npos ? std::string() : text.substr(0, slash);
}

template <class Function>
bool Find(void* handle, const char* name, Function& out, std::string& error) {
    void* address = dlsym(handle, name);
    if (address == nullptr) {
        error = std::string("the effect library has no entry point ") + name;
        return false;
    }
    out = reinterpret_cast<Function>(address);
    return true;
}

// A WAVEFORMATEX record, little-endian, as a host fills it.
struct WaveFormat {
    // Bytes are placed one by one, so neither padding nor the machine's byte order matters. The
    // last two, the size of extra data, stay zero.
    unsigned char bytes[18] = {};
    WaveFormat(int tag, int channels, std::uint32_t rate, int bits) {
        Put16(0, tag);
        Put16(2, channels);
        Put32(4, rate);
        // Bytes per frame: 2 channels of 32 bits give 8, which at 48000 Hz makes a byte rate of
        // 384000.
        const int align = channels * bits / 8;
        Put32(8, rate * static_cast<std::uint32_t>(align));
        Put16(12, align);
        Put16(14, bits);
    }
    void Put16(int at, int v) {
        bytes[at] = static_cast<unsigned char>(v & 0xFF);
        bytes[at + 1] = static_cast<unsigned char>((v >> 8) & 0xFF);
    }
    void Put32(int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<unsigned char>((v >> (8 * i)) & 0xFFu);
    }
};

constexpr int kFormatTagIeeeFloat = 3;

// The installed module's folder relative to the tool's.
#ifdef KESTROVAN_MODULE_FROM_TOOL
constexpr const char* kModuleFromTool = KESTROVAN_MODULE_FROM_TOOL;
#else
constexpr const char* kModuleFromTool = "../lib/kestrovan";
#endif

}  // namespace

std::unique_ptr<EffectLibrary> EffectLibrary::Load(const std::string& explicitPath, std::string& error) {
    std::vector<std::string> candidates;
    if (!explicitPath.empty()) {
        // dlopen searches for a bare name; a path given by the user means that file.
        candidates.push_back(explicitPath.find('/') == std::string::npos ? "./" + explicitPath : explicitPath);
    } else {
        const std::string folder = ProgramFolder();
        // With an empty folder the second place would become a path from the root, hence the test
        // for it.
        for (const std::string& place : {folder, folder + "/" + kModuleFromTool})
            if (!folder.empty() && access((place + "/" + kModuleName).c_str(), F_OK) == 0)
                candidates.push_back(place + "/" + kModuleName);
        candidates.push_back(kModuleName);
    }
    std::string reason;
    for (const auto& name : candidates) {
        // RTLD_NOW makes unresolved functions fail here and not in a later call; RTLD_LOCAL keeps
        // the module's symbols from libraries loaded afterwards.
        void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* text = dlerror();
            reason = text != nullptr ? text : "unknown error";
            continue;
        }
        std::unique_ptr<EffectLibrary> library(new EffectLibrary());
        library->handle_ = handle;
        // A module that loads but lacks an entry point ends the search: later candidates are not
        // tried, and the destructor closes the handle.
        if (!library->Bind(error)) return nullptr;
        Dl_info info{};
        // A bare name does not tell where the linker found the file, so the path is looked up from
        // the address of one of its functions.
        library->path_ = dladdr(reinterpret_cast<void*>(library->createEffect), &info) != 0 && info.dli_fname
                             ? info.dli_fname
                             : name;
        return library;
    }
    error = "cannot load the effect library (" + reason + ")";
    return nullptr;
}

bool EffectLibrary::Bind(std::string& error) {
    // The chain stops at the first missing entry point, so the error names that one.
    return Find(handle_, "TamselZPXSDKVersion", sdkVersion_, error) &&
           Find(handle_, "TamselEffectName", effectName_, error) &&
           Find(handle_, "TamselEffectDesc", effectDesc_, error) &&
           Find(handle_, "TamselCreateEffect", createEffect, error) &&
           Find(handle_, "TamselFreeEffect", freeEffect, error) &&
           Find(handle_, "TamselCheckInputFormat", checkInputFormat, error) &&
           Find(handle_, "TamselSetInputFormat", setInputFormat, error) &&
           Find(handle_, "TamselSetParameter", setParameter, error) &&
           Find(handle_, "TamselGetParameter", getParameter, error) &&
           Find(handle_, "TamselStartTransform", startTransform, error) &&
           Find(handle_, "TamselStopTransform", stopTransform, error) &&
           Find(handle_, "TamselTransformInPlace", transformInPlace, error);
}

EffectLibrary::~EffectLibrary() {
    if (handle_ != nullptr) dlclose(handle_);
}

std::string EffectLibrary::EffectName() const {
    // One zeroed byte more than the length passed, so the text ends even when all 256 are filled.
    char text[257] = {};
    effectName_(text, 256);
    return text;
}

std::string EffectLibrary::EffectDescription() const {
    char text[257] = {};
    effectDesc_(text, 256);
    return text;
}

Effect::Effect(const EffectLibrary& library) : library_(library), handle_(library.createEffect()) {}

Effect::~Effect() {
    if (handle_ != nullptr) library_.freeEffect(handle_);
}

bool Effect::SetFormat(std::uint32_t sampleRate) {
    const WaveFormat format(kFormatTagIeeeFloat, 2, sampleRate, 32);
    if (library_.checkInputFormat(handle_, format.bytes) == 0) return false;
    library_.setInputFormat(handle_, format.bytes);
    return true;
}

EffectTiming TimingForRate(std::uint32_t sampleRate) {
    // Exactly 50000 and 100000 Hz stay in the lower class. 44100 Hz gives factor 1, block 4915 and
    // delay 1280; 96000 Hz gives 2, 9830 and 2560; 192000 Hz gives 4, 19661 and 5120.
    const int factor = sampleRate > 100000 ? 4 : (sampleRate > 50000 ? 2 : 1);
    // The effect's collecting block is 4915.2 frames per rate factor, rounded.
    const auto block = static_cast<std::int32_t>(std::lrint(4915.2 * factor));
    return {factor, block, 1280 * factor};
}

}  // namespace kestrovan::tool
