// The kit's timers: the display frame interval, TQuickTimer's tick routines, the shared callback
// timer, and the shared animation timer of the font-cache library with the kit's settings for it.
#include "uikit/QuickTimers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Clock.h"
#include "platform/Locator.h"
#include "platform/Messages.h"
#include "platform/Screen.h"
#include "platform/Timers.h"
#include "support/AnimTimerSource.h"
#include "platform/headless/TestHooks.h"
#include "uikit/QuickDispMetrics.h"

namespace {

struct TIntervalCase {
    bool Composition, Timing;
    uint32_t Numerator, Denominator;
    int32_t Frequency;
    int32_t Frames;
    int32_t Interval;
};

class DisplayFrameIntervalTable : public ::testing::TestWithParam<TIntervalCase> {
protected:
    void TearDown() override { platform::ResetScreen(); }
};

TEST_P(DisplayFrameIntervalTable, Interval) {
    const TIntervalCase c = GetParam();
    platform::TScreenSettings s;
    s.CompositionEnabled = c.Composition;
    s.HasCompositionTiming = c.Timing;
    s.RefreshNumerator = c.Numerator;
    s.RefreshDenominator = c.Denominator;
    s.DisplayFrequency = c.Frequency;
    platform::SetScreenSettings(s);
    EXPECT_EQ(uikit::DisplayFrameInterval(c.Frames), c.Interval);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DisplayFrameIntervalTable,
    ::testing::Values(
        // Composition timing: positive.
        TIntervalCase{true, true, 60, 1, 60, 0, 16}, TIntervalCase{true, true, 144, 1, 144, 0, 12},  // 6 doubled
        TIntervalCase{true, true, 60000, 1001, 60, 0, 16}, TIntervalCase{true, true, 100, 1, 60, 0, 10},
        TIntervalCase{true, true, 120, 1, 60, 0, 8}, TIntervalCase{true, true, 125, 1, 60, 0, 8},  // 8 at once
        TIntervalCase{true, true, 1000, 1, 60, 0, 8},                                              // 1, 2, 4, 8
        TIntervalCase{true, true, 50, 1, 60, 0, 20}, TIntervalCase{true, true, 60, 1, 60, 2, 50},  // 3 frames
        TIntervalCase{true, true, 144, 1, 60, 1, 26},                                              // 13 doubled
        // Timing out of bounds falls back to the display mode: negative.
        TIntervalCase{true, true, 30, 1, 75, 0, -13},      // 33 ms is above 20
        TIntervalCase{true, true, 2000, 1, 2000, 0, -16},  // 0 ms; 2000 halves down to 62
        TIntervalCase{true, true, 0, 1, 144, 0, -13},      // a zero rate is no timing
        TIntervalCase{true, false, 60, 1, 144, 0, -13}, TIntervalCase{false, true, 60, 1, 144, 0, -13},
        TIntervalCase{false, true, 60, 1, 60, 0, -16}, TIntervalCase{false, true, 60, 1, 75, 0, -13},
        TIntervalCase{false, true, 60, 1, 240, 0, -16},  // 240, 120, 60
        TIntervalCase{false, true, 60, 1, 119, 0, -8}, TIntervalCase{false, true, 60, 1, 50, 0, -20},
        TIntervalCase{false, true, 60, 1, 144, 1, -27},  // 72 Hz, 2 frames
        TIntervalCase{false, true, 60, 1, 70, 6, -100},
        // Below 50 Hz (or the hardware default 0 and 1) the estimate is 60 Hz.
        TIntervalCase{false, true, 60, 1, 49, 0, -16}, TIntervalCase{false, true, 60, 1, 0, 0, -16},
        TIntervalCase{false, true, 60, 1, 1, 2, -50}, TIntervalCase{false, true, 60, 1, -5, 0, -16},
        // Wild input stays bounded.
        TIntervalCase{true, true, 1, UINT32_MAX, 60, 0, -16}, TIntervalCase{false, true, 60, 1, INT32_MAX, 0, -15},
        TIntervalCase{true, true, 60, 1, 60, -1, 0}, TIntervalCase{true, true, 60, 1, 60, INT32_MAX, INT32_MAX},
        TIntervalCase{false, true, 60, 1, 60, INT32_MAX, INT32_MIN}));

TEST(HeadlessScreen, DefaultsAndReset) {
    platform::TScreenSettings s;
    s.PixelsPerInch = 144;
    s.DesktopWidth = 800;
    s.DesktopHeight = 600;
    s.Monitors = {{false, 100, 110}, {true, 1, 1}};
    s.HasRawDpiQuery = true;
    s.HasDPIAwareQuery = false;
    s.CompositionEnabled = false;
    platform::SetScreenSettings(s);
    EXPECT_EQ(platform::ScreenPixelsPerInch(), 144);
    EXPECT_EQ(platform::VirtualDesktopWidth(), 800);
    EXPECT_EQ(platform::VirtualDesktopHeight(), 600);
    EXPECT_EQ(platform::MonitorCount(), 2);
    ASSERT_TRUE(platform::MonitorRawDpi(0).has_value());
    EXPECT_EQ(platform::MonitorRawDpi(0)->X, 100u);
    EXPECT_EQ(platform::MonitorRawDpi(0)->Y, 110u);
    EXPECT_FALSE(platform::MonitorRawDpi(1).has_value());  // that call fails
    EXPECT_FALSE(platform::MonitorRawDpi(2).has_value());  // no such monitor
    EXPECT_FALSE(platform::MonitorRawDpi(-1).has_value());
    EXPECT_FALSE(platform::IsProcessDPIAware().has_value());
    EXPECT_FALSE(platform::CompositionTiming().has_value());  // composition off

    platform::ResetScreen();
    EXPECT_EQ(platform::ScreenPixelsPerInch(), 96);
    EXPECT_EQ(platform::VirtualDesktopWidth(), 1920);
    EXPECT_EQ(platform::VirtualDesktopHeight(), 1080);
    EXPECT_EQ(platform::MonitorCount(), 1);
    EXPECT_FALSE(platform::HasMonitorRawDpiQuery());
    EXPECT_FALSE(platform::MonitorRawDpi(0).has_value());
    EXPECT_EQ(platform::IsProcessDPIAware(), std::optional<bool>(true));
    EXPECT_EQ(platform::DisplayModeFrequency(), 60);
    EXPECT_TRUE(platform::IsCompositionEnabled());
    ASSERT_TRUE(platform::CompositionTiming().has_value());
    EXPECT_EQ(platform::CompositionTiming()->RateNumerator, 60u);
    EXPECT_EQ(platform::CompositionTiming()->RateDenominator, 1u);
}

}  // namespace

// ---- TQuickTimer, the shared callback timer and the shared animation timer ------------------------
// Time comes from a test clock and a manual timer queue: the tests advance it, the tick routines
// post on the test's thread, and ProcessMessages delivers the ticks.

namespace {

using uikit::TQuickTimer;

void DrainQueue() {
    platform::TMessage m;
    while (platform::PeekMessage(m, 0, 0, 0, true)) {}
}

// Counts a timer's calls and what each was told.
class TTimerSink : public vcl::TObject {
public:
    void TimerTick(vcl::TObject* Sender) {
        auto* t = static_cast<TQuickTimer*>(Sender);
        Calls.push_back(t->TicksDuringCall());
        Senders.push_back(Sender);
        if (During) During(t);
    }
    vcl::TNotifyEvent Event() { return vcl::TNotifyEvent::Of<&TTimerSink::TimerTick>(this); }
    std::vector<int32_t> Calls;
    std::vector<vcl::TObject*> Senders;
    std::function<void(TQuickTimer*)> During;
};

class QuickTimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        DrainQueue();
        platform::ResetScreen();
        platform::ResetTimerPeriods();
        platform::SetActiveClock(&Clock);
        platform::SetActiveTimerQueue(&Queue);
    }
    void TearDown() override {
        Timers.clear();
        uikit::FinalizeQuickTimers();
        uikit::SetSharedAnimTimerSource(nullptr);
        DrainQueue();
        platform::SetActiveTimerQueue(nullptr);
        platform::SetActiveClock(nullptr);
        platform::ResetScreen();
        platform::ResetTimerPeriods();
    }
    TQuickTimer* Make(int32_t Interval, bool NoOverflow, TTimerSink& Sink) {
        Timers.push_back(std::make_unique<TQuickTimer>());
        TQuickTimer* t = Timers.back().get();
        t->SetInterval(Interval);
        t->SetNoOverflow(NoOverflow);
        t->OnTimer = Sink.Event();
        return t;
    }
    // The tick messages queued now, as (timer, extra ticks); other messages as (null, number).
    std::vector<std::pair<uintptr_t, intptr_t>> Queued() {
        std::vector<platform::TMessage> all;
        platform::TMessage m;
        while (platform::PeekMessage(m, 0, 0, 0, true)) all.push_back(m);
        std::vector<std::pair<uintptr_t, intptr_t>> out;
        for (const platform::TMessage& q : all) {
            out.emplace_back(q.Msg == uikit::MsgQuickTimerTick ? q.WParam : 0,
                             q.Msg == uikit::MsgQuickTimerTick ? q.LParam : q.Msg);
            if (q.Msg == platform::MsgQuit) platform::PostQuitMessage(int32_t(q.WParam));
            else platform::PostMessage(q.Window, q.Msg, q.WParam, q.LParam);
        }
        return out;
    }

    platform::TTestClock Clock{10'000'000, 0};
    platform::TManualTimerQueue Queue{&Clock};
    std::vector<std::unique_ptr<TQuickTimer>> Timers;
};

TEST_F(QuickTimerTest, StartsDisabledWithTheirDefaults) {
    TQuickTimer t;
    EXPECT_FALSE(t.Enabled());
    EXPECT_EQ(t.Interval(), 100);
    EXPECT_EQ(t.Resolution(), -1);
    EXPECT_EQ(t.RequestedResolution(), -1);
    EXPECT_EQ(t.Mode(), uikit::QT_Normal);
    EXPECT_FALSE(t.NoOverflow());
    EXPECT_EQ(t.QueueTimer(), 0u);
    EXPECT_TRUE(platform::ActiveTimerPeriods().empty());
}

TEST_F(QuickTimerTest, PostRoutineQueuesEveryTick) {
    TTimerSink sink;
    TQuickTimer* t = Make(10, false, sink);
    t->SetEnabled(true);
    ASSERT_TRUE(t->Enabled());
    EXPECT_EQ(t->Routine(), uikit::TQuickCustomTimer::TTickRoutine::Post);
    EXPECT_EQ(platform::WindowClassName(t->TickWindow()), "TTimerWindow");
    Queue.Advance(35);
    EXPECT_EQ(Queued().size(), 3u);
    platform::ProcessMessages();
    EXPECT_EQ(sink.Calls, (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(sink.Senders[0], t);
}

// Interval 100, a handler that blocks for 350 ms: the next call reports 3 missed ticks, and only
// one message was queued for them.
TEST_F(QuickTimerTest, CoalescingCountsTheTicksOfABlockingHandler) {
    TTimerSink sink;
    TQuickTimer* t = Make(100, true, sink);
    size_t queuedDuringBlock = 99;
    sink.During = [&](TQuickTimer*) {
        if (sink.Calls.size() != 1) return;
        Queue.Advance(350);  // the handler "blocks": ticks at 200, 300 and 400
        queuedDuringBlock = platform::QueuedMessageCount();
        EXPECT_EQ(t->MissedTicks(), 3);
        EXPECT_TRUE(t->TickPending());
    };
    t->SetEnabled(true);
    EXPECT_EQ(t->Routine(), uikit::TQuickCustomTimer::TTickRoutine::Coalesce);
    Queue.Advance(100);
    platform::ProcessMessages();
    EXPECT_EQ(queuedDuringBlock, 0u);
    EXPECT_FALSE(t->TickPending());
    Queue.Advance(100);  // the tick at 500
    EXPECT_EQ(Queued(), (std::vector<std::pair<uintptr_t, intptr_t>>{{uintptr_t(t), 3}}));
    platform::ProcessMessages();
    EXPECT_EQ(sink.Calls, (std::vector<int32_t>{0, 3}));
    EXPECT_EQ(t->TicksDuringCall(), 0);  // only during the call
    EXPECT_EQ(t->MissedTicks(), 0);
}

TEST_F(QuickTimerTest, CoalescingKeepsOneMessagePending) {
    TTimerSink sink;
    TQuickTimer* t = Make(10, true, sink);
    t->SetEnabled(true);
    Queue.Advance(100);
    EXPECT_EQ(Queued(), (std::vector<std::pair<uintptr_t, intptr_t>>{{uintptr_t(t), 0}}));
    EXPECT_EQ(t->MissedTicks(), 9);
    platform::ProcessMessages();
    Queue.Advance(10);
    EXPECT_EQ(Queued(), (std::vector<std::pair<uintptr_t, intptr_t>>{{uintptr_t(t), 9}}));
}

// Disabling a timer while tick messages are queued: its handler is not called again; the ticks
// of other timers and a quit message met on the way come back in their order.
TEST_F(QuickTimerTest, StopPurgesItsTicksAndPutsOthersBackInOrder) {
    TTimerSink sa, sb, other;
    TQuickTimer* a = Make(10, false, sa);
    TQuickTimer* b = Make(10, false, sb);
    a->SetEnabled(true);
    b->SetEnabled(true);
    struct TPlain {
        static intptr_t Proc(void*, const platform::TMessage&) { return 0; }
    };
    const platform::TWindowHandle plain =
        platform::CreateMessageWindow("TPlain", platform::TWindowProc{nullptr, TPlain::Proc});
    platform::PostMessage(plain, platform::MsgUser, 0, 0);
    Queue.Advance(20);
    platform::PostQuitMessage(7);
    Queue.Advance(10);
    const uintptr_t ia = uintptr_t(a), ib = uintptr_t(b);
    using TQ = std::vector<std::pair<uintptr_t, intptr_t>>;
    EXPECT_EQ(
        Queued(),
        (TQ{{0, platform::MsgUser}, {ia, 0}, {ib, 0}, {ia, 0}, {ib, 0}, {0, platform::MsgQuit}, {ia, 0}, {ib, 0}}));
    a->SetEnabled(false);
    EXPECT_EQ(Queued(), (TQ{{0, platform::MsgUser}, {ib, 0}, {ib, 0}, {0, platform::MsgQuit}, {ib, 0}}));
    EXPECT_EQ(Queue.TimerCount(), 1u);
    const platform::TLoopResult r = platform::ProcessMessages();
    EXPECT_TRUE(r.Quit);
    EXPECT_EQ(r.ExitCode, 7);
    EXPECT_EQ(sb.Calls.size(), 2u);
    platform::ProcessMessages();
    EXPECT_EQ(sb.Calls.size(), 3u);
    EXPECT_TRUE(sa.Calls.empty());
    Queue.Advance(50);
    platform::ProcessMessages();
    EXPECT_TRUE(sa.Calls.empty());
    platform::DestroyWindow(plain);
}

TEST_F(QuickTimerTest, IntervalChangeRestartsARunningTimer) {
    TTimerSink sink;
    TQuickTimer* t = Make(10, false, sink);
    t->SetEnabled(true);
    Queue.Advance(5);
    t->SetInterval(20);
    EXPECT_TRUE(t->Enabled());
    EXPECT_EQ(Queue.NextDueOf(t->QueueTimer()), 25);
    EXPECT_EQ(Queue.PeriodOf(t->QueueTimer()), 20);
    Queue.Advance(19);
    EXPECT_EQ(platform::QueuedMessageCount(), 0u);
    Queue.Advance(1);
    EXPECT_EQ(platform::QueuedMessageCount(), 1u);
    t->SetEnabled(false);
    t->SetInterval(30);  // disabled: stored only
    EXPECT_EQ(Queue.TimerCount(), 0u);
    EXPECT_FALSE(t->Enabled());
}

TEST_F(QuickTimerTest, FailingTimerCreationLeavesItDisabled) {
    TTimerSink sink;
    TQuickTimer* t = Make(10, true, sink);
    Queue.SetFailCreate(true);
    t->SetEnabled(true);
    EXPECT_FALSE(t->Enabled());
    Queue.SetFailCreate(false);
    t->SetEnabled(true);
    EXPECT_TRUE(t->Enabled());
}

TEST_F(QuickTimerTest, HandlerMayFreeItsOwnTimer) {
    TTimerSink sink, other;
    TQuickTimer* t = Make(10, true, sink);
    TQuickTimer* u = Make(10, true, other);
    sink.During = [this](TQuickTimer* Self) {
        for (auto& p : Timers)
            if (p.get() == Self) p.reset();
    };
    t->SetEnabled(true);
    u->SetEnabled(true);
    Queue.Advance(10);
    platform::ProcessMessages();
    EXPECT_EQ(sink.Calls.size(), 1u);
    Queue.Advance(10);
    platform::ProcessMessages();
    EXPECT_EQ(sink.Calls.size(), 1u);
    EXPECT_EQ(other.Calls.size(), 2u);
}

TEST_F(QuickTimerTest, LinkedTimersTickWithTheirMasterLastFirst) {
    TTimerSink sm, s1, s2;
    TQuickTimer* master = Make(10, true, sm);
    TQuickTimer* l1 = Make(1000, false, s1);
    TQuickTimer* l2 = Make(1000, false, s2);
    master->LinkTimer(l1);
    master->LinkTimer(l2);
    master->SetEnabled(true);
    Queue.Advance(10);
    using TQ = std::vector<std::pair<uintptr_t, intptr_t>>;
    EXPECT_EQ(Queued(), (TQ{{uintptr_t(master), 0}, {uintptr_t(l2), 0}, {uintptr_t(l1), 0}}));
    Queue.Advance(10);  // all three pending: counted, not posted
    EXPECT_EQ(platform::QueuedMessageCount(), 3u);
    EXPECT_EQ(l1->MissedTicks(), 1);
    platform::ProcessMessages();
    EXPECT_EQ(s1.Calls, (std::vector<int32_t>{0}));
    // A linked timer that goes unlinks itself and takes its queued ticks with it.
    Queue.Advance(10);
    for (auto& p : Timers)
        if (p.get() == l1) p.reset();
    EXPECT_EQ(Queued(), (TQ{{uintptr_t(master), 1}, {uintptr_t(l2), 1}}));
    EXPECT_TRUE(master->UnlinkTimer(l2));
    EXPECT_FALSE(master->UnlinkTimer(l2));
}

struct TResolutionCase {
    int32_t CapsMin, CapsMax;
    std::vector<int32_t> Steps;   // values set in order
    std::vector<int32_t> Active;  // requests in force afterwards
    int32_t Requested;
};
class QuickTimerResolution : public QuickTimerTest, public ::testing::WithParamInterface<TResolutionCase> {};
TEST_P(QuickTimerResolution, RequestsTheClampedPeriod) {
    const TResolutionCase c = GetParam();
    platform::SetTimerPeriodCaps(platform::TTimerPeriodCaps{c.CapsMin, c.CapsMax});
    {
        TQuickTimer t;
        for (int32_t v : c.Steps) t.SetResolution(v);
        EXPECT_EQ(platform::ActiveTimerPeriods(), c.Active);
        EXPECT_EQ(t.RequestedResolution(), c.Requested);
        EXPECT_EQ(t.Resolution(), c.Steps.back());
    }
    EXPECT_TRUE(platform::ActiveTimerPeriods().empty());  // destruction ends the request
}
INSTANTIATE_TEST_SUITE_P(Cases, QuickTimerResolution,
                         ::testing::Values(TResolutionCase{1, 1000000, {0}, {1}, 1},  // 0 on a 1 ms system: 1
                                           TResolutionCase{1, 1000000, {0, -1}, {}, -1},
                                           TResolutionCase{1, 1000000, {4, 7}, {7}, 7},
                                           TResolutionCase{1, 1000000, {4, 4}, {4}, 4},
                                           TResolutionCase{2, 10, {50}, {10}, 10},
                                           TResolutionCase{2, 10, {1, -1, 3}, {3}, 3}));

// Video mode aims at the vertical blank closest to one interval ahead, 2 ms after it, at most
// 1.5 intervals; the clock runs at 10 MHz and the display at 60 Hz (a blank every 166666 counts).
struct TVideoCase {
    int32_t Interval;
    int64_t Phase;  // counter value of one blank
    int32_t Due;    // the timer's period after the first tick
};
class QuickTimerVideo : public QuickTimerTest, public ::testing::WithParamInterface<TVideoCase> {};
TEST_P(QuickTimerVideo, ReArmsAtTheBlank) {
    const TVideoCase c = GetParam();
    platform::TScreenSettings s;
    s.VBlankPhase = c.Phase;
    platform::SetScreenSettings(s);
    TTimerSink sink;
    TQuickTimer* t = Make(c.Interval, true, sink);
    t->SetMode(uikit::QT_Video);
    t->SetEnabled(true);
    ASSERT_EQ(t->Routine(), uikit::TQuickCustomTimer::TTickRoutine::Video);
    EXPECT_EQ(t->VideoInterval(), int64_t(c.Interval) * 10'000);
    Queue.Advance(c.Interval);
    EXPECT_EQ(Queue.PeriodOf(t->QueueTimer()), c.Due);
    EXPECT_EQ(Queue.NextDueOf(t->QueueTimer()), c.Interval + c.Due);
    EXPECT_EQ(platform::QueuedMessageCount(), 1u);  // and it ticked as coalesce does
}
INSTANTIATE_TEST_SUITE_P(Cases, QuickTimerVideo,
                         ::testing::Values(TVideoCase{16, 0, 19},       // blank at 16.67 ms, next one 33.3: b 17.3
                                           TVideoCase{16, 50'000, 24},  // b 22.3 ms -> 24, = 16 x 3 / 2
                                           TVideoCase{10, 0, 8},        // b 6.7 ms
                                           TVideoCase{40, 0, 45},       // next blank at 50, closest: 83.3 (b 43.3)
                                           TVideoCase{100, 0, 101}));   // b 99.9992 ms: six frames

struct TVideoFallbackCase {
    bool Composition, Timing;
    int64_t Frequency;
    uikit::TQuickCustomTimer::TTickRoutine Routine;
};
class QuickTimerVideoFallback : public QuickTimerTest, public ::testing::WithParamInterface<TVideoFallbackCase> {};
TEST_P(QuickTimerVideoFallback, BehavesLikeCoalesceWithAFixedPeriod) {
    const TVideoFallbackCase c = GetParam();
    platform::TScreenSettings s;
    s.CompositionEnabled = c.Composition;
    s.HasCompositionTiming = c.Timing;
    platform::SetScreenSettings(s);
    Clock.SetFrequency(c.Frequency);
    TTimerSink sink;
    TQuickTimer* t = Make(16, true, sink);
    t->SetMode(uikit::QT_Video);
    t->SetEnabled(true);
    EXPECT_EQ(t->Routine(), c.Routine);
    Queue.Advance(16);
    EXPECT_EQ(Queue.PeriodOf(t->QueueTimer()), 16);
    EXPECT_EQ(platform::QueuedMessageCount(), 1u);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, QuickTimerVideoFallback,
    ::testing::Values(TVideoFallbackCase{false, true, 10'000'000, uikit::TQuickCustomTimer::TTickRoutine::Coalesce},
                      TVideoFallbackCase{true, false, 10'000'000, uikit::TQuickCustomTimer::TTickRoutine::Coalesce},
                      TVideoFallbackCase{true, true, 0, uikit::TQuickCustomTimer::TTickRoutine::Coalesce}));

// ---- shared callback timer ----------------------------------------------------------------------

class TControlStub : public vcl::TObject {};

TEST_F(QuickTimerTest, ScheduledCallbackFiresUntilCancelledByItsOwnPair) {
    TTimerSink sink;
    TControlStub a, b;
    EXPECT_EQ(uikit::SharedCallbackTimer(), nullptr);
    uikit::ScheduleCallback(20, sink.Event(), &a);
    TQuickTimer* t = uikit::SharedCallbackTimer();
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->NoOverflow());
    EXPECT_TRUE(t->Enabled());
    EXPECT_EQ(t->Interval(), 20);
    EXPECT_FALSE(uikit::CancelCallback(sink.Event(), &b));  // another control: still fires
    EXPECT_FALSE(uikit::CancelCallbacksFor(&b));
    Queue.Advance(40);
    platform::ProcessMessages();
    ASSERT_EQ(sink.Calls.size(), 1u);
    EXPECT_EQ(sink.Senders[0], t);
    Queue.Advance(20);
    platform::ProcessMessages();
    EXPECT_EQ(sink.Calls, (std::vector<int32_t>{0, 1}));  // the tick at 40 was coalesced
    EXPECT_TRUE(uikit::CancelCallback(sink.Event(), &a));
    EXPECT_FALSE(t->Enabled());
    EXPECT_FALSE(uikit::CancelCallback(sink.Event(), &a));
    Queue.Advance(100);
    platform::ProcessMessages();
    EXPECT_EQ(sink.Calls.size(), 2u);
}

TEST_F(QuickTimerTest, SchedulingReplacesThePair) {
    TTimerSink first, second;
    TControlStub a, b;
    uikit::ScheduleCallback(10, first.Event(), &a);
    Queue.Advance(10);  // a tick of the first pair is queued
    uikit::ScheduleCallback(30, second.Event(), &b);
    EXPECT_FALSE(uikit::CancelCallbacksFor(&a));
    Queue.Advance(30);
    platform::ProcessMessages();
    EXPECT_EQ(first.Calls.size(), 0u);  // the restart purged its tick
    EXPECT_EQ(second.Calls.size(), 1u);
    EXPECT_TRUE(uikit::CancelCallbacksFor(&b));
    EXPECT_FALSE(uikit::SharedCallbackTimer()->Enabled());
}

// ---- shared animation timer -----------------------------------------------------------------------

// The library as the kit finds it at run time.
const auto LibraryAcquire = testsupport::AnimTimerSource;

// An animated object: its callbacks log their calls; they can act on the timer while it ticks.
class TAnimated : public vcl::TObject {
public:
    explicit TAnimated(std::vector<std::string>* Log, std::string Name) : FLog(Log), FName(std::move(Name)) {}
    void Step() {
        FLog->push_back(FName);
        if (OnStep) OnStep();
    }
    void Glow() { FLog->push_back(FName + ".glow"); }
    uikit::TAnimEvent StepEvent() { return uikit::TAnimEvent::Of<&TAnimated::Step>(this); }
    uikit::TAnimEvent GlowEvent() { return uikit::TAnimEvent::Of<&TAnimated::Glow>(this); }
    std::function<void()> OnStep;

private:
    std::vector<std::string>* FLog = nullptr;
    std::string FName;
};

class AnimTimerTest : public QuickTimerTest {
protected:
    void SetUp() override {
        QuickTimerTest::SetUp();
        // Fixed 16 ms ticks: no compositor timing, so the pulse neither aims at blanks nor varies.
        platform::TScreenSettings s;
        s.HasCompositionTiming = false;
        platform::SetScreenSettings(s);
        ASSERT_NE(LibraryAcquire(), nullptr) << "QuickFontCache_x64.so not found beside the test";
        uikit::SetSharedAnimTimerSource(LibraryAcquire());
        uikit::SmoothingFactor = 128;
        uikit::InitQuickTimers();
    }
    void TearDown() override {
        uikit::SmoothingFactor = 128;
        QuickTimerTest::TearDown();
    }
    void Tick(int64_t Ms = 16) {
        Queue.Advance(Ms);
        platform::ProcessMessages();
    }
    std::vector<std::string> Log;
};

TEST_F(AnimTimerTest, RegistrationResults) {
    TAnimated a(&Log, "a");
    EXPECT_EQ(uikit::SharedAnimTimer(), nullptr);  // obtained on the first registration
    EXPECT_TRUE(uikit::RegisterAnimation(a.StepEvent(), true));
    ASSERT_NE(uikit::SharedAnimTimer(), nullptr);
    EXPECT_EQ(Log, (std::vector<std::string>{"a"}));  // called at once
    EXPECT_TRUE(uikit::RegisterAnimation(a.StepEvent(), true));
    EXPECT_EQ(Log.size(), 1u);  // already registered: not called again
    fontcache::TSharedAnimTimer* t = uikit::SharedAnimTimer();
    const fontcache::TAnimClient step{a.StepEvent().Code, &a};
    const fontcache::TAnimClient glow{a.GlowEvent().Code, &a};
    const fontcache::TAnimClient none{nullptr, &a};
    EXPECT_EQ(t->Slots->AddClient(t, &step), 2);
    EXPECT_EQ(t->Slots->AddClient(t, &glow), 1);
    EXPECT_EQ(t->Slots->AddClient(t, &none), 0);
    EXPECT_EQ(t->Slots->AddClient(t, nullptr), 0);
    EXPECT_TRUE(uikit::UnregisterAnimation(a.StepEvent()));
    EXPECT_FALSE(uikit::UnregisterAnimation(a.StepEvent()));
    EXPECT_TRUE(uikit::RegisterAnimation(a.StepEvent(), false));
    EXPECT_EQ(Log.size(), 1u);
}

TEST_F(AnimTimerTest, WithoutTheLibraryRegistrationFailsButCallNowStillCalls) {
    uikit::SetSharedAnimTimerSource(nullptr);
    TAnimated a(&Log, "a");
    EXPECT_FALSE(uikit::RegisterAnimation(a.StepEvent(), true));
    EXPECT_EQ(Log.size(), 1u);
    EXPECT_FALSE(uikit::UnregisterAnimation(a.StepEvent()));
    EXPECT_FALSE(uikit::UnregisterAnimationsOf(&a));
    EXPECT_EQ(uikit::AnimElapsedMs(), 0);
    EXPECT_EQ(uikit::DecayFactor(100), 1.0);
}

TEST_F(AnimTimerTest, EachTickCallsEveryCallbackInRegistrationOrder) {
    TAnimated a(&Log, "a"), b(&Log, "b");
    uikit::RegisterAnimation(b.StepEvent(), false);
    uikit::RegisterAnimation(a.StepEvent(), false);
    uikit::RegisterAnimation(a.GlowEvent(), false);
    EXPECT_EQ(Queue.TimerCount(), 1u);  // the pulse runs while there are clients
    Tick();
    Tick();
    EXPECT_EQ(Log, (std::vector<std::string>{"b", "a", "a.glow", "b", "a", "a.glow"}));
    EXPECT_EQ(uikit::AnimElapsedMs(), 16);
}

TEST_F(AnimTimerTest, UnregisteringAnObjectRemovesEachOfItsCallbacks) {
    TAnimated a(&Log, "a"), b(&Log, "b");
    uikit::RegisterAnimation(a.StepEvent(), false);
    uikit::RegisterAnimation(b.StepEvent(), false);
    uikit::RegisterAnimation(a.GlowEvent(), false);
    EXPECT_TRUE(uikit::UnregisterAnimationsOf(&a));
    EXPECT_FALSE(uikit::UnregisterAnimationsOf(&a));
    Tick();
    EXPECT_EQ(Log, (std::vector<std::string>{"b"}));
    EXPECT_TRUE(uikit::UnregisterAnimationsOf(&b));
    EXPECT_EQ(Queue.TimerCount(), 0u);  // the last client stopped the pulse
    Tick(100);
    EXPECT_EQ(Log.size(), 1u);
}

// A callback that removes itself, one that removes a later one, and one that registers another:
// removed ones are not called (from now on, in this tick too), added ones from the next tick.
TEST_F(AnimTimerTest, CallbacksMayChangeTheRegistrationsDuringATick) {
    TAnimated a(&Log, "a"), b(&Log, "b"), c(&Log, "c"), d(&Log, "d");
    a.OnStep = [&] { uikit::UnregisterAnimation(a.StepEvent()); };
    b.OnStep = [&] {
        uikit::UnregisterAnimation(c.StepEvent());
        uikit::RegisterAnimation(d.StepEvent(), false);
    };
    for (TAnimated* x : {&a, &b, &c}) uikit::RegisterAnimation(x->StepEvent(), false);
    Tick();
    EXPECT_EQ(Log, (std::vector<std::string>{"a", "b"}));
    Log.clear();
    b.OnStep = nullptr;
    Tick();
    EXPECT_EQ(Log, (std::vector<std::string>{"b", "d"}));
    // Removing every callback of the object being called, from inside its call.
    Log.clear();
    d.OnStep = [&] { uikit::UnregisterAnimationsOf(&b); };
    uikit::RegisterAnimation(b.GlowEvent(), false);
    Tick();
    EXPECT_EQ(Log, (std::vector<std::string>{"b", "d"}));
    Log.clear();
    Tick();
    EXPECT_EQ(Log, (std::vector<std::string>{"d"}));
}

// While the user-interface thread is busy, pulses coalesce into one call; the ticks that came
// while it was pending are counted with the next one, and ElapsedMs tells the real time.
TEST_F(AnimTimerTest, ElapsedTicksCountsCoalescedPulsesPerCaller) {
    TAnimated a(&Log, "a"), b(&Log, "b");
    std::vector<int32_t> seenA, seenB;
    bool bAsks = false;
    a.OnStep = [&] { seenA.push_back(uikit::AnimElapsedTicks()); };
    b.OnStep = [&] {
        if (bAsks) seenB.push_back(uikit::AnimElapsedTicks());
    };
    uikit::RegisterAnimation(a.StepEvent(), false);
    uikit::RegisterAnimation(b.StepEvent(), false);
    Tick();
    Tick();
    Queue.Advance(16 * 4);  // four pulses, one message
    EXPECT_EQ(platform::QueuedMessageCount(), 1u);
    platform::ProcessMessages();
    EXPECT_EQ(uikit::AnimElapsedMs(), 64);
    bAsks = true;
    Tick();
    EXPECT_EQ(seenA, (std::vector<int32_t>{1, 1, 1, 4}));
    EXPECT_EQ(seenB, (std::vector<int32_t>{7}));  // b had not asked since it registered
    EXPECT_EQ(uikit::AnimElapsedMs(), 16);
    EXPECT_EQ(Log.size(), 8u);
}

struct TDecayCase {
    double T, Factor;
};
class AnimDecay : public AnimTimerTest, public ::testing::WithParamInterface<TDecayCase> {};
TEST_P(AnimDecay, OnePercentLeftAfterT) {
    TAnimated a(&Log, "a");
    uikit::RegisterAnimation(a.StepEvent(), false);
    Tick(20);  // ElapsedMs 20
    EXPECT_NEAR(uikit::DecayFactor(GetParam().T), GetParam().Factor, 1e-12);
}
INSTANTIATE_TEST_SUITE_P(Cases, AnimDecay,
                         ::testing::Values(TDecayCase{20, 0.01}, TDecayCase{40, 0.1}, TDecayCase{10, 0.0001},
                                           TDecayCase{80, 0.31622776601683794}, TDecayCase{0, 0}, TDecayCase{-5, 0}));

TEST_F(AnimTimerTest, SettingsFollowTheDisplayAndTheSmoothingFactor) {
    EXPECT_EQ(uikit::AnimTickInterval, 16);  // 60 Hz estimated: |-16|
    // s per 16 ms tick leaves 1 % after 128 x 1.07421875 = 137.5 ms.
    EXPECT_NEAR(std::pow(1 - uikit::AnimSmoothing, 137.5 / 16), 0.01, 1e-12);
    uikit::SetSmoothingFactor(0);
    EXPECT_EQ(uikit::AnimSmoothing, 1);
    uikit::SetSmoothingFactor(64);  // 68.75 ms
    EXPECT_NEAR(std::pow(1 - uikit::AnimSmoothing, 68.75 / 16), 0.01, 1e-12);

    TAnimated a(&Log, "a");
    uikit::RegisterAnimation(a.StepEvent(), false);
    fontcache::TSharedAnimTimer* t = uikit::SharedAnimTimer();
    EXPECT_EQ(t->Slots->TickInterval(t), 16);
    platform::TScreenSettings s = platform::ScreenSettings();
    s.DisplayFrequency = 144;  // 72 Hz estimated: -13
    platform::SetScreenSettings(s);
    uikit::UpdateAnimationSettings();
    EXPECT_EQ(uikit::AnimTickInterval, 13);
    EXPECT_EQ(t->Slots->TickInterval(t), 13);
    Tick(13);  // the pulse was re-timed to 13 ms
    EXPECT_EQ(Log.size(), 1u);
    EXPECT_EQ(uikit::AnimElapsedMs(), 13);
}

// Two views of the one clock, as two plugins of a process would hold: the first attached view
// drives the pulse for both; when it shuts down, the other takes the pulse over.
TEST_F(AnimTimerTest, TwoViewsShareOneClock) {
    TAnimated a(&Log, "a"), b(&Log, "b");
    uikit::RegisterAnimation(a.StepEvent(), false);
    auto* other = static_cast<fontcache::TSharedAnimTimer*>(LibraryAcquire()());
    ASSERT_NE(other, nullptr);
    struct THost {
        int Starts = 0, Stops = 0;
        int32_t Interval = 0;
        static bool Start(void* C, int32_t I) {
            static_cast<THost*>(C)->Starts++;
            static_cast<THost*>(C)->Interval = I;
            return true;
        }
        static void Stop(void* C) { static_cast<THost*>(C)->Stops++; }
    } host;
    fontcache::TAnimTimerHost record;
    record.Context = &host;
    record.StartPulse = THost::Start;
    record.StopPulse = THost::Stop;
    EXPECT_TRUE(other->Slots->Attach(other, &record));
    const fontcache::TAnimClient client{b.StepEvent().Code, &b};
    EXPECT_EQ(other->Slots->AddClient(other, &client), 1);
    EXPECT_EQ(host.Starts, 0);  // the kit's view drives
    Tick();
    EXPECT_EQ(Log, (std::vector<std::string>{"a", "b"}));
    const int64_t ticks = other->Slots->TickCount(other);
    other->Slots->Tick(other, 1);  // not the driver: nothing happens
    EXPECT_EQ(other->Slots->TickCount(other), ticks);
    uikit::FinalizeQuickTimers();  // the kit's view shuts down
    EXPECT_EQ(Queue.TimerCount(), 0u);
    EXPECT_EQ(host.Starts, 1);
    EXPECT_EQ(host.Interval, 16);
    Log.clear();
    other->Slots->Tick(other, 2);  // now it drives; no counter: 2 x 16 ms
    EXPECT_EQ(Log, (std::vector<std::string>{"b"}));
    EXPECT_EQ(other->Slots->ElapsedMs(other), 32);
    EXPECT_EQ(other->Slots->TickCount(other), ticks + 2);
    fontcache::TAnimTimerHost shortRecord;
    shortRecord.Size = 8;
    EXPECT_FALSE(other->Slots->Attach(other, &shortRecord));
    other->Slots->Shutdown(other);
    EXPECT_EQ(host.Stops, 1);
}

}  // namespace
