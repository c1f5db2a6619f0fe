#pragma once
// What the kit needs to know of the display: the logical resolution, the virtual desktop, the
// monitors and their raw resolution, the process's DPI awareness, the display mode's refresh rate
// and the desktop compositor's timing. The headless backend holds these facts as settings that
// tests and lumetra change (headless/TestHooks.h); a real backend asks the system.
// Any thread: timer threads read the composition timing, so the facts sit behind one mutex.
#include <cstdint>
#include <optional>

#include "platform/Module.h"

namespace platform {

struct TRawDpi {
    uint32_t X = 0, Y = 0;
};

struct TCompositionTiming {
    uint32_t RateNumerator = 0;  // refresh rate = RateNumerator / RateDenominator Hz
    uint32_t RateDenominator = 0;
    // In units of the clock in force (platform/Clock.h); both 0 while its frequency is unknown.
    int64_t RefreshPeriod = 0;  // counter units per refresh
    int64_t VBlank = 0;         // counter value of the next vertical blank, at or after now
};

LUMETRA_PLATFORM_API int32_t ScreenPixelsPerInch();
LUMETRA_PLATFORM_API int32_t VirtualDesktopWidth();
LUMETRA_PLATFORM_API int32_t VirtualDesktopHeight();
LUMETRA_PLATFORM_API int32_t MonitorCount();
LUMETRA_PLATFORM_API bool HasMonitorRawDpiQuery();
// Raw (physical) resolution of monitor Index; nullopt when the query is missing, there is no such
// monitor, or the call fails.
LUMETRA_PLATFORM_API std::optional<TRawDpi> MonitorRawDpi(int32_t Index);
// nullopt when the query is missing.
LUMETRA_PLATFORM_API std::optional<bool> IsProcessDPIAware();
LUMETRA_PLATFORM_API int32_t DisplayModeFrequency();
LUMETRA_PLATFORM_API bool IsCompositionEnabled();
// nullopt while composition is off or its timing cannot be read.
LUMETRA_PLATFORM_API std::optional<TCompositionTiming> CompositionTiming();

}  // namespace platform
