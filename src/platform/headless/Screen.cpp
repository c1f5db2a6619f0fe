// The headless screen: every fact is a setting.
#include "platform/Screen.h"

#include <mutex>

#include "platform/Clock.h"
#include "platform/headless/TestHooks.h"

namespace platform {

namespace {

std::mutex& Lock() {
    static std::mutex m;
    return m;
}

TScreenSettings& Settings() {
    static TScreenSettings s;
    return s;
}

template <class F> auto Read(F&& Body) {
    std::lock_guard<std::mutex> guard(Lock());
    return Body(Settings());
}

}  // namespace

TScreenSettings ScreenSettings() {
    return Read([](const TScreenSettings& s) { return s; });
}

void SetScreenSettings(const TScreenSettings& NewSettings) {
    std::lock_guard<std::mutex> guard(Lock());
    Settings() = NewSettings;
}

void ResetScreen() { SetScreenSettings(TScreenSettings{}); }

int32_t ScreenPixelsPerInch() {
    return Read([](const TScreenSettings& s) { return s.PixelsPerInch; });
}

int32_t VirtualDesktopWidth() {
    return Read([](const TScreenSettings& s) { return s.DesktopWidth; });
}

int32_t VirtualDesktopHeight() {
    return Read([](const TScreenSettings& s) { return s.DesktopHeight; });
}

int32_t MonitorCount() {
    return Read([](const TScreenSettings& s) { return int32_t(s.Monitors.size()); });
}

bool HasMonitorRawDpiQuery() {
    return Read([](const TScreenSettings& s) { return s.HasRawDpiQuery; });
}

std::optional<TRawDpi> MonitorRawDpi(int32_t Index) {
    return Read([Index](const TScreenSettings& s) -> std::optional<TRawDpi> {
        if (!s.HasRawDpiQuery || Index < 0 || size_t(Index) >= s.Monitors.size()) return std::nullopt;
        const TMonitorSettings& m = s.Monitors[size_t(Index)];
        if (m.RawDpiFails) return std::nullopt;
        return TRawDpi{m.RawDpiX, m.RawDpiY};
    });
}

std::optional<bool> IsProcessDPIAware() {
    return Read([](const TScreenSettings& s) -> std::optional<bool> {
        if (!s.HasDPIAwareQuery) return std::nullopt;
        return s.DPIAware;
    });
}

int32_t DisplayModeFrequency() {
    return Read([](const TScreenSettings& s) { return s.DisplayFrequency; });
}

bool IsCompositionEnabled() {
    return Read([](const TScreenSettings& s) { return s.CompositionEnabled; });
}

std::optional<TCompositionTiming> CompositionTiming() {
    return Read([](const TScreenSettings& s) -> std::optional<TCompositionTiming> {
        if (!s.CompositionEnabled || !s.HasCompositionTiming) return std::nullopt;
        TCompositionTiming t{s.RefreshNumerator, s.RefreshDenominator};
        const IClock& clock = ActiveClock();
        const int64_t f = clock.CounterFrequency();
        if (f > 0 && s.RefreshNumerator != 0) {
            // f * den / num, split so that no product leaves 64 bits for any counter a machine has.
            const uint64_t num = s.RefreshNumerator, den = s.RefreshDenominator, uf = uint64_t(f);
            t.RefreshPeriod = int64_t(uf / num * den + uf % num * den / num);
            if (t.RefreshPeriod > 0) {
                // The blanks lie on a grid through VBlankPhase; the next one is the first at or after now.
                const int64_t now = clock.Counter(), p = t.RefreshPeriod;
                int64_t k = (now - s.VBlankPhase) / p;
                if (s.VBlankPhase + k * p < now) ++k;
                t.VBlank = s.VBlankPhase + k * p;
            }
        }
        return t;
    });
}

}  // namespace platform
