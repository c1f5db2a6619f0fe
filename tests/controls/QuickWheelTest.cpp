// The wheel driven as a person drives it: pointer moves, buttons, wheel notches and modifier keys
// injected into the headless window system, values, events and the cursor read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AnimFixture.h"
#include "KitFixture.h"
#include "controls/VectorWheel.h"
#include "platform/Windows.h"
#include "platform/vcl/Menus.h"
#include "platform/headless/TestHooks.h"
#include "uikit/QuickTimers.h"

namespace controls::test {
namespace {

using platform::headless::InjectKey;
using platform::headless::InjectMouseButton;
using platform::headless::InjectMouseMove;
using platform::headless::InjectWheel;
using HB = platform::headless::TMouseButton;

// The display counter of the cursor (shown while >= 0).
int32_t CursorCount() {
    const int32_t c = platform::ShowCursor(true);
    platform::ShowCursor(false);
    return c - 1;
}

// Counts a wheel's events; may act on the wheel from inside OnChange.
struct TWheelSink : vcl::TObject {
    void Change(vcl::TObject*) {
        ++Changes;
        if (During) During();
    }
    void Release(vcl::TObject*) { ++Releases; }
    int Changes = 0, Releases = 0;
    std::function<void()> During;
};

class WheelTest : public ScaledKitTest {
protected:
    // The editor's frequency-scale wheel at (40, 40), 29 x 29 design pixels at the scale in force.
    TVectorWheel* MakeWheel(int32_t MoveSpeed = 8, vcl::TComponent* Owner = nullptr) {
        TVectorWheel* w = MakeEditorWheel(MoveSpeed, 40, Owner);
        w->OnChange = vcl::TNotifyEvent::Of<&TWheelSink::Change>(&Sink);
        w->OnRelease = vcl::TNotifyEvent::Of<&TWheelSink::Release>(&Sink);
        Pump();
        return w;
    }
    // Screen point of a wheel's centre.
    vcl::TPoint Centre(TControl* W) { return W->ClientToScreen({W->Width() / 2, W->Height() / 2}); }
    void Press(TControl* W, HB B = HB::Left) { PressAt(Centre(W), B); }
    void Release(HB B = HB::Left) { ReleaseButton(B); }
    void Notch(TControl* W, int32_t N) { NotchAt(Centre(W), N); }
    TWheelSink Sink;
};

// ---- drags and notches at each display scale ----------------------------------------------------

struct TGestureCase {
    int32_t PPI;
    int32_t MoveSpeed;
    int32_t DragDesignPixels;  // upwards, in design pixels (scaled to screen pixels by the test)
    uint16_t Key;              // held during the gesture; 0 none
    int32_t Notches;           // 0: a drag
    int32_t Expected;
};

class WheelGesture : public WheelTest, public ::testing::WithParamInterface<TGestureCase> {
protected:
    void SetUp() override {
        PPI = GetParam().PPI;
        WheelTest::SetUp();
    }
};

TEST_P(WheelGesture, GivesTheValueOfTheStepRules) {
    const TGestureCase c = GetParam();
    TVectorWheel* w = MakeWheel(c.MoveSpeed);
    const vcl::TPoint start = Centre(w);
    if (c.Key) InjectKey(c.Key, true);
    if (c.Notches) {
        Notch(w, c.Notches);
    } else {
        Press(w);
        EXPECT_EQ(w->GestureState(), gsDrag);
        MoveBy(0, -int32_t(c.DragDesignPixels * PPI / 96));
        Release();
        // The cursor is back where the drag began, shown.
        EXPECT_EQ(platform::GetCursorPos().X, start.X);
        EXPECT_EQ(platform::GetCursorPos().Y, start.Y);
    }
    if (c.Key) InjectKey(c.Key, false);
    Pump();
    EXPECT_EQ(w->Value(), c.Expected);
    EXPECT_EQ(CursorCount(), 0);
    EXPECT_EQ(Sink.Changes, c.Expected != 64 ? 1 : 0);
    EXPECT_EQ(Sink.Releases, 1);
}

INSTANTIATE_TEST_SUITE_P(Scales, WheelGesture,
                         ::testing::Values(
                             // MoveSpeed 8, SlowMotionDiv 4: 2 pixels a value, 8 with Ctrl (66.5 rounds to even).
                             TGestureCase{96, 8, 20, 0, 0, 74}, TGestureCase{96, 8, 20, platform::VkLControl, 0, 66},
                             TGestureCase{144, 8, 20, 0, 0, 74}, TGestureCase{144, 8, 20, platform::VkLControl, 0, 66},
                             TGestureCase{192, 8, 20, 0, 0, 74}, TGestureCase{192, 8, 20, platform::VkLControl, 0, 66},
                             TGestureCase{96, 8, -30, 0, 0, 49}, TGestureCase{96, 16, 100, 0, 0, 128},
                             // Notches on a MoveSpeed 16 wheel: 8, Ctrl 4, Shift 16; the scale changes nothing.
                             TGestureCase{96, 16, 0, 0, 1, 72}, TGestureCase{96, 16, 0, platform::VkLControl, 1, 68},
                             TGestureCase{96, 16, 0, platform::VkLShift, 1, 80}, TGestureCase{96, 16, 0, 0, -1, 56},
                             TGestureCase{144, 16, 0, 0, 1, 72}, TGestureCase{192, 16, 0, platform::VkLShift, 1, 80},
                             TGestureCase{96, 8, 0, 0, 1, 68}, TGestureCase{96, 8, 0, platform::VkLControl, -1, 62}));

TEST_F(WheelTest, NotchAtTheTopIsClamped) {
    TVectorWheel* w = MakeWheel(16);
    w->SetValue(124);
    Notch(w, 1);
    EXPECT_EQ(w->Value(), 128);
    Notch(w, 1);
    EXPECT_EQ(w->Value(), 128);
    EXPECT_EQ(Sink.Changes, 1);
    EXPECT_EQ(Sink.Releases, 2);
}

TEST_F(WheelTest, SettingValueFromCodeFiresNothingButMovesTheDisplay) {
    TVectorWheel* w = MakeWheel();
    w->SetValue(32);
    EXPECT_EQ(Sink.Changes, 0);
    EXPECT_DOUBLE_EQ(w->DrawPos(), 0.25);  // no animation timer here: the display jumps
    w->SetValue(1000);
    EXPECT_EQ(w->Value(), 128);
    w->SetValue(INT_MIN);
    EXPECT_EQ(w->Value(), 0);
}

TEST_F(WheelTest, MiddleClickResetsAndNeverDrags) {
    TVectorWheel* w = MakeWheel();
    w->SetValue(10);
    Press(w, HB::Middle);
    EXPECT_EQ(w->Value(), 64);
    EXPECT_EQ(w->GestureState(), gsIdle);
    EXPECT_EQ(CursorCount(), 0);
    MoveBy(0, -40);
    Release(HB::Middle);
    EXPECT_EQ(w->Value(), 64);
    EXPECT_EQ(Sink.Changes, 1);
    EXPECT_EQ(Sink.Releases, 1);
    // Without a default a middle click does nothing at all.
    w->SetDefaultValue(NoDefault);
    w->SetValue(10);
    Press(w, HB::Middle);
    Release(HB::Middle);
    EXPECT_EQ(w->Value(), 10);
}

TEST_F(WheelTest, RightClickJumpsToTheClickedAngle) {
    TVectorWheel* w = MakeWheel();
    // Straight above the centre is the middle of the default sweep.
    const vcl::TPoint top = w->ClientToScreen({w->Width() / 2, 1});
    InjectMouseMove(top.X, top.Y);
    InjectMouseButton(HB::Right, true);
    Pump();
    InjectMouseButton(HB::Right, false);
    Pump();
    EXPECT_EQ(w->Value(), 64);
    const vcl::TPoint left = w->ClientToScreen({1, w->Height() / 2});
    InjectMouseMove(left.X, left.Y);
    InjectMouseButton(HB::Right, true);
    Pump();
    InjectMouseButton(HB::Right, false);
    Pump();
    EXPECT_LT(w->Value(), 64);
    EXPECT_GT(w->Value(), 0);
    EXPECT_EQ(Sink.Releases, 2);
    EXPECT_EQ(w->GestureState(), gsIdle);
    EXPECT_EQ(CursorCount(), 0);
}

TEST_F(WheelTest, PausePointHoldsTheValueForTwentyPixelsBothWays) {
    TVectorWheel* w = MakeWheel(8);
    w->SetOptions(w->Options() + wwPause);
    ASSERT_EQ(w->Pauses(), std::vector<int32_t>{64});
    w->SetValue(60);
    Press(w);
    std::vector<int32_t> seen;
    for (int i = 0; i < 40; ++i) {
        MoveBy(0, -1);
        seen.push_back(w->Value());
    }
    Release();
    // 8 pixels to reach 64, 20 held there, then on.
    EXPECT_EQ(seen[7], 64);
    EXPECT_EQ(seen[27], 64);
    EXPECT_EQ(seen[28], 64);
    EXPECT_GT(seen[30], 64);
    EXPECT_EQ(w->Value(), 70);
    // Downwards through it from 68.
    w->SetValue(68);
    Press(w);
    seen.clear();
    for (int i = 0; i < 40; ++i) {
        MoveBy(0, 1);
        seen.push_back(w->Value());
    }
    Release();
    EXPECT_EQ(seen[7], 64);
    EXPECT_EQ(seen[27], 64);
    EXPECT_LT(seen[30], 64);
    // Shift ignores the pauses for the gesture.
    w->SetValue(60);
    InjectKey(platform::VkLShift, true);
    Press(w);
    MoveBy(0, -20);
    Release();
    InjectKey(platform::VkLShift, false);
    EXPECT_EQ(w->Value(), 70);
}

TEST_F(WheelTest, EndlessDragWrapsPastMax) {
    TVectorWheel* w = MakeWheel(16);
    w->SetOptions(w->Options() + wwEndless);
    w->SetValue(120);
    Press(w);
    MoveBy(0, -12);
    Release();
    EXPECT_EQ(w->Value(), 3);  // 120 + 12 = 132 on a wheel of 129 values
}

TEST_F(WheelTest, CursorIsWarpedBackInsideTheWrapArea) {
    TVectorWheel* w = MakeWheel(1);
    w->SetValue(0);
    Press(w);
    const platform::TIntRect area = MouseLockWrapArea();
    EXPECT_EQ(area.Top, 32);
    EXPECT_EQ(area.Bottom, 1080 - 32);
    // Far up: the pointer comes out at the bottom of the wrap area and the drag goes on.
    int32_t total = 0;
    for (int i = 0; i < 30; ++i) {
        MoveBy(0, -20);
        total += 20;
        const platform::TIntPoint p = platform::GetCursorPos();
        EXPECT_GE(p.Y, area.Top);
        EXPECT_LE(p.Y, area.Bottom);
    }
    EXPECT_EQ(w->Value(), 38);  // MoveSpeed 1: 16 pixels a value; 37.5 rounds to even
    EXPECT_EQ(CursorCount(), -1);
    Release();
    EXPECT_EQ(CursorCount(), 0);
}

TEST_F(WheelTest, LostCaptureEndsTheDragAndShowsTheCursor) {
    TVectorWheel* w = MakeWheel();
    Press(w);
    MoveBy(0, -10);
    EXPECT_EQ(CursorCount(), -1);
    // Another window takes the capture while the button is still down.
    auto* other = new vcl::TForm();
    other->SetBounds(600, 600, 50, 50);
    other->Show();
    Pump();
    platform::SetCapture(other->Handle());
    Pump();
    EXPECT_EQ(w->GestureState(), gsIdle);
    EXPECT_EQ(CursorCount(), 0);
    EXPECT_EQ(Sink.Releases, 1);
    EXPECT_FALSE(MouseLockActive());
    Release();
    platform::ReleaseCapture();
    delete other;
    // A new drag works.
    Press(w);
    EXPECT_EQ(w->GestureState(), gsDrag);
    Release();
}

TEST_F(WheelTest, FreedInOnChangeMidDragLeavesTheCursorShown) {
    TVectorWheel* w = MakeWheel();
    const vcl::TPoint c = Centre(w);
    Sink.During = [&] {
        delete w;
        w = nullptr;
    };
    InjectMouseMove(c.X, c.Y);
    InjectMouseButton(HB::Left, true);
    Pump();
    MoveBy(0, -10);
    EXPECT_EQ(w, nullptr);
    EXPECT_EQ(CursorCount(), 0);
    EXPECT_FALSE(MouseLockActive());
    Release();
    // Notch and reset paths too.
    Sink.During = nullptr;
    TVectorWheel* v = MakeWheel();
    Sink.During = [&] {
        delete v;
        v = nullptr;
    };
    Notch(v, 1);
    EXPECT_EQ(v, nullptr);
}

TEST_F(WheelTest, LinkedWheelFollowsTheOtherAxisAndMayBeFreed) {
    TVectorWheel* w = MakeWheel(16);
    auto* linked = new TVectorWheel(Form);
    linked->SetParent(Root);
    linked->SetBounds(120, 40, 29, 29);
    linked->SetMax(128);
    linked->SetMoveSpeed(16);
    linked->SetValue(64);
    w->SetLinkedWheel(linked);
    Press(w);
    MoveBy(10, -5);
    EXPECT_EQ(w->Value(), 69);
    EXPECT_EQ(linked->Value(), 74);
    delete linked;
    EXPECT_EQ(w->LinkedWheel(), nullptr);
    MoveBy(10, -5);
    Release();
    EXPECT_EQ(w->Value(), 74);
    EXPECT_EQ(CursorCount(), 0);
}

TEST_F(WheelTest, SecondWheelCannotDragWhileTheLockIsHeld) {
    TVectorWheel* a = MakeWheel();
    Press(a);
    EXPECT_FALSE(BeginMouseLock(a, {0, 0}, {}));
    Release();
    EXPECT_TRUE(BeginMouseLock(a, {500, 500}, {}));
    EXPECT_EQ(CursorCount(), -1);
    EndMouseLock();
    EXPECT_EQ(CursorCount(), 0);
}

TEST_F(WheelTest, ExtraButtonsStepUntilReleased) {
    platform::TTestClock clock;
    platform::TManualTimerQueue queue(&clock);
    platform::TClockScope scope(clock);
    platform::SetActiveTimerQueue(&queue);
    TVectorWheel* w = MakeWheel(16);
    Press(w, HB::X2);
    EXPECT_EQ(w->GestureState(), gsStepButton);
    EXPECT_EQ(w->Value(), 65);  // one value a step on a MoveSpeed 16 wheel
    EXPECT_EQ(CursorCount(), -1);
    for (int i = 0; i < 4; ++i) {
        queue.Advance(30);
        Pump();
    }
    EXPECT_EQ(w->Value(), 69);
    Release(HB::X2);
    EXPECT_EQ(w->GestureState(), gsIdle);
    EXPECT_EQ(CursorCount(), 0);
    EXPECT_EQ(Sink.Releases, 1);
    queue.Advance(300);
    Pump();
    EXPECT_EQ(w->Value(), 69);
    Press(w, HB::X1);
    Release(HB::X1);
    EXPECT_EQ(w->Value(), 68);
    delete w;
    platform::SetActiveTimerQueue(nullptr);
}

TEST_F(WheelTest, IncrementZoneStepsAndShowsItsCursor) {
    TVectorWheel* w = MakeWheel(16);
    w->SetOptions(w->Options() + wwIncMode);
    const vcl::TPoint top = w->ClientToScreen({w->Width() / 2, 1});
    InjectMouseMove(top.X, top.Y);
    Pump();
    EXPECT_GT(w->IncZone(), 0);
    EXPECT_EQ(w->Cursor(), crIncZoneUp);
    InjectMouseButton(HB::Left, true);
    Pump();
    EXPECT_EQ(w->GestureState(), gsStepZone);
    EXPECT_EQ(w->Value(), 65);
    EXPECT_EQ(CursorCount(), 0);  // a zone press keeps the pointer
    Release();
    EXPECT_EQ(w->GestureState(), gsIdle);
    EXPECT_EQ(w->Cursor(), vcl::crDefault);
    EXPECT_EQ(Sink.Releases, 1);
    // Shift clears the zone: the press drags instead.
    InjectMouseMove(top.X, top.Y);
    InjectKey(platform::VkLShift, true);
    InjectMouseButton(HB::Left, true);
    Pump();
    EXPECT_EQ(w->GestureState(), gsDrag);
    Release();
    InjectKey(platform::VkLShift, false);
    Pump();
}

TEST_F(WheelTest, AltNotchJumpsToThePausePoints) {
    TVectorWheel* w = MakeWheel(16);
    w->SetPauses({96, 32});
    InjectKey(platform::VkLMenu, true);
    Notch(w, 1);
    EXPECT_EQ(w->Value(), 96);
    Notch(w, 1);
    EXPECT_EQ(w->Value(), 128);  // none above: Max
    Notch(w, -1);
    EXPECT_EQ(w->Value(), 96);
    Notch(w, -1);
    EXPECT_EQ(w->Value(), 32);
    Notch(w, -1);
    EXPECT_EQ(w->Value(), 0);
    InjectKey(platform::VkLMenu, false);
    Pump();
    EXPECT_EQ(Sink.Releases, 5);
}

TEST_F(WheelTest, NeedReleaseFiresEvenWithoutAChange) {
    TVectorWheel* w = MakeWheel(16);
    Press(w);
    Release();
    EXPECT_EQ(Sink.Releases, 0);
    w->SetOptions(w->Options() + wwNeedRelease);
    Press(w);
    Release();
    EXPECT_EQ(Sink.Releases, 1);
}

TEST_F(WheelTest, PreciseHitTestLetsTheCornersThrough) {
    TVectorWheel* w = MakeWheel(16);
    w->SetPreciseHitTest(true);
    const vcl::TPoint corner = w->ClientToScreen({0, 0});
    L.clear();
    InjectMouseMove(corner.X, corner.Y);
    InjectMouseButton(HB::Left, true);
    Pump();
    EXPECT_EQ(w->GestureState(), gsIdle);
    EXPECT_EQ(L.size(), 1u);  // the root panel under it took the press
    Release();
    w->SetPreciseHitTest(false);
    L.clear();
    InjectMouseMove(corner.X, corner.Y);
    InjectMouseButton(HB::Left, true);
    Pump();
    EXPECT_EQ(w->GestureState(), gsDrag);
    EXPECT_TRUE(L.empty());
    Release();
}

TEST_F(WheelTest, HotSidesWidenTheClientRectangleAndScale) {
    TVectorWheel* w = MakeWheel(16);
    w->SetHotSideX(8);
    w->SetHotSideY(2);
    const int32_t side = w->Width();
    EXPECT_EQ(w->ClientRect(), (TRect{-8, -2, side + 8, side + 2}));
    w->ChangeScale(3, 2);
    EXPECT_EQ(w->HotSideX(), 12);
    EXPECT_EQ(w->HotSideY(), 3);
    EXPECT_EQ(w->ClientRect(), (TRect{-12, -3, w->Width() + 12, w->Height() + 3}));
}

TEST_F(WheelTest, FreedMidDragByItsOwner) {
    TVectorWheel* w = MakeWheel(16);
    Press(w);
    MoveBy(0, -5);
    EXPECT_EQ(CursorCount(), -1);
    delete w;
    EXPECT_EQ(CursorCount(), 0);
    EXPECT_FALSE(MouseLockActive());
    MoveBy(0, -5);
    Release();
    // The next wheel drags normally.
    TVectorWheel* v = MakeWheel(16);
    Press(v);
    MoveBy(0, -5);
    Release();
    EXPECT_EQ(v->Value(), 69);
}

TEST_F(WheelTest, RightPressWithPopupMenuChangesNothing) {
    TVectorWheel* w = MakeWheel(16);
    vcl::TPopupMenu menu;
    menu.AutoPopup = false;  // the menu itself is the popup unit's; here only the wheel's part
    w->SetPopupMenu(&menu);
    Press(w, HB::Right);
    MoveBy(0, -20);
    Release(HB::Right);
    EXPECT_EQ(w->Value(), 64);
    EXPECT_EQ(w->GestureState(), gsIdle);
    EXPECT_EQ(Sink.Changes, 0);
    w->SetPopupMenu(nullptr);
}

TEST_F(WheelTest, TheOtherButtonHeldSlowsTheDrag) {
    TVectorWheel* w = MakeWheel(8);
    Press(w);
    InjectMouseButton(HB::Right, true);
    Pump();
    MoveBy(0, -20);
    InjectMouseButton(HB::Right, false);
    Pump();
    Release();
    EXPECT_EQ(w->Value(), 66);  // as with Ctrl
    // A wheel dragged with the right button (no jump to the clicked angle) slows down with the left.
    w->SetMouseButton(vcl::mbRight);
    w->SetOptions(w->Options() + wwNoRightClick);
    w->SetValue(64);
    Press(w, HB::Right);
    MoveBy(0, -20);
    Release(HB::Right);
    EXPECT_EQ(w->Value(), 74);
    Press(w);
    MoveBy(0, -20);
    Release();
    EXPECT_EQ(w->Value(), 76);  // the left button is now the slow one
}

// A wheel receiving touch the way the kit's controls replay it from the touch engine: left-button
// presses, moves and releases marked touch + replay, while the system moves the pointer along.
class TTouchedWheel : public TVectorWheel {
public:
    using TVectorWheel::TVectorWheel;
    static constexpr vcl::TShiftState Replay{vcl::ssLeft, vcl::ssTouch, vcl::ssCommand};
    void Down(vcl::TPoint P) { MouseDown(vcl::mbLeft, Replay, P.X, P.Y); }
    void Move(vcl::TPoint P) { MouseMove(Replay, P.X, P.Y); }
    void Up(vcl::TPoint P) { MouseUp(vcl::mbLeft, Replay, P.X, P.Y); }
};

TEST_F(WheelTest, ReplayedTouchDragsThreeTimesFasterAndNeverHidesThePointerForGood) {
    auto* w = new TTouchedWheel(Form);
    w->SetParent(Root);
    w->SetBounds(40, 40, 29, 29);
    w->SetMax(128);
    w->SetValue(64);
    w->SetMoveSpeed(16);
    const vcl::TPoint c = Centre(w), local{14, 14};
    InjectMouseMove(c.X, c.Y);
    Pump();
    w->Down(local);
    EXPECT_EQ(w->GestureState(), gsDrag);
    InjectMouseMove(c.X, c.Y - 2);  // the pointer follows the finger
    w->Move({14, 12});
    EXPECT_EQ(w->Value(), 70);  // 2 pixels x 3 at one value a pixel
    // Sideways travel beyond 12 pixels (over the multiplier) damps the drive.
    InjectMouseMove(c.X + 60, c.Y - 2);
    w->Move({74, 12});
    EXPECT_EQ(w->Value(), 70);
    InjectMouseMove(c.X + 60, c.Y - 4);
    w->Move({74, 10});
    EXPECT_EQ(w->Value(), 74);  // 6 x 2^(-0.01 x (180 / 3 - 12)) = 4.3 more: 74.3
    w->Up({74, 10});
    EXPECT_EQ(w->GestureState(), gsIdle);
    EXPECT_EQ(CursorCount(), 0);
    // With wwFixedMoveSpeed touch moves count once.
    w->SetOptions(w->Options() + wwFixedMoveSpeed);
    w->SetValue(64);
    InjectMouseMove(c.X, c.Y);
    w->Down(local);
    InjectMouseMove(c.X, c.Y - 2);
    w->Move({14, 12});
    w->Up({14, 12});
    EXPECT_EQ(w->Value(), 66);
}

// ---- on the shared animation timer --------------------------------------------------------------

// The wheel test with the shared animation timer ticking every 16 ms on the test's clock.
class AnimatedWheelTest : public WheelTest {
protected:
    void SetUp() override {
        Anim.Install();
        WheelTest::SetUp();
        Anim.Start();
    }
    void TearDown() override {
        WheelTest::TearDown();
        Anim.Stop();
    }
    void Tick(int N = 1) { Anim.Tick(N); }
    TAnimationClock Anim;
    platform::TManualTimerQueue& Queue = Anim.Queue;
};

TEST_F(AnimatedWheelTest, ValueFromCodeGlidesButADragFollowsAtOnce) {
    TVectorWheel* w = MakeWheel(16);
    w->SetOptions(w->Options() + wwSmoothing);
    w->SetValue(128);
    EXPECT_DOUBLE_EQ(w->DrawPos(), 0.5);  // not yet moved
    EXPECT_TRUE(w->Smoothing());
    Tick();
    const double first = w->DrawPos();
    EXPECT_GT(first, 0.5);
    EXPECT_LT(first, 1.0);
    Tick(3);
    EXPECT_GT(w->DrawPos(), first);
    Tick(30);  // 1 % is left after 137.5 ms: settled exactly
    EXPECT_EQ(w->DrawPos(), 1.0);
    EXPECT_FALSE(w->Smoothing());
    // A drag shows at once.
    Press(w);
    MoveBy(0, 10);
    EXPECT_EQ(w->Value(), 118);
    EXPECT_DOUBLE_EQ(w->DrawPos(), 118.0 / 128);
    Release();
    // A notch glides.
    Notch(w, -1);
    EXPECT_EQ(w->Value(), 110);
    EXPECT_DOUBLE_EQ(w->DrawPos(), 118.0 / 128);
    Tick(40);
    EXPECT_DOUBLE_EQ(w->DrawPos(), 110.0 / 128);
}

TEST_F(AnimatedWheelTest, EndlessDisplayTakesTheShortWayRound) {
    TVectorWheel* w = MakeWheel(16);
    w->SetOptions(w->Options() + wwSmoothing + wwEndless);
    w->SetValue(126);
    Tick(40);
    w->SetValue(2);
    Tick();
    // From 126/129 towards 2/129 through the top: the display passes 1 and wraps to near 0.
    EXPECT_TRUE(w->DrawPos() > 126.0 / 129 || w->DrawPos() < 2.0 / 129) << w->DrawPos();
    Tick(40);
    EXPECT_DOUBLE_EQ(w->DrawPos(), 2.0 / 129);
}

TEST_F(AnimatedWheelTest, HoverHighlightRisesAndFallsAndRepaintsOnlyTheWheel) {
    TVectorWheel* w = MakeWheel(16);
    w->SetFXWhen(FX_OnOver);
    Pump();
    const vcl::TPoint c = Centre(w);
    InjectMouseMove(c.X, c.Y);
    Pump();
    EXPECT_TRUE(w->Hovered());
    const int64_t before = PaintStats().RootPixels;
    Tick();
    const int64_t perTick = PaintStats().RootPixels - before;
    TRect outside;
    w->GetRect_Outside(outside);
    EXPECT_GT(w->HighlightLevel(), 0.0f);
    EXPECT_LT(w->HighlightLevel(), 1.0f);
    EXPECT_GT(perTick, 0);
    EXPECT_LE(perTick, int64_t(outside.Right - outside.Left) * (outside.Bottom - outside.Top));
    Tick(60);
    EXPECT_EQ(w->HighlightLevel(), 1.0f);
    InjectMouseMove(5, 5);
    Pump();
    EXPECT_FALSE(w->Hovered());
    Tick(120);
    EXPECT_EQ(w->HighlightLevel(), 0.0f);
    // Settled: no more ticks repaint it.
    const int64_t settled = PaintStats().RootPixels;
    Tick(5);
    EXPECT_EQ(PaintStats().RootPixels, settled);
}

TEST_F(AnimatedWheelTest, PressHighlightWithoutAnimationsJumps) {
    TVectorWheel* w = MakeWheel(16);
    const int32_t level = uikit::FancyAnimations;
    uikit::FancyAnimations = 0;
    Press(w);
    EXPECT_EQ(w->HighlightLevel(), 1.0f);
    Release();
    EXPECT_EQ(w->HighlightLevel(), 0.0f);
    uikit::FancyAnimations = std::max(1, level);
    Press(w);
    Tick(3);
    EXPECT_GT(w->HighlightLevel(), 0.0f);
    Release();
    delete w;  // registered callbacks go with it
    Tick(3);
    uikit::FancyAnimations = level;
}

TEST_F(AnimatedWheelTest, DelayedChangeFiresAReleaseAfterTheDragRests) {
    TVectorWheel* w = MakeWheel(16);
    w->SetOptions(w->Options() + wwDelayedChange);
    Press(w);
    MoveBy(0, -3);
    Queue.Advance(40);
    Pump();
    EXPECT_EQ(Sink.Releases, 0);
    Queue.Advance(30);
    Pump();
    EXPECT_EQ(Sink.Releases, 1);
    Release();
    EXPECT_EQ(Sink.Releases, 2);
}

// ---- touch --------------------------------------------------------------------------------------

TEST_F(WheelTest, TouchDragMovesTwiceTheFingerAndReleases) {
    TVectorWheel* w = MakeWheel(16);
    w->TouchDragBegin({});
    EXPECT_EQ(w->GestureState(), gsTouch);
    w->TouchDragMove({0, -5}, 0);  // 5 pixels up: 10 design pixels of drive
    EXPECT_EQ(w->Value(), 74);
    w->TouchDragMove({0, -5}, 112);  // 100 pixels sideways beyond 12: damped by 2^-0.5
    EXPECT_EQ(w->Value(), 74 + 7);
    w->TouchDragEnd();
    EXPECT_EQ(w->GestureState(), gsIdle);
    EXPECT_EQ(Sink.Releases, 1);
    EXPECT_EQ(CursorCount(), 0);
    // Alt at the start resets; a two-finger tap too.
    w->TouchDragBegin({vcl::ssAlt});
    EXPECT_EQ(w->Value(), 64);
    EXPECT_EQ(w->GestureState(), gsIdle);
    w->SetValue(3);
    vcl::TGestureEventInfo tap;
    tap.GestureID = vcl::igTwoFingerTap;
    EXPECT_TRUE(w->DoGesture(tap));
    EXPECT_EQ(w->Value(), 64);
}

TEST_F(WheelTest, ZoomAndRotateGesturesDrag) {
    TVectorWheel* w = MakeWheel(16);
    vcl::TGestureEventInfo g;
    g.GestureID = vcl::igZoom;
    g.Flags = 1;
    g.Distance = 100;
    w->DoGesture(g);
    EXPECT_TRUE(w->Pressed());
    g.Flags = 0;
    g.Distance = 120;  // +10 design pixels
    w->DoGesture(g);
    EXPECT_EQ(w->Value(), 74);
    g.Flags = 4;
    w->DoGesture(g);
    EXPECT_FALSE(w->Pressed());
    EXPECT_EQ(Sink.Releases, 1);
}

// ---- bad ranges and values ----------------------------------------------------------------------

struct TRangeCase {
    int32_t Min, Max, Value;
    int32_t Notches;
    int32_t Drag;
};

class WheelRange : public WheelTest, public ::testing::WithParamInterface<TRangeCase> {};

TEST_P(WheelRange, StaysInsideItsRange) {
    const TRangeCase c = GetParam();
    TVectorWheel* w = MakeWheel(32);
    w->SetDefaultValue(NoDefault);
    w->SetMin(c.Min);
    w->SetMax(c.Max);
    w->SetValue(c.Value);
    const int32_t lo = std::min(c.Min, c.Max), hi = c.Max >= c.Min ? c.Max : c.Min;
    auto inside = [&] { return w->Value() >= lo && w->Value() <= hi; };
    EXPECT_TRUE(inside());
    Notch(w, c.Notches);
    EXPECT_TRUE(inside());
    Press(w);
    MoveBy(0, -c.Drag);
    EXPECT_TRUE(inside());
    MoveBy(0, 2 * c.Drag);
    Release();
    EXPECT_TRUE(inside());
    EXPECT_GE(w->DrawPos(), 0.0);
    EXPECT_LE(w->DrawPos(), 1.0);
    w->SetOptions(w->Options() + wwEndless);
    Notch(w, c.Notches);
    Press(w);
    MoveBy(0, -c.Drag);
    Release();
    EXPECT_TRUE(inside());
    EXPECT_EQ(CursorCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Ends, WheelRange,
                         ::testing::Values(TRangeCase{INT_MIN, INT_MAX, INT_MAX, 1, 300},
                                           TRangeCase{INT_MIN, INT_MAX, INT_MIN, -1, -300},
                                           TRangeCase{INT_MAX - 1, INT_MAX, INT_MAX, 1, 50},
                                           TRangeCase{INT_MIN, INT_MIN + 1, INT_MIN, -1, -50},
                                           TRangeCase{10, 10, 10, 1, 40}, TRangeCase{20, 5, 7, 1, 40}));

}  // namespace
}  // namespace controls::test
