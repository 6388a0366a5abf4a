// The window a host gives the editor: on Windows a real visible top-level
// window (none when there is no display to make one on), natively a token.
#pragma once

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include "platform/forms.h"

namespace kestrovan::test {

class THostWindow {
public:
    THostWindow() {
#ifdef _WIN32
        window_ = CreateWindowExA(0, "STATIC", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 700, 340, nullptr,
                                  nullptr, GetModuleHandleA(nullptr), nullptr);
#else
        window_ = &token_;
#endif
    }
    ~THostWindow() {
#ifdef _WIN32
        if (window_ != nullptr) DestroyWindow(static_cast<HWND>(window_));
#endif
    }
    THostWindow(const THostWindow&) = delete;
    THostWindow& operator=(const THostWindow&) = delete;

    // Null when no window could be made (Windows without a display).
    platform::NativeWindow Get() const { return window_; }

private:
    platform::NativeWindow window_ = nullptr;
    int token_ = 0;
};

#ifdef _WIN32
// Delivers what is queued for this thread's windows, as a host's loop does
// (without IsDialogMessage).
inline void PumpMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}
#endif

}  // namespace kestrovan::test
