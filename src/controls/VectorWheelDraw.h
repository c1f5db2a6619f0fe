#pragma once
// The vector-drawn knob of the kit's wheels: the design fields that a TBaseVectorWheel and a
// TVectorWheel hold for their looks (ruler, rail, gear, cap and pointer styles, colours, sizes,
// angles), the ruler and the colours derived from the rail and the parent, the geometry (value to
// angle, the measured outside rectangle, the precise hit test, the value at a point and the
// increment zones) and the painting into a 32-bit bitmap through its vector renderer. The wheel
// control owns one TVectorWheelLook and describes its state in a TVectorWheelState for each call.
// User-interface thread.
//
// Sections: styles and options; ruler; the look; the wheel's state; geometry; painting.
// Code: VectorWheelDraw.cpp (look, ruler, colours, geometry), VectorWheelPaint.cpp (painting).
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "graphics/DIBmp.h"
#include "graphics/GraphUtils.h"
#include "uikit/QuickDispMetrics.h"

namespace controls {

using graphics::TRect;

inline constexpr int32_t clNone = 0x1FFFFFFF;  // platform colour "no colour"

// ---- styles and options (member names are the stream values, in stream order) ------------------

enum TVectorWheelPauseStepStyle : uint8_t { VWPS_InRuler, VWPS_None, VWPS_Dot, VWPS_Arc, VWPS_Arrow, VWPS_Ruler };
enum TVectorWheelRailStyle : uint8_t {
    VWR_None,
    VWR_RulerIn,
    VWR_RulerOut,
    VWR_InterFillIn,
    VWR_InterFill,
    VWR_SolidRulerIn,
    VWR_SolidRulerOut,
    VWR_Gauge,
    VWR_FlatGauge,
    VWR_Line,
    VWR_RulerInVudod
};
enum TVectorWheelCapStyle : uint8_t {
    VWC_None,
    VWC_Nothing,
    VWC_SoftBump,
    VWC_SoftBump2,
    VWC_GearBumpIn,
    VWC_GearBumpOut,
    VWC_GearHole,
    VWC_GearChrome,
    VWC_SofterBump,
    VWC_Bevelled,
    VWC_GearGlow,
    VWC_GearGlass,
    VWC_GearOutline,
    VWC_Chrome,
    VWC_Chrome2,
    VWC_Chrome3,
    VWC_Chrome4,
    VWC_Chrome5,
    VWC_Chrome6,
    VWC_ColorRing,
    VWC_LEDRing,
    VWC_BevelledVudod,
    VWC_Flat
};
enum TVectorWheelGearStyle : uint8_t { VWG_None, VWG_Smooth, VWG_Cog, VWG_Dented };
enum TVectorWheelGearTexture : uint8_t {
    VWGT_Glossy,
    VWGT_AltGlossy,
    VWGT_BrightGlossy,
    VWGT_HardGlossy,
    VWGT_SmoothGlossy,
    VWGT_MidGlossy,
    VWGT_LinearGlossy,
    VWGT_UnderColor,
    VWGT_Glass,
    VWGT_Glow,
    VWGT_Plain,
    VWGT_BevelledGlossy
};
enum TVectorWheelPointerStyle : uint8_t {
    VWP_None,
    VWP_Dot,
    VWP_GlowDot,
    VWP_ShortLine,
    VWP_LongLine,
    VWP_LongestLine,
    VWP_BevelledLine,
    VWP_Hole,
    VWP_LongLineVudod
};
inline constexpr int VWPS_Count = 6, VWR_Count = 11, VWC_Count = 23, VWG_Count = 4, VWGT_Count = 12, VWP_Count = 9;

// Members of TVectorWheelOptions by bit.
enum TVectorWheelOption : uint8_t {
    vwPointerOnCap,
    vwFillRuler,
    vwReflection,
    vwSnapRuler,
    vwSnapHandle,
    vwFillRail,
    vwAutoRailColor,
    vwAutoGearOutColor,
    vwRaiseCap,
    vwAltRulerPan,
    vwPointerWithGearColor
};

// A 16-bit set of TVectorWheelOption, member n at bit n.
struct TVectorWheelOptions {
    uint16_t Bits = 0;
    constexpr bool Contains(TVectorWheelOption O) const { return (Bits >> O) & 1; }
    constexpr TVectorWheelOptions operator+(TVectorWheelOption O) const { return {uint16_t(Bits | 1u << O)}; }
    constexpr TVectorWheelOptions operator-(TVectorWheelOption O) const { return {uint16_t(Bits & ~(1u << O))}; }
    bool operator==(const TVectorWheelOptions&) const = default;
};

// ---- ruler --------------------------------------------------------------------------------------

struct TRulerTick {
    float Position = 0;  // 0..1 along the sweep
    float Size = 1;      // relative length; negative marks a big tick
};
inline constexpr int32_t MaxRulerTicks = 1025;  // a ruler of more ticks is built with fewer

// ---- the look -----------------------------------------------------------------------------------

// The drawing fields of a vector wheel in the order the wheel classes hold them (TBaseVectorWheel's,
// then TVectorWheel's), with the values of a new wheel. Colours are platform colours 0x00BBGGRR.
// Owned by its wheel; user-interface thread.
struct TVectorWheelLook {
    TVectorWheelLook();  // builds the default ruler and derives the gear colours

    // TBaseVectorWheel
    TVectorWheelOptions VectorOptions;
    int32_t RulerBigSteps = 8;
    int32_t RulerSmallSteps = 4;
    int32_t RailColor = 5064767;
    int32_t RailRingColor = clNone;
    std::vector<TRulerTick> Ruler;
    // TVectorWheel
    TRect Outside;  // measured by Relayout, control coordinates
    bool Measuring = false;
    bool Caching = false;
    TVectorWheelPauseStepStyle PauseStepStyle = VWPS_Dot;
    TVectorWheelRailStyle RailStyle = VWR_Gauge;
    TVectorWheelGearStyle GearStyle = VWG_None;
    TVectorWheelGearTexture GearTexture = VWGT_Glossy;
    TVectorWheelCapStyle CapStyle = VWC_SoftBump;
    TVectorWheelPointerStyle PointerStyle = VWP_Dot;
    int32_t FillColor = 3188991;
    int32_t FillPressedColor = 3188991;
    int32_t GearColor = 5064767;
    int32_t CapColor = 5064767;
    int32_t CapPressedColor = clNone;
    int32_t GearOutColor = 0;  // set from RailColor by the constructor
    float GearSize = 0.9f;
    float CapSize = 1.0f;
    float DentSize = 0.1f;
    float PointerDentSize = 0;
    float DentGap = 0;
    float GearShadowSize = 0.1f;
    float CapShadowSize = 0.2f;
    int32_t DentCount = 7;          // 1..28
    float StartAngle = 4.2635899f;  // (1.5 - 1/7) pi, radians
    float EndAngle = 5.1611881f;    // (1.5 + 1/7) pi
    int32_t GearLightColor = 0;

    // Property setters with the side effects of the wheel classes (the caller invalidates).
    void SetRailColor(int32_t Value);  // also the gear-out colour unless vwAutoGearOutColor
    void SetRailRingColor(int32_t Value) { RailRingColor = Value; }
    void SetGearColor(int32_t Value);     // alpha byte forced to 0xFF; recomputes the gear light
    void SetGearOutColor(int32_t Value);  // recomputes the gear light
    int32_t Color() const { return CapColor; }
    void SetColor(int32_t Value);          // rail, gear and cap at once
    void SetDentCount(int32_t Value);      // clamped to 1..28
    void SetAngleSpan(float Fraction);     // StartAngle (1.5 - Fraction) pi, EndAngle (1.5 + Fraction) pi
    void SetRulerBigSteps(int32_t Value);  // rebuilds the ruler with shape 0
    void SetRulerSmallSteps(int32_t Value);
    // Shape 0 plain, 1 ticks growing along the sweep, 2 shortest in the middle.
    void BuildRuler(int32_t Big, int32_t Small, int32_t Shape);
    // The parent's background colour changed: the automatic rail and gear-out colours follow.
    void ParentColorChanged(int32_t ParentColor);
    // The wheel was resized: with vwRaiseCap the dent follows the width.
    void Resized(int32_t Width);
    // A random look (a design aid); Rng decides everything, so a seed repeats a look.
    void Randomize(std::mt19937& Rng);
};

// The colour shifted by K times its luma: trunc(luma x K / 2^24) added to red, green and blue with
// saturation, luma = R x 19595 + G x 38470 + B x 7471 (red in the low byte).
int32_t ShiftByLuma(int32_t Color, int K);
// Gear light: shifted by +112 luma, its HSV value times 1.5 (at most 1).
int32_t GearLightOf(int32_t Color);
// Platform colour 0x00BBGGRR to an opaque pixel value 0xFFRRGGBB.
uint32_t PixelOf(int32_t Color);

// ---- the wheel's state --------------------------------------------------------------------------

// What the painting and geometry need of the wheel at the moment of a call. The wheel fills one
// from its own fields; nothing here is owned but the plain values.
struct TVectorWheelState {
    int32_t Width = 29, Height = 29;
    int32_t Min = 0, Max = 65536, Value = 0;
    double DrawPos = 0;               // display position 0..1 (smoothed)
    std::span<const int32_t> Pauses;  // ascending pause values; not owned
    bool PausesIgnored = false;
    float Highlight = 0;  // 0..1
    bool Pressed = false;
    bool Gesture = false;  // a gesture is in progress (increment zones)
    // The wheel options the knob looks at.
    bool Centered = false, Right = false, Endless = false, ShowDisabled = false, IncMode = false, NoRightClick = false,
         RulerPauses = false, RulerPausesSmall = false;
    int32_t HotSideX = 0, HotSideY = 0;
    const uikit::TDispMetrics* Metrics = nullptr;  // in force; not owned; nullptr: 96 PPI
    // OnAdjustParams: may replace the fill colour of this paint (a pixel value).
    void (*AdjustParams)(void* Data, uint32_t& FillColor) = nullptr;
    void* AdjustParamsData = nullptr;
    // OnGhostVectorCircle: colour (pixel value) and start and end angles of a ghost sector of the
    // gauge rails; receives the pointer angle in A. Drawn when assigned.
    void (*GhostVectorCircle)(void* Data, uint32_t& Color, float& SA, float& EA, float& A) = nullptr;
    void* GhostVectorCircleData = nullptr;
};

// ---- geometry -----------------------------------------------------------------------------------

// 1 / (Max + e - Min), e 1 when endless; 0 when that span is not positive.
double InverseSpan(const TVectorWheelState& S);
// The angles in use: non-finite ones are replaced by the defaults. The sweep runs 0 < sweep <= 2 pi
// (2 pi when StartAngle equals EndAngle).
struct TWheelAngles {
    double Start = 0, End = 0, Sweep = 0;
};
TWheelAngles AnglesOf(const TVectorWheelLook& L);
// The pointer angle of a display fraction (clamped to 0..1).
double AngleOfFraction(const TVectorWheelLook& L, double F);
// 0 without pause marks (no pause points, VWPS_InRuler or VWPS_None), 1 while pauses are ignored, else 2.
int32_t PauseMarkCount(const TVectorWheelLook& L, const TVectorWheelState& S);
// Pause points from the ruler (big ticks with RulerPauses, all with RulerPausesSmall); each used
// tick is snapped to its value's fraction. Empty when neither option is set.
std::vector<int32_t> RulerChanged(TVectorWheelLook& L, const TVectorWheelState& S);
// Measures the outside rectangle of what the knob paints (at least 0, 0, Width, Height) into
// L.Outside; true when it changed.
bool Relayout(TVectorWheelLook& L, const TVectorWheelState& S);
// The precise hit test: a disc of radius min(Width, Height) / 2 around the knob's centre, its outline
// pushed out by the hot sides. X and Y are pixel indices, the centre ((Width - 1) / 2, (D - 1) / 2)
// with D = min(Width, Height), so a wide wheel's disc sits where its knob is drawn.
bool PreciseHit(const TVectorWheelState& S, int32_t X, int32_t Y);
// The value at the point's angle around the knob; false with NoRightClick.
bool ValueAtPoint(const TVectorWheelLook& L, const TVectorWheelState& S, int32_t X, int32_t Y, int32_t& Value);
// The increment zone under a vertical coordinate: positive above, negative below, growing by one a
// pixel towards the edge; 0 elsewhere and without IncMode.
int32_t IncZoneAt(const TVectorWheelState& S, int32_t Y);
// The size after scaling that keeps the parity of the old width.
struct TWheelSize {
    int32_t Width = 0, Height = 0;
};
TWheelSize SizeKeepingParity(int32_t OldWidth, int32_t NewWidth, int32_t NewHeight);

// ---- painting -----------------------------------------------------------------------------------

// The fill colour of this paint (a pixel value, opaque), before OnAdjustParams.
uint32_t FillColorOf(const TVectorWheelLook& L, const TVectorWheelState& S);
// Paints the knob into a 32-bit bitmap whose drawing origin is the control's top-left corner,
// inside the bitmap's ClipRect and L.Outside (the control's own rectangle until the first
// Relayout); the ClipRect is the caller's again afterwards. Bitmaps of other depths are left alone.
void PaintVectorWheel(graphics::TDIB& D, const TVectorWheelLook& L, const TVectorWheelState& S);

}  // namespace controls
