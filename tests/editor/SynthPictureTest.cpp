// The editor's pictures: the background's regions at 1x and 2x, and the spectrum view against the
// column-by-column drawing it stands for, with the view's edge cases.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>

#include "dsp/DSP_IPP.h"
#include "editor/SynthPicture.h"
#include "graphics/DIBmp.h"
#include "graphics/GraphUtils.h"

namespace {

using namespace editor;
using graphics::TDIB;
using graphics::TRect;

void LoadLibraries() {
    static const bool loaded = dsp::LoadDSPLibrary();
    ASSERT_TRUE(loaded);
    graphics::InitEdgeCurves();
}

uint32_t Pixel(const TDIB& D, int X, int Y) {
    uint32_t v;
    std::memcpy(&v, D.SharedImage->PixelBuffer + Y * D.Stride + X * 4, 4);
    return v;
}

// Within Tolerance of Expected in each of red, green and blue.
::testing::AssertionResult Near(uint32_t Actual, uint32_t Expected, int Tolerance) {
    for (int k = 0; k < 3; ++k) {
        const int a = int((Actual >> (8 * k)) & 255), e = int((Expected >> (8 * k)) & 255);
        if (std::abs(a - e) > Tolerance)
            return ::testing::AssertionFailure() << std::hex << Actual << " is not near " << Expected;
    }
    return ::testing::AssertionSuccess();
}

// ---- background

class SynthBackground : public ::testing::TestWithParam<int> {};

// The design layout (panel 285 x 159, scope at 32, 28 sized 128 x 100) at 96 x Scale PPI.
TEST_P(SynthBackground, RegionsTakeTheirColours) {
    LoadLibraries();
    const int k = GetParam();
    uikit::TDispMetrics m;
    m.SetPPI(96 * k, 96 * k);
    TDIB wallpaper;
    const int w = 285 * k, h = 159 * k;
    PaintBackground(wallpaper, w, h, {32 * k, 28 * k, 160 * k, 128 * k}, m);
    ASSERT_EQ(wallpaper.Width, w);
    ASSERT_EQ(wallpaper.Height, h);
    ASSERT_EQ(wallpaper.BitCount, 32);
    const int right = 250 * k;  // right of the screen and of both glows
    // The rims, the top band, the lines at rows 36 and 37 and the body, dithered by up to one step.
    EXPECT_TRUE(Near(Pixel(wallpaper, right, 0), 0x737C81, 1));
    EXPECT_TRUE(Near(Pixel(wallpaper, right, 9 * k), 0x778085, 1));
    EXPECT_TRUE(Near(Pixel(wallpaper, right, 36 * k - 1), 0x879095, 1));
    EXPECT_EQ(Pixel(wallpaper, right, 36 * k), 0x0097A0A5u);
    EXPECT_EQ(Pixel(wallpaper, right, 37 * k), 0x00576065u);
    EXPECT_TRUE(Near(Pixel(wallpaper, right, 38 * k), 0x4E575C, 2));
    EXPECT_TRUE(Near(Pixel(wallpaper, right, h - 9 * k - 1), 0x5E676C, 1));
    EXPECT_TRUE(Near(Pixel(wallpaper, right, h - 1), 0x4E575C, 1));
    // The screen where neither glow reaches is its own colour; near a glow's centre it lightens.
    EXPECT_EQ(Pixel(wallpaper, 14 * k, 80 * k), 0x00151E23u);
    const uint32_t lit = Pixel(wallpaper, 96 * k, 20 * k);
    EXPECT_GT((lit >> 8) & 255, 0x40u);
    EXPECT_GT(Pixel(wallpaper, 96 * k, 140 * k) & 0xFF00, 0x4000u);
    // The rounded corner leaves the panel's colour outside it; the bevel is lighter at the bottom.
    EXPECT_TRUE(Near(Pixel(wallpaper, 7 * k, 4 * k + 1), 0x5E676C, 0x20));
    const uint32_t bevelTop = Pixel(wallpaper, 90 * k, 5 * k), bevelBottom = Pixel(wallpaper, 90 * k, h - 5 * k - 1);
    EXPECT_LT(bevelTop & 255, bevelBottom & 255);
    // The outline runs just inside the bevel, at the screen's left plus 4 design pixels.
    EXPECT_EQ(Pixel(wallpaper, 11 * k, 80 * k), 0x00283035u);
}

INSTANTIATE_TEST_SUITE_P(Scales, SynthBackground, ::testing::Values(1, 2));

// ---- spectrum view

// The view as the editor draws it literally: one EdgeColumn per column, band after band.
void ReferenceSpectrum(TDIB& P, const TSpectrumView& V) {
    const float zoom = V.BandZoom * V.Scale;
    auto top = [&](int I) { return float(LevelRow(V.Levels[size_t(I)], V.Rows, V.AmpHeight)); };
    float last = top(0);
    for (int i = 0; i < 127; ++i) {
        const float t0 = top(i), previous = last;
        const int32_t x = BandColumn(i, V.BandZoom, V.Scale);
        if (t0 > 0) P.EdgeColumn(x, t0, previous, V.Rows - 1, SpectrumFillColor, 2, SpectrumFillAlpha);
        last = t0;
        if (!(zoom > 0)) continue;
        const float next = top(i + 1);
        const int count = BandColumn(i + 1, V.BandZoom, V.Scale) - x;
        float t = t0;
        for (int j = 1; j < count; ++j) {
            const float p = t;
            t = float(t0 + j * ((double(next) - t0) / count));
            if (t > 0) P.EdgeColumn(x + j, t, p, V.Rows - 1, SpectrumFillColor, 2, SpectrumFillAlpha);
            last = t;
        }
    }
    if (!V.ShowPeaks) return;
    const int32_t bottom = (V.Rows + 1) * 4096;
    const int32_t step = uikit::RoundDown(16384.0f * V.BandZoom * V.Scale);
    for (int c = V.Stereo; c >= 0; --c) {
        int32_t px = uikit::RoundDown(24576.0f * V.BandZoom * V.Scale);
        int32_t y0 = bottom - V.AmpHeight * V.Peaks[size_t(c)][0];
        for (int j = 1; j < 32; ++j) {
            const int32_t yj = bottom - V.AmpHeight * V.Peaks[size_t(c)][size_t(j)];
            if (yj < bottom || y0 < bottom) P.ThickLineFx(px - step, y0, px, yj, PeakColors[c]);
            y0 = yj;
            px += step;
        }
    }
}

TSpectrumView RandomView(std::mt19937& Rng, int Rows, float Zoom, int Amplification) {
    TSpectrumView v;
    v.Rows = Rows;
    v.BandZoom = Zoom;
    v.AmpHeight = (Rows * Amplification) >> 6;
    uint32_t level = Rng() % 4096;
    for (auto& l : v.Levels)
        l = level = std::min<uint32_t>(4400, uint32_t(std::max(0, int(level) + int(Rng() % 900) - 450)));
    for (auto& channel : v.Peaks)
        for (auto& p : channel) p = Rng() % 5 == 0 ? 0 : int32_t(Rng() % 4200);
    v.ShowPeaks = Rng() % 3 != 0;
    v.Stereo = Rng() % 2 == 0;
    return v;
}

struct TViewCase {
    int Bits, Width, Rows;
    float Zoom, Scale;
    int Amplification;
};

class SynthSpectrum : public ::testing::TestWithParam<TViewCase> {};

TEST_P(SynthSpectrum, MatchesTheColumnByColumnDrawing) {
    LoadLibraries();
    const TViewCase c = GetParam();
    std::mt19937 rng(uint32_t(c.Width * 31 + c.Rows));
    for (int round = 0; round < 6; ++round) {
        TSpectrumView v = RandomView(rng, c.Rows, c.Zoom, c.Amplification);
        v.Scale = c.Scale;
        TDIB picture(c.Width, c.Rows, c.Bits);
        for (int64_t i = 0; i < picture.SharedImage->ImageSize; ++i)
            picture.SharedImage->PixelBuffer[i] = uint8_t(rng());
        TDIB expected(picture, true);
        DrawSpectrum(picture, v);
        ReferenceSpectrum(expected, v);
        ASSERT_EQ(std::memcmp(picture.SharedImage->PixelBuffer, expected.SharedImage->PixelBuffer,
                              size_t(picture.SharedImage->ImageSize)),
                  0)
            << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Views, SynthSpectrum,
                         ::testing::Values(TViewCase{24, 128, 100, 1.0f, 1, 64},     // the design scope
                                           TViewCase{24, 192, 150, 1.0f, 1.5f, 64},  // at 150 %
                                           TViewCase{32, 512, 400, 1.0f, 4, 128},    // at 4x, loud
                                           TViewCase{24, 300, 60, 2.34375f, 1, 32},  // a wider scope
                                           TViewCase{32, 70, 40, 0.546875f, 1, 64},  // a narrow one
                                           TViewCase{24, 128, 100, 0.0f, 1, 64}));   // never sized

TSpectrumView QuietView() {
    TSpectrumView v;
    v.Rows = 100, v.BandZoom = 1, v.AmpHeight = 100;
    return v;
}

TEST(SynthSpectrumEdges, SilenceLeavesTheBackground) {
    LoadLibraries();
    TDIB picture(128, 100, 24);
    std::memset(picture.SharedImage->PixelBuffer, 0x20, size_t(picture.SharedImage->ImageSize));
    TSpectrumView v = QuietView();
    v.ShowPeaks = v.Stereo = true;  // peaks of 0 on both ends of every segment draw nothing either
    DrawSpectrum(picture, v);
    for (int64_t i = 0; i < picture.SharedImage->ImageSize; ++i)
        ASSERT_EQ(picture.SharedImage->PixelBuffer[i], 0x20) << i;
}

TEST(SynthSpectrumEdges, LevelsAboveThePictureAreNotDrawn) {
    LoadLibraries();
    TDIB picture(128, 100, 24);
    std::memset(picture.SharedImage->PixelBuffer, 0, size_t(picture.SharedImage->ImageSize));
    TSpectrumView v = QuietView();
    v.AmpHeight = 200;  // amplification 128
    v.Levels.fill(1024);
    v.Levels[40] = 2048;  // top exactly 0
    v.Levels[41] = 4096;  // far above the top: negative, not a wrapped row far below
    v.Levels[42] = 65535;
    DrawSpectrum(picture, v);
    auto green = [&](int X, int Y) { return picture.PixelPtr(X, Y)[1]; };
    EXPECT_EQ(LevelRow(4096, 100, 200), -100);
    for (const int x : {40, 41, 42}) EXPECT_EQ(green(x, 99), 0) << x;  // those columns show the background
    EXPECT_GT(green(20, 99), 0);
    EXPECT_EQ(green(20, 49), 0);  // level 1024 at amplification 128: top at row 50
    EXPECT_GT(green(20, 50), 0);
}

TEST(SynthSpectrumEdges, PeaksDrawTheSlopeDownToTheRowBelow) {
    LoadLibraries();
    TDIB picture(128, 100, 32);
    std::memset(picture.SharedImage->PixelBuffer, 0, size_t(picture.SharedImage->ImageSize));
    TSpectrumView v = QuietView();
    v.ShowPeaks = true;
    v.Peaks[0][5] = 2048;  // marker 5 half-way up; its neighbours at 0 lie on row H + 1
    DrawSpectrum(picture, v);
    int lit = 0, left = 128, right = -1;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 128; ++x)
            if (picture.PixelPtr(x, y)[2] != 0) ++lit, left = std::min(left, x), right = std::max(right, x);
    EXPECT_GT(lit, 0);
    // Marker j lies at x = 2 + 4j (the middle of bands 4j to 4j + 3): the segments 4-5 and 5-6 span
    // x = 18 to 26, and the marker itself is 50 rows up from row H + 1 = 101, in full red.
    EXPECT_GE(left, 17);
    EXPECT_LE(right, 27);
    EXPECT_EQ(picture.PixelPtr(22, 51)[2], 0xF0);
    EXPECT_EQ(picture.PixelPtr(22, 49)[2], 0);
}

// Levels above the top, markers clamped far above it and zooms that are not numbers, negative or
// beyond the 32-bit columns: nothing lands in the picture, and nothing is written outside it (the
// sanitizers watch).
TEST(SynthSpectrumEdges, WildViewsDrawNothingAndStayInside) {
    LoadLibraries();
    TDIB picture(64, 40, 24);
    std::memset(picture.SharedImage->PixelBuffer, 0x5A, size_t(picture.SharedImage->ImageSize));
    for (const float zoom :
         {1e30f, -3.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e6f}) {
        TSpectrumView v = QuietView();
        v.Rows = 40, v.BandZoom = zoom, v.AmpHeight = INT32_MAX, v.ShowPeaks = v.Stereo = true;
        v.Levels.fill(UINT32_MAX);
        for (auto& channel : v.Peaks) channel.fill(INT32_MAX);
        DrawSpectrum(picture, v);
        for (int64_t i = 0; i < picture.SharedImage->ImageSize; ++i)
            ASSERT_EQ(picture.SharedImage->PixelBuffer[i], 0x5A) << "zoom " << zoom << ", byte " << i;
    }
}

}  // namespace
