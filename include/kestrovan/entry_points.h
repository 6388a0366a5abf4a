// The library's 23 entry points, as a host calls them. On Windows they use
// the system's standard calling convention (arguments pushed right to left,
// removed by the callee, the float result on the x87 stack) and are exported
// under these undecorated names; natively they are plain C functions.
//
// Handles. An effect handle is the address that TamselCreateEffect returned;
// an editor object is the one TamselCreateEditor returned. No entry point
// checks that a handle is one the library handed out: any other non-null
// value is undefined behaviour. A null handle, or a null address where an
// entry point would read or write, is harmless: the call changes nothing and
// returns its neutral result (0, 0.0 or a null handle).
//
// Results. Booleans are -1 (all bits set) for true and 0 for false; the
// other calls return 0 unless said otherwise. No error is reported through
// a result: a call that fails inside (memory exhausted) returns its neutral
// result, and no C++ exception leaves the library. Every entry point first
// masks all floating-point exceptions, so none traps inside the effect.
//
// Threads. The library starts no threads and takes no locks of its own.
//   - The names and identifiers (TamselZPXSDKVersion to
//     TamselPropertiesName) may be called from any thread at any time.
//   - Each effect object is independent of every other: separate effects
//     may run on separate threads at once.
//   - On one effect, TamselTransformInPlace runs on the host's audio
//     thread, one call at a time; a second call that finds one running
//     passes its samples through untouched. Parameter and dirty-flag calls
//     may come from another thread meanwhile: a value set during a call
//     acts from that block or the next. TamselStartTransform,
//     TamselStopTransform and TamselSetInputFormat may come from another
//     thread too; during a running call they take effect when it returns.
//   - TamselFreeEffect must not overlap any other call on the same effect.
//   - The editor calls (TamselGetEditorSize to TamselDestroyEditor) make
//     and destroy windows: call them from the host's user-interface thread,
//     and TamselSetParameter too while an editor is connected (it shows the
//     value in the form).
//
// Allocation. TamselCreateEffect allocates the effect and its buffers.
// TamselTransformInPlace allocates only when a call is longer than any
// before on that effect, when the stream is first buffered, or when the
// lifter is first switched on at a larger transform size; at a steady call
// length it allocates nothing.
//
// The usual order: TamselCreateEffect; TamselCheckInputFormat and
// TamselSetInputFormat; TamselSetParameter as needed; TamselStartTransform,
// any number of TamselTransformInPlace, TamselStopTransform; for the editor
// TamselGetEditorSize (optional), TamselCreateEditor, TamselConnectEditor,
// and TamselDestroyEditor before TamselFreeEffect.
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

// ---- The effect's names and identifiers ------------------------------------------

// The version of the plug-in interface these entry points follow.
//
// Returns 400.
KESTROVAN_API std::int32_t KESTROVAN_CALL TamselZPXSDKVersion();

// Writes the 16-byte class identifier of the effect
// ({3C7A90D2-5B14-4E8F-9A61-0D2E7F4B8C15}) in the binary GUID layout: a
// 32-bit and two 16-bit fields little-endian, then eight bytes in order.
//
// dest: 16 bytes to write; null writes nothing.
// Returns 0.
KESTROVAN_API std::int32_t KESTROVAN_CALL TamselEffectCLSID(void* dest);

// The same for the effect's property page
// ({8F2D41B7-C6E0-4A93-B5D8-71E3A09C62F4}).
KESTROVAN_API std::int32_t KESTROVAN_CALL TamselPropertiesCLSID(void* dest);

// Writes the effect's name, "Kestrovan": its first maxLen characters (all of
// it when shorter), then a zero byte.
//
// dest:   maxLen + 1 bytes to write; null writes nothing.
// maxLen: characters at most; 0 or below writes only the zero byte.
// Returns 0.
KESTROVAN_API std::int32_t KESTROVAN_CALL TamselEffectName(char* dest, std::int32_t maxLen);

// The same for the description, "a vocal remover / isolator plug-in".
KESTROVAN_API std::int32_t KESTROVAN_CALL TamselEffectDesc(char* dest, std::int32_t maxLen);

// The same for the help file's name, "Kestrovan.htm".
KESTROVAN_API std::int32_t KESTROVAN_CALL TamselEffectHelpFile(char* dest, std::int32_t maxLen);

// The same for the name of the effect's settings, "Kestrovan_Settings".
KESTROVAN_API std::int32_t KESTROVAN_CALL TamselPropertiesName(char* dest, std::int32_t maxLen);

// ---- Effects -----------------------------------------------------------------------

// Makes a new effect with its 16 parameters at their defaults
// (kestrovan/parameters.h), dirty (see TamselGetParamsDirty), with no format
// set and no editor connected.
//
// Returns the effect's handle, or null when it could not be made (memory
// exhausted).
KESTROVAN_API void* KESTROVAN_CALL TamselCreateEffect();

// Destroys the effect and everything it holds. A connected editor stays:
// destroy it with TamselDestroyEditor first.
//
// effect: the handle; null does nothing.
// Returns 0. Not while another call on the same effect runs.
KESTROVAN_API std::int32_t KESTROVAN_CALL TamselFreeEffect(void* effect);

// Whether the effect takes a stream of this format: 32-bit float (tag 3)
// or 16-bit integer (tag 1) samples, two channels, at any sample rate.
// Reads the record's tag, channel count, sample rate and bits per sample
// (kestrovan/wave_format.h); changes nothing.
//
// format: a wave format record; null is refused.
// Returns -1 if taken, 0 if not.
KESTROVAN_API std::int32_t KESTROVAN_CALL TamselCheckInputFormat(void* effect, const void* format);

// Sets the format of the next stream: the sample layout, the channel count
// and the sample rate, which chooses the transform size and the collecting
// block (kestrovan/timing.h). It stores what it is given without checking
// it: a format TamselCheckInputFormat refuses leaves a stream of other than
// two channels passing through untouched, and samples of an unknown layout
// read as 32-bit floats. Call it between streams; during a running transform
// it takes effect when that call returns, and a buffered stream whose block
// length changes starts afresh.
//
// format: a wave format record; null changes nothing.
// Returns 0.
KESTROVAN_API std::int32_t KESTROVAN_CALL TamselSetInputFormat(void* effect, const void* format);

// Stores Value in parameter slot Index, shows it in a connected editor and
// sets the dirty flag. Slots 0 to 15 are the effect's parameters, whose
// values run from 0 to 1 (kestrovan/parameters.h); the effect uses a value
// outside 0..1 as the nearest end and a NaN as the default, but stores and
// returns it as given. Slots 16 to 31 store values the effect does not
// use; an index outside 0..31 is ignored (the flag is still set). Never
// allocates or blocks: the audio thread may call it, except while an editor
// is connected.
//
// Returns 0.
KESTROVAN_API std::int32_t KESTROVAN_CALL TamselSetParameter(void* effect, std::int32_t index, float value);

// Returns the value stored in slot Index (0.0 for an index outside 0..31,
// for a slot never set, or for a null effect). Changes nothing.
KESTROVAN_API float KESTROVAN_CALL TamselGetParameter(void* effect, std::int32_t index);

// Returns -1 when a parameter was stored (by the host, the editor or the
// effect's defaults) since the flag was last cleared, 0 if not.
KESTROVAN_API std::int32_t KESTROVAN_CALL TamselGetParamsDirty(void* effect);

// Sets the dirty flag when Flag is not 0, clears it when it is.
//
// Returns 0.
KESTROVAN_API std::int32_t KESTROVAN_CALL TamselSetParamsDirty(void* effect, std::int32_t flag);

// Marks the start of a stream. Does nothing more: the first
// TamselTransformInPlace after a TamselStopTransform (or after the effect
// was made) starts the stream.
//
// Returns 0.
KESTROVAN_API std::int32_t KESTROVAN_CALL TamselStartTransform(void* effect);

// Ends the stream: what the effect holds of it (the partly collected block,
// the delayed block, the overlap of the last block) is dropped, and the next
// TamselTransformInPlace starts a new stream from silence. During a running
// transform it takes effect when that call returns.
//
// Returns 0.
KESTROVAN_API std::int32_t KESTROVAN_CALL TamselStopTransform(void* effect);

// Runs Length frames of interleaved samples through the effect, in place,
// in the format TamselSetInputFormat set. The output is the input delayed
// (kestrovan/timing.h): the first call of a stream decides how. A first call
// longer than the collecting block makes a direct stream, each call
// processed as it comes, delayed by 1280 frames per rate factor; any other
// makes a buffered stream, collected into blocks and played out one block
// later (6195 frames at 44100 Hz). The delay is not reported. 16-bit samples
// beyond full scale after processing are saturated; float samples are not.
//
// buffer: Length frames (2 x Length samples) to read and replace; null does
//         nothing.
// length: frames; below 0 does nothing (0 is a call without samples, which
//         still starts a stream, buffered, when it is the first).
// Returns 0. Nothing that fails inside the processing reaches the host: a
// block that fails keeps its input samples and the next block goes on; when
// the memory for a longer call than any before cannot be had, the buffer
// keeps the host's samples. On the audio thread, one call at a time per
// effect (see Threads).
KESTROVAN_API std::int32_t KESTROVAN_CALL TamselTransformInPlace(void* effect, void* buffer, std::int32_t length);

// ---- The editor ---------------------------------------------------------------------

// Writes the editor window's client size in pixels, 616 x 260. The first
// call makes a hidden editor form to measure it, which the next
// TamselCreateEditor hands out.
//
// width, height: where to write; a null one is not written.
// Returns 0. On the user-interface thread.
KESTROVAN_API std::int32_t KESTROVAN_CALL TamselGetEditorSize(std::int32_t* width, std::int32_t* height);

// Makes an editor form as a child window at (0, 0) of ParentWindow and
// shows it, unconnected (TamselConnectEditor links it to an effect). The
// form belongs to the host until TamselDestroyEditor.
//
// reserved:     not read.
// parentWindow: the host's native window (a window handle on Windows).
// editorWindow: receives the form's native window.
// editor:       receives the editor object for TamselConnectEditor.
// Returns 0. With a null editorWindow or editor nothing is made. When the
// form cannot be made, neither is written. On the user-interface thread.
KESTROVAN_API std::int32_t KESTROVAN_CALL TamselCreateEditor(void* reserved, void* parentWindow, void** editorWindow,
                                                             void** editor);

// Links the effect and an editor form both ways and shows the effect's 16
// values in it; from then on a change in the form stores all 16 values in
// the effect and sets its dirty flag. Null unlinks the effect's form.
//
// Returns 0. On the user-interface thread.
KESTROVAN_API std::int32_t KESTROVAN_CALL TamselConnectEditor(void* effect, void* editor);

// Asks the connected form to repaint its controls; nothing when none is.
//
// Returns 0. On the user-interface thread.
KESTROVAN_API std::int32_t KESTROVAN_CALL TamselFocusEditor(void* effect);

// Unlinks the effect's connected form and destroys it (its window goes from
// the host's); nothing when none is connected.
//
// Returns 0. On the user-interface thread, before TamselFreeEffect.
KESTROVAN_API std::int32_t KESTROVAN_CALL TamselDestroyEditor(void* effect);

}  // extern "C"
