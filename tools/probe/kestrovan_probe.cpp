// kestrovan-probe: loads a Kestrovan module by name, as a host adapter does,
// and prints what it registers: names, class identifiers, SDK version and
// the editor's size. Runs natively and, built for Windows, under Wine.
#include <cstdio>
#include <exception>
#include <string>

#include "support/module.h"

#ifndef _WIN32
#include <unistd.h>

#include <climits>
#endif

namespace {

std::string Guid(const unsigned char* b) {
    char text[40];
    std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[3],
                  b[2], b[1], b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

// Natively a bare module name is looked up beside the program, as Windows
// does for a DLL.
std::string BesideProgram(const std::string& name) {
#ifdef _WIN32
    return name;
#else
    if (name.find('/') != std::string::npos) return name;
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return name;
    std::string dir(self, static_cast<std::size_t>(n));
    return dir.substr(0, dir.rfind('/') + 1) + name;
#endif
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    const std::string path = argc > 1 ? argv[1] : "KestrovanX20B.dll";
#else
    const std::string path = argc > 1 ? argv[1] : "libKestrovanX20B.so";
#endif
    try {
        kestrovan::test::Module module(BesideProgram(path));
        kestrovan::test::EntryPoints api(module);
        char text[256];
        unsigned char guid[16];
        std::printf("module: %s\n", path.c_str());
        std::printf("SDK version: %d\n", api.TamselZPXSDKVersion());
        api.TamselEffectName(text, 255);
        std::printf("effect name: %s\n", text);
        api.TamselEffectDesc(text, 255);
        std::printf("description: %s\n", text);
        api.TamselEffectHelpFile(text, 255);
        std::printf("help file: %s\n", text);
        api.TamselPropertiesName(text, 255);
        std::printf("properties name: %s\n", text);
        api.TamselEffectCLSID(guid);
        std::printf("effect class identifier: %s\n", Guid(guid).c_str());
        api.TamselPropertiesCLSID(guid);
        std::printf("property page class identifier: %s\n", Guid(guid).c_str());
        std::int32_t width = 0, height = 0;
        api.TamselGetEditorSize(&width, &height);
        std::printf("editor size: %d x %d\n", width, height);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kestrovan-probe: %s\n", e.what());
        return 1;
    }
}
