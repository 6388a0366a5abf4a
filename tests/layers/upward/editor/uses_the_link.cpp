// The editor may know the effect through the link interfaces only.
#include "engine/editor_link.h"
#include "platform/forms.h"
