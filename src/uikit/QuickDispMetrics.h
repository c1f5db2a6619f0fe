#pragma once
// How large the kit draws: the process-wide display metrics (one object per kind of surface) and
// the shared user-interface settings, both read once at start-up from the screen and from the
// shared settings key, where a user or a sibling application may override the automatic values.
// Every design size is in pixels at 96 PPI and is multiplied by the Scale of the metrics in force.
// User-interface thread only.
#include <cstdint>
#include <string>

#include "platform/vcl/Classes.h"

namespace uikit {

// Scale factors and stroke widths for one kind of surface. The objects are process-wide and owned
// by this unit; controls keep a pointer (never a copy), so they follow every later Apply.
// User-interface thread.
class TDispMetrics : public vcl::TObject {
public:
    TDispMetrics();  // at 96 PPI; like every SetPPI, it also sets DragThreshold

    void SetPPI(int32_t ppi, int32_t truePPI);  // also sets DragThreshold
    void SetStroke(float strokeScale);

    int32_t ScaleInt(float x) const;  // floor(x * Scale)
    float ScaleF(float x) const { return x * Scale; }
    int32_t TrueScaleInt(float x) const;  // floor(x * TrueScale)
    float TrueScaleF(float x) const { return x * TrueScale; }
    float Unscale(float x) const { return x * InvScale; }  // screen pixels back to design units

    int32_t PPI = 96;  // 96..384, after quantising
    float Scale = 1;   // 1, 1.25, 1.5, 1.75, then halves up to 4
    float InvScale = 1;
    int32_t TruePPI = 96;  // physical; not clamped
    float TrueScale = 1;
    int32_t LineWidth = 1;
    int32_t ThinLineWidth = 1;
    float LineWidthF = 1;
    float ThinLineWidthF = 1;
    float StrokeScale = 1;
    float HalfStroke = 1;
    int32_t IntScale = 1;  // whole-pixel borders
};

// The kit's rounding down: the nearest whole number to V - 0.49999997, ties to even. Equals
// floor(V) except within 3e-8 below a whole number, which goes up to it.
int32_t RoundDown(double V);

// Owned by this unit: made by InitDispMetrics, freed by FinalizeDispMetrics; null before and after.
extern TDispMetrics* DefaultMetrics;  // never rescaled; every new canvas starts with it
extern TDispMetrics* MainMetrics;     // main windows, panels and their controls
extern TDispMetrics* PopupMetrics;    // popup menus
extern TDispMetrics* ToolbarMetrics;  // toolbars
extern TDispMetrics* RoundedMetrics;  // main scale rounded to a whole multiple of 96 PPI

extern int32_t DragThreshold;    // pixels a pointer moves before a drag starts
extern int32_t FancyAnimations;  // animation level, 0 (none) to 3 (all)
extern int32_t SmoothingFactor;
extern bool MenuTransparency;
extern std::u16string ScalingWarning;  // set when the desktop limit clipped a scale
extern int32_t MonitorPPI;             // raw PPI of the first monitor, 0 when unknown
extern int32_t GlassFlags;             // bit 0: docked forms may extend glass; bit 1: floating ones
extern int32_t MainPPISetting;         // registry overrides as read; 0 = automatic
extern int32_t PopupsPPISetting;
extern int32_t ToolbarsPPISetting;
extern int32_t CursorsPPISetting;
extern int32_t RoundedPPISetting;
extern int32_t PPIFlags;  // bit 0: strokes scale with the full scale factor

inline constexpr const char* SharedSettingsKey = "Software\\Ormwell\\Shared\\General";  // current user
inline constexpr const char16_t* ScalingWarningText =
    u"The GUI scaling factor has been clipped for safety on this desktop.";

// Hand-offs to units above this one; each sets its entries at its own initialisation and clears
// them at its finalisation. A null entry is skipped.
struct TDispMetricsHooks {
    // Touch input: the current input device type and its setter. The setter recomputes the popup
    // menus' shared measurements itself.
    int32_t (*InputDeviceType)() = nullptr;
    void (*SetInputDeviceType)(int32_t Type, bool KeepCursors) = nullptr;
    // Popup menus: shared measurements (used when touch input is absent), the translucency mode
    // (after MenuTransparency or FancyAnimations changed), the margins for an animation level.
    void (*RefreshPopupMeasurements)() = nullptr;
    void (*RecomputeMenuTranslucency)() = nullptr;
    void (*SetPopupAnimationLevel)(int32_t Level) = nullptr;
    // Buttons: the shared smoothing coefficient after SmoothingFactor changed.
    void (*SmoothingFactorChanged)() = nullptr;
    // Start-up steps after the settings: the font alias table, the kit's cursors.
    void (*LoadFontAliases)() = nullptr;
    void (*BuildKitCursors)() = nullptr;
};
extern TDispMetricsHooks DispMetricsHooks;

// Builds the metrics objects and reads the settings; does nothing when they exist already.
void InitDispMetrics();
void FinalizeDispMetrics();  // frees the objects and clears ScalingWarning
// Sets the four scalable objects; a PPI below 96 means automatic.
void Apply(int32_t mainPPI, int32_t popupsPPI, int32_t toolbarsPPI, int32_t roundedPPI, int32_t truePPI);
void ReadSharedSettings();  // the shared key, then Apply
void SetFancyAnimations(int32_t Level);
void SetSmoothingFactor(int32_t Value);
void SetMenuTransparency(bool Flag);

}  // namespace uikit
