// The analysis against a plain reference written from the definitions: every band level, peak and
// hold counter must be exactly the reference's, frame after frame.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include "PlugHost.h"
#include "dsp/DSP_FFT.h"
#include "dsp/SoundProcs.h"

using analyser::BandCount;
using analyser::FrameSize;
using analyser::HopSize;
using analyser::PeakCount;
using testhost::TPlug;

namespace {

// The four-term Blackman-Harris window as defined: angles in single precision, cosines and sum in
// double. Written here on its own so that a fault in the production table cannot hide in both.
struct TWindow {
    float W[FrameSize];
    TWindow() {
        const float step = float(2 * 3.14159265358979323846 / 2047);
        for (int i = 0; i < FrameSize; ++i) {
            const float a1 = step * float(i), a2 = (2 * step) * float(i), a3 = (3 * step) * float(i);
            W[i] = float(0.35875 - 0.48829 * std::cos(double(a1)) + 0.14128 * std::cos(double(a2)) -
                         0.01168 * std::cos(double(a3)));
        }
    }
};
const TWindow ReferenceWindow;

// The analysis exactly as defined, one step at a time, in the plainest code.
struct TReference {
    bool Stereo = false, Windowing = true;
    int32_t Edges[BandCount + 1] = {};
    float Frames[2][FrameSize] = {};
    int Fill = 0;
    int32_t Levels[2][BandCount] = {}, Peaks[2][PeakCount] = {}, Hold[2][PeakCount] = {};
    dsp::TFFT FFT;
    int FramesDone = 0;

    explicit TReference(int32_t FreqScale) {
        analyser::ComputeBandEdges(analyser::FrequencyScaleArgument(FreqScale), Edges);
        FFT.Init(11, 1, 1, 8);
    }

    void Feed(const float* P, int N) {
        for (int i = 0; i < N; ++i) {
            if (Stereo) {
                Frames[0][Fill] = P[2 * i];
                Frames[1][Fill] = P[2 * i + 1];
            } else {
                Frames[0][Fill] = P[2 * i] + P[2 * i + 1];
            }
            if (++Fill == FrameSize) Analyse();
        }
    }

    void Analyse() {
        const int channels = Stereo ? 2 : 1;
        const float gain = float(channels * 0.0146484375);
        const int32_t fall = Stereo ? 170 : 341;
        for (int c = 0; c < channels; ++c) {
            float in[FrameSize], x[FrameSize];
            for (int i = 0; i < FrameSize; ++i) in[i] = Windowing ? Frames[c][i] * ReferenceWindow.W[i] : Frames[c][i];
            FFT.Forward(in, x, nullptr);
            for (int g = 0; g < PeakCount; ++g)
                if (Peaks[c][g] > 0 && ++Hold[c][g] > 0) Peaks[c][g] = std::max(0, Peaks[c][g] - 16 * Hold[c][g]);
            for (int b = 0; b < BandCount; ++b) {
                auto power = [&](int k) {
                    return k == 0 ? x[0] * x[0] : x[2 * k] * x[2 * k] + x[2 * k - 1] * x[2 * k - 1];
                };
                float m = power(Edges[b]);
                for (int k = Edges[b] + 1; k <= std::max(Edges[b], Edges[b + 1] - 1); ++k)
                    if (power(k) > m) m = power(k);
                int32_t level;
                if (std::isnan(m)) level = 0;
                else if (std::isinf(m)) level = analyser::LevelCeiling;
                else
                    level = int32_t(
                        std::nearbyint(std::log(std::sqrt(double(m)) * gain + 1) * double(analyser::LevelScale)));
                Levels[0][b] = std::max(Levels[0][b] - fall, level);
                if (level >= Peaks[c][b >> 2]) {
                    Peaks[c][b >> 2] = level;
                    Hold[c][b >> 2] = -75;
                }
            }
            for (int i = 0; i < 512; ++i) Frames[c][i] = Frames[c][i + HopSize];
        }
        Fill = 512;
        ++FramesDone;
    }
};

void ExpectSameAnalysis(const TReference& R, const analyser::TTestPlug& P, const char* Where) {
    for (int c = 0; c < 2; ++c) {
        for (int b = 0; b < BandCount; ++b)
            ASSERT_EQ(P.BandLevels[c][b].load(), R.Levels[c][b]) << Where << " channel " << c << " band " << b;
        for (int g = 0; g < PeakCount; ++g) {
            ASSERT_EQ(P.BandPeaks[c][g].load(), R.Peaks[c][g]) << Where << " peak " << c << "," << g;
            ASSERT_EQ(P.PeakHold[c][g].load(), R.Hold[c][g]) << Where << " hold " << c << "," << g;
        }
    }
}

struct TSignalCase {
    const char* Name;
    bool Stereo, Windowing;
    int32_t FreqScale;
    float Amplitude;  // of the noise; tones ride on it
};

class AnalysisMatchesReference : public ::testing::TestWithParam<TSignalCase> {};

TEST_P(AnalysisMatchesReference, FrameByFrame) {
    const TSignalCase c = GetParam();
    TPlug plug;
    ASSERT_TRUE(plug.P().AnalysisReady());
    plug.Param(0, 0, analyser::apStore);
    plug.Param(2, c.FreqScale, analyser::apStore);
    std::vector<uint8_t> state = plug.Save();
    state[16] = c.Windowing;
    state[18] = c.Stereo;
    plug.Load(state);
    plug.Activate();

    TReference ref(c.FreqScale);
    ref.Stereo = c.Stereo;
    ref.Windowing = c.Windowing;
    std::mt19937 rng(2024);
    std::uniform_real_distribution<float> noise(-1, 1);
    // 50 frames of louder and quieter stretches, so that levels fall and peaks hold, fall and rise
    // again, then 230 of silence: long enough for every peak, up to the ceiling level, to fall to
    // nothing once its hold has run out (75 frames, then 16, 32, 48 ... per frame).
    constexpr int Frames = 280, LoudFrames = 50;
    const int total = FrameSize + (Frames - 1) * HopSize, loud = FrameSize + (LoudFrames - 1) * HopSize;
    std::vector<float> audio(2 * size_t(total));
    for (int i = 0; i < loud; ++i) {
        const float envelope = (i / 8000) % 3 == 1 ? 0.02f : 1.0f;
        const float tone = std::sin(float(i) * 0.0712f) * 0.5f;
        audio[2 * i] = c.Amplitude * envelope * (noise(rng) * 0.3f + tone);
        audio[2 * i + 1] = c.Amplitude * envelope * (noise(rng) * 0.1f - tone * 0.7f);
    }
    std::vector<float> out(audio.size());
    // Uneven block sizes, so frames end inside blocks.
    const int blocks[] = {1, 511, 2048, 7, 1536, 999};
    int pos = 0, k = 0, peakFalls = 0;
    int32_t previousPeaks[PeakCount] = {};
    while (pos < total) {
        const int n = std::min(blocks[k++ % 6], total - pos);
        plug.Render(audio.data() + 2 * pos, out.data() + 2 * pos, n);
        ref.Feed(audio.data() + 2 * pos, n);
        pos += n;
        ExpectSameAnalysis(ref, plug.P(), c.Name);
        if (HasFatalFailure()) return;
        for (int g = 0; g < PeakCount; ++g) {
            peakFalls += ref.Peaks[0][g] < previousPeaks[g];
            previousPeaks[g] = ref.Peaks[0][g];
        }
    }
    EXPECT_EQ(ref.FramesDone, Frames);
    EXPECT_GE(peakFalls, PeakCount);  // every marker fell under the comparison
    for (int g = 0; g < PeakCount; ++g) EXPECT_EQ(plug.P().BandPeaks[0][g].load(), 0) << "peak " << g;
    EXPECT_EQ(out, audio);
}

INSTANTIATE_TEST_SUITE_P(Signals, AnalysisMatchesReference,
                         ::testing::Values(TSignalCase{"mono", false, true, 64, 1.0f},
                                           TSignalCase{"stereo", true, true, 64, 1.0f},
                                           TSignalCase{"mono unwindowed linear", false, false, 0, 1.0f},
                                           TSignalCase{"stereo unwindowed log", true, false, 128, 1.0f},
                                           TSignalCase{"quiet", false, true, 37, 1e-2f},
                                           TSignalCase{"loud", true, true, 99, 1e6f},
                                           TSignalCase{"enormous", false, true, 64, 1e30f}),
                         [](const auto& Info) {
                             std::string n = Info.param.Name;
                             for (char& ch : n)
                                 if (!isalnum(uint8_t(ch))) ch = '_';
                             return n;
                         });

// Both versions of the kernels against the definition, bit for bit: every band table of the
// frequency-scale control and random ones (bands of 1 to 40 bins and runs of empty bands, which
// search their first bin), spectra of noise with NaN, infinite, huge, tiny and zero bins strewn in
// (a NaN first bin must stay, a later NaN must never win), and the levels of what they find. The
// kernels read the CCS order; the definition is written on the packed one.
TEST(AnalysisKernels, SSEAndAVX2EqualTheDefinition) {
    plugin::InitPlugLibrary();
    std::vector<const analyser::TAnalysisKernels*> kernels = {&analyser::SSEKernels};
    if (dsp::ProcessorHasAVX2()) kernels.push_back(&analyser::AVX2Kernels);
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> value(-300, 300);
    std::uniform_int_distribution<int> pick(0, 40);
    const float specials[] = {NAN, INFINITY, -INFINITY, 3e38f, 1e-30f, 0.0f, -0.0f};
    std::vector<float> x(FrameSize), ccs(FrameSize + analyser::SpectrumPadding);
    auto randomEdges = [&](int32_t(&Edges)[BandCount + 1]) {
        std::uniform_int_distribution<int> width(0, 40), kind(0, 3);
        Edges[0] = 0;
        for (int b = 1; b < BandCount; ++b) {
            const int w = kind(rng) == 0 ? 0 : kind(rng) < 3 ? 1 + width(rng) % 8 : width(rng);
            Edges[b] = std::min(Edges[b - 1] + w, analyser::BinCount - 1);
        }
        Edges[BandCount] = analyser::BinCount;
    };
    for (int32_t table = 0; table <= 128 + 64; ++table) {
        int32_t edges[BandCount + 1];
        if (table <= 128) analyser::ComputeBandEdges(analyser::FrequencyScaleArgument(table), edges);
        else randomEdges(edges);
        analyser::TBandRange ranges[BandCount];
        for (int b = 0; b < BandCount; ++b) {
            const int32_t first = edges[b], last = std::max(edges[b], edges[b + 1] - 1);
            ranges[b].store(uint32_t(first) | uint32_t(last) << 16);
        }
        for (int trial = 0; trial < 4; ++trial) {
            for (int i = 0; i < FrameSize; ++i) {
                const int p = pick(rng);
                x[i] = p < 7 && trial > 0 ? specials[p] : value(rng);
            }
            ccs[0] = x[0];
            ccs[1] = trial > 0 ? NAN : 1e30f;  // never read
            for (int k = 1; k < analyser::BinCount; ++k) ccs[2 * k] = x[2 * k - 1], ccs[2 * k + 1] = x[2 * k];
            for (size_t i = FrameSize; i < ccs.size(); ++i) ccs[i] = trial > 1 ? NAN : value(rng);
            float want[BandCount];
            for (int b = 0; b < BandCount; ++b) {
                auto power = [&](int k) {
                    return k == 0 ? x[0] * x[0] : x[2 * k] * x[2 * k] + x[2 * k - 1] * x[2 * k - 1];
                };
                float m = power(edges[b]);
                for (int k = edges[b] + 1; k <= std::max(edges[b], edges[b + 1] - 1); ++k)
                    if (power(k) > m) m = power(k);
                want[b] = m;
            }
            for (const analyser::TAnalysisKernels* k : kernels) {
                SCOPED_TRACE(k == &analyser::SSEKernels ? "SSE" : "AVX2");
                float got[BandCount];
                k->BandMaxima(ccs.data(), ranges, got);
                for (int b = 0; b < BandCount; ++b)
                    ASSERT_EQ(std::bit_cast<uint32_t>(got[b]), std::bit_cast<uint32_t>(want[b]))
                        << "table " << table << " trial " << trial << " band " << b << " bins " << edges[b] << ".."
                        << edges[b + 1];
                int32_t levels[BandCount], exact[BandCount];
                k->BandLevels(got, BandCount, 0.029296875f, levels);
                analyser::BandLevelsOf(got, BandCount, 0.029296875f, exact);
                ASSERT_TRUE(std::equal(levels, levels + BandCount, exact)) << "table " << table;
            }
        }
    }
}

// The production window against the formula in long double with exact angles: the single-precision
// angles of the definition leave it within 1e-6, while a wrong coefficient or denominator moves
// hundreds of entries by 1e-4 or more. Then its shape: symmetric, 0.00006 at both ends, 1 in the middle.
TEST(WindowTable, FollowsTheFourTermFormula) {
    plugin::InitPlugLibrary();
    const long double pi = 3.141592653589793238462643383279503L;
    for (int i = 0; i < FrameSize; ++i) {
        const long double a = 2 * pi * i / 2047;
        const long double w =
            0.35875L - 0.48829L * std::cos(a) + 0.14128L * std::cos(2 * a) - 0.01168L * std::cos(3 * a);
        ASSERT_NEAR(double(analyser::WindowTable[i]), double(w), 1e-6) << "entry " << i;
        ASSERT_NEAR(analyser::WindowTable[i], analyser::WindowTable[FrameSize - 1 - i], 2e-6) << "entry " << i;
    }
    EXPECT_NEAR(analyser::WindowTable[0], 0.00006f, 5e-7f);
    EXPECT_NEAR(analyser::WindowTable[FrameSize - 1], 0.00006f, 5e-7f);
    EXPECT_NEAR(analyser::WindowTable[1023], 1.0f, 1e-5f);
    EXPECT_NEAR(analyser::WindowTable[1024], 1.0f, 1e-5f);
}

// The render path's batch of levels against the formula: random powers over the whole float range,
// powers just beside every rounding boundary of the first 6000 levels, and the non-finite ones.
TEST(BandLevel, BatchEqualsFormula) {
    plugin::InitPlugLibrary();
    std::vector<float> m;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> exponent(-45, 38.5f);
    for (int i = 0; i < 100000; ++i) m.push_back(std::pow(10.0f, exponent(rng)));
    for (float gain : {float(0.0146484375), float(2 * 0.0146484375)}) {
        for (int level = 0; level < 6000; ++level) {
            const double x = (std::exp((level + 0.5) / double(analyser::LevelScale)) - 1) / gain;
            float boundary = float(x * x);
            for (int k = 0; k < 3; ++k) boundary = std::nextafter(boundary, 0.0f);
            for (int k = 0; k < 6; ++k, boundary = std::nextafter(boundary, INFINITY)) m.push_back(boundary);
        }
    }
    m.insert(m.end(), {0.0f, std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max(), INFINITY,
                       std::numeric_limits<float>::quiet_NaN(), 1.0f});
    // Every 211th float power up to about 1e13, past the largest level the estimate is used for.
    for (uint32_t bits = 0; bits < 0x55200000u; bits += 211) m.push_back(std::bit_cast<float>(bits));
    for (float gain : {float(0.0146484375), float(2 * 0.0146484375)}) {
        std::vector<int32_t> batch(m.size() + 128);
        for (size_t i = 0; i < m.size(); i += 128)  // in frames of 128 bands, as the render path calls it
            analyser::BandLevelsOf(m.data() + i, int(std::min<size_t>(128, m.size() - i)), gain, batch.data() + i);
        for (size_t i = 0; i < m.size(); ++i) {
            int32_t exact = 0;
            if (std::isinf(m[i])) exact = analyser::LevelCeiling;
            else if (!std::isnan(m[i]))
                exact = int32_t(
                    std::nearbyint(std::log(std::sqrt(double(m[i])) * gain + 1) * double(analyser::LevelScale)));
            ASSERT_EQ(batch[i], exact) << "power " << m[i] << " gain " << gain;
            ASSERT_GE(batch[i], 0);
        }
    }
}

}  // namespace
