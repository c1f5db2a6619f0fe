#pragma once
// Entries of the DSP library that the bitmap's fills, frames and whole-area operations call, in the X(name, result,
// parameters) form of DSP_IPP.h; the binding declares, resolves and reports them with the others.
#include "dsp/DSP_IPP_Graphics.h"

// In-place box filters: every pixel of the region becomes the mean (rounded to nearest, ties to
// even) of the mask placed with its anchor on it; the mask may reach outside the region, whose
// surroundings must then be readable image memory.
#define DSP_IPP_ENTRIES_AREA(X)                                                                      \
    X(ippiFilterBox_8u_C3IR, IppStatus, (Ipp8u* pSrcDst, int srcDstStep, IppiSize dstRoiSize,        \
                                         IppiSize maskSize, IppiPoint anchor))                       \
    X(ippiFilterBox_8u_C4IR, IppStatus, (Ipp8u* pSrcDst, int srcDstStep, IppiSize dstRoiSize,        \
                                         IppiSize maskSize, IppiPoint anchor))
