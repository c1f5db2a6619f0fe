/*
 * Supplies the by-value types, mode numbers and error codes that pixel copies, fills, saturating
 * adds, blends and resizes share, then lists those calls as a macro that expands nothing by
 * itself. Whoever expands it passes a macro as X and gets one expansion per entry, so a pointer
 * declaration and its lookup by name come from the same row and cannot drift apart. A resize takes
 * two calls in order: ippiResizeGetBufSize reports the scratch bytes for the rectangles, channel
 * count and interpolation, then the ippiResizeSqrPixel entry with that channel count runs with a
 * pBuffer of at least that size.
 */
#pragma once
// Entries of the DSP library that the bitmap layer calls, in the X(name, result, parameters) form of
// DSP_IPP.h; the binding declares, resolves and reports them with the analysis entries.
// The image types are the library's published ones; the library includes this header too, so its
// exported definitions are checked against these signatures.
#include "runtime/dspipp/IppDefs.h"

extern "C" {
#ifndef LUMETRA_IPPI_TYPES
#define LUMETRA_IPPI_TYPES
// Crosses the library boundary by value, so field order and width are part of the binary
// interface: swapping the two would still compile here but transpose every region.
typedef struct { int width; int height; } IppiSize;
// Origin plus extent, not two corners: {10, 20, 30, 40} covers columns 10 to 39 and rows 20 to 59.
typedef struct { int x; int y; int width; int height; } IppiRect;
// Has the same layout as IppiSize but is a distinct type, so the compiler rejects a mask size and
// an anchor passed in the wrong order to the box filters.
typedef struct { int x; int y; } IppiPoint;

// Composition rules of ippiAlphaComp*: colour weighted by the constant alphas, or (…Premul)
// colour taken as already multiplied by them.
typedef enum {
    // The position in the list is the number the library receives, 0 for ippAlphaOver up to 5 for
    // ippAlphaPlus, so new rules must not be inserted or reordered. With ippAlphaOver, colour 200
    // at alpha 51 over an opaque 100 gives 0.2 * 200 + 0.8 * 100 = 120.
    ippAlphaOver, ippAlphaIn, ippAlphaOut, ippAlphaATop, ippAlphaXor, ippAlphaPlus,
    // Repeats the order above, so each premultiplied rule is its plain counterpart plus 6. The
    // same blend here expects the first colour already weighted, 40 instead of 200: 40 + 0.8 * 100
    // = 120.
    ippAlphaOverPremul, ippAlphaInPremul, ippAlphaOutPremul, ippAlphaATopPremul, ippAlphaXorPremul,
    ippAlphaPlusPremul
} IppiAlphaType;
#endif
}

// Interpolation choices of ippiResizeSqrPixel (published values).
inline constexpr int IPPI_INTER_NN = 1;
// Weights neighbours by distance: a quarter of the way from 100 to 200 gives 125.
inline constexpr int IPPI_INTER_LINEAR = 2;
// From here on the values are not independent bits: 5, 6 and 7 also contain 4, so compare for
// equality rather than masking.
inline constexpr int IPPI_INTER_CUBIC = 4;
// Smooths even at unchanged size, since the weights on a sample are 1/6, 4/6, 1/6: a row of 0, 60,
// 0 yields 40 in the middle.
inline constexpr int IPPI_INTER_CUBIC2P_BSPLINE = 5;     // B = 1, C = 0
// Passes through the source samples but can overshoot between them: halfway along 0, 160, 160, 0
// the weights -1/16, 9/16, 9/16, -1/16 give 180.
inline constexpr int IPPI_INTER_CUBIC2P_CATMULLROM = 6;  // B = 0, C = 1/2
// Lies between the two above in softness: on a sample the weights are 1/12, 10/12, 1/12, so 0, 60,
// 0 yields 50.
inline constexpr int IPPI_INTER_CUBIC2P_B05C03 = 7;      // B = 1/2, C = 3/10
// Negative like the library's other errors, while success is zero, so a comparison with
// ippStsNoErr catches it too.
inline constexpr IppStatus ippStsResizeFactorErr = -23;
inline constexpr IppStatus ippStsInterpolationErr = -22;

// Steps are bytes per row; sizes and rectangles are in pixels.
#define DSP_IPP_ENTRIES_GRAPHICS(X)                                                                  \
    X(ippiCopy_8u_C1R, IppStatus, (const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,         \
                                   IppiSize roiSize))                                                \
    X(ippiCopy_8u_C3R, IppStatus, (const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,         \
                                   IppiSize roiSize))                                                \
    X(ippiCopy_8u_C4R, IppStatus, (const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,         \
                                   IppiSize roiSize))                                                \
    X(ippiCopy_8u_AC4C3R, IppStatus, (const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,      \
                                      IppiSize roiSize))                                             \
    X(ippiCopy_8u_C3AC4R, IppStatus, (const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,      \
                                      IppiSize roiSize))                                             \
    X(ippsOrC_32u_I, IppStatus, (Ipp32u val, Ipp32u* pSrcDst, int len))                              \
    X(ippiSet_8u_C3R, IppStatus, (const Ipp8u value[3], Ipp8u* pDst, int dstStep, IppiSize roiSize)) \
    X(ippiSet_8u_C4R, IppStatus, (const Ipp8u value[4], Ipp8u* pDst, int dstStep, IppiSize roiSize)) \
    X(ippiAddC_8u_C3IRSfs, IppStatus, (const Ipp8u value[3], Ipp8u* pSrcDst, int srcDstStep,         \
                                       IppiSize roiSize, int scaleFactor))                           \
    X(ippiAddC_8u_C4IRSfs, IppStatus, (const Ipp8u value[4], Ipp8u* pSrcDst, int srcDstStep,         \
                                       IppiSize roiSize, int scaleFactor))                           \
    X(ippiSubC_8u_C3IRSfs, IppStatus, (const Ipp8u value[3], Ipp8u* pSrcDst, int srcDstStep,         \
                                       IppiSize roiSize, int scaleFactor))                           \
    X(ippiSubC_8u_C4IRSfs, IppStatus, (const Ipp8u value[4], Ipp8u* pSrcDst, int srcDstStep,         \
                                       IppiSize roiSize, int scaleFactor))                           \
    X(ippiAlphaPremul_8u_AC4IR, IppStatus, (Ipp8u* pSrcDst, int srcDstStep, IppiSize roiSize))       \
    X(ippiAlphaCompC_8u_C3R, IppStatus, (const Ipp8u* pSrc1, int src1Step, Ipp8u alpha1,             \
                                         const Ipp8u* pSrc2, int src2Step, Ipp8u alpha2, Ipp8u* pDst, \
                                         int dstStep, IppiSize roiSize, IppiAlphaType alphaType))    \
    X(ippiAlphaCompC_8u_C4R, IppStatus, (const Ipp8u* pSrc1, int src1Step, Ipp8u alpha1,             \
                                         const Ipp8u* pSrc2, int src2Step, Ipp8u alpha2, Ipp8u* pDst, \
                                         int dstStep, IppiSize roiSize, IppiAlphaType alphaType))    \
    X(ippiResizeGetBufSize, IppStatus, (IppiRect srcROI, IppiRect dstROI, int nChannel,              \
                                        int interpolation, int* pBufferSize))                        \
    X(ippiResizeSqrPixel_8u_C1R, IppStatus, (const Ipp8u* pSrc, IppiSize srcSize, int srcStep,       \
                                             IppiRect srcROI, Ipp8u* pDst, int dstStep,              \
                                             IppiRect dstROI, double xFactor, double yFactor,        \
                                             double xShift, double yShift, int interpolation,        \
                                             Ipp8u* pBuffer))                                        \
    X(ippiResizeSqrPixel_8u_C3R, IppStatus, (const Ipp8u* pSrc, IppiSize srcSize, int srcStep,       \
                                             IppiRect srcROI, Ipp8u* pDst, int dstStep,              \
                                             IppiRect dstROI, double xFactor, double yFactor,        \
                                             double xShift, double yShift, int interpolation,        \
                                             Ipp8u* pBuffer))                                        \
    X(ippiResizeSqrPixel_8u_C4R, IppStatus, (const Ipp8u* pSrc, IppiSize srcSize, int srcStep,       \
                                             IppiRect srcROI, Ipp8u* pDst, int dstStep,              \
                                             IppiRect dstROI, double xFactor, double yFactor,        \
                                             double xShift, double yShift, int interpolation,        \
                                             Ipp8u* pBuffer))
