#pragma once
// The published interface of the DSP library ("dsp_ippv2.dll", dsp_ippv2_x64.so here): the types,
// status codes and flags of the IPP primitives it exports under their published names, and every
// entry, in tables of X(name, result, parameter list). The library declares its definitions from
// these tables, so a definition whose signature differs does not compile (IppsPrivate.h); the
// binding in src/dsp declares, resolves and reports one pointer per entry from them. A new entry
// is one line in its table and its definition in the library.
#include <cstdint>

extern "C" {
typedef unsigned char Ipp8u;
typedef signed char Ipp8s;
typedef uint16_t Ipp16u;
typedef int16_t Ipp16s;
typedef uint32_t Ipp32u;
typedef int32_t Ipp32s;
typedef int64_t Ipp64s;
typedef float Ipp32f;
typedef double Ipp64f;
typedef int IppStatus;

typedef enum { ippAlgHintNone = 0, ippAlgHintFast = 1, ippAlgHintAccurate = 2 } IppHintAlgorithm;

typedef struct IppsFFTSpec_R_32f IppsFFTSpec_R_32f;  // opaque
typedef struct IppsFFTSpec_R_64f IppsFFTSpec_R_64f;

typedef struct {
    int width;
    int height;
} IppiSize;
typedef struct {
    int x;
    int y;
    int width;
    int height;
} IppiRect;
typedef struct {
    int x;
    int y;
} IppiPoint;

// Composition rules of ippiAlphaComp*: colour weighted by the constant alphas, or (…Premul)
// colour taken as already multiplied by them.
typedef enum {
    ippAlphaOver,
    ippAlphaIn,
    ippAlphaOut,
    ippAlphaATop,
    ippAlphaXor,
    ippAlphaPlus,
    ippAlphaOverPremul,
    ippAlphaInPremul,
    ippAlphaOutPremul,
    ippAlphaATopPremul,
    ippAlphaXorPremul,
    ippAlphaPlusPremul
} IppiAlphaType;

// Rounding of the float-to-integer conversions (published values): toward zero, to nearest with
// ties to even, to nearest with ties away from zero.
typedef enum { ippRndZero = 0, ippRndNear = 1, ippRndFinancial = 2, ippRndHintAccurate = 0x10 } IppRoundMode;
}

inline constexpr IppStatus ippStsNoErr = 0;
inline constexpr IppStatus ippStsErr = -2;
inline constexpr IppStatus ippStsNoMemErr = -4;
inline constexpr IppStatus ippStsBadArgErr = -5;
inline constexpr IppStatus ippStsSizeErr = -6;
inline constexpr IppStatus ippStsNullPtrErr = -8;
inline constexpr IppStatus ippStsFftOrderErr = -15;
inline constexpr IppStatus ippStsFftFlagErr = -16;
inline constexpr IppStatus ippStsInterpolationErr = -22;
inline constexpr IppStatus ippStsResizeFactorErr = -23;

inline constexpr int IPP_FFT_DIV_FWD_BY_N = 1;
inline constexpr int IPP_FFT_DIV_INV_BY_N = 2;
inline constexpr int IPP_FFT_DIV_BY_SQRTN = 4;
inline constexpr int IPP_FFT_NODIV_BY_ANY = 8;

// Interpolation choices of ippiResizeSqrPixel (published values).
inline constexpr int IPPI_INTER_NN = 1;
inline constexpr int IPPI_INTER_LINEAR = 2;
inline constexpr int IPPI_INTER_CUBIC = 4;
inline constexpr int IPPI_INTER_CUBIC2P_BSPLINE = 5;     // B = 1, C = 0
inline constexpr int IPPI_INTER_CUBIC2P_CATMULLROM = 6;  // B = 0, C = 1/2
inline constexpr int IPPI_INTER_CUBIC2P_B05C03 = 7;      // B = 1/2, C = 3/10

// The entries the analysis path calls.
#define DSP_IPP_ENTRIES_ANALYSIS(X)                                                                                \
    X(ippMalloc, Ipp8u*, (int len))                                                                                \
    X(ippFree, void, (void* ptr))                                                                                  \
    X(ippsFFTGetSize_R_32f, IppStatus,                                                                             \
      (int order, int flag, IppHintAlgorithm hint, int* specSize, int* specBufferSize, int* bufferSize))           \
    X(ippsFFTGetSize_R_64f, IppStatus,                                                                             \
      (int order, int flag, IppHintAlgorithm hint, int* specSize, int* specBufferSize, int* bufferSize))           \
    X(ippsFFTInit_R_32f, IppStatus,                                                                                \
      (IppsFFTSpec_R_32f * *description, int order, int flag, IppHintAlgorithm hint, Ipp8u* specMem,               \
       Ipp8u* specBuffer))                                                                                         \
    X(ippsFFTInit_R_64f, IppStatus,                                                                                \
      (IppsFFTSpec_R_64f * *description, int order, int flag, IppHintAlgorithm hint, Ipp8u* specMem,               \
       Ipp8u* specBuffer))                                                                                         \
    X(ippsFFTFwd_RToPack_32f, IppStatus,                                                                           \
      (const Ipp32f* src, Ipp32f* dst, const IppsFFTSpec_R_32f* description, Ipp8u* buffer))                       \
    X(ippsFFTFwd_RToPack_64f, IppStatus,                                                                           \
      (const Ipp64f* src, Ipp64f* dst, const IppsFFTSpec_R_64f* description, Ipp8u* buffer))                       \
    X(ippsFFTFwd_RToPack_32f_I, IppStatus, (Ipp32f * srcDst, const IppsFFTSpec_R_32f* description, Ipp8u* buffer)) \
    X(ippsFFTFwd_RToCCS_32f, IppStatus,                                                                            \
      (const Ipp32f* src, Ipp32f* dst, const IppsFFTSpec_R_32f* description, Ipp8u* buffer))                       \
    X(ippsFFTFwd_RToPack_64f_I, IppStatus, (Ipp64f * srcDst, const IppsFFTSpec_R_64f* description, Ipp8u* buffer)) \
    X(ippsCopy_64s, IppStatus, (const Ipp64s* src, Ipp64s* dst, int len))                                          \
    X(ippsMove_8u, IppStatus, (const Ipp8u* src, Ipp8u* dst, int len))                                             \
    X(ippsZero_8u, IppStatus, (Ipp8u * dst, int len))                                                              \
    X(ippSetFlushToZero, IppStatus, (int value, unsigned int* umask))                                              \
    X(ippSetDenormAreZeros, IppStatus, (int value))

// The entries the bitmap layer calls. Steps are bytes per row; sizes and rectangles are in pixels.
#define DSP_IPP_ENTRIES_GRAPHICS(X)                                                                                  \
    X(ippiCopy_8u_C1R, IppStatus, (const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize))      \
    X(ippiCopy_8u_C3R, IppStatus, (const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize))      \
    X(ippiCopy_8u_C4R, IppStatus, (const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize))      \
    X(ippiCopy_8u_AC4C3R, IppStatus, (const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize))   \
    X(ippiCopy_8u_C3AC4R, IppStatus, (const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize))   \
    X(ippsOrC_32u_I, IppStatus, (Ipp32u val, Ipp32u * pSrcDst, int len))                                             \
    X(ippiSet_8u_C3R, IppStatus, (const Ipp8u value[3], Ipp8u* pDst, int dstStep, IppiSize roiSize))                 \
    X(ippiSet_8u_C4R, IppStatus, (const Ipp8u value[4], Ipp8u* pDst, int dstStep, IppiSize roiSize))                 \
    X(ippiAddC_8u_C3IRSfs, IppStatus,                                                                                \
      (const Ipp8u value[3], Ipp8u* pSrcDst, int srcDstStep, IppiSize roiSize, int scaleFactor))                     \
    X(ippiAddC_8u_C4IRSfs, IppStatus,                                                                                \
      (const Ipp8u value[4], Ipp8u* pSrcDst, int srcDstStep, IppiSize roiSize, int scaleFactor))                     \
    X(ippiSubC_8u_C3IRSfs, IppStatus,                                                                                \
      (const Ipp8u value[3], Ipp8u* pSrcDst, int srcDstStep, IppiSize roiSize, int scaleFactor))                     \
    X(ippiSubC_8u_C4IRSfs, IppStatus,                                                                                \
      (const Ipp8u value[4], Ipp8u* pSrcDst, int srcDstStep, IppiSize roiSize, int scaleFactor))                     \
    X(ippiAlphaPremul_8u_AC4IR, IppStatus, (Ipp8u * pSrcDst, int srcDstStep, IppiSize roiSize))                      \
    X(ippiAlphaCompC_8u_C3R, IppStatus,                                                                              \
      (const Ipp8u* pSrc1, int src1Step, Ipp8u alpha1, const Ipp8u* pSrc2, int src2Step, Ipp8u alpha2, Ipp8u* pDst,  \
       int dstStep, IppiSize roiSize, IppiAlphaType alphaType))                                                      \
    X(ippiAlphaCompC_8u_C4R, IppStatus,                                                                              \
      (const Ipp8u* pSrc1, int src1Step, Ipp8u alpha1, const Ipp8u* pSrc2, int src2Step, Ipp8u alpha2, Ipp8u* pDst,  \
       int dstStep, IppiSize roiSize, IppiAlphaType alphaType))                                                      \
    X(ippiResizeGetBufSize, IppStatus,                                                                               \
      (IppiRect srcROI, IppiRect dstROI, int nChannel, int interpolation, int* pBufferSize))                         \
    X(ippiResizeSqrPixel_8u_C1R, IppStatus,                                                                          \
      (const Ipp8u* pSrc, IppiSize srcSize, int srcStep, IppiRect srcROI, Ipp8u* pDst, int dstStep, IppiRect dstROI, \
       double xFactor, double yFactor, double xShift, double yShift, int interpolation, Ipp8u* pBuffer))             \
    X(ippiResizeSqrPixel_8u_C3R, IppStatus,                                                                          \
      (const Ipp8u* pSrc, IppiSize srcSize, int srcStep, IppiRect srcROI, Ipp8u* pDst, int dstStep, IppiRect dstROI, \
       double xFactor, double yFactor, double xShift, double yShift, int interpolation, Ipp8u* pBuffer))             \
    X(ippiResizeSqrPixel_8u_C4R, IppStatus,                                                                          \
      (const Ipp8u* pSrc, IppiSize srcSize, int srcStep, IppiRect srcROI, Ipp8u* pDst, int dstStep, IppiRect dstROI, \
       double xFactor, double yFactor, double xShift, double yShift, int interpolation, Ipp8u* pBuffer))

// The bitmap's whole-area entries, in-place box filters: every pixel of the region becomes the
// mean (rounded to nearest, ties to even) of the mask placed with its anchor on it; the mask may
// reach outside the region, whose surroundings must then be readable image memory.
#define DSP_IPP_ENTRIES_AREA(X)                                                                    \
    X(ippiFilterBox_8u_C3IR, IppStatus,                                                            \
      (Ipp8u * pSrcDst, int srcDstStep, IppiSize dstRoiSize, IppiSize maskSize, IppiPoint anchor)) \
    X(ippiFilterBox_8u_C4IR, IppStatus,                                                            \
      (Ipp8u * pSrcDst, int srcDstStep, IppiSize dstRoiSize, IppiSize maskSize, IppiPoint anchor))

// The float row entries of the bitmap's round shapes. Lengths count elements; every entry returns
// ippStsNullPtrErr for a missing vector and ippStsSizeErr for a length below 1.
#define DSP_IPP_ENTRIES_VECTOR(X)                                                                \
    X(ippsVectorSlope_32f, IppStatus, (Ipp32f * pDst, int len, Ipp64f offset, Ipp64f slope))     \
    X(ippsSqr_32f, IppStatus, (const Ipp32f* pSrc, Ipp32f* pDst, int len))                       \
    X(ippsSqrt_32f_A11, IppStatus, (const Ipp32f* pSrc, Ipp32f* pDst, int len))                  \
    X(ippsExp_32f_A11, IppStatus, (const Ipp32f* pSrc, Ipp32f* pDst, int len))                   \
    X(ippsMulC_32f, IppStatus, (const Ipp32f* pSrc, Ipp32f val, Ipp32f* pDst, int len))          \
    X(ippsAddC_32f, IppStatus, (const Ipp32f* pSrc, Ipp32f val, Ipp32f* pDst, int len))          \
    X(ippsSubCRev_32f, IppStatus, (const Ipp32f* pSrc, Ipp32f val, Ipp32f* pDst, int len))       \
    X(ippsThreshold_GT_32f_I, IppStatus, (Ipp32f * pSrcDst, int len, Ipp32f level))              \
    X(ippsMul_32f, IppStatus, (const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int len)) \
    X(ippsConvert_32f32s_Sfs, IppStatus,                                                         \
      (const Ipp32f* pSrc, Ipp32s* pDst, int len, IppRoundMode rndMode, int scaleFactor))

// Every entry, in the binding's resolving order.
#define DSP_IPP_ENTRIES(X) \
    DSP_IPP_ENTRIES_ANALYSIS(X) DSP_IPP_ENTRIES_GRAPHICS(X) DSP_IPP_ENTRIES_AREA(X) DSP_IPP_ENTRIES_VECTOR(X)
