// Input injected as a person makes it and delivered through the queues: the window under the
// pointer or the capture, hit testing, double clicks, the wheel, the cursor, keys and key state,
// focus and activation, dropped files, touch, mouse hooks, and input for windows that went.
#include <gtest/gtest.h>

#include "WindowTestSupport.h"

using namespace wintest;

namespace {

using Input = WindowSystemTest;

TIntPoint PointOf(const TMessage& M) { return {PointParamX(M.LParam), PointParamY(M.LParam)}; }

TEST_F(Input, AClickGoesToTheWindowUnderThePointerInClientCoordinates) {
    TWindowSpy &p = Spy(), &c = Spy();
    const TWindowHandle wp = Top(p, {100, 100, 300, 300});
    const TWindowHandle wc = Child(c, wp, {50, 50, 100, 100});
    Run();
    p.Clear(), c.Clear();
    InjectClick(160, 170);
    EXPECT_EQ(QueuedMessageCount(), 3u);  // placed only when the queue is read
    Run();
    EXPECT_EQ(c.Sequence({MsgMouseMove, MsgLButtonDown, MsgLButtonUp}),
              (std::vector<uint32_t>{MsgMouseMove, MsgLButtonDown, MsgLButtonUp}));
    EXPECT_EQ(PointOf(c.Of(MsgLButtonDown).front()), (TIntPoint{10, 20}));
    EXPECT_EQ(c.Of(MsgLButtonDown).front().WParam, MkLButton);
    EXPECT_EQ(c.Of(MsgLButtonUp).front().WParam, 0u);
    EXPECT_EQ(c.Count(MsgSetCursor), 2u);  // on the move and on the press
    EXPECT_EQ(p.Count(MsgLButtonDown), 0u);
    EXPECT_EQ(GetCursorPos(), (TIntPoint{160, 170}));
    EXPECT_EQ(WindowFromPoint(160, 170), wc);
    EXPECT_EQ(ChildWindowFromPoint(wp, {60, 60}), wc);
    EXPECT_EQ(ChildWindowFromPoint(wp, {10, 10}), wp);
    EXPECT_EQ(ChildWindowFromPoint(wp, {-1, 10}), 0u);
}

// A window answering the hit test with a border or caption code gets the non-client messages,
// with screen coordinates and the hit code.
TEST_F(Input, NonClientHitsGetNonClientMessages) {
    TWindowSpy& spy = Spy();
    spy.Handler = [](const TMessage& M) -> std::optional<intptr_t> {
        if (M.Msg == MsgNcHitTest) return PointParamY(M.LParam) < 20 ? HtCaption : HtClient;
        return std::nullopt;
    };
    Top(spy, {0, 0, 100, 100});
    Run();
    spy.Clear();
    InjectClick(50, 10, TMouseButton::Right);
    Run();
    EXPECT_EQ(spy.Sequence({MsgNcMouseMove, MsgNcRButtonDown, MsgNcRButtonUp, MsgRButtonDown}),
              (std::vector<uint32_t>{MsgNcMouseMove, MsgNcRButtonDown, MsgNcRButtonUp}));
    EXPECT_EQ(spy.Of(MsgNcRButtonDown).front().WParam, uintptr_t(HtCaption));
    EXPECT_EQ(PointOf(spy.Of(MsgNcRButtonDown).front()), (TIntPoint{50, 10}));
}

TEST_F(Input, TheCaptureGetsTheMouseWhereverThePointerIs) {
    TWindowSpy &a = Spy(), &b = Spy();
    TWindowHandle wa = 0;
    a.Handler = [&wa](const TMessage& M) -> std::optional<intptr_t> {
        if (M.Msg == MsgLButtonDown) SetCapture(wa);
        if (M.Msg == MsgLButtonUp) ReleaseCapture();
        return std::nullopt;
    };
    wa = Top(a, {0, 0, 100, 100});
    const TWindowHandle wb = Top(b, {200, 0, 300, 100});
    Run();
    a.Clear(), b.Clear();
    // All of it injected before anything is handled: the press's handler takes the capture before
    // the moves are placed.
    InjectMouseMove(50, 50);
    InjectMouseButton(TMouseButton::Left, true);
    InjectMouseMove(250, 50);
    InjectMouseButton(TMouseButton::Left, false);
    InjectMouseMove(260, 50);
    Run();
    EXPECT_EQ(a.Sequence({MsgMouseMove, MsgLButtonDown, MsgLButtonUp, MsgCaptureChanged}),
              (std::vector<uint32_t>{MsgMouseMove, MsgLButtonDown, MsgMouseMove, MsgLButtonUp, MsgCaptureChanged}));
    EXPECT_EQ(PointOf(a.Of(MsgMouseMove)[1]), (TIntPoint{250, 50}));  // outside it, its coordinates
    EXPECT_EQ(b.Sequence({MsgMouseMove}), std::vector<uint32_t>{MsgMouseMove});
    EXPECT_EQ(GetCapture(), 0u);
    // Taken over by another window: the holder is told who took it.
    SetCapture(wa);
    a.Clear();
    EXPECT_EQ(SetCapture(wb), wa);
    ASSERT_EQ(a.Count(MsgCaptureChanged), 1u);
    EXPECT_EQ(TWindowHandle(a.Of(MsgCaptureChanged).front().LParam), wb);
}

TEST_F(Input, AWindowDestroyedWhileItHoldsTheCaptureLetsGo) {
    TWindowSpy &a = Spy(), &b = Spy();
    const TWindowHandle wa = Top(a, {0, 0, 100, 100});
    const TWindowHandle wb = Top(b, {200, 0, 300, 100});
    Run();
    SetCapture(wa);
    InjectMouseMove(250, 50);  // queued for the capture, placed later
    DestroyWindow(wa);
    EXPECT_EQ(a.Count(MsgCaptureChanged), 1u);
    EXPECT_EQ(GetCapture(), 0u);
    b.Clear();
    Run();
    EXPECT_EQ(b.Count(MsgMouseMove), 1u);  // the pointer's window has it now
    // Hidden, a window gives the capture up as well.
    SetCapture(wb);
    ShowWindow(wb, SwHide);
    EXPECT_EQ(GetCapture(), 0u);
    EXPECT_EQ(b.Count(MsgCaptureChanged), 1u);
}

struct TDoubleCase {
    const char* Name;
    int64_t GapMs;
    int32_t Dx, Dy;
    bool ClassDoubleClicks;
    bool Double;
};

class DoubleClicks : public WindowSystemTest, public ::testing::WithParamInterface<TDoubleCase> {};

TEST_P(DoubleClicks, TheSecondPressIsADoubleClickByTheTimeAndDistanceRule) {
    const TDoubleCase c = GetParam();
    TWindowSpy& spy = Spy();
    Top(spy, {0, 0, 100, 100}, WsPopup | WsVisible, 0, c.ClassDoubleClicks ? CsDblClks : 0);
    Run();
    spy.Clear();
    InjectClick(50, 50);
    Clock.AdvanceMs(c.GapMs);
    InjectClick(50 + c.Dx, 50 + c.Dy);
    Run();
    EXPECT_EQ(spy.Count(MsgLButtonDblClk), c.Double ? 1u : 0u) << c.Name;
    EXPECT_EQ(spy.Count(MsgLButtonDown), c.Double ? 1u : 2u) << c.Name;
    EXPECT_EQ(spy.Count(MsgLButtonUp), 2u) << c.Name;
    if (!c.Double) return;
    // A third press at once starts over: a plain press.
    InjectClick(50 + c.Dx, 50 + c.Dy);
    Run();
    EXPECT_EQ(spy.Count(MsgLButtonDblClk), 1u) << c.Name;
    EXPECT_EQ(spy.Count(MsgLButtonDown), 2u) << c.Name;
}

INSTANTIATE_TEST_SUITE_P(Cases, DoubleClicks,
                         ::testing::Values(TDoubleCase{"quick and still", 100, 0, 0, true, true},
                                           TDoubleCase{"at the time limit", 500, 0, 0, true, true},
                                           TDoubleCase{"too slow", 501, 0, 0, true, false},
                                           TDoubleCase{"within half the width", 100, 2, -2, true, true},
                                           TDoubleCase{"too far", 100, 3, 0, true, false},
                                           TDoubleCase{"class without double clicks", 100, 0, 0, false, false}));

TEST_F(Input, WheelNotchesGoToThePointersWindowAndUpTheParents) {
    TWindowSpy &p = Spy(), &c = Spy();
    const TWindowHandle wp = Top(p, {0, 0, 100, 100});
    Child(c, wp, {0, 0, 50, 50});
    Run();
    InjectMouseMove(10, 10);
    InjectKey(VkLControl, true);
    InjectWheel(-2);
    Run();
    ASSERT_EQ(c.Count(MsgMouseWheel), 2u);
    for (const TMessage& m : c.Of(MsgMouseWheel)) {
        EXPECT_EQ(WheelDeltaOf(m.WParam), -WheelDelta);
        EXPECT_EQ(m.WParam & 0xFFFF, MkControl);
        EXPECT_EQ(PointOf(m), (TIntPoint{10, 10}));  // screen coordinates
    }
    EXPECT_EQ(p.Count(MsgMouseWheel), 2u);  // the child's default handling passes it up
    InjectWheel(1, true);
    Run();
    EXPECT_EQ(WheelDeltaOf(c.Of(MsgMouseHWheel).front().WParam), WheelDelta);
}

// Setting the cursor position moves the pointer as a person would: a mouse move follows.
TEST_F(Input, SettingTheCursorPositionMakesAMouseMove) {
    TWindowSpy& spy = Spy();
    Top(spy, {0, 0, 100, 100});
    Run();
    spy.Clear();
    EXPECT_TRUE(SetCursorPos(30, 40));
    EXPECT_EQ(GetCursorPos(), (TIntPoint{30, 40}));
    Run();
    ASSERT_EQ(spy.Count(MsgMouseMove), 1u);
    EXPECT_EQ(PointOf(spy.Of(MsgMouseMove).front()), (TIntPoint{30, 40}));
    // Confined, and never off the desktop.
    const TIntRect box{10, 10, 20, 20};
    ClipCursor(&box);
    SetCursorPos(50, 5);
    EXPECT_EQ(GetCursorPos(), (TIntPoint{19, 10}));
    ClipCursor(nullptr);
    SetCursorPos(-5, 5000);
    EXPECT_EQ(GetCursorPos(), (TIntPoint{0, 1079}));
    EXPECT_EQ(GetPhysicalCursorPos(), GetCursorPos());
}

TEST_F(Input, TheWindowUnderThePointerSetsTheCursorAndTheParentDecidesFirst) {
    TWindowSpy &p = Spy(), &c = Spy();
    const TWindowHandle wp = Top(p, {0, 0, 100, 100});
    const TWindowHandle wc = Child(c, wp, {0, 0, 50, 50});
    TCursorHandle hand = LoadSystemCursor(IdcHand), cross = LoadSystemCursor(IdcCross);
    SetWindowCursor(wc, hand);
    InjectMouseMove(10, 10);
    Run();
    EXPECT_EQ(GetCursor(), hand);
    InjectMouseMove(70, 70);
    Run();
    EXPECT_EQ(CursorSystemId(GetCursor()), IdcArrow);  // a top window without a cursor of its own
    // A parent with a class cursor decides for its children too, as on the original system.
    SetWindowCursor(wp, cross);
    InjectMouseMove(10, 11);
    Run();
    EXPECT_EQ(GetCursor(), cross);
    p.Handler = [](const TMessage& M) -> std::optional<intptr_t> {
        if (M.Msg == MsgSetCursor) {
            SetCursor(LoadSystemCursor(IdcWait));
            return 1;
        }
        return std::nullopt;
    };
    InjectMouseMove(10, 12);
    Run();
    EXPECT_EQ(CursorSystemId(GetCursor()), IdcWait);
    // With the capture held, the cursor is left to the capture's owner.
    SetCapture(wc);
    SetCursor(hand);
    InjectMouseMove(90, 90);
    Run();
    EXPECT_EQ(GetCursor(), hand);
    ReleaseCapture();
    EXPECT_EQ(ShowCursor(false), -1);
    EXPECT_EQ(ShowCursor(false), -2);
    EXPECT_EQ(ShowCursor(true), -1);
    // A cursor made from an image, destroyed while in use.
    uint32_t px[4] = {0xFF000000u, 0xFFFFFFFFu, 0, 0};
    TPixelSurface img;
    img.Bits = reinterpret_cast<uint8_t*>(px);
    img.Width = img.Height = 2;
    img.Stride = 8;
    img.BitCount = 32;
    TCursorHandle own = CreateCursorFromSurface(img, 1, 0);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(CursorHotSpot(own), (TIntPoint{1, 0}));
    EXPECT_EQ(CursorSize(own), (TIntPoint{2, 2}));
    SetCursor(own);
    SetWindowCursor(wc, own);
    EXPECT_TRUE(DestroyCursor(own));
    EXPECT_FALSE(DestroyCursor(own));
    EXPECT_FALSE(DestroyCursor(hand));  // a system shape stays
    EXPECT_EQ(CursorSystemId(GetCursor()), IdcArrow);
    EXPECT_EQ(GetWindowCursor(wc), nullptr);
}

TEST_F(Input, KeysGoToTheFocusAndTheKeyStateFollowsTheQueue) {
    TWindowSpy &a = Spy(), &b = Spy();
    const TWindowHandle wa = Top(a, {0, 0, 50, 50});
    const TWindowHandle wb = Child(b, wa, {0, 0, 10, 10});
    Run();
    EXPECT_EQ(SetFocus(wb), wa);  // activation gave the top window the focus first
    a.Clear(), b.Clear();
    InjectKey(VkLShift, true);
    InjectKeyPress(VkA);
    EXPECT_LT(GetAsyncKeyState(VkShift), 0);  // at once
    EXPECT_LT(GetAsyncKeyState(VkLShift), 0);
    EXPECT_GE(GetKeyState(VkShift), 0);  // not before the thread took the key
    Run();
    EXPECT_LT(GetKeyState(VkShift), 0);
    EXPECT_GE(GetKeyState(VkA), 0);
    EXPECT_EQ(b.Sequence({MsgKeyDown, MsgKeyUp, MsgChar}),
              (std::vector<uint32_t>{MsgKeyDown, MsgKeyDown, MsgChar, MsgKeyUp}));
    EXPECT_EQ(b.Of(MsgKeyDown)[0].WParam, VkShift);  // the side-neutral code
    EXPECT_EQ(b.Of(MsgChar)[0].WParam, uintptr_t('A'));
    InjectKey(VkLShift, false);
    InjectKey(VkLMenu, true);
    InjectKeyPress(VkF1);
    InjectKey(VkLMenu, false);
    Run();
    EXPECT_EQ(b.Count(MsgSysKeyDown), 2u);  // Alt itself and F1 with Alt held
    EXPECT_EQ(b.Count(MsgSysKeyUp), 2u);
    EXPECT_TRUE(b.Of(MsgSysKeyDown)[1].LParam & (intptr_t(1) << 29));
    EXPECT_EQ(a.Count(MsgKeyDown), 0u);
    // Caps Lock toggles.
    InjectKeyPress(VkCapital);
    Run();
    EXPECT_EQ(GetKeyState(VkCapital) & 1, 1);
}

TEST_F(Input, FocusAndActivationMessagesComeInTheirOrder) {
    TWindowSpy &a = Spy(), &b = Spy();
    std::vector<std::pair<char, uint32_t>> order;
    const auto track = [&order](char Name) {
        return [&order, Name](const TMessage& M) -> std::optional<intptr_t> {
            if (M.Msg == MsgActivate || M.Msg == MsgSetFocus || M.Msg == MsgKillFocus || M.Msg == MsgNcActivate ||
                M.Msg == MsgActivateApp)
                order.emplace_back(Name, M.Msg);
            return std::nullopt;
        };
    };
    a.Handler = track('a'), b.Handler = track('b');
    const TWindowHandle wa = Top(a, {0, 0, 50, 50});
    EXPECT_EQ(order, (std::vector<std::pair<char, uint32_t>>{
                         {'a', MsgActivateApp}, {'a', MsgNcActivate}, {'a', MsgActivate}, {'a', MsgSetFocus}}));
    order.clear();
    const TWindowHandle wb = Top(b, {100, 0, 150, 50});
    EXPECT_EQ(order, (std::vector<std::pair<char, uint32_t>>{{'a', MsgKillFocus},
                                                             {'a', MsgNcActivate},
                                                             {'a', MsgActivate},
                                                             {'b', MsgNcActivate},
                                                             {'b', MsgActivate},
                                                             {'b', MsgSetFocus}}));
    EXPECT_EQ(GetActiveWindow(), wb);
    EXPECT_EQ(GetFocus(), wb);
    EXPECT_EQ(b.Of(MsgActivate).back().WParam, WaActive);
    // A click on the inactive one activates it, as a click.
    InjectClick(10, 10);
    Run();
    EXPECT_EQ(GetActiveWindow(), wa);
    EXPECT_EQ(a.Of(MsgActivate).back().WParam, WaClickActive);
    EXPECT_EQ(a.Count(MsgMouseActivate), 1u);
    EXPECT_EQ(a.Count(MsgLButtonDown), 1u);
    EXPECT_EQ(ChildWindows(0).front(), wa);  // and brings it up
    // One that eats the activating click.
    b.Handler = [](const TMessage& M) -> std::optional<intptr_t> {
        if (M.Msg == MsgMouseActivate) return MaActivateAndEat;
        return std::nullopt;
    };
    InjectClick(110, 10);
    Run();
    EXPECT_EQ(GetActiveWindow(), wb);
    EXPECT_EQ(b.Count(MsgLButtonDown), 0u);
    EXPECT_EQ(b.Count(MsgLButtonUp), 1u);
    // No activation for a window that refuses it.
    TWindowSpy& n = Spy();
    Top(n, {200, 0, 250, 50}, WsPopup | WsVisible, WsExNoActivate);
    InjectClick(210, 10);
    Run();
    EXPECT_EQ(GetActiveWindow(), wb);
    EXPECT_EQ(n.Count(MsgLButtonDown), 1u);
}

TEST_F(Input, WindowFromPointSkipsHiddenDisabledAndTransparentWindows) {
    TWindowSpy &below = Spy(), &above = Spy(), &c = Spy(), &hidden = Spy();
    const TWindowHandle wbelow = Top(below, {0, 0, 100, 100});
    const TWindowHandle wabove = Top(above, {0, 0, 100, 100});
    const TWindowHandle wc = Child(c, wabove, {0, 0, 50, 50});
    Child(hidden, wabove, {50, 50, 100, 100}, WsChild);
    EXPECT_EQ(WindowFromPoint(10, 10), wc);
    EXPECT_EQ(WindowFromPoint(60, 60), wabove);  // the hidden child is not there
    EnableWindow(wc, false);
    EXPECT_EQ(WindowFromPoint(10, 10), wabove);  // a disabled child: its parent
    above.Handler = [](const TMessage& M) -> std::optional<intptr_t> {
        if (M.Msg == MsgNcHitTest) return HtTransparent;
        return std::nullopt;
    };
    EXPECT_EQ(WindowFromPoint(60, 60), wbelow);
    EXPECT_EQ(WindowFromPoint(500, 500), 0u);
    // Input to a disabled window goes nowhere.
    above.Handler = nullptr;
    EnableWindow(wabove, false);
    above.Clear();
    InjectClick(60, 60);
    Run();
    EXPECT_EQ(above.Count(MsgLButtonDown), 0u);
    EXPECT_EQ(below.Count(MsgLButtonDown), 0u);
}

TEST_F(Input, MouseLeaveIsPostedOnceWhenThePointerLeaves) {
    TWindowSpy &a = Spy(), &b = Spy();
    const TWindowHandle wa = Top(a, {0, 0, 50, 50});
    Top(b, {100, 0, 150, 50});
    InjectMouseMove(10, 10);
    Run();
    EXPECT_TRUE(TrackMouseLeave(wa));
    InjectMouseMove(20, 10);
    InjectMouseMove(120, 10);
    InjectMouseMove(10, 10);
    InjectMouseMove(120, 10);
    Run();
    EXPECT_EQ(a.Count(MsgMouseLeave), 1u);
}

TEST_F(Input, DroppedFilesReachTheAcceptingWindowWithTheirNamesAndPoint) {
    TWindowSpy &p = Spy(), &c = Spy();
    std::vector<std::string> names;
    TIntPoint at;
    bool inClient = false;
    uint32_t count = 0, lengthOfFirst = 0, copied = 0;
    char small[5] = {};
    p.Handler = [&](const TMessage& M) -> std::optional<intptr_t> {
        if (M.Msg != MsgDropFiles) return std::nullopt;
        auto drop = reinterpret_cast<TDropHandle>(M.WParam);
        count = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
        lengthOfFirst = DragQueryFile(drop, 0, nullptr, 0);
        for (uint32_t i = 0; i < count; ++i) {
            char buf[261];
            DragQueryFile(drop, i, buf, sizeof buf);
            names.emplace_back(buf);
        }
        copied = DragQueryFile(drop, 0, small, sizeof small);
        EXPECT_EQ(DragQueryFile(drop, count, nullptr, 0), 0u);
        inClient = DragQueryPoint(drop, at);
        DragFinish(drop);
        return 0;
    };
    const TWindowHandle wp = Top(p, {100, 100, 300, 300});
    Child(c, wp, {10, 10, 60, 60});
    EXPECT_FALSE(InjectDropFiles(120, 120, {"/tmp/a.wav"}));  // nobody accepts files yet
    DragAcceptFiles(wp, true);
    EXPECT_TRUE(GetWindowExStyle(wp) & WsExAcceptFiles);
    EXPECT_TRUE(InjectDropFiles(120, 125, {"/music/first.wav", "/music/second.wav"}));  // over the child
    Run();
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(names, (std::vector<std::string>{"/music/first.wav", "/music/second.wav"}));
    EXPECT_EQ(lengthOfFirst, 16u);
    EXPECT_EQ(copied, 4u);
    EXPECT_STREQ(small, "/mus");
    EXPECT_TRUE(inClient);
    EXPECT_EQ(at, (TIntPoint{20, 25}));
    EXPECT_EQ(LiveDropCount(), 0);
    // A drop whose window goes before it is handled is finished with it.
    EXPECT_TRUE(InjectDropFiles(150, 150, {"x"}));
    EXPECT_EQ(LiveDropCount(), 1);
    DestroyWindow(wp);
    EXPECT_EQ(LiveDropCount(), 0);
    DragAcceptFiles(wp, false);
    DragFinish(nullptr);
}

TEST_F(Input, TouchReachesRegisteredWindowsAndMovesTheMouseElsewhere) {
    TWindowSpy &reg = Spy(), &plain = Spy();
    std::vector<std::vector<TTouchInput>> frames;
    reg.Handler = [&frames](const TMessage& M) -> std::optional<intptr_t> {
        if (M.Msg != MsgTouch) return std::nullopt;
        std::vector<TTouchInput> in(M.WParam);
        EXPECT_TRUE(GetTouchInputInfo(reinterpret_cast<TTouchInputHandle>(M.LParam), uint32_t(in.size()), in.data()));
        frames.push_back(in);
        EXPECT_TRUE(CloseTouchInputHandle(reinterpret_cast<TTouchInputHandle>(M.LParam)));
        EXPECT_FALSE(CloseTouchInputHandle(reinterpret_cast<TTouchInputHandle>(M.LParam)));
        return 0;
    };
    const TWindowHandle wr = Top(reg, {0, 0, 100, 100});
    Top(plain, {200, 0, 300, 100});
    RegisterTouchWindow(wr, 0);
    EXPECT_TRUE(IsTouchWindow(wr));
    Run();
    // Ten fingers at once on the registered window.
    std::vector<TTouchPoint> down;
    for (uint32_t i = 0; i < 10; ++i) down.push_back({i + 1, TTouchAction::Down, int32_t(5 + 9 * i), 50, 4, 6});
    InjectTouch(down);
    Run();
    ASSERT_EQ(frames.size(), 1u);
    ASSERT_EQ(frames[0].size(), 10u);
    EXPECT_EQ(frames[0][0].X, 500);
    EXPECT_EQ(frames[0][0].Y, 5000);
    EXPECT_TRUE(frames[0][0].Flags & TouchEventDown);
    EXPECT_TRUE(frames[0][0].Flags & TouchEventPrimary);
    EXPECT_FALSE(frames[0][1].Flags & TouchEventPrimary);
    EXPECT_EQ(frames[0][3].CX, 400u);
    std::vector<TTouchPoint> up;
    for (uint32_t i = 0; i < 10; ++i) up.push_back({i + 1, TTouchAction::Up, int32_t(5 + 9 * i), 50});
    InjectTouch(up);
    Run();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_TRUE(frames[1][9].Flags & TouchEventUp);
    // The plain window sees the mouse the system makes from the finger, marked as touch.
    plain.Clear();
    uintptr_t extra = 0;
    plain.Handler = [&extra](const TMessage& M) -> std::optional<intptr_t> {
        if (M.Msg == MsgLButtonDown) extra = GetMessageExtraInfo();
        return std::nullopt;
    };
    InjectTouch({{20, TTouchAction::Down, 250, 50}});
    InjectTouch({{20, TTouchAction::Move, 255, 50}});
    InjectTouch({{20, TTouchAction::Up, 255, 50}});
    Run();
    EXPECT_EQ(plain.Sequence({MsgMouseMove, MsgLButtonDown, MsgLButtonUp}),
              (std::vector<uint32_t>{MsgMouseMove, MsgLButtonDown, MsgMouseMove, MsgLButtonUp}));
    EXPECT_EQ(extra & PenSignatureMask, PenSignature);
    EXPECT_TRUE(extra & 0x80);
    // A finger whose window went is dropped; its handle is never leaked.
    InjectTouch({{30, TTouchAction::Down, 50, 50}});
    Run();
    EXPECT_EQ(frames.size(), 3u);
    DestroyWindow(wr);
    InjectTouch({{30, TTouchAction::Up, 50, 50}});
    Run();
    EXPECT_EQ(LiveDropCount(), 0);
}

TEST_F(Input, AMouseHookCanEatMessagesAndRemoveItself) {
    TWindowSpy& spy = Spy();
    Top(spy, {0, 0, 100, 100});
    Run();
    spy.Clear();
    struct THookState {
        THookHandle Handle = 0;
        int Seen = 0;
    } h;
    h.Handle = SetWindowsHook(THookKind::Mouse, THook{&h, [](void* D, const TMessage& M) {
                                                          auto* s = static_cast<THookState*>(D);
                                                          ++s->Seen;
                                                          if (M.Msg == MsgLButtonUp) UnhookWindowsHook(s->Handle);
                                                          return M.Msg == MsgLButtonDown;  // eats presses
                                                      }});
    InjectClick(10, 10);
    InjectClick(20, 10);
    Run();
    EXPECT_EQ(h.Seen, 3);  // move, press, release; then it is gone
    EXPECT_EQ(spy.Count(MsgLButtonDown), 1u);
    EXPECT_EQ(spy.Count(MsgLButtonUp), 2u);
}

// A press on the caption or a border lets the system move or size the window with the mouse,
// through the position messages (a form's limits apply) and within the track limits.
TEST_F(Input, TheSystemMovesAndSizesAWindowFromItsCaptionAndBorder) {
    TWindowSpy& spy = Spy();
    spy.Handler = [](const TMessage& M) -> std::optional<intptr_t> {
        if (M.Msg == MsgNcHitTest) {
            const int32_t x = PointParamX(M.LParam), y = PointParamY(M.LParam);
            const TIntRect r = GetWindowRect(M.Window);
            if (x >= r.Right - 4) return HtRight;
            return y < r.Top + 10 ? HtCaption : HtClient;
        }
        if (M.Msg == MsgGetMinMaxInfo) reinterpret_cast<TMinMaxInfo*>(M.LParam)->MinTrackSize = {80, 20};
        if (M.Msg == MsgWindowPosChanging) {
            auto* p = reinterpret_cast<TWindowPos*>(M.LParam);
            p->Y = std::max(p->Y, 0);  // kept below the top of the screen
        }
        return std::nullopt;
    };
    const TWindowHandle w = Top(spy, {100, 100, 300, 200});
    Run();
    spy.Clear();
    InjectMouseMove(150, 105);
    InjectMouseButton(TMouseButton::Left, true);
    InjectMouseMove(180, 125);
    InjectMouseMove(200, -500);
    InjectMouseButton(TMouseButton::Left, false);
    Run();
    EXPECT_EQ(GetWindowRect(w), (TIntRect{150, 0, 350, 100}));
    EXPECT_EQ(spy.Sequence({MsgEnterSizeMove, MsgExitSizeMove}),
              (std::vector<uint32_t>{MsgEnterSizeMove, MsgExitSizeMove}));
    EXPECT_EQ(spy.Count(MsgNcLButtonUp), 0u);  // the system's own
    EXPECT_EQ(GetCapture(), 0u);
    // The right border, dragged far to the left: the width stops at the track limit.
    InjectMouseMove(348, 50);
    InjectMouseButton(TMouseButton::Left, true);
    InjectMouseMove(100, 50);
    InjectMouseButton(TMouseButton::Left, false);
    InjectMouseMove(100, 60);
    Run();
    EXPECT_EQ(GetWindowRect(w), (TIntRect{150, 0, 230, 100}));
    EXPECT_EQ(spy.Of(MsgSize).back().LParam, 80 | 100 << 16);
}

}  // namespace
