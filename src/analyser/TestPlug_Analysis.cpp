// The analyser's render path: pass-through, frame filling, transform, band levels and peaks.
// Everything here but the table builders runs on the audio thread.
#include <emmintrin.h>
#include <smmintrin.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "analyser/TestPlug.h"
#include "dsp/DSP_IPP.h"
#include "dsp/SoundProcs.h"

namespace analyser {

float WindowTable[FrameSize];
float LevelScale = 0;

void InitWindowTable() {
    const float theta = float(2 * std::numbers::pi / 2047);
    const float theta2 = 2 * theta, theta3 = 3 * theta;
    for (int i = 0; i < FrameSize; ++i) {
        const float fi = float(i);
        WindowTable[i] = float(0.35875 - 0.48829 * std::cos(double(theta * fi)) +
                               0.14128 * std::cos(double(theta2 * fi)) - 0.01168 * std::cos(double(theta3 * fi)));
    }
    LevelScale = dsp::SoundConstants.LevelScale;  // 4096 x (1 / ln 11), both in single precision
}

int32_t FrequencyScaleArgument(int32_t Value) {
    const int32_t v = std::clamp(Value, 0, 128);
    const float exponent = float(v) * 0.0078125f;
    return int32_t(std::nearbyint(float(std::exp(double(exponent) * std::log(2000.0)) - 1))) + 1;
}

void ComputeBandEdges(int32_t A, int32_t (&Edges)[BandCount + 1]) {
    A = std::clamp(A, 1, 1 << 24);  // single(A) stays exact; the edges stay inside 0..1024
    const double lnA1 = std::log(double(float(A) + 1.0f));
    const double divisor = double(1.03f);
    Edges[0] = 0;
    for (int i = 1; i <= BandCount; ++i) {
        const float b = float((double(i) / 128 + 0.03) / divisor);
        const float e = float(std::exp(double(b) * lnA1) - 1);
        const float edge = std::nearbyint((e * 1024.0f) / float(A));
        Edges[i] = std::clamp(int32_t(edge), 0, BinCount);
    }
    Edges[BandCount] = BinCount;
}

int32_t BandLevelOf(float M, float Gain) {
    if (!(M >= 0)) return 0;  // NaN: no defined magnitude, counted as silence
    if (M == INFINITY) return LevelCeiling;
    const double y = std::log(std::sqrt(double(M)) * double(Gain) + 1.0) * double(LevelScale);
    return int32_t(std::nearbyint(y));
}

namespace {

// Audio thread. Sets a known floating-point mode for the analysis (flush and treat denormals as
// zero, round to nearest, every exception masked, whatever the host had) and restores the host's.
class TAnalysisFPMode {
public:
    TAnalysisFPMode() noexcept : Saved(_mm_getcsr()) { _mm_setcsr(0x9FC0); }
    ~TAnalysisFPMode() { _mm_setcsr(Saved); }

private:
    unsigned Saved;
};

// Power of bins 0 to 1023 from a packed spectrum: X[0]^2, then X[2k]^2 + X[2k-1]^2.
void BinPowers(const float* X, float* P) noexcept {
    P[0] = X[0] * X[0];
    int k = 1;
    for (; k + 3 < BinCount; k += 4) {
        const __m128 a = _mm_loadu_ps(X + 2 * k - 1);  // re k, im k, re k+1, im k+1
        const __m128 b = _mm_loadu_ps(X + 2 * k + 3);
        const __m128 re = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 im = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
        _mm_storeu_ps(P + k, _mm_add_ps(_mm_mul_ps(im, im), _mm_mul_ps(re, re)));
    }
    for (; k < BinCount; ++k) P[k] = X[2 * k] * X[2 * k] + X[2 * k - 1] * X[2 * k - 1];
}

// Largest power of bins Lo..Hi: the first bin starts, a later one wins only when strictly larger.
// _mm_max_ps(x, acc) is "x > acc ? x : acc" lane by lane, the same rule, NaN included.
float BandMaximum(const float* P, int Lo, int Hi) noexcept {
    float m = P[Lo];
    if (Hi - Lo < 3) {
        for (int k = Lo + 1; k <= Hi; ++k) m = P[k] > m ? P[k] : m;
        return m;
    }
    // Loads may overlap one another and the first bin: the maximum is idempotent.
    __m128 acc = _mm_set1_ps(m);
    int k = Lo;
    for (; k + 3 < Hi; k += 4) acc = _mm_max_ps(_mm_loadu_ps(P + k), acc);
    acc = _mm_max_ps(_mm_loadu_ps(P + Hi - 3), acc);
    acc = _mm_max_ps(_mm_movehl_ps(acc, acc), acc);
    acc = _mm_max_ss(_mm_shuffle_ps(acc, acc, 1), acc);
    return _mm_cvtss_f32(acc);
}

// Levels without a logarithm per band: the level is estimated in single precision, four bands at a
// time, and taken when the estimate lies clearly inside a rounding interval. For every float power
// below level 16384 the estimate is within 0.0024 of the exact level (checked over all of them; the
// float rounding of x, ln f to four terms, the sum and the scaling bound it by 0.005), so estimates
// at least 0.005 from a half round as the formula does. Other bands, and non-finite or very large
// powers, take the formula, after the vector pass so that they cost no mispredicted branch in it.
constexpr float EstimateMargin = 0.5f - 0.005f;
constexpr float EstimateCeiling = 16384.0f;

}  // namespace

void BandLevelsOf(const float* M, int N, float Gain, int32_t* L) noexcept {
    const __m128 one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f), gain = _mm_set1_ps(Gain);
    const __m128 sqrt2 = _mm_set1_ps(1.41421356f), ln2 = _mm_set1_ps(0.693147181f);
    const __m128 scale = _mm_set1_ps(LevelScale), c3 = _mm_set1_ps(1.0f / 3), c5 = _mm_set1_ps(1.0f / 5),
                 c7 = _mm_set1_ps(1.0f / 7);
    const __m128 margin = _mm_set1_ps(EstimateMargin), ceiling = _mm_set1_ps(EstimateCeiling);
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)), zero = _mm_setzero_ps();
    const __m128 finiteMax = _mm_set1_ps(3.40282347e38f);
    const __m128i mantissa = _mm_set1_epi32(0x007FFFFF), exponent0 = _mm_set1_epi32(0x3F800000);
    int exact[BandCount + 4];
    int exactCount = 0;
    int i = 0;
    for (; i + 4 <= N && i + 4 <= BandCount; i += 4) {
        const __m128 raw = _mm_loadu_ps(M + i);
        const __m128 m = _mm_max_ps(raw, zero);
        const __m128 x = _mm_add_ps(_mm_mul_ps(_mm_sqrt_ps(m), gain), one);
        const __m128i bits = _mm_castps_si128(x);
        __m128 f = _mm_castsi128_ps(_mm_or_si128(_mm_and_si128(bits, mantissa), exponent0));
        const __m128 big = _mm_cmpgt_ps(f, sqrt2);
        f = _mm_mul_ps(f, _mm_or_ps(_mm_and_ps(big, half), _mm_andnot_ps(big, one)));
        const __m128i e = _mm_sub_epi32(_mm_srli_epi32(bits, 23), _mm_set1_epi32(127));
        const __m128 ef = _mm_add_ps(_mm_cvtepi32_ps(e), _mm_and_ps(big, one));
        const __m128 s = _mm_div_ps(_mm_sub_ps(f, one), _mm_add_ps(f, one));
        const __m128 s2 = _mm_mul_ps(s, s);
        const __m128 p = _mm_add_ps(one, _mm_mul_ps(s2, _mm_add_ps(c3, _mm_mul_ps(s2, _mm_add_ps(c5, _mm_mul_ps(s2, c7))))));
        const __m128 lnx = _mm_add_ps(_mm_mul_ps(ef, ln2), _mm_mul_ps(_mm_add_ps(s, s), p));
        const __m128 y = _mm_mul_ps(lnx, scale);
        const __m128 r = _mm_round_ps(y, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
        // Clear of a half, below the ceiling, and a finite power that is not negative (NaN fails).
        const __m128 ok = _mm_and_ps(_mm_and_ps(_mm_cmplt_ps(_mm_and_ps(_mm_sub_ps(y, r), absMask), margin),
                                                _mm_cmplt_ps(y, ceiling)),
                                     _mm_and_ps(_mm_cmpge_ps(raw, zero), _mm_cmple_ps(raw, finiteMax)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(L + i), _mm_cvtps_epi32(r));
        // Nearly every group of four is clear of the halves, so this branch is well predicted.
        const int okMask = _mm_movemask_ps(ok);
        if (okMask != 0xF)
            for (int j = 0; j < 4; ++j)
                if (!((okMask >> j) & 1)) exact[exactCount++] = i + j;
    }
    for (int k = 0; k < exactCount; ++k) L[exact[k]] = BandLevelOf(M[exact[k]], Gain);
    for (; i < N; ++i) L[i] = BandLevelOf(M[i], Gain);
}

namespace {

constexpr int32_t FallMono = 341;

}  // namespace

void TTestPlug::RenderEffect(const float* Source, float* Destination, int32_t Length) noexcept {
    if (Length <= 0 || !Source || !Destination) return;
    if (Source != Destination) {
        if (dsp::ippsCopy_64s)
            dsp::ippsCopy_64s(reinterpret_cast<const Ipp64s*>(Source), reinterpret_cast<Ipp64s*>(Destination), Length);
        else  // the library or its entry is missing: the audio still passes
            std::memmove(Destination, Source, size_t(Length) * 2 * sizeof(float));
    }
    if (!Active.load(std::memory_order_relaxed) || !FFTReady) return;

    TAnalysisFPMode fpMode;
    // Read once: a host that breaks its lock can at worst mix two settings, never leave the buffers.
    const bool isStereo = Stereo.load(std::memory_order_relaxed) != 0;
    int32_t fill = FillPosition.load(std::memory_order_relaxed);
    if (fill < 0 || fill > FrameSize) fill = 0;
    const float* p = Source;
    uint32_t remaining = uint32_t(Length);
    while (remaining > 0) {
        const uint32_t n = std::min(uint32_t(FrameSize - fill), remaining);
        if (isStereo) {
            dsp::SplitStereo(p, dsp::TStereoPair{FrameBuffers[0] + fill, FrameBuffers[1] + fill}, n);
        } else {
            dsp::StereoToMono(p, FrameBuffers[0] + fill, n);
        }
        fill += int32_t(n);
        if (fill >= FrameSize) {
            AnalyseFrame(isStereo);
            fill = OverlapSize;
        }
        remaining -= n;
        p += 2 * size_t(n);
    }
    FillPosition.store(fill, std::memory_order_relaxed);
}

void TTestPlug::AnalyseFrame(bool IsStereo) noexcept {
    constexpr auto relaxed = std::memory_order_relaxed;
    const int channels = IsStereo ? 2 : 1;
    const float gain = float(channels * 0.0146484375);
    const bool windowing = Windowing.load(relaxed) != 0;
    // Stereo spectrum mode merges both channels into row 0 against half the fall.
    const int32_t fall = IsStereo ? FallMono >> 1 : FallMono;

    int32_t lo[BandCount], hi[BandCount];
    for (int b = 0; b < BandCount; ++b) {
        const uint32_t range = BandRanges[b].load(relaxed);
        lo[b] = int32_t(range & 0xFFFF);
        hi[b] = int32_t(range >> 16);
    }

    for (int c = 0; c < channels; ++c) {
        const float* frame = FrameBuffers[c];
        if (windowing) {
            dsp::MultiplyBlocks(frame, Temp, WindowTable, FrameSize);
            frame = Temp;
        }
        FFT->Forward(frame, Spectrum, nullptr);

        TRelaxedInt* peaks = BandPeaks[c];
        TRelaxedInt* hold = PeakHold[c];
        for (int g = 0; g < PeakCount; ++g) {
            const int32_t peak = peaks[g].load(relaxed);
            if (peak <= 0) continue;
            const int32_t h = hold[g].load(relaxed) + 1;
            hold[g].store(h, relaxed);
            if (h > 0) peaks[g].store(int32_t(std::max<int64_t>(0, int64_t(peak) - 16 * int64_t(h))), relaxed);
        }

        BinPowers(Spectrum, Power);
        for (int b = 0; b < BandCount; ++b) BandMax[b] = BandMaximum(Power, lo[b], hi[b]);
        BandLevelsOf(BandMax, BandCount, gain, Levels);

        TRelaxedInt* target = BandLevels[0];
        for (int b = 0; b < BandCount; ++b) {
            const int32_t level = Levels[b];
            const int32_t t = target[b].load(relaxed);
            target[b].store(std::max(t - fall, level), relaxed);
            const int g = b >> 2;
            if (level >= peaks[g].load(relaxed)) {
                peaks[g].store(level, relaxed);
                hold[g].store(-75, relaxed);
            }
        }
        std::memcpy(FrameBuffers[c], FrameBuffers[c] + HopSize, OverlapSize * sizeof(float));
    }
    PictureChanged.store(1, std::memory_order_release);
}

}  // namespace analyser
