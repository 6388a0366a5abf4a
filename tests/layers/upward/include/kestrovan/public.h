// The public headers include only each other.
#pragma once

#include <cstdint>

#include "kestrovan/parameters.h"
