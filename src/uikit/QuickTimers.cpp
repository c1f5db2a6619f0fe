#include "uikit/QuickTimers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/Screen.h"

namespace uikit {

namespace {

int32_t Saturate(__int128 V) { return int32_t(std::clamp<__int128>(V, INT32_MIN, INT32_MAX)); }

// floor(A / B) for B > 0, exact for every 128-bit A.
__int128 FloorDiv(__int128 A, __int128 B) {
    __int128 q = A / B;
    if (A % B != 0 && A < 0) --q;
    return q;
}

}  // namespace

int32_t DisplayFrameInterval(int32_t Frames) {
    const int64_t n = int64_t(Frames) + 1;
    __int128 c = 0;
    if (platform::IsCompositionEnabled()) {
        // A compositor reporting a zero rate is treated like one whose timing cannot be read.
        const auto timing = platform::CompositionTiming();
        if (timing && timing->RateNumerator != 0) {
            c = FloorDiv(__int128(n) * 1000 * timing->RateDenominator, timing->RateNumerator);
            if (c > 0) {
                // A compositor running at a multiple of the display's rate: pace by 8 ms or more.
                while (c < __int128(8) * n) c *= 2;
                if (c > __int128(20) * n) c = 0;
            }
        }
    }
    if (c == 0) {
        int32_t d = platform::DisplayModeFrequency();
        if (d >= 50) {
            while (d >= 120) d /= 2;
            c = -__int128(std::floor(1000.0 / d * double(n)));
        }
    }
    if (c == 0) c = -__int128(std::floor(16.666666666666668 * double(n)));
    return Saturate(c);
}

}  // namespace uikit
