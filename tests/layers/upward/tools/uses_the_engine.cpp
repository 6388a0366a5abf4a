// Upward: a tool reaching past the public headers, in the angle form too.
#include <engine/effect.h>
#include <sys/stat.h>

#include "kestrovan/parameters.h"
#include "tools/command_line/usage.h"
