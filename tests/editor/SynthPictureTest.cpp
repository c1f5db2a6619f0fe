// The editor's pictures: the background's regions at 1x and 2x, and the spectrum view against the
// column-by-column drawing it stands for, with the view's edge cases.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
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

// ---- the bevel of the screen

namespace {

// The bevel as its bands are defined, drawn one over the other in their order: the side bands'
// gradients over rows Top + r to Bottom - r, then the top and bottom bands between the corners,
// then the rings in the r x r corners. At full opacity the last band drawn is what shows.
void ReferenceBevel(TDIB& D, TRect R, int r, int W, uint32_t TopColor, uint32_t BottomColor) {
    D.GradientFill({R.Left, R.Top + r, R.Left + W, R.Bottom - r}, TopColor, BottomColor, 256, 1);
    D.GradientFill({R.Right - W, R.Top + r, R.Right, R.Bottom - r}, TopColor, BottomColor, 256, 1);
    D.FillRect({R.Left + r, R.Top, R.Right - r, R.Top + W}, TopColor, 256);
    D.FillRect({R.Left + r, R.Bottom - W, R.Right - r, R.Bottom}, BottomColor, 256);
    const TRect saved = D.ClipRect;
    for (int k = 0; k < 4; ++k) {
        const bool right = k & 1, bottom = k & 2;
        const int ox = right ? R.Right - r : R.Left, oy = bottom ? R.Bottom - r : R.Top;
        D.SetClipRect({ox, oy, ox + r, oy + r});
        D.Disc(float(right ? R.Right - r - 1 : R.Left + r), float(bottom ? R.Bottom - r - 1 : R.Top + r),
               float(r + 1 - W), float(r + 1), bottom ? BottomColor : TopColor, 1.0f);
        D.SetClipRect(saved);
    }
}

}  // namespace

struct TBevelCase {
    int Radius, Thickness;
};

class ScreenBevel : public ::testing::TestWithParam<TBevelCase> {};

// The editor's bevel (radius 4, thickness 5 at 1x; 8 and 10 at 2x) and others: at full opacity
// the frame is the bands' picture exactly, dither and gradient rows included.
TEST_P(ScreenBevel, IsTheBandsPictureAtFullOpacity) {
    LoadLibraries();
    const auto [r, w] = GetParam();
    const TRect R{7, 4, 184, 155};
    TDIB made(200, 170, 32), expected(200, 170, 32);
    made.FillRect({0, 0, 200, 170}, 0xFF151E23);
    expected.FillRect({0, 0, 200, 170}, 0xFF151E23);
    made.BevelFrame(R, r, w, 0x2F3438, 0x3F4448, 256);
    ReferenceBevel(expected, R, r, w, 0x2F3438, 0x3F4448);
    int differing = 0;
    for (int y = 0; y < 170; ++y)
        for (int x = 0; x < 200; ++x) differing += Pixel(made, x, y) != Pixel(expected, x, y);
    EXPECT_EQ(differing, 0);
    // Below the corner, beside the top band, the side band's gradient begins at row Top + r.
    EXPECT_EQ(Pixel(made, R.Left, R.Top + r), Pixel(expected, R.Left, R.Top + r));
}

INSTANTIATE_TEST_SUITE_P(Frames, ScreenBevel,
                         ::testing::Values(TBevelCase{4, 5}, TBevelCase{8, 10}, TBevelCase{2, 7}, TBevelCase{0, 3},
                                           TBevelCase{4, 4}, TBevelCase{6, 3}));

// ---- the sonogram

namespace {

// A scope picture of W x 2H at 24 bits whose lower half (the background) holds Background.
std::unique_ptr<TDIB> ScopePicture(int W, int H, uint32_t Background) {
    auto p = std::make_unique<TDIB>(W, 2 * H, 24);
    p->FillRect({0, 0, W, H}, 0xFF000000);
    p->FillRect({0, H, W, 2 * H}, Background);
    return p;
}

// A history of H rows (2H in stereo) whose row i holds byte Fill(i, x) at column x.
template <class F>
std::unique_ptr<TDIB> History(int W, int H, bool Stereo, F Fill) {
    auto b = std::make_unique<TDIB>(W, Stereo ? 2 * H : H, 32);
    for (int i = 0; i < b->Height; ++i)
        for (int x = 0; x < W; ++x) b->SharedImage->PixelBuffer[i * b->Stride + x] = uint8_t(Fill(i, x));
    return b;
}

const uint8_t* Byte(const TDIB& P, int X, int Y) { return P.SharedImage->PixelBuffer + Y * P.Stride + 3 * X; }

}  // namespace

// Mono: each byte adds to the background's grey with saturation, the table never wraps.
TEST(SynthSonogram, MonoAddsGreyAndSaturates) {
    graphics::InitGraphUtils();
    const int w = 8, h = 3;
    auto p = ScopePicture(w, h, 0xFF202020);
    const auto b = History(w, h, false, [](int, int X) { return X == 0 ? 255 : X * 10; });
    DrawSonogram(*p, h, *b, 0, false, w);
    EXPECT_EQ(Byte(*p, 0, 0)[0], 0xFF);  // 0x20 + 255 saturates
    EXPECT_EQ(Byte(*p, 0, 0)[2], 0xFF);
    EXPECT_EQ(Byte(*p, 3, 1)[1], 0x20 + 30);
}

// The ring: with it at row k, picture row 0 shows history row k and the last row k - 1.
TEST(SynthSonogram, OldestRowAtTheTopNewestAtTheBottom) {
    graphics::InitGraphUtils();
    const int w = 4, h = 5;
    const auto b = History(w, h, false, [](int I, int) { return 10 * (I + 1); });
    for (int k = 0; k < h; ++k) {
        auto p = ScopePicture(w, h, 0xFF000000);
        DrawSonogram(*p, h, *b, k, false, w);
        EXPECT_EQ(Byte(*p, 1, 0)[0], 10 * (k + 1)) << k;
        EXPECT_EQ(Byte(*p, 1, h - 1)[0], 10 * ((k + h - 1) % h + 1)) << k;
    }
}

// Stereo: left to red, right to blue, green keeps the background; a silent right leaves blue
// alone, and columns past the drawn ones show the background.
TEST(SynthSonogram, StereoChannelsGoToRedAndBlue) {
    graphics::InitGraphUtils();
    const int w = 6, h = 2;
    auto p = ScopePicture(w, h, 0xFF102030);  // red 0x10, green 0x20, blue 0x30
    p->FillRect({0, 0, w, h}, 0xFFFFFFFF);    // what the picture held before
    const auto b = History(w, h, true, [&](int I, int) { return I < h ? 100 : 0; });
    DrawSonogram(*p, h, *b, 0, true, 4);
    const uint8_t* drawn = Byte(*p, 2, 1);
    EXPECT_EQ(drawn[2], 0x10 + 100);
    EXPECT_EQ(drawn[1], 0x20);
    EXPECT_EQ(drawn[0], 0x30);
    const uint8_t* past = Byte(*p, 5, 0);
    EXPECT_EQ(past[2], 0x10);
    EXPECT_EQ(past[0], 0x30);
}

// Mono leaves the columns past the drawn ones as the picture held them; shapes that do not fit
// draw nothing.
TEST(SynthSonogram, UndrawnColumnsAndMismatchedShapes) {
    graphics::InitGraphUtils();
    const int w = 6, h = 2;
    auto p = ScopePicture(w, h, 0xFF000000);
    p->FillRect({0, 0, w, h}, 0xFF0A0A0A);
    const auto b = History(w, h, false, [](int, int) { return 50; });
    DrawSonogram(*p, h, *b, 0, false, 3);
    EXPECT_EQ(Byte(*p, 2, 0)[0], 50);
    EXPECT_EQ(Byte(*p, 3, 0)[0], 0x0A);
    auto q = ScopePicture(w, h, 0xFF000000);
    const auto shortHistory = History(w, 1, false, [](int, int) { return 50; });
    DrawSonogram(*q, h, *shortHistory, 0, false, w);  // fewer history rows than picture rows
    DrawSonogram(*q, h, *b, 0, true, w);              // stereo without the right channel's rows
    DrawSonogram(*q, 3 * h, *b, 0, false, w);         // more rows than the picture has
    EXPECT_EQ(Byte(*q, 0, 0)[0], 0);
    EXPECT_EQ(SonogramColumns(0, 1), 0);
    EXPECT_EQ(SonogramColumns(1, 1.5f), 190);
    EXPECT_EQ(SonogramColumns(std::numeric_limits<float>::quiet_NaN(), 1), 0);
}

// The history's first picture: a grey fade, copied for the right channel in stereo.
TEST(SynthSonogram, FirstHistoryIsAFadeCopiedPerChannel) {
    LoadLibraries();
    const auto mono = MakeSonogramBuffer(16, 10, false, nullptr);
    ASSERT_TRUE(mono);
    EXPECT_EQ(mono->Height, 10);
    EXPECT_GT(mono->SharedImage->PixelBuffer[0], mono->SharedImage->PixelBuffer[9 * mono->Stride]);
    const auto stereo = MakeSonogramBuffer(16, 10, true, nullptr);
    ASSERT_TRUE(stereo);
    ASSERT_EQ(stereo->Height, 20);
    EXPECT_EQ(std::memcmp(stereo->ScanLine(0), stereo->ScanLine(10), size_t(10 * stereo->Stride)), 0);
    EXPECT_FALSE(MakeSonogramBuffer(0, 10, false, nullptr));
    EXPECT_FALSE(MakeSonogramBuffer(16, 0, true, nullptr));
}
