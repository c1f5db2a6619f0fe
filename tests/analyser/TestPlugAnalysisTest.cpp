// The analysis against a plain reference written from the definitions: every band level, peak and
// hold counter must be exactly the reference's, frame after frame.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include "PlugHost.h"
#include "dsp/DSP_FFT.h"

using analyser::BandCount;
using analyser::FrameSize;
using analyser::HopSize;
using analyser::PeakCount;
using testhost::TPlug;

namespace {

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
            for (int i = 0; i < FrameSize; ++i) in[i] = Windowing ? Frames[c][i] * analyser::WindowTable[i] : Frames[c][i];
            FFT.Forward(in, x, nullptr);
            for (int g = 0; g < PeakCount; ++g)
                if (Peaks[c][g] > 0 && ++Hold[c][g] > 0) Peaks[c][g] = std::max(0, Peaks[c][g] - 16 * Hold[c][g]);
            for (int b = 0; b < BandCount; ++b) {
                auto power = [&](int k) { return k == 0 ? x[0] * x[0] : x[2 * k] * x[2 * k] + x[2 * k - 1] * x[2 * k - 1]; };
                float m = power(Edges[b]);
                for (int k = Edges[b] + 1; k <= std::max(Edges[b], Edges[b + 1] - 1); ++k)
                    if (power(k) > m) m = power(k);
                int32_t level;
                if (std::isnan(m)) level = 0;
                else if (std::isinf(m)) level = analyser::LevelCeiling;
                else level = int32_t(std::nearbyint(std::log(std::sqrt(double(m)) * gain + 1) * double(analyser::LevelScale)));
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
    // Louder and quieter stretches so that levels fall and peaks hold, fall and rise again.
    const int total = FrameSize + 24 * HopSize;
    std::vector<float> audio(2 * size_t(total));
    for (int i = 0; i < total; ++i) {
        const float envelope = (i / 8000) % 3 == 1 ? 0.02f : 1.0f;
        const float tone = std::sin(float(i) * 0.0712f) * 0.5f;
        audio[2 * i] = c.Amplitude * envelope * (noise(rng) * 0.3f + tone);
        audio[2 * i + 1] = c.Amplitude * envelope * (noise(rng) * 0.1f - tone * 0.7f);
    }
    std::vector<float> out(audio.size());
    // Uneven block sizes, so frames end inside blocks.
    const int blocks[] = {1, 511, 2048, 7, 1536, 999};
    int pos = 0, k = 0;
    while (pos < total) {
        const int n = std::min(blocks[k++ % 6], total - pos);
        plug.Render(audio.data() + 2 * pos, out.data() + 2 * pos, n);
        ref.Feed(audio.data() + 2 * pos, n);
        pos += n;
        ExpectSameAnalysis(ref, plug.P(), c.Name);
        if (HasFatalFailure()) return;
    }
    EXPECT_EQ(ref.FramesDone, 25);
    EXPECT_EQ(out, audio);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, AnalysisMatchesReference,
    ::testing::Values(TSignalCase{"mono", false, true, 64, 1.0f}, TSignalCase{"stereo", true, true, 64, 1.0f},
                      TSignalCase{"mono unwindowed linear", false, false, 0, 1.0f},
                      TSignalCase{"stereo unwindowed log", true, false, 128, 1.0f},
                      TSignalCase{"quiet", false, true, 37, 1e-4f}, TSignalCase{"loud", true, true, 99, 1e6f},
                      TSignalCase{"enormous", false, true, 64, 1e30f}),
    [](const auto& Info) {
        std::string n = Info.param.Name;
        for (char& ch : n)
            if (!isalnum(uint8_t(ch))) ch = '_';
        return n;
    });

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
                exact = int32_t(std::nearbyint(std::log(std::sqrt(double(m[i])) * gain + 1) * double(analyser::LevelScale)));
            ASSERT_EQ(batch[i], exact) << "power " << m[i] << " gain " << gain;
            ASSERT_GE(batch[i], 0);
        }
    }
}

}  // namespace
