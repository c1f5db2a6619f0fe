#pragma once
// The published types, status codes and flags of the primitives the DSP library exports. Both the
// library and its binding include this; the entry signatures are in DSP_IPP.h's table.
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
}

inline constexpr IppStatus ippStsNoErr = 0;
inline constexpr IppStatus ippStsErr = -2;
inline constexpr IppStatus ippStsNoMemErr = -4;
inline constexpr IppStatus ippStsBadArgErr = -5;
inline constexpr IppStatus ippStsSizeErr = -6;
inline constexpr IppStatus ippStsNullPtrErr = -8;
inline constexpr IppStatus ippStsFftOrderErr = -15;
inline constexpr IppStatus ippStsFftFlagErr = -16;

inline constexpr int IPP_FFT_DIV_FWD_BY_N = 1;
inline constexpr int IPP_FFT_DIV_INV_BY_N = 2;
inline constexpr int IPP_FFT_DIV_BY_SQRTN = 4;
inline constexpr int IPP_FFT_NODIV_BY_ANY = 8;
