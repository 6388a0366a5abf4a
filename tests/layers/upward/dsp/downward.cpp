// Downward only: the toolkit on the platform layer and the public headers.
#include <vector>

#include "dsp/fft.h"
#include "kestrovan/timing.h"
#include "platform/fpu.h"
