// The product module: the one library that hosts load. It puts the effect
// and its editor together: when the library is loaded it starts the frame
// and registers TKestrovan (registration.cpp) with its editor form class;
// when it is unloaded it ends the frame. The effect and the editor know each
// other only through engine/editor_link.h; this module is the one place
// that joins them.
#include "editor/edit_form.h"
#include "platform/forms.h"
#include "plugin/registration.h"

namespace {

const kestrovan::TRegisteredKestrovan lifetime(&kestrovan::platform::MakeForm<kestrovan::TKestrovanEditForm>);

}  // namespace
