// kestrovan-probe: loads a Kestrovan module by name, as a host adapter does,
// and prints what it registers: names, class identifiers, SDK version and
// the editor's size. Runs natively and, built for Windows, under Wine.
#include <cstdio>
#include <string>

#include "kestrovan/host.h"

namespace {

std::string Guid(const unsigned char* b) {
    char text[40];
    std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[3],
                  b[2], b[1], b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    // A bare name is looked for beside the program first, as Windows finds a DLL.
    const std::string path = argc > 1 ? argv[1] : kestrovan::host::kModuleName;
    kestrovan::host::Module module;
    kestrovan::host::EntryPoints api;
    std::string error;
    if (!module.Open(path, error) || !api.Bind(module, error)) {
        std::fprintf(stderr, "kestrovan-probe: %s\n", error.c_str());
        return 1;
    }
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
}
