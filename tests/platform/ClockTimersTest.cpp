// The clock in force and the test clock, timer-queue timers (the manual queue of the tests and the
// system's timer thread), the timer resolution requests, and the compositor's blank timing.
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/Screen.h"
#include "platform/Timers.h"
#include "platform/headless/TestHooks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using namespace platform;

namespace {

// ---- clocks ------------------------------------------------------------------------------------

TEST(Clock, TestClockMovesOnlyWhenTold) {
    // One thousand counts per second, starting at 5. Advance adds raw counts and AdvanceMs
    // converts through the frequency, so 5 + 10 + 3 gives 18.
    TTestClock c(1000, 5);
    EXPECT_EQ(c.CounterFrequency(), 1000);
    EXPECT_EQ(c.Counter(), 5);
    c.Advance(10);
    c.AdvanceMs(3);
    EXPECT_EQ(c.Counter(), 18);
    c.SetFrequency(0);
    c.AdvanceMs(100);  // unknown frequency: no time passes
    EXPECT_EQ(c.Counter(), 18);
}

TEST(Clock, ActiveClockIsTheSystemClockUnlessReplaced) {
    // Comparing addresses checks which object is in force, not merely that two clocks show the
    // same time.
    EXPECT_EQ(&ActiveClock(), &SystemClock());
    TTestClock c;
    {
        // The scope installs the clock for its lifetime, and its end puts the system clock back.
        // It is declared after c, so the clock outlives its use.
        TClockScope scope(c);
        EXPECT_EQ(&ActiveClock(), &c);
    }
    EXPECT_EQ(&ActiveClock(), &SystemClock());
}

TEST(Clock, SystemClockIsMonotonic) {
    const IClock& c = SystemClock();
    EXPECT_GT(c.CounterFrequency(), 0);
    int64_t last = c.Counter();
    for (int i = 0; i < 1000; ++i) {
        const int64_t now = c.Counter();
        // Two readings in quick succession may be equal, so only a step backward is a failure.
        ASSERT_GE(now, last);
        last = now;
    }
}

struct TMsCase {
    int64_t Ticks, Frequency, Ms;
};
class CounterToMsTable : public ::testing::TestWithParam<TMsCase> {};
TEST_P(CounterToMsTable, WholeMilliseconds) {
    const TMsCase c = GetParam();
    EXPECT_EQ(CounterToMs(c.Ticks, c.Frequency), c.Ms);
}
// Fractions are dropped: 166'666 ticks at 10 MHz are 16.67 ms and give 16. A zero or negative
// frequency gives 0 instead of a division. Multiplying INT64_MAX by 1000 first would overflow.
INSTANTIATE_TEST_SUITE_P(Cases, CounterToMsTable,
                         ::testing::Values(TMsCase{0, 1000, 0}, TMsCase{999, 1'000'000, 0}, TMsCase{1000, 1'000'000, 1},
                                           TMsCase{166'666, 10'000'000, 16}, TMsCase{3, 3, 1000}, TMsCase{5, 0, 0},
                                           TMsCase{5, -1, 0},
                                           // Near the top of the counter the split keeps it exact.
                                           TMsCase{INT64_MAX, 1'000'000'000, INT64_MAX / 1'000'000}));

// ---- manual timer queue --------------------------------------------------------------------------

struct TFired {
    int Id;
    int64_t At;       // the queue's time
    int64_t Counter;  // the clock at that moment
};

// The callback receives a bare pointer to its probe, so the probe and everything it points to must
// stay alive while the timer can fire.
struct TProbe {
    TManualTimerQueue* Queue = nullptr;
    TTestClock* Clock = nullptr;
    std::vector<TFired>* Log = nullptr;
    int Id = 0;
    // Known only once CreateTimer has returned, so Make stores it afterwards, before a test
    // advances the queue.
    TTimerHandle Self = 0;
    int ChangeTo = -1;  // re-arm with this due and period from inside the callback
    bool DeleteSelf = false;
    static void Callback(void* P) {
        auto* p = static_cast<TProbe*>(P);
        // The entry is logged before the timer is changed or deleted, so it shows the queue and
        // clock as they stood when the callback was entered.
        p->Log->push_back(TFired{p->Id, p->Queue->NowMs(), p->Clock ? p->Clock->Counter() : 0});
        // The same value serves as due time and period, so the timer continues at the new rate
        // from this moment.
        if (p->ChangeTo >= 0) p->Queue->ChangeTimer(p->Self, p->ChangeTo, p->ChangeTo);
        if (p->DeleteSelf) p->Queue->DeleteTimer(p->Self);
    }
};

class ManualQueue : public ::testing::Test {
protected:
    TTestClock Clock{1000, 0};  // one count per millisecond reads easily
    // Queue holds the address of Clock, so Clock is declared first: it is built before the queue
    // and destroyed after it.
    TManualTimerQueue Queue{&Clock};
    std::vector<TFired> Log;
    TProbe Probes[4];
    // Assigning a new probe resets ChangeTo and DeleteSelf, so a test has to set them after Make.
    // The result is 0 when the queue refuses the timer.
    TTimerHandle Make(int I, int32_t Due, int32_t Period) {
        Probes[I] = TProbe{&Queue, &Clock, &Log, I};
        Probes[I].Self = Queue.CreateTimer(TProbe::Callback, &Probes[I], Due, Period);
        return Probes[I].Self;
    }
    std::vector<int> Ids() const {
        std::vector<int> ids;
        for (const TFired& f : Log) ids.push_back(f.Id);
        return ids;
    }
};

TEST_F(ManualQueue, FiresInDueOrderTiesInCreationOrder) {
    Make(0, 10, 10);
    Make(1, 5, 0);  // once
    Make(2, 10, 20);
    // Timer 0 is due at 10, 20 and 30, timer 1 once at 5, timer 2 at 10 and 30. A timer due
    // exactly at the end of the advance still fires, and at 10 and 30 the earlier created one goes
    // first.
    Queue.Advance(30);
    EXPECT_EQ(Ids(), (std::vector<int>{1, 0, 2, 0, 0, 2}));
    std::vector<int64_t> at;
    for (const TFired& f : Log) {
        at.push_back(f.At);
        EXPECT_EQ(f.Counter, f.At);  // the clock was moved to each due time
    }
    EXPECT_EQ(at, (std::vector<int64_t>{5, 10, 10, 20, 30, 30}));
    EXPECT_EQ(Queue.NowMs(), 30);
    EXPECT_EQ(Clock.Counter(), 30);
    EXPECT_EQ(Queue.TimerCount(), 3u);  // a spent one-shot still exists until deleted
    // The spent one-shot has no next due time, which is reported as -1.
    EXPECT_EQ(Queue.NextDueOf(Probes[1].Self), -1);
}

TEST_F(ManualQueue, NothingFiresBeforeItsTime) {
    Make(0, 10, 10);
    Queue.Advance(9);
    EXPECT_TRUE(Log.empty());
    Queue.Advance(1);
    EXPECT_EQ(Log.size(), 1u);
    // Advancing by nothing must not fire the timer again for the moment it has already been
    // served.
    Queue.Advance(0);
    EXPECT_EQ(Log.size(), 1u);
}

TEST_F(ManualQueue, CallbackMayReArmOrDeleteItself) {
    Make(0, 10, 10);
    Probes[0].ChangeTo = 3;
    Make(1, 4, 4);
    // The queue has to survive losing the timer whose callback it is running, then go on with the
    // others in the same Advance.
    Probes[1].DeleteSelf = true;
    Queue.Advance(20);
    // 0 at 10, then every 3 ms; 1 once at 4.
    EXPECT_EQ(Ids(), (std::vector<int>{1, 0, 0, 0, 0}));
    EXPECT_EQ(Log.back().At, 19);
    EXPECT_EQ(Queue.PeriodOf(Probes[0].Self), 3);
    // A deleted handle reports period -1, which differs from the 0 of a one-shot.
    EXPECT_EQ(Queue.PeriodOf(Probes[1].Self), -1);
    EXPECT_EQ(Queue.TimerCount(), 1u);
}

TEST_F(ManualQueue, ChangeFromOutsideRestartsFromNow) {
    const TTimerHandle h = Make(0, 10, 10);
    Queue.Advance(7);
    // The new due time counts from now: 7 + 5 = 12, then every 8, giving 20 and 28. The old due
    // time of 10 is dropped.
    EXPECT_TRUE(Queue.ChangeTimer(h, 5, 8));
    Queue.Advance(21);
    ASSERT_EQ(Log.size(), 3u);
    EXPECT_EQ(Log[0].At, 12);
    EXPECT_EQ(Log[1].At, 20);
    EXPECT_EQ(Log[2].At, 28);
}

TEST_F(ManualQueue, RefusesWhatCannotBeMade) {
    // Handle 0 means that no timer was made; a missing callback, a negative due time and a
    // negative period all lead to it.
    EXPECT_EQ(Queue.CreateTimer(nullptr, nullptr, 1, 1), 0u);
    EXPECT_EQ(Make(0, -1, 5), 0u);
    EXPECT_EQ(Make(0, 5, -1), 0u);
    Queue.SetFailCreate(true);
    EXPECT_EQ(Make(0, 5, 5), 0u);
    Queue.SetFailCreate(false);
    const TTimerHandle h = Make(0, 5, 5);
    EXPECT_NE(h, 0u);
    EXPECT_FALSE(Queue.ChangeTimer(h + 100, 1, 1));
    // A refused change leaves the timer in place, as the successful DeleteTimer that follows
    // shows.
    EXPECT_FALSE(Queue.ChangeTimer(h, -1, 1));
    EXPECT_TRUE(Queue.DeleteTimer(h));
    EXPECT_FALSE(Queue.DeleteTimer(h));
    Queue.Advance(100);
    EXPECT_TRUE(Log.empty());
}

TEST(TimerQueueInForce, SystemUnlessReplaced) {
    EXPECT_EQ(&ActiveTimerQueue(), &SystemTimerQueue());
    TManualTimerQueue q;
    SetActiveTimerQueue(&q);
    EXPECT_EQ(&ActiveTimerQueue(), &q);
    // Null puts the system queue back. This has to happen before q goes out of scope, or the
    // active queue would refer to a destroyed object.
    SetActiveTimerQueue(nullptr);
    EXPECT_EQ(&ActiveTimerQueue(), &SystemTimerQueue());
}

// ---- the system timer thread -------------------------------------------------------------------

struct TPoster {
    TWindowHandle Window = 0;
    // Callback runs on the timer thread while the test thread reads these fields, hence the
    // atomics. Window and Caller are plain because they are set before the timer is created.
    std::atomic<int> Calls{0};
    std::atomic<bool> OnCallerThread{false};
    std::thread::id Caller;
    static void Callback(void* P) {
        auto* p = static_cast<TPoster*>(P);
        if (std::this_thread::get_id() == p->Caller) p->OnCallerThread = true;
        // The count goes up before the message is posted, so Calls can never be behind the number
        // of messages received.
        PostMessage(p->Window, MsgUser, uintptr_t(p->Calls.fetch_add(1)), 0);
    }
};

struct TCounter {
    int Got = 0;
    static intptr_t Proc(void* Self, const TMessage& M) {
        // Testing for exactly 3 posts the quit message once, even if further ticks are dispatched
        // afterwards.
        if (++static_cast<TCounter*>(Self)->Got == 3) PostQuitMessage(0);
        return 0;
    }
};

// A real short timer: its thread only posts, and the loop here receives the ticks. The wait is
// bounded so that a broken timer fails the test instead of hanging it; nothing depends on timing.
TEST(SystemTimerQueue, RealTimerPostsToTheWaitingLoop) {
    TCounter counter;
    TPoster poster;
    poster.Window = CreateMessageWindow("TTickTest", TWindowProc{&counter, TCounter::Proc});
    poster.Caller = std::this_thread::get_id();
    ITimerQueue& q = SystemTimerQueue();
    const TTimerHandle h = q.CreateTimer(TPoster::Callback, &poster, 1, 1);
    ASSERT_NE(h, 0u);
    const TLoopResult res = RunMessageLoop({}, 20000);
    EXPECT_TRUE(q.DeleteTimer(h));
    // Read after DeleteTimer has returned, so the count is final and can be compared both with the
    // received ticks and with a later reading.
    const int calls = poster.Calls.load();
    EXPECT_TRUE(res.Quit);
    // The quit message queues behind ticks the timer thread posted meanwhile; those are dispatched
    // first, so at least three ticks arrive, never more than were posted.
    EXPECT_GE(counter.Got, 3);
    EXPECT_GE(calls, counter.Got);
    EXPECT_FALSE(poster.OnCallerThread.load());
    EXPECT_EQ(poster.Calls.load(), calls);  // deleted: no call after DeleteTimer returned
    EXPECT_FALSE(q.DeleteTimer(h));
    // The window goes last, when the timer is gone and no callback can post to it any more.
    DestroyWindow(poster.Window);
}

// DeleteTimer waits for a callback that is running: the callback is held until the deleting
// thread has entered DeleteTimer, and DeleteTimer returns only after the callback finished.
TEST(SystemTimerQueue, DeleteWaitsForTheRunningCallback) {
    struct TGate {
        std::mutex Lock;
        std::condition_variable Changed;
        bool Entered = false, Release = false, Finished = false;
        static void Callback(void* P) {
            auto* g = static_cast<TGate*>(P);
            // The lock covers all fields of the gate. Waiting on the condition releases it, which
            // lets the test thread see Entered and set Release.
            std::unique_lock<std::mutex> lock(g->Lock);
            if (g->Entered) return;  // only the first call is held
            g->Entered = true;
            g->Changed.notify_all();
            g->Changed.wait(lock, [g] { return g->Release; });
            g->Finished = true;
        }
    } gate;
    ITimerQueue& q = SystemTimerQueue();
    const TTimerHandle h = q.CreateTimer(TGate::Callback, &gate, 0, 1);
    ASSERT_NE(h, 0u);
    {
        std::unique_lock<std::mutex> lock(gate.Lock);
        // The deleting thread must not start before the callback is inside, or DeleteTimer could
        // find nothing running to wait for. The time limit turns a timer that never fires into a
        // failure.
        ASSERT_TRUE(gate.Changed.wait_for(lock, std::chrono::seconds(20), [&] { return gate.Entered; }));
    }
    std::atomic<bool> deleteReturned{false};
    bool finishedAtReturn = false;
    std::thread deleter([&] {
        q.DeleteTimer(h);
        std::lock_guard<std::mutex> guard(gate.Lock);
        // Sampled under the lock after DeleteTimer has returned, so it records whether the
        // callback had finished by then.
        finishedAtReturn = gate.Finished;
        deleteReturned = true;
    });
    {
        std::lock_guard<std::mutex> guard(gate.Lock);
        // Release is set under the lock so that the callback cannot miss the notification between
        // testing the condition and going to sleep.
        gate.Release = true;
    }
    gate.Changed.notify_all();
    // Joining makes the plain bool finishedAtReturn readable here and ends the thread before the
    // gate it uses is destroyed.
    deleter.join();
    EXPECT_TRUE(deleteReturned.load());
    EXPECT_TRUE(finishedAtReturn);
}

TEST(SystemTimerQueue, CallbackMayDeleteItself) {
    struct TSelf {
        TTimerHandle Handle = 0;
        TWindowHandle Window = 0;
        std::atomic<int> Calls{0};
        std::mutex Lock;
        static void Callback(void* P) {
            auto* s = static_cast<TSelf*>(P);
            // Only the first call deletes and posts. A further call would raise the count and fail
            // the check for exactly one.
            if (s->Calls++ != 0) return;
            TTimerHandle handle = 0;
            {
                std::lock_guard<std::mutex> guard(s->Lock);  // the handle is stored under it
                handle = s->Handle;
            }
            // This runs on the timer's own callback, so DeleteTimer must not wait for that
            // callback to finish; it would wait for itself forever.
            SystemTimerQueue().DeleteTimer(handle);
            // Last touch of *s: once the message is out the test may end and free it.
            PostMessage(s->Window, MsgUser, 0, 0);
        }
    } self;
    TCounter counter;
    counter.Got = 2;  // the one message ends the loop
    self.Window = CreateMessageWindow("TTickTest", TWindowProc{&counter, TCounter::Proc});
    {
        // The lock is held across CreateTimer and the assignment. If the timer fires before the
        // handle is stored, the callback blocks on the lock and then reads the finished value.
        std::lock_guard<std::mutex> guard(self.Lock);
        self.Handle = SystemTimerQueue().CreateTimer(TSelf::Callback, &self, 1, 1);
    }
    const TLoopResult res = RunMessageLoop({}, 20000);
    EXPECT_TRUE(res.Quit);
    EXPECT_FALSE(SystemTimerQueue().DeleteTimer(self.Handle));  // already gone
    EXPECT_EQ(self.Calls.load(), 1);
    DestroyWindow(self.Window);
}

TEST(SystemTimerQueue, RefusesWhatCannotBeMade) {
    ITimerQueue& q = SystemTimerQueue();
    EXPECT_EQ(q.CreateTimer(nullptr, nullptr, 1, 1), 0u);
    EXPECT_EQ(q.CreateTimer(TPoster::Callback, nullptr, -1, 1), 0u);
    // 0 is what a failed CreateTimer returns, so the other calls have to refuse it as a handle.
    EXPECT_FALSE(q.ChangeTimer(0, 1, 1));
    EXPECT_FALSE(q.DeleteTimer(0));
}

// ---- timer resolution ----------------------------------------------------------------------------

class TimerPeriods : public ::testing::Test {
protected:
    // The requests and caps outlive a single test, so they are cleared before and after each one;
    // a test that fails halfway leaves nothing for the next.
    void SetUp() override { ResetTimerPeriods(); }
    void TearDown() override { ResetTimerPeriods(); }
};

TEST_F(TimerPeriods, RequestsNestAndEndOneAtATime) {
    EXPECT_TRUE(BeginTimerPeriod(1));
    EXPECT_TRUE(BeginTimerPeriod(4));
    EXPECT_TRUE(BeginTimerPeriod(1));
    // Requests are kept in the order they were made, and equal ones are kept separately.
    EXPECT_EQ(ActiveTimerPeriods(), (std::vector<int32_t>{1, 4, 1}));
    EXPECT_TRUE(EndTimerPeriod(1));
    // Ending a period removes its first match. Removing the last one would leave {1, 4}.
    EXPECT_EQ(ActiveTimerPeriods(), (std::vector<int32_t>{4, 1}));
    EXPECT_FALSE(EndTimerPeriod(7));
    EXPECT_TRUE(EndTimerPeriod(4));
    EXPECT_TRUE(EndTimerPeriod(1));
    // Both requests for 1 have been ended, so a further end finds no match and is refused.
    EXPECT_FALSE(EndTimerPeriod(1));
    EXPECT_TRUE(ActiveTimerPeriods().empty());
}

TEST_F(TimerPeriods, OutsideTheCapsNothingIsRecorded) {
    SetTimerPeriodCaps(TTimerPeriodCaps{2, 50});
    EXPECT_EQ(TimerPeriodCaps().PeriodMin, 2);
    EXPECT_EQ(TimerPeriodCaps().PeriodMax, 50);
    // The caps are inclusive: 1 and 51 fall just outside 2..50, while 2 and 50 are accepted.
    EXPECT_FALSE(BeginTimerPeriod(1));
    EXPECT_FALSE(BeginTimerPeriod(51));
    EXPECT_TRUE(BeginTimerPeriod(2));
    EXPECT_TRUE(BeginTimerPeriod(50));
    EXPECT_EQ(ActiveTimerPeriods(), (std::vector<int32_t>{2, 50}));
    ResetTimerPeriods();
    // The reset restores the default caps as well as clearing the list.
    EXPECT_EQ(TimerPeriodCaps().PeriodMin, 1);
    EXPECT_TRUE(ActiveTimerPeriods().empty());
}

// ---- the compositor's blank timing ---------------------------------------------------------------

struct TBlankCase {
    // Now, Phase, Period and VBlank are all in counts of a clock running at Frequency; the refresh
    // rate is Numerator / Denominator in hertz.
    int64_t Frequency, Now, Phase;
    uint32_t Numerator, Denominator;
    int64_t Period, VBlank;
};
class CompositionBlank : public ::testing::TestWithParam<TBlankCase> {
protected:
    // Screen settings outlive the test body, so they are put back even when an ASSERT ends it
    // early.
    void TearDown() override { ResetScreen(); }
};
TEST_P(CompositionBlank, NextBlankAtOrAfterNow) {
    const TBlankCase c = GetParam();
    TTestClock clock(c.Frequency, c.Now);
    // CompositionTiming takes no clock argument, so the test clock has to be the active one when
    // it is called.
    TClockScope scope(clock);
    TScreenSettings s;
    s.RefreshNumerator = c.Numerator;
    s.RefreshDenominator = c.Denominator;
    s.VBlankPhase = c.Phase;
    SetScreenSettings(s);
    const auto t = CompositionTiming();
    // The optional is read below, so a missing value must stop the test here.
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->RateNumerator, c.Numerator);
    EXPECT_EQ(t->RefreshPeriod, c.Period);
    EXPECT_EQ(t->VBlank, c.VBlank);
}
// The period is Frequency x Denominator / Numerator, truncated: 10'000'000 x 1001 / 60000 gives
// 166'833. The blank is the first phase plus whole periods not before Now: with phase 50'000 and
// Now 160'000 that is 50'000 + 166'666 = 216'666. A blank falling exactly on Now counts. At 1000
// counts and 144 Hz the period is 6, so 20 leads to 24.
INSTANTIATE_TEST_SUITE_P(Cases, CompositionBlank,
                         ::testing::Values(TBlankCase{10'000'000, 0, 0, 60, 1, 166'666, 0},
                                           TBlankCase{10'000'000, 1, 0, 60, 1, 166'666, 166'666},
                                           TBlankCase{10'000'000, 166'666, 0, 60, 1, 166'666, 166'666},
                                           TBlankCase{10'000'000, 160'000, 50'000, 60, 1, 166'666, 216'666},
                                           TBlankCase{10'000'000, 10, 500, 60, 1, 166'666, 500},  // phase ahead
                                           TBlankCase{10'000'000, 0, 0, 60000, 1001, 166'833, 0},
                                           TBlankCase{1000, 20, 0, 144, 1, 6, 24},
                                           TBlankCase{0, 20, 0, 60, 1, 0, 0},           // no counter: no blank
                                           TBlankCase{10'000'000, 5, 0, 0, 1, 0, 0}));  // no rate

}  // namespace
