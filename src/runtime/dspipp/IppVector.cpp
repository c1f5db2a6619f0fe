// 32-bit float vector entries of the DSP library: ramps, squares, square roots, exponentials,
// constant arithmetic, clamping from above, products and the float-to-integer conversion, under
// their published names and signatures. Four lanes at a time with SSE and a scalar tail that
// computes the same operations, so an element's result does not depend on its position.
// Pure functions of their arguments; callable from any thread.
#include <emmintrin.h>
#include <smmintrin.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "runtime/dspipp/IppsPrivate.h"

namespace {

inline IppStatus Check(const void* A, int Len) { return !A ? ippStsNullPtrErr : Len < 1 ? ippStsSizeErr : ippStsNoErr; }
inline IppStatus Check(const void* A, const void* B, int Len) { return !B ? ippStsNullPtrErr : Check(A, Len); }

// Element-wise Dst[i] = F(Src[i]) with a four-lane body V and the scalar body S.
template <class V, class S>
void Map(const Ipp32f* Src, Ipp32f* Dst, int Len, V&& Lanes, S&& Scalar) {
    int i = 0;
    for (; i + 4 <= Len; i += 4) _mm_storeu_ps(Dst + i, Lanes(_mm_loadu_ps(Src + i)));
    for (; i < Len; ++i) Dst[i] = Scalar(Src[i]);
}

// e^x with the range reduction x = n ln 2 + r, |r| <= ln 2 / 2, and a degree-6 polynomial for
// e^r (relative error about 1e-7, far inside the published 11 bits). 2^n is applied as two
// normal powers, so results under- and overflow gracefully to 0 and infinity. Both bodies run the
// same float operations in the same order.
constexpr float ExpLog2e = 1.44269504088896341f;
constexpr float ExpC1 = 0.693359375f;  // ln 2 in two parts; n x C1 is exact
constexpr float ExpC2 = -2.12194440e-4f;
constexpr float ExpP[6] = {1.9875691500e-4f, 1.3981999507e-3f, 8.3334519073e-3f,
                           4.1665795894e-2f, 1.6666665459e-1f, 5.0000001201e-1f};
constexpr float ExpLow = -104.0f, ExpHigh = 89.0f;  // beyond these e^x is 0 or infinite in float

inline float Pow2(int N) {  // N in -126..127
    const uint32_t bits = uint32_t(N + 127) << 23;
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

inline float ExpScalar(float X) {
    if (X != X) return X;
    const float x = X < ExpLow ? ExpLow : X > ExpHigh ? ExpHigh : X;
    const float fn = std::floor(x * ExpLog2e + 0.5f);
    float r = x - fn * ExpC1;
    r = r - fn * ExpC2;
    float p = ExpP[0];
    for (int k = 1; k < 6; ++k) p = p * r + ExpP[k];
    p = p * (r * r) + r + 1.0f;
    const int n = int(fn), na = n >> 1;
    return p * Pow2(na) * Pow2(n - na);
}

inline __m128 Pow2x4(__m128i N) { return _mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(N, _mm_set1_epi32(127)), 23)); }

inline __m128 ExpLanes(__m128 X) {
    const __m128 nan = _mm_cmpunord_ps(X, X);
    const __m128 x = _mm_min_ps(_mm_max_ps(X, _mm_set1_ps(ExpLow)), _mm_set1_ps(ExpHigh));
    const __m128 fn = _mm_floor_ps(_mm_add_ps(_mm_mul_ps(x, _mm_set1_ps(ExpLog2e)), _mm_set1_ps(0.5f)));
    __m128 r = _mm_sub_ps(x, _mm_mul_ps(fn, _mm_set1_ps(ExpC1)));
    r = _mm_sub_ps(r, _mm_mul_ps(fn, _mm_set1_ps(ExpC2)));
    __m128 p = _mm_set1_ps(ExpP[0]);
    for (int k = 1; k < 6; ++k) p = _mm_add_ps(_mm_mul_ps(p, r), _mm_set1_ps(ExpP[k]));
    p = _mm_add_ps(_mm_add_ps(_mm_mul_ps(p, _mm_mul_ps(r, r)), r), _mm_set1_ps(1.0f));
    const __m128i n = _mm_cvttps_epi32(fn);  // fn is whole
    const __m128i na = _mm_srai_epi32(n, 1);
    const __m128 e = _mm_mul_ps(_mm_mul_ps(p, Pow2x4(na)), Pow2x4(_mm_sub_epi32(n, na)));
    return _mm_or_ps(_mm_andnot_ps(nan, e), _mm_and_ps(nan, X));
}

// v rounded by Mode and saturated to the int range; NaN gives 0.
inline Ipp32s ConvertScalar(double V, IppRoundMode Mode) {
    if (V != V) return 0;
    double r;
    switch (Mode & 3) {
    case ippRndZero: r = std::trunc(V); break;
    case ippRndFinancial: r = std::floor(std::fabs(V) + 0.5) * (V < 0 ? -1.0 : 1.0); break;
    default: {
        r = std::floor(V);
        const double f = V - r;
        if (f > 0.5 || (f == 0.5 && std::fmod(r, 2.0) != 0.0)) r += 1.0;
    }
    }
    if (r >= 2147483647.0) return INT_MAX;
    if (r <= -2147483648.0) return INT_MIN;
    return Ipp32s(r);
}

}  // namespace

// pDst[n] = offset + n x slope, computed in double and then rounded to float.
DSP_IPP_EXPORT IppStatus ippsVectorSlope_32f(Ipp32f* pDst, int len, Ipp64f offset, Ipp64f slope) {
    if (const IppStatus s = Check(pDst, len)) return s;
    for (int i = 0; i < len; ++i) pDst[i] = Ipp32f(offset + double(i) * slope);
    return ippStsNoErr;
}

DSP_IPP_EXPORT IppStatus ippsSqr_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len) {
    if (const IppStatus s = Check(pSrc, pDst, len)) return s;
    Map(
        pSrc, pDst, len, [](__m128 v) { return _mm_mul_ps(v, v); }, [](float v) { return v * v; });
    return ippStsNoErr;
}

// Correctly rounded square roots; a negative element gives NaN.
DSP_IPP_EXPORT IppStatus ippsSqrt_32f_A11(const Ipp32f* pSrc, Ipp32f* pDst, int len) {
    if (const IppStatus s = Check(pSrc, pDst, len)) return s;
    Map(
        pSrc, pDst, len, [](__m128 v) { return _mm_sqrt_ps(v); }, [](float v) { return std::sqrt(v); });
    return ippStsNoErr;
}

DSP_IPP_EXPORT IppStatus ippsExp_32f_A11(const Ipp32f* pSrc, Ipp32f* pDst, int len) {
    if (const IppStatus s = Check(pSrc, pDst, len)) return s;
    Map(pSrc, pDst, len, ExpLanes, ExpScalar);
    return ippStsNoErr;
}

DSP_IPP_EXPORT IppStatus ippsMulC_32f(const Ipp32f* pSrc, Ipp32f val, Ipp32f* pDst, int len) {
    if (const IppStatus s = Check(pSrc, pDst, len)) return s;
    const __m128 c = _mm_set1_ps(val);
    Map(
        pSrc, pDst, len, [c](__m128 v) { return _mm_mul_ps(v, c); }, [val](float v) { return v * val; });
    return ippStsNoErr;
}

DSP_IPP_EXPORT IppStatus ippsAddC_32f(const Ipp32f* pSrc, Ipp32f val, Ipp32f* pDst, int len) {
    if (const IppStatus s = Check(pSrc, pDst, len)) return s;
    const __m128 c = _mm_set1_ps(val);
    Map(
        pSrc, pDst, len, [c](__m128 v) { return _mm_add_ps(v, c); }, [val](float v) { return v + val; });
    return ippStsNoErr;
}

// pDst[n] = val - pSrc[n].
DSP_IPP_EXPORT IppStatus ippsSubCRev_32f(const Ipp32f* pSrc, Ipp32f val, Ipp32f* pDst, int len) {
    if (const IppStatus s = Check(pSrc, pDst, len)) return s;
    const __m128 c = _mm_set1_ps(val);
    Map(
        pSrc, pDst, len, [c](__m128 v) { return _mm_sub_ps(c, v); }, [val](float v) { return val - v; });
    return ippStsNoErr;
}

// Elements above level become level; the others (NaN too) stay.
DSP_IPP_EXPORT IppStatus ippsThreshold_GT_32f_I(Ipp32f* pSrcDst, int len, Ipp32f level) {
    if (const IppStatus s = Check(pSrcDst, len)) return s;
    const __m128 c = _mm_set1_ps(level);
    Map(
        pSrcDst, pSrcDst, len,
        [c](__m128 v) {
            const __m128 gt = _mm_cmpgt_ps(v, c);
            return _mm_or_ps(_mm_and_ps(gt, c), _mm_andnot_ps(gt, v));
        },
        [level](float v) { return v > level ? level : v; });
    return ippStsNoErr;
}

DSP_IPP_EXPORT IppStatus ippsMul_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int len) {
    if (!pSrc2) return ippStsNullPtrErr;
    if (const IppStatus s = Check(pSrc1, pDst, len)) return s;
    int i = 0;
    for (; i + 4 <= len; i += 4) _mm_storeu_ps(pDst + i, _mm_mul_ps(_mm_loadu_ps(pSrc1 + i), _mm_loadu_ps(pSrc2 + i)));
    for (; i < len; ++i) pDst[i] = pSrc1[i] * pSrc2[i];
    return ippStsNoErr;
}

// pDst[n] = pSrc[n] x 2^-scaleFactor rounded by rndMode (nearest: ties to even; financial: ties
// away from zero) and saturated to the int range. NaN converts to 0.
DSP_IPP_EXPORT IppStatus ippsConvert_32f32s_Sfs(const Ipp32f* pSrc, Ipp32s* pDst, int len, IppRoundMode rndMode,
                                                int scaleFactor) {
    if (const IppStatus s = Check(pSrc, pDst, len)) return s;
    int i = 0;
    if (scaleFactor == 0 && (rndMode & 3) == ippRndNear) {
        // The rounding is explicit, so the caller's MXCSR rounding mode does not matter.
        const __m128 top = _mm_set1_ps(2147483648.0f);
        for (; i + 4 <= len; i += 4) {
            const __m128 v = _mm_loadu_ps(pSrc + i);
            const __m128 r = _mm_round_ps(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
            __m128i q = _mm_cvttps_epi32(r);  // out of range and NaN give INT_MIN
            const __m128i hi = _mm_castps_si128(_mm_cmpge_ps(r, top));
            const __m128i nan = _mm_castps_si128(_mm_cmpunord_ps(v, v));
            q = _mm_xor_si128(q, hi);  // INT_MIN ^ all ones = INT_MAX
            q = _mm_andnot_si128(nan, q);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(pDst + i), q);
        }
    }
    const double scale = std::ldexp(1.0, -scaleFactor);
    for (; i < len; ++i) pDst[i] = ConvertScalar(double(pSrc[i]) * scale, rndMode);
    return ippStsNoErr;
}
