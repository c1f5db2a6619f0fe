/*
 * Turns the screen's resolution and the shared registry settings into the scales and stroke widths
 * the kit draws with. InitDispMetrics creates the objects, measures the monitor and calls
 * ReadSharedSettings, which ends in Apply. Apply fills in automatic values, clips them to the
 * desktop and passes them to SetPPI, which derives the remaining fields. MonitorPPI and PPIFlags
 * are globals read along this path, so a change to either has no effect until the PPIs are set
 * again.
 */
#include "uikit/QuickDispMetrics.h"

#include <algorithm>
#include <memory>

#include "graphics/DIBmp.h"
#include "graphics/GraphUtils.h"
#include "platform/Registry.h"
#include "platform/Screen.h"

namespace uikit {

TDispMetrics* DefaultMetrics = nullptr;
TDispMetrics* MainMetrics = nullptr;
TDispMetrics* PopupMetrics = nullptr;
TDispMetrics* ToolbarMetrics = nullptr;
TDispMetrics* RoundedMetrics = nullptr;

int32_t DragThreshold = 2;
int32_t FancyAnimations = 2;
int32_t SmoothingFactor = 128;
bool MenuTransparency = true;
std::u16string ScalingWarning;
int32_t MonitorPPI = 0;
int32_t GlassFlags = 0;
int32_t MainPPISetting = 0;
int32_t PopupsPPISetting = 0;
int32_t ToolbarsPPISetting = 0;
int32_t CursorsPPISetting = 0;
int32_t RoundedPPISetting = 0;
int32_t PPIFlags = 1;

TDispMetricsHooks DispMetricsHooks;

namespace {

// Storage behind the published pointers, in creation order.
std::unique_ptr<TDispMetrics> OwnedMetrics[5];

constexpr int32_t MinPPI = 96;
constexpr int32_t MaxPPI = 384;
constexpr int32_t MaxMonitorPPI = 400;

int32_t SaturateInt(int64_t V) { return int32_t(std::clamp<int64_t>(V, INT32_MIN, INT32_MAX)); }

int32_t ReadSetting(const char* Name, int32_t Default) {
    return platform::RegReadInteger(platform::THive::CurrentUser, SharedSettingsKey, Name).value_or(Default);
}

int32_t CurrentInputDeviceType() { return DispMetricsHooks.InputDeviceType ? DispMetricsHooks.InputDeviceType() : 0; }

// The touch unit's setter recomputes the popup measurements; without it, ask the popup unit.
void AnnounceInputDeviceType(int32_t Type) {
    if (DispMetricsHooks.SetInputDeviceType) DispMetricsHooks.SetInputDeviceType(Type, true);
    else if (DispMetricsHooks.RefreshPopupMeasurements) DispMetricsHooks.RefreshPopupMeasurements();
}

void MeasureMonitor() {
    MonitorPPI = 0;
    if (!platform::HasMonitorRawDpiQuery() || platform::MonitorCount() < 1) return;
    const auto dpi = platform::MonitorRawDpi(0);
    if (!dpi) return;
    // 64-bit sum: two wild 32-bit readings must not wrap round to a small resolution.
    const uint64_t mean = (uint64_t(dpi->X) + uint64_t(dpi->Y)) / 2;
    // A known reading is never stored as 0, which Apply takes to mean unknown; readings of 82 and
    // 84 average 83 and are stored as 96.
    MonitorPPI = int32_t(std::clamp<uint64_t>(mean, MinPPI, MaxMonitorPPI));
}

}  // namespace

// Subtracting exactly 0.5 would put whole numbers on a tie, and ties to even would turn 1 into 0.
// The slightly smaller constant leaves 0.50000003, which rounds to 1.
int32_t RoundDown(double V) { return graphics::Round(V - 0.49999997); }

TDispMetrics::TDispMetrics() { SetPPI(96, 96); }

void TDispMetrics::SetPPI(int32_t ppi, int32_t truePPI) {
    PPI = std::clamp(ppi, MinPPI, MaxPPI);
    float s = float(PPI) / 96.0f;
    // Quarter steps below 2, half steps from 2 up; ties go to the even step (108 PPI gives 1).
    if (s < 2) s = float(graphics::Round(double(s) * 4)) * 0.25f;
    else s = float(graphics::Round(double(s) * 2)) * 0.5f;
    Scale = s;
    // Written back from the quantised scale so that the two agree: 130 gives 130 / 96 * 4 = 5.42,
    // rounded to 5, hence a Scale of 1.25 and a PPI of 120.
    PPI = graphics::Round(double(s) * 96);
    InvScale = 1.0f / s;
    TruePPI = truePPI;
    TrueScale = float(double(truePPI) / 96.0);
    float stroke = 1;
    // Without bit 0 strokes grow at half the rate, but never below 1: a scale of 3 gives 1.5, a
    // scale of 1.5 gives 1.
    if (PPI != 96) stroke = (PPIFlags & 1) ? s : std::max(1.0f, s * 0.5f);
    SetStroke(stroke);
    IntScale = RoundDown(s);
    // This is the process-wide variable, so the last SetPPI on any object decides it; Apply passes
    // one truePPI to all four objects, which keeps their order irrelevant.
    DragThreshold = RoundDown(2.0 * double(TrueScale));
}

// Expects 1 or more, as SetPPI passes: LineWidth has no lower bound here, and 0.9 would round down
// to 0. A strokeScale of 4 gives widths 4 and 2 (from 2.2) and a HalfStroke of 2.
void TDispMetrics::SetStroke(float strokeScale) {
    LineWidth = RoundDown(strokeScale);
    ThinLineWidth = std::max(1, RoundDown(0.55 * double(strokeScale)));
    LineWidthF = float(LineWidth);
    ThinLineWidthF = float(ThinLineWidth);
    StrokeScale = strokeScale;
    const float half = 0.5f * strokeScale;
    HalfStroke = half > 1 ? half : 1.0f;
}

int32_t TDispMetrics::ScaleInt(float x) const { return RoundDown(double(x) * double(Scale)); }

int32_t TDispMetrics::TrueScaleInt(float x) const { return RoundDown(double(x) * double(TrueScale)); }

void InitDispMetrics() {
    if (DefaultMetrics) return;
    TDispMetrics** published[5] = {&DefaultMetrics, &MainMetrics, &PopupMetrics, &ToolbarMetrics, &RoundedMetrics};
    for (int i = 0; i < 5; ++i) {
        OwnedMetrics[i] = std::make_unique<TDispMetrics>();
        *published[i] = OwnedMetrics[i].get();
    }
    MeasureMonitor();
    // Without the awareness query the system is older than per-process awareness: it is aware.
    if (platform::IsProcessDPIAware().value_or(true)) {
        const int32_t p = platform::ScreenPixelsPerInch();
        // Provisional: ReadSharedSettings below ends in another Apply, which sets the same objects
        // again.
        Apply(p, p, p, p, p);
    }
    ReadSharedSettings();
    if (DispMetricsHooks.LoadFontAliases) DispMetricsHooks.LoadFontAliases();
    if (DispMetricsHooks.BuildKitCursors) DispMetricsHooks.BuildKitCursors();
}

void FinalizeDispMetrics() {
    // Cleared DefaultMetrics also lets InitDispMetrics run again. Pointers that controls kept are
    // not cleared and must not be used after this.
    DefaultMetrics = MainMetrics = PopupMetrics = ToolbarMetrics = RoundedMetrics = nullptr;
    for (auto& m : OwnedMetrics) m.reset();
    ScalingWarning.clear();
}

void Apply(int32_t mainPPI, int32_t popupsPPI, int32_t toolbarsPPI, int32_t roundedPPI, int32_t truePPI) {
    if (!MainMetrics) return;  // before InitDispMetrics there is nothing to set
    // Settled first, because the other automatic values fall back on it.
    if (mainPPI < 96) mainPPI = std::max(platform::ScreenPixelsPerInch(), 96);
    if (popupsPPI < 96) popupsPPI = mainPPI;
    if (toolbarsPPI < 96) toolbarsPPI = mainPPI;
    // Leave at least 512 design pixels of height on the desktop.
    const int32_t limit = SaturateInt(int64_t(platform::VirtualDesktopHeight()) * 96 / 512);
    // A desktop 768 pixels high gives a limit of 768 * 96 / 512 = 144, so 192 becomes 144. Below
    // 512 pixels the limit drops under 96, and SetPPI raises the value to 96 again.
    if (mainPPI > limit || popupsPPI > limit || toolbarsPPI > limit) {
        mainPPI = std::min(mainPPI, limit);
        popupsPPI = std::min(popupsPPI, limit);
        toolbarsPPI = std::min(toolbarsPPI, limit);
        ScalingWarning = ScalingWarningText;
    }
    // Taken after the clipping, so an automatic value inherits the clipped main PPI. The rounding
    // below turns 120 into 96 and 144 into 192.
    if (roundedPPI < 96) roundedPPI = mainPPI;
    // 64-bit: a registry value near the top of the range must not wrap round to a negative PPI.
    roundedPPI = SaturateInt((int64_t(roundedPPI) + 48) / 96 * 96);
    if (truePPI < 96) truePPI = MonitorPPI != 0 ? MonitorPPI : mainPPI;
    MainMetrics->SetPPI(mainPPI, truePPI);
    PopupMetrics->SetPPI(popupsPPI, truePPI);
    ToolbarMetrics->SetPPI(toolbarsPPI, truePPI);
    RoundedMetrics->SetPPI(roundedPPI, truePPI);
    // Announced even though the type is unchanged, and only after the metrics are set, so that the
    // popup measurements are recomputed at the new scale.
    AnnounceInputDeviceType(CurrentInputDeviceType());
    graphics::EmptyTempBitmaps();  // pooled bitmaps were sized for the old scale
}

void ReadSharedSettings() {
    AnnounceInputDeviceType(ReadSetting("Input device type", CurrentInputDeviceType()));
    SetFancyAnimations(ReadSetting("Fancy animations", 2));
    SetSmoothingFactor(ReadSetting("Smoothing factor", 128));
    SetMenuTransparency(ReadSetting("Menu transparency", 1) != 0);
    MainPPISetting = ReadSetting("Main PPI", 0);
    PopupsPPISetting = ReadSetting("Popups PPI", 0);
    ToolbarsPPISetting = ReadSetting("Toolbars PPI", 0);
    CursorsPPISetting = ReadSetting("Cursors PPI", 0);
    RoundedPPISetting = ReadSetting("Rounded PPI", 0);
    const int32_t truePPI = ReadSetting("True PPI", 0);
    // Must be read before Apply, since SetPPI chooses the stroke scale by it.
    PPIFlags = ReadSetting("PPI flags", 1);
    Apply(MainPPISetting, PopupsPPISetting, ToolbarsPPISetting, RoundedPPISetting, truePPI);
}

void SetFancyAnimations(int32_t Level) {
    if (Level == FancyAnimations) return;
    FancyAnimations = Level;
    if (DispMetricsHooks.RecomputeMenuTranslucency) DispMetricsHooks.RecomputeMenuTranslucency();
    if (DispMetricsHooks.SetPopupAnimationLevel) DispMetricsHooks.SetPopupAnimationLevel(Level);
}

// Unlike SetFancyAnimations, announces an unchanged value too, so the hook also runs at start-up
// when the setting equals the default.
void SetSmoothingFactor(int32_t Value) {
    SmoothingFactor = Value;
    if (DispMetricsHooks.SmoothingFactorChanged) DispMetricsHooks.SmoothingFactorChanged();
}

void SetMenuTransparency(bool Flag) {
    MenuTransparency = Flag;
    if (DispMetricsHooks.RecomputeMenuTranslucency) DispMetricsHooks.RecomputeMenuTranslucency();
}

}  // namespace uikit
