#pragma once
// Entries of the DSP library that the bitmap's fills, frames and whole-area operations call, in the X(name, result,
// parameters) form of DSP_IPP.h; the binding declares, resolves and reports them with the others.
#include "dsp/DSP_IPP_Graphics.h"

#define DSP_IPP_ENTRIES_AREA(X)
