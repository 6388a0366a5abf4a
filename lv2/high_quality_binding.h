// The binding of the high-quality mode ("Kestrovan HQ") for the LV2 wrapper.
#pragma once

#include "plugin_instance.h"

namespace kestrovan::lv2 {

extern const TEffectBinding kHighQualityBinding;

}  // namespace kestrovan::lv2
