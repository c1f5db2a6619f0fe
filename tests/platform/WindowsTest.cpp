// The window tree: creation and destruction with their messages, handles that went, z-order,
// positions and the position messages, the client area, re-parenting, showing, enabling,
// subclassing, and windows of no size and of enormous size.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "WindowTestSupport.h"

using namespace wintest;

namespace {

using Windows = WindowSystemTest;

TEST_F(Windows, CreationSendsItsMessagesInOrderAndShowsAVisibleWindow) {
    TWindowSpy& spy = Spy();
    const TWindowHandle w = Top(spy, {10, 20, 110, 70});
    ASSERT_NE(w, 0u);
    EXPECT_EQ(spy.Sequence({MsgNcCreate, MsgNcCalcSize, MsgCreate, MsgSize, MsgMove, MsgShowWindow}),
              (std::vector<uint32_t>{MsgNcCreate, MsgNcCalcSize, MsgCreate, MsgSize, MsgMove, MsgShowWindow}));
    EXPECT_EQ(spy.Of(MsgSize).front().LParam, 100 | 50 << 16);
    EXPECT_EQ(spy.Of(MsgMove).front().LParam, MakePointParam(10, 20));
    EXPECT_TRUE(IsWindowVisible(w));
    EXPECT_EQ(GetActiveWindow(), w);
    EXPECT_EQ(GetWindowRect(w), (TIntRect{10, 20, 110, 70}));
    EXPECT_EQ(WindowClassName(w), "TTestTop");
    EXPECT_EQ(LiveWindowCount(), 1u);
}

TEST_F(Windows, AProcedureRefusingCreationLeavesNoWindow) {
    for (const uint32_t refuse : {MsgNcCreate, MsgCreate}) {
        TWindowSpy& spy = Spy();
        spy.Handler = [refuse](const TMessage& M) -> std::optional<intptr_t> {
            if (M.Msg == refuse) return refuse == MsgNcCreate ? 0 : -1;
            return std::nullopt;
        };
        EXPECT_EQ(Top(spy, {0, 0, 10, 10}), 0u) << refuse;
        EXPECT_EQ(spy.Sequence({MsgDestroy, MsgNcDestroy}), (std::vector<uint32_t>{MsgDestroy, MsgNcDestroy}));
        EXPECT_EQ(LiveWindowCount(), 0u);
    }
    TWindowSpy& orphan = Spy();
    EXPECT_EQ(Child(orphan, 0x7FFFFFFF, {0, 0, 5, 5}), 0u);  // a child needs a parent
}

// The window first, then each child's whole subtree (top of the z-order first); the final message
// of each only after its children went.
TEST_F(Windows, DestructionNotifiesTheWindowThenTakesDownChildrenFirst) {
    std::vector<std::pair<char, uint32_t>> order;
    TWindowSpy &p = Spy(), &a = Spy(), &b = Spy(), &g = Spy();
    const auto track = [&order](char Name) {
        return [&order, Name](const TMessage& M) -> std::optional<intptr_t> {
            if (M.Msg == MsgDestroy || M.Msg == MsgNcDestroy) order.emplace_back(Name, M.Msg);
            return std::nullopt;
        };
    };
    p.Handler = track('p'), a.Handler = track('a'), b.Handler = track('b'), g.Handler = track('g');
    const TWindowHandle wp = Top(p, {0, 0, 100, 100});
    const TWindowHandle wb = Child(b, wp, {0, 0, 10, 10});
    const TWindowHandle wa = Child(a, wp, {0, 0, 10, 10});  // above b
    const TWindowHandle wg = Child(g, wa, {0, 0, 5, 5});
    EXPECT_TRUE(DestroyWindow(wp));
    const std::vector<std::pair<char, uint32_t>> expected{{'p', MsgDestroy},   {'a', MsgDestroy},   {'g', MsgDestroy},
                                                          {'g', MsgNcDestroy}, {'a', MsgNcDestroy}, {'b', MsgDestroy},
                                                          {'b', MsgNcDestroy}, {'p', MsgNcDestroy}};
    EXPECT_EQ(order, expected);
    for (TWindowHandle h : {wp, wa, wb, wg}) EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(DestroyWindow(wp));
    EXPECT_EQ(LiveWindowCount(), 0u);
}

// Handles that went: every call answers 0 and nothing reaches the old procedure.
TEST_F(Windows, MessagesToAFreedHandleAreIgnored) {
    TWindowSpy& spy = Spy();
    const TWindowHandle w = Top(spy, {0, 0, 50, 50});
    PostMessage(w, MsgUser, 1, 0);
    DestroyWindow(w);
    spy.Clear();
    EXPECT_EQ(SendMessage(w, MsgUser, 0, 0), 0);
    EXPECT_FALSE(PostMessage(w, MsgUser, 0, 0));
    EXPECT_EQ(DispatchMessage(TMessage{w, MsgPaint, 0, 0}), 0);
    EXPECT_FALSE(InvalidateRect(w, nullptr, true));
    EXPECT_FALSE(SetWindowPos(w, 0, 1, 1, 1, 1, 0));
    EXPECT_FALSE(ShowWindow(w, SwShow));
    EXPECT_EQ(GetDC(w), nullptr);
    EXPECT_EQ(SetCapture(w), 0u);
    EXPECT_EQ(SetFocus(w), 0u);
    EXPECT_EQ(GetWindowRect(w), TIntRect{});
    EXPECT_EQ(QueuedMessageCount(), 0u);  // the posted message went with the window
    Run();
    EXPECT_TRUE(spy.Log.empty());
}

// A window destroying itself, its parent or a sibling from inside its own destruction messages.
TEST_F(Windows, DestructionInsideDestructionMessagesIsHarmless) {
    TWindowSpy &p = Spy(), &a = Spy(), &b = Spy();
    TWindowHandle wp = 0, wa = 0, wb = 0;
    a.Handler = [&](const TMessage& M) -> std::optional<intptr_t> {
        if (M.Msg == MsgDestroy) {
            EXPECT_FALSE(DestroyWindow(wa));  // already going
            EXPECT_FALSE(DestroyWindow(wp));
            EXPECT_FALSE(DestroyWindow(wb));  // a sibling: going with the parent, in its turn
            EXPECT_TRUE(IsWindow(wb));
            EXPECT_TRUE(IsBeingDestroyed(wb));
            EXPECT_EQ(SendMessage(wb, MsgUser, 0, 0), 5);  // sends still reach it meanwhile
            EXPECT_FALSE(PostMessage(wb, MsgUser, 0, 0));
        }
        return std::nullopt;
    };
    b.Handler = [](const TMessage& M) -> std::optional<intptr_t> {
        if (M.Msg == MsgUser) return 5;
        return std::nullopt;
    };
    wp = Top(p, {0, 0, 100, 100});
    wb = Child(b, wp, {0, 0, 10, 10});
    wa = Child(a, wp, {0, 0, 10, 10});
    EXPECT_TRUE(DestroyWindow(wp));
    EXPECT_EQ(b.Count(MsgNcDestroy), 1u);
    EXPECT_EQ(LiveWindowCount(), 0u);
}

struct TZCase {
    const char* Name;
    int Move;                // index of the child moved (children made 0, 1, 2: 2 on top)
    int After;               // -1 top, -2 bottom, else the index it goes below
    std::vector<int> Order;  // top first
};

class ZOrder : public WindowSystemTest, public ::testing::WithParamInterface<TZCase> {};

TEST_P(ZOrder, SetWindowPosReordersSiblings) {
    const TZCase c = GetParam();
    TWindowSpy& p = Spy();
    TWindowSpy* s[3];
    for (auto*& e : s) e = &Spy();
    const TWindowHandle wp = Top(p, {0, 0, 100, 100});
    TWindowHandle w[3];
    for (int i = 0; i < 3; ++i) w[i] = Child(*s[i], wp, {i * 10, 0, i * 10 + 20, 20});
    EXPECT_EQ(ChildWindows(wp), (std::vector<TWindowHandle>{w[2], w[1], w[0]}));
    const TWindowHandle after = c.After == -1 ? InsertTop : c.After == -2 ? InsertBottom : w[c.After];
    EXPECT_TRUE(SetWindowPos(w[c.Move], after, 0, 0, 0, 0, SwpNoMove | SwpNoSize));
    std::vector<TWindowHandle> expected;
    for (int i : c.Order) expected.push_back(w[i]);
    EXPECT_EQ(ChildWindows(wp), expected) << c.Name;
}

INSTANTIATE_TEST_SUITE_P(Cases, ZOrder,
                         ::testing::Values(TZCase{"bottom to top", 0, -1, {0, 2, 1}},
                                           TZCase{"top to bottom", 2, -2, {1, 0, 2}},
                                           TZCase{"below a sibling", 2, 0, {1, 0, 2}},
                                           TZCase{"below itself is no change", 1, 2, {2, 1, 0}}));

TEST_F(Windows, StayOnTopWindowsStayAboveTheOthers) {
    TWindowSpy &a = Spy(), &b = Spy(), &t = Spy();
    const TWindowHandle wa = Top(a, {0, 0, 10, 10});
    const TWindowHandle wt = Top(t, {0, 0, 10, 10}, WsPopup | WsVisible, WsExTopMost);
    const TWindowHandle wb = Top(b, {0, 0, 10, 10});
    EXPECT_EQ(ChildWindows(0), (std::vector<TWindowHandle>{wt, wb, wa}));
    SetWindowPos(wa, InsertTop, 0, 0, 0, 0, SwpNoMove | SwpNoSize);
    EXPECT_EQ(ChildWindows(0), (std::vector<TWindowHandle>{wt, wa, wb}));
    SetWindowPos(wb, InsertTopMost, 0, 0, 0, 0, SwpNoMove | SwpNoSize);
    EXPECT_EQ(ChildWindows(0), (std::vector<TWindowHandle>{wb, wt, wa}));
    EXPECT_TRUE(GetWindowExStyle(wb) & WsExTopMost);
    SetWindowPos(wt, InsertNoTopMost, 0, 0, 0, 0, SwpNoMove | SwpNoSize);
    EXPECT_EQ(ChildWindows(0), (std::vector<TWindowHandle>{wb, wt, wa}));
    EXPECT_FALSE(GetWindowExStyle(wt) & WsExTopMost);
    SetWindowPos(wa, InsertTop, 0, 0, 0, 0, SwpNoMove | SwpNoSize);  // not above the stay-on-top one
    EXPECT_EQ(ChildWindows(0), (std::vector<TWindowHandle>{wb, wa, wt}));
}

struct TPosCase {
    const char* Name;
    uint32_t Flags;
    TIntRect Expected;    // from (10, 10, 60, 40), asked for (20, 30) 100 x 80
    size_t Moves, Sizes;  // MsgMove, MsgSize sent by the default handling of the changed message
};

class Positions : public WindowSystemTest, public ::testing::WithParamInterface<TPosCase> {};

TEST_P(Positions, FlagsDecideWhatChangesAndWhatIsTold) {
    const TPosCase c = GetParam();
    TWindowSpy& spy = Spy();
    const TWindowHandle w = Top(spy, {10, 10, 60, 40});
    spy.Clear();
    EXPECT_TRUE(SetWindowPos(w, 0, 20, 30, 100, 80, c.Flags | SwpNoZOrder));
    EXPECT_EQ(GetWindowRect(w), c.Expected) << c.Name;
    EXPECT_EQ(spy.Count(MsgWindowPosChanging), (c.Flags & SwpNoSendChanging) ? 0u : 1u) << c.Name;
    EXPECT_EQ(spy.Count(MsgWindowPosChanged), 1u) << c.Name;
    EXPECT_EQ(spy.Count(MsgMove), c.Moves) << c.Name;
    EXPECT_EQ(spy.Count(MsgSize), c.Sizes) << c.Name;
}

INSTANTIATE_TEST_SUITE_P(Cases, Positions,
                         ::testing::Values(TPosCase{"move and size", 0, {20, 30, 120, 110}, 1, 1},
                                           TPosCase{"no size", SwpNoSize, {20, 30, 70, 60}, 1, 0},
                                           TPosCase{"no move", SwpNoMove, {10, 10, 110, 90}, 0, 1},
                                           TPosCase{"neither", SwpNoMove | SwpNoSize, {10, 10, 60, 40}, 0, 0},
                                           TPosCase{
                                               "no changing message", SwpNoSendChanging, {20, 30, 120, 110}, 1, 1}));

// The position-changing message may change where the window goes (a form keeping itself on
// screen does that).
TEST_F(Windows, ThePositionChangingHandlerDecidesThePosition) {
    TWindowSpy& spy = Spy();
    spy.Handler = [](const TMessage& M) -> std::optional<intptr_t> {
        if (M.Msg == MsgWindowPosChanging) {
            auto* p = reinterpret_cast<TWindowPos*>(M.LParam);
            p->X = std::max(p->X, 0);
            p->Width = std::min(p->Width, 300);
        }
        return std::nullopt;
    };
    const TWindowHandle w = Top(spy, {0, 0, 50, 50});
    SetWindowPos(w, 0, -40, 5, 1000, 60, SwpNoZOrder);
    EXPECT_EQ(GetWindowRect(w), (TIntRect{0, 5, 300, 65}));
}

// A frame of 3 pixels and a caption of 10: the client area is what the window procedure leaves.
TEST_F(Windows, TheNonClientSizeMessageMakesTheClientArea) {
    TWindowSpy& spy = Spy();
    spy.Handler = [](const TMessage& M) -> std::optional<intptr_t> {
        if (M.Msg == MsgNcCalcSize) {
            auto* r = reinterpret_cast<TIntRect*>(M.LParam);
            r->Left += 3, r->Top += 13, r->Right -= 3, r->Bottom -= 3;
            return 0;
        }
        return std::nullopt;
    };
    const TWindowHandle w = Top(spy, {100, 100, 200, 150});
    EXPECT_EQ(GetClientRect(w), (TIntRect{0, 0, 94, 34}));
    EXPECT_EQ(ClientToScreen(w, {0, 0}), (TIntPoint{103, 113}));
    EXPECT_EQ(ScreenToClient(w, {103, 113}), (TIntPoint{0, 0}));
    TWindowSpy& c = Spy();
    const TWindowHandle child = Child(c, w, {5, 6, 25, 26});
    EXPECT_EQ(GetWindowRect(child), (TIntRect{108, 119, 128, 139}));
    EXPECT_EQ(MapWindowPoint(child, w, {1, 1}), (TIntPoint{6, 7}));
    SetWindowPos(w, 0, 0, 0, 60, 40, SwpNoZOrder | SwpNoMove);
    EXPECT_EQ(GetClientRect(w), (TIntRect{0, 0, 54, 24}));
    // Asked for less than its frame, the client area is empty, never negative.
    SetWindowPos(w, 0, 0, 0, 4, 4, SwpNoZOrder | SwpNoMove);
    EXPECT_TRUE(GetClientRect(w).Empty());
}

// The host's window made elsewhere (here: by another window procedure, as another module would)
// takes our window as a child; the window keeps its numbers in the new parent's coordinates.
TEST_F(Windows, ReParentingMovesAWindowIntoAnotherTree) {
    TWindowSpy &host = Spy(), &editor = Spy(), &other = Spy();
    const TWindowHandle h = Top(host, {200, 100, 600, 400});
    const TWindowHandle e = Top(editor, {10, 20, 110, 70});
    EXPECT_EQ(SetParent(e, h), 0u);
    EXPECT_EQ(GetParent(e), h);
    EXPECT_TRUE(GetWindowStyle(e) & WsChild);
    EXPECT_EQ(GetWindowRect(e), (TIntRect{210, 120, 310, 170}));
    EXPECT_EQ(ChildWindows(h), std::vector<TWindowHandle>{e});
    EXPECT_EQ(ChildWindows(0), std::vector<TWindowHandle>{h});
    EXPECT_TRUE(IsChild(h, e));
    EXPECT_EQ(GetTopLevel(e), h);
    // No cycles, no strangers.
    EXPECT_EQ(SetParent(h, e), 0u);
    EXPECT_EQ(SetParent(e, e), 0u);
    EXPECT_EQ(SetParent(e, 0x7FFFFFFF), 0u);
    EXPECT_EQ(GetParent(e), h);
    // Back to the top level.
    EXPECT_EQ(SetParent(e, 0), h);
    EXPECT_FALSE(GetWindowStyle(e) & WsChild);
    EXPECT_EQ(GetWindowRect(e), (TIntRect{10, 20, 110, 70}));
    // Destroying the old parent leaves it alone now.
    DestroyWindow(h);
    EXPECT_TRUE(IsWindow(e));
    (void)other;
}

TEST_F(Windows, VisibilityFollowsTheAncestorsAndShowWindowTellsTheWindow) {
    TWindowSpy &p = Spy(), &c = Spy();
    const TWindowHandle wp = Top(p, {0, 0, 100, 100}, WsPopup);
    const TWindowHandle wc = Child(c, wp, {0, 0, 10, 10});
    EXPECT_FALSE(IsWindowVisible(wc));  // its own flag is set, its parent's is not
    EXPECT_TRUE(GetWindowStyle(wc) & WsVisible);
    EXPECT_FALSE(ShowWindow(wp, SwShowNA));
    EXPECT_TRUE(IsWindowVisible(wc));
    EXPECT_EQ(p.Of(MsgShowWindow).back().WParam, 1u);
    EXPECT_TRUE(ShowWindow(wp, SwHide));
    EXPECT_EQ(p.Of(MsgShowWindow).back().WParam, 0u);
    EXPECT_FALSE(IsWindowVisible(wc));
    EXPECT_FALSE(ShowWindow(wp, SwHide));  // hidden already: nothing
    EXPECT_EQ(p.Count(MsgShowWindow), 2u);
}

TEST_F(Windows, MaximisingFillsTheWorkAreaAndRestoringComesBack) {
    TWindowSpy& spy = Spy();
    const TWindowHandle w = Top(spy, {50, 60, 150, 160});
    ShowWindow(w, SwShowMaximized);
    EXPECT_TRUE(IsZoomed(w));
    EXPECT_EQ(GetWindowRect(w), (TIntRect{0, 0, 1920, 1080 - TaskBarHeight}));
    EXPECT_EQ(spy.Of(MsgSize).back().WParam, SizeMaximized);
    ShowWindow(w, SwRestore);
    EXPECT_FALSE(IsZoomed(w));
    EXPECT_EQ(GetWindowRect(w), (TIntRect{50, 60, 150, 160}));
    ShowWindow(w, SwMinimize);
    EXPECT_TRUE(IsIconic(w));
    EXPECT_EQ(GetRestoredBounds(w), (TIntRect{50, 60, 150, 160}));
    EXPECT_NE(GetActiveWindow(), w);
    EXPECT_EQ(WindowFromPoint(60, 70), 0u);  // a minimised window is not on the screen
    ShowWindow(w, SwRestore);
    EXPECT_FALSE(IsIconic(w));
}

TEST_F(Windows, EnablingTellsTheWindowAndTakesFocusAndCaptureAway) {
    TWindowSpy& spy = Spy();
    const TWindowHandle w = Top(spy, {0, 0, 50, 50});
    SetFocus(w);
    SetCapture(w);
    EXPECT_FALSE(EnableWindow(w, false));
    EXPECT_FALSE(IsWindowEnabled(w));
    EXPECT_EQ(GetFocus(), 0u);
    EXPECT_EQ(GetCapture(), 0u);
    EXPECT_EQ(spy.Of(MsgEnable).back().WParam, 0u);
    EXPECT_EQ(SetFocus(w), 0u);  // refused while disabled
    EXPECT_TRUE(EnableWindow(w, true));
    EXPECT_TRUE(EnableWindow(w, true) == false);
    EXPECT_EQ(spy.Count(MsgEnable), 2u);
}

// A subclass replaces the procedure while a message is being handled, and removes itself from
// inside its own call: the running call finishes, the next message goes to the new procedure.
TEST_F(Windows, ProceduresReplacedDuringDispatchTakeEffectForTheNextMessage) {
    TWindowSpy &base = Spy(), &sub = Spy();
    const TWindowHandle w = Top(base, {0, 0, 20, 20});
    TWindowProc old;
    sub.Handler = [&](const TMessage& M) -> std::optional<intptr_t> {
        if (M.Msg == MsgUser + 1) {
            EXPECT_EQ(SetWindowProc(w, old), sub.AsProc());  // removes itself mid-call
            return CallWindowProc(old, M);
        }
        return CallWindowProc(old, M);
    };
    base.Handler = [&](const TMessage& M) -> std::optional<intptr_t> {
        if (M.Msg == MsgUser) old = SetWindowProc(w, sub.AsProc());
        return 7;
    };
    PostMessage(w, MsgUser, 0, 0);
    PostMessage(w, MsgUser + 1, 0, 0);
    PostMessage(w, MsgUser + 2, 0, 0);
    base.Clear();
    Run();
    EXPECT_EQ(base.Sequence({MsgUser, MsgUser + 1, MsgUser + 2}),
              (std::vector<uint32_t>{MsgUser, MsgUser + 1, MsgUser + 2}));
    EXPECT_EQ(sub.Sequence({MsgUser, MsgUser + 1, MsgUser + 2}), std::vector<uint32_t>{MsgUser + 1});
    EXPECT_EQ(WindowProcOf(w), base.AsProc());
}

// Hooks watching every message of the thread; one removes another and itself while running.
TEST_F(Windows, HooksRemovedWhileTheyRunAreSafe) {
    TWindowSpy& spy = Spy();
    const TWindowHandle w = Top(spy, {0, 0, 20, 20});
    struct THooks {
        THookHandle First = 0, Second = 0;
        int FirstCalls = 0, SecondCalls = 0;
    } h;
    h.First = SetWindowsHook(THookKind::CallWndProc, THook{&h, [](void* D, const TMessage& M) {
                                                               auto* s = static_cast<THooks*>(D);
                                                               if (M.Msg != MsgUser) return false;
                                                               ++s->FirstCalls;
                                                               UnhookWindowsHook(s->Second);
                                                               UnhookWindowsHook(s->First);
                                                               return false;
                                                           }});
    h.Second = SetWindowsHook(THookKind::CallWndProc, THook{&h, [](void* D, const TMessage& M) {
                                                                if (M.Msg == MsgUser)
                                                                    ++static_cast<THooks*>(D)->SecondCalls;
                                                                return false;
                                                            }});
    EXPECT_EQ(SetWindowsHook(THookKind::Mouse, THook{}), 0u);
    SendMessage(w, MsgUser, 0, 0);
    SendMessage(w, MsgUser, 0, 0);
    EXPECT_EQ(h.FirstCalls, 1);
    EXPECT_EQ(h.SecondCalls, 0);  // removed before its turn
    EXPECT_FALSE(UnhookWindowsHook(h.First));
    EXPECT_EQ(spy.Count(MsgUser), 2u);
}

// No size at all, and a size no surface could hold: both live, paint only what can be seen and
// cost no more memory than the desktop.
TEST_F(Windows, WindowsOfNoSizeAndOfEnormousSizeStayCheap) {
    TWindowSpy &none = Spy(), &huge = Spy();
    huge.Fill = 0x00FF00;
    const TWindowHandle w0 = Top(none, {100, 100, 100, 100});
    const TWindowHandle w1 = Top(huge, {-50000, -50000, 50000, 50000});
    ASSERT_NE(w0, 0u);
    ASSERT_NE(w1, 0u);
    Run();
    EXPECT_EQ(none.Count(MsgPaint), 0u);
    ASSERT_EQ(huge.Painted.size(), 1u);
    EXPECT_EQ(huge.Painted[0], (TIntRect{50000, 50000, 51920, 51080}));  // the desktop part only
    EXPECT_LE(SurfaceBytes(), int64_t(1920) * 1080 * 4);
    EXPECT_EQ(ScreenAt(0, 0), 0x00FF00u);
    EXPECT_EQ(ScreenAt(1919, 1079), 0x00FF00u);
    // Moved along, it paints what newly comes on the desktop, nothing more.
    huge.Clear();
    SetWindowPos(w1, 0, -50100, -50000, 0, 0, SwpNoSize | SwpNoZOrder);
    Run();
    ASSERT_EQ(huge.Painted.size(), 1u);
    EXPECT_EQ(huge.Painted[0], (TIntRect{51920, 50000, 52020, 51080}));
    // Beyond the limit, sizes are cut; far positions are clamped, sums never overflow.
    SetWindowPos(w1, 0, INT32_MAX, INT32_MIN, INT32_MAX, INT32_MAX, SwpNoZOrder);
    const TIntRect r = GetWindowRect(w1);
    EXPECT_EQ(r.Right - r.Left, MaxWindowExtent);
    EXPECT_EQ(r.Left, MaxWindowCoordinate);
    Run();
    EXPECT_EQ(SurfaceBytes(), 0);  // nothing of it is on the desktop
    InvalidateRect(w0, nullptr, true);
    EXPECT_EQ(SendMessage(w0, MsgNcHitTest, 0, MakePointParam(100, 100)), HtNowhere);
}

// Another thread posts (the timer threads do) while this one makes, moves, paints and destroys
// windows; every post either arrives or is refused for a window that went.
TEST_F(Windows, PostsFromAnotherThreadMeetWindowsThatChange) {
    TWindowSpy& spy = Spy();
    spy.Fill = 0x808080;
    std::atomic<TWindowHandle> target{0};
    std::atomic<bool> stop{false};
    std::atomic<int> accepted{0};
    // A bounded number of posts, so the queue runs dry however slowly this thread goes.
    std::thread poster([&] {
        for (int n = 0; n < 20000 && !stop.load(); ++n) {
            if (const TWindowHandle w = target.load(); w && PostMessage(w, MsgUser, 0, 0)) ++accepted;
            std::this_thread::yield();
        }
    });
    for (int round = 0; round < 50; ++round) {
        const TWindowHandle w = Top(spy, {round, round, round + 100, round + 80});
        target.store(w);
        for (int i = 0; i < 5; ++i) {
            SetWindowPos(w, 0, round + i, round, 0, 0, SwpNoSize | SwpNoZOrder);
            InvalidateRect(w, nullptr, true);
            Run();
        }
        target.store(0);
        DestroyWindow(w);
    }
    stop.store(true);
    poster.join();
    EXPECT_LE(int(spy.Count(MsgUser)), accepted.load());
    EXPECT_EQ(LiveWindowCount(), 0u);
}

}  // namespace
