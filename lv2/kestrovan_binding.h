// The binding of the Kestrovan effect for the LV2 wrapper.
#pragma once

#include "plugin_instance.h"

namespace kestrovan::lv2 {

extern const TEffectBinding kKestrovanBinding;

}  // namespace kestrovan::lv2
