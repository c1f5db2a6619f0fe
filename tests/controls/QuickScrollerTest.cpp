// The scroller and the number bar on a shown form, driven by injected presses, drags, wheel
// notches and touch points, on the test clock with the shared animation timer ticking every
// 16 ms: positions, the knob's pixels, smoothing, inertia, elastic ends and arrows read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "AnimFixture.h"
#include "KitFixture.h"
#include "controls/QuickScroller.h"
#include "dsp/DSP_IPP.h"
#include "graphics/GraphUtils.h"
#include "graphics/VectorDraw.h"
#include "platform/headless/TestHooks.h"
#include "platform/vcl/Menus.h"
#include "support/Golden.h"
#include "uikit/QuickDispMetrics.h"
#include "uikit/QuickTimers.h"
#include "uikit/TouchTools.h"

namespace controls::test {
namespace {

using platform::headless::InjectMouseButton;
using platform::headless::InjectMouseMove;
using platform::headless::InjectWheel;
using platform::headless::ReadScreenRect;
using platform::headless::TScreenPicture;
using HB = platform::headless::TMouseButton;

struct TScrollSink : TEventSink {
    void KnobWidth(vcl::TObject*, int32_t& W) { W = ForcedKnob; }
    int32_t ForcedKnob = 0;
};

class ScrollerTest : public KitTest {
protected:
    void SetUp() override {
        StartVectorDrawing();  // the arrows are vector triangles
        if (HasFatalFailure()) return;
        Anim.Install();
        KitTest::SetUp();
        MakeRoot(RootWidth, RootHeight, RootFill);
        Anim.Start();
    }
    void TearDown() override {
        KitTest::TearDown();
        Anim.Stop();
    }
    // A scroller at (20, 100) of W x H on the root: range 0 … 100, page 10, ssDefault. At 222 x 20
    // the track runs from 1 to 221 and the 20-pixel knob travels 198 pixels.
    template <class T = TQuickScroller>
    T* Make(int32_t W = 222, int32_t H = 20) {
        auto* s = new T(Form);
        s->SetParent(Root);
        SetDispMetrics(s, uikit::MainMetrics);
        s->SetBounds(20, 100, W, H);
        s->OnChange = vcl::TNotifyEvent::Of<&TScrollSink::Change>(&Sink);
        s->OnRelease = vcl::TNotifyEvent::Of<&TScrollSink::Release>(&Sink);
        Pump();
        return s;
    }
    // The popup menu's number bar: 200 x 17 at the foot of a menu window.
    TNumBar* MakeMenuBar() {
        TNumBar* n = Make<TNumBar>(200, 17);
        n->SetLineSize(50);
        n->SetPageSize(100);
        n->SetOptions(
            {nbInteger, nbElastic, nbAutoElastic, nbSlideKnob, nbUpdateOnChange, nbPaint_Arrows, nbPaint_Handle});
        n->SetRange(0, 100, 0);
        n->SetMoveMax(5);
        n->SetMoveSpeed(32);
        n->SetSmoothingTime(350);
        n->SetInertiaTime(1500);
        n->SetArrowsWidth(23);
        n->SetBtnStyle(FS_VectorTransparent);
        n->SetStyle(ssSimpleOpaque);
        Pump();
        return n;
    }
    vcl::TPoint At(TControl* C, int32_t X, int32_t Y) { return C->ClientToScreen({X, Y}); }
    uint32_t PixelAt(TControl* C, int32_t X, int32_t Y) {
        const vcl::TPoint p = At(C, X, Y);
        return ReadScreen().At(p.X, p.Y);
    }
    void Press(TControl* C, int32_t X, int32_t Y, HB B = HB::Left) { PressAt(At(C, X, Y), B); }
    void Up(HB B = HB::Left) { ReleaseButton(B); }
    void Notch(TControl* C, int32_t N) { NotchAt(At(C, C->Width() / 2, C->Height() / 2), N); }
    // Time passes without animation ticks being asked for (timers due on the way still run).
    void Wait(int64_t Ms) {
        Anim.Queue.Advance(Ms);
        Pump();
    }
    void Tick(int N = 1) { Anim.Tick(N); }
    // The knob taken and moved Step pixels every 16 ms, four times, then let go (unless Lift is off).
    void Fling(TControl* S, int32_t Step, bool Lift = true) {
        Press(S, static_cast<TQuickScroller*>(S)->KnobOffset() + 5, 10);
        for (int i = 0; i < 4; ++i) {
            Wait(16);
            MoveBy(Step, 0);
        }
        if (Lift) Up();
    }
    TAnimationClock Anim;
    TScrollSink Sink;
    int32_t RootWidth = 300, RootHeight = 200;
    uint32_t RootFill = 0xFF203040;
};

// ---- the smoothing filter -----------------------------------------------------------------------

// Each mode's coefficient from the length, and the step response: the output starts at the
// restart value and 1 % of the step is left after about the filter's length.
TEST(SmootherTest, CoefficientsAndStepResponse) {
    struct Case {
        int32_t Mode;
        double Length, K;
        int32_t Stages;
    };
    const Case cases[] = {
        {3, 350.0 * 128 / (16 * 256), std::pow(0.01, std::sqrt(2.0) / 10.9375), 2},  // the menu's: 0.551
        {3, 1.2, 0.01, 2},                                                           // too short to stretch: one tick
        {0, 8, std::pow(0.01, 1 / 8.0), 1},
        {0, 0, 0.01, 1},
        {2, 12, std::pow(0.01, std::sqrt(3.0) / 12), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.Mode << " length " << c.Length);
        TSmootherSettings f;
        SetupSmoother(f, c.Mode, c.Length);
        for (int32_t i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(f.K[i], i < c.Stages ? c.K : 0.0);
        TSmootherState s;
        InitState(s, 10);
        EXPECT_DOUBLE_EQ(Step(f, s, 10), 10.0);  // at rest it stays
        double y = 10, last = 10;
        for (int i = 0; i < 200; ++i) {
            y = Step(f, s, 110);
            EXPECT_GE(y, last - 1e-12);  // the one-pole chains never overshoot
            last = y;
        }
        EXPECT_NEAR(y, 110, 1e-6);
    }
    EXPECT_NEAR(std::pow(0.01, std::sqrt(2.0) / 10.9375), 0.551, 0.001);
}

// ---- range, position and the number bar -----------------------------------------------------------

TEST_F(ScrollerTest, ANewScrollerAndTheNumberBarsWholeNumbers) {
    TQuickScroller* s = Make();
    EXPECT_EQ(s->Options(), (TNumBarOptions{nbHideArrows, nbSlideKnob}));
    EXPECT_EQ(uint32_t(vcl::ColorToRGB(s->Color())), 0xC0C0C0u);
    EXPECT_EQ(s->Min(), 0);
    EXPECT_EQ(s->Max(), 100);
    EXPECT_EQ(s->Style(), ssDefault);
    EXPECT_EQ(s->BtnStyle(), FS_ClassicFlat2);
    EXPECT_EQ(s->LineSize(), 1);
    EXPECT_EQ(s->PageSize(), 10);
    EXPECT_EQ(s->ArrowsWidth(), 23);
    s->SetBtnStyle(FS_Transparent);
    EXPECT_EQ(s->BtnStyle(), FS_VectorTransparent);
    s->SetPosition(3.6);
    EXPECT_DOUBLE_EQ(s->Position(), 3.6);

    TNumBar* n = Make<TNumBar>();
    EXPECT_TRUE(n->Options().Contains(nbInteger));
    n->SetOptions({nbCanSelect, nbElastic});
    EXPECT_EQ(n->Options(), (TNumBarOptions{nbInteger, nbElastic}));
    static_cast<TQuickScroller*>(n)->SetPosition(3.6);
    EXPECT_EQ(n->Position(), 4);
    EXPECT_DOUBLE_EQ(static_cast<TQuickScroller*>(n)->Position(), 4.0);
    static_cast<TQuickScroller*>(n)->SetPosition(2.5);  // ties go to even
    EXPECT_EQ(n->Position(), 2);
    n->SetMax(7);
    EXPECT_EQ(n->Max(), 7);
    EXPECT_EQ(n->Position(), 2);
    EXPECT_EQ(Sink.Changes, 0);  // from code: no notification
}

// The elastic margin is 300 design pixels at the scale in force, added only when there is a
// range and animations are on; the move range stays the range asked for.
TEST_F(ScrollerTest, AutoElasticWidensTheHardEnds) {
    struct Case {
        double Lo, Hi;
        int32_t Fancy, PPI;
        double Min, Max, MoveMin, MoveMax;
        bool Enabled;
    };
    const Case cases[] = {
        {0, 200, 2, 96, -300, 500, 0, 200, true}, {0, 200, 2, 144, -450, 650, 0, 200, true},
        {0, 200, 0, 96, 0, 200, 0, 200, true},   // no animations: no margin
        {50, 50, 2, 96, 50, 50, 50, 50, false},  // an empty range: none, and disabled
        {10, -5, 2, 96, 10, 10, 10, 10, false},  // upside down: empty
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Lo << " … " << c.Hi << " fancy " << c.Fancy << " ppi " << c.PPI);
        uikit::FancyAnimations = c.Fancy;
        uikit::MainMetrics->SetPPI(c.PPI, c.PPI);
        TQuickScroller* s = Make();
        s->SetOptions(s->Options() + nbElastic + nbAutoElastic);
        s->SetRange(c.Lo, c.Hi, 0);
        EXPECT_EQ(s->Min(), c.Min);
        EXPECT_EQ(s->Max(), c.Max);
        EXPECT_EQ(s->MoveMin(), c.MoveMin);
        EXPECT_EQ(s->MoveMax(), c.MoveMax);
        EXPECT_EQ(s->Enabled(), c.Enabled);
        delete s;
    }
    uikit::FancyAnimations = 2;
    uikit::MainMetrics->SetPPI(96, 96);
}

// What code may hand in: clamped, wrapped, rounded or ignored, never stored out of range.
TEST_F(ScrollerTest, PositionsFromCodeStayInRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        TNumBarOptions Options;
        double Set, Expect;
    };
    const Case cases[] = {
        {{}, 150, 100},         {{}, -3, 0},
        {{}, inf, 100},         {{}, -inf, 0},
        {{}, nan, 40},          {{nbInteger}, 7.5, 8},
        {{nbInteger}, 6.5, 6},  {{nbEndless}, 130, 30},
        {{nbEndless}, -10, 90}, {{nbEndless}, inf, 40},
        {{nbEndless}, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "set " << c.Set);
        TQuickScroller* s = Make();
        s->SetOptions(c.Options);
        s->SetPosition(40);
        s->SetPosition(c.Set);
        EXPECT_DOUBLE_EQ(s->Position(), c.Expect);
        s->MoveTo(c.Set, true, 0);  // the user's way: the same bounds
        EXPECT_DOUBLE_EQ(s->Position(), c.Expect);
        delete s;
    }
    // Ranges that make no sense are ignored; a selection never makes Max smaller than Min + SelMin.
    TQuickScroller* s = Make();
    s->SetRange(nan, 10, 0);
    EXPECT_EQ(s->Max(), 100);
    s->SetOptions({nbCanSelect});
    s->SetRange(0, 5, 20);
    EXPECT_EQ(s->Max(), 20);
    EXPECT_EQ(s->SelMin(), 20);
    EXPECT_EQ(s->SelLength(), 20);
    s->SetOptions({});
    s->SetRange(0, 5, 20);  // without selection SelMin is 0
    EXPECT_EQ(s->Max(), 5);
    EXPECT_EQ(s->SelMin(), 0);
    // Ends so far apart that their distance overflows: the knob still stays on the track.
    s->SetRange(-1e308, 1e308, 0);
    for (double p : {1e308, 0.0, -1e308}) {
        s->SetPosition(p);
        EXPECT_GE(s->KnobOffset(), s->TrackStart()) << p;
        EXPECT_LE(s->KnobOffset() + s->KnobLength(), s->TrackStart() + s->TrackLength()) << p;
    }
}

// ---- the knob and the track ---------------------------------------------------------------------

TEST_F(ScrollerTest, DraggingTheKnobFollowsThePointer) {
    TQuickScroller* s = Make();
    EXPECT_EQ(s->TrackStart(), 1);
    EXPECT_EQ(s->TrackLength(), 220);
    EXPECT_EQ(s->KnobLength(), 20);
    EXPECT_EQ(s->KnobOffset(), 1);
    Press(s, 11, 10);
    EXPECT_EQ(s->DragState(), dsKnob);
    EXPECT_TRUE(s->Knob()->Down());
    MoveBy(100, 0);  // two pixels a unit
    EXPECT_DOUBLE_EQ(s->Position(), 50);
    EXPECT_EQ(s->KnobOffset(), 101);
    EXPECT_EQ(Sink.Changes, 1);
    MoveBy(0, 60);  // across the bar: nothing changes
    EXPECT_DOUBLE_EQ(s->Position(), 50);
    MoveBy(400, 0);  // far beyond the end: held there
    EXPECT_DOUBLE_EQ(s->Position(), 100);
    EXPECT_EQ(s->KnobOffset(), 201);
    EXPECT_EQ(Sink.Releases, 0);
    Up();
    EXPECT_EQ(s->DragState(), dsNone);
    EXPECT_FALSE(s->Knob()->Down());
    EXPECT_EQ(Sink.Releases, 1);
    // The knob is on the screen where the layout says: its black frame at its left edge.
    EXPECT_EQ(ReadScreen().At(100 + 20 + 201, 100 + 100 + 10) & 0xFFFFFF, 0u);
    // With nbNotPressed the knob keeps its look while it is dragged.
    s->SetOptions(s->Options() + nbNotPressed);
    Press(s, 211, 10);
    EXPECT_EQ(s->DragState(), dsKnob);
    EXPECT_FALSE(s->Knob()->Down());
    Up();
}

// Presses on the track beside the knob: with nbSlideKnob the knob's middle jumps under the
// pointer and drags from there; with nbSlideKnobOnly it stays and follows the pointer's travel;
// without either (or with nbIncrementalScroll) the press pages towards the pointer.
TEST_F(ScrollerTest, TrackPressesSlideOrPage) {
    struct Case {
        TNumBarOptions Options;
        double AfterPress, AfterMove;
        int32_t State;
        bool Ctrl = false;
    };
    const Case cases[] = {
        {{nbHideArrows, nbSlideKnob}, 50, 60, dsKnob},  // the middle under 111: the start at 101
        {{nbHideArrows, nbSlideKnobOnly}, 0, 10, dsKnob},
        {{nbHideArrows, nbSlideKnobOnly}, 50, 60, dsKnob, true},  // Ctrl: the middle after all
        {{nbHideArrows}, 10, 10, dsPage},
        {{nbHideArrows, nbSlideKnob, nbIncrementalScroll}, 10, 10, dsPage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "options " << c.Options.Bits);
        TQuickScroller* s = Make();
        s->SetOptions(c.Options);
        if (c.Ctrl) platform::headless::InjectKey(platform::VkLControl, true);
        Press(s, 111, 10);
        if (c.Ctrl) platform::headless::InjectKey(platform::VkLControl, false);
        EXPECT_EQ(s->DragState(), c.State);
        EXPECT_DOUBLE_EQ(s->Position(), c.AfterPress);
        MoveBy(20, 0);
        EXPECT_DOUBLE_EQ(s->Position(), c.AfterMove);
        Up();
        delete s;
    }
}

// Holding the track pages every 30 ms after the first 240, until the knob reaches the pointer.
TEST_F(ScrollerTest, HoldingTheTrackPagesUpToThePointer) {
    TQuickScroller* s = Make();
    s->SetOptions({nbHideArrows});
    Press(s, 120, 10);
    EXPECT_DOUBLE_EQ(s->Position(), 10);
    Wait(239);
    EXPECT_DOUBLE_EQ(s->Position(), 10);
    Wait(1);
    EXPECT_DOUBLE_EQ(s->Position(), 20);
    Wait(30 * 10);                        // the ten steps due come at once: the clock counts
    EXPECT_DOUBLE_EQ(s->Position(), 50);  // the knob, 101 … 121, holds the pointer
    Up();
    EXPECT_EQ(Sink.Releases, 1);
}

// Hover: the default style darkens its track while the pointer is over the control, and a knob
// in a vector button style fades up under the pointer and back when it leaves.
TEST_F(ScrollerTest, HoverDarkensTheTrackAndLightsTheKnob) {
    TQuickScroller* s = Make();
    s->SetBtnStyle(FS_Sober);
    Pump();
    const uint32_t away = PixelAt(s, 150, 10);
    EXPECT_EQ(away, 0xFFC0C0C0u);
    const vcl::TPoint knob = At(s, s->KnobOffset() + 5, 10);
    InjectMouseMove(knob.X, knob.Y);
    Pump();
    EXPECT_TRUE(s->Knob()->Hot());
    Tick(20);
    EXPECT_EQ(s->Knob()->FXLevel(), FXFull);
    const uint32_t over = PixelAt(s, 150, 10);
    EXPECT_LT(over & 0xFF, away & 0xFF);
    const vcl::TPoint track = At(s, 150, 10);
    InjectMouseMove(track.X, track.Y);
    Pump();
    EXPECT_FALSE(s->Knob()->Hot());
    Tick(30);
    EXPECT_EQ(s->Knob()->FXLevel(), 0);
    InjectMouseMove(0, 0);
    Pump();
    EXPECT_EQ(PixelAt(s, 150, 10), away);
}

// ---- arrows -------------------------------------------------------------------------------------

TEST_F(ScrollerTest, HoldingAnArrowStepsAtOnceAfter240ThenEvery30Ms) {
    TQuickScroller* s = Make();
    s->SetOptions({nbSlideKnob});
    ASSERT_TRUE(s->ArrowsShown());
    s->SetPosition(50);
    EXPECT_EQ(s->TrackStart(), 23);  // the knob's own black frame borders the arrows
    Press(s, 5, 10);
    EXPECT_EQ(s->DragState(), dsArrow);
    EXPECT_TRUE(s->Arrow(-1)->Down());
    EXPECT_DOUBLE_EQ(s->Position(), 49);
    Wait(239);
    EXPECT_DOUBLE_EQ(s->Position(), 49);
    Wait(1);
    EXPECT_DOUBLE_EQ(s->Position(), 48);
    Wait(29);
    EXPECT_DOUBLE_EQ(s->Position(), 48);
    Wait(1);
    EXPECT_DOUBLE_EQ(s->Position(), 47);
    Wait(60);
    EXPECT_DOUBLE_EQ(s->Position(), 45);
    Up();
    EXPECT_FALSE(s->Arrow(-1)->Down());
    Wait(300);
    EXPECT_DOUBLE_EQ(s->Position(), 45);
    EXPECT_EQ(Sink.Releases, 1);
    // The far arrow steps up; reversed, the arrows swap their ways.
    Press(s, 215, 10);
    Up();
    EXPECT_DOUBLE_EQ(s->Position(), 46);
    s->SetOptions({nbSlideKnob, nbReversed});
    Press(s, 215, 10);
    Up();
    EXPECT_DOUBLE_EQ(s->Position(), 45);
}

// ---- the wheel ----------------------------------------------------------------------------------

// Three lines a notch (the system's setting) times the line size; a line size of at least
// Max / 16, a negative one, or nbPages: one line a notch.
TEST_F(ScrollerTest, WheelNotchesStepByLines) {
    struct Case {
        double LineSize;
        TNumBarOptions Options;
        int32_t Notches;
        double Expect;
    };
    const Case cases[] = {
        {1, {nbHideArrows}, 1, 47},  {1, {nbHideArrows}, -2, 56},         {10, {nbHideArrows}, 1, 40},
        {-2, {nbHideArrows}, 1, 48}, {1, {nbHideArrows, nbPages}, 1, 49}, {1, {nbHideArrows, nbReversed}, 1, 53},
        {6, {nbHideArrows}, 1, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.LineSize << " notches " << c.Notches);
        TQuickScroller* s = Make();
        s->SetOptions(c.Options);
        s->SetLineSize(c.LineSize);
        s->SetPosition(50);
        const int releases = Sink.Releases;
        Notch(s, c.Notches);
        EXPECT_DOUBLE_EQ(s->Position(), c.Expect);
        EXPECT_EQ(Sink.Releases - releases, std::abs(c.Notches));
        delete s;
    }
    // The arrow on the side the position went lights up once and goes out again.
    TQuickScroller* s = Make();
    s->SetOptions({nbSlideKnob});
    s->SetBtnStyle(FS_Sober);
    s->SetPosition(50);
    Notch(s, 1);
    Tick(3);
    EXPECT_GT(s->Arrow(-1)->FXLevel(), 0);
    EXPECT_EQ(s->Arrow(1)->FXLevel(), 0);
    Tick(40);
    EXPECT_EQ(s->Arrow(-1)->FXLevel(), 0);
    // A classic arrow, with no effect, shows pressed for 100 ms.
    s->SetBtnStyle(FS_ClassicFlat2);
    Notch(s, -1);
    EXPECT_TRUE(s->Arrow(1)->Down());
    EXPECT_FALSE(s->Arrow(-1)->Down());
    Tick(6);
    EXPECT_TRUE(s->Arrow(1)->Down());
    Tick();
    EXPECT_FALSE(s->Arrow(1)->Down());
}

// ---- smoothing, inertia and elastic ends ----------------------------------------------------------

TEST_F(ScrollerTest, TheMenuBarGlidesToANotch) {
    TNumBar* n = MakeMenuBar();
    n->SetMoveMax(2000);
    EXPECT_EQ(n->Min(), -300);
    EXPECT_EQ(n->Max(), 400);  // the range asked for was 0 … 100
    n->SetRange(0, 2000, 0);
    EXPECT_EQ(n->Max(), 2300);
    const TSmootherSettings& f = n->Smoother();
    EXPECT_NEAR(f.K[0], 0.551, 0.001);
    EXPECT_EQ(f.K[1], f.K[0]);
    Notch(n, -1);  // 50 < 2300 / 16: three lines of 50
    EXPECT_EQ(n->Position(), 150);
    EXPECT_TRUE(n->Smoothing());
    const double first = n->DisplayPosition();  // one step at once
    EXPECT_GT(first, 0);
    EXPECT_LT(first, 150);
    TSmootherState ref;
    InitState(ref, 0);
    EXPECT_DOUBLE_EQ(first, Step(f, ref, 150));
    Tick();
    EXPECT_DOUBLE_EQ(n->DisplayPosition(), Step(f, ref, 150));
    Tick(40);
    EXPECT_FALSE(n->Smoothing());
    EXPECT_EQ(n->DisplayPosition(), 150);
}

// Forty units below MoveMin with a 300-unit margin the knob is drawn 18.4 units below it;
// releasing springs back to MoveMin, gliding.
TEST_F(ScrollerTest, ElasticEndStretchesAndSpringsBack) {
    TQuickScroller* s = Make(222, 20);
    s->SetStyle(ssSimple);
    s->SetPageSize(0);
    s->SetOptions({nbHideArrows, nbSlideKnob, nbElastic, nbAutoElastic});
    s->SetRange(0, 200, 0);
    ASSERT_EQ(s->Min(), -300);
    ASSERT_EQ(s->KnobLength(), 20);
    ASSERT_EQ(s->TrackLength(), 220);  // 200 pixels of travel: one unit a pixel
    Press(s, 11, 10);
    MoveBy(-40, 0);
    EXPECT_DOUBLE_EQ(s->Position(), -40);
    EXPECT_NEAR(s->ElasticDisplay(-40), -std::atan(40.0 / 300 * 4) * 37.5, 1e-12);
    EXPECT_NEAR(s->ElasticDisplay(-40), -18.4, 0.05);
    // The knob is squeezed against the track's start by the stretch, to three line widths.
    EXPECT_EQ(s->KnobOffset(), 1);
    EXPECT_EQ(s->KnobLength(), 3);
    EXPECT_NEAR(s->ElasticDisplay(-300), -std::atan(4.0) * 37.5, 1e-12);  // never beyond 0.17 margin
    Up();
    EXPECT_DOUBLE_EQ(s->Position(), 0);  // no smoothing: at once
    // With smoothing the spring back glides.
    s->SetSmoothingTime(200);
    Press(s, 11, 10);
    MoveBy(-40, 0);
    Tick(30);
    Up();
    EXPECT_DOUBLE_EQ(s->Position(), 0);
    EXPECT_LT(s->DisplayPosition(), 0);
    Tick(40);
    EXPECT_DOUBLE_EQ(s->DisplayPosition(), 0);
    EXPECT_EQ(s->KnobOffset(), 1);
    EXPECT_EQ(s->KnobLength(), 20);
}

// The fling's speed: the distance since the older sample over 50 ms, plus a penalty that grows
// fast once the release comes more than 50 ms after the last movement.
TEST_F(ScrollerTest, FlingSpeedFallsWithALateRelease) {
    struct Case {
        int64_t Delay;
        double Divisor;
    };
    const Case cases[] = {{0, 50}, {40, 50}, {60, 80}, {120, 680}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "released " << c.Delay << " ms late");
        TQuickScroller* s = Make();
        s->SetInertiaTime(1500);
        Press(s, 11, 10);
        // Samples every 16 ms, 10 pixels (5 units) each; one closer than 24 ms to the last kept
        // is merged into it, so the two kept are 32 ms and one move apart.
        for (int i = 0; i < 4; ++i) {
            Wait(16);
            MoveBy(10, 0);
        }
        const double last = s->Position();
        ASSERT_DOUBLE_EQ(last, 20);
        Wait(c.Delay);
        Up();
        EXPECT_NEAR(s->FlingVelocity(), 5 / c.Divisor * 16, 1e-9);
        EXPECT_TRUE(s->Flinging());
        Tick(400);
        EXPECT_FALSE(s->Flinging());
        EXPECT_GT(s->Position(), last);
        delete s;
    }
}

// ---- touch --------------------------------------------------------------------------------------

// A finger on the knob drags it like the left button and lights it while down.
TEST_F(ScrollerTest, ATouchDragMovesTheKnob) {
    TQuickScroller* s = Make();
    uikit::TTouchPoint p;
    p.Target = s;
    p.Id = 3;
    p.X = 11, p.Y = 10;
    p.Flags = uikit::tfDown | uikit::tfInRange | uikit::tfNewOnTarget;
    uikit::TouchEngine.DeliverGroup(&p, 1);
    EXPECT_EQ(s->DragState(), dsKnob);
    EXPECT_TRUE(s->Knob()->Hot());
    p.X = 111;
    p.Flags = uikit::tfMove | uikit::tfInRange | uikit::tfNewOnTarget | uikit::tfDelivered;
    uikit::TouchEngine.DeliverGroup(&p, 1);
    EXPECT_DOUBLE_EQ(s->Position(), 50);
    p.Flags = uikit::tfUp | uikit::tfNewOnTarget | uikit::tfDelivered;
    uikit::TouchEngine.DeliverGroup(&p, 1);
    EXPECT_EQ(s->DragState(), dsNone);
    EXPECT_FALSE(s->Knob()->Hot());
    EXPECT_EQ(Sink.Releases, 1);
}

// ---- selection ----------------------------------------------------------------------------------

// A selection on 0 … 100 over a 220-pixel track, 2.2 pixels a unit: Ctrl starts a new one at the
// pointer, the ends' grips resize it (from either side of the anchor), the middle moves it whole,
// right with Ctrl takes everything; near an end the cursor shows the resize arrows.
TEST_F(ScrollerTest, SelectionGestures) {
    TQuickScroller* s = Make();
    s->SetStyle(ssSimple);
    s->SetOptions({nbCanSelect, nbHideArrows, nbSlideKnob});
    s->SetRange(0, 100, 0);
    s->SetSelLength(20);
    s->SetPosition(10);
    EXPECT_EQ(s->KnobOffset(), 23);
    EXPECT_EQ(s->KnobLength(), 44);
    struct Step {
        int32_t PressX, MoveX;
        bool Ctrl;
        int32_t State;
        double Position, Length;
    };
    const Step steps[] = {
        {111, 155, true, dsNewSelection, 50, 20},  // a new one from 50, dragged to 70
        {153, 177, false, dsSelEnd, 50, 30},       // its end's grip (knob 111 … 155)
        {113, 89, false, dsSelStart, 40, 40},      // its start's grip, out past nothing
        {130, 152, false, dsKnob, 50, 40},         // the middle: moved whole by ten units
        {200, 45, false, dsSelEnd, 20, 30},        // the end dragged back past the anchor
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(testing::Message() << "press " << st.PressX);
        if (st.Ctrl) platform::headless::InjectKey(platform::VkLControl, true);
        Press(s, st.PressX, 10);
        if (st.Ctrl) platform::headless::InjectKey(platform::VkLControl, false);
        EXPECT_EQ(s->DragState(), st.State);
        MoveBy(st.MoveX - st.PressX, 0);
        EXPECT_NEAR(s->Position(), st.Position, 1e-9);
        EXPECT_NEAR(s->SelLength(), st.Length, 1e-9);
        Up();
        EXPECT_EQ(s->DragState(), dsNone);
    }
    // Hover: the resize cursor within 7 pixels of an end (a third of a short knob), else the default.
    const vcl::TPoint grip = At(s, s->KnobOffset() + 2, 10), middle = At(s, s->KnobOffset() + 30, 10);
    InjectMouseMove(grip.X, grip.Y);
    Pump();
    EXPECT_EQ(s->Cursor(), vcl::crSizeWE);
    InjectMouseMove(middle.X, middle.Y);
    Pump();
    EXPECT_EQ(s->Cursor(), vcl::crDefault);
    // Beyond an end the grip reaches 2 pixels, or 24 where the input device is touch.
    for (int32_t type : {0, 2}) {
        static int32_t deviceType = 0;
        deviceType = type;
        uikit::DispMetricsHooks.InputDeviceType = [] { return deviceType; };
        Press(s, s->KnobOffset() + s->KnobLength() + 20, 10);
        EXPECT_EQ(s->DragState(), type == 2 ? dsSelEnd : dsKnob) << type;
        Up();
        uikit::DispMetricsHooks.InputDeviceType = nullptr;
    }
    s->SetSelLength(30);
    s->SetPosition(20);
    // Right with Ctrl: everything.
    platform::headless::InjectKey(platform::VkLControl, true);
    Press(s, 60, 10, HB::Right);
    Up(HB::Right);
    platform::headless::InjectKey(platform::VkLControl, false);
    EXPECT_EQ(s->Position(), 0);
    EXPECT_EQ(s->SelLength(), 100);
}

// ---- panning, the extra buttons and linked scrollers -------------------------------------------------

// The middle button (or Alt with the left) pans: the pointer is hidden and the position follows
// its travel, MoveSpeed units a design pixel, the content moving with the pointer.
TEST_F(ScrollerTest, PanningFollowsThePointerUnderTheMouseLock) {
    TQuickScroller* s = Make();
    s->SetPosition(50);
    s->SetMoveSpeed(0.5f);
    const int32_t shown = platform::ShowCursor(true) - 1;
    platform::ShowCursor(false);
    Press(s, 60, 10, HB::Middle);
    EXPECT_EQ(s->DragState(), dsPan);
    EXPECT_LT(platform::ShowCursor(true) - 1, shown);
    platform::ShowCursor(false);
    MoveBy(-20, 0);  // the content goes left with the pointer: further on
    EXPECT_DOUBLE_EQ(s->Position(), 60);
    MoveBy(30, 5);
    EXPECT_DOUBLE_EQ(s->Position(), 45);
    Up(HB::Middle);
    EXPECT_EQ(s->DragState(), dsNone);
    EXPECT_EQ(platform::ShowCursor(true) - 1, shown);
    platform::ShowCursor(false);
    EXPECT_EQ(Sink.Releases, 1);
    // Alt with the left button pans too.
    platform::headless::InjectKey(platform::VkLMenu, true);
    Press(s, 60, 10);
    platform::headless::InjectKey(platform::VkLMenu, false);
    EXPECT_EQ(s->DragState(), dsPan);
    Up();
}

// The fourth and fifth buttons are the arrows (towards Max and Min across, the other way down).
TEST_F(ScrollerTest, ExtraButtonsStepLikeTheArrows) {
    struct Case {
        TTrackBarOrientation Orientation;
        HB Button;
        double Expect;
    };
    const Case cases[] = {
        {trHorizontal, HB::X1, 51}, {trHorizontal, HB::X2, 49}, {trVertical, HB::X1, 49}, {trVertical, HB::X2, 51}};
    for (const Case& c : cases) {
        TQuickScroller* s = Make(20, 150);
        s->SetOrientation(c.Orientation);
        s->SetPosition(50);
        Press(s, 10, 75, c.Button);
        EXPECT_EQ(s->DragState(), dsArrow);
        Up(c.Button);
        EXPECT_DOUBLE_EQ(s->Position(), c.Expect);
        EXPECT_EQ(s->DragState(), dsNone);
        delete s;
    }
}

// A linked scroller moves by the same amount and is released with its leader; linking both ways
// does not recurse.
TEST_F(ScrollerTest, ALinkedScrollerMovesAlong) {
    TQuickScroller* a = Make();
    TQuickScroller* b = Make();
    b->SetTop(140);
    b->SetPosition(20);
    a->SetLinkedScroller(b);
    b->SetLinkedScroller(a);
    Press(a, 11, 10);
    MoveBy(20, 0);
    EXPECT_DOUBLE_EQ(a->Position(), 10);
    EXPECT_DOUBLE_EQ(b->Position(), 30);
    Up();
    EXPECT_EQ(Sink.Releases, 2);
    delete b;  // the link is dropped, not left dangling
    EXPECT_EQ(a->LinkedScroller(), nullptr);
    Press(a, 31, 10);
    MoveBy(20, 0);
    Up();
    EXPECT_DOUBLE_EQ(a->Position(), 20);
}

// ---- inertia ------------------------------------------------------------------------------------

// Flung into the elastic margin: the fling decays with 250 ms out there, stops at the hard end
// at the latest, and springs back to MoveMax; with animations off a release only springs back.
TEST_F(ScrollerTest, AFlingIntoTheMarginDecaysFasterAndSpringsBack) {
    TQuickScroller* s = Make();
    s->SetPageSize(0);
    s->SetOptions({nbHideArrows, nbSlideKnob, nbElastic, nbAutoElastic});
    s->SetRange(0, 100, 0);
    s->SetInertiaTime(1500);
    s->SetPosition(90);
    Fling(s, 12, false);
    ASSERT_GT(s->Position(), 100);  // already out in the margin
    Up();
    ASSERT_TRUE(s->Flinging());
    const double v0 = s->FlingVelocity();
    Tick();
    EXPECT_NEAR(s->FlingVelocity(), v0 * std::pow(0.01, 16.0 / 250), 1e-12);
    Tick(200);
    EXPECT_FALSE(s->Flinging());
    EXPECT_DOUBLE_EQ(s->Position(), 100);

    uikit::FancyAnimations = 0;
    s->SetPosition(90);
    Fling(s, 12);
    EXPECT_FALSE(s->Flinging());
    EXPECT_DOUBLE_EQ(s->Position(), 100);
    uikit::FancyAnimations = 2;
}

// With nbSnapToPage a release settles on the nearest page.
TEST_F(ScrollerTest, SnapToPageAfterARelease) {
    TQuickScroller* s = Make();
    s->SetOptions({nbHideArrows, nbSlideKnob, nbSnapToPage});
    Press(s, 11, 10);
    MoveBy(74, 0);  // 37 units
    EXPECT_DOUBLE_EQ(s->Position(), 37);
    Up();
    EXPECT_DOUBLE_EQ(s->Position(), 40);
}

// ---- options that shape the knob and what it shows ------------------------------------------------

TEST_F(ScrollerTest, KnobWidthNumberAndOwnerPainting) {
    TQuickScroller* s = Make();
    s->OnSetKnobWidth = TSetKnobWidthEvent::Of<&TScrollSink::KnobWidth>(&Sink);
    struct Case {
        int32_t Forced, Expect;
    };
    for (const Case c : {Case{40, 40}, Case{10000, 220}, Case{-5, 3}}) {
        Sink.ForcedKnob = c.Forced;
        s->SetWidth(s->Width() == 222 ? 221 : 222);  // a new layout
        s->SetWidth(222);
        EXPECT_EQ(s->KnobLength(), c.Expect) << c.Forced;
    }
    s->OnSetKnobWidth = {};
    s->SetOptions({nbHideArrows, nbSnapKnobWidth});
    EXPECT_EQ(s->KnobLength(), 18);  // square: the thickness inside the outline
    s->SetOptions({nbHideArrows, nb1To1KnobWidth});
    s->SetPageSize(100);
    EXPECT_EQ(s->KnobLength(), 110);  // half the track for a page as long as the range
    s->SetOptions({nbHideArrows, nbShowNumber});
    s->SetPosition(42);
    EXPECT_EQ(s->Knob()->Caption(), "42");
    s->SetOptions({nbHideArrows});
    s->SetText("drag");
    EXPECT_EQ(s->Knob()->Caption(), "drag");

    // OnPaintKnob paints the parts its options name, with their state.
    struct TPaintLog : vcl::TObject {
        void Paint(vcl::TObject*, TQuickControlCanvasEx* Canvas, TRect R, int32_t What, int32_t State) {
            Calls.push_back(What * 10 + State);
            if (Canvas && Canvas->Bitmap) Canvas->Bitmap->FillRect(R, 0xFF00FF00u);
        }
        std::vector<int32_t> Calls;
    } log;
    s->OnPaintKnob = TPaintKnobEvent::Of<&TPaintLog::Paint>(&log);
    s->SetPageSize(10);
    s->SetOptions({nbSlideKnob, nbPaint_Arrows, nbPaint_Handle});
    Pump();
    std::sort(log.Calls.begin(), log.Calls.end());
    log.Calls.erase(std::unique(log.Calls.begin(), log.Calls.end()), log.Calls.end());
    EXPECT_EQ(log.Calls, (std::vector<int32_t>{pkHandle * 10, pkArrowDown * 10, pkArrowUp * 10}));
    EXPECT_EQ(PixelAt(s, 5, 10), 0xFF00FF00u);                     // an arrow, by the owner
    EXPECT_EQ(PixelAt(s, s->KnobOffset() + 2, 10), 0xFF00FF00u);   // the knob
    EXPECT_NE(PixelAt(s, s->KnobOffset() + 40, 10), 0xFF00FF00u);  // the track: the style's
    log.Calls.clear();
    Press(s, 5, 10);
    Pump();
    // Held under the pointer: pressed and lit.
    EXPECT_NE(std::find(log.Calls.begin(), log.Calls.end(), pkArrowDown * 10 + psPressed + psHot), log.Calls.end());
    Up();
    s->SetOptions({nbHideArrows, nbPaint_Background});
    Pump();
    EXPECT_EQ(PixelAt(s, s->KnobOffset() + 40, 10), 0xFF00FF00u);
}

// nbArrowsOnly: each arrow takes half the bar and there is no knob; nbEndless wraps the steps.
TEST_F(ScrollerTest, ArrowsOnlyAndEndless) {
    TQuickScroller* s = Make();
    s->SetOptions({nbArrowsOnly, nbEndless});
    EXPECT_FALSE(s->Knob()->Visible());
    EXPECT_EQ(s->Arrow(-1)->Width(), 111);
    s->SetPosition(99);
    Press(s, 200, 10);
    Up();
    EXPECT_DOUBLE_EQ(s->Position(), 0);
    Press(s, 20, 10);
    Up();
    EXPECT_DOUBLE_EQ(s->Position(), 99);
}

// On a loop the glide takes the short way round, through the top, and lands on the position.
TEST_F(ScrollerTest, EndlessGlidesTheShortWayRound) {
    TQuickScroller* s = Make();
    s->SetOptions({nbHideArrows, nbEndless});
    s->SetSmoothingTime(200);
    s->SetPosition(95);
    s->MoveTo(105, true, mtSmooth);  // one lap on: 5
    EXPECT_DOUBLE_EQ(s->Position(), 5);
    for (int i = 0; i < 3; ++i) {
        Tick();
        const double d = s->DisplayPosition();
        EXPECT_TRUE(d > 95 || d < 5) << d;
        EXPECT_GE(d, 0);
        EXPECT_LT(d, 100);
    }
    Tick(40);
    EXPECT_FALSE(s->Smoothing());
    EXPECT_DOUBLE_EQ(s->DisplayPosition(), 5);
}

// A vertical bar drags along y.
TEST_F(ScrollerTest, AVerticalBarDragsDown) {
    TQuickScroller* s = Make(20, 222);
    s->SetOrientation(trVertical);
    Press(s, 10, 11);
    MoveBy(7, 100);
    EXPECT_DOUBLE_EQ(s->Position(), 50);
    EXPECT_EQ(s->Knob()->Top(), 101);
    Up();
}

// A negative SmoothingTime glides the selection's length too; a positive one shows it at once.
TEST_F(ScrollerTest, NegativeSmoothingGlidesTheSelection) {
    for (int32_t time : {-200, 200}) {
        TQuickScroller* s = Make();
        s->SetOptions({nbCanSelect, nbHideArrows});
        s->SetRange(0, 100, 0);
        s->SetSmoothingTime(time);
        s->MoveTo(0, true, mtSmooth);
        s->SetSelLength(10);
        // The end's grip, dragged 20 units on.
        Press(s, s->KnobOffset() + s->KnobLength(), 10);
        MoveBy(44, 0);
        EXPECT_NEAR(s->SelLength(), 30, 1e-9);
        if (time < 0) EXPECT_LT(s->DisplaySelLength(), 30);
        else EXPECT_DOUBLE_EQ(s->DisplaySelLength(), 30);
        Tick(40);
        EXPECT_DOUBLE_EQ(s->DisplaySelLength(), 30);
        Up();
        delete s;
    }
}

// From end to end: touch points injected at screen points reach the scroller's own window
// (registered for touch), whose engine hands them over; a finger drags the knob, lighting it, and
// a tap on an arrow steps once.
TEST_F(ScrollerTest, InjectedTouchDragsTheKnobAndTapsAnArrow) {
    using platform::headless::InjectTouch;
    using platform::headless::TTouchAction;
    TQuickScroller* s = Make();
    s->SetOptions({nbSlideKnob});
    s->SetPosition(10);
    const int32_t knobStart = s->KnobOffset();
    const vcl::TPoint knob = At(s, knobStart + 5, 10);
    InjectTouch({{1, TTouchAction::Down, knob.X, knob.Y}});
    Pump();
    EXPECT_EQ(s->DragState(), dsKnob);
    EXPECT_TRUE(s->Knob()->Hot());
    const double perPixel = (s->MoveMax() - s->MoveMin()) / (s->TrackLength() - s->KnobLength());
    InjectTouch({{1, TTouchAction::Move, knob.X + 40, knob.Y}});
    Pump();
    // The knob's start, 40 pixels on from where it was drawn.
    EXPECT_NEAR(s->Position(), (knobStart + 40 - s->TrackStart()) * perPixel, 1e-9);
    InjectTouch({{1, TTouchAction::Up, knob.X + 40, knob.Y}});
    Pump();
    EXPECT_EQ(s->DragState(), dsNone);
    EXPECT_FALSE(s->Knob()->Hot());
    EXPECT_EQ(Sink.Releases, 1);
    const double at = s->Position();
    const vcl::TPoint arrow = At(s, s->Width() - 5, 10);
    InjectTouch({{2, TTouchAction::Down, arrow.X, arrow.Y}});
    Pump();
    InjectTouch({{2, TTouchAction::Up, arrow.X, arrow.Y}});
    Pump();
    EXPECT_DOUBLE_EQ(s->Position(), at + 1);
    EXPECT_EQ(Sink.Releases, 2);
    EXPECT_TRUE(uikit::TouchEngine.Points().empty());
}

// ---- faults -------------------------------------------------------------------------------------

// A change handler that frees the scroller mid-drag or mid-glide: nothing touches it afterwards.
TEST_F(ScrollerTest, FreedByItsChangeHandler) {
    TQuickScroller* s = Make();
    Press(s, 11, 10);
    Sink.FreeOnChange = s;
    MoveBy(30, 0);
    EXPECT_EQ(Sink.FreeOnChange, nullptr);
    Up();
    Tick(5);

    // Under a finger: the engine lets go of the freed target's contact.
    TQuickScroller* t = Make();
    const vcl::TPoint k = At(t, t->KnobOffset() + 5, 10);
    platform::headless::InjectTouch({{4, platform::headless::TTouchAction::Down, k.X, k.Y}});
    Pump();
    ASSERT_EQ(t->DragState(), dsKnob);
    Sink.FreeOnChange = t;
    platform::headless::InjectTouch({{4, platform::headless::TTouchAction::Move, k.X + 30, k.Y}});
    Pump();
    EXPECT_EQ(Sink.FreeOnChange, nullptr);
    platform::headless::InjectTouch({{4, platform::headless::TTouchAction::Up, k.X + 30, k.Y}});
    Pump();
    EXPECT_TRUE(uikit::TouchEngine.Points().empty());

    TNumBar* n = MakeMenuBar();
    n->SetRange(0, 2000, 0);
    Notch(n, -1);
    ASSERT_TRUE(n->Smoothing());
    Sink.FreeOnChange = n;
    Tick(5);
    EXPECT_EQ(Sink.FreeOnChange, nullptr);
    Tick(5);
}

// Freed while it glides, flings or holds an arrow: the shared timers let go of it.
TEST_F(ScrollerTest, FreedWhileItsTimersRun) {
    enum What { Gliding, Flinging, HoldingAnArrow };
    for (What w : {Gliding, Flinging, HoldingAnArrow}) {
        SCOPED_TRACE(testing::Message() << "case " << int(w));
        TQuickScroller* s = Make();
        s->SetOptions({nbSlideKnob});
        s->SetSmoothingTime(300);
        s->SetInertiaTime(1500);
        if (w == Gliding) {
            s->MoveTo(80, true, mtSmooth);
            ASSERT_TRUE(s->Smoothing());
        } else if (w == Flinging) {
            Fling(s, 12);
            ASSERT_TRUE(s->Flinging());
        } else {
            Press(s, 5, 10);
            ASSERT_EQ(s->DragState(), dsArrow);
        }
        delete s;
        EXPECT_FALSE(uikit::CancelCallbacksFor(s));
        EXPECT_FALSE(uikit::UnregisterAnimationsOf(s));
        Wait(500);
        Tick(3);
        Up();
    }
}

// An empty range disables the control: presses, wheel notches and the extra buttons do nothing;
// a right press on a scroller with a popup menu is the menu's.
TEST_F(ScrollerTest, NoInputWhenDisabledOrForTheContextMenu) {
    TQuickScroller* s = Make();
    s->SetOptions({nbSlideKnob});
    s->SetRange(5, 5, 0);
    EXPECT_FALSE(s->Enabled());
    EXPECT_FALSE(s->ArrowsShown());
    EXPECT_FALSE(s->Knob()->Visible());
    Press(s, 100, 10);
    EXPECT_EQ(s->DragState(), dsNone);
    Up();
    Notch(s, 1);
    Press(s, 100, 10, HB::X1);
    Up(HB::X1);
    EXPECT_EQ(s->Position(), 5);
    EXPECT_EQ(Sink.Changes + Sink.Releases, 0);

    s->SetRange(0, 100, 0);
    EXPECT_TRUE(s->Enabled());
    auto* menu = new vcl::TPopupMenu(Form);
    s->SetPopupMenu(menu);
    Press(s, 100, 10, HB::Right);
    EXPECT_EQ(s->DragState(), dsNone);
    Up(HB::Right);
    s->SetPopupMenu(nullptr);
    Press(s, 100, 10, HB::Right);  // without one, the right button pans
    EXPECT_EQ(s->DragState(), dsPan);
    Up(HB::Right);
}

// MoveTo's flags: release afterwards (8), keep a selection inside the move range (16); with
// nbUpdateOnChange the screen shows the new place before the message loop runs again.
TEST_F(ScrollerTest, MoveToFlagsAndUpdateOnChange) {
    TQuickScroller* s = Make();
    s->MoveTo(30, false, mtRelease);
    EXPECT_DOUBLE_EQ(s->Position(), 30);
    EXPECT_EQ(Sink.Changes, 0);
    EXPECT_EQ(Sink.Releases, 1);
    s->SetOptions({nbCanSelect, nbHideArrows, nbElastic});
    s->SetRange(0, 100, 0);
    s->SetMoveRange(20, 60);
    s->MoveTo(50, true, mtKeepSelection);
    s->SetSelLength(30);
    s->MoveTo(50, true, mtKeepSelection);
    EXPECT_DOUBLE_EQ(s->Position(), 30);  // 30 … 60 ends at MoveMax
    s->SetSelLength(80);
    s->MoveTo(0, true, mtKeepSelection);
    EXPECT_DOUBLE_EQ(s->Position(), 20);
    EXPECT_DOUBLE_EQ(s->SelLength(), 40);  // no longer than the move range
    s->MoveTo(5, true, 0);                 // elastic: out of the move range without the flag
    EXPECT_DOUBLE_EQ(s->Position(), 5);

    for (bool update : {false, true}) {
        SCOPED_TRACE(update ? "nbUpdateOnChange" : "without");
        TQuickScroller* t = Make();
        t->SetOptions(update ? TNumBarOptions{nbHideArrows, nbUpdateOnChange} : TNumBarOptions{nbHideArrows});
        Pump();
        t->MoveTo(50, true, 0);
        // The knob's black frame at its new left edge, 101.
        EXPECT_EQ(PixelAt(t, 101, 10) == 0xFF000000u, update);
        Pump();
        EXPECT_EQ(PixelAt(t, 101, 10), 0xFF000000u);
        delete t;
    }
}

// Emptied mid-drag: the drag ends with its release and the pointer is free again.
TEST_F(ScrollerTest, DisabledMidDrag) {
    TQuickScroller* s = Make();
    Press(s, 11, 10);
    ASSERT_EQ(s->DragState(), dsKnob);
    s->SetRange(0, 0, 0);
    EXPECT_EQ(s->DragState(), dsNone);
    EXPECT_EQ(Sink.Releases, 1);
    EXPECT_EQ(KitCaptureControl(), nullptr);
    MoveBy(40, 0);
    Up();
    EXPECT_EQ(s->Position(), 0);
    EXPECT_EQ(Sink.Releases, 1);
}

// Straight on a form, with no paint root above it, the scroller paints itself and its parts.
TEST_F(ScrollerTest, PaintsItselfWithoutARoot) {
    Root->SetVisible(false);
    auto* s = new TQuickScroller(Form);
    s->SetParent(Form);
    s->SetBounds(20, 160, 222, 20);
    s->SetOptions({nbSlideKnob});
    s->SetPosition(50);
    Pump();
    EXPECT_EQ(PixelAt(s, 0, 10), 0xFF000000u);                // the outline
    EXPECT_EQ(PixelAt(s, s->KnobOffset(), 10), 0xFF000000u);  // the knob's frame
    EXPECT_EQ(PixelAt(s, s->KnobOffset() + 5, 10) | 0xFF000000u, PixelAt(s, 5, 3) | 0xFF000000u);
    EXPECT_EQ(PixelAt(s, s->KnobOffset() - 3, 10), 0xFFC0C0C0u);  // the track
}

// ---- golden pictures ----------------------------------------------------------------------------

// Every style in a row, the knob at 30 of 0 … 100, with arrows, in three button styles (columns:
// FS_ClassicFlat2, FS_Sober, FS_VectorTransparent), then a vertical bar, a selection with page
// dots and the menu's bar, on a mid grey that shows what is transparent.
class ScrollerGoldenTest : public ScrollerTest, public testing::WithParamInterface<int32_t> {
protected:
    void SetUp() override {
        platform::TScreenSettings s;
        s.PixelsPerInch = GetParam();
        platform::SetScreenSettings(s);
        RootWidth = 400 * GetParam() / 96;
        RootHeight = 220 * GetParam() / 96;
        RootFill = 0xFF707880;
        ScrollerTest::SetUp();
    }
    void TearDown() override {
        ScrollerTest::TearDown();
        platform::ResetScreen();
    }
};

TEST_P(ScrollerGoldenTest, EveryStyle) {
    const int32_t k = GetParam() / 96;
    auto make = [&](int32_t X, int32_t Y, int32_t W, int32_t H) {
        auto* s = new TQuickScroller(Form);
        s->SetParent(Root);
        SetDispMetrics(s, uikit::MainMetrics);
        s->SetBounds(X * k, Y * k, W * k, H * k);
        return s;
    };
    const TBtnFrameStyle buttons[] = {FS_ClassicFlat2, FS_Sober, FS_VectorTransparent};
    for (int32_t style = 0; style < ssCount; ++style)
        for (int32_t col = 0; col < 3; ++col) {
            TQuickScroller* s = make(4 + col * 112, 4 + style * 22, 108, 17);
            s->SetStyle(TQuickScrollerStyle(style));
            s->SetBtnStyle(buttons[col]);
            s->SetOptions({nbSlideKnob});
            s->SetPosition(30);
        }
    TQuickScroller* v = make(344, 4, 17, 120);
    v->SetOrientation(trVertical);
    v->SetOptions({nbSlideKnob});
    v->SetPosition(70);
    TQuickScroller* sel = make(4, 184, 160, 17);
    sel->SetOptions({nbCanSelect, nbHideArrows, nbPages});
    sel->SetStyle(ssSober);
    sel->SetRange(0, 100, 5);
    sel->SetPageSize(20);
    sel->SetSelLength(30);
    sel->SetPosition(20);
    TNumBar* bar = new TNumBar(Form);
    bar->SetParent(Root);
    SetDispMetrics(bar, uikit::MainMetrics);
    bar->SetOptions(
        {nbInteger, nbElastic, nbAutoElastic, nbSlideKnob, nbUpdateOnChange, nbPaint_Arrows, nbPaint_Handle});
    bar->SetBtnStyle(FS_VectorTransparent);
    bar->SetStyle(ssSimpleOpaque);
    bar->SetBounds(172 * k, 184 * k, 200 * k, 17 * k);
    bar->SetRange(0, 1000, 0);
    bar->SetPosition(400);
    Pump();
    const TScreenPicture screen = ReadScreenRect({100, 100, 100 + Root->Width(), 100 + Root->Height()});
    testsupport::TImage picture(screen.Width, screen.Height);
    for (int32_t y = 0; y < screen.Height; ++y)
        for (int32_t x = 0; x < screen.Width; ++x) picture.SetArgb(x, y, screen.At(x, y));
    testsupport::ExpectMatchesGolden(picture, "controls", "scroller_styles_" + std::to_string(k) + "x",
                                     testsupport::TGoldenKind::Vector);
}

INSTANTIATE_TEST_SUITE_P(Scales, ScrollerGoldenTest, testing::Values(96, 192));

}  // namespace
}  // namespace controls::test
