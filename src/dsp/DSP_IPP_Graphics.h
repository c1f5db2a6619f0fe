#pragma once
// Entries of the DSP library that the bitmap layer calls, in the X(name, result, parameters) form of
// DSP_IPP.h; the binding declares, resolves and reports them with the analysis entries.
#include "runtime/dspipp/IppDefs.h"

#define DSP_IPP_ENTRIES_GRAPHICS(X)
