#pragma once
// What the kit needs to know of the display: the logical resolution, the virtual desktop, the
// monitors and their raw resolution, the process's DPI awareness, the display mode's refresh rate
// and the desktop compositor's timing. The headless backend holds these facts as settings that
// tests and lumetra change (ResetScreen restores the defaults); a real backend asks the system.
// Any thread: timer threads read the composition timing, so the facts sit behind one mutex.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/Graphics.h"

namespace platform {

struct TMonitorSettings {
    bool RawDpiFails = false;   // the raw-resolution call returns an error for this monitor
    uint32_t RawDpiX = 96;
    uint32_t RawDpiY = 96;
    // Screen pixels. An empty Bounds is the whole virtual desktop; an empty WorkArea is Bounds less
    // a task bar of TaskBarHeight along the bottom.
    TIntRect Bounds;
    TIntRect WorkArea;
};

inline constexpr int32_t TaskBarHeight = 40;

// The headless screen. Defaults: a 1920 x 1080 desktop at 96 PPI on one monitor whose raw
// resolution cannot be queried, a DPI-aware process, 60 Hz, composition on at 60/1.
struct TScreenSettings {
    int32_t PixelsPerInch = 96;      // logical
    int32_t DesktopWidth = 1920;     // the virtual desktop: all monitors together
    int32_t DesktopHeight = 1080;
    std::vector<TMonitorSettings> Monitors = {TMonitorSettings{}};
    bool HasRawDpiQuery = false;     // the per-monitor raw-resolution entry exists
    bool HasDPIAwareQuery = true;    // the process DPI-awareness entry exists
    bool DPIAware = true;
    int32_t DisplayFrequency = 60;   // Hz of the current display mode; 0 and 1 mean the hardware default
    bool CompositionEnabled = true;
    bool HasCompositionTiming = true;  // the compositor answers timing queries while it is on
    uint32_t RefreshNumerator = 60;    // the compositor's refresh rate as a ratio
    uint32_t RefreshDenominator = 1;
    int64_t VBlankPhase = 0;           // counter value of one vertical blank (clock in force); the
                                       // others follow at the refresh period
    // The windows' screen and input facts (platform/Windows.h).
    uint32_t DesktopColor = 0x3A6EA5;  // 0x00RRGGBB behind every window in the screen picture
    uint32_t DoubleClickTime = 500;    // ms between the presses of a double click, at most
    int32_t DoubleClickWidth = 4;      // the second press lies within half of these of the first
    int32_t DoubleClickHeight = 4;
    int32_t DragWidth = 4, DragHeight = 4;
    int32_t CursorWidth = 32, CursorHeight = 32;
    bool CursorShadow = true;
    uint32_t WheelScrollLines = 3;
    bool SwapButtons = false;
    bool MinimizeAnimation = true;
    int32_t Digitizer = 0;             // digitizer capability bits; 0: no touch screen
    int32_t MaximumTouches = 0;
    bool TabletPC = false;
    uint32_t VersionMajor = 6;         // what an application without a version manifest is told
    uint32_t VersionMinor = 2;
};

TScreenSettings ScreenSettings();
void SetScreenSettings(const TScreenSettings& Settings);
void ResetScreen();

struct TRawDpi {
    uint32_t X = 0, Y = 0;
};

struct TCompositionTiming {
    uint32_t RateNumerator = 0;    // refresh rate = RateNumerator / RateDenominator Hz
    uint32_t RateDenominator = 0;
    // In units of the clock in force (platform/Clock.h); both 0 while its frequency is unknown.
    int64_t RefreshPeriod = 0;     // counter units per refresh
    int64_t VBlank = 0;            // counter value of the next vertical blank, at or after now
};

int32_t ScreenPixelsPerInch();
int32_t VirtualDesktopWidth();
int32_t VirtualDesktopHeight();
int32_t MonitorCount();
bool HasMonitorRawDpiQuery();
// Raw (physical) resolution of monitor Index; nullopt when the query is missing, there is no such
// monitor, or the call fails.
std::optional<TRawDpi> MonitorRawDpi(int32_t Index);
// nullopt when the query is missing.
std::optional<bool> IsProcessDPIAware();
int32_t DisplayModeFrequency();
bool IsCompositionEnabled();
// nullopt while composition is off or its timing cannot be read.
std::optional<TCompositionTiming> CompositionTiming();

}  // namespace platform
