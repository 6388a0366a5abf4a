// The library's 23 entry points, as a host calls them. On Windows they use
// the system's standard calling convention (arguments pushed right to left,
// removed by the callee, the float result on the x87 stack) and are exported
// under these undecorated names; natively they are plain C functions.
//
// An effect handle is the address that TamselCreateEffect returned; an editor
// object is the one TamselCreateEditor returned. Booleans are -1 for true.
#pragma once

#include <cstdint>

#ifdef _WIN32
#define KESTROVAN_CALL __stdcall
#else
#define KESTROVAN_CALL
#endif

#if defined(KESTROVAN_BUILDING_LIBRARY) && !defined(_WIN32)
#define KESTROVAN_API __attribute__((visibility("default")))
#else
#define KESTROVAN_API
#endif

extern "C" {

KESTROVAN_API std::int32_t KESTROVAN_CALL TamselZPXSDKVersion();
KESTROVAN_API std::int32_t KESTROVAN_CALL TamselEffectCLSID(void* dest);
KESTROVAN_API std::int32_t KESTROVAN_CALL TamselPropertiesCLSID(void* dest);
KESTROVAN_API std::int32_t KESTROVAN_CALL TamselEffectName(char* dest, std::int32_t maxLen);
KESTROVAN_API std::int32_t KESTROVAN_CALL TamselEffectDesc(char* dest, std::int32_t maxLen);
KESTROVAN_API std::int32_t KESTROVAN_CALL TamselEffectHelpFile(char* dest, std::int32_t maxLen);
KESTROVAN_API std::int32_t KESTROVAN_CALL TamselPropertiesName(char* dest, std::int32_t maxLen);
KESTROVAN_API void* KESTROVAN_CALL TamselCreateEffect();
KESTROVAN_API std::int32_t KESTROVAN_CALL TamselFreeEffect(void* effect);
KESTROVAN_API std::int32_t KESTROVAN_CALL TamselCheckInputFormat(void* effect, const void* format);
KESTROVAN_API std::int32_t KESTROVAN_CALL TamselSetInputFormat(void* effect, const void* format);
KESTROVAN_API std::int32_t KESTROVAN_CALL TamselSetParameter(void* effect, std::int32_t index, float value);
KESTROVAN_API float KESTROVAN_CALL TamselGetParameter(void* effect, std::int32_t index);
KESTROVAN_API std::int32_t KESTROVAN_CALL TamselGetParamsDirty(void* effect);
KESTROVAN_API std::int32_t KESTROVAN_CALL TamselSetParamsDirty(void* effect, std::int32_t flag);
KESTROVAN_API std::int32_t KESTROVAN_CALL TamselStartTransform(void* effect);
KESTROVAN_API std::int32_t KESTROVAN_CALL TamselStopTransform(void* effect);
KESTROVAN_API std::int32_t KESTROVAN_CALL TamselTransformInPlace(void* effect, void* buffer, std::int32_t length);
KESTROVAN_API std::int32_t KESTROVAN_CALL TamselGetEditorSize(std::int32_t* width, std::int32_t* height);
KESTROVAN_API std::int32_t KESTROVAN_CALL TamselCreateEditor(void* reserved, void* parentWindow, void** editorWindow,
                                                             void** editor);
KESTROVAN_API std::int32_t KESTROVAN_CALL TamselConnectEditor(void* effect, void* editor);
KESTROVAN_API std::int32_t KESTROVAN_CALL TamselFocusEditor(void* effect);
KESTROVAN_API std::int32_t KESTROVAN_CALL TamselDestroyEditor(void* effect);

}  // extern "C"
