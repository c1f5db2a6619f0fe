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
    if (Hi - Lo < 8) {
        for (int k = Lo + 1; k <= Hi; ++k) m = P[k] > m ? P[k] : m;
        return m;
    }
    __m128 acc = _mm_set1_ps(m);
    int k = Lo + 1;
    for (; k + 3 <= Hi; k += 4) acc = _mm_max_ps(_mm_loadu_ps(P + k), acc);
    if (k <= Hi) acc = _mm_max_ps(_mm_loadu_ps(P + Hi - 3), acc);  // overlap: max is idempotent
    acc = _mm_max_ps(_mm_movehl_ps(acc, acc), acc);
    acc = _mm_max_ss(_mm_shuffle_ps(acc, acc, 1), acc);
    return _mm_cvtss_f32(acc);
}

// ln x is taken from x = 2^e f, f in [sqrt(1/2), sqrt 2), with
// ln f = 2 atanh((f-1)/(f+1)) to seven terms (error below 1e-12), so the approximate level is
// within 1e-7 of the exact one; only where that is within 1e-6 of a rounding boundary, or the
// power is not finite, is the exact formula evaluated.
}  // namespace

void BandLevelsOf(const float* M, int N, float Gain, int32_t* L) noexcept {
    const __m128d one = _mm_set1_pd(1.0), half = _mm_set1_pd(0.5), gain = _mm_set1_pd(double(Gain));
    const __m128d sqrt2 = _mm_set1_pd(std::numbers::sqrt2), ln2 = _mm_set1_pd(std::numbers::ln2);
    const __m128d scale = _mm_set1_pd(double(LevelScale));
    const __m128d magic = _mm_set1_pd(4503599627370496.0);  // 2^52
    const __m128i mantissa = _mm_set1_epi64x(0x000FFFFFFFFFFFFFll), exponent0 = _mm_set1_epi64x(0x3FF0000000000000ll);
    const __m128i magicBits = _mm_castpd_si128(magic);
    const __m128d c3 = _mm_set1_pd(1.0 / 3), c5 = _mm_set1_pd(1.0 / 5), c7 = _mm_set1_pd(1.0 / 7),
                  c9 = _mm_set1_pd(1.0 / 9), c11 = _mm_set1_pd(1.0 / 11), c13 = _mm_set1_pd(1.0 / 13);
    const __m128d limit = _mm_set1_pd(0.5 - 1e-6), absMask = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
    const __m128 finiteMax = _mm_set1_ps(3.40282347e38f), zero = _mm_setzero_ps();
    for (int i = 0; i < N; i += 2) {
        const __m128 mf = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(M + i)));
        const __m128d x = _mm_add_pd(_mm_mul_pd(_mm_sqrt_pd(_mm_cvtps_pd(mf)), gain), one);
        const __m128i bits = _mm_castpd_si128(x);
        __m128d f = _mm_castsi128_pd(_mm_or_si128(_mm_and_si128(bits, mantissa), exponent0));
        const __m128d big = _mm_cmpgt_pd(f, sqrt2);
        f = _mm_mul_pd(f, _mm_or_pd(_mm_and_pd(big, half), _mm_andnot_pd(big, one)));
        // Biased exponent as a double: its bits or-ed under 2^52, minus 2^52.
        const __m128d biased = _mm_sub_pd(_mm_castsi128_pd(_mm_or_si128(_mm_srli_epi64(bits, 52), magicBits)), magic);
        const __m128d e = _mm_add_pd(_mm_sub_pd(biased, _mm_set1_pd(1023.0)), _mm_and_pd(big, one));
        const __m128d s = _mm_div_pd(_mm_sub_pd(f, one), _mm_add_pd(f, one));
        const __m128d s2 = _mm_mul_pd(s, s);
        __m128d p = _mm_add_pd(c11, _mm_mul_pd(s2, c13));
        p = _mm_add_pd(c9, _mm_mul_pd(s2, p));
        p = _mm_add_pd(c7, _mm_mul_pd(s2, p));
        p = _mm_add_pd(c5, _mm_mul_pd(s2, p));
        p = _mm_add_pd(c3, _mm_mul_pd(s2, p));
        const __m128d twoS = _mm_add_pd(s, s);
        const __m128d lnf = _mm_add_pd(twoS, _mm_mul_pd(twoS, _mm_mul_pd(s2, p)));
        const __m128d y = _mm_mul_pd(_mm_add_pd(_mm_mul_pd(e, ln2), lnf), scale);
        const __m128d r = _mm_round_pd(y, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
        const __m128d nearHalf = _mm_cmpgt_pd(_mm_and_pd(_mm_sub_pd(y, r), absMask), limit);
        // Finite and not negative; a NaN fails both comparisons.
        const int finite = _mm_movemask_ps(_mm_and_ps(_mm_cmpge_ps(mf, zero), _mm_cmple_ps(mf, finiteMax))) & 3;
        if (finite == 3 && _mm_movemask_pd(nearHalf) == 0) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(L + i), _mm_cvtpd_epi32(r));
        } else {
            L[i] = BandLevelOf(M[i], Gain);
            L[i + 1] = BandLevelOf(M[i + 1], Gain);
        }
    }
}

namespace {

constexpr int32_t FallMono = 341;

}  // namespace

void TTestPlug::RenderEffect(const float* Source, float* Destination, int32_t Length) noexcept {
    if (Length <= 0 || !Source || !Destination) return;
    if (Source != Destination) {
        if (dsp::ippsCopy_64s)
            dsp::ippsCopy_64s(reinterpret_cast<const Ipp64s*>(Source), reinterpret_cast<Ipp64s*>(Destination), Length);
        else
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
        const int32_t first = std::clamp(BandEdges[b].load(relaxed), 0, BinCount - 1);
        const int32_t next = std::clamp(BandEdges[b + 1].load(relaxed), 0, BinCount);
        lo[b] = first;
        hi[b] = std::max(first, next - 1);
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
