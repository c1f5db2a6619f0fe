#pragma once
// Entries of the DSP library that the bitmap's round shapes (float row work) call, in the X(name, result,
// parameters) form of DSP_IPP.h; the binding declares, resolves and reports them with the others.
// The library includes this header too, so its exported definitions are checked against these signatures.
#include "dsp/DSP_IPP_Graphics.h"

extern "C" {
#ifndef LUMETRA_IPPS_ROUND_MODE
#define LUMETRA_IPPS_ROUND_MODE
// Rounding of the float-to-integer conversions (published values): toward zero, to nearest with
// ties to even, to nearest with ties away from zero.
typedef enum { ippRndZero = 0, ippRndNear = 1, ippRndFinancial = 2, ippRndHintAccurate = 0x10 } IppRoundMode;
#endif
}

// Lengths count elements; every entry returns ippStsNullPtrErr for a missing vector and
// ippStsSizeErr for a length below 1.
#define DSP_IPP_ENTRIES_VECTOR(X)                                                                    \
    X(ippsVectorSlope_32f, IppStatus, (Ipp32f* pDst, int len, Ipp64f offset, Ipp64f slope))          \
    X(ippsSqr_32f, IppStatus, (const Ipp32f* pSrc, Ipp32f* pDst, int len))                           \
    X(ippsSqrt_32f_A11, IppStatus, (const Ipp32f* pSrc, Ipp32f* pDst, int len))                      \
    X(ippsExp_32f_A11, IppStatus, (const Ipp32f* pSrc, Ipp32f* pDst, int len))                       \
    X(ippsMulC_32f, IppStatus, (const Ipp32f* pSrc, Ipp32f val, Ipp32f* pDst, int len))              \
    X(ippsAddC_32f, IppStatus, (const Ipp32f* pSrc, Ipp32f val, Ipp32f* pDst, int len))              \
    X(ippsSubCRev_32f, IppStatus, (const Ipp32f* pSrc, Ipp32f val, Ipp32f* pDst, int len))           \
    X(ippsThreshold_GT_32f_I, IppStatus, (Ipp32f* pSrcDst, int len, Ipp32f level))                   \
    X(ippsMul_32f, IppStatus, (const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int len))     \
    X(ippsConvert_32f32s_Sfs, IppStatus, (const Ipp32f* pSrc, Ipp32s* pDst, int len,                 \
                                          IppRoundMode rndMode, int scaleFactor))
