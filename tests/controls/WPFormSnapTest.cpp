// The form family while the user moves and sizes it through the window system: edges snapping to
// the work area and to other forms, the client size snapping to its steps, the caption-only
// state, and the vector form refusing system gestures where it has no control.
#include "controls/WPControl.h"

#include "KitFixture.h"
#include "platform/Windows.h"
#include "platform/headless/TestHooks.h"

namespace controls::test {
namespace {

using platform::headless::InjectMouseButton;
using platform::headless::InjectMouseMove;
using platform::headless::TMouseButton;

class WPFormSnapTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        platform::TMonitorInfo m;
        ASSERT_TRUE(platform::GetMonitorInfo(0, m));
        Work = m.WorkArea;
    }
    void TearDown() override {
        Forms.clear();
        KitTest::TearDown();
    }
    TCustomWPForm& NewForm(const TRect& R) {
        Forms.push_back(std::make_unique<TCustomWPForm>());
        TCustomWPForm& f = *Forms.back();
        f.SetWindowBorder({4, 4, 4, 4});
        f.SetBounds(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top);
        f.Show();
        Pump();
        return f;
    }
    // The system's move loop, as a press on a caption starts it: the pointer goes from the form's
    // middle by (DX, DY), then the button is released.
    void Move(TCustomWPForm& F, int32_t DX, int32_t DY) {
        const TRect r = F.BoundsRect();
        const int32_t x = (r.Left + r.Right) / 2, y = (r.Top + r.Bottom) / 2;
        InjectMouseMove(x, y);
        InjectMouseButton(TMouseButton::Left, true);
        Pump();
        platform::SendMessage(F.Handle(), platform::MsgNcLButtonDown, uintptr_t(platform::HtCaption),
                              platform::MakePointParam(x, y));
        EXPECT_TRUE(F.InSizeMove());
        Drag(x + DX, y + DY);
    }
    // A press at the screen point (X, Y) (a border: the system's size loop), dragged by (DX, DY).
    void Size(int32_t X, int32_t Y, int32_t DX, int32_t DY) {
        InjectMouseMove(X, Y);
        InjectMouseButton(TMouseButton::Left, true);
        Pump();
        Drag(X + DX, Y + DY);
    }
    void Drag(int32_t X, int32_t Y) {
        InjectMouseMove(X, Y);
        Pump();
        InjectMouseButton(TMouseButton::Left, false);
        Pump();
    }
    TRect Work;
    std::vector<std::unique_ptr<TCustomWPForm>> Forms;
};

TEST_F(WPFormSnapTest, MovedEdgesSnapToTheWorkAreaWithinTheDistanceOnly) {
    struct TCase {
        const char* Name;
        int32_t DX, DY;  // the drag from a form at (300, 300), 200 x 100
        TRect Expected;  // relative to the work area's top-left, or absolute when Abs
    };
    const int32_t l = Work.Left, t = Work.Top, r = Work.Right, b = Work.Bottom;
    const TCase cases[] = {
        {"left edge 7 in", l + 7 - 300, 0, {l, 300, l + 200, 400}},
        {"left edge 7 out", l - 7 - 300, 0, {l, 300, l + 200, 400}},
        {"left edge 8 in stays", l + 8 - 300, 0, {l + 8, 300, l + 208, 400}},
        {"left edge 9 out stays", l - 9 - 300, 0, {l - 9, 300, l + 191, 400}},
        {"right edge 5 in", r - 5 - 500, 0, {r - 200, 300, r, 400}},
        {"top edge 3 in", 0, t + 3 - 300, {300, t, 500, t + 100}},
        {"bottom edge 6 in", 0, b - 6 - 400, {300, b - 100, 500, b}},
        {"bottom edge 20 in stays", 0, b - 20 - 400, {300, b - 120, 500, b - 20}},
        {"corner", r - 4 - 500, b + 2 - 400, {r - 200, b - 100, r, b}},
        {"middle stays", 101, 57, {401, 357, 601, 457}},
    };
    for (const TCase& c : cases) {
        TCustomWPForm& f = NewForm({300, 300, 500, 400});
        Move(f, c.DX, c.DY);
        EXPECT_EQ(f.BoundsRect(), c.Expected) << c.Name;
        EXPECT_FALSE(f.InSizeMove()) << c.Name;
        Forms.clear();
    }
}

TEST_F(WPFormSnapTest, AMovedFormSnapsToAnotherFormsOutline) {
    NewForm({600, 300, 800, 500});  // the other form
    struct TCase {
        const char* Name;
        int32_t DX, DY;  // the drag from a form at (300, 300), 200 x 100
        TRect Expected;
    };
    const TCase cases[] = {
        {"right edge to its left, tops aligned", 600 - 6 - 500, 5, {400, 300, 600, 400}},
        {"right edge to its left, bottoms aligned", 600 + 3 - 500, 96, {400, 400, 600, 500}},
        {"right edge to its left only", 600 - 2 - 500, 50, {400, 350, 600, 450}},
        {"left edge to its right", 800 + 7 - 300, 30, {800, 330, 1000, 430}},
        {"top edge to its bottom, lefts aligned", 300 + 4, 500 + 5 - 300, {600, 500, 800, 600}},
        {"too far", 600 - 12 - 500, 50, {388, 350, 588, 450}},
        {"beside it, not level with it", 600 - 3 - 500, 500 + 30 - 300, {397, 530, 597, 630}},
    };
    for (const TCase& c : cases) {
        TCustomWPForm& f = NewForm({300, 300, 500, 400});
        Move(f, c.DX, c.DY);
        EXPECT_EQ(f.BoundsRect(), c.Expected) << c.Name;
        Forms.pop_back();
    }
}

TEST_F(WPFormSnapTest, EveryMonitorsEdgesAndAChildsParentAreTargets) {
    platform::TScreenSettings two = platform::ScreenSettings();
    two.Monitors = {platform::TMonitorSettings{}, platform::TMonitorSettings{}};
    two.MonitorBounds = {{0, 0, 960, 1080}, {960, 0, 1920, 1080}};
    platform::SetScreenSettings(two);
    TCustomWPForm& f = NewForm({300, 300, 500, 400});
    Move(f, 960 - 6 - 500, 0);  // the first monitor's right edge
    EXPECT_EQ(f.BoundsRect(), (TRect{760, 300, 960, 400}));
    Move(f, 960 + 4 - 760, 0);  // the second monitor's left edge
    EXPECT_EQ(f.BoundsRect(), (TRect{960, 300, 1160, 400}));
    Forms.clear();
    platform::ResetScreen();

    // A child form snaps inside its parent's client area (the host's coordinates).
    Form = new vcl::TForm();
    Form->SetBounds(100, 100, 600, 400);
    Form->Show();
    Pump();
    auto* child = new TCustomWPForm(Form);
    child->SetWindowBorder({4, 4, 4, 4});
    child->SetParent(Form);
    child->SetBounds(200, 150, 100, 80);
    child->Show();
    Pump();
    const TRect client = platform::GetClientRect(Form->Handle());
    const platform::TIntPoint mid = platform::ClientToScreen(Form->Handle(), {250, 190});
    InjectMouseMove(mid.X, mid.Y);
    InjectMouseButton(TMouseButton::Left, true);
    Pump();
    platform::SendMessage(child->Handle(), platform::MsgNcLButtonDown, uintptr_t(platform::HtCaption),
                          platform::MakePointParam(mid.X, mid.Y));
    Drag(mid.X + client.Right - 3 - 300, mid.Y - 150 + 5);  // 3 short of the right, 5 below the top
    EXPECT_EQ(child->BoundsRect(), (TRect{client.Right - 100, 0, client.Right, 80}));
}

TEST_F(WPFormSnapTest, ASizedEdgeSnapsAndTheOppositeEdgeStays) {
    NewForm({600, 300, 800, 500});  // the other form
    // The form's left edge lies 3 pixels from the work area's left: sizing its right edge must
    // not pull the left one over.
    TCustomWPForm& f = NewForm({Work.Left + 3, 300, Work.Left + 203, 400});
    Size(Work.Left + 203 - 2, 350, 600 - 5 - (Work.Left + 203), 0);  // the right border, to 5 short of the other
    EXPECT_EQ(f.BoundsRect(), (TRect{Work.Left + 3, 300, 600, 400}));
    Size(Work.Left + 3 + 1, 350, -2, 0);  // the left border, 1 from the edge
    EXPECT_EQ(f.BoundsRect(), (TRect{Work.Left, 300, 600, 400}));
    Size(400, 400 - 2, 0, Work.Bottom - 4 - 400);  // the bottom border, 4 short of the bottom
    EXPECT_EQ(f.BoundsRect(), (TRect{Work.Left, 300, 600, Work.Bottom}));
}

TEST_F(WPFormSnapTest, TheClientSizeSnapsToItsStepsWithinTheLimits) {
    struct TCase {
        const char* Name;
        TPoint Step;
        TRect MinMax;
        int32_t DX, DY;     // the bottom-right corner dragged from (500, 400)
        int32_t Left, Top;  // the corner pressed, when not the bottom-right (0: it)
        TRect Expected;
    };
    // Borders of 4 on every side: the client is the window less 8 each way.
    const TCase cases[] = {
        {"down to a step",
         {16, 10},
         {0, 0, 8192, 8192},
         30,
         23,
         0,
         0,
         {300, 300, 300 + 232, 300 + 128}},  // client 222x120 -> 224x120
        {"up to a step",
         {16, 10},
         {0, 0, 8192, 8192},
         45,
         27,
         0,
         0,
         {300, 300, 300 + 248, 300 + 128}},  // 237x119 -> 240x120
        {"steps of 1 leave it", {1, 1}, {0, 0, 8192, 8192}, 31, 23, 0, 0, {300, 300, 531, 423}},
        {"the minimum's next step",
         {50, 50},
         {230, 0, 8192, 8192},
         -100,
         0,
         0,
         0,
         {300, 300, 300 + 258, 400}},  // 92 -> 100 < 222 -> 250
        {"the maximum's step below",
         {50, 50},
         {0, 0, 320, 8192},
         200,
         0,
         0,
         0,
         {300, 300, 300 + 308, 400}},  // 392 -> 400 > 312 -> 300
        {"from the top-left, the corner moves",
         {16, 10},
         {0, 0, 8192, 8192},
         -30,
         -23,
         1,
         1,
         {300 - 32, 300 - 28, 500, 400}},
    };
    for (const TCase& c : cases) {
        TCustomWPForm& f = NewForm({300, 300, 500, 400});
        f.SizingSnap = c.Step;
        f.DirectMinMax(c.MinMax);
        if (c.Left) Size(301, 301, c.DX, c.DY);
        else Size(498, 398, c.DX, c.DY);
        EXPECT_EQ(f.BoundsRect(), c.Expected) << c.Name;
        Forms.clear();
    }
    // A position change of the program's own is not the user's sizing: it stands as asked.
    TCustomWPForm& f = NewForm({300, 300, 500, 400});
    f.SizingSnap = {16, 16};
    f.SetBounds(303, 302, 211, 97);
    EXPECT_EQ(f.BoundsRect(), (TRect{303, 302, 514, 399}));
}

TEST_F(WPFormSnapTest, AMaximisedFormAndTheGlobalLockDoNotSnap) {
    TCustomWPForm& f = NewForm({300, 300, 500, 400});
    f.SetMaximized(true);
    EXPECT_EQ(f.BoundsRect(), Work);
    platform::TWindowPos pos{f.Handle(), 0, Work.Left + 5, Work.Top + 5, 200, 100, 0};
    f.SnapPosition(pos);
    EXPECT_EQ(pos.X, Work.Left + 5);  // not snapped back to the edge
    EXPECT_EQ(pos.Width, 200);
    f.SetMaximized(false);
    Forms.clear();

    TCustomWPForm& g = NewForm({300, 300, 500, 400});
    ++WPSizingLock;
    Move(g, Work.Left + 5 - 300, 0);
    const TRect locked = g.BoundsRect();
    g.SetBounds(Work.Right + 500, 300, 200, 100);  // not kept reachable either
    const int32_t farLeft = g.Left();
    --WPSizingLock;
    EXPECT_EQ(locked, (TRect{Work.Left + 5, 300, Work.Left + 205, 400}));
    EXPECT_EQ(farLeft, Work.Right + 500);
    g.SetBounds(300, 300, 200, 100);
    Move(g, Work.Left + 5 - 300, 0);  // unlocked again: the edge snaps
    EXPECT_EQ(g.Left(), Work.Left);
}

TEST_F(WPFormSnapTest, ACaptionizedFormKeepsItsCaptionHeightAndComesBack) {
    TCustomWPForm& f = NewForm({300, 300, 500, 400});
    f.CaptionSize = {200, 20};
    f.SetCaptionized(true);
    EXPECT_EQ(f.BoundsRect(), (TRect{300, 300, 500, 328}));  // 4 + 20 + 4
    EXPECT_EQ(f.HitTestAt(100, 27), platform::HtClient);     // its height cannot be sized
    EXPECT_EQ(f.HitTestAt(199, 14), platform::HtRight);      // its width can
    Size(300 + 100, 328 - 1, 0, 60);                         // the bottom edge does not move
    EXPECT_EQ(f.BoundsRect(), (TRect{300, 300, 500, 328}));
    Size(500 - 1, 310, 40, 0);
    EXPECT_EQ(f.BoundsRect(), (TRect{300, 300, 540, 328}));
    f.SetCaptionized(false);
    EXPECT_EQ(f.BoundsRect(), (TRect{300, 300, 540, 400}));
    EXPECT_FALSE(f.Captionized());
}

TEST_F(KitTest, AVectorFormRefusesPressAndHoldAndFlicksWhereItHasNoControl) {
    auto owner = std::make_unique<TVectorForm>();
    TVectorForm* f = owner.get();
    f->SetBounds(100, 100, 120, 80);
    new TBox(f, vcl::Bounds(20, 20, 30, 30), 0xFFFF0000);
    f->Show();
    Pump();
    EXPECT_TRUE(f->Touch.InteractiveGestures.Empty());
    const auto ask = [&](int32_t X, int32_t Y) {
        const platform::TIntPoint s = platform::ClientToScreen(f->Handle(), {X, Y});
        return platform::SendMessage(f->Handle(), platform::MsgTabletQuerySystemGestureStatus, 0,
                                     platform::MakePointParam(s.X, s.Y));
    };
    EXPECT_EQ(ask(25, 25), 0);  // over the control
    EXPECT_EQ(ask(80, 60), platform::TabletDisablePressAndHold | platform::TabletDisableFlicks);
    EXPECT_EQ(ask(49, 49), 0);  // the control's last pixel
    EXPECT_EQ(ask(50, 50), platform::TabletDisablePressAndHold | platform::TabletDisableFlicks);
    owner.reset();
}

}  // namespace
}  // namespace controls::test
