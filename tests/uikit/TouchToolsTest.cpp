// The touch engine on the headless window system: touch points injected at screen points reach a
// registered window whose procedure hands them to the engine, which groups them by the control
// they started on and calls each control's DoTouch; and the pointing-hardware facts and the input
// device type.
#include "uikit/TouchTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Windows.h"
#include "platform/headless/Injection.h"
#include "platform/headless/TestHooks.h"
#include "platform/vcl/Forms.h"
#include "uikit/QuickDispMetrics.h"

namespace {

using namespace uikit;
using platform::headless::InjectTouch;
using platform::headless::TTouchAction;
using TFrame = std::vector<platform::headless::TTouchPoint>;

constexpr TTouchAction Down = TTouchAction::Down, Move = TTouchAction::Move, Up = TTouchAction::Up;

// What one DoTouch saw: the target's name and, per point, "id:flags@x,y".
using TDeliveries = std::vector<std::string>;

std::string Describe(const TTouchPoint& P) {
    std::string f;
    if (P.IsDown()) f += 'D';
    if (P.Flags & tfMove) f += 'M';
    if (P.IsUp()) f += 'U';
    if (P.IsNewOnTarget()) f += 'N';
    if (P.Flags & tfDelivered) f += 'd';
    if (P.Flags & tfUnchanged) f += '=';
    return std::to_string(P.Id) + ":" + f + "@" + std::to_string(int(P.X)) + "," + std::to_string(int(P.Y));
}

// A windowless touch target that logs its groups; optionally frees a control from its handler.
class TProbe : public vcl::TGraphicControl {
public:
    TProbe(vcl::TWinControl* AParent, vcl::TRect R, std::string AName, TDeliveries& ALog)
        : vcl::TGraphicControl(AParent), Log(ALog) {
        Name = std::move(AName);
        ControlStyle += vcl::csTouch;
        SetBoundsRect(R);
        SetParent(AParent);
    }
    void DoTouch() override {
        std::string s = Name + ":";
        for (int32_t i = 0; i < TouchEngine.GroupCount(); ++i) {
            TTouchPoint* p = TouchEngine.Touch(i);
            p->MarkStart();
            p->GetDelta(LastDX, LastDY);
            Sizes.push_back({p->Width, p->Height});
            s += " " + Describe(*p);
        }
        Log.push_back(s);
        if (FreeOnTouch) {
            vcl::TControl* c = FreeOnTouch;
            FreeOnTouch = nullptr;
            delete c;
        }
    }
    TDeliveries& Log;
    vcl::TControl* FreeOnTouch = nullptr;
    double LastDX = 0, LastDY = 0;
    std::vector<std::pair<float, float>> Sizes;
};

// A form whose procedure hands raw touch to the engine, as the kit's windows do.
class TTouchForm : public vcl::TForm {
public:
    using vcl::TForm::TForm;

protected:
    void WndProc(vcl::TMessage& Message) override {
        if (Message.Msg == platform::MsgTouch) return TouchEngine.ProcessTouch(this, Message);
        vcl::TForm::WndProc(Message);
    }
};

class TouchEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::headless::ResetWindowSystem();
        platform::SetScreenSettings(Screen);
        vcl::InitVcl();
        InitTouchTools();
        InitDispMetrics();
        Form = MakeForm(100, 100);
        // A at (10, 10)-(60, 60) and B at (70, 10)-(120, 60) of the form's client area.
        A = new TProbe(Form, {10, 10, 60, 60}, "A", Log);
        B = new TProbe(Form, {70, 10, 120, 60}, "B", Log);
        Origin = Form->ClientToScreen({0, 0});
        Pump();
    }
    void TearDown() override {
        delete Form;
        Form = nullptr;
        Pump();
        EXPECT_EQ(platform::LiveDropCount(), 0);  // every touch handle closed
        FinalizeDispMetrics();
        FinalizeTouchTools();
        EXPECT_TRUE(TouchEngine.Points().empty());
        vcl::FinalizeVcl();
        platform::headless::ResetWindowSystem();
        platform::ResetScreen();
    }
    TTouchForm* MakeForm(int32_t Left, int32_t Top) {
        auto* f = new TTouchForm();
        f->SetBounds(Left, Top, 200, 120);
        f->Show();
        EXPECT_TRUE(platform::RegisterTouchWindow(f->Handle(), 0));
        return f;
    }
    void Pump() { vcl::Application->ProcessMessages(); }
    void Frame(const TFrame& F) {
        InjectTouch(F);
        Pump();
    }
    // A client point of Form on the screen.
    vcl::TPoint At(int32_t X, int32_t Y) { return {Origin.X + X, Origin.Y + Y}; }
    platform::headless::TTouchPoint P(uint32_t Id, TTouchAction Action, int32_t X, int32_t Y, int32_t W = -1,
                                      int32_t H = -1) {
        const vcl::TPoint s = At(X, Y);
        return {Id, Action, s.X, s.Y, W, H};
    }
    platform::TScreenSettings Screen;
    TTouchForm* Form = nullptr;
    vcl::TPoint Origin;  // of Form's client area on the screen
    TProbe *A = nullptr, *B = nullptr;
    TDeliveries Log;
};

// Each frame's deliveries, in order: contacts are grouped by the control they went down on (a
// target's first contact opens its group at the front of the list, later ones join its group),
// points go to client coordinates of their target, a down is delivered once and then moves, a
// lifted finger is delivered once with its up, and a contact outside every target reaches nobody.
TEST_F(TouchEngineTest, FramesAreGroupedByTheControlTheyStartedOn) {
    struct TStep {
        TFrame Input;
        TDeliveries Expected;
    };
    const TStep steps[] = {
        // One on B, then two on A in the same message: A's group of two comes first.
        {{P(3, Down, 80, 20), P(1, Down, 20, 20), P(2, Down, 30, 40)}, {"A: 1:DN@10,10 2:D@20,30", "B: 3:DN@10,10"}},
        // One finger of A moves out of A: it stays A's, in A's coordinates; the others are unchanged.
        {{P(2, Move, 150, 100)}, {"A: 1:MNd@10,10 2:M@140,90", "B: 3:MNd@10,10"}},
        // The same position again: nothing changed.
        {{P(2, Move, 150, 100)}, {"A: 1:MNd@10,10 2:M=@140,90", "B: 3:MNd@10,10"}},
        // A lifted finger is delivered once with its up, then gone; the first one stays new on A.
        {{P(1, Up, 20, 20)}, {"A: 1:UN@10,10 2:Md=@140,90", "B: 3:MNd@10,10"}},
        // A finger outside every target: no delivery of its own.
        {{P(4, Down, 190, 100)}, {"A: 2:Md=@140,90", "B: 3:MNd@10,10"}},
        {{P(4, Up, 190, 100), P(2, Up, 150, 100), P(3, Up, 80, 20)}, {"A: 2:U@140,90", "B: 3:UN@10,10"}},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        Log.clear();
        Frame(steps[i].Input);
        EXPECT_EQ(Log, steps[i].Expected);
    }
    EXPECT_TRUE(TouchEngine.Points().empty());
    EXPECT_EQ(TouchEngine.Window(), Form);
    // A second finger that lands on a target holding one joins its group and is not new on it.
    Log.clear();
    Frame({P(5, Down, 20, 20)});
    Frame({P(6, Down, 25, 25)});
    Frame({P(5, Up, 20, 20), P(6, Up, 25, 25)});
    EXPECT_EQ(Log, (TDeliveries{"A: 5:DN@10,10", "A: 5:MNd@10,10 6:D@15,15", "A: 5:UN@10,10 6:U@15,15"}));
    EXPECT_TRUE(TouchEngine.Points().empty());
}

// The contact size in pixels (-1 when the input reports none), and GetDelta in design pixels from
// the start the control marked on the down.
TEST_F(TouchEngineTest, ContactSizeAndDeltaFromTheMarkedStart) {
    Frame({P(1, Down, 20, 20, 12, 9)});
    Frame({P(1, Move, 50, 5)});
    EXPECT_EQ(A->LastDX, 30);
    EXPECT_EQ(A->LastDY, -15);
    Frame({P(1, Up, 50, 5)});
    ASSERT_EQ(A->Sizes.size(), 3u);
    EXPECT_EQ(A->Sizes[0], (std::pair<float, float>{12, 9}));
    EXPECT_EQ(A->Sizes[1], (std::pair<float, float>{-1, -1}));
}

TEST_F(TouchEngineTest, DeltaIsInDesignPixelsOfTheMainScale) {
    TearDown();
    Screen.PixelsPerInch = 192;
    SetUp();
    ASSERT_EQ(MainMetrics->TrueScale, 2);
    Frame({P(1, Down, 20, 20)});
    Frame({P(1, Move, 50, 10)});
    EXPECT_EQ(A->LastDX, 15);
    EXPECT_EQ(A->LastDY, -5);
    Frame({P(1, Up, 50, 10)});
}

// Ten fingers at once, five on each control: two groups of five, each finger delivered once a
// frame, nothing left behind.
TEST_F(TouchEngineTest, TenSimultaneousContacts) {
    TFrame down, move, up;
    for (uint32_t i = 0; i < 10; ++i) {
        const int32_t x = (i < 5 ? 12 : 72) + 8 * int32_t(i % 5), y = 30;
        down.push_back(P(100 + i, Down, x, y));
        move.push_back(P(100 + i, Move, x, y - 10));
        up.push_back(P(100 + i, Up, x, y - 10));
    }
    for (const TFrame* f : {&down, &move, &up}) {
        Log.clear();
        Frame(*f);
        ASSERT_EQ(Log.size(), 2u);
        for (const std::string& s : Log) EXPECT_EQ(std::count(s.begin(), s.end(), '@'), 5) << s;
    }
    EXPECT_TRUE(TouchEngine.Points().empty());
}

// A control freed by the handler of another group and one freed by its own: their points are
// dropped, the other groups go on being delivered.
TEST_F(TouchEngineTest, ControlsFreedWhileTheirPointsAreDelivered) {
    Frame({P(2, Down, 80, 20), P(1, Down, 20, 20)});  // A's group first, then B's
    Log.clear();
    A->FreeOnTouch = B;
    Frame({P(2, Move, 85, 25), P(1, Move, 25, 25)});
    EXPECT_EQ(Log, (TDeliveries{"A: 1:MN@15,15"}));
    ASSERT_EQ(TouchEngine.Points().size(), 1u);
    A->FreeOnTouch = A;
    Frame({P(1, Move, 30, 30)});
    EXPECT_TRUE(TouchEngine.Points().empty());
    Log.clear();
    Frame({P(1, Up, 30, 30), P(2, Up, 85, 25)});  // the ends of the freed ones' contacts
    EXPECT_TRUE(Log.empty());
    EXPECT_TRUE(TouchEngine.Points().empty());
}

// The window itself freed by a control's handler while its message is being handled.
TEST_F(TouchEngineTest, WindowFreedByATouchHandler) {
    Frame({P(2, Down, 80, 20), P(1, Down, 20, 20)});
    A->FreeOnTouch = Form;
    Form = nullptr;
    Frame({P(1, Move, 25, 25), P(2, Move, 85, 25)});
    EXPECT_EQ(TouchEngine.Window(), nullptr);
    EXPECT_TRUE(TouchEngine.Points().empty());
    Frame({P(1, Up, 25, 25), P(2, Up, 85, 25)});
}

// Touch messages that do not come from the system: a handle it never gave, a count beyond the
// inputs, no inputs at all. Nothing is delivered and the points held stay as they were.
TEST_F(TouchEngineTest, MessagesWithBadHandlesOrCounts) {
    Frame({P(1, Down, 20, 20)});
    Log.clear();
    Form->Perform(platform::MsgTouch, 3, 0x1234);
    Form->Perform(platform::MsgTouch, 0xFFFFFFFF, 0);
    Form->Perform(platform::MsgTouch, 0, 0);
    EXPECT_TRUE(Log.empty());
    ASSERT_EQ(TouchEngine.Points().size(), 1u);
    Frame({P(1, Up, 20, 20)});
}

// Touch messages still queued for a window that was destroyed, a window destroyed while its
// points are held, and a second window: handles are closed, nothing is delivered to freed
// controls, the engine lets go of the window.
TEST_F(TouchEngineTest, WindowsDestroyedWithTouchPending) {
    TTouchForm* second = MakeForm(400, 300);
    new TProbe(second, {0, 0, 50, 50}, "C", Log);
    Frame({P(1, Down, 20, 20)});
    Log.clear();
    InjectTouch({P(1, Move, 25, 25)});  // queued, not dispatched
    const vcl::TPoint s = second->ClientToScreen({10, 10});
    InjectTouch({{7, Down, s.X, s.Y}});
    delete Form;  // with A, B and the queued move
    Form = nullptr;
    Pump();
    EXPECT_EQ(Log, (TDeliveries{"C: 7:DN@10,10"}));
    EXPECT_EQ(TouchEngine.Window(), second);
    ASSERT_EQ(TouchEngine.Points().size(), 1u);
    InjectTouch({{7, Move, s.X + 5, s.Y}});
    delete second;
    Pump();
    EXPECT_EQ(TouchEngine.Window(), nullptr);
    EXPECT_TRUE(TouchEngine.Points().empty());
    InjectTouch({{7, Up, s.X + 5, s.Y}, P(1, Up, 25, 25)});
    Pump();
    EXPECT_EQ(Log.size(), 1u);
}

// ---- pointing hardware and the input device type ----------------------------------------------

TEST(PointingHardware, FactsComeFromTheSystem) {
    struct TCase {
        int32_t Digitizer;
        int32_t SlateMetric;  // the system's convertible-slate-mode metric: 0 in slate mode
        bool Tablet, Docked;
        int32_t Touches;
        bool Integrated, Pen, Slate;
        int32_t Class, MaxTouches;
    };
    using namespace platform;
    const TCase cases[] = {
        {0, 1, false, false, 0, false, false, false, 0, 0},
        // Integrated touch while not in slate mode: class 0 without a pen or a tablet PC.
        {DigitizerIntegratedTouch | DigitizerReady, 1, false, false, 10, true, false, false, 0, 10},
        {DigitizerIntegratedTouch, 1, true, false, 10, true, false, false, 1, 10},
        {DigitizerIntegratedTouch | DigitizerExternalPen, 1, false, true, 5, true, true, false, 1, 5},
        {DigitizerIntegratedPen, 0, false, false, 0, false, true, true, 1, 0},
        // A touch slate reports at least two touches.
        {DigitizerIntegratedTouch, 0, false, false, 0, true, false, true, 2, 2},
        {DigitizerIntegratedTouch | DigitizerMultiInput, 0, true, true, 10, true, false, true, 2, 10},
        {DigitizerExternalTouch, 0, false, false, 1, false, false, true, 0, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "digitizer " << c.Digitizer << " slate metric " << c.SlateMetric);
        TScreenSettings st;
        st.Digitizer = c.Digitizer;
        st.ConvertibleSlateMode = c.SlateMetric;
        st.TabletPC = c.Tablet;
        st.SystemDocked = c.Docked;
        st.MaximumTouches = c.Touches;
        SetScreenSettings(st);
        ReadPointingHardware();
        EXPECT_EQ(IntegratedTouch, c.Integrated);
        EXPECT_EQ(PenPresent, c.Pen);
        EXPECT_EQ(SlateMode, c.Slate);
        EXPECT_EQ(TabletPC, c.Tablet);
        EXPECT_EQ(Docked, c.Docked);
        EXPECT_EQ(DigitizerClass, c.Class);
        EXPECT_EQ(MaxTouches, c.MaxTouches);
    }
    ResetScreen();
    ReadPointingHardware();
}

// The shared settings' "Input device type" reaches the unit through the display metrics; every
// announcement recomputes the popup measurements.
TEST(InputDevice, TypeComesFromTheSharedSettingsAndRefreshesPopups) {
    static int refreshes = 0;
    refreshes = 0;
    InitTouchTools();
    DispMetricsHooks.RefreshPopupMeasurements = [] { ++refreshes; };
    SetInputDeviceType(2, true);
    EXPECT_EQ(InputDeviceType, 2);
    EXPECT_EQ(refreshes, 1);
    SetInputDeviceType(2, false);  // unchanged: no cursor work, the measurements still
    EXPECT_EQ(refreshes, 2);
    EXPECT_EQ(DispMetricsHooks.InputDeviceType(), 2);
    DispMetricsHooks.RefreshPopupMeasurements = nullptr;
    FinalizeTouchTools();
    EXPECT_EQ(InputDeviceType, 0);
    EXPECT_EQ(DispMetricsHooks.SetInputDeviceType, nullptr);
}

}  // namespace
