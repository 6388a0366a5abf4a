// The two process-wide services of the platform that the library uses: the
// plain modal message box with an OK button, and ending the process.
#pragma once

#include <string>

namespace kestrovan::platform {

// Shows Text in a modal message box and returns once it is closed. On
// Windows this is the system's message box; natively, and in the windowless
// build of the platform (for binaries that show no window), the text goes
// to stderr, one line.
void ShowMessage(const std::string& text);

// Where tests send the messages instead (a real modal box would wait for a
// click). Null restores the platform's box.
using MessageHook = void (*)(const std::string& text);
void SetMessageHook(MessageHook hook);

// Ends the process at once with ExitCode.
[[noreturn]] void HaltProcess(int exitCode);

}  // namespace kestrovan::platform
