#pragma once
// Timer-queue timers and the system timer resolution. A timer's callback runs on the queue's own
// timer thread (never the user-interface thread), so callbacks only post messages and touch
// state meant for two threads. The queue in force is the system's unless a headless test puts one
// of its own in force (headless/TestHooks.h).
#include <cstdint>

#include "platform/Module.h"
#include "platform/Clock.h"

namespace platform {

using TTimerHandle = uintptr_t;                // 0 = none
using TTimerCallback = void (*)(void* Param);  // timer thread; must not throw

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

LUMETRA_PLATFORM_API ITimerQueue& SystemTimerQueue();  // the default queue: one timer thread, real time
LUMETRA_PLATFORM_API ITimerQueue& ActiveTimerQueue();  // the system queue unless a test put one in force

// The system timer resolution. Requests nest: each BeginTimerPeriod needs its EndTimerPeriod.
struct TTimerPeriodCaps {
    int32_t PeriodMin = 1;  // milliseconds
    int32_t PeriodMax = 1000000;
};
LUMETRA_PLATFORM_API TTimerPeriodCaps TimerPeriodCaps();
LUMETRA_PLATFORM_API bool BeginTimerPeriod(int32_t PeriodMs);  // false (nothing recorded) outside the caps
LUMETRA_PLATFORM_API bool EndTimerPeriod(int32_t PeriodMs);    // false when no request of that period is active

}  // namespace platform
