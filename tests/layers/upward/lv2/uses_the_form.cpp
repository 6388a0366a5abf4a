// Upward: the wrapper reaching for the editor form; its own folder and
// the LV2 headers are fine.
#include <lv2/core/lv2.h>

#include "editor/edit_form.h"
#include "lv2/plugin_description.h"
#include "plugin_instance.h"
