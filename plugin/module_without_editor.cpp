// The effect without its editor form, for a binary whose host shows its own
// controls instead (the LV2 plug-ins): the same registration, with no form
// class, so that the binary carries no editor and, built with the windowless
// platform (see platform/CMakeLists.txt), imports no window library. Its
// editor entry points report no size and hand out no form.
#include "plugin/registration.h"

namespace {

const kestrovan::TRegisteredKestrovan lifetime(nullptr);

}  // namespace
