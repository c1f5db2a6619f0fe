// The system clock on posix: the C++ steady clock in nanoseconds stands in for the performance
// counter.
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

constinit TSteadyClock SteadyClock;  // no state: nothing to make or to tear down

}  // namespace

IClock& SystemClock() { return SteadyClock; }

}  // namespace platform
