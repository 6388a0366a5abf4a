#include "platform/dialogs.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

// The windowless build (for binaries that show no window) writes its
// messages to standard error on every platform.
#if defined(_WIN32) && !defined(KESTROVAN_WINDOWLESS)
#define KESTROVAN_MESSAGE_BOX 1
#endif

namespace kestrovan::platform {
namespace {
std::atomic<MessageHook> messageHook{nullptr};
}

void SetMessageHook(MessageHook hook) { messageHook.store(hook); }

void ShowMessage(const std::string& text) {
    if (MessageHook hook = messageHook.load()) {
        hook(text);
        return;
    }
#ifdef KESTROVAN_MESSAGE_BOX
    MessageBoxA(nullptr, text.c_str(), "Kestrovan", MB_OK | MB_TASKMODAL);
#else
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
#endif
}

void HaltProcess(int exitCode) {
    std::fflush(nullptr);
#ifdef _WIN32
    ExitProcess(static_cast<UINT>(exitCode));
#else
    std::_Exit(exitCode);
#endif
}

}  // namespace kestrovan::platform
