// The scope control: its double-height picture, the stored background and the clip that guards
// it, resizing, the refresh sequence, the line-colour table, and what reaches the screen.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "controls/KitFixture.h"
#include "editor/SynthPicture.h"
#include "editor/WAVScope.h"
#include "graphics/DIBmp.h"

namespace {

using controls::test::KitTest;
using editor::TWAVScope;
using graphics::TDIB;

uint32_t PictureAt(const TDIB& P, int X, int Y) {
    const uint8_t* p = P.SharedImage->PixelBuffer + Y * P.Stride + X * P.BytesPerPixel;
    return 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// A 64 x 40 background: a colour per row.
std::unique_ptr<TDIB> Rows() {
    auto b = std::make_unique<TDIB>(64, 40, 32);
    for (int y = 0; y < 40; ++y) b->FillRect({0, y, 64, y + 1}, 0xFF000000u | uint32_t(y * 6) << 8 | 0x10);
    return b;
}

class Scope : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        MakeRoot(200, 150, 0xFF203040);
        S = new TWAVScope(Form);
        S->SetBounds(20, 10, 64, 40);
        S->SetParent(Root);
        Pump();
    }
    TWAVScope* S = nullptr;
};

TEST_F(Scope, StoredBackgroundIsGuardedAndRestoredExactly) {
    EXPECT_FALSE(S->Picture());
    S->RestoreBackground();  // nothing to restore yet
    S->SetBackground(Rows().get());
    ASSERT_TRUE(S->Picture());
    const TDIB& p = *S->Picture();
    EXPECT_EQ(p.Width, 64);
    EXPECT_EQ(p.Height, 80);
    EXPECT_EQ(S->PictureHeight(), 40);
    EXPECT_EQ(p.BitCount, 32);
    // Drawing reaches the upper half only.
    S->Picture()->FillRect({0, 0, 64, 80}, 0xFFFF0000);
    EXPECT_EQ(PictureAt(p, 5, 39), 0xFFFF0000u);
    EXPECT_EQ(PictureAt(p, 5, 40), 0xFF000010u);
    S->RestoreBackground();
    for (int y : {0, 17, 39}) EXPECT_EQ(PictureAt(p, 30, y), 0xFF000000u | uint32_t(y * 6) << 8 | 0x10) << y;
}

TEST_F(Scope, FirstBitCountStays) {
    S->PrepareBitmap(24);
    S->SetBackground(Rows().get());
    EXPECT_EQ(S->Picture()->BitCount, 24);
    EXPECT_EQ(PictureAt(*S->Picture(), 3, 7), 0xFF000000u | 42u << 8 | 0x10);
}

TEST_F(Scope, OnlyANewSizeClearsBothHalves) {
    S->SetBackground(Rows().get());
    S->SetBounds(20, 10, 64, 40);  // the same size: kept
    EXPECT_EQ(PictureAt(*S->Picture(), 3, 45), 0xFF000000u | 30u << 8 | 0x10);
    S->SetBounds(20, 10, 70, 30);
    const TDIB& p = *S->Picture();
    EXPECT_EQ(p.Width, 70);
    EXPECT_EQ(p.Height, 60);
    EXPECT_EQ(S->PictureHeight(), 30);
    for (int y : {0, 29, 30, 59}) EXPECT_EQ(PictureAt(p, 69, y), 0xFF000000u) << y;
    S->SetBounds(20, 10, 0, 0);  // no area: a store of one pixel, nothing shown
    EXPECT_EQ(S->PictureHeight(), 0);
    S->RestoreBackground();
    S->RefreshPicture(true);
}

TEST_F(Scope, PaintHandlerReplacesTheRestore) {
    struct THandler : vcl::TObject {
        int Calls = 0;
        void Paint(vcl::TObject*) { ++Calls; }
    } handler;
    S->SetBackground(Rows().get());
    S->Picture()->FillRect({0, 0, 64, 40}, 0xFF00FF00);
    S->OnPaint = vcl::TNotifyEvent::Of<&THandler::Paint>(&handler);
    S->RefreshPicture(false);
    EXPECT_EQ(handler.Calls, 1);
    EXPECT_EQ(PictureAt(*S->Picture(), 1, 1), 0xFF00FF00u);  // not restored
    S->OnPaint = {};
    S->RefreshPicture(false);
    EXPECT_EQ(PictureAt(*S->Picture(), 1, 1), 0xFF000000u | 6u << 8 | 0x10);  // row 1 of the background
}

// Without a bitmap the background is what the paint root shows under the control.
TEST_F(Scope, BackgroundFromThePaintRoot) {
    S->SetBackground(nullptr);
    EXPECT_TRUE(S->Visible());
    EXPECT_EQ(PictureAt(*S->Picture(), 10, 10), 0xFF203040u);
    EXPECT_EQ(PictureAt(*S->Picture(), 10, 50), 0xFF203040u);
}

// The upper half is what the screen shows; the lower half never shows.
TEST_F(Scope, PaintShowsTheUpperHalf) {
    S->SetBackground(Rows().get());
    S->Picture()->FillRect({0, 0, 64, 40}, 0xFFC08040);
    S->Invalidate();
    Pump();
    EXPECT_EQ(At(20, 10), 0xFFC08040u);
    EXPECT_EQ(At(83, 49), 0xFFC08040u);
    EXPECT_EQ(At(84, 49), 0xFF203040u);
    EXPECT_EQ(At(20, 50), 0xFF203040u);
}

// ---- a spectrum frame handed to the scope

// Bars rising to the right over the 64 x 40 scope, with peaks.
editor::TSpectrumView Bars() {
    editor::TSpectrumView v;
    for (size_t i = 0; i < 128; ++i) v.Levels[i] = uint32_t(i * 30);
    for (size_t j = 0; j < 32; ++j) v.Peaks[0][j] = v.Peaks[1][j] = int32_t(j * 150);
    v.ShowPeaks = true;
    v.Stereo = true;
    v.Rows = 40;
    v.BandZoom = 0.5f;
    v.AmpHeight = 40;
    return v;
}

// The shown half as the frame drawn over Background gives it (Background nullptr: black).
std::unique_ptr<TDIB> Drawn(const TDIB* Background, const editor::TSpectrumView* View) {
    auto b = std::make_unique<TDIB>(64, 40, 32);
    b->FillRect({0, 0, 64, 40}, 0xFF000000);
    if (Background) Background->CopyRect(*b, 0, 0, {0, 0, 64, 40});
    if (View) editor::DrawSpectrum(*b, *View);
    return b;
}

// Pixels of the scope's place on the window (root at 100, 100) and of the picture's shown half
// that differ from Expected.
int ShownDiffer(const TDIB& Expected, int X, int Y) {
    const platform::headless::TScreenPicture shot =
        platform::headless::ReadScreenRect({100 + X, 100 + Y, 164 + X, 140 + Y});
    int differ = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 64; ++x) differ += (shot.At(x, y) & 0xFFFFFF) != (PictureAt(Expected, x, y) & 0xFFFFFF);
    return differ;
}
int PictureDiffer(TWAVScope& S, const TDIB& Expected) {
    int differ = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 64; ++x) differ += PictureAt(*S.Picture(), x, y) != PictureAt(Expected, x, y);
    return differ;
}

// The window shows the frame over the stored background from the next paint on, and the picture
// holds it when asked for; the frame replaced what the picture showed.
TEST_F(Scope, AFrameShowsOnTheWindowAndInThePicture) {
    S->SetBackground(Rows().get());
    S->Picture()->FillRect({0, 0, 64, 40}, 0xFF00FF00);
    const editor::TSpectrumView v = Bars();
    S->ShowSpectrum(v);
    S->Invalidate();
    Pump();
    const std::unique_ptr<TDIB> expected = Drawn(Rows().get(), &v);
    ASSERT_NE(PictureAt(*expected, 60, 35), PictureAt(*Rows(), 60, 35));  // the bars show there
    EXPECT_EQ(ShownDiffer(*expected, 20, 10), 0);
    EXPECT_EQ(PictureDiffer(*S, *expected), 0);
    // Asked for once, the picture keeps it: a later paint shows the same.
    S->Invalidate();
    Pump();
    EXPECT_EQ(ShownDiffer(*expected, 20, 10), 0);
}

struct TFrameEnd {
    const char* Name;
    void (*Act)(TWAVScope& S);
    bool Black;           // the shown half ends black (else the background)
    bool WithFrame;       // the frame was drawn into the picture first
    bool Marked = false;  // a paint handler marked the top-left corner over it
};

// A paint handler that marks the picture's top-left 8 x 8 pixels green.
struct TMarker : vcl::TObject {
    TWAVScope* Scope = nullptr;
    void Paint(vcl::TObject*) { Scope->Picture()->FillRect({0, 0, 8, 8}, 0xFF00FF00); }
};

class ScopeFrameEnd : public Scope, public ::testing::WithParamInterface<TFrameEnd> {};

// Whatever writes the picture ends a kept frame: the window and the picture then show what that
// write left, and a handler that draws the picture finds the frame in it.
TEST_P(ScopeFrameEnd, WritingThePictureEndsTheFrame) {
    const TFrameEnd& c = GetParam();
    S->SetBackground(Rows().get());
    const editor::TSpectrumView v = Bars();
    S->ShowSpectrum(v);
    c.Act(*S);
    S->Invalidate();
    Pump();
    const std::unique_ptr<TDIB> background = Rows();
    const std::unique_ptr<TDIB> expected = Drawn(c.Black ? nullptr : background.get(), c.WithFrame ? &v : nullptr);
    if (c.Marked) expected->FillRect({0, 0, 8, 8}, 0xFF00FF00);
    EXPECT_EQ(ShownDiffer(*expected, 20, 10), 0);
    EXPECT_EQ(PictureDiffer(*S, *expected), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, ScopeFrameEnd,
    ::testing::Values(TFrameEnd{"Restore", [](TWAVScope& S) { S.RestoreBackground(); }, false, false},
                      TFrameEnd{"Clear", [](TWAVScope& S) { S.ClearPicture(); }, true, false},
                      TFrameEnd{"Refresh", [](TWAVScope& S) { S.RefreshPicture(false); }, false, false},
                      TFrameEnd{"NewBackground", [](TWAVScope& S) { S.SetBackground(Rows().get()); }, false, false},
                      TFrameEnd{"NewSize",
                                [](TWAVScope& S) {
                                    S.SetBounds(20, 10, 70, 30);
                                    S.SetBounds(20, 10, 64, 40);
                                },
                                true, false},
                      TFrameEnd{"PaintHandler",
                                [](TWAVScope& S) {
                                    static TMarker marker;
                                    marker.Scope = &S;
                                    S.OnPaint = vcl::TNotifyEvent::Of<&TMarker::Paint>(&marker);
                                    S.RefreshPicture(false);
                                    S.OnPaint = {};
                                },
                                false, true, true}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(Scope, LineColourTable) {
    S->SetBounds(20, 10, 64, 5);
    S->PrepareBitmap(32);
    S->SetLineColor(0x0000FF);  // red, as a platform colour
    const std::vector<uint32_t>& t = S->LineColors();
    ASSERT_EQ(t.size(), 10u);
    for (uint32_t c : t) EXPECT_EQ(c, 0xFFFF0000u);
    S->LineColor[0][1] = 0xFF0000;  // the left channel's outer colour: blue
    S->SetLineColor_Right(0x00FF00);
    EXPECT_EQ(S->LineColors()[0], 0xFFFF0000u);  // the right's centre alone rebuilds nothing
    S->SetBounds(20, 10, 64, 6);
    const std::vector<uint32_t>& u = S->LineColors();
    ASSERT_EQ(u.size(), 12u);
    EXPECT_EQ(u[0], 0xFF0000FFu);  // left: outer at the first row
    EXPECT_EQ(u[2], 0xFFFF0000u);  // centre at row n = 2
    EXPECT_EQ(u[4], 0xFF0000FFu);
    EXPECT_EQ(u[5], 0u);           // an even height leaves each half's last row unwritten
    EXPECT_EQ(u[8], 0xFF00FF00u);  // right: its centre colour at row n
    for (int h : {1, 2}) {
        S->SetBounds(20, 10, 64, h);
        EXPECT_EQ(S->LineColors().size(), size_t(2 * h));
    }
}

TEST_F(Scope, WaveformRoutinesAreNotThere) {
    S->PrepareBitmap(32);
    int dummy = 0;
    S->Source = &dummy;
    EXPECT_THROW(
        {
            try {
                S->RefreshPicture(false);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Not implemented in 64 bit");
                throw;
            }
        },
        std::runtime_error);
    S->ClearSource(true);
    EXPECT_EQ(S->Source, nullptr);
}

}  // namespace
