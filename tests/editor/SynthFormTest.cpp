// The analyser's editor as a host shows it: its pictures after a known signal, the controls
// driven by injected input, the output mode's message, the panel's parenting and the sizes a host
// may impose.
#include <gtest/gtest.h>

#include <atomic>
#include <cfenv>
#include <clocale>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "EditorFixture.h"
#include "controls/QuickPopupScript.h"
#include "controls/QuickControls.h"
#include "graphics/DIBmp.h"
#include "editor/SynthPicture.h"
#include "editor/SynthRes.h"
#include "support/Golden.h"

namespace {

using namespace editortest;
using namespace analyser;
using testsupport::TGoldenKind;

// ---- pictures

struct TPictureCase {
    int Scale;
    int32_t Mode;  // 0 spectrum, 1 sonogram
    bool Stereo;
    const char* Name;
};

class EditorPicture : public EditorTest, public ::testing::WithParamInterface<TPictureCase> {};

// The layout at 1x and 2x: the screen with its glows and bevel on the left, the switches, the
// mode selector, the wheels and their captions on the right; the view after 2 s of two tones.
TEST_P(EditorPicture, AfterAKnownSignal) {
    const TPictureCase& c = GetParam();
    Start(c.Scale);
    if (c.Stereo) ClickOn(Form().StereoBtn);
    Plug->Param(0, c.Mode, apStore | apMoveControl);
    Tick();
    ASSERT_EQ(P().OutputMode.load(), c.Mode);
    Play(TwoTones(2.0));
    Tick(2);
    testsupport::ExpectMatchesGolden(Picture(), "editor", c.Name, TGoldenKind::Text);
}

INSTANTIATE_TEST_SUITE_P(Views, EditorPicture,
                         ::testing::Values(TPictureCase{1, 0, false, "levels-view-1x"},
                                           TPictureCase{2, 0, false, "levels-view-2x"},
                                           TPictureCase{1, 1, false, "sonogram-1x"},
                                           TPictureCase{2, 1, false, "sonogram-2x"},
                                           TPictureCase{1, 1, true, "sonogram-stereo-1x"}));

// ---- the frame on the window

// The frame as the redraw drew it into the scope's picture: the background under the scope, then
// the spectrum from the analyser's numbers. The scope's picture is left alone (asking for it
// would draw the frame into it, and the paints after that would only copy it).
std::unique_ptr<graphics::TDIB> FrameDrawnTheOldWay(TTestPlug& P, editor::TWAVScope& S) {
    std::unique_ptr<graphics::TDIB> frame = editor::BackgroundUnder(P.Form->SynthPanel->WallPaper(), S.BoundsRect());
    graphics::TDIB& b = *frame;
    const int32_t h = b.Height;
    editor::TSpectrumView v;
    for (size_t i = 0; i < 128; ++i) v.Levels[i] = uint32_t(P.BandLevels[0][i].load());
    for (size_t c = 0; c < 2; ++c)
        for (size_t j = 0; j < 32; ++j) v.Peaks[c][j] = P.BandPeaks[c][j].load();
    v.ShowPeaks = P.ShowPeaks.load() != 0;
    v.Stereo = P.Stereo.load() != 0;
    v.Rows = h;
    v.BandZoom = P.BandZoom.load();
    v.Scale = P.Form->SynthPanel->DispMetrics()->Scale;
    v.AmpHeight = P.AmpHeight.load();
    editor::DrawSpectrum(b, v);
    return frame;
}

// Pixels of Shown (colours 0x00RRGGBB) that differ from Expected, leaving out Skip; the first named.
::testing::AssertionResult SamePixels(const graphics::TDIB& Expected, const std::function<uint32_t(int, int)>& Shown,
                                      const platform::TIntRect& Skip = {}) {
    int64_t differ = 0;
    std::string first;
    for (int32_t y = 0; y < Expected.Height; ++y)
        for (int32_t x = 0; x < Expected.Width; ++x) {
            if (x >= Skip.Left && x < Skip.Right && y >= Skip.Top && y < Skip.Bottom) continue;
            uint32_t e;
            std::memcpy(&e, Expected.PixelPtr(x, y), 4);
            const uint32_t s = Shown(x, y);
            if ((e & 0xFFFFFF) == s) continue;
            if (differ++ == 0)
                first = "(" + std::to_string(x) + ", " + std::to_string(y) + "): " + std::to_string(s) +
                        " instead of " + std::to_string(e & 0xFFFFFF);
        }
    if (differ == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differ << " pixels differ, first at " << first;
}

enum class TFrameRoad { Whole, Covered, PartRepainted, Resized };

struct TFrameCase {
    const char* Name;
    double Scale;
    TFrameRoad Road;
    bool Peaks;
};

class FrameOnWindow : public EditorTest, public ::testing::WithParamInterface<TFrameCase> {};

// Whatever road a spectrum frame takes to the window (a whole paint, a paint around a window that
// covers part of the scope and the uncovering after it, a repaint of part of the scope, a frame
// after the editor was resized), the window and the scope's picture show the pixels the frame
// drawn into the picture gives.
TEST_P(FrameOnWindow, ShowsTheFrameAsDrawnIntoThePicture) {
    const TFrameCase& c = GetParam();
    Start(c.Scale);
    Plug->Param(0, 0, apStore | apMoveControl);
    if (c.Peaks) ClickOn(Form().PeaksBtn);
    Tick();
    ASSERT_EQ(P().OutputMode.load(), 0);
    editor::TWAVScope& scope = *Form().SpectrumScope;
    if (c.Road == TFrameRoad::Resized) {
        // The host's window grows first, so that all of the larger editor shows.
        const int32_t w = int32_t(std::lround(400 * c.Scale)), h = int32_t(std::lround(230 * c.Scale));
        for (const platform::TWindowHandle window : {Host, platform::TWindowHandle(Plug->Object->EditorWindow)})
            platform::SetWindowPos(window, 0, 0, 0, w, h, platform::SwpNoMove | platform::SwpNoZOrder);
        Tick(2);
        ASSERT_GT(scope.Width(), 128 * c.Scale);
    }
    const vcl::TPoint origin = ScreenOf(&scope, 0, 0);
    const platform::TIntRect cover{scope.Width() / 4, scope.Height() / 4, scope.Width() / 2, scope.Height() * 2 / 3};
    platform::TWindowHandle coverWindow = 0;
    if (c.Road == TFrameRoad::Covered) {
        // A window of the host's above the editor's panel, which leaves it out of its paints.
        const vcl::TPoint at = ScreenOf(&scope, cover.Left, cover.Top);
        platform::TCreateParams p;
        p.ClassName = "Cover";
        p.Style = platform::WsChild | platform::WsVisible;
        p.Parent = Host;
        p.X = at.X - HostX, p.Y = at.Y - HostY;
        p.Width = cover.Right - cover.Left, p.Height = cover.Bottom - cover.Top;
        p.Proc = platform::TWindowProc{nullptr, &HostWindowProc};
        coverWindow = platform::CreateWindow(p);
        Tick();
    }
    Play(TwoTones(0.3));
    Tick(2);
    const std::unique_ptr<graphics::TDIB> frame = FrameDrawnTheOldWay(P(), scope);
    const graphics::TDIB& expected = *frame;
    auto onScreen = [&] {
        const platform::headless::TScreenPicture shot = platform::headless::ReadScreenRect(
            {origin.X, origin.Y, origin.X + expected.Width, origin.Y + expected.Height});
        return [shot](int X, int Y) { return shot.At(X, Y) & 0xFFFFFF; };
    };
    if (coverWindow) {
        EXPECT_TRUE(SamePixels(expected, onScreen(), cover)) << "around the cover";
        platform::DestroyWindow(coverWindow);
        Tick();
    }
    if (c.Road == TFrameRoad::PartRepainted) {
        controls::InvalidateRect(&scope, cover);
        Tick();
    }
    EXPECT_TRUE(SamePixels(expected, onScreen())) << "window";
    const graphics::TDIBmp& picture = *scope.Picture();
    EXPECT_TRUE(SamePixels(expected, [&](int X, int Y) {
        uint32_t p;
        std::memcpy(&p, picture.PixelPtr(X, Y), 4);
        return p & 0xFFFFFF;
    })) << "picture";
}

INSTANTIATE_TEST_SUITE_P(Roads, FrameOnWindow,
                         ::testing::Values(TFrameCase{"Whole1x", 1, TFrameRoad::Whole, false},
                                           TFrameCase{"WholeWithPeaks2x", 2, TFrameRoad::Whole, true},
                                           TFrameCase{"Covered", 1, TFrameRoad::Covered, true},
                                           TFrameCase{"PartRepainted", 1.5, TFrameRoad::PartRepainted, false},
                                           TFrameCase{"Resized", 1, TFrameRoad::Resized, true}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// ---- input as a person gives it

using TInput = EditorTest;

TEST_F(TInput, EitherSwitchCopiesBothBoxesIntoTheFlags) {
    Start();
    ASSERT_TRUE(Form().WindowBtn->Down());  // the boxes show the flags the instance starts with
    ASSERT_TRUE(Form().PeaksBtn->Down());
    ClickOn(Form().PeaksBtn);
    EXPECT_EQ(P().ShowPeaks.load(), 0);
    EXPECT_EQ(P().Windowing.load(), 1);
    Form().WindowBtn->SetDown(false);  // a box changed without its click: the next click copies it too
    ClickOn(Form().PeaksBtn);
    EXPECT_EQ(P().ShowPeaks.load(), 1);
    EXPECT_EQ(P().Windowing.load(), 0);
}

TEST_F(TInput, StereoSwitchRebuildsTheHistoryWithBothChannels) {
    Start();
    ASSERT_TRUE(P().SonogramBuffer);
    const int32_t rows = P().PictureRows;
    EXPECT_EQ(P().SonogramBuffer->Height, rows);
    const int locks = Plug->Host.Locks;
    ClickOn(Form().StereoBtn);
    EXPECT_EQ(P().Stereo.load(), 1);
    ASSERT_TRUE(P().SonogramBuffer);
    EXPECT_EQ(P().SonogramBuffer->Height, 2 * rows);
    EXPECT_GT(Plug->Host.Locks, locks);
    EXPECT_EQ(Plug->Host.LockDepth, 0);
    ClickOn(Form().StereoBtn);
    EXPECT_EQ(P().SonogramBuffer->Height, rows);
}

// Dragging a wheel up raises its value; the host hears every change and the analyser applies it.
TEST_F(TInput, DraggingAWheelReachesTheHostAndTheAnalyser) {
    Start();
    const vcl::TPoint c = CentreOf(Form().AmpWheel);
    platform::headless::InjectMouseMove(c.X, c.Y);
    Tick();
    platform::headless::InjectMouseButton(platform::headless::TMouseButton::Left, true);
    Tick();
    for (int i = 1; i <= 20; ++i) {
        platform::headless::InjectMouseMove(c.X, c.Y - 2 * i);
        Tick();
    }
    platform::headless::InjectMouseButton(platform::headless::TMouseButton::Left, false);
    Tick(10);
    const auto& changes = Plug->Host.ParamChanges;
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back().Index, 1);
    EXPECT_GT(changes.back().Value, 64);
    EXPECT_EQ(P().Params[1].load(), changes.back().Value);
    EXPECT_EQ(P().AmpByte.load(), (changes.back().Value << 8) >> 6);
}

struct THintCase {
    double Scale;
    int32_t Column;  // in the scope, at the scale's pixels
    int32_t Band;    // the band the picture draws there
};

class ScopeHint : public EditorTest, public ::testing::WithParamInterface<THintCase> {};

// The pointer over the scope shows the centre frequency of the band drawn under it.
TEST_P(ScopeHint, NamesTheBandUnderThePointer) {
    const THintCase& c = GetParam();
    Start(c.Scale);
    const vcl::TPoint p = ScreenOf(Form().SpectrumScope, c.Column, 10);
    platform::headless::InjectMouseMove(p.X, p.Y);
    Tick();
    const std::string f = std::to_string(int64_t(std::nearbyint(P().BandCenterFrequency(c.Band))));
    ASSERT_FALSE(Plug->Host.Hints.empty());
    EXPECT_EQ(Plug->Host.Hints.back(), "^^" + f + "Hz^");
}

INSTANTIATE_TEST_SUITE_P(Columns, ScopeHint,
                         ::testing::Values(THintCase{1, 0, 0}, THintCase{1, 64, 64}, THintCase{1, 127, 127},
                                           THintCase{1.5, 96, 64}, THintCase{1.5, 191, 127}, THintCase{2, 255, 127},
                                           THintCase{2, 3, 1}));

// The wheels' menu: the host's entries follow "Reset" and the separator; reset brings the design
// value back through the change handler; a host entry goes back to the host with its number.
TEST_F(TInput, WheelMenuResetsAndRunsTheHostsEntries) {
    Start();
    Plug->Host.MenuEntries = {{"Automate", 0}, {"Learn", 3}};
    Plug->Param(1, 100, apStore | apMoveControl);
    controls::test::TMenuScript closer(true);  // the kit menu's loop closes it at once
    const vcl::TPoint c = CentreOf(Form().AmpWheel);
    platform::headless::InjectClick(c.X, c.Y, platform::headless::TMouseButton::Right);
    Tick();
    editor::TSynthResModule* res = editor::SynthResModule();
    ASSERT_TRUE(res);
    ASSERT_EQ(res->WheelMenu->PopupComponent(), Form().AmpWheel);
    vcl::TMenuItem& root = *res->WheelMenu->Items();
    ASSERT_EQ(root.Count(), 4);
    EXPECT_EQ(root.Tag, 1);
    EXPECT_FALSE(root.Items(1)->Visible);  // the separator before the host's entries
    EXPECT_EQ(root.Items(2)->Caption(), "Automate");
    EXPECT_TRUE(root.Items(3)->Checked());
    EXPECT_FALSE(root.Items(3)->Enabled);
    res->ResetMenu->Click();
    EXPECT_EQ(Form().AmpWheel->Value(), 64);
    EXPECT_EQ(P().Params[1].load(), 64);
    ASSERT_FALSE(Plug->Host.ParamChanges.empty());
    EXPECT_EQ(Plug->Host.ParamChanges.back(), (testhost::TParamChange{1, 64}));
    root.Items(2)->Click();
    const testhost::TDispatch& d = Plug->Host.Dispatches.back();
    EXPECT_EQ(d.Id, plugsdk::dmRunMenuEntry);
    EXPECT_EQ(d.Index, 1);
    EXPECT_EQ(d.Value, 0);
    // The mode selector's reset brings the sonogram back.
    Plug->Param(0, 0, apStore | apMoveControl);
    Tick();
    ASSERT_EQ(P().OutputMode.load(), 0);
    const vcl::TPoint m = CentreOf(Form().ModeSelect);
    platform::headless::InjectClick(m.X, m.Y, platform::headless::TMouseButton::Right);
    Tick();
    ASSERT_EQ(res->WheelMenu->PopupComponent(), Form().ModeSelect);
    res->ResetMenu->Click();
    Tick();
    EXPECT_EQ(P().OutputMode.load(), 1);
    EXPECT_TRUE(P().SonogramBuffer);
}

// ---- the output mode's message

// A mode set from another thread waits for the editor's window to process its message.
TEST_F(TInput, ModeFromAnotherThreadAppliesOnlyInTheEditorsMessageLoop) {
    Start();
    ASSERT_EQ(P().OutputMode.load(), 1);
    std::thread other([&] { Plug->Param(0, 0, apStore); });
    other.join();
    EXPECT_EQ(P().Params[0].load(), 0);
    EXPECT_EQ(P().OutputMode.load(), 1);
    EXPECT_TRUE(P().SonogramBuffer);
    Pump();
    EXPECT_EQ(P().OutputMode.load(), 0);
    EXPECT_FALSE(P().SonogramBuffer);
}

// ---- the panel's parenting

using TParenting = EditorTest;

TEST_F(TParenting, PanelMovesBetweenHostWindowsAndItsOwnForm) {
    Start(1, false);
    auto panel = [&] { return Form().SynthPanel->Handle(); };
    auto editorWindow = [&] { return platform::TWindowHandle(Plug->Object->EditorWindow); };
    Plug->Message(plugsdk::hmEditorShow, 0, intptr_t(Host));
    Tick();
    EXPECT_EQ(platform::GetParent(panel()), Host);
    EXPECT_EQ(editorWindow(), panel());
    EXPECT_TRUE(platform::IsWindowVisible(panel()));
    // Not a window a host could give (a made-up number, a stale handle, the editor's own form, the
    // panel itself or one of its children): shown without the host's parent, still the panel's window.
    platform::TWindowHandle stale = 0;
    {
        platform::TCreateParams p;
        p.ClassName = "Gone";
        p.Style = platform::WsPopup;
        p.Proc = platform::TWindowProc{nullptr, &HostWindowProc};
        stale = platform::CreateWindow(p);
        platform::DestroyWindow(stale);
    }
    const platform::TWindowHandle own = Form().Handle(), self = panel();
    for (intptr_t bogus : {intptr_t(0x10001), intptr_t(0x7FFF0001), intptr_t(stale), intptr_t(own), intptr_t(self)}) {
        Plug->Message(plugsdk::hmEditorShow, 0, bogus);
        Tick();
        EXPECT_NE(platform::GetParent(panel()), Host);
        EXPECT_EQ(editorWindow(), panel());
        EXPECT_TRUE(platform::IsWindowVisible(panel()));
        EXPECT_EQ(P().EditorHidden.load(), 0);
    }
    // A second host window takes it.
    platform::TCreateParams p;
    p.ClassName = "OtherHost";
    p.Style = platform::WsPopup | platform::WsVisible;
    p.X = 600, p.Y = 100, p.Width = 285, p.Height = 159;
    p.Proc = platform::TWindowProc{nullptr, &HostWindowProc};
    const platform::TWindowHandle other = platform::CreateWindow(p);
    Plug->Message(plugsdk::hmEditorShow, 0, intptr_t(other));
    Tick();
    EXPECT_EQ(platform::GetParent(panel()), other);
    EXPECT_EQ(editorWindow(), panel());
    Plug->Message(plugsdk::hmEditorShow, 0, 0);
    Tick();
    EXPECT_NE(platform::GetParent(panel()), other);
    EXPECT_FALSE(platform::IsWindowVisible(panel()));
    EXPECT_EQ(P().EditorHidden.load(), 1);
    platform::DestroyWindow(other);
}

// Shown and hidden 500 times while the audio thread renders: nothing leaks, nothing stalls.
TEST_F(TParenting, FiveHundredShowsAndHidesWhileRendering) {
    Start();
    std::atomic<bool> stop{false};
    const std::vector<float> audio = TwoTones(0.02);
    std::thread render([&] {
        std::vector<float> out(audio.size());
        while (!stop.load()) {
            std::lock_guard<std::recursive_mutex> lock(Plug->Host.Processing);
            Plug->Render(audio.data(), out.data(), int32_t(audio.size() / 2));
        }
    });
    Plug->Message(plugsdk::hmEditorShow, 0, 0);
    Pump();
    const size_t windows = platform::LiveWindowCount();
    for (int i = 0; i < 500; ++i) {
        Plug->Message(plugsdk::hmEditorShow, 0, intptr_t(Host));
        Tick();
        Plug->Message(plugsdk::hmEditorShow, 0, 0);
        Pump();
    }
    stop.store(true);
    render.join();
    EXPECT_EQ(platform::LiveWindowCount(), windows);
    EXPECT_TRUE(plugsdk::PlugHelper()->OpenEditors.empty());
    Plug->Message(plugsdk::hmEditorShow, 0, intptr_t(Host));
    Tick();
    EXPECT_EQ(platform::GetParent(Form().SynthPanel->Handle()), Host);
}

// Showing the editor leaves the host thread's locale and floating-point environment as they were.
TEST_F(TParenting, ShowingChangesNeitherLocaleNorFloatingPointEnvironment) {
    Start(1, false);
    std::fenv_t before, after;
    std::fesetround(FE_UPWARD);
    std::fegetenv(&before);
    const std::string locale = std::setlocale(LC_ALL, nullptr);
    Plug->Message(plugsdk::hmEditorShow, 0, intptr_t(Host));
    Play(TwoTones(0.2));
    Tick(3);
    std::fegetenv(&after);
    std::fesetround(FE_TONEAREST);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), locale);
}

// ---- sizes a host imposes

struct TSizeCase {
    int32_t W, H;
};

class HostSize : public EditorTest, public ::testing::WithParamInterface<TSizeCase> {};

// No bitmap of the editor grows past the cap; the picture, the history and the background follow.
TEST_P(HostSize, EveryBitmapFollowsWithinTheCap) {
    Start();
    const int32_t cap = Form().MaxPanelSide();
    platform::SetWindowPos(platform::TWindowHandle(Plug->Object->EditorWindow), 0, 0, 0, GetParam().W, GetParam().H,
                           platform::SwpNoMove | platform::SwpNoZOrder);
    Tick(2);
    const controls::TWPControlForm& panel = *Form().SynthPanel;
    EXPECT_LE(panel.Width(), cap);
    EXPECT_LE(panel.Height(), cap);
    EXPECT_EQ(panel.Width(), std::min(std::max(GetParam().W, 0), cap));
    graphics::TDIBmp& wallpaper = Form().SynthPanel->WallPaper();
    EXPECT_EQ(wallpaper.Width, std::max(panel.Width(), 1));
    EXPECT_EQ(wallpaper.Height, std::max(panel.Height(), 1));
    const editor::TWAVScope& scope = *Form().SpectrumScope;
    ASSERT_TRUE(scope.Picture());
    EXPECT_EQ(scope.Picture()->Width, std::max(scope.Width(), 1));
    EXPECT_EQ(scope.PictureHeight(), scope.Height());
    EXPECT_EQ(P().PictureRows, scope.Height());
    if (scope.Width() > 0 && scope.Height() > 0) {
        ASSERT_TRUE(P().SonogramBuffer);
        EXPECT_EQ(P().SonogramBuffer->Width, scope.Width());
        EXPECT_EQ(P().SonogramBuffer->Height, scope.Height());
    } else {
        EXPECT_FALSE(P().SonogramBuffer);
    }
    Play(TwoTones(0.1));  // frames drawn at this size
    Tick(2);
}

INSTANTIATE_TEST_SUITE_P(Sizes, HostSize,
                         ::testing::Values(TSizeCase{0, 0}, TSizeCase{1, 1}, TSizeCase{200, 100}, TSizeCase{285, 159},
                                           TSizeCase{700, 420}, TSizeCase{100000, 100000}));

// ---- threads

// The audio thread renders (under the host's lock, as a host does) while the user sizes the editor,
// flips stereo and the mode, and the ticks redraw: run in the thread-sanitizer build, this shows
// the picture's reads and the buffers' changes are race-free.
TEST_F(TInput, RenderingWhileResizingAndSwitchingStereo) {
    Start();
    std::atomic<bool> stop{false};
    const std::vector<float> audio = TwoTones(0.05);
    std::thread render([&] {
        std::vector<float> out(audio.size());
        while (!stop.load()) {
            std::lock_guard<std::recursive_mutex> lock(Plug->Host.Processing);
            Plug->Render(audio.data(), out.data(), int32_t(audio.size() / 2));
        }
    });
    const auto editorWindow = platform::TWindowHandle(Plug->Object->EditorWindow);
    for (int i = 0; i < 12; ++i) {
        platform::SetWindowPos(editorWindow, 0, 0, 0, 285 + 37 * (i % 4), 159 + 23 * (i % 3),
                               platform::SwpNoMove | platform::SwpNoZOrder);
        Tick();
        ClickOn(Form().StereoBtn);
        if (i % 3 == 0) Plug->Param(0, (i / 3) % 2, apStore | apMoveControl);
        Tick(2);
    }
    stop.store(true);
    render.join();
    EXPECT_EQ(Plug->Host.LockDepth, 0);
    EXPECT_EQ(bool(P().SonogramBuffer), P().OutputMode.load() == 1);
}

// ---- life

using TLife = EditorTest;

// An instance freed while its editor shows gets no tick, idle or hint afterwards.
TEST_F(TLife, DestroyedWithTheEditorShownHearsNothingMore) {
    Start();
    Play(TwoTones(0.1));
    const platform::TWindowHandle panel = Form().SynthPanel->Handle();
    Plug->Object->Table->DestroyPlugin(Plug->Object);
    Plug->Object = nullptr;
    EXPECT_FALSE(platform::IsWindow(panel));
    ASSERT_TRUE(plugsdk::PlugHelper());
    EXPECT_TRUE(plugsdk::PlugHelper()->OpenEditors.empty());
    EXPECT_TRUE(plugsdk::PlugHelper()->Instances.empty());
    const size_t hints = Plug->Host.Hints.size();
    platform::headless::InjectMouseMove(HostX + 60, HostY + 60);
    Tick(30);
    EXPECT_EQ(Plug->Host.Hints.size(), hints);
}

// Fifty instances with their editors shown in one host window render in turn; each draws its own
// frames and the ticks reach them all.
TEST_F(TLife, FiftyShownEditorsRenderInTurn) {
    Start();
    std::vector<std::unique_ptr<TPlug>> plugs;
    for (int i = 0; i < 50; ++i) {
        plugs.push_back(std::make_unique<TPlug>());
        plugs.back()->Message(plugsdk::hmEditorShow, 0, intptr_t(Host));
    }
    Tick();
    EXPECT_EQ(plugsdk::PlugHelper()->OpenEditors.size(), 51u);
    const std::vector<float> audio = TwoTones(0.05);
    std::vector<float> out(audio.size());
    for (int round = 0; round < 3; ++round)
        for (auto& p : plugs) {
            p->Render(audio.data(), out.data(), int32_t(audio.size() / 2));
            Tick();
        }
    for (auto& p : plugs) {
        EXPECT_EQ(p->P().PictureChanged.load(), 0);  // drawn
        EXPECT_NE(p->P().SonogramRow.load(), 0);
    }
    plugs.clear();
    Tick();
    EXPECT_EQ(plugsdk::PlugHelper()->OpenEditors.size(), 1u);
}

// With no new frame and no input, the ticks paint nothing; a frame paints once.
TEST_F(TLife, IdleTicksPaintNothingWithoutNewFrames) {
    Start();
    Plug->Param(0, 0, apStore | apMoveControl);
    Tick(40);  // every animation settled
    const int64_t paints = controls::PaintStats().RootPaints;
    Tick(20);
    EXPECT_EQ(controls::PaintStats().RootPaints, paints);
    Play(TwoTones(0.05));  // one frame
    EXPECT_GT(controls::PaintStats().RootPaints, paints);
}

// A construction that fails hands the host null and leaves nothing behind but the shared module.
TEST_F(TLife, FailedConstructionReleasesWhatItMade) {
    Start(1, false);
    const int32_t forms = vcl::Screen->FormCount();
    const size_t windows = platform::LiveWindowCount();
    testhost::THost host;
    host.ThrowOn = plugsdk::dmInstanceReady;
    EXPECT_EQ(CreatePlugInstance(&host.Object, 5), nullptr);
    EXPECT_EQ(vcl::Screen->FormCount(), forms);
    EXPECT_EQ(platform::LiveWindowCount(), windows);
    EXPECT_EQ(plugsdk::PlugHelper()->Instances.size(), 1u);
    EXPECT_TRUE(editor::SynthResModule());
}

// Two instances share one module; the first one's going leaves it for the second.
TEST_F(TLife, InstancesShareOneResourceModule) {
    Start();
    editor::TSynthResModule* res = editor::SynthResModule();
    {
        TPlug second;
        EXPECT_EQ(editor::SynthResModule(), res);
        EXPECT_EQ(second.Param(0, 0, apRead), 1);
        EXPECT_EQ(second.Param(1, 0, apRead), 64);
        EXPECT_EQ(second.Param(2, 0, apRead), 64);
    }
    EXPECT_EQ(editor::SynthResModule(), res);
    EXPECT_EQ(Form().AmpWheel->PopupMenu(), res->WheelMenu);
}

}  // namespace
