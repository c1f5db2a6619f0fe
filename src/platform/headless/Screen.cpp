// The headless screen: every fact is a setting.
#include "platform/Screen.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/Clock.h"
#include "platform/Windows.h"
#include "platform/headless/Injection.h"
#include "platform/headless/TestHooks.h"
#include "platform/headless/WindowSystem.h"

namespace platform {

namespace {

// One lock guards the single settings object below: readers go through Read, setters take it
// themselves. It is not recursive, so a body handed to Read must not call another function that
// takes it; that would deadlock. The lock and the settings are function-local statics, built on
// first use, so they also work during another unit's static initialization.
std::mutex& Lock() {
    static std::mutex m;
    return m;
}

TScreenSettings& Settings() {
    static TScreenSettings s;
    return s;
}

// The plain auto return type drops references, so what leaves here is a value made while the lock
// was held, never a reference into the shared settings.
template <class F>
auto Read(F&& Body) {
    std::lock_guard<std::mutex> guard(Lock());
    return Body(Settings());
}

}  // namespace

// A copy of everything, vectors included, for callers that need several fields to agree with each
// other.
TScreenSettings ScreenSettings() {
    return Read([](const TScreenSettings& s) { return s; });
}

// Replaces every field. To change one, start from ScreenSettings(), edit the copy and pass it
// back; a change another thread makes in between is overwritten.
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
        // The negative test comes before the cast, which would turn -1 into a huge index. A
        // missing query, a bad index and a failing monitor all give the same nullopt.
        if (!s.HasRawDpiQuery || Index < 0 || size_t(Index) >= s.Monitors.size()) return std::nullopt;
        const TMonitorSettings& m = s.Monitors[size_t(Index)];
        if (m.RawDpiFails) return std::nullopt;
        return TRawDpi{m.RawDpiX, m.RawDpiY};
    });
}

std::optional<bool> IsProcessDPIAware() {
    return Read([](const TScreenSettings& s) -> std::optional<bool> {
        // nullopt says the question cannot be asked, which differs from an answer of false.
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
        // The ratio is always reported. RefreshPeriod and VBlank keep their initial values when
        // the clock has no frequency, the numerator is 0 or the period comes out as 0.
        TCompositionTiming t{s.RefreshNumerator, s.RefreshDenominator};
        const IClock& clock = ActiveClock();
        const int64_t f = clock.CounterFrequency();
        if (f > 0 && s.RefreshNumerator != 0) {
            // f * den / num, split so that no product leaves 64 bits for any counter a machine has.
            const uint64_t num = s.RefreshNumerator, den = s.RefreshDenominator, uf = uint64_t(f);
            // At f = 10,000,000 and 60000/1001: 166 * 1001 = 166,166 from the quotient, 40,000 *
            // 1001 / 60,000 = 667 from the remainder, together 166,833 ticks. Splitting loses
            // nothing, since the quotient part is whole.
            t.RefreshPeriod = int64_t(uf / num * den + uf % num * den / num);
            // A zero denominator, or a rate above the clock's frequency, gives period 0, which the
            // division below could not take.
            if (t.RefreshPeriod > 0) {
                // The blanks lie on a grid through VBlankPhase; the next one is the first at or after now.
                const int64_t now = clock.Counter(), p = t.RefreshPeriod;
                // Division truncates toward zero, so the step up is needed only past the phase.
                // Phase 0, period 100, now 250: k = 2 gives 200, so k becomes 3 and the blank is
                // 300. Phase 500, now 50: k = -4 gives 100 at once.
                int64_t k = (now - s.VBlankPhase) / p;
                if (s.VBlankPhase + k * p < now) ++k;
                t.VBlank = s.VBlankPhase + k * p;
            }
        }
        return t;
    });
}

// ---- monitors and metrics of the window system

namespace {

// Rectangles that do not overlap would give inverted edges; callers get the zero rectangle
// instead.
TIntRect Intersect(const TIntRect& A, const TIntRect& B) {
    TIntRect r{std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right),
               std::min(A.Bottom, B.Bottom)};
    return r.Empty() ? TIntRect{} : r;
}

// Built afresh on each call, so a settings change shows at once. The Monitors setting decides the
// count; surplus entries in the two geometry lists are ignored.
std::vector<TMonitorInfo> Monitors() {
    return Read([](const TScreenSettings& s) {
        std::vector<TMonitorInfo> out;
        const TIntRect desk{0, 0, std::max(0, s.DesktopWidth), std::max(0, s.DesktopHeight)};
        for (size_t i = 0; i < s.Monitors.size(); ++i) {
            TMonitorInfo m;
            m.Bounds = i < s.MonitorBounds.size() && !s.MonitorBounds[i].Empty() ? s.MonitorBounds[i] : desk;
            m.WorkArea = i < s.MonitorWorkAreas.size() ? s.MonitorWorkAreas[i] : TIntRect{};
            if (m.WorkArea.Empty()) {
                m.WorkArea = m.Bounds;
                // Bounds of 0..1080 leave a work area down to 1040. A monitor lower than the task
                // bar gets a work area of no height, not an inverted one.
                m.WorkArea.Bottom = std::max(m.WorkArea.Top, m.WorkArea.Bottom - TaskBarHeight);
            }
            m.Primary = i == 0;
            out.push_back(m);
        }
        return out;
    });
}

// The cast widens the product to 64 bits before it is taken.
int64_t Area(const TIntRect& R) { return R.Empty() ? 0 : int64_t(R.Right - R.Left) * (R.Bottom - R.Top); }

}  // namespace

int32_t MonitorFromPoint(TIntPoint P, bool Nearest) {
    const std::vector<TMonitorInfo> ms = Monitors();
    int32_t best = -1;
    int64_t bestD = INT64_MAX;
    for (size_t i = 0; i < ms.size(); ++i) {
        const TIntRect& b = ms[i].Bounds;
        if (P.X >= b.Left && P.X < b.Right && P.Y >= b.Top && P.Y < b.Bottom) return int32_t(i);
        // Right and Bottom are exclusive, hence the + 1: with bounds 0..1920 the last column is
        // 1919, so x = 1925 is 6 away, just as x = -6 is.
        const int64_t dx = P.X < b.Left ? b.Left - P.X : P.X >= b.Right ? P.X - b.Right + 1 : 0;
        const int64_t dy = P.Y < b.Top ? b.Top - P.Y : P.Y >= b.Bottom ? P.Y - b.Bottom + 1 : 0;
        // Squared distances order the same as real ones, so no root is needed. The strict
        // comparison gives a tie to the lower index.
        if (dx * dx + dy * dy < bestD) bestD = dx * dx + dy * dy, best = int32_t(i);
    }
    // Even with Nearest the result is -1 when no monitors are set.
    return Nearest ? best : -1;
}

// A child window is judged by its top-level window. The largest overlap wins: a window over x
// 1800..2200, with monitors meeting at 1920, has 120 columns on the first and 280 on the second,
// so the second is chosen.
int32_t MonitorFromWindow(TWindowHandle Window) {
    const TIntRect r = GetWindowRect(GetTopLevel(Window));
    const std::vector<TMonitorInfo> ms = Monitors();
    int32_t best = -1;
    int64_t bestA = 0;
    for (size_t i = 0; i < ms.size(); ++i)
        if (const int64_t a = Area(Intersect(r, ms[i].Bounds)); a > bestA) bestA = a, best = int32_t(i);
    // With no overlap at all, the monitor nearest the window's top left corner stands in.
    return best >= 0 ? best : MonitorFromPoint({r.Left, r.Top}, true);
}

bool GetMonitorInfo(int32_t Monitor, TMonitorInfo& Info) {
    const std::vector<TMonitorInfo> ms = Monitors();
    // Info is left untouched on failure.
    if (Monitor < 0 || size_t(Monitor) >= ms.size()) return false;
    Info = ms[size_t(Monitor)];
    return true;
}

int32_t GetSystemMetrics(int32_t Index) {
    return Read([Index](const TScreenSettings& s) -> int32_t {
        switch (Index) {
        case SmCxScreen:
            // The primary monitor's own width if it has bounds, otherwise the whole desktop's;
            // SmCxVirtualScreen gives the desktop's in both cases.
            return s.MonitorBounds.empty() || s.MonitorBounds[0].Empty()
                       ? s.DesktopWidth
                       : s.MonitorBounds[0].Right - s.MonitorBounds[0].Left;
        case SmCyScreen:
            return s.MonitorBounds.empty() || s.MonitorBounds[0].Empty()
                       ? s.DesktopHeight
                       : s.MonitorBounds[0].Bottom - s.MonitorBounds[0].Top;
        case SmCxVScroll:
        case SmCyHScroll: return 17;
        case SmCyCaption: return 23;
        case SmCxBorder:
        case SmCyBorder: return 1;
        case SmCxCursor: return s.CursorWidth;
        case SmCyCursor: return s.CursorHeight;
        case SmSwapButton: return s.SwapButtons ? 1 : 0;
        case SmCxDoubleClk: return s.DoubleClickWidth;
        case SmCyDoubleClk: return s.DoubleClickHeight;
        case SmCxDrag: return s.DragWidth;
        case SmCyDrag: return s.DragHeight;
        case SmMouseWheelPresent: return 1;
        case SmXVirtualScreen:
        case SmYVirtualScreen: return 0;
        case SmCxVirtualScreen: return s.DesktopWidth;
        case SmCyVirtualScreen: return s.DesktopHeight;
        case SmCMonitors: return int32_t(s.Monitors.size());
        case SmTabletPC: return s.TabletPC ? 1 : 0;
        case SmDigitizer: return s.Digitizer;
        case SmMaximumTouches: return s.MaximumTouches;
        case SmConvertibleSlateMode: return s.ConvertibleSlateMode;
        case SmSystemDocked: return s.SystemDocked ? 1 : 0;
        // An unknown index gives 0, which a caller cannot tell from a metric that is really 0.
        default: return 0;
        }
    });
}

uint32_t GetDoubleClickTime() {
    return Read([](const TScreenSettings& s) { return s.DoubleClickTime; });
}

uint32_t GetWheelScrollLines() {
    return Read([](const TScreenSettings& s) { return s.WheelScrollLines; });
}

bool GetCursorShadow() {
    return Read([](const TScreenSettings& s) { return s.CursorShadow; });
}

bool GetMinimizeAnimation() {
    return Read([](const TScreenSettings& s) { return s.MinimizeAnimation; });
}

// Changes the one field under a single hold of the lock, so changes to other fields made by other
// threads survive.
void SetMinimizeAnimation(bool On) {
    std::lock_guard<std::mutex> guard(Lock());
    Settings().MinimizeAnimation = On;
}

TSystemVersion GetSystemVersion() {
    return Read([](const TScreenSettings& s) { return TSystemVersion{s.VersionMajor, s.VersionMinor}; });
}

// ---- the screen picture

namespace headless {

namespace {

// With Alpha 255, a source byte of 64 at alpha 128 over 200 gives 64 + (200 * 127 + 127) / 255 =
// 164. The + 127 rounds to nearest. The result is opaque again, so it can serve as Dst for the
// next window up.
uint32_t Blend(uint32_t Src, uint32_t Dst, uint32_t Alpha /*0..255 of Src*/) {
    // Src premultiplied by its own alpha times Alpha/255 lands over an opaque Dst.
    const uint32_t a = ((Src >> 24) * Alpha + 127) / 255;
    uint32_t out = 0xFF000000u;
    for (int sh = 0; sh < 24; sh += 8) {
        const uint32_t s = (((Src >> sh) & 255) * Alpha + 127) / 255, d = (Dst >> sh) & 255;
        // A colour byte larger than its alpha can push the sum past 255; without the clamp it
        // would carry into the neighbouring channel.
        out |= std::min<uint32_t>(255, s + (d * (255 - a) + 127) / 255) << sh;
    }
    return out;
}

}  // namespace

// Paints back to front over the desktop colour. The picture covers only the part of Rect inside
// the desktop, so its first pixel is the clipped corner, not always Rect's own.
TScreenPicture ReadScreenRect(const TIntRect& Rect) {
    // The settings are copied before the window system's lock is taken, so this function never
    // holds both locks at once.
    const TScreenSettings st = ScreenSettings();
    const TIntRect r = Intersect(Rect, {0, 0, std::max(0, st.DesktopWidth), std::max(0, st.DesktopHeight)});
    TScreenPicture pic;
    if (r.Empty()) return pic;
    pic.Width = r.Right - r.Left, pic.Height = r.Bottom - r.Top;
    pic.Pixels.assign(size_t(pic.Width) * size_t(pic.Height), 0xFF000000u | (st.DesktopColor & 0xFFFFFF));
    ws::TSystem& s = ws::System();
    std::lock_guard<std::mutex> guard(s.Lock);
    // TopLevels runs from front to back, so the reverse walk lets nearer windows cover farther
    // ones.
    for (auto it = s.TopLevels.rbegin(); it != s.TopLevels.rend(); ++it) {
        const ws::TWin* w = ws::Find(s, *it);
        if (!w || !(w->Style & WsVisible) || w->Minimized || !w->Surface) continue;
        const TPixelSurface surf = SectionSurface(w->Surface);
        // SurfaceRect is relative to the window's rectangle; the sum is the surface's origin on
        // the screen.
        const int32_t ox = w->Rect.Left + w->SurfaceRect.Left, oy = w->Rect.Top + w->SurfaceRect.Top;
        const TIntRect area = Intersect(r, {ox, oy, ox + surf.Width, oy + surf.Height});
        const bool layered = (w->ExStyle & WsExLayered) != 0;
        const uint32_t constant = layered ? w->Alpha : 255;
        // Per-pixel alpha: from UpdateLayeredWindow with alpha, or the glass frame while the
        // compositor runs.
        const bool glass = w->Glass && st.CompositionEnabled;
        const TIntRect client{w->Rect.Left + w->Client.Left, w->Rect.Top + w->Client.Top,
                              w->Rect.Left + w->Client.Right, w->Rect.Top + w->Client.Bottom};
        // One negative margin turns the whole window to glass, so no solid part is worked out.
        const bool sheet =
            glass && (w->Glass->Left < 0 || w->Glass->Top < 0 || w->Glass->Right < 0 || w->Glass->Bottom < 0);
        // The client area less the glass margins, in screen pixels: a client of 0..800 with side
        // margins of 8 is solid over 8..792. Everything outside it, the window frame included,
        // blends by pixel alpha.
        const TIntRect solid = sheet || !glass
                                   ? TIntRect{}
                                   : TIntRect{client.Left + w->Glass->Left, client.Top + w->Glass->Top,
                                              client.Right - w->Glass->Right, client.Bottom - w->Glass->Bottom};
        for (int32_t y = area.Top; y < area.Bottom; ++y) {
            const uint8_t* row = surf.Bits + int64_t(y - oy) * surf.Stride;
            uint32_t* out = &pic.Pixels[size_t(y - r.Top) * size_t(pic.Width)];
            for (int32_t x = area.Left; x < area.Right; ++x) {
                // The region is in window coordinates, so the screen position is shifted back
                // first.
                if (w->WindowRegion && !w->WindowRegion->Contains(x - w->Rect.Left, y - w->Rect.Top)) continue;
                uint32_t p;
                std::memcpy(&p, row + 4 * int64_t(x - ox), 4);
                const bool perPixel =
                    (w->LayeredUpdated && w->LayeredPerPixel) ||
                    (glass && (sheet || !(x >= solid.Left && x < solid.Right && y >= solid.Top && y < solid.Bottom)));
                // Without per-pixel alpha the surface's alpha byte has no meaning and may hold
                // anything, so it is forced to opaque.
                if (!perPixel) p |= 0xFF000000u;
                uint32_t& d = out[x - r.Left];
                // The shortcut gives exactly what Blend would for an opaque pixel at full alpha.
                d = (constant == 255 && (p >> 24) == 255) ? p : Blend(p, d, constant);
            }
        }
    }
    return pic;
}

TScreenPicture ReadScreen() {
    const TScreenSettings st = ScreenSettings();
    return ReadScreenRect({0, 0, st.DesktopWidth, st.DesktopHeight});
}

// The surface as drawn: alpha bytes are kept, and region, visibility and overlapping windows play
// no part. Unknown windows, child windows and windows without a surface give an empty picture.
TScreenPicture ReadWindowSurface(TWindowHandle Window) {
    TScreenPicture pic;
    ws::TSystem& s = ws::System();
    std::lock_guard<std::mutex> guard(s.Lock);
    const ws::TWin* w = ws::FindTree(s, Window);
    if (!w || w->Parent || !w->Surface) return pic;
    const TPixelSurface surf = SectionSurface(w->Surface);
    pic.Width = surf.Width, pic.Height = surf.Height;
    pic.OffsetX = w->SurfaceRect.Left, pic.OffsetY = w->SurfaceRect.Top;
    pic.Pixels.resize(size_t(pic.Width) * size_t(pic.Height));
    // Copied row by row because Stride may differ from the width times 4, while the picture's rows
    // are packed.
    for (int32_t y = 0; y < pic.Height; ++y)
        std::memcpy(&pic.Pixels[size_t(y) * size_t(pic.Width)], surf.Bits + int64_t(y) * surf.Stride,
                    size_t(surf.Width) * 4);
    return pic;
}

// Four bytes per pixel of each surface, hidden and minimized windows included: 800 x 600 counts as
// 1,920,000.
int64_t SurfaceBytes() {
    ws::TSystem& s = ws::System();
    std::lock_guard<std::mutex> guard(s.Lock);
    int64_t n = 0;
    for (const auto& [h, w] : s.Windows)
        if (w->Surface)
            n += int64_t(w->SurfaceRect.Right - w->SurfaceRect.Left) * (w->SurfaceRect.Bottom - w->SurfaceRect.Top) * 4;
    return n;
}

}  // namespace headless

}  // namespace platform
