// The headless clock: the C++ steady clock in nanoseconds stands in for the performance counter.
#include "platform/Clock.h"

#include <chrono>

namespace platform {

namespace {

class TSteadyClock : public IClock {
public:
    int64_t CounterFrequency() const override {
        using period = std::chrono::steady_clock::period;
        return int64_t(period::den / period::num);
    }
    int64_t Counter() const override { return int64_t(std::chrono::steady_clock::now().time_since_epoch().count()); }
};

std::atomic<IClock*> InForce{nullptr};

}  // namespace

IClock& SystemClock() {
    static TSteadyClock clock;
    return clock;
}

IClock& ActiveClock() {
    IClock* c = InForce.load(std::memory_order_acquire);
    return c ? *c : SystemClock();
}

void SetActiveClock(IClock* Clock) { InForce.store(Clock, std::memory_order_release); }

int64_t CounterToMs(int64_t Ticks, int64_t Frequency) {
    if (Frequency <= 0) return 0;
    // Split so that Ticks * 1000 cannot overflow for any counter a machine reaches.
    return Ticks / Frequency * 1000 + Ticks % Frequency * 1000 / Frequency;
}

}  // namespace platform
