// Message-only windows and the per-thread message queue: posting, filtered peeking, dispatch,
// window procedures, and the loop with its idle hook.
#include "platform/Messages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

using namespace platform;

namespace {

// Records what reaches it, and can run an action per message.
struct TRecorder {
    // Message number and WParam in order of arrival; the window and LParam are not kept.
    std::vector<std::pair<uint32_t, uintptr_t>> Got;
    // Runs after the message has been recorded, so Got already includes it. It may post messages,
    // destroy the window or call another procedure.
    std::function<void(const TMessage&)> Action;
    intptr_t Result = 0;
    // Static, so that it fits a plain function pointer; the recorder comes back through the data
    // pointer that AsProc stored beside it.
    static intptr_t Proc(void* Self, const TMessage& M) {
        auto* r = static_cast<TRecorder*>(Self);
        r->Got.emplace_back(M.Msg, M.WParam);
        if (r->Action) r->Action(M);
        return r->Result;
    }
    // The result holds a bare pointer to this recorder, so the recorder must stay alive and in
    // place for as long as messages can reach it.
    TWindowProc AsProc() { return TWindowProc{this, Proc}; }
};

// Takes out everything queued for this thread without dispatching it. Zero for the window and for
// both range ends sets no filter. The queue belongs to the thread, not to the test, so leftovers
// would otherwise reach the next test.
void Drain() {
    TMessage m;
    while (PeekMessage(m, 0, 0, 0, true)) {}
}

class Messages : public ::testing::Test {
protected:
    void SetUp() override { Drain(); }
    void TearDown() override {
        // Tests may destroy their windows themselves: a second DestroyWindow just returns false.
        for (TWindowHandle w : Windows) DestroyWindow(w);
        Drain();
    }
    TWindowHandle Make(TRecorder& R, const char* Class = "TTestWindow") {
        const TWindowHandle w = CreateMessageWindow(Class, R.AsProc());
        Windows.push_back(w);
        return w;
    }
    std::vector<TWindowHandle> Windows;
};

TEST_F(Messages, WindowsHaveDistinctHandlesAndClassNames) {
    TRecorder a, b;
    const TWindowHandle wa = Make(a, "TTimerWindow"), wb = Make(b, "TOther");
    EXPECT_NE(wa, 0u);
    EXPECT_NE(wa, wb);
    EXPECT_TRUE(IsWindow(wa));
    EXPECT_EQ(WindowClassName(wa), "TTimerWindow");
    EXPECT_EQ(WindowClassName(wb), "TOther");
    // A window without a procedure is refused, and 0 is the handle that stands for none.
    EXPECT_EQ(CreateMessageWindow("TNoProc", TWindowProc{}), 0u);
    EXPECT_FALSE(IsWindow(0));
    EXPECT_EQ(WindowClassName(0), "");
}

TEST_F(Messages, PostedMessagesArriveInOrder) {
    TRecorder r;
    const TWindowHandle w = Make(r);
    // The types alternate between MsgUser and MsgUser + 1, so delivery grouped by type would show
    // up as a wrong order.
    for (uintptr_t i = 0; i < 5; ++i) EXPECT_TRUE(PostMessage(w, MsgUser + uint32_t(i % 2), i, 0));
    EXPECT_EQ(QueuedMessageCount(), 5u);
    const TLoopResult res = ProcessMessages();
    EXPECT_FALSE(res.Quit);
    EXPECT_EQ(res.Dispatched, 5);
    ASSERT_EQ(r.Got.size(), 5u);
    for (uintptr_t i = 0; i < 5; ++i) EXPECT_EQ(r.Got[i], std::make_pair(MsgUser + uint32_t(i % 2), i));
}

struct TFilterCase {
    int Window;  // 0 any, 1 first, 2 second
    // Both ends are included; 0 and 0 admit every type.
    uint32_t First, Last;
    std::vector<uintptr_t> Removed;  // WParams taken out, in order
};

// WithParamInterface adds the parameter without a second ::testing::Test base, which TestWithParam
// would bring in beside the one from Messages.
class MessageFilter : public Messages, public ::testing::WithParamInterface<TFilterCase> {};

// Queue: (w1, User, 0), (w2, User+1, 1), (w1, User+2, 2), (w2, User, 3).
TEST_P(MessageFilter, RemovesMatchingOnlyInOrder) {
    const TFilterCase c = GetParam();
    TRecorder a, b;
    const TWindowHandle w1 = Make(a), w2 = Make(b);
    PostMessage(w1, MsgUser, 0, 0);
    PostMessage(w2, MsgUser + 1, 1, 0);
    PostMessage(w1, MsgUser + 2, 2, 0);
    PostMessage(w2, MsgUser, 3, 0);
    const TWindowHandle filter = c.Window == 0 ? 0 : c.Window == 1 ? w1 : w2;
    std::vector<uintptr_t> removed;
    TMessage m;
    while (PeekMessage(m, filter, c.First, c.Last, true)) removed.push_back(m.WParam);
    EXPECT_EQ(removed, c.Removed);
    // What the filter passed over must still be queued.
    EXPECT_EQ(QueuedMessageCount(), 4 - removed.size());
}

// For window 2 with only MsgUser, the second window holds MsgUser + 1 (WParam 1) and MsgUser
// (WParam 3), so {3} comes out. In the last case the first window holds MsgUser and MsgUser + 2,
// and nothing matches MsgUser + 1.
INSTANTIATE_TEST_SUITE_P(Filters, MessageFilter,
                         ::testing::Values(TFilterCase{0, 0, 0, {0, 1, 2, 3}}, TFilterCase{1, 0, 0, {0, 2}},
                                           TFilterCase{2, 0, 0, {1, 3}}, TFilterCase{0, MsgUser, MsgUser, {0, 3}},
                                           TFilterCase{0, MsgUser + 1, MsgUser + 2, {1, 2}},
                                           TFilterCase{2, MsgUser, MsgUser, {3}},
                                           TFilterCase{1, MsgUser + 1, MsgUser + 1, {}}));

TEST_F(Messages, PeekWithoutRemoveLeavesTheMessage) {
    TRecorder r;
    const TWindowHandle w = Make(r);
    // The negative LParam checks that the sign survives the queue.
    PostMessage(w, MsgUser, 42, -7);
    TMessage m;
    ASSERT_TRUE(PeekMessage(m, w, 0, 0, false));
    EXPECT_EQ(m.Window, w);
    EXPECT_EQ(m.WParam, 42u);
    EXPECT_EQ(m.LParam, -7);
    EXPECT_EQ(QueuedMessageCount(), 1u);
}

TEST_F(Messages, QuitMatchesEveryFilterAndEndsTheLoop) {
    TRecorder r;
    const TWindowHandle w = Make(r);
    PostMessage(w, MsgUser, 1, 0);
    PostQuitMessage(9);
    PostMessage(w, MsgUser, 2, 0);
    TMessage m;
    ASSERT_TRUE(PeekMessage(m, w, MsgUser + 5, MsgUser + 6, false));  // nothing else would match
    EXPECT_EQ(m.Msg, MsgQuit);
    // Peeking neither removed the quit nor moved it forward: message 1, posted earlier, is still
    // dispatched first. The quit itself is not counted in Dispatched.
    const TLoopResult res = ProcessMessages();
    EXPECT_TRUE(res.Quit);
    EXPECT_EQ(res.ExitCode, 9);
    EXPECT_EQ(res.Dispatched, 1);
    EXPECT_EQ(QueuedMessageCount(), 1u);  // the message after the quit waits for the next loop
}

TEST_F(Messages, DispatchCallsTheProcedureAndReturnsItsResult) {
    TRecorder r;
    r.Result = 77;
    const TWindowHandle w = Make(r);
    // Dispatching and sending both run the procedure at once on this thread and hand back its
    // result, here the recorder's 77.
    EXPECT_EQ(DispatchMessage(TMessage{w, MsgUser, 5, 0}), 77);
    EXPECT_EQ(SendMessage(w, MsgUser + 1, 6, 0), 77);
    ASSERT_EQ(r.Got.size(), 2u);
    // With no window there is no procedure to call, so the result is 0 and the recorder sees
    // nothing.
    EXPECT_EQ(DispatchMessage(TMessage{0, MsgUser, 0, 0}), 0);
    EXPECT_EQ(DefWindowProc(TMessage{w, MsgUser, 0, 0}), 0);
}

// A subclass installs itself, passes messages on to the old procedure, and puts it back.
TEST_F(Messages, ReplacedProcedureChainsToThePrevious) {
    TRecorder base, sub;
    const TWindowHandle w = Make(base);
    TWindowProc old;
    // Captured by reference because old only gets its value on the next line; no message may reach
    // sub before that.
    sub.Action = [&old](const TMessage& M) { old.Code(old.Data, M); };
    old = SetWindowProc(w, sub.AsProc());
    EXPECT_EQ(old, base.AsProc());
    EXPECT_EQ(WindowProcOf(w), sub.AsProc());
    SendMessage(w, MsgUser, 1, 0);
    EXPECT_EQ(sub.Got.size(), 1u);
    EXPECT_EQ(base.Got.size(), 1u);
    // Each successful SetWindowProc returns the procedure it replaced, which is how a subclass can
    // tell that it was still the one installed.
    EXPECT_EQ(SetWindowProc(w, old), sub.AsProc());
    SendMessage(w, MsgUser, 2, 0);
    EXPECT_EQ(sub.Got.size(), 1u);
    EXPECT_EQ(base.Got.size(), 2u);
    EXPECT_FALSE(bool(SetWindowProc(w, TWindowProc{})));  // an empty procedure is refused
    EXPECT_EQ(WindowProcOf(w), base.AsProc());
}

TEST_F(Messages, DestroyedWindowLosesItsMessagesAndRefusesPosts) {
    TRecorder a, b;
    const TWindowHandle wa = Make(a), wb = Make(b);
    PostMessage(wa, MsgUser, 1, 0);
    PostMessage(wb, MsgUser, 2, 0);
    PostMessage(wa, MsgUser, 3, 0);
    EXPECT_TRUE(DestroyWindow(wa));
    EXPECT_FALSE(DestroyWindow(wa));
    EXPECT_FALSE(IsWindow(wa));
    EXPECT_FALSE(PostMessage(wa, MsgUser, 4, 0));
    // Two of the three posted messages went with their window, and the refused post added nothing,
    // which leaves the one for wb.
    EXPECT_EQ(QueuedMessageCount(), 1u);
    ProcessMessages();
    EXPECT_TRUE(a.Got.empty());
    EXPECT_EQ(b.Got.size(), 1u);
    EXPECT_EQ(DispatchMessage(TMessage{wa, MsgUser, 0, 0}), 0);
}

TEST_F(Messages, HandlerMayDestroyItsWindowAndPostMore) {
    TRecorder r;
    const TWindowHandle w = Make(r);
    // The first message posts the second, and the second destroys the window from inside its own
    // procedure. The lambda belongs to the recorder, not to the window, so it outlives that call.
    r.Action = [w](const TMessage& M) {
        if (M.WParam == 1) PostMessage(w, MsgUser, 2, 0);
        if (M.WParam == 2) DestroyWindow(w);
    };
    PostMessage(w, MsgUser, 1, 0);
    // One call handles both, because messages posted during dispatch are picked up before it
    // returns.
    const TLoopResult res = ProcessMessages();
    EXPECT_EQ(res.Dispatched, 2);
    EXPECT_FALSE(IsWindow(w));
}

TEST_F(Messages, LoopIdlesWhenEmptyAndEndsOnQuit) {
    TRecorder r;
    const TWindowHandle w = Make(r);
    int idles = 0;
    // Each idle pass posts one message; the third ends the loop.
    const auto idle = [&] {
        ++idles;
        if (idles < 3) PostMessage(w, MsgUser, uintptr_t(idles), 0);
        else PostQuitMessage(4);
    };
    PostMessage(w, MsgUser, 0, 0);
    const TLoopResult res = RunMessageLoop(idle);
    EXPECT_TRUE(res.Quit);
    EXPECT_EQ(res.ExitCode, 4);
    EXPECT_EQ(idles, 3);
    // Message 0 is queued beforehand, and idle passes 1 and 2 post one each, which makes three;
    // the third pass posts only the quit.
    EXPECT_EQ(res.Dispatched, 3);
}

TEST_F(Messages, LoopWithTimeoutEndsWhenNothingComes) {
    // An empty idle hook is allowed, and a timeout of 0 ends the loop as soon as the queue is
    // found empty.
    const TLoopResult res = RunMessageLoop({}, 0);
    EXPECT_TRUE(res.TimedOut);
    EXPECT_FALSE(res.Quit);
    EXPECT_FALSE(WaitMessage(0));
}

// Posts from another thread reach this thread's queue in order; the loop waits for them.
TEST_F(Messages, PostsFromAnotherThreadArriveInOrder) {
    TRecorder r;
    const TWindowHandle w = Make(r);
    constexpr uintptr_t count = 200;
    r.Action = [](const TMessage& M) {
        // Posted from the handler, so on the receiving thread: the quit lands in the queue of the
        // loop that must end, behind all 200 messages.
        if (M.WParam == count - 1) PostQuitMessage(0);
    };
    std::thread poster([w] {
        for (uintptr_t i = 0; i < count; ++i) PostMessage(w, MsgUser, i, 0);
    });
    // The timeout keeps a lost message from blocking the test for good; the loop then ends without
    // Quit and the check below fails.
    const TLoopResult res = RunMessageLoop({}, 10000);
    // Joined before the first ASSERT, which may return early: destroying a thread that is still
    // joinable ends the program.
    poster.join();
    ASSERT_TRUE(res.Quit);
    ASSERT_EQ(r.Got.size(), count);
    for (uintptr_t i = 0; i < count; ++i) EXPECT_EQ(r.Got[i].second, i);
}

// Another thread has its own queue: it sees none of ours and cannot dispatch or send to our windows.
TEST_F(Messages, OtherThreadsCannotReachThisThreadsWindows) {
    TRecorder r;
    const TWindowHandle w = Make(r);
    PostMessage(w, MsgUser, 1, 0);
    // The starting values differ from the expected ones, so a variable the thread never wrote
    // would fail the checks.
    bool peeked = true;
    intptr_t sent = -1, dispatched = -1;
    std::thread other([&] {
        TMessage m;
        peeked = PeekMessage(m, 0, 0, 0, false);
        sent = SendMessage(w, MsgUser, 2, 0);
        dispatched = DispatchMessage(TMessage{w, MsgUser, 3, 0});
    });
    other.join();
    EXPECT_FALSE(peeked);
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(dispatched, 0);
    EXPECT_TRUE(r.Got.empty());
    // The original message is still waiting, so nothing the other thread tried took it or added
    // another.
    EXPECT_EQ(QueuedMessageCount(), 1u);
}

}  // namespace
