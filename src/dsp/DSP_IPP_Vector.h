#pragma once
// Entries of the DSP library that the bitmap's round shapes (float row work) call, in the X(name, result,
// parameters) form of DSP_IPP.h; the binding declares, resolves and reports them with the others.
#include "dsp/DSP_IPP_Graphics.h"

#define DSP_IPP_ENTRIES_VECTOR(X)
