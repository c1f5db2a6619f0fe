// Forms, keys and focus, the application object (loop, idle, hints, hooks) and the screen object.
#include "VclFixture.h"

#include "platform/headless/TestHooks.h"

namespace vcl::test {
namespace {

using namespace platform::headless;

// Adds nothing to the fixture, which supplies Form, the log L and the input helpers. Tests that
// free Form themselves set it to nullptr afterwards.
class FormsTest : public VclTest {};

// The events hold a plain pointer to this object, so it has to stay alive while the queue is
// pumped.
struct TKeyLog {
    Log* L;
    bool Eat = false;
    void Down(TObject*, uint16_t& Key, TShiftState S) {
        L->push_back("down " + std::to_string(Key) + (S.Contains(ssShift) ? " shift" : ""));
        if (Eat) Key = 0;
    }
    void Up(TObject*, uint16_t& Key, TShiftState) { L->push_back("up " + std::to_string(Key)); }
    void Press(TObject*, char16_t& Key) { L->push_back(std::string("press ") + char(Key)); }
};

TEST_F(FormsTest, KeysReachTheFocusedControl) {
    MakeForm();
    auto* w = new TWinProbe(Form, Bounds(0, 0, 50, 50), &L, "w");
    TKeyLog keys{&L};
    w->OnKeyDown = TKeyEvent::Of<&TKeyLog::Down>(&keys);
    w->OnKeyUp = TKeyEvent::Of<&TKeyLog::Up>(&keys);
    w->OnKeyPress = TKeyPressEvent::Of<&TKeyLog::Press>(&keys);
    // Injected keys go to whichever window has the focus, so this must come before them.
    w->SetFocus();
    EXPECT_TRUE(w->Focused());
    // The left Shift key reaches the handler under the general Shift code 16, and the shift state
    // already includes it on its own key down.
    InjectKey(platform::VkLShift, true);
    // One press gives three events: the key down, the character and the key up. The character is a
    // capital A because Shift is still held.
    InjectKeyPress(platform::VkA);
    InjectKey(platform::VkLShift, false);
    Pump();
    EXPECT_EQ(L, (Log{"down 16 shift", "down 65 shift", "press A", "up 65", "up 16"}));
}

// Takes the key before its window sees it.
struct TKeyTaker : TWinProbe {
    using TWinProbe::TWinProbe;
    // A nonzero result tells the sender that the key is used up, so no key down follows for
    // Return. Other keys answer 0 and take their normal way to OnKeyDown.
    void CNKeyDown(TMessage& M) override { M.Result = M.WParam == platform::VkReturn ? 1 : 0; }
};

TEST_F(FormsTest, ComponentKeyMessageCanConsumeTheKey) {
    MakeForm();
    auto* w = new TKeyTaker(Form, Bounds(0, 0, 50, 50), &L, "w");
    TKeyLog keys{&L};
    w->OnKeyDown = TKeyEvent::Of<&TKeyLog::Down>(&keys);
    w->SetFocus();
    InjectKeyPress(platform::VkReturn);
    InjectKeyPress(platform::VkEscape);
    // Both keys travel the same path, yet only Escape, code 27, is logged: Return was stopped
    // before the control's own handler.
    Pump();
    EXPECT_EQ(L, (Log{"down 27"}));
}

TEST_F(FormsTest, MenuKeyAndShiftF10OpenTheFocusedControlsMenu) {
    MakeForm();
    auto* w = new TWinProbe(Form, Bounds(20, 30, 50, 50), &L, "w");
    struct TWatch {
        Log* L;
        void Popup(TObject* Sender) {
            auto* m = static_cast<TPopupMenu*>(Sender);
            L->push_back("popup at " + std::to_string(m->PopupPoint().X) + "," + std::to_string(m->PopupPoint().Y));
        }
        // The flag passed by reference is left as it came, so the request is not marked as handled
        // and the popup menu still opens after this handler.
        void Context(TObject*, TPoint P, bool&) {
            L->push_back("context " + std::to_string(P.X) + "," + std::to_string(P.Y));
        }
    } watch{&L};
    TPopupMenu menu;
    menu.OnPopup = TNotifyEvent::Of<&TWatch::Popup>(&watch);
    w->SetPopupMenu(&menu);
    w->OnContextPopup = TContextPopupEvent::Of<&TWatch::Context>(&watch);
    w->SetFocus();
    InjectKeyPress(platform::VkApps);
    Pump();
    InjectKey(platform::VkLShift, true);
    InjectKeyPress(platform::VkF10);
    InjectKey(platform::VkLShift, false);
    Pump();
    InjectKeyPress(platform::VkF10);  // without Shift: nothing
    // The corner is the form's client origin (100, 100) plus the control's position (20, 30),
    // which makes (120, 130).
    Pump();
    // From the keyboard the point is (-1, -1) and the menu opens at the control's corner.
    EXPECT_EQ(L, (Log{"context -1,-1", "popup at 120,130", "context -1,-1", "popup at 120,130"}));
    // The menu is a local variable and dies at the end of the test, while the control lives on
    // with the form, so the link is taken away first.
    w->SetPopupMenu(nullptr);
}

TEST_F(FormsTest, MouseActivateDecidesWhetherAPressActivatesAndArrives) {
    MakeForm();
    auto* a = new TProbe(Form, Bounds(10, 10, 40, 20), &L, "a");
    TForm other;
    other.SetBounds(600, 100, 100, 100);
    struct TAnswer {
        Log* L;
        TMouseActivate Answer = maDefault;
        void Activate(TObject*, TMouseButton B, TShiftState, int32_t X, int32_t Y, int32_t Hit, TMouseActivate& R) {
            L->push_back("activate " + std::to_string(X) + "," + std::to_string(Y) + " hit " + std::to_string(Hit));
            // The answer goes back through the reference. Each case sets Answer before its click,
            // so one handler serves all four.
            R = Answer;
        }
    } answer{&L};
    a->OnMouseActivate = TMouseActivateEvent::Of<&TAnswer::Activate>(&answer);
    struct TCase {
        TMouseActivate Answer;
        bool Activated, Arrived;
    };
    const TCase cases[] = {{maNoActivateAndEat, false, false},
                           {maNoActivate, false, true},
                           {maActivateAndEat, true, false},
                           {maDefault, true, true}};
    // The presses land at 118, 124, 130 and 136, all inside the control, which spans 110 to 150 on
    // the screen.
    int32_t x = 112;
    for (const TCase& c : cases) {
        // Showing the other form again makes it the active one before each press. Without this,
        // Form would still be active from an earlier round and its activation could not be told
        // apart.
        other.Show();
        Pump();
        ASSERT_EQ(Screen->ActiveForm(), &other);
        answer.Answer = c.Answer;
        L.clear();
        Click(x += 6, 115);
        EXPECT_EQ(Screen->ActiveForm() == Form, c.Activated) << int(c.Answer);
        // The question must be asked in each case, even when the press is then eaten; only the
        // arrival depends on the answer. The handler gets control coordinates: the control starts
        // at screen (110, 110), so a press at (118, 115) is reported as 8,5.
        bool asked = false, arrived = false;
        for (auto& s : L) {
            if (s == "activate " + std::to_string(x - 110) + ",5 hit 1") asked = true;
            // Matches the start of the entry only, whatever button and position follow.
            if (s.rfind("a down", 0) == 0) arrived = true;
        }
        EXPECT_TRUE(asked) << int(c.Answer);
        EXPECT_EQ(arrived, c.Arrived) << int(c.Answer);
    }
}

TEST_F(FormsTest, FormsShowCloseAndReleaseThemselves) {
    MakeForm();
    EXPECT_EQ(Screen->FormCount(), 1);
    EXPECT_TRUE(platform::IsWindowVisible(Form->WindowHandle()));
    EXPECT_EQ(Screen->ActiveForm(), Form);
    struct TCloser {
        TCloseAction Action = caHide;
        void Close(TObject*, TCloseAction& A) { A = Action; }
    } closer;
    Form->OnClose = TCloseEvent::Of<&TCloser::Close>(&closer);
    // With caHide the form merely becomes invisible. Its window stays, so the handle can still be
    // queried and the same form shown again.
    Form->Close();
    EXPECT_FALSE(Form->Visible());
    EXPECT_FALSE(platform::IsWindowVisible(Form->WindowHandle()));
    Form->Show();
    closer.Action = caFree;
    // Kept aside because the form object is gone after the pump, and its handle is still needed to
    // see that the window went too.
    TWindowHandle h = Form->WindowHandle();
    platform::PostMessage(h, platform::MsgClose, 0, 0);  // as the system's close request
    Pump();
    EXPECT_EQ(Screen->FormCount(), 0);  // freed from the queue
    EXPECT_FALSE(platform::IsWindow(h));
    Form = nullptr;
}

TEST_F(FormsTest, FormReleasedInsideItsControlsClickIsFreedAfterIt) {
    MakeForm();
    auto* a = new TProbe(Form, Bounds(10, 10, 40, 20), &L, "a");
    // Release is called from inside the control's own mouse handling. Freeing the form at once
    // would destroy the control whose code is still running, so the release has to wait for the
    // queue.
    a->AfterClick = [this] { Form->Release(); };
    // The form is already gone when this returns, so the helper also works off the queued release.
    Click(115, 115);
    EXPECT_EQ(Screen->FormCount(), 0);
    EXPECT_EQ(L.back(), "a up L 5,5");  // the click's own handling finished first
    Form = nullptr;
}

TEST_F(FormsTest, PositionPlacesATopLevelFormAtItsFirstShow) {
    MakeForm(400, 300);  // at (100, 100): the main form
    // Position poMainFormCenter is measured against this form, so it has to be set before the
    // loop.
    Application->MainForm = Form;
    struct TCase {
        TPosition Position;
        TPoint At;
    };
    // The desktop is 1920 x 1080 with a task bar of 40 along the bottom.
    const TCase cases[] = {
        {poDesigned, {7, 9}},
        {poScreenCenter, {(1920 - 200) / 2, (1040 - 100) / 2}},
        {poDesktopCenter, {(1920 - 200) / 2, (1080 - 100) / 2}},
        {poMainFormCenter, {100 + (400 - 200) / 2, 100 + (300 - 100) / 2}},
        {poOwnerFormCenter, {100 + (400 - 200) / 2, 100 + (300 - 100) / 2}},
    };
    // Screen centring uses the work area without the task bar, giving (860, 470), and desktop
    // centring the full height, giving (860, 490). The forms made here are owned by the main form,
    // so the last two positions agree on (200, 200).
    for (const TCase& c : cases) {
        auto* f = new TForm(Form);
        f->Position = c.Position;
        f->SetBounds(7, 9, 200, 100);
        f->Show();
        EXPECT_EQ(TPoint({f->Left(), f->Top()}), c.At) << int(c.Position);
        // Hiding and moving the form before showing it again proves that the position rule is used
        // up: the new bounds (3, 4) must survive the second Show.
        f->Hide();
        f->SetBounds(3, 4, 200, 100);
        f->Show();  // only the first show places it
        EXPECT_EQ(TPoint({f->Left(), f->Top()}), (TPoint{3, 4})) << int(c.Position);
        delete f;
    }
}

TEST_F(FormsTest, FormCreatedInCodeRunsOnCreateOnceAndOwnsItsParts) {
    struct TCreated {
        int N = 0;
        void Create(TObject*) { ++N; }
    } created;
    auto* f = new TForm();
    // The handler is attached after construction, so the constructor cannot have called it. The
    // single call counted below comes from DoCreate.
    f->OnCreate = TNotifyEvent::Of<&TCreated::Create>(&created);
    auto* menu = new TPopupMenu(f);
    auto* label = new TProbe(f, Bounds(0, 0, 5, 5), &L, "label");
    // The label refers to a menu that the same form owns. Whichever of the two is freed first, the
    // other must not be left with a dead pointer.
    label->SetPopupMenu(menu);
    f->DoCreate();
    EXPECT_EQ(created.N, 1);
    EXPECT_FALSE(f->HandleAllocated());  // not shown yet: no window
    delete f;                            // frees the menu and the label, in either order safely
    EXPECT_EQ(Screen->FormCount(), 0);
}

TEST_F(FormsTest, DataModuleIsListedAndFreesWhatItOwns) {
    struct TCreated {
        int N = 0;
        void Create(TObject*) { ++N; }
    } created;
    auto* dm = new TDataModule();
    dm->OnCreate = TNotifyEvent::Of<&TCreated::Create>(&created);
    // The module is the owner and nobody else keeps the pointer. The menu enters the global popup
    // list by itself and has to leave it when the module frees it.
    new TPopupMenu(dm);
    dm->DoCreate();
    EXPECT_EQ(created.N, 1);
    EXPECT_EQ(Screen->DataModuleCount(), 1);
    EXPECT_EQ(PopupList->Count(), 1);
    delete dm;
    EXPECT_EQ(Screen->DataModuleCount(), 0);
    EXPECT_EQ(PopupList->Count(), 0);
}

TEST_F(FormsTest, EmbeddedFormLivesInTheHostsWindow) {
    MakeForm();  // plays the host's window
    auto* editor = new TForm();
    editor->SetBorderStyle(TFormBorderStyle::bsNone);
    editor->SetBounds(0, 0, 60, 40);
    // The parent is given as a bare window handle, not as a control, so the editor does not become
    // a child control of Form and has to be deleted separately.
    editor->SetParentWindow(Form->Handle());
    editor->Show();
    Pump();
    ASSERT_TRUE(editor->HandleAllocated());
    EXPECT_EQ(platform::GetParent(editor->WindowHandle()), Form->WindowHandle());
    // The editor sits at (0, 0) of a client area that starts at screen (100, 100). The point (110,
    // 110) lies in both windows, and the lookup must return the inner one.
    EXPECT_EQ(editor->ClientOrigin(), (TPoint{100, 100}));
    EXPECT_EQ(FindVCLWindow({110, 110}), editor);
    // Only the window goes; the form object remains and is deleted by the test.
    editor->SetParentWindow(0);  // detached: its window goes
    EXPECT_FALSE(editor->HandleAllocated());
    delete editor;
}

// A window of another module (the host's), with a procedure of its own that logs what reaches it.
struct THostWindow {
    Log* L;
    TWindowHandle Handle = 0;
    // The window system passes back the object pointer registered with the procedure, which is how
    // a static function finds its log. The two messages are only noted; like the rest they go on
    // to the default handling.
    static intptr_t Proc(void* Data, const platform::TMessage& M) {
        auto* self = static_cast<THostWindow*>(Data);
        if (M.Msg == platform::MsgContextMenu) self->L->push_back("host context menu");
        if (M.Msg == platform::MsgMouseWheel) self->L->push_back("host wheel");
        return platform::DefWindowProc(M);
    }
    explicit THostWindow(Log* ALog) : L(ALog) {
        platform::TCreateParams p;
        p.ClassName = "HostWindow";
        p.Style = platform::WsPopup | platform::WsVisible;
        p.X = 300, p.Y = 200, p.Width = 400, p.Height = 300;
        // The window keeps this address for as long as it lives, so the object must not be moved
        // or copied. The procedure reads only L, which is set before the window is created, and
        // never Handle, which is assigned afterwards.
        p.Proc = {this, &THostWindow::Proc};
        Handle = platform::CreateWindow(p);
    }
    ~THostWindow() { platform::DestroyWindow(Handle); }
};

TEST_F(FormsTest, EmbeddedInAForeignWindowInputAndUnansweredRequestsGoToTheHost) {
    THostWindow host(&L);
    ASSERT_NE(host.Handle, 0u);
    auto* editor = new TForm();
    editor->SetBounds(10, 10, 100, 80);
    new TProbe(editor, Bounds(5, 5, 30, 20), &L, "a");
    editor->SetParentWindow(host.Handle);
    editor->Show();
    Pump();
    // The handle belongs to no control of this library, so the lookup has to answer null rather
    // than treat foreign window data as its own.
    EXPECT_EQ(FindControl(host.Handle), nullptr);
    EXPECT_EQ(FindVCLWindow({320, 220}), editor);
    Click(320, 220);  // a at (5, 5) of the editor at (10, 10) of the host at (300, 200)
    EXPECT_EQ(L.back(), "a up L 5,5");
    L.clear();
    // The point is (20, 12) in the editor and so still over the control. The request finds no menu
    // on the control or the editor and leaves through the editor's parent window.
    Click(330, 222, platform::headless::TMouseButton::Right);  // no menu anywhere: the host is asked
    EXPECT_EQ(L.back(), "host context menu");
    L.clear();
    platform::headless::InjectWheel(1);
    Pump();
    // Compares the whole log, so the wheel must reach the host exactly once.
    EXPECT_EQ(L, (Log{"host wheel"}));  // nobody here took it
    // Deleted while the host window still exists; the host, a local variable, destroys its own
    // window at the end of the test.
    delete editor;
}

TEST_F(FormsTest, HostWindowDestroyedUnderAnEmbeddedForm) {
    MakeForm();  // plays the host
    auto* editor = new TForm();
    auto* inner = new TWinProbe(editor, Bounds(0, 0, 10, 10), &L, "inner");
    editor->SetParentWindow(Form->Handle());
    editor->Show();
    Pump();
    ASSERT_TRUE(inner->HandleAllocated());
    // Destroying a window takes its child windows along, here the editor's and, inside it, the
    // inner control's. Neither control asked for that, so both have to notice and drop their
    // handles.
    platform::DestroyWindow(Form->WindowHandle());  // the host goes first, behind our back
    EXPECT_FALSE(editor->HandleAllocated());
    EXPECT_FALSE(inner->HandleAllocated());
    delete editor;  // nothing left to destroy twice
    // Counts the windows of the whole system, so it covers Form's, the editor's and the inner
    // control's together.
    EXPECT_EQ(platform::LiveWindowCount(), 0u);
}

TEST_F(FormsTest, ResizeFiresOncePerSizeChangeOnly) {
    MakeForm();
    struct TResizes {
        Log* L;
        void Resize(TObject* S) { L->push_back(static_cast<TComponent*>(S)->Name + " resize"); }
    } r{&L};
    auto* w = new TWinProbe(Form, Bounds(0, 0, 50, 50), &L, "w");
    auto* c = new TProbe(Form, Bounds(60, 0, 20, 20), &L, "c");
    w->OnResize = TNotifyEvent::Of<&TResizes::Resize>(&r);
    c->OnResize = TNotifyEvent::Of<&TResizes::Resize>(&r);
    // Bounds change here, but width and height do not, so a handler tied to any change of bounds
    // would fire wrongly.
    w->SetBounds(5, 5, 50, 50);  // moved only
    c->SetBounds(65, 5, 20, 20);
    EXPECT_EQ(L, Log{});
    // One changes in width and the other in height; either alone is enough for a resize. Repeating
    // the same bounds afterwards adds no entry.
    w->SetBounds(5, 5, 60, 50);
    c->SetBounds(65, 5, 20, 30);
    w->SetBounds(5, 5, 60, 50);  // no change
    EXPECT_EQ(L, (Log{"w resize", "c resize"}));
}

TEST_F(FormsTest, HintsDirectAndTrackedByTheIdlePass) {
    MakeForm();
    auto* amp = new TProbe(Form, Bounds(10, 10, 40, 20), &L, "amp");
    // The text starts with a bar, so the short part is empty. The application shows the long part,
    // with the bar removed and the rest passed on unchanged.
    amp->SetHint("|^b^aAmplification");
    struct THints {
        Log Seen;
        // Reads the text from the application at the moment of the event, which is how the direct
        // hint below can be seen before it is taken back.
        void Hint(TObject*) { Seen.push_back(Application->Hint()); }
    } hints;
    Application->OnHint = TNotifyEvent::Of<&THints::Hint>(&hints);

    // The move alone sets no hint. The idle pass looks up the control under the pointer, here amp,
    // which covers (110, 110) to (150, 130).
    Move(115, 115);
    Application->Idle();
    Application->Idle();  // the same text again fires nothing
    EXPECT_EQ(hints.Seen, (Log{"^b^aAmplification"}));
    EXPECT_EQ(Application->HintControl(), amp);

    Application->DirectHint(amp, "^^440Hz^");
    EXPECT_EQ(hints.Seen.back(), "^^440Hz^");
    EXPECT_EQ(Application->Hint(), "^b^aAmplification");  // the remembered text is back

    // With tracking off the pointer leaves amp unnoticed, and the two entries so far stay the only
    // ones. Once tracking is back, the next idle pass catches up and reports the empty text.
    Application->IdleHintTracking = false;
    Move(170, 140);
    Application->Idle();
    EXPECT_EQ(hints.Seen.size(), 2u);
    Application->IdleHintTracking = true;
    Application->Idle();
    EXPECT_EQ(hints.Seen.back(), "");  // the form has no hint
    // The application outlives this test's local handler object, so the event must be cleared
    // before that object goes.
    Application->OnHint = {};
}

TEST_F(FormsTest, LoopHooksIdleAndQuit) {
    MakeForm();
    struct THooks {
        int Idles = 0;
        TWindowHandle Main = 0;
        void Idle(TObject*, bool& Done) { ++Idles; }
        void MainHandle(TWindowHandle& H) { H = Main; }
    } hooks;
    Application->OnIdle = TIdleEvent::Of<&THooks::Idle>(&hooks);
    Application->MainForm = Form;
    // With no handler attached the main form's own window handle is the answer. The handler set
    // next replaces it.
    EXPECT_EQ(Application->MainFormHandle(), Form->WindowHandle());
    hooks.Main = 0x4242;
    Application->OnGetMainFormHandle = TGetHandleEvent::Of<&THooks::MainHandle>(&hooks);
    EXPECT_EQ(Application->MainFormHandle(), TWindowHandle(0x4242));
    // Removed again before the loop runs, so nothing there works with the made-up handle.
    Application->OnGetMainFormHandle = {};

    // Called before Run, so the quit request is already waiting when the loop starts and the test
    // cannot hang in it.
    Application->Terminate();
    Application->Run();  // returns at the quit message, after one idle pass at most
    EXPECT_TRUE(Application->Terminated());
    EXPECT_LE(hooks.Idles, 1);
    delete Form;
    Form = nullptr;
    // The application only refers to its main form. Deleting the form has to clear that reference,
    // or later uses would reach a freed object.
    EXPECT_EQ(Application->MainForm, nullptr);
}

TEST_F(FormsTest, CursorsOfControlsAndTheScreen) {
    MakeForm();
    auto* hand = new TProbe(Form, Bounds(10, 10, 40, 20), &L, "hand");
    hand->SetCursor(crHandPoint);
    Move(115, 115);
    EXPECT_EQ(platform::GetCursor(), platform::LoadSystemCursor(platform::IdcHand));
    Move(170, 140);
    EXPECT_EQ(platform::GetCursor(), platform::LoadSystemCursor(platform::IdcArrow));
    // The screen's cursor outranks those of the controls until it is set back to crDefault, so
    // moving over the hand control below must not change it.
    Screen->SetCursor(crHourGlass);  // at once, and over every control
    EXPECT_EQ(platform::GetCursor(), platform::LoadSystemCursor(platform::IdcWait));
    Move(115, 115);
    EXPECT_EQ(platform::GetCursor(), platform::LoadSystemCursor(platform::IdcWait));
    // The pointer still rests at (115, 115) from the last move, so lifting the override brings
    // back the control's hand without a new mouse move.
    Screen->SetCursor(crDefault);
    EXPECT_EQ(platform::GetCursor(), platform::LoadSystemCursor(platform::IdcHand));
    hand->SetCursor(crCross);  // under the pointer: changes at once
    EXPECT_EQ(platform::GetCursor(), platform::LoadSystemCursor(platform::IdcCross));
}

TEST_F(FormsTest, CursorSlotsTakeAndFreeKitShapes) {
    uint32_t pixels[4] = {0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u};
    // Describes the array without copying it: 2 by 2 pixels of 32 bits, so a row takes 8 bytes.
    platform::TPixelSurface img{reinterpret_cast<uint8_t*>(pixels), 2, 2, 8, 32};
    platform::TCursorHandle one = platform::CreateCursorFromSurface(img, 0, 0);
    platform::TCursorHandle two = platform::CreateCursorFromSurface(img, 1, 1);
    ASSERT_TRUE(one && two);
    // Storing a shape gives it to the slot. Replacing it later frees it, which is why the destroy
    // call below must fail: the handle is already gone.
    Screen->SetCursors(200, one);
    EXPECT_EQ(Screen->Cursors(200), one);
    Screen->SetCursors(200, two);  // the replaced one is freed
    EXPECT_FALSE(platform::DestroyCursor(one));
    Screen->SetCursors(crDefault, two);  // a standard slot takes a kit shape too ...
    EXPECT_EQ(Screen->Cursors(crDefault), two);
    Screen->SetCursors(crDefault, nullptr);  // ... and gives the platform's back
    EXPECT_EQ(Screen->Cursors(crDefault), platform::LoadSystemCursor(platform::IdcArrow));
    // A slot that was never filled answers with the standard arrow instead of null.
    EXPECT_EQ(Screen->Cursors(201), platform::LoadSystemCursor(platform::IdcArrow));
}

TEST_F(FormsTest, MonitorsFromTheScreenSettings) {
    // Starts from the current settings and changes only what the test needs.
    platform::TScreenSettings s = platform::ScreenSettings();
    s.DesktopWidth = 3840;
    // Monitors and their bounds are matched by index, so both lists need two entries. Together
    // they cover the desktop width of 3840 without a gap.
    s.Monitors = {platform::TMonitorSettings{}, platform::TMonitorSettings{}};
    s.MonitorBounds = {{0, 0, 1920, 1080}, {1920, 0, 3840, 1080}};
    s.PixelsPerInch = 144;
    platform::SetScreenSettings(s);
    EXPECT_EQ(Screen->MonitorCount(), 2);
    EXPECT_EQ(Screen->PixelsPerInch(), 144);
    // The second monitor begins at x = 1920, so 2000 falls on it. Its work area is shortened by
    // the task bar just like that of a primary one.
    TMonitor m = Screen->MonitorFromPoint({2000, 500});
    EXPECT_EQ(m.MonitorNum, 1);
    EXPECT_FALSE(m.Primary);
    EXPECT_EQ(m.WorkareaRect, Rect(1920, 0, 3840, 1080 - platform::TaskBarHeight));
    // The rectangle runs from 1800 to 2100: 120 pixels of its width lie on the first monitor and
    // 180 on the second, so the second wins although the left edge is on the first.
    EXPECT_EQ(Screen->MonitorFromRect(Rect(1800, 10, 2100, 20)).MonitorNum, 1);  // most of it
    EXPECT_EQ(Screen->Monitors(0).BoundsRect, Rect(0, 0, 1920, 1080));
    EXPECT_TRUE(Screen->Monitors(0).Primary);
    EXPECT_EQ(Screen->DesktopRect(), Rect(0, 0, 3840, 1080));
    // The settings are global to the process, so they are put back for the tests that follow.
    platform::ResetScreen();
}

}  // namespace
}  // namespace vcl::test
