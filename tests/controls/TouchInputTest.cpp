// Touch on real kit controls from end to end: touch points injected at screen points reach the
// root panel's window (registered for touch), the touch engine hands them to the wheel or the
// check box under them, and the values, events and the screen are read back.
#include <gtest/gtest.h>

#include <vector>

#include "AnimFixture.h"
#include "KitFixture.h"
#include "TouchFixture.h"
#include "controls/MyTransBtn.h"
#include "controls/VectorWheel.h"
#include "controls/WPControl.h"
#include "dsp/DSP_IPP.h"
#include "graphics/GraphUtils.h"
#include "graphics/VectorDraw.h"
#include "platform/Windows.h"
#include "uikit/TouchTools.h"

namespace controls::test {
namespace {

using platform::headless::InjectTouch;
using platform::headless::TTouchAction;
constexpr TTouchAction Down = TTouchAction::Down, Move = TTouchAction::Move, Up = TTouchAction::Up;

// The kit root on the animation clock, so that the wheels' display settles as on a screen.
class TouchInputTest : public TouchKitTest {
protected:
    void SetUp() override {
        // The knob and the box are drawn with the vector renderer.
        StartVectorDrawing();
        if (HasFatalFailure()) return;
        Anim.Install();
        TouchKitTest::SetUp();
        Anim.Start();
        // The fixture's root box does not accept controls, so it does not register itself for
        // touch as the kit's panels and forms do.
        ASSERT_TRUE(platform::RegisterTouchWindow(Root->Handle(), 0));
    }
    void TearDown() override {
        EXPECT_TRUE(uikit::TouchEngine.Points().empty());
        TouchKitTest::TearDown();
        Anim.Stop();
        EXPECT_EQ(platform::LiveDropCount(), 0);  // every touch handle closed
    }
    // Root client point (X, Y) on the screen.
    platform::headless::TTouchPoint P(uint32_t Id, TTouchAction Action, int32_t X, int32_t Y) {
        return {Id, Action, 100 + X, 100 + Y};
    }
    void Frame(const std::vector<platform::headless::TTouchPoint>& F) {
        InjectTouch(F);
        Pump();
    }
    void Settle() { Anim.Tick(120); }
    platform::headless::TScreenPicture Picture(const vcl::TControl* C) {
        const vcl::TRect b = C->BoundsRect();
        return platform::headless::ReadScreenRect({100 + b.Left, 100 + b.Top, 100 + b.Right, 100 + b.Bottom});
    }
    TAnimationClock Anim;
};

// One finger drags the wheel (up is more) and lifts: one release; the knob on the screen then
// shows what a wheel set to that value shows.
TEST_F(TouchInputTest, FingerDragsTheWheelOnTheScreen) {
    TVectorWheel* w = MakeWheel();
    Settle();
    const auto at64 = Picture(w);
    Frame({P(1, Down, 54, 54)});
    EXPECT_EQ(w->GestureState(), gsTouch);
    Frame({P(1, Move, 54, 49)});  // 5 pixels up: 10 design pixels of drive at MoveSpeed 16
    EXPECT_EQ(w->Value(), 74);
    Frame({P(1, Move, 54, 44)});
    Frame({P(1, Up, 54, 44)});
    EXPECT_EQ(w->Value(), 84);
    EXPECT_EQ(w->GestureState(), gsIdle);
    EXPECT_EQ(Sink.Releases, 1);
    EXPECT_EQ(platform::GetCapture(), platform::TWindowHandle(0));
    Settle();
    const auto dragged = Picture(w);
    EXPECT_NE(dragged.Pixels, at64.Pixels);
    w->SetValue(64);
    Settle();
    EXPECT_EQ(Picture(w).Pixels, at64.Pixels);
    w->SetValue(84);
    Settle();
    EXPECT_EQ(Picture(w).Pixels, dragged.Pixels);
}

// Each wheel follows only the fingers that went down on it; a second finger on a wheel ends its
// drag; a finger that lands beside every wheel drives none.
TEST_F(TouchInputTest, FingersDriveTheWheelTheyLandedOn) {
    TVectorWheel* a = MakeWheel(40);
    TVectorWheel* b = MakeWheel(120);
    Frame({P(1, Down, 54, 54), P(2, Down, 134, 54), P(3, Down, 250, 150)});
    Frame({P(1, Move, 54, 52), P(2, Move, 134, 59), P(3, Move, 250, 100)});
    EXPECT_EQ(a->Value(), 68);
    EXPECT_EQ(b->Value(), 54);
    Frame({P(4, Down, 60, 60)});  // a second finger on a
    EXPECT_EQ(a->GestureState(), gsIdle);
    Frame({P(1, Move, 54, 40), P(2, Move, 134, 57)});
    EXPECT_EQ(a->Value(), 68);
    EXPECT_EQ(b->Value(), 58);
    Frame({P(1, Up, 54, 40), P(2, Up, 134, 57), P(3, Up, 250, 100), P(4, Up, 60, 60)});
    EXPECT_EQ(Sink.Releases, 2);
}

// The wheel freed by its own OnChange in the middle of an injected drag, and one freed while a
// finger rests on it: nothing more reaches them, the fingers' ends are harmless.
TEST_F(TouchInputTest, WheelFreedUnderTheFinger) {
    TVectorWheel* w = MakeWheel();
    Sink.FreeOnChange = w;
    Frame({P(1, Down, 54, 54)});
    Frame({P(1, Move, 54, 50)});
    EXPECT_EQ(Root->ControlCount(), 0);
    Frame({P(1, Move, 54, 40)});
    Frame({P(1, Up, 54, 40)});

    TVectorWheel* v = MakeWheel();
    Frame({P(2, Down, 54, 54)});
    delete v;
    Frame({P(2, Move, 54, 40)});
    Frame({P(2, Up, 54, 40)});
    EXPECT_EQ(Sink.Changes, 1);
}

// The check box under a finger: a tap toggles it and clicks once, and the screen shows what the
// box set in code shows; a finger that slides off before lifting, or that starts beside the box
// and slides onto it, leaves it as it was.
TEST_F(TouchInputTest, TapTogglesTheCheckBoxOnTheScreen) {
    TVectorCheckBox* c = MakeCheckBox({tbHasDownGlyph, tbTransparent}, 120, 16);
    Settle();
    const auto off = Picture(c);
    Frame({P(1, Down, 40, 128)});
    Frame({P(1, Up, 40, 128)});
    EXPECT_TRUE(c->Checked());
    EXPECT_EQ(Sink.Clicks, 1);
    Settle();
    const auto tapped = Picture(c);
    EXPECT_NE(tapped.Pixels, off.Pixels);
    c->SetChecked(false);
    Settle();
    EXPECT_EQ(Picture(c).Pixels, off.Pixels);
    c->SetChecked(true);
    Settle();
    EXPECT_EQ(Picture(c).Pixels, tapped.Pixels);

    struct TCase {
        int32_t FromX, FromY, ToX, ToY;
    };
    for (const TCase k : {TCase{40, 128, 40, 170}, TCase{40, 170, 40, 128}}) {
        SCOPED_TRACE(testing::Message() << k.FromY << " to " << k.ToY);
        Frame({P(2, Down, k.FromX, k.FromY)});
        Frame({P(2, Move, k.ToX, k.ToY)});
        Frame({P(2, Up, k.ToX, k.ToY)});
        EXPECT_TRUE(c->Checked());
        EXPECT_EQ(Sink.Clicks, 1);
    }
}

// A push button under a finger is down while the finger rests on it and clicks when it lifts
// over it; lifted beside it, it springs back without a click.
TEST_F(TouchInputTest, PushButtonClicksWhenLiftedOverIt) {
    auto* b = new TQuickBtn(Form);
    b->SetParent(Root);
    b->SetBounds(150, 120, 60, 20);
    b->SetStayDown(false);
    b->OnClick = vcl::TNotifyEvent::Of<&TTouchSink::Clicked>(&Sink);
    Pump();
    struct TCase {
        int32_t LiftX, LiftY;
        bool Clicks;
    };
    for (const TCase k : {TCase{170, 130, true}, TCase{170, 180, false}, TCase{205, 125, true}}) {
        SCOPED_TRACE(testing::Message() << k.LiftX << "," << k.LiftY);
        Sink.Clicks = 0;
        Frame({P(1, Down, 160, 130)});
        EXPECT_TRUE(b->Down());
        Frame({P(1, Move, k.LiftX, k.LiftY)});
        Frame({P(1, Up, k.LiftX, k.LiftY)});
        EXPECT_FALSE(b->Down());
        EXPECT_EQ(Sink.Clicks, k.Clicks ? 1 : 0);
    }
}

// The kit's panel registers its window for touch (on a system of version 6.2 or later).
TEST_F(TouchInputTest, PanelsRegisterForTouch) {
    auto* panel = new TWPControl(Form);
    panel->SetParent(Form);
    panel->SetBounds(0, 0, 50, 50);
    EXPECT_TRUE(platform::IsTouchWindow(panel->Handle()));
    EXPECT_FALSE(platform::IsTouchWindow(Form->Handle()));
}

// Ten fingers at once on two wheels and a check box, moving together and lifting together.
TEST_F(TouchInputTest, TenFingersAtOnce) {
    TVectorWheel* a = MakeWheel(40);
    TVectorWheel* b = MakeWheel(120);
    TVectorCheckBox* c = MakeCheckBox({tbDirectClick, tbHasDownGlyph, tbTransparent}, 120, 16);
    std::vector<platform::headless::TTouchPoint> down, move, up;
    for (uint32_t i = 0; i < 10; ++i) {
        const int32_t x = i < 3 ? 44 + 8 * int32_t(i) : i < 6 ? 124 + 8 * int32_t(i - 3) : 24 + 12 * int32_t(i - 6);
        const int32_t y = i < 6 ? 50 : 128;
        down.push_back(P(i + 1, Down, x, y));
        move.push_back(P(i + 1, Move, x, y - 8));
        up.push_back(P(i + 1, Up, x, y - 8));
    }
    Frame(down);
    Frame(move);
    Frame(up);
    EXPECT_EQ(a->Value(), 64);  // fingers that land together start no drag
    EXPECT_EQ(b->Value(), 64);
    EXPECT_TRUE(c->Checked());  // the first finger on the box pressed it
    EXPECT_EQ(Sink.Clicks, 1);
}

}  // namespace
}  // namespace controls::test
