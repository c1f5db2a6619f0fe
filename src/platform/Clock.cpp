#include "platform/Clock.h"

namespace platform {

int64_t CounterToMs(int64_t Ticks, int64_t Frequency) {
    if (Frequency <= 0) return 0;
    // Split so that Ticks * 1000 cannot overflow for any counter a machine reaches.
    return Ticks / Frequency * 1000 + Ticks % Frequency * 1000 / Frequency;
}

}  // namespace platform
