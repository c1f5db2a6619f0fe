// The headless screen: every fact is a setting.
#include "platform/Screen.h"

#include <mutex>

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
        return TCompositionTiming{s.RefreshNumerator, s.RefreshDenominator};
    });
}

}  // namespace platform
