// The wheel and the check box under touch: synthetic touch points (ids, downs, moves, ups, at
// positions in the control's coordinates) handed to DoTouch through the touch engine's group, as
// the engine hands them; values, events, the pressed state and the cursor read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "AnimFixture.h"
#include "KitFixture.h"
#include "TouchFixture.h"
#include "controls/MyTransBtn.h"
#include "controls/VectorWheel.h"
#include "platform/Windows.h"
#include "platform/headless/TestHooks.h"
#include "uikit/QuickDispMetrics.h"
#include "uikit/TouchTools.h"

namespace controls::test {
namespace {

using platform::headless::InjectKey;

// One control's touch records as the engine keeps them between messages: a frame's changes are
// applied, the group is delivered once, then downs become moves and lifted contacts are dropped.
class TTouchFeed {
public:
    explicit TTouchFeed(vcl::TControl* ATarget) : Target(ATarget) {}
    TTouchFeed& Down(uint32_t Id, float X, float Y) {
        uikit::TTouchPoint p;
        p.Target = Target;
        p.Id = Id;
        p.X = p.StartX = X;
        p.Y = p.StartY = Y;
        p.Time = p.StartTime = Time;
        // Only the first contact on a target counts as new on it.
        p.Flags = uikit::tfDown | uikit::tfInRange | (Records.empty() ? uikit::tfNewOnTarget : 0);
        Records.push_back(p);
        return *this;
    }
    TTouchFeed& Move(uint32_t Id, float X, float Y) { return Set(Id, X, Y, uikit::tfMove | uikit::tfInRange); }
    TTouchFeed& Up(uint32_t Id, float X, float Y) { return Set(Id, X, Y, uikit::tfUp); }
    // Delivers the frame; the next one comes Elapsed ms later.
    void Deliver(uint32_t Elapsed = 16) {
        uikit::TouchEngine.DeliverGroup(Records.data(), int32_t(Records.size()));
        std::erase_if(Records, [](const uikit::TTouchPoint& p) { return p.IsUp(); });
        for (uikit::TTouchPoint& p : Records)
            p.Flags = (p.Flags & ~uikit::tfDown) | uikit::tfMove | uikit::tfDelivered | uikit::tfUnchanged;
        Time += Elapsed;
    }
    void Tap(uint32_t Id, float X, float Y) {
        Down(Id, X, Y).Deliver();
        Up(Id, X, Y).Deliver();
    }
    vcl::TControl* Target = nullptr;  // not owned
    std::vector<uikit::TTouchPoint> Records;
    uint32_t Time = 10000;

private:
    TTouchFeed& Set(uint32_t Id, float X, float Y, uint32_t Flags) {
        for (uikit::TTouchPoint& p : Records)
            if (p.Id == Id) {
                p.X = X, p.Y = Y, p.Time = Time;
                p.Flags = Flags | (p.Flags & uikit::tfNewOnTarget);
            }
        return *this;
    }
};

int32_t CursorCount() {
    const int32_t c = platform::ShowCursor(true);
    platform::ShowCursor(false);
    return c - 1;
}

class TouchTest : public TouchKitTest {
protected:
    double Scale() const { return uikit::MainMetrics->TrueScale; }
};

// ---- the wheel ----------------------------------------------------------------------------------

// One finger: its movement since the previous frame, times 2 over the display scale, drives the
// wheel at MoveSpeed 16 (one value per design pixel of drive); fractions of a pixel add up.
TEST_F(TouchTest, OneFingerDragsTheWheelAndReleases) {
    TVectorWheel* w = MakeWheel();
    TTouchFeed f(w);
    f.Down(7, 14, 14).Deliver();
    EXPECT_EQ(w->GestureState(), gsTouch);
    EXPECT_TRUE(w->Pressed());
    EXPECT_EQ(Sink.Changes, 0);
    f.Move(7, 14, 9).Deliver();  // 5 pixels up: 10 design pixels of drive
    EXPECT_EQ(w->Value(), 74);
    for (float y : {8.75f, 8.5f, 8.25f, 8.0f}) f.Move(7, 14, y).Deliver();
    EXPECT_EQ(w->Value(), 76);    // four quarter pixels: one pixel, two values
    f.Move(7, 14, 30).Deliver();  // beyond the wheel: the finger still drives it
    EXPECT_EQ(w->Value(), 32);
    f.Up(7, 14, 32).Deliver();  // the up's own movement counts too
    EXPECT_EQ(w->Value(), 28);
    EXPECT_EQ(w->GestureState(), gsIdle);
    EXPECT_FALSE(w->Pressed());
    EXPECT_EQ(Sink.Releases, 1);
    // A touch drag neither hides the pointer nor takes the capture.
    EXPECT_EQ(CursorCount(), 0);
    EXPECT_EQ(platform::GetCapture(), platform::TWindowHandle(0));
    // A tap changes nothing and reports no release.
    f.Tap(8, 14, 14);
    EXPECT_EQ(w->Value(), 28);
    EXPECT_EQ(Sink.Releases, 1);
}

// Sideways travel, summed over the drag, damps the drive beyond 12 design pixels; with a linked
// wheel the sideways movement drives that one instead, undamped.
TEST_F(TouchTest, SidewaysTravelDampsOrDrivesTheLinkedWheel) {
    TVectorWheel* w = MakeWheel();
    TTouchFeed f(w);
    f.Down(1, 14, 14).Deliver();
    f.Move(1, 126, 14).Deliver();  // 112 pixels sideways, nothing upwards
    EXPECT_EQ(w->Value(), 64);
    f.Move(1, 126, 9).Deliver();  // 10 x 2^(-0.005 x 100) = 7.07
    EXPECT_EQ(w->Value(), 71);
    f.Up(1, 126, 9).Deliver();

    TVectorWheel* linked = MakeWheel(120);
    w->SetLinkedWheel(linked);
    w->SetValue(64);
    f.Down(2, 14, 14).Deliver();
    f.Move(2, 64, 14).Deliver();      // 50 right: the linked wheel +100
    f.Move(2, 59, 9).Deliver();       // 5 left, 5 up
    EXPECT_EQ(linked->Value(), 128);  // held at Max while the drag runs 26 beyond it
    f.Move(2, 36, 9).Deliver();       // 23 left: 46 back
    EXPECT_EQ(linked->Value(), 108);
    EXPECT_EQ(w->Value(), 74);  // not damped with a linked wheel
    f.Up(2, 64, 9).Deliver();
    EXPECT_FALSE(linked->Pressed());

    // Flipped: rightwards drives the wheel, upwards the linked one.
    w->SetOptions(w->Options() + wwFlipOrientation);
    w->SetValue(64);
    linked->SetValue(64);
    f.Down(3, 14, 14).Deliver();
    f.Move(3, 17, 12).Deliver();
    f.Up(3, 17, 12).Deliver();
    EXPECT_EQ(w->Value(), 70);
    EXPECT_EQ(linked->Value(), 68);
}

// A second finger on the wheel ends the one-finger drag (two fingers are the platform's zoom and
// rotate); fingers that land together start none.
TEST_F(TouchTest, ASecondFingerEndsTheDrag) {
    TVectorWheel* w = MakeWheel();
    TTouchFeed f(w);
    f.Down(1, 14, 14).Deliver();
    f.Move(1, 14, 12).Deliver();
    EXPECT_EQ(w->Value(), 68);
    f.Down(2, 20, 20).Deliver();
    EXPECT_EQ(w->GestureState(), gsIdle);
    EXPECT_FALSE(w->Pressed());
    EXPECT_EQ(Sink.Releases, 1);
    f.Move(1, 14, 2).Move(2, 20, 10).Deliver();
    f.Up(2, 20, 10).Deliver();
    f.Move(1, 14, 0).Deliver();  // the first finger alone again: still no drag
    f.Up(1, 14, 0).Deliver();
    EXPECT_EQ(w->Value(), 68);
    EXPECT_EQ(Sink.Releases, 1);

    f.Down(3, 10, 10).Down(4, 20, 20).Deliver();
    EXPECT_EQ(w->GestureState(), gsIdle);
    f.Move(3, 10, 0).Move(4, 20, 10).Deliver();
    f.Up(3, 10, 0).Up(4, 20, 10).Deliver();
    EXPECT_EQ(w->Value(), 68);
}

// Two taps within the double-click time and rectangle reset to the default; a slow second tap, a
// second tap elsewhere, or a drag before it start a drag instead. Without a default a double tap
// drags.
TEST_F(TouchTest, DoubleTapResets) {
    TVectorWheel* w = MakeWheel();
    TTouchFeed f(w);
    const uint32_t dbl = platform::GetDoubleClickTime();
    const float near = float(platform::GetSystemMetrics(platform::SmCxDoubleClk)) / 2;
    w->SetValue(3);
    f.Tap(1, 14, 14);
    f.Down(2, 14 + near, 14).Deliver();
    EXPECT_EQ(w->Value(), 64);
    EXPECT_EQ(w->GestureState(), gsIdle);
    EXPECT_FALSE(w->Pressed());
    EXPECT_EQ(Sink.Releases, 1);  // from the reset
    f.Move(2, 14, 4).Deliver();   // that finger drives nothing
    f.Up(2, 14, 4).Deliver();
    EXPECT_EQ(w->Value(), 64);

    struct TCase {
        uint32_t Gap;  // ms between the first tap's up and the second down
        float SecondX;
        bool DragFirst;
    };
    for (const TCase c : {TCase{dbl, 14, false}, TCase{10, 14 + near + 1, false}, TCase{10, 14, true}}) {
        SCOPED_TRACE(testing::Message() << "gap " << c.Gap << " x " << c.SecondX << " drag " << c.DragFirst);
        w->SetValue(3);
        f.Down(10, 14, 14).Deliver();
        if (c.DragFirst) {  // away and back
            f.Move(10, 14, 4).Deliver();
            f.Move(10, 14, 14).Deliver();
        }
        f.Up(10, 14, 14).Deliver(c.Gap);
        f.Down(11, c.SecondX, 14).Deliver();
        EXPECT_EQ(w->Value(), 3);
        EXPECT_EQ(w->GestureState(), gsTouch);
        f.Up(11, c.SecondX, 14).Deliver(1000);
    }
    w->SetDefaultValue(NoDefault);
    f.Tap(20, 14, 14);
    f.Down(21, 14, 14).Deliver();
    EXPECT_EQ(w->GestureState(), gsTouch);
    f.Move(21, 14, 13).Deliver();
    EXPECT_EQ(w->Value(), 5);
    f.Up(21, 14, 13).Deliver();
}

// Alt held when the finger lands resets; the capture held by a window or a disabled wheel leave
// the finger without effect.
TEST_F(TouchTest, AltResetsAndBusyOrDisabledWheelsIgnoreTouch) {
    TVectorWheel* w = MakeWheel();
    TTouchFeed f(w);
    w->SetValue(3);
    InjectKey(platform::VkLMenu, true);
    Pump();
    f.Down(1, 14, 14).Deliver();
    InjectKey(platform::VkLMenu, false);
    Pump();
    EXPECT_EQ(w->Value(), 64);
    EXPECT_EQ(w->GestureState(), gsIdle);
    f.Move(1, 14, 4).Deliver();
    f.Up(1, 14, 4).Deliver();
    EXPECT_EQ(w->Value(), 64);

    auto dragAndLift = [&](uint32_t Id) {
        f.Down(Id, 14, 14).Deliver();
        f.Move(Id, 14, 4).Deliver();
        f.Up(Id, 14, 4).Deliver();
    };
    platform::SetCapture(Root->Handle());
    dragAndLift(2);
    platform::ReleaseCapture();
    w->SetEnabled(false);
    dragAndLift(3);
    w->SetEnabled(true);
    EXPECT_EQ(w->Value(), 64);
    EXPECT_EQ(Sink.Changes, 1);  // the reset only
    // Only a contact that went down on the wheel starts a drag (one from elsewhere does not).
    f.Down(5, 14, 14);
    f.Records.back().Flags &= ~uikit::tfNewOnTarget;
    f.Deliver();
    EXPECT_EQ(w->GestureState(), gsIdle);
    f.Up(5, 14, 14).Deliver();
}

// A wheel freed by its own OnChange in the middle of a touch move, and one freed mid-drag.
TEST_F(TouchTest, WheelFreedDuringATouchDrag) {
    TVectorWheel* w = MakeWheel();
    Sink.FreeOnChange = w;
    TTouchFeed f(w);
    f.Down(1, 14, 14).Deliver();
    f.Move(1, 14, 10).Deliver();
    EXPECT_EQ(Sink.FreeOnChange, nullptr);
    EXPECT_EQ(Root->ControlCount(), 0);

    TVectorWheel* v = MakeWheel();
    TTouchFeed g(v);
    g.Down(1, 14, 14).Deliver();
    g.Move(1, 14, 10).Deliver();
    EXPECT_EQ(Sink.Releases, 0);
    delete v;  // runs the release handling
    EXPECT_EQ(CursorCount(), 0);
    EXPECT_EQ(uikit::TouchEngine.GroupCount(), 0);  // no group outside a delivery
}

// On the test clock: with wwDelayedChange a resting finger reports a release after 60 ms, and
// lifting it reports the last one (no delayed release follows the lift).
class AnimatedTouchTest : public TouchTest {
protected:
    void SetUp() override {
        Anim.Install();
        TouchTest::SetUp();
        Anim.Start();
    }
    void TearDown() override {
        TouchTest::TearDown();
        Anim.Stop();
    }
    TAnimationClock Anim;
};

TEST_F(AnimatedTouchTest, DelayedChangeEndsWithTheLift) {
    TVectorWheel* w = MakeWheel();
    w->SetOptions(w->Options() + wwDelayedChange);
    TTouchFeed f(w);
    f.Down(1, 14, 14).Deliver();
    f.Move(1, 14, 12).Deliver();
    Anim.Queue.Advance(70);
    Pump();
    EXPECT_EQ(Sink.Releases, 1);  // rested
    f.Move(1, 14, 10).Deliver();
    Anim.Queue.Advance(20);
    Pump();
    f.Up(1, 14, 10).Deliver();
    EXPECT_EQ(Sink.Releases, 2);  // lifted
    Anim.Queue.Advance(100);
    Pump();
    EXPECT_EQ(Sink.Releases, 2);
}

// The same finger travel at each display scale gives the same value.
class TouchScale : public TouchTest, public ::testing::WithParamInterface<int32_t> {
protected:
    void SetUp() override {
        PPI = GetParam();
        TouchTest::SetUp();
    }
};

TEST_P(TouchScale, DragFollowsDesignPixels) {
    TVectorWheel* w = MakeWheel();
    TTouchFeed f(w);
    const float c = float(w->Width()) / 2, up = float(5 * Scale());
    f.Down(1, c, c).Deliver();
    f.Move(1, c, c - up).Deliver();
    f.Up(1, c, c - up).Deliver();
    EXPECT_EQ(w->Value(), 74);
}

INSTANTIATE_TEST_SUITE_P(Scales, TouchScale, ::testing::Values(96, 144, 192));

// ---- the check box ------------------------------------------------------------------------------

using TouchBtnTest = TouchTest;

// The first contact is replayed as the left button: with tbDirectClick the down flips and clicks,
// the up changes nothing.
TEST_F(TouchBtnTest, DirectClickCheckBoxTogglesOnTheDown) {
    TVectorCheckBox* c = MakeCheckBox({tbDirectClick, tbHasDownGlyph, tbTransparent});
    c->ControlStyle += vcl::csTouch;  // replayed touch passes where the system's mouse copy does not
    TTouchFeed f(c);
    f.Down(1, 30, 5).Deliver();
    EXPECT_TRUE(c->Checked());
    EXPECT_EQ(Sink.Clicks, 1);
    f.Up(1, 30, 5).Deliver();
    EXPECT_TRUE(c->Checked());
    EXPECT_EQ(Sink.Clicks, 1);
    f.Tap(2, 30, 5);
    EXPECT_FALSE(c->Checked());
    EXPECT_EQ(Sink.Clicks, 2);
    // A contact that did not go down on the box is not replayed.
    f.Down(3, 30, 5);
    f.Records.back().Flags &= ~uikit::tfNewOnTarget;
    f.Deliver();
    f.Up(3, 30, 5).Deliver();
    EXPECT_FALSE(c->Checked());
    EXPECT_EQ(Sink.Clicks, 2);
}

// Without tbDirectClick the click comes on the up over the box; a finger that slides off and
// lifts outside leaves the state as it was; only the first finger is replayed.
TEST_F(TouchBtnTest, CheckBoxClicksOnTheUpInside) {
    TVectorCheckBox* c = MakeCheckBox({tbHasDownGlyph, tbTransparent});
    TTouchFeed f(c);
    f.Down(1, 30, 5).Deliver();
    EXPECT_TRUE(c->Checked());  // the look follows the finger
    EXPECT_EQ(Sink.Clicks, 0);
    f.Move(1, 30.4f, 40).Deliver();
    EXPECT_FALSE(c->Checked());
    f.Up(1, 30.4f, 40).Deliver();
    EXPECT_FALSE(c->Checked());
    EXPECT_EQ(Sink.Clicks, 0);

    f.Down(2, 30, 5).Down(3, 60, 5).Deliver();
    f.Move(3, 60, 40).Deliver();  // the second finger leaving changes nothing
    EXPECT_TRUE(c->Checked());
    f.Up(2, 30, 5).Deliver();
    EXPECT_TRUE(c->Checked());
    EXPECT_EQ(Sink.Clicks, 1);
    f.Up(3, 60, 40).Deliver();
    EXPECT_EQ(Sink.Clicks, 1);
}

}  // namespace
}  // namespace controls::test
