#pragma once
// The headless backend's test hooks: what tests and lumetra set in place of a real machine's facts,
// and what they read back to check the platform's work. They belong to this backend only; a real
// backend asks its system instead and has none of them.
// Any thread unless a hook says otherwise.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Module.h"
#include "platform/Rect.h"
#include "platform/Timers.h"

namespace platform {

// ---- the clock ------------------------------------------------------------------------------

// Puts Clock in force for every ActiveClock reader; nullptr restores SystemClock. A clock put in
// force must outlive every reader, so tests restore the system clock before theirs goes.
LUMETRA_PLATFORM_API void SetActiveClock(IClock* Clock);

// A clock that moves only when told. Frequency 0 stands for a machine without a counter.
class TTestClock : public IClock {
public:
    explicit TTestClock(int64_t Frequency = 10'000'000, int64_t Start = 0) : FFrequency(Frequency), FCounter(Start) {}
    int64_t CounterFrequency() const override { return FFrequency.load(std::memory_order_relaxed); }
    int64_t Counter() const override { return FCounter.load(std::memory_order_relaxed); }
    void SetFrequency(int64_t Frequency) { FFrequency.store(Frequency, std::memory_order_relaxed); }
    void SetCounter(int64_t Value) { FCounter.store(Value, std::memory_order_relaxed); }
    void Advance(int64_t Ticks) { FCounter.fetch_add(Ticks, std::memory_order_relaxed); }
    // Whole milliseconds; nothing moves while the frequency is unknown.
    void AdvanceMs(int64_t Ms) { Advance(Ms * CounterFrequency() / 1000); }

private:
    std::atomic<int64_t> FFrequency{0};
    std::atomic<int64_t> FCounter{0};
};

// Puts Clock in force for a scope and restores the system clock after it.
class TClockScope {
public:
    explicit TClockScope(IClock& Clock) { SetActiveClock(&Clock); }
    ~TClockScope() { SetActiveClock(nullptr); }
    TClockScope(const TClockScope&) = delete;
    TClockScope& operator=(const TClockScope&) = delete;
};

// ---- timers ---------------------------------------------------------------------------------

LUMETRA_PLATFORM_API void SetActiveTimerQueue(ITimerQueue* Queue);  // nullptr restores the system queue

// Timers that fire when the test says so. Advance moves time forward in whole milliseconds and
// runs every callback that falls due on the way, in due order (ties in creation order), on the
// calling thread; the clock given to the constructor is set to each due time before its callback.
class LUMETRA_PLATFORM_API TManualTimerQueue : public ITimerQueue {
public:
    explicit TManualTimerQueue(TTestClock* Clock = nullptr) : FClock(Clock) {}
    TTimerHandle CreateTimer(TTimerCallback Callback, void* Param, int32_t DueMs, int32_t PeriodMs) override;
    bool ChangeTimer(TTimerHandle Timer, int32_t DueMs, int32_t PeriodMs) override;
    bool DeleteTimer(TTimerHandle Timer) override;

    void Advance(int64_t Ms);
    int64_t NowMs() const;                                 // milliseconds advanced since construction
    size_t TimerCount() const;                             // timers created and not deleted
    int32_t PeriodOf(TTimerHandle Timer) const;            // -1 for an unknown handle
    int64_t NextDueOf(TTimerHandle Timer) const;           // in NowMs terms; -1 when unknown or spent
    void SetFailCreate(bool Fail) { FFailCreate = Fail; }  // the next creations fail

private:
    struct TEntry {
        TTimerHandle Handle = 0;
        TTimerCallback Callback = nullptr;
        void* Param = nullptr;
        int64_t Due = -1;  // NowMs terms; -1: spent (a one-shot that fired)
        int32_t Period = 0;
    };
    void MoveClockTo(int64_t Ms);

    mutable std::mutex FLock;
    std::vector<TEntry> FTimers;   // in creation order
    TTestClock* FClock = nullptr;  // not owned; the test's
    int64_t FNow = 0;
    int64_t FClockMs = 0;  // the time the clock was last moved to
    TTimerHandle FNext = 1;
    bool FFailCreate = false;
};

// The timer resolution requests in force, oldest first; the caps are a setting (ResetTimerPeriods
// restores 1 .. 1000000 and forgets every request).
LUMETRA_PLATFORM_API std::vector<int32_t> ActiveTimerPeriods();
LUMETRA_PLATFORM_API void SetTimerPeriodCaps(TTimerPeriodCaps Caps);
LUMETRA_PLATFORM_API void ResetTimerPeriods();

// ---- the screen -----------------------------------------------------------------------------

struct TMonitorSettings {
    bool RawDpiFails = false;  // the raw-resolution call returns an error for this monitor
    uint32_t RawDpiX = 96;
    uint32_t RawDpiY = 96;
};

inline constexpr int32_t TaskBarHeight = 40;

// The headless screen. Defaults: a 1920 x 1080 desktop at 96 PPI on one monitor whose raw
// resolution cannot be queried, a DPI-aware process, 60 Hz, composition on at 60/1.
struct TScreenSettings {
    int32_t PixelsPerInch = 96;   // logical
    int32_t DesktopWidth = 1920;  // the virtual desktop: all monitors together
    int32_t DesktopHeight = 1080;
    std::vector<TMonitorSettings> Monitors = {TMonitorSettings{}};
    bool HasRawDpiQuery = false;   // the per-monitor raw-resolution entry exists
    bool HasDPIAwareQuery = true;  // the process DPI-awareness entry exists
    bool DPIAware = true;
    int32_t DisplayFrequency = 60;  // Hz of the current display mode; 0 and 1 mean the hardware default
    bool CompositionEnabled = true;
    bool HasCompositionTiming = true;  // the compositor answers timing queries while it is on
    uint32_t RefreshNumerator = 60;    // the compositor's refresh rate as a ratio
    uint32_t RefreshDenominator = 1;
    int64_t VBlankPhase = 0;  // counter value of one vertical blank (clock in force); the
                              // others follow at the refresh period
    // The monitors' geometry in screen pixels, by the index of Monitors. A missing or empty bounds
    // rectangle is the whole virtual desktop; a missing or empty work area is the bounds less a task
    // bar of TaskBarHeight along the bottom.
    std::vector<TIntRect> MonitorBounds;
    std::vector<TIntRect> MonitorWorkAreas;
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
    // Pointing hardware: digitizer capability bits (Digitizer... of platform/Windows.h; 0: no touch
    // screen, no pen), the simultaneous touches it reports, and the machine's form.
    int32_t Digitizer = 0;
    int32_t MaximumTouches = 0;
    bool TabletPC = false;
    int32_t ConvertibleSlateMode = 1;  // as the system reports it: 0 in slate mode
    bool SystemDocked = false;
    uint32_t VersionMajor = 6;  // what an application without a version manifest is told
    uint32_t VersionMinor = 2;
};

LUMETRA_PLATFORM_API TScreenSettings ScreenSettings();
LUMETRA_PLATFORM_API void SetScreenSettings(const TScreenSettings& Settings);
LUMETRA_PLATFORM_API void ResetScreen();

// ---- graphics objects and message boxes -------------------------------------------------------

// Counts of live sections, contexts and palettes (leak tests), and a test hook that makes the
// next Count section requests fail as if the system were out of resources.
LUMETRA_PLATFORM_API int LiveGraphicsObjects();
LUMETRA_PLATFORM_API void FailNextSections(int Count);

// The message boxes shown so far, as "Caption: Text", oldest first.
LUMETRA_PLATFORM_API std::vector<std::string> ShownMessageBoxes();
LUMETRA_PLATFORM_API void ClearShownMessageBoxes();

}  // namespace platform
