// The names of the form layer that need none of its definitions: a native
// window handle, the form class (declared only) and an editor class
// reference. For code that holds or passes forms without using them, such as
// the effect base class, so that it does not pull in the whole form layer.
#pragma once

namespace kestrovan::platform {

// A native window handle (HWND on Windows); an opaque token headless.
using NativeWindow = void*;

class TForm;

// An editor class reference: makes a new form with no owner; the caller
// owns it and frees it with delete (see MakeForm in forms.h).
using TFormClass = TForm* (*)();

}  // namespace kestrovan::platform
