#pragma once
// Timer-queue timers and the system timer resolution. A timer's callback runs on the queue's own
// timer thread (never the user-interface thread), so callbacks only post messages and touch
// state meant for two threads. The queue in force is the system's unless a test puts a
// TManualTimerQueue in force, whose timers fire only when the test advances it, on the test's
// thread, with its TTestClock moved to each due time.
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/Clock.h"

namespace platform {

using TTimerHandle = uintptr_t;                 // 0 = none
using TTimerCallback = void (*)(void* Param);   // timer thread; must not throw

struct ITimerQueue {
    virtual ~ITimerQueue() = default;
    // A timer first due after DueMs and then every PeriodMs (0: once). 0 when it cannot be made
    // (no callback, a negative time, or the system refused).
    virtual TTimerHandle CreateTimer(TTimerCallback Callback, void* Param, int32_t DueMs, int32_t PeriodMs) = 0;
    // Re-arms a timer, also from inside its own callback. False for an unknown handle.
    virtual bool ChangeTimer(TTimerHandle Timer, int32_t DueMs, int32_t PeriodMs) = 0;
    // Deletes a timer and waits for a callback of it that is running on another thread; from
    // inside its own callback it only deletes. False for an unknown handle.
    virtual bool DeleteTimer(TTimerHandle Timer) = 0;
};

ITimerQueue& SystemTimerQueue();       // the default queue: one timer thread, real time
// Stops the system queue's thread and drops its timers, so that a library holding this code can be
// unloaded; a later timer starts the thread again.
void FinalizeTimers();
ITimerQueue& ActiveTimerQueue();
void SetActiveTimerQueue(ITimerQueue* Queue);   // nullptr restores the system queue

// Timers that fire when the test says so. Advance moves time forward in whole milliseconds and
// runs every callback that falls due on the way, in due order (ties in creation order), on the
// calling thread; the clock given to the constructor is set to each due time before its callback.
class TManualTimerQueue : public ITimerQueue {
public:
    explicit TManualTimerQueue(TTestClock* Clock = nullptr) : FClock(Clock) {}
    TTimerHandle CreateTimer(TTimerCallback Callback, void* Param, int32_t DueMs, int32_t PeriodMs) override;
    bool ChangeTimer(TTimerHandle Timer, int32_t DueMs, int32_t PeriodMs) override;
    bool DeleteTimer(TTimerHandle Timer) override;

    void Advance(int64_t Ms);
    int64_t NowMs() const;                   // milliseconds advanced since construction
    size_t TimerCount() const;               // timers created and not deleted
    int32_t PeriodOf(TTimerHandle Timer) const;   // -1 for an unknown handle
    int64_t NextDueOf(TTimerHandle Timer) const;  // in NowMs terms; -1 when unknown or spent
    void SetFailCreate(bool Fail) { FFailCreate = Fail; }   // the next creations fail

private:
    struct TEntry {
        TTimerHandle Handle = 0;
        TTimerCallback Callback = nullptr;
        void* Param = nullptr;
        int64_t Due = -1;                    // NowMs terms; -1: spent (a one-shot that fired)
        int32_t Period = 0;
    };
    void MoveClockTo(int64_t Ms);

    mutable std::mutex FLock;
    std::vector<TEntry> FTimers;             // in creation order
    TTestClock* FClock = nullptr;            // not owned; the test's
    int64_t FNow = 0;
    int64_t FClockMs = 0;                    // the time the clock was last moved to
    TTimerHandle FNext = 1;
    bool FFailCreate = false;
};

// The system timer resolution. Requests nest: each BeginTimerPeriod needs its EndTimerPeriod.
struct TTimerPeriodCaps {
    int32_t PeriodMin = 1;                   // milliseconds
    int32_t PeriodMax = 1000000;
};
TTimerPeriodCaps TimerPeriodCaps();
bool BeginTimerPeriod(int32_t PeriodMs);     // false (nothing recorded) outside the caps
bool EndTimerPeriod(int32_t PeriodMs);       // false when no request of that period is active
// Headless: the requests in force, oldest first; the caps are a setting (ResetTimerPeriods
// restores 1 .. 1000000 and forgets every request).
std::vector<int32_t> ActiveTimerPeriods();
void SetTimerPeriodCaps(TTimerPeriodCaps Caps);
void ResetTimerPeriods();

}  // namespace platform
