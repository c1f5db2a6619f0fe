// The analysis kernels in eight AVX2 lanes, for processors that have AVX2 (BestAnalysisKernels
// picks them). This file alone is compiled for AVX2; it includes nothing but intrinsics and the
// template bodies, so no code built for AVX2 can be shared with the rest of the program.
#include <immintrin.h>

#include "analyser/TestPlug_KernelBodies.h"

namespace analyser {

namespace {

struct TAVX2 {
    using F = __m256;
    static constexpr int Width = 8;
    static F Set1(float v) noexcept { return _mm256_set1_ps(v); }
    static F Load(const float* p) noexcept { return _mm256_loadu_ps(p); }
    static F Max(F a, F b) noexcept { return _mm256_max_ps(a, b); }
    static F Add(F a, F b) noexcept { return _mm256_add_ps(a, b); }
    static F Sub(F a, F b) noexcept { return _mm256_sub_ps(a, b); }
    static F Mul(F a, F b) noexcept { return _mm256_mul_ps(a, b); }
    static F Div(F a, F b) noexcept { return _mm256_div_ps(a, b); }
    static F Sqrt(F a) noexcept { return _mm256_sqrt_ps(a); }
    static F And(F a, F b) noexcept { return _mm256_and_ps(a, b); }
    static F Select(F m, F a, F b) noexcept { return _mm256_blendv_ps(b, a, m); }  // m: all-ones or all-zero lanes
    static F Abs(F a) noexcept { return _mm256_and_ps(a, _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF))); }
    // The ordered, signalling predicates of SSE's cmpgt, cmplt, cmpge and cmple.
    static F CmpGt(F a, F b) noexcept { return _mm256_cmp_ps(a, b, _CMP_GT_OS); }
    static F CmpLt(F a, F b) noexcept { return _mm256_cmp_ps(a, b, _CMP_LT_OS); }
    static F CmpGe(F a, F b) noexcept { return _mm256_cmp_ps(a, b, _CMP_GE_OS); }
    static F CmpLe(F a, F b) noexcept { return _mm256_cmp_ps(a, b, _CMP_LE_OS); }
    static F RoundNearest(F a) noexcept { return _mm256_round_ps(a, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }
    static int MoveMask(F a) noexcept { return _mm256_movemask_ps(a); }
    static void StoreRounded(int32_t* p, F a) noexcept {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_cvtps_epi32(a));
    }
    static F Mantissa(F x) noexcept {
        const __m256i bits = _mm256_castps_si256(x);
        return _mm256_castsi256_ps(
            _mm256_or_si256(_mm256_and_si256(bits, _mm256_set1_epi32(0x007FFFFF)), _mm256_set1_epi32(0x3F800000)));
    }
    static F Exponent(F x) noexcept {
        return _mm256_cvtepi32_ps(
            _mm256_sub_epi32(_mm256_srli_epi32(_mm256_castps_si256(x), 23), _mm256_set1_epi32(127)));
    }
    // Bins k to k + 7 from C = their CCS pairs (re, im): the shuffles work inside each half, so
    // the sums come in the order k, k+1, k+4, k+5, k+2, k+3, k+6, k+7, and a 64-bit permute puts
    // them in sequence.
    static void StorePowers(float* P, const float* C) noexcept {
        const __m256 a = _mm256_loadu_ps(C), b = _mm256_loadu_ps(C + 8);
        const __m256 re = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        const __m256 im = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
        const __m256 p = _mm256_add_ps(_mm256_mul_ps(im, im), _mm256_mul_ps(re, re));
        _mm256_storeu_ps(P, _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(p), _MM_SHUFFLE(3, 1, 2, 0))));
    }
    static void StoreZeros(float* P) noexcept { _mm256_storeu_ps(P, _mm256_setzero_ps()); }
    static F LoadMask(const int32_t* p) noexcept {
        return _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
    }
    // Pairs of lanes, then pairs of pairs, inside each half; then the halves: eight vectors'
    // maxima in one vector, in order.
    static F Pairs(F a, F b) noexcept {
        return _mm256_max_ps(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)),
                             _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    static void StoreMaxima(const F (&A)[8], float* M) noexcept {
        const __m256 q0 = Pairs(Pairs(A[0], A[1]), Pairs(A[2], A[3]));
        const __m256 q1 = Pairs(Pairs(A[4], A[5]), Pairs(A[6], A[7]));
        _mm256_storeu_ps(M, _mm256_max_ps(_mm256_permute2f128_ps(q0, q1, 0x20), _mm256_permute2f128_ps(q0, q1, 0x31)));
    }
};

void BandMaximaAVX2(const float* C, const TBandRange* Ranges, float* M) noexcept {
    BandMaximaBody<TAVX2>(C, Ranges, M);
}
void BandLevelsAVX2(const float* M, int N, float Gain, int32_t* L) noexcept { BandLevelsBody<TAVX2>(M, N, Gain, L); }

}  // namespace

const TAnalysisKernels AVX2Kernels = {&BandMaximaAVX2, &BandLevelsAVX2};

}  // namespace analyser
