// Floating-point environment of the calling thread.
#pragma once

namespace kestrovan::platform {

// Masks every floating-point exception on the calling thread, so that no
// condition traps inside the effect: divisions by zero, overflows and invalid
// operations give infinities and NaNs instead.
//
// The x87 control word gets the six mask bits 0x3F on top of the library's
// default word (0x1332 at load), and the result becomes the new default:
// 0x133F, 64-bit precision, round to nearest. Both builds do their float
// arithmetic in SSE registers, so the SSE exception masks are set as well.
// Nothing else of the host thread's state is touched.
void MaskFloatingPointExceptions();

// The control word that MaskFloatingPointExceptions loads next.
unsigned short DefaultControlWord();

}  // namespace kestrovan::platform
