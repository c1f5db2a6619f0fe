#pragma once
// The analysis kernels written once over a vector type V, for TestPlug_Analysis.cpp (SSE) and
// TestPlug_AnalysisAVX2.cpp (AVX2) to instantiate. Only templates live here: the AVX2 file is
// compiled for AVX2, and a non-template inline function shared with it could reach a processor
// without AVX2 through the linker's choice of one copy.
//
// V gives: Width; F, a vector of floats; Set1, Load, Max (lane by lane "a > b ? a : b"), the
// arithmetic, comparisons and bit operations used below; StorePowers(P, C), the powers of the Width
// bins whose CCS pairs start at C, stored in bin order at P; StoreZeros(P); LoadMask(p), Width lanes of all-ones or
// all-zero int32 read as a mask; StoreMaxima(A, M), M[j] = the largest lane of A[j] for Width vectors whose lanes
// are each all numbers or all NaN; StoreRounded, the lanes rounded to nearest into int32.
#include "analyser/TestPlug_Kernels.h"

namespace analyser {

template <class V>
void BandMaximaBody(const float* C, const TBandRange* Ranges, float* M) noexcept {
    using F = typename V::F;
    constexpr int W = V::Width;
    static_assert(BandCount % W == 0 && BinCount % W == 0);
    // Every bin's power once, in bin order, then each band's maximum from these: a band costs a
    // few loads whatever its width, where computing its powers in place cost a set-up per band.
    // W bins at a time, to aligned places. Bands read up to W - 1 powers past their last bin,
    // masked off: zeros past the spectrum.
    alignas(32) float P[BinCount + W];
    for (int k = 0; k < BinCount; k += W) V::StorePowers(P + k, C + 2 * k);
    V::StoreZeros(P + BinCount);
    P[0] = C[0] * C[0];  // bin 0 has no imaginary part
    // Lanes below n of the load at Lanes + W - n are all ones, the rest zero (n = 0 to W).
    static constexpr auto Lanes = [] {
        struct {
            int32_t Bits[2 * W];
        } t{};
        for (int i = 0; i < W; ++i) t.Bits[i] = -1;
        return t;
    }();
    for (int b0 = 0; b0 < BandCount; b0 += W) {
        F acc[W];
        int lo[W], end[W];
        int wide = 0;
#pragma GCC unroll 16
        for (int j = 0; j < W; ++j) {
            const uint32_t range = Ranges[b0 + j].load(std::memory_order_relaxed);
            lo[j] = int(range & 0xFFFF), end[j] = int(range >> 16) + 1;
            wide |= end[j] - lo[j] - 1;  // below W for every band of at most W bins
        }
        // Every lane starts from the first bin, so a lane is NaN only when that bin is; full
        // vectors, then the rest under a mask (none when the band is a multiple of W long). A
        // group of narrow bands (the low ones, mostly) takes one masked vector each, with no loop.
        if (wide < W) {
#pragma GCC unroll 16
            for (int j = 0; j < W; ++j) {
                const F first = V::Set1(P[lo[j]]);
                const F mask = V::LoadMask(Lanes.Bits + W - (end[j] - lo[j]));
                acc[j] = V::Max(V::Select(mask, V::Load(P + lo[j]), first), first);
            }
        } else {
            for (int j = 0; j < W; ++j) {
                F a = V::Set1(P[lo[j]]);
                int k = lo[j];
                for (; k + W <= end[j]; k += W) a = V::Max(V::Load(P + k), a);
                a = V::Max(V::Select(V::LoadMask(Lanes.Bits + W - (end[j] - k)), V::Load(P + k), a), a);
                acc[j] = a;
            }
        }
        V::StoreMaxima(acc, M + b0);  // W bands' lanes reduced together
    }
}

// Levels without a logarithm per band: the level is estimated in single precision, Width bands at
// a time, and taken when the estimate lies clearly inside a rounding interval. For every float
// power below level 16384 the estimate is within 0.0024 of the exact level (checked over all of
// them; the float rounding of x, ln f to four terms, the sum and the scaling bound it by 0.005), so
// estimates at least 0.005 from a half round as the formula does. Other bands, and non-finite or
// very large powers, take the formula, after the vector pass so that they cost no mispredicted
// branch in it.
template <class V>
void BandLevelsBody(const float* M, int N, float Gain, int32_t* L) noexcept {
    using F = typename V::F;
    constexpr int W = V::Width;
    constexpr float EstimateMargin = 0.5f - 0.005f;
    constexpr float EstimateCeiling = 16384.0f;
    const F one = V::Set1(1.0f), half = V::Set1(0.5f), gain = V::Set1(Gain);
    const F sqrt2 = V::Set1(1.41421356f), ln2 = V::Set1(0.693147181f);
    const F scale = V::Set1(LevelScale), c3 = V::Set1(1.0f / 3), c5 = V::Set1(1.0f / 5), c7 = V::Set1(1.0f / 7);
    const F margin = V::Set1(EstimateMargin), ceiling = V::Set1(EstimateCeiling);
    const F zero = V::Set1(0.0f), finiteMax = V::Set1(3.40282347e38f);
    int exact[BandCount + 8];
    int exactCount = 0;
    int i = 0;
    for (; i + W <= N && i + W <= BandCount; i += W) {
        const F raw = V::Load(M + i);
        const F x = V::Add(V::Mul(V::Sqrt(V::Max(raw, zero)), gain), one);
        // x = f 2^e with f in [1, 2), then f halved (and e raised) above sqrt 2: ln x = e ln 2 + ln f.
        F f = V::Mantissa(x);
        const F big = V::CmpGt(f, sqrt2);
        f = V::Mul(f, V::Select(big, half, one));
        const F ef = V::Add(V::Exponent(x), V::And(big, one));
        const F s = V::Div(V::Sub(f, one), V::Add(f, one));
        const F s2 = V::Mul(s, s);
        const F p = V::Add(one, V::Mul(s2, V::Add(c3, V::Mul(s2, V::Add(c5, V::Mul(s2, c7))))));
        const F lnx = V::Add(V::Mul(ef, ln2), V::Mul(V::Add(s, s), p));
        const F y = V::Mul(lnx, scale);
        const F r = V::RoundNearest(y);
        // Clear of a half, below the ceiling, and a finite power that is not negative (NaN fails).
        const F ok = V::And(V::And(V::CmpLt(V::Abs(V::Sub(y, r)), margin), V::CmpLt(y, ceiling)),
                            V::And(V::CmpGe(raw, zero), V::CmpLe(raw, finiteMax)));
        V::StoreRounded(L + i, r);
        // Nearly every group is clear of the halves, so this branch is well predicted.
        const int okMask = V::MoveMask(ok);
        if (okMask != (1 << W) - 1)
            for (int j = 0; j < W; ++j)
                if (!((okMask >> j) & 1)) exact[exactCount++] = i + j;
    }
    for (int k = 0; k < exactCount; ++k) L[exact[k]] = BandLevelOf(M[exact[k]], Gain);
    for (; i < N; ++i) L[i] = BandLevelOf(M[i], Gain);
}

}  // namespace analyser
