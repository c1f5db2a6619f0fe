#pragma once
// The per-frame reductions of the analysis in two versions: SSE (x86-64-v2, which the shipped
// binary assumes) and AVX2, chosen at run time where the processor and the system support it. Each
// lane does the single-precision operations of the definition (no fused multiply-add), and a
// maximum does not depend on the order it visits its bins in, so both versions give the same bits.
// Audio thread, inside the analysis's own floating-point mode.
#include <atomic>
#include <cstdint>

namespace analyser {

inline constexpr int BandCount = 128;
inline constexpr int BinCount = 1024;
// The level of an infinite magnitude; above the level of any finite float (about 69 700).
inline constexpr int32_t LevelCeiling = 131072;

// 4096 x (1 / ln 11), both factors in single precision; process-wide, set at library start-up.
extern float LevelScale;
// Level of a band whose largest power is M: Round(ln(sqrt(M) Gain + 1) LevelScale), computed exactly;
// a NaN power is silence and an infinite one LevelCeiling.
int32_t BandLevelOf(float M, float Gain);
// The same for N maxima at once, as the render path computes them (the first 128 in vectors,
// any further ones by the formula). Audio thread.
void BandLevelsOf(const float* M, int N, float Gain, int32_t* L) noexcept;

inline constexpr int SpectrumPadding = 16;

// Ranges[b] = first bin | last bin << 16 (bins 0 to 1023, first <= last), read once per band.
using TBandRange = std::atomic<uint32_t>;

struct TAnalysisKernels {
    // M[b] = the largest bin power of band b straight from the spectrum C in CCS order (bin k's
    // two parts at C[2k] and C[2k + 1]; 2048 floats and SpectrumPadding readable ones after them,
    // whose values do not matter, C[1] unread), in one pass: power(0) = C[0]^2,
    // power(k) = C[2k + 1]^2 + C[2k]^2; the first bin starts the search and a later one wins only
    // when strictly larger (so a NaN power never wins, unless it is the first).
    void (*BandMaxima)(const float* C, const TBandRange* Ranges, float* M) noexcept;
    // BandLevelsOf.
    void (*BandLevels)(const float* M, int N, float Gain, int32_t* L) noexcept;
};

extern const TAnalysisKernels SSEKernels;
extern const TAnalysisKernels AVX2Kernels;
// AVX2Kernels where the processor runs them, else SSEKernels.
const TAnalysisKernels& BestAnalysisKernels() noexcept;

}  // namespace analyser
