#pragma once
// What the kit needs of time: a high-resolution monotonic counter and its frequency (the
// performance counter). SystemClock is the backend's; the headless tests put a clock of their own
// in force and advance it by hand, so nothing that reads ActiveClock depends on real time.
// Any thread: timer threads read the clock in force.
#include <cstdint>

#include "platform/Module.h"

namespace platform {

struct IClock {
    virtual ~IClock() = default;
    virtual int64_t CounterFrequency() const = 0;  // ticks per second; 0 when unknown
    virtual int64_t Counter() const = 0;
};

LUMETRA_PLATFORM_API IClock& SystemClock();  // the backend's

// The clock the kit reads: the system clock, unless the headless backend's tests put another in
// force (headless/TestHooks.h).
LUMETRA_PLATFORM_API IClock& ActiveClock();

// Whole milliseconds in Ticks counter units, rounded toward zero; 0 when Frequency is unknown.
LUMETRA_PLATFORM_API int64_t CounterToMs(int64_t Ticks, int64_t Frequency);

}  // namespace platform
