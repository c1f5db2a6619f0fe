// Mouse input through the window system: click rules, capture, routing to windowless children,
// hit testing, enter/leave, the wheel, context menus, and controls freed by their own events.
#include "VclFixture.h"

namespace vcl::test {
namespace {

using platform::headless::TMouseButton;

// Drives the controls with injected mouse input and checks what each probe writes to the shared
// log L. SetUp puts two windowless probes side by side on the form: in screen coordinates A covers
// 110 to 150 and B 160 to 200 across, both 110 to 130 down. Tests move, press and release at
// screen points, then compare the log, which holds points relative to the probe, so 115, 115 reads
// as 5,5 in A. Later tests free controls, menus or the whole form from inside or between events
// and check that input still works.
class MouseTest : public VclTest {
protected:
    void SetUp() override {
        VclTest::SetUp();
        MakeForm();
        // Screen: the form's client area starts at (100, 100).
        A = new TProbe(Form, Bounds(10, 10, 40, 20), &L, "a");
        B = new TProbe(Form, Bounds(60, 10, 40, 20), &L, "b");
    }
    TProbe* A = nullptr;
    TProbe* B = nullptr;
};

TEST_F(MouseTest, ClickNeedsPressAndReleaseInsideTheSameControl) {
    struct TCase {
        const char* What;
        TPoint Press, Release;
        Log Expected;
    };
    const TCase cases[] = {
        {"inside", {115, 115}, {120, 118}, {"a down L 5,5", "a click", "a up L 10,8"}},
        // The press captures: the release outside still reaches A, in A's coordinates, unclicked.
        {"release outside", {120, 119}, {170, 140}, {"a down L 10,9", "a up L 60,30"}},
        // The form took the capture with the press.
        {"press outside", {170, 140}, {115, 115}, {}},
        {"onto a sibling", {115, 115}, {165, 115}, {"a down L 5,5", "a up L 55,5"}},
    };
    for (const TCase& c : cases) {
        Move(c.Press.X, c.Press.Y);
        // The move to the press point may log an enter or leave that depends on where the last
        // case ended, so it is cleared before the press.
        L.clear();
        Button(true);
        Move(c.Release.X, c.Release.Y);
        Button(false);
        Log got;
        // Enter and leave lines are dropped because this test is only about press, click and
        // release.
        for (auto& s : L)
            if (s.find(" enter") == std::string::npos && s.find(" leave") == std::string::npos) got.push_back(s);
        EXPECT_EQ(got, c.Expected) << c.What;
        // Whatever took the capture on the press must have let it go by the release, even when no
        // click came of it.
        EXPECT_EQ(GetCaptureControl(), nullptr) << c.What;
    }
}

TEST_F(MouseTest, DoubleClickFollowsTheControlStyle) {
    Click(115, 115, TMouseButton::Left, true);
    // The click is reported before the release that causes it. The second press brings a dblclick
    // and a down marked double, and its release gives no second click.
    EXPECT_EQ(L, (Log{"a enter", "a down L 5,5", "a click", "a up L 5,5", "a dblclick", "a down L double 5,5",
                      "a up L 5,5"}));
    // Without double clicks the second press is a plain press and clicks again.
    L.clear();
    B->ControlStyle -= csDoubleClicks;
    Click(165, 115, TMouseButton::Left, true);
    EXPECT_EQ(L, (Log{"a leave", "b enter", "b down L 5,5", "b click", "b up L 5,5", "b down L 5,5", "b click",
                      "b up L 5,5"}));
}

TEST_F(MouseTest, HitTestAndEnabledDecideWhoGetsThePress) {
    auto* top = new TProbe(Form, Bounds(10, 10, 40, 20), &L, "top");  // over A
    struct TCase {
        bool Solid, Enabled;
        const char* Receiver;
    };
    // Only a probe that is both solid to the hit test and enabled gets the press. Failing either
    // one lets it fall through to A, which lies beneath with the same bounds.
    const TCase cases[] = {{true, true, "top"}, {false, true, "a"}, {true, false, "a"}, {false, false, "a"}};
    int32_t x = 112;
    for (const TCase& c : cases) {
        top->Solid = c.Solid;
        top->SetEnabled(c.Enabled);
        L.clear();
        // The four clicks land at x 120, 128, 136 and 144, all inside the 110 to 150 that both
        // probes cover.
        Click(x += 8, 120);  // apart, so that no two presses make a double click
        ASSERT_FALSE(L.empty());
        bool found = false;
        for (auto& s : L)
            if (s == std::string(c.Receiver) + " click") found = true;
        EXPECT_TRUE(found) << c.Solid << c.Enabled;
    }
    delete top;
}

TEST_F(MouseTest, EnterAndLeaveFollowTheDeepestControl) {
    Move(115, 115);
    Move(116, 116);
    Move(165, 115);
    Move(150, 140);  // the form itself
    Move(400, 400);  // off the form
    // The second move stays inside A and adds nothing. Leave comes before the next enter, and the
    // form writes no lines of its own.
    EXPECT_EQ(L, (Log{"a enter", "a leave", "b enter", "b leave"}));
    EXPECT_EQ(Application->MouseControl(), nullptr);
}

TEST_F(MouseTest, WhileCapturedOnlyTheCaptureHearsEnterAndLeave) {
    Move(115, 115);
    Button(true);
    Move(165, 115);  // over B while A holds the capture
    Move(116, 116);  // back
    Button(false);
    Log enterLeave;
    for (auto& s : L)
        if (s.find(" enter") != std::string::npos || s.find(" leave") != std::string::npos) enterLeave.push_back(s);
    // B logs nothing although the pointer was over it. A, as the capture holder, hears leave and
    // enter as the pointer crosses its own edge.
    EXPECT_EQ(enterLeave, (Log{"a enter", "a leave", "a enter"}));
}

TEST_F(MouseTest, ControlFreedByItsOwnClickIsNotTouchedAgain) {
    // The handler lives in A: it reads nothing of itself after the delete.
    A->AfterClick = [this] {
        // The pointer is copied to a local and the member cleared before the delete, because the
        // captured this is stored in the lambda, and the lambda dies with A.
        TProbe* a = A;
        A = nullptr;
        delete a;
    };
    Click(115, 115);
    EXPECT_EQ(A, nullptr);
    EXPECT_EQ(Form->ControlCount(), 1);
    EXPECT_EQ(GetCaptureControl(), nullptr);
    L.clear();
    Click(165, 115);  // the form still works
    EXPECT_EQ(L.back(), "b up L 5,5");
}

TEST_F(MouseTest, WindowedControlFreedByItsOwnPressIsNotTouchedAgain) {
    auto* w = new TWinProbe(Form, Bounds(10, 60, 50, 40), &L, "w");
    // Captures the test's local variable by reference, so clearing it here is visible to the check
    // below. The order matters as in the previous test: nothing captured may be used after the
    // delete.
    w->AfterDown = [&w] {
        TWinProbe* x = w;
        w = nullptr;
        delete x;
    };
    Click(120, 170);
    EXPECT_EQ(w, nullptr);
    Click(120, 170);  // lands on the form now
    EXPECT_EQ(GetCaptureControl(), nullptr);
}

TEST_F(MouseTest, FormFreedByItsControlsClickTakesItAllDown) {
    A->AfterClick = [this] {
        // All three fixture pointers are cleared while the captured this still exists; deleting
        // the form destroys A and with it this lambda.
        TForm* f = Form;
        Form = nullptr;
        A = B = nullptr;
        delete f;  // the form owns A: both go inside A's own release
    };
    Click(115, 115);
    EXPECT_EQ(Form, nullptr);
    EXPECT_EQ(Screen->FormCount(), 0);
    EXPECT_EQ(platform::LiveWindowCount(), 0u);
    Click(115, 115);  // the desktop now: nothing listens
}

TEST_F(MouseTest, CaptureHolderFreedDuringADragEndsTheDrag) {
    Move(115, 115);
    Button(true);
    EXPECT_EQ(GetCaptureControl(), A);
    // Keeps the old address for comparison only; it is never dereferenced after the delete.
    TControl* was = A;
    delete A;
    A = nullptr;
    EXPECT_NE(GetCaptureControl(), was);
    Move(160, 140);
    Button(false);  // reaches the form, nothing dangling
    L.clear();
    Click(165, 115);
    EXPECT_EQ(L.back(), "b up L 5,5");
}

TEST_F(MouseTest, WheelGoesToTheControlUnderThePointerThenUp) {
    struct TTaker {
        Log* L;
        bool Take = false;
        // The log line holds the sender's name, the delta and the point. The point is in screen
        // coordinates, 115,115, unlike the button events, which are relative to the control.
        void Wheel(TObject* Sender, TShiftState, int32_t Delta, TPoint P, bool& Handled) {
            L->push_back(static_cast<TComponent*>(Sender)->Name + " wheel " + std::to_string(Delta) + " at " +
                         std::to_string(P.X) + "," + std::to_string(P.Y));
            Handled = Take;
        }
    } onA{&L}, onForm{&L};
    Form->Name = "form";
    A->OnMouseWheel = TMouseWheelEvent::Of<&TTaker::Wheel>(&onA);
    Form->OnMouseWheel = TMouseWheelEvent::Of<&TTaker::Wheel>(&onForm);
    Move(115, 115);
    L.clear();
    onA.Take = true;
    // One notch arrives as a delta of 120. A marks it handled, so the form's handler must stay
    // silent.
    platform::headless::InjectWheel(1);
    Pump();
    EXPECT_EQ(L, (Log{"a wheel 120 at 115,115"}));
    L.clear();
    onA.Take = false;
    platform::headless::InjectWheel(-1);
    Pump();
    // With Handled left false the same event goes on to the parent, with the delta and point
    // unchanged.
    EXPECT_EQ(L, (Log{"a wheel -120 at 115,115", "form wheel -120 at 115,115"}));
}

TEST_F(MouseTest, RightClickOpensThePopupMenuOfTheControlOrItsParent) {
    struct TMenuWatch {
        Log* L;
        void Popup(TObject* Sender) {
            auto* m = static_cast<TPopupMenu*>(Sender);
            // The popup component is the control whose menu was opened, which need not be the one
            // that was clicked.
            auto* c = static_cast<TComponent*>(m->PopupComponent());
            L->push_back(m->Name + " for " + (c ? c->Name : "?") + " at " + std::to_string(m->PopupPoint().X) + "," +
                         std::to_string(m->PopupPoint().Y));
        }
    } watch{&L};
    TPopupMenu aMenu, formMenu;
    aMenu.Name = "amenu";
    formMenu.Name = "formmenu";
    aMenu.OnPopup = TNotifyEvent::Of<&TMenuWatch::Popup>(&watch);
    formMenu.OnPopup = TNotifyEvent::Of<&TMenuWatch::Popup>(&watch);
    Form->Name = "form";
    A->SetPopupMenu(&aMenu);
    Form->SetPopupMenu(&formMenu);
    // Picks out the menu lines and empties the log, so each check sees only the popups of the
    // click just before it.
    auto popups = [&] {
        Log p;
        for (auto& s : L)
            if (s.find("menu for") != std::string::npos) p.push_back(s);
        L.clear();
        return p;
    };
    Click(115, 115, TMouseButton::Right);
    EXPECT_EQ(popups(), (Log{"amenu for a at 115,115"}));
    Click(170, 115, TMouseButton::Right);  // on B, which has none: its parent's, for the parent
    EXPECT_EQ(popups(), (Log{"formmenu for form at 170,115"}));
    Click(150, 200, TMouseButton::Right);  // the form itself
    EXPECT_EQ(popups(), (Log{"formmenu for form at 150,200"}));

    // A handled context popup opens nothing.
    struct TSwallow {
        void Popup(TObject*, TPoint, bool& Handled) { Handled = true; }
    } swallow;
    A->OnContextPopup = TContextPopupEvent::Of<&TSwallow::Popup>(&swallow);
    Click(115, 115, TMouseButton::Right);
    // Handling the event on A stops the search altogether: the form's menu does not open in its
    // place.
    EXPECT_EQ(popups(), Log{});
    // Both menus are locals that go at the end of the test, while the form outlives it, so they
    // are detached first.
    A->SetPopupMenu(nullptr);
    Form->SetPopupMenu(nullptr);
}

TEST_F(MouseTest, FreedPopupMenuAndPopupComponentAreForgotten) {
    // Allocated on the heap so the test can free it halfway. The links are checked in both
    // directions: the menu forgets a freed control, and a control forgets a freed menu.
    auto* menu = new TPopupMenu();
    A->SetPopupMenu(menu);
    Click(115, 115, TMouseButton::Right);
    EXPECT_EQ(menu->PopupComponent(), A);
    delete A;
    A = nullptr;
    EXPECT_EQ(menu->PopupComponent(), nullptr);
    B->SetPopupMenu(menu);
    delete menu;
    EXPECT_EQ(B->PopupMenu(), nullptr);
}

TEST_F(MouseTest, ChosenItemIsClickedFromTheQueue) {
    TPopupMenu menu;
    auto* reset = new TMenuItem(&menu);
    reset->SetCaption("&Reset");
    menu.Items()->Add(reset);
    struct TClicks {
        int N = 0;
        void Click(TObject*) { ++N; }
    } clicks;
    reset->OnClick = TNotifyEvent::Of<&TClicks::Click>(&clicks);
    // Posting only queues the command; the click handler runs when Pump dispatches it.
    ASSERT_TRUE(TPopupMenu::PostCommand(reset));
    EXPECT_EQ(clicks.N, 0);  // not before the loop runs
    Pump();
    EXPECT_EQ(clicks.N, 1);
    // The number is read while the item still exists, then posted by hand to imitate a command
    // that was queued before its item was freed.
    uint16_t gone = reset->Command();
    delete reset;
    platform::PostMessage(PopupList->Window(), platform::MsgCommand, gone, 0);
    Pump();  // nothing left to click
    EXPECT_EQ(clicks.N, 1);
}

TEST_F(MouseTest, ExceptionInAHandlerEndsThatMessageOnly) {
    // The exception leaves the click handler in the middle of a release. The application keeps its
    // message, and the next click must still be delivered in full.
    A->AfterClick = [] { throw std::runtime_error("handler failed"); };
    Click(115, 115);
    EXPECT_EQ(Application->LastExceptionMessage, "handler failed");
    A->AfterClick = nullptr;
    L.clear();
    Click(165, 115);
    EXPECT_EQ(L.back(), "b up L 5,5");
}

}  // namespace
}  // namespace vcl::test
