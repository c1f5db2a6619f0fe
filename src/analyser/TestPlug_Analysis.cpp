// The analyser's render path: pass-through, frame filling, transform, band levels and peaks.
// Everything here but the table builders runs on the audio thread.
#include <emmintrin.h>
#include <smmintrin.h>
#include <xmmintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

#include "analyser/TestPlug.h"
#include "analyser/TestPlug_KernelBodies.h"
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

// Four lanes of SSE: what every x86-64-v2 processor runs.
struct TSSE {
    using F = __m128;
    static constexpr int Width = 4;
    static F Set1(float v) noexcept { return _mm_set1_ps(v); }
    static F Load(const float* p) noexcept { return _mm_loadu_ps(p); }
    static F Max(F a, F b) noexcept { return _mm_max_ps(a, b); }
    static F Add(F a, F b) noexcept { return _mm_add_ps(a, b); }
    static F Sub(F a, F b) noexcept { return _mm_sub_ps(a, b); }
    static F Mul(F a, F b) noexcept { return _mm_mul_ps(a, b); }
    static F Div(F a, F b) noexcept { return _mm_div_ps(a, b); }
    static F Sqrt(F a) noexcept { return _mm_sqrt_ps(a); }
    static F And(F a, F b) noexcept { return _mm_and_ps(a, b); }
    static F Select(F m, F a, F b) noexcept { return _mm_blendv_ps(b, a, m); }  // m: all-ones or all-zero lanes
    static F Abs(F a) noexcept { return _mm_and_ps(a, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF))); }
    static F CmpGt(F a, F b) noexcept { return _mm_cmpgt_ps(a, b); }
    static F CmpLt(F a, F b) noexcept { return _mm_cmplt_ps(a, b); }
    static F CmpGe(F a, F b) noexcept { return _mm_cmpge_ps(a, b); }
    static F CmpLe(F a, F b) noexcept { return _mm_cmple_ps(a, b); }
    static F RoundNearest(F a) noexcept { return _mm_round_ps(a, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }
    static int MoveMask(F a) noexcept { return _mm_movemask_ps(a); }
    static void StoreRounded(int32_t* p, F a) noexcept {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_cvtps_epi32(a));
    }
    // Of x = f 2^e (x >= 1): f in [1, 2), and e.
    static F Mantissa(F x) noexcept {
        const __m128i bits = _mm_castps_si128(x);
        return _mm_castsi128_ps(
            _mm_or_si128(_mm_and_si128(bits, _mm_set1_epi32(0x007FFFFF)), _mm_set1_epi32(0x3F800000)));
    }
    static F Exponent(F x) noexcept {
        return _mm_cvtepi32_ps(_mm_sub_epi32(_mm_srli_epi32(_mm_castps_si128(x), 23), _mm_set1_epi32(127)));
    }
    // Bins k to k + 3 from C = their CCS pairs (re, im).
    static void StorePowers(float* P, const float* C) noexcept {
        const __m128 a = _mm_loadu_ps(C), b = _mm_loadu_ps(C + 4);
        const __m128 re = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 im = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
        _mm_storeu_ps(P, _mm_add_ps(_mm_mul_ps(im, im), _mm_mul_ps(re, re)));
    }
    static void StoreZeros(float* P) noexcept { _mm_storeu_ps(P, _mm_setzero_ps()); }
    static F LoadMask(const int32_t* p) noexcept {
        return _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
    // Pairs of lanes, then pairs of pairs: four vectors' maxima in one vector, in order.
    static void StoreMaxima(const F (&A)[4], float* M) noexcept {
        const __m128 p0 = _mm_max_ps(_mm_shuffle_ps(A[0], A[1], _MM_SHUFFLE(2, 0, 2, 0)),
                                     _mm_shuffle_ps(A[0], A[1], _MM_SHUFFLE(3, 1, 3, 1)));
        const __m128 p1 = _mm_max_ps(_mm_shuffle_ps(A[2], A[3], _MM_SHUFFLE(2, 0, 2, 0)),
                                     _mm_shuffle_ps(A[2], A[3], _MM_SHUFFLE(3, 1, 3, 1)));
        _mm_storeu_ps(M, _mm_max_ps(_mm_shuffle_ps(p0, p1, _MM_SHUFFLE(2, 0, 2, 0)),
                                    _mm_shuffle_ps(p0, p1, _MM_SHUFFLE(3, 1, 3, 1))));
    }
};

}  // namespace

void BandLevelsOf(const float* M, int N, float Gain, int32_t* L) noexcept { BandLevelsBody<TSSE>(M, N, Gain, L); }

namespace {
void BandMaximaSSE(const float* C, const TBandRange* Ranges, float* M) noexcept { BandMaximaBody<TSSE>(C, Ranges, M); }
}  // namespace

const TAnalysisKernels SSEKernels = {&BandMaximaSSE, &BandLevelsOf};

const TAnalysisKernels& BestAnalysisKernels() noexcept { return dsp::ProcessorHasAVX2() ? AVX2Kernels : SSEKernels; }

namespace {

constexpr int32_t FallMono = 341;

// The window of an unwindowed analysis: x 1 leaves every sample as it is.
constexpr auto UnitWindow = [] {
    std::array<float, FrameSize> w{};
    for (float& v : w) v = 1.0f;
    return w;
}();

}  // namespace

// Larger blocks, overlapping ones and blocks analysed as they pass come here.
void TTestPlug::RenderOther(const float* Source, float* Destination, int32_t Length) noexcept {
    if (Length <= 0 || !Source || !Destination) return;
    if (Source != Destination) {
        if (IsSmallCopy(Source, Destination, Length)) dsp::CopyFrames(Source, Destination, uint32_t(Length));
        else if (dsp::ippsCopy_64s)
            dsp::ippsCopy_64s(reinterpret_cast<const Ipp64s*>(Source), reinterpret_cast<Ipp64s*>(Destination), Length);
        else  // the library or its entry is missing: the audio still passes
            std::memmove(Destination, Source, size_t(Length) * 2 * sizeof(float));
    }
    if (Active.load(std::memory_order_relaxed) && FFTReady) AnalyseBlock(Source, Length);
}

void TTestPlug::AnalyseBlock(const float* Source, int32_t Length) noexcept {
    TAnalysisFPMode fpMode;
    // Read once: a host that breaks its lock can at worst mix two settings, never leave the buffers.
    const bool isStereo = Stereo.load(std::memory_order_relaxed) != 0;
    int32_t fill = FillPosition.load(std::memory_order_relaxed);
    if (fill < 0 || fill > FrameSize) fill = 0;
    const float* p = Source;
    uint32_t remaining = uint32_t(Length);
    while (remaining > 0) {
        const uint32_t n = std::min(uint32_t(FrameSize - fill), remaining);
        if (fill + int32_t(n) < FrameSize) {
            if (isStereo) {
                dsp::SplitStereo(p, dsp::TStereoPair{FrameBuffers[0] + fill, FrameBuffers[1] + fill}, n);
            } else {
                dsp::StereoToMono(p, FrameBuffers[0] + fill, n);
            }
            fill += int32_t(n);
        } else {
            CompleteFrame(p, fill, isStereo);
            AnalyseFrame(isStereo);
            fill = OverlapSize;
        }
        remaining -= n;
        p += 2 * size_t(n);
    }
    FillPosition.store(fill, std::memory_order_relaxed);
}

// The frame's held samples and the FrameSize - Fill new ones at Source go, windowed, into Input;
// the last OverlapSize samples stay in FrameBuffers as the start of the next frame. One pass over
// the new samples: they are summed or split, windowed and (past the hop) kept together.
void TTestPlug::CompleteFrame(const float* Source, int32_t Fill, bool IsStereo) noexcept {
    const float* w = Windowing.load(std::memory_order_relaxed) != 0 ? WindowTable : UnitWindow.data();
    const int channels = IsStereo ? 2 : 1;
    for (int c = 0; c < channels; ++c) {
        if (Fill > 0) dsp::MultiplyBlocks(FrameBuffers[c], Input[c], w, uint32_t(Fill));
        if (Fill > HopSize)  // held samples past the hop: moved down after they were windowed
            std::memmove(FrameBuffers[c], FrameBuffers[c] + HopSize, size_t(Fill - HopSize) * sizeof(float));
    }
    const int32_t split = std::max(Fill, HopSize);  // new samples from here on are kept
    const uint32_t before = uint32_t(split - Fill), after = uint32_t(FrameSize - split);
    const float* rest = Source + 2 * size_t(before);
    if (IsStereo) {
        dsp::SplitStereoWindowed(Source, {Input[0] + Fill, Input[1] + Fill}, w + Fill, {}, before);
        dsp::SplitStereoWindowed(rest, {Input[0] + split, Input[1] + split}, w + split,
                                 {FrameBuffers[0] + (split - HopSize), FrameBuffers[1] + (split - HopSize)}, after);
    } else {
        dsp::StereoToMonoWindowed(Source, Input[0] + Fill, w + Fill, nullptr, before);
        dsp::StereoToMonoWindowed(rest, Input[0] + split, w + split, FrameBuffers[0] + (split - HopSize), after);
    }
}

void TTestPlug::AnalyseFrame(bool IsStereo) noexcept {
    constexpr auto relaxed = std::memory_order_relaxed;
    const int channels = IsStereo ? 2 : 1;
    const float gain = float(channels * 0.0146484375);
    // Stereo spectrum mode merges both channels into row 0 against half the fall; the sonogram
    // keeps a row per channel.
    const bool sonogram = Sonogram.Bits != nullptr;
    const int32_t fall = IsStereo && !sonogram ? FallMono >> 1 : FallMono;

    for (int c = 0; c < channels; ++c) {
        FFT->ForwardCCS(Input[c], Spectrum);

        Kernels->BandMaxima(Spectrum, BandRanges, BandMax);
        Kernels->BandLevels(BandMax, BandCount, gain, Levels);

        // Group by group (the groups do not meet): a marker above 0 first counts its hold and,
        // once that has run out, falls by 16 x hold; then a level of its four bands at or above
        // it raises it. Over the four bands that leaves the marker at the larger of itself and
        // their maximum, raised (hold reset) when that maximum reached it. Written so, it needs
        // no branch that depends on the levels.
        TRelaxedInt* peaks = BandPeaks[c];
        TRelaxedInt* hold = PeakHold[c];
        TRelaxedInt* target = BandLevels[sonogram ? c : 0];
        for (int g = 0; g < PeakCount; ++g) {
            int32_t peak = peaks[g].load(relaxed);
            int32_t h = hold[g].load(relaxed);
            const bool falling = peak > 0;
            h += falling;
            const int32_t fallen = int32_t(std::max<int64_t>(0, int64_t(peak) - 16 * int64_t(h)));
            peak = falling && h > 0 ? fallen : peak;
            int32_t loudest = Levels[4 * g];
            for (int b = 4 * g; b < 4 * g + 4; ++b) {
                const int32_t level = Levels[b];
                target[b].store(std::max(target[b].load(relaxed) - fall, level), relaxed);
                loudest = std::max(loudest, level);
            }
            const bool raised = loudest >= peak;
            peaks[g].store(raised ? loudest : peak, relaxed);
            hold[g].store(raised ? -75 : h, relaxed);
        }
        if (sonogram) WriteSonogramRow(c);
    }
    if (sonogram) AdvanceSonogramRow();
    PictureChanged.store(1, std::memory_order_release);
}

}  // namespace analyser
