// Upward: the editor reaching past the link into the effect.
#include "engine/effect.h"
