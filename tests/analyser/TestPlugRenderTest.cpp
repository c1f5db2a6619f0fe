// The render call: pass-through, frame timing, peaks, bad audio, the floating-point environment,
// no allocation, and a render thread racing a user-interface thread.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <random>
#include <thread>

#include "PlugHost.h"
#include "dsp/DSP_IPP.h"
#include "graphics/DIBmp.h"

using namespace analyser;
using testhost::TPlug;

// Counts allocations while Counting is set (this test program only), on the thread that set it:
// timer threads of the window system post messages meanwhile, and their allocations are not the
// render call's. The replacements pair malloc with free, which the compiler cannot see through.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
static thread_local bool Counting = false;
static std::atomic<long> Allocations{0};
void* operator new(size_t Size) {
    if (Counting) Allocations.fetch_add(1);
    if (void* p = std::malloc(Size ? Size : 1)) return p;
    throw std::bad_alloc();
}
// The non-throwing form too: the sanitizers' own one would hand out blocks these deletes free.
void* operator new(size_t Size, const std::nothrow_t&) noexcept {
    if (Counting) Allocations.fetch_add(1);
    return std::malloc(Size ? Size : 1);
}
void operator delete(void* P) noexcept { std::free(P); }
void operator delete(void* P, size_t) noexcept { std::free(P); }

namespace {

std::vector<float> Noise(int Frames, float Amplitude, unsigned Seed = 1) {
    std::mt19937 rng(Seed);
    std::uniform_real_distribution<float> d(-Amplitude, Amplitude);
    std::vector<float> v(2 * size_t(Frames));
    for (float& x : v) x = d(rng);
    return v;
}

TEST(Render, HiddenEditorPassesAudioAndAnalysesNothing) {
    TPlug plug;
    const std::vector<float> in = Noise(5000, 1);
    std::vector<float> out(in.size());
    plug.P().PictureChanged.store(0);
    plug.Render(in.data(), out.data(), 5000);
    EXPECT_EQ(out, in);
    EXPECT_EQ(plug.P().FillPosition.load(), 0);
    EXPECT_EQ(plug.P().PictureChanged.load(), 0);
}

TEST(Render, ZeroNegativeLengthsAndNullBuffersTouchNothing) {
    TPlug plug;
    plug.Activate();
    std::vector<float> in = Noise(16, 1), out(32, 5.0f);
    for (int32_t n : {0, -1, INT32_MIN}) plug.Render(in.data(), out.data(), n);
    EXPECT_EQ(out, std::vector<float>(32, 5.0f));
    plug.Render(nullptr, out.data(), 16);
    plug.Render(in.data(), nullptr, 16);
    EXPECT_EQ(out, std::vector<float>(32, 5.0f));
    EXPECT_EQ(plug.P().FillPosition.load(), 0);
}

TEST(Render, FirstFrameAfter2048ThenEvery1536EvenOneSampleAtATime) {
    TPlug plug;
    plug.Activate();
    const std::vector<float> in = Noise(2048 + 3 * 1536, 0.5f);
    float out[2];
    plug.P().PictureChanged.store(0);
    std::vector<int> frameEnds;
    for (int i = 0; i < 2048 + 3 * 1536; ++i) {
        plug.Render(in.data() + 2 * i, out, 1);
        if (plug.P().PictureChanged.exchange(0)) frameEnds.push_back(i + 1);
    }
    EXPECT_EQ(frameEnds, (std::vector<int>{2048, 3584, 5120, 6656}));
}

TEST(Render, SilenceLetsPeaksHoldAndFallFasterAndFaster) {
    TPlug plug;
    plug.Activate();
    plug.P().BandPeaks[0][3].store(1365);
    plug.P().PeakHold[0][3].store(-1);
    std::vector<float> silence(2 * 2048, 0.0f);
    plug.Render(silence);
    std::vector<int32_t> seen = {plug.P().BandPeaks[0][3].load()};
    std::vector<float> hop(2 * 1536, 0.0f);
    for (int i = 0; i < 12; ++i) {
        plug.Render(hop);
        seen.push_back(plug.P().BandPeaks[0][3].load());
    }
    // Unchanged for one frame, then down by 16, 32, 48 ... until 0.
    EXPECT_EQ(seen, (std::vector<int32_t>{1365, 1349, 1317, 1269, 1205, 1125, 1029, 917, 789, 645, 485, 309, 117}));
    plug.Render(hop);
    EXPECT_EQ(plug.P().BandPeaks[0][3].load(), 0);
    for (auto& v : plug.P().BandLevels[0]) EXPECT_EQ(v.load(), 0);
}

TEST(Render, StereoSpectrumMergesIntoRowZeroAndKeepsBothPeakRows) {
    TPlug plug;
    plug.Load(std::vector<uint8_t>{100, 0, 0, 0, 0, 0, 0, 0, 64, 0, 0, 0, 64, 0, 0, 0, 1, 1, 1});
    plug.Activate();
    // Left: a low tone; right: a high one.
    std::vector<float> in(2 * 2048);
    for (int i = 0; i < 2048; ++i) {
        in[2 * i] = std::sin(float(i) * 0.05f);
        in[2 * i + 1] = 0.5f * std::sin(float(i) * 2.0f);
    }
    plug.Render(in);
    const auto& p = plug.P();
    for (auto& v : p.BandLevels[1]) EXPECT_EQ(v.load(), 0);
    int loudLeft = 0, loudRight = 0;
    for (int g = 0; g < PeakCount; ++g) {
        if (p.BandPeaks[0][g].load() > p.BandPeaks[0][loudLeft].load()) loudLeft = g;
        if (p.BandPeaks[1][g].load() > p.BandPeaks[1][loudRight].load()) loudRight = g;
    }
    EXPECT_LT(loudLeft, loudRight);  // each peak row follows its own channel
    int loudMerged = 0;
    for (int b = 0; b < BandCount; ++b)
        if (p.BandLevels[0][b].load() > p.BandLevels[0][loudMerged].load()) loudMerged = b;
    EXPECT_EQ(loudMerged >> 2, loudLeft);  // the louder channel wins in the merged row
}

TEST(Render, BandZeroOfTheMostLogarithmicScaleReadsOnlyTheDCBin) {
    TPlug plug;
    plug.Param(2, 128, apStore);
    ASSERT_EQ(plug.P().BandEdges[1].load(), 0);
    plug.Activate();
    std::vector<uint8_t> s = plug.Save();
    s[16] = 0;  // no window: a constant block has power in bin 0 only
    plug.Load(s);
    plug.Activate();
    std::vector<float> dc(2 * 2048, 0.25f);
    plug.Render(dc);
    // X[0] = 2048 x 0.5; the level of that magnitude.
    EXPECT_EQ(plug.P().BandLevels[0][0].load(), BandLevelOf(1024.0f * 1024.0f, float(0.0146484375)));
    EXPECT_EQ(plug.P().BandLevels[0][40].load(), 0);
}

TEST(Render, NonFiniteAndExtremeAudioPassesUnchangedAndNeverPoisonsTheAnalysis) {
    TPlug plug;
    plug.Activate();
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float specials[] = {nan, inf, -inf, 1e-42f, -1e-40f, 3.4e38f, -3.4e38f, 0.0f, -0.0f};
    std::vector<float> in(2 * 4096);
    for (size_t i = 0; i < in.size(); ++i) in[i] = specials[i % 9];
    std::vector<float> out(in.size());
    for (int round = 0; round < 3; ++round) {
        plug.Render(in.data(), out.data(), 4096);
        ASSERT_EQ(std::memcmp(in.data(), out.data(), in.size() * 4), 0);
        for (int c = 0; c < 2; ++c) {
            for (auto& v : plug.P().BandLevels[c]) ASSERT_TRUE(v.load() >= 0 && v.load() <= LevelCeiling);
            for (auto& v : plug.P().BandPeaks[c]) ASSERT_TRUE(v.load() >= 0 && v.load() <= LevelCeiling);
        }
    }
    // After a reset, clean audio gives exactly what a fresh instance gives.
    plug.Message(plugsdk::hmReset, 0, 0);
    TPlug fresh;
    fresh.Activate();
    const std::vector<float> clean = Noise(2048 + 1536, 0.3f, 5);
    plug.Render(clean);
    fresh.Render(clean);
    for (int b = 0; b < BandCount; ++b) ASSERT_EQ(plug.P().BandLevels[0][b].load(), fresh.P().BandLevels[0][b].load());
}

TEST(Render, LeavesTheCallersFloatingPointModeAloneEvenWithTrapsUnmasked) {
    TPlug plug;
    plug.Activate();
    const unsigned saved = _mm_getcsr();
    // A host with the invalid and overflow traps unmasked and rounding toward zero.
    const unsigned host = (0x1F80 & ~(_MM_MASK_INVALID | _MM_MASK_OVERFLOW)) | _MM_ROUND_TOWARD_ZERO;
    std::vector<float> in(2 * 4096, std::numeric_limits<float>::infinity());
    for (size_t i = 0; i < in.size(); i += 3) in[i] = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> out(in.size());
    _mm_setcsr(host);
    plug.Render(in.data(), out.data(), 4096);
    const unsigned after = _mm_getcsr();
    _mm_setcsr(saved);
    EXPECT_EQ(after, host);
}

// Spectrum and sonogram view, mono and stereo: the render call allocates nothing and takes no lock.
TEST(Render, AllocatesNothing) {
    TPlug mono, stereo, sonogram, stereoSonogram;
    stereo.Load(std::vector<uint8_t>{100, 0, 0, 0, 0, 0, 0, 0, 64, 0, 0, 0, 64, 0, 0, 0, 1, 1, 1});
    stereoSonogram.Load(std::vector<uint8_t>{100, 0, 0, 0, 1, 0, 0, 0, 64, 0, 0, 0, 64, 0, 0, 0, 1, 1, 1});
    TPlug* plugs[] = {&mono, &stereo, &sonogram, &stereoSonogram};
    for (TPlug* p : plugs) p->Activate();
    sonogram.Param(0, 1, apStore);
    TPlug::Pump();  // the modes are applied: two sonogram buffers, one with both channels
    ASSERT_TRUE(sonogram.P().SonogramBuffer);
    ASSERT_TRUE(stereoSonogram.P().SonogramBuffer);
    ASSERT_FALSE(stereo.P().SonogramBuffer);
    const int32_t row = sonogram.P().SonogramRow.load();
    const std::vector<float> in = Noise(20000, 1);
    std::vector<float> out(in.size());
    int locks = 0;
    for (TPlug* p : plugs) locks += p->Host.Locks;
    Allocations.store(0);
    Counting = true;
    for (int i = 0; i < 20; ++i)
        for (TPlug* p : plugs) p->Render(in.data(), out.data(), 20000);
    Counting = false;
    EXPECT_EQ(Allocations.load(), 0);
    for (TPlug* p : plugs) locks -= p->Host.Locks;
    EXPECT_EQ(locks, 0);
    EXPECT_NE(sonogram.P().SonogramRow.load(), row);  // the history moved on
}

// Sonogram mode: one history row per channel and frame, from that channel's own levels.
TEST(Render, SonogramWritesARowPerChannelAndFrame) {
    TPlug plug;
    plug.Load(std::vector<uint8_t>{100, 0, 0, 0, 1, 0, 0, 0, 64, 0, 0, 0, 64, 0, 0, 0, 1, 1, 1});
    plug.Activate();
    TPlug::Pump();
    TTestPlug& p = plug.P();
    ASSERT_TRUE(p.SonogramBuffer);
    const int32_t rows = p.PictureRows;
    ASSERT_EQ(p.SonogramBuffer->Height, 2 * rows);
    // Left loud, right silent.
    std::vector<float> in(2 * 2048);
    for (size_t i = 0; i < 2048; ++i) in[2 * i] = float(std::sin(double(i) * 0.3));
    plug.Render(in);
    EXPECT_EQ(p.SonogramRow.load(), 1);
    const uint8_t* left = p.SonogramBuffer->ScanLine(0);
    const uint8_t* right = p.SonogramBuffer->ScanLine(rows);
    int leftSum = 0, rightSum = 0;
    for (int x = 0; x < p.SonogramBuffer->Width; ++x) leftSum += left[x], rightSum += right[x];
    EXPECT_GT(leftSum, 0);
    EXPECT_EQ(rightSum, 0);
    int32_t rightLevels = 0;
    for (auto& v : p.BandLevels[1]) rightLevels += v.load();
    EXPECT_EQ(rightLevels, 0);  // the channels are not merged
    // The ring wraps from the last row to the first.
    std::vector<float> more(2 * 1536 * size_t(rows - 1));
    plug.Render(more);
    EXPECT_EQ(p.SonogramRow.load(), 0);
}

TEST(Render, WithoutTheDSPLibraryAudioStillPassesThrough) {
    // No bitmap may keep a renderer of the library across its reload: the editors painted with them.
    plugin::FinalizePlugLibrary();
    ASSERT_FALSE(dsp::ReloadDSPLibraryFrom("/nonexistent/dsp_ippv2_x64.so"));
    {
        TPlug plug;
        EXPECT_FALSE(plug.P().AnalysisReady());
        plug.Activate();
        const std::vector<float> in = Noise(5000, 1);
        std::vector<float> out(in.size());
        plug.Render(in.data(), out.data(), 5000);
        EXPECT_EQ(out, in);
        for (auto& v : plug.P().BandLevels[0]) EXPECT_EQ(v.load(), 0);
    }
    plugin::FinalizePlugLibrary();
    EXPECT_TRUE(dsp::ReloadDSPLibraryFrom(""));
    TPlug again;
    EXPECT_TRUE(again.P().AnalysisReady());
}

// The audio thread renders while the user-interface thread flips switches, parameters and resets,
// as a host does. Run in the thread-sanitizer build, this shows the shared fields are race-free.
TEST(Render, AudioAndUserInterfaceThreadsTogether) {
    TPlug plug;
    plug.Activate();
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        const std::vector<float> in = Noise(700, 1, 3);
        std::vector<float> out(in.size());
        while (!stop.load()) {
            std::lock_guard<std::recursive_mutex> lock(plug.Host.Processing);  // the host's own rule
            plug.Render(in.data(), out.data(), 700);
        }
    });
    std::mt19937 rng(11);
    for (int i = 0; i < 400; ++i) {
        switch (rng() % 6) {
        case 0: plug.Message(plugsdk::hmReset, 0, 0); break;
        case 1: plug.Param(2, int32_t(rng() % 129), apStore); break;
        case 2: plug.Param(1, int32_t(rng() % 129), apStore); break;
        case 3: {
            std::vector<uint8_t> s = plug.Save();
            s[16 + rng() % 3] ^= 1;
            plug.Load(s);
            break;
        }
        case 4: plug.Message(plugsdk::hmProcessFlags, 0, (rng() & 1) ? 0x10 : 0); break;
        case 5: {
            int32_t sum = 0;  // a drawing pass reads without a lock
            for (auto& v : plug.P().BandLevels[0]) sum += v.load(std::memory_order_relaxed);
            EXPECT_GE(sum, 0);
            plug.P().PictureChanged.store(0);
            break;
        }
        }
    }
    stop.store(true);
    audio.join();
}

}  // namespace
