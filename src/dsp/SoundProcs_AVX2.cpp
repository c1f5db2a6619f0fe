// AVX2 versions of the routines the analysis runs on every frame (SoundProcs.h). This file alone
// is compiled for AVX2 and calls nothing inline from elsewhere, so no AVX2 code can be shared with
// the x86-64-v2 rest. Unaligned loads and stores throughout: on processors with AVX2 they cost
// nothing extra on aligned data. Each lane does the scalar definition's one operation, so the
// results equal the SSE versions' bit for bit.
#include <immintrin.h>

#include "dsp/SoundProcs.h"

namespace dsp {

namespace {

// Lefts and rights of the eight frames in two vectors, in frame order: the shuffles work inside
// each 128-bit half, and the 64-bit permute puts the halves' pairs back in sequence.
inline __m256 InOrder(__m256 v) noexcept {
    return _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(v), _MM_SHUFFLE(3, 1, 2, 0)));
}
inline __m256 Lefts(__m256 a, __m256 b) noexcept { return _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)); }
inline __m256 Rights(__m256 a, __m256 b) noexcept { return _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)); }

// Eight frames from S as two vectors whose halves hold frames 0-1 and 4-5, 2-3 and 6-7: Lefts and
// Rights of those are then in frame order without a permute, and the 16-byte loads do not straddle
// cache lines where S is 16-byte aligned (as the host's buffers are).
struct TFramesOf8 {
    __m256 A, B;
    explicit TFramesOf8(const float* S) noexcept
        : A(_mm256_loadu2_m128(S + 8, S)), B(_mm256_loadu2_m128(S + 12, S + 4)) {}
    __m256 Lefts() const noexcept { return _mm256_shuffle_ps(A, B, _MM_SHUFFLE(2, 0, 2, 0)); }
    __m256 Rights() const noexcept { return _mm256_shuffle_ps(A, B, _MM_SHUFFLE(3, 1, 3, 1)); }
};

}  // namespace

void StereoToMonoAVX2(const float* S, float* D, uint32_t n) noexcept {
    uint32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 a = _mm256_loadu_ps(S + 2 * i), b = _mm256_loadu_ps(S + 2 * i + 8);
        _mm256_storeu_ps(D + i, InOrder(_mm256_add_ps(Lefts(a, b), Rights(a, b))));
    }
    for (; i < n; ++i) D[i] = S[2 * i] + S[2 * i + 1];
}

void SplitStereoAVX2(const float* S, const TStereoPair& Pair, uint32_t n) noexcept {
    float* left = Pair.Left;
    float* right = Pair.Right;
    uint32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 a = _mm256_loadu_ps(S + 2 * i), b = _mm256_loadu_ps(S + 2 * i + 8);
        _mm256_storeu_ps(left + i, InOrder(Lefts(a, b)));
        _mm256_storeu_ps(right + i, InOrder(Rights(a, b)));
    }
    for (; i < n; ++i) {
        left[i] = S[2 * i];
        right[i] = S[2 * i + 1];
    }
}

void MultiplyBlocksAVX2(const float* S, float* D, const float* W, uint32_t n) noexcept {
    uint32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        _mm256_storeu_ps(D + i, _mm256_mul_ps(_mm256_loadu_ps(S + i), _mm256_loadu_ps(W + i)));
        _mm256_storeu_ps(D + i + 8, _mm256_mul_ps(_mm256_loadu_ps(S + i + 8), _mm256_loadu_ps(W + i + 8)));
    }
    for (; i < n; ++i) D[i] = S[i] * W[i];
}

namespace {

// Keep is a template argument so that the loop carries no branch for it.
template <bool K>
void MonoWindowedBody(const float* S, float* D, const float* W, float* Keep, uint32_t n) noexcept {
    uint32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const TFramesOf8 f(S + 2 * i);
        const __m256 m = _mm256_add_ps(f.Lefts(), f.Rights());
        _mm256_storeu_ps(D + i, _mm256_mul_ps(m, _mm256_loadu_ps(W + i)));
        if constexpr (K) _mm256_storeu_ps(Keep + i, m);
    }
    for (; i < n; ++i) {
        const float m = S[2 * i] + S[2 * i + 1];
        D[i] = m * W[i];
        if constexpr (K) Keep[i] = m;
    }
}

template <bool K>
void SplitWindowedBody(const float* S, const TStereoPair& D, const float* W, const TStereoPair& Keep,
                       uint32_t n) noexcept {
    uint32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const TFramesOf8 f(S + 2 * i);
        const __m256 l = f.Lefts(), r = f.Rights(), w = _mm256_loadu_ps(W + i);
        _mm256_storeu_ps(D.Left + i, _mm256_mul_ps(l, w));
        _mm256_storeu_ps(D.Right + i, _mm256_mul_ps(r, w));
        if constexpr (K) {
            _mm256_storeu_ps(Keep.Left + i, l);
            _mm256_storeu_ps(Keep.Right + i, r);
        }
    }
    for (; i < n; ++i) {
        D.Left[i] = S[2 * i] * W[i];
        D.Right[i] = S[2 * i + 1] * W[i];
        if constexpr (K) {
            Keep.Left[i] = S[2 * i];
            Keep.Right[i] = S[2 * i + 1];
        }
    }
}

}  // namespace

void StereoToMonoWindowedAVX2(const float* S, float* D, const float* W, float* Keep, uint32_t n) noexcept {
    if (Keep) MonoWindowedBody<true>(S, D, W, Keep, n);
    else MonoWindowedBody<false>(S, D, W, Keep, n);
}

void SplitStereoWindowedAVX2(const float* S, const TStereoPair& D, const float* W, const TStereoPair& Keep,
                             uint32_t n) noexcept {
    if (Keep.Left) SplitWindowedBody<true>(S, D, W, Keep, n);
    else SplitWindowedBody<false>(S, D, W, Keep, n);
}

namespace {

inline void Copy32(const char* s, char* d, size_t At) noexcept {
    _mm256_storeu_ps(reinterpret_cast<float*>(d + At), _mm256_loadu_ps(reinterpret_cast<const float*>(s + At)));
}

// Bytes 0 to N - 1 (32 x V <= N <= 64 x V) as V vectors from the front and V from the back, all
// loaded (on the way down) before any is stored (on the way back).
template <int V, int K = 0>
inline void CopyEndsAligned(const char* s, char* d, size_t N) noexcept {
    if constexpr (K < V) {
        const __m256 front = _mm256_loadu_ps(reinterpret_cast<const float*>(s + 32 * K));
        const __m256 back = _mm256_loadu_ps(reinterpret_cast<const float*>(s + N - 32 * (V - K)));
        CopyEndsAligned<V, K + 1>(s, d, N);
        _mm256_storeu_ps(reinterpret_cast<float*>(d + 32 * K), front);
        _mm256_storeu_ps(reinterpret_cast<float*>(d + N - 32 * (V - K)), back);
    }
}

// The same where D is not on a 32-byte boundary: the first and last vectors, then V on from the
// destination's first boundary and V back from its last one, so that those stores are aligned (a
// store that straddles two cache lines costs about twice as much).
template <int V>
inline void CopyEndsSkewed(const char* s, char* d, size_t N) noexcept {
    const size_t a = 32 - (reinterpret_cast<uintptr_t>(d) & 31);
    const size_t e = N - (reinterpret_cast<uintptr_t>(d + N) & 31);
    Copy32(s, d, 0);
#pragma GCC unroll 8
    for (int k = 0; k < V; ++k) Copy32(s, d, a + 32 * size_t(k) < N - 32 ? a + 32 * size_t(k) : N - 32);
#pragma GCC unroll 8
    for (int k = 0; k < V; ++k) Copy32(s, d, e >= 32 * size_t(k + 1) ? e - 32 * size_t(k + 1) : 0);
    Copy32(s, d, N - 32);
}

// Bytes 0 to N - 1 (32 x V <= N <= 64 x V) with no loop. Vectors may cover bytes again, which a
// copy between separate blocks does not mind.
template <int V>
inline void CopyEnds(const char* s, char* d, size_t N) noexcept {
    if (reinterpret_cast<uintptr_t>(d) & 31) CopyEndsSkewed<V>(s, d, N);
    else CopyEndsAligned<V>(s, d, N);
}

}  // namespace

// Blocks up to 512 bytes (64 frames, the smallest block most hosts send) take a fixed sequence of
// vectors, with no loop. Larger ones: after the first vector every store goes to a 32-byte
// boundary of the destination, and the last vector ends at its end.
void CopyFramesAVX2(const float* S, float* D, uint32_t n) noexcept {
    const auto* s = reinterpret_cast<const char*>(S);
    auto* d = reinterpret_cast<char*>(D);
    const size_t bytes = 8 * size_t(n);
    if (bytes <= 512) {
        if (bytes > 256) return CopyEnds<8>(s, d, bytes);
        if (bytes > 128) return CopyEnds<4>(s, d, bytes);
        if (bytes > 64) return CopyEnds<2>(s, d, bytes);
        if (bytes >= 32) return CopyEnds<1>(s, d, bytes);
        for (size_t i = 0; i < bytes; i += 8)
            _mm_storel_pi(reinterpret_cast<__m64*>(d + i),
                          _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(s + i)));
        return;
    }
    Copy32(s, d, 0);
    size_t i = 32 - (reinterpret_cast<uintptr_t>(d) & 31);
    for (; i + 128 <= bytes; i += 128) {
        Copy32(s, d, i);
        Copy32(s, d, i + 32);
        Copy32(s, d, i + 64);
        Copy32(s, d, i + 96);
    }
    for (; i + 32 <= bytes; i += 32) Copy32(s, d, i);
    Copy32(s, d, bytes - 32);
}

}  // namespace dsp
