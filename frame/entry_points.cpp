// The entry points. Each masks floating-point exceptions first, then forwards
// to the frame or to the effect's virtual operations. No C++ exception may
// unwind into the host, which is not C++: each entry catches everything at
// its boundary and returns its neutral result (0, or a null handle). A null
// address where the entry would read or write through it gets the same
// neutral result and changes nothing: a host's slip must not take it down.
#include "kestrovan/entry_points.h"

#include <algorithm>
#include <cstring>

#include "frame/plugin_base.h"
#include "platform/fpu.h"
#include "platform/guid.h"

using kestrovan::TTamselDirectXPluginBase;

namespace {

constexpr std::int32_t kSdkVersion = 400;

// Runs body and turns any exception into neutral. Work done before a throw is not rolled back, so
// a body should write the host's outputs last, once nothing more can fail. An exception that got
// past the catch would end the process, since the function is noexcept.
template <class Result, class Body>
Result Guarded(Result neutral, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return neutral;
    }
}

// A static_cast from void* checks nothing and adjusts nothing: the handle must hold exactly the
// address of the TTamselDirectXPluginBase part of the object. A pointer to another base or to a
// derived class may differ from it under multiple inheritance.
TTamselDirectXPluginBase* AsEffect(void* effect) { return static_cast<TTamselDirectXPluginBase*>(effect); }

// Runs Body on the effect behind Handle; a null handle does nothing.
template <class Result, class Body>
Result OnEffect(void* handle, Result neutral, Body&& body) noexcept {
    kestrovan::platform::MaskFloatingPointExceptions();
    if (handle == nullptr) return neutral;
    // The null check comes before AsEffect because forming a reference from a null handle would
    // already be undefined. The body thus always gets a reference and needs no check of its own.
    return Guarded(neutral, [&] { return body(*AsEffect(handle)); });
}

std::int32_t CopyClassId(const std::string& text, void* dest) noexcept {
    kestrovan::platform::MaskFloatingPointExceptions();
    kestrovan::CheckRegisterEffectCalled();
    if (dest == nullptr) return 0;
    // The text is converted in full before dest is touched, so a conversion that throws leaves the
    // host's memory as it was. On success dest receives the whole GuidBytes array and must have
    // room for it.
    return Guarded<std::int32_t>(0, [&] {
        const kestrovan::platform::GuidBytes bytes = kestrovan::platform::GuidFromString(text);
        std::memcpy(dest, bytes.data(), bytes.size());
        return 0;
    });
}

// The first MaxLen characters of Text, then a zero byte: MaxLen + 1 bytes at
// most, only the zero byte for MaxLen 0 or below.
std::int32_t CopyName(const std::string& text, char* dest, std::int32_t maxLen) noexcept {
    kestrovan::platform::MaskFloatingPointExceptions();
    kestrovan::CheckRegisterEffectCalled();
    if (dest == nullptr) return 0;
    // The sign is tested before the cast, because a negative maxLen would become a huge size_t and
    // lift the limit. For a text of 9 characters, maxLen 5 copies 5 and puts the zero at dest[5],
    // maxLen 20 copies 9 and puts it at dest[9], and maxLen -1 writes only dest[0].
    const std::size_t count = maxLen <= 0 ? 0 : std::min(text.size(), static_cast<std::size_t>(maxLen));
    std::memcpy(dest, text.data(), count);
    dest[count] = '\0';
    return 0;
}

}  // namespace

extern "C" {

std::int32_t KESTROVAN_CALL TamselZPXSDKVersion() {
    kestrovan::platform::MaskFloatingPointExceptions();
    return kSdkVersion;
}

std::int32_t KESTROVAN_CALL TamselEffectCLSID(void* dest) {
    return CopyClassId(kestrovan::EffectRegistration().EffectCLSID, dest);
}

std::int32_t KESTROVAN_CALL TamselPropertiesCLSID(void* dest) {
    return CopyClassId(kestrovan::EffectRegistration().PropertiesCLSID, dest);
}

std::int32_t KESTROVAN_CALL TamselEffectName(char* dest, std::int32_t maxLen) {
    return CopyName(kestrovan::EffectRegistration().EffectName, dest, maxLen);
}

std::int32_t KESTROVAN_CALL TamselEffectDesc(char* dest, std::int32_t maxLen) {
    return CopyName(kestrovan::EffectRegistration().EffectDesc, dest, maxLen);
}

std::int32_t KESTROVAN_CALL TamselEffectHelpFile(char* dest, std::int32_t maxLen) {
    return CopyName(kestrovan::EffectRegistration().EffectHelpFile, dest, maxLen);
}

std::int32_t KESTROVAN_CALL TamselPropertiesName(char* dest, std::int32_t maxLen) {
    return CopyName(kestrovan::EffectRegistration().PropertiesName, dest, maxLen);
}

void* KESTROVAN_CALL TamselCreateEffect() {
    kestrovan::platform::MaskFloatingPointExceptions();
    kestrovan::CheckRegisterEffectCalled();
    // Result is spelled out as void* because it would otherwise be deduced from nullptr as
    // std::nullptr_t. An effect whose creation throws gives a null handle, which the entries built
    // on OnEffect accept and ignore.
    return Guarded<void*>(nullptr, [] { return static_cast<void*>(kestrovan::EffectRegistration().EffectClass()); });
}

std::int32_t KESTROVAN_CALL TamselFreeEffect(void* effect) {
    return OnEffect<std::int32_t>(effect, 0, [](TTamselDirectXPluginBase& e) {
        // This ends the life of the handle: only null is recognised afterwards, so the host must
        // not pass the old value again. The deletion goes through the base type, which needs a
        // virtual destructor for a derived effect to be destroyed whole.
        delete &e;
        return 0;
    });
}

std::int32_t KESTROVAN_CALL TamselCheckInputFormat(void* effect, const void* format) {
    return OnEffect<std::int32_t>(effect, 0, [format](TTamselDirectXPluginBase& e) {
        if (format == nullptr) return kestrovan::kHostFalse;
        // Any nonzero answer from the effect is reduced to kHostTrue, so the host sees just the
        // two agreed values. A null handle or an exception yields the plain 0 instead.
        return e.CheckInputFormat(format) != 0 ? kestrovan::kHostTrue : kestrovan::kHostFalse;
    });
}

std::int32_t KESTROVAN_CALL TamselSetInputFormat(void* effect, const void* format) {
    // No record, no change: the stream keeps the format it had.
    return OnEffect<std::int32_t>(effect, 0, [format](TTamselDirectXPluginBase& e) {
        return format == nullptr ? 0 : e.SetInputFormat(format);
    });
}

std::int32_t KESTROVAN_CALL TamselSetParameter(void* effect, std::int32_t index, float value) {
    return OnEffect<std::int32_t>(effect, 0,
                                  [index, value](TTamselDirectXPluginBase& e) { return e.SetParameter(index, value); });
}

float KESTROVAN_CALL TamselGetParameter(void* effect, std::int32_t index) {
    // A result of 0 is ambiguous: it is also what a null handle or an exception gives.
    return OnEffect<float>(effect, 0.0f, [index](TTamselDirectXPluginBase& e) { return e.GetParameter(index); });
}

std::int32_t KESTROVAN_CALL TamselGetParamsDirty(void* effect) {
    return OnEffect<std::int32_t>(effect, 0, [](TTamselDirectXPluginBase& e) {
        return e.GetParamsDirty() != 0 ? kestrovan::kHostTrue : kestrovan::kHostFalse;
    });
}

std::int32_t KESTROVAN_CALL TamselSetParamsDirty(void* effect, std::int32_t flag) {
    return OnEffect<std::int32_t>(effect, 0, [flag](TTamselDirectXPluginBase& e) {
        // The flag goes through as the host gave it; only the reading side reduces it to kHostTrue
        // or kHostFalse.
        e.SetParamsDirty(flag);
        return 0;
    });
}

std::int32_t KESTROVAN_CALL TamselStartTransform(void* effect) {
    return OnEffect<std::int32_t>(effect, 0, [](TTamselDirectXPluginBase& e) { return e.StartTransform(); });
}

std::int32_t KESTROVAN_CALL TamselStopTransform(void* effect) {
    return OnEffect<std::int32_t>(effect, 0, [](TTamselDirectXPluginBase& e) { return e.StopTransform(); });
}

std::int32_t KESTROVAN_CALL TamselTransformInPlace(void* effect, void* buffer, std::int32_t length) {
    return OnEffect<std::int32_t>(effect, 0, [buffer, length](TTamselDirectXPluginBase& e) {
        // TKestrovan's version loads the samples into its own buffer and writes them back as its
        // last step, so a throw before that leaves the host's samples unchanged. Catching it at
        // this boundary also unwinds the call, which lets BusyRelease clear the busy flag for the
        // next one. The host gets 0 either way.
        return e.TransformInPlace(buffer, length);
    });
}

std::int32_t KESTROVAN_CALL TamselGetEditorSize(std::int32_t* width, std::int32_t* height) {
    kestrovan::platform::MaskFloatingPointExceptions();
    return Guarded<std::int32_t>(0, [&] {
        std::int32_t w = 0;
        std::int32_t h = 0;
        // The size is taken into locals first, so a throw writes neither output, and a host may
        // pass null for the one it does not want.
        kestrovan::GetEditorSize(w, h);
        if (width != nullptr) *width = w;
        if (height != nullptr) *height = h;
        return 0;
    });
}

std::int32_t KESTROVAN_CALL TamselCreateEditor(void* /*reserved*/, void* parentWindow, void** editorWindow,
                                               void** editor) {
    kestrovan::platform::MaskFloatingPointExceptions();
    kestrovan::CheckRegisterEffectCalled();
    // A form whose window or object the host cannot receive would be lost.
    if (editorWindow == nullptr || editor == nullptr) return 0;
    return Guarded<std::int32_t>(0, [&] {
        kestrovan::platform::NativeWindow window = nullptr;
        // Both outputs are written only after the form exists. A failure also returns 0 and leaves
        // them untouched, so a host can recognise it only if it cleared them beforehand.
        kestrovan::platform::TForm* form = kestrovan::CreateEditor(parentWindow, window);
        *editorWindow = window;
        *editor = form;
        return 0;
    });
}

std::int32_t KESTROVAN_CALL TamselConnectEditor(void* effect, void* editor) {
    return OnEffect<std::int32_t>(effect, 0, [editor](TTamselDirectXPluginBase& e) {
        // The cast is valid only for the pointer TamselCreateEditor stored in its editor output,
        // which was a TForm* when it became void*. The window handle from the same call is not
        // interchangeable with it.
        return e.ConnectEditor(static_cast<kestrovan::platform::TForm*>(editor));
    });
}

std::int32_t KESTROVAN_CALL TamselFocusEditor(void* effect) {
    return OnEffect<std::int32_t>(effect, 0, [](TTamselDirectXPluginBase& e) {
        e.FocusEditor();
        return 0;
    });
}

std::int32_t KESTROVAN_CALL TamselDestroyEditor(void* effect) {
    return OnEffect<std::int32_t>(effect, 0, [](TTamselDirectXPluginBase& e) {
        // Takes the effect, not the form, and does not delete the effect: its handle still has to
        // go to TamselFreeEffect.
        kestrovan::DestroyEditor(e);
        return 0;
    });
}

}  // extern "C"
