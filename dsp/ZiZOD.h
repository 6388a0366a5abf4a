// The signal toolkit in one include: the FFT routines, the block planner and
// the channel block engine, with the sample buffer they work on.
#pragma once

#include "dsp/buffers.h"
#include "dsp/calculator.h"
#include "dsp/channel.h"
#include "dsp/fft.h"
