// Upward: the effect reaching for the editor form.
#include "dsp/fft.h"
#include "editor/edit_form.h"
