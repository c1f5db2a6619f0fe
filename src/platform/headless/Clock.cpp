// The headless backend's clock in force: the system clock unless a test put its own in force.
#include <atomic>

#include "platform/Clock.h"
#include "platform/headless/TestHooks.h"

namespace platform {

namespace {
std::atomic<IClock*> InForce{nullptr};
}  // namespace

IClock& ActiveClock() {
    IClock* c = InForce.load(std::memory_order_acquire);
    return c ? *c : SystemClock();
}

void SetActiveClock(IClock* Clock) { InForce.store(Clock, std::memory_order_release); }

}  // namespace platform
