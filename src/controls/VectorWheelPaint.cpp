// Painting and measuring of the vector wheel's knob. One painter walks the layers in order (pause
// marks, rail, gear, cap with its shadow, pointer); while measuring it draws nothing and grows the
// outside rectangle by each shape's bounds instead, so the measured rectangle always covers what a
// paint touches. Angles are the wheel's (radians, 0 right, pi/2 up; the renderer helpers of
// VectorDraw.h turn them into screen angles). User-interface thread.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "controls/VectorWheelDraw.h"
#include "graphics/VectorDraw.h"

namespace controls {

using graphics::AdjustColor;
using graphics::IVectorRenderer;
using graphics::MixColor;
using graphics::Round;
using graphics::TDIB;

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double Inf = std::numeric_limits<double>::infinity();

double Finite(double V, double Default) { return std::isfinite(V) ? V : Default; }
// The replacement must come before the clamp, because std::clamp passes a NaN through.
double Sane(double V, double Lo, double Hi, double Default) { return std::clamp(Finite(V, Default), Lo, Hi); }

// Alpha is clamped, so callers may compute it from the highlight without checking the range.
uint32_t WithAlpha(uint32_t Pixel, int Alpha) { return (Pixel & 0xFFFFFF) | uint32_t(std::clamp(Alpha, 0, 255)) << 24; }
// A pixel value moved by Offset brightness levels (alpha kept).
uint32_t Shade(uint32_t Pixel, double Offset) { return AdjustColor(Pixel, Round(Offset)); }

bool IsGaugeRail(TVectorWheelRailStyle S) { return S == VWR_Gauge || S == VWR_FlatGauge; }

// Bounds of shapes in drawing coordinates.
struct TBox {
    // Starts inside out, so the first Add sets all four sides; L > R is the test for a box that
    // holds nothing.
    double L = Inf, T = Inf, R = -Inf, B = -Inf;
    void Add(double X, double Y) { L = std::min(L, X), T = std::min(T, Y), R = std::max(R, X), B = std::max(B, Y); }
    void AddCircle(double CX, double CY, double RX, double RY) {
        Add(CX - std::fabs(RX), CY - std::fabs(RY));
        Add(CX + std::fabs(RX), CY + std::fabs(RY));
    }
};

// The numbers every layer shares, computed once per paint from the look, the state and the metrics.
struct TKnobGeometry {
    // R is half the shorter side, and CX and CY are the centre in drawing coordinates, half a
    // pixel more than the centre used by the hit test.
    double W = 0, H = 0, R = 0, CX = 0, CY = 0;
    double S = 1, Hs = 1, Thin = 1;  // LineWidthF, HalfStroke, ThinLineWidthF
    TWheelAngles A;
    double Theta = 0;            // pointer angle
    double ValueFraction = 0;    // of Value (the ruler's lit range)
    double DisplayFraction = 0;  // of the display position (pointer, gauge arc)
    double H1 = 0;               // highlight 0..1
    bool Disabled = false;
    bool OnPause = false;  // Value sits on a pause point (pauses not ignored)
    uint32_t Fill = 0, Dark = 0, Cap = 0, GearOut = 0;
    double GearSize = 0.9, CapSize = 1, DentSize = 0.1, PointerDentSize = 0, DentGap = 0, GearShadow = 0.1,
           CapShadow = 0.2;
    double Ri = 0;                       // inner radius the rail leaves
    double Rc = 0, Rm = 0, RimO = 1.4;   // cap radius, rim radius, rim width
    double GearInner = 0, GearRoot = 0;  // with a gear: its inner rim and the teeth's root
    bool HasGear = false;
    double PointerT = 0;  // pointer inner radius set by the cap style
};

// One paint (or one measuring pass) of a knob: builds each layer's path on the bitmap's renderer
// and fills it, or, while measuring, only grows the bounds it was given. Made on the stack for the
// call; the bitmap, look and state belong to the caller. User-interface thread.
class TKnobPainter {
public:
    // Grow selects the mode for the painter's whole life: null paints, a box measures. Both modes
    // run the same layer code, so a new shape must also report its bounds to Box.
    TKnobPainter(TDIB& D, const TVectorWheelLook& L, const TVectorWheelState& S, TBox* Grow)
        : D(D), V(graphics::VectorOf(D)), L(L), St(S), Grow(Grow) {}

    bool Setup();
    // The layers go from back to front. Cap must also precede Pointer because the bevelled caps
    // store the pointer's inner radius in G.PointerT.
    void Paint() {
        PauseMarks();
        Rail();
        Gear();
        Cap();
        Pointer();
    }

private:
    // ---- path building and paint (skipped while measuring)
    void NewPath() {
        if (!Grow) V.NewPath();
        // Restarted with each path: vertical gradients take their ends from this box, and GrowBy
        // must add the current shape alone.
        Box = TBox();
    }
    // An infinite CY stands for the knob's own centre. Reverse turns the winding round, which cuts
    // a hole under the non-zero fill rule.
    void Circle(double R, bool Reverse = false, double CY = Inf) {
        const double cy = CY == Inf ? G.CY : CY;
        if (!(R > 0)) return;
        if (!Grow) V.Ellipse(G.CX, cy, R, R, Reverse);
        Box.AddCircle(G.CX, cy, R, R);
    }
    // The inner circle winds against the outer one and leaves the hole. When R1 is not positive,
    // or not below R2, no hole is cut and the full disc remains.
    void Ring(double R1, double R2) {
        if (!(R2 > 0)) return;
        Circle(R2);
        if (R1 > 0 && R1 < R2) Circle(R1, true);
    }
    void Sector(double R, double From, double To) {
        if (!(R > 0)) return;
        if (!Grow) graphics::AddSector(V, G.CX, G.CY, R, From, To);
        // The whole circle is boxed, not the wedge, so the measured bounds hold at any angle and a
        // vertical gradient spans the full disc.
        Box.AddCircle(G.CX, G.CY, R, R);
    }
    void Annulus(double R1, double R2, double From, double To) {
        if (!(R2 > 0) || !(R1 >= 0) || R1 >= R2) return;
        if (!Grow) graphics::AddAnnularSegment(V, G.CX, G.CY, R1, R2, From, To);
        Box.AddCircle(G.CX, G.CY, R2, R2);
    }
    void Polygon(const double* XY, int N) {
        for (int i = 0; i < N; ++i) {
            if (!Grow) i == 0 ? V.MoveTo(XY[2 * i], XY[2 * i + 1]) : V.LineTo(XY[2 * i], XY[2 * i + 1]);
            Box.Add(XY[2 * i], XY[2 * i + 1]);
        }
        if (!Grow) V.ClosePath();
    }
    // A straight radial bar along Angle from radius R1 to R2, Width wide (butt ends).
    void RadialBar(double Angle, double R1, double R2, double Width) {
        if (!(Width > 0) || !(R2 > R1)) return;
        // The sine is negated because screen Y grows downwards. (nx, ny) is half the width across
        // the bar: at Angle pi/2 the bar points straight up and the offset is (Width / 2, 0).
        const double c = std::cos(Angle), s = -std::sin(Angle), nx = -s * Width / 2, ny = c * Width / 2;
        const double xy[8] = {G.CX + c * R1 + nx, G.CY + s * R1 + ny, G.CX + c * R2 + nx, G.CY + s * R2 + ny,
                              G.CX + c * R2 - nx, G.CY + s * R2 - ny, G.CX + c * R1 - nx, G.CY + s * R1 - ny};
        Polygon(xy, 4);
    }
    void ArcLine(double R, double From, double To) {
        if (!(R > 0)) return;
        if (!Grow) {
            V.MoveTo(G.CX + R * std::cos(From), G.CY - R * std::sin(From));
            graphics::AddWheelArc(V, G.CX, G.CY, R, From, To);
        }
        Box.AddCircle(G.CX, G.CY, R, R);
    }
    void Fill(uint32_t Color, int32_t Opacity = 256) {
        // While measuring, a shape counts when it is filled or stroked, so a path that is built
        // and then left adds nothing to the bounds.
        if (Grow) return GrowBy(0);
        graphics::FillPath(D, Color, Opacity);
    }
    // Vertical gradient over the path's own height: Top at its top row, Bottom at its bottom.
    void FillVertical(uint32_t Top, uint32_t Bottom, int32_t Opacity = 256) {
        if (Grow) return GrowBy(0);
        D.LinearGradientSpan(0, Box.T, 0, Box.B, Top, Bottom, Opacity);
        V.Fill(dspipp::VR_NonZero);
    }
    void FillLinear(double X1, double Y1, double X2, double Y2, uint32_t C1, uint32_t C2) {
        if (Grow) return GrowBy(0);
        D.LinearGradientSpan(X1, Y1, X2, Y2, C1, C2);
        V.Fill(dspipp::VR_NonZero);
    }
    void Stroke(double Width, uint32_t Color, int32_t Opacity = 256) {
        // Half of the line lies outside the path, so the width goes to GrowBy, which adds half of
        // it on each side.
        if (Grow) return GrowBy(Width);
        graphics::StrokePath(D, Width, Color, Opacity, dspipp::VR_ButtCap, dspipp::VR_RoundJoin);
    }
    void StrokeVertical(double Width, uint32_t Top, uint32_t Bottom) {
        if (Grow) return GrowBy(Width);
        D.LinearGradientSpan(0, Box.T - Width / 2, 0, Box.B + Width / 2, Top, Bottom);
        V.Stroke(Width, dspipp::VR_ButtCap, dspipp::VR_RoundJoin, 4);
    }
    // Glow of the bitmap (pixel-centred) around the knob centre, at radius C to R.
    void GlowAround(double CX, double CY, double C, double R, uint32_t Color, double Intensity) {
        if (!(R > C) || !(Intensity > 0)) return;
        if (Grow) {
            Box.AddCircle(CX, CY, R + 0.5, R + 0.5);
            return GrowBy(0);
        }
        // The paths use drawing coordinates and the glow uses pixel-centred ones, hence the shift
        // by half a pixel; the box above allows for it with 0.5.
        D.Glow(float(CX - 0.5), float(CY - 0.5), float(std::max(0.0, C)), float(R), Color, float(Intensity), 5.0f);
    }
    void GrowBy(double Width) {
        // A shape touches the pixels its geometry overlaps; a little slack covers the flattening.
        const double e = std::max(0.0, Width) / 2 + 0.05;
        // An empty box still holds its infinities, and adding them would stretch the measured
        // bounds without limit.
        if (Box.L > Box.R) return;
        Grow->Add(Box.L - e, Box.T - e);
        Grow->Add(Box.R + e, Box.B + e);
    }

    // ---- layers
    void PauseMarks();
    void Rail();
    void RulerRail();
    void GaugeRail();
    void SolidRail();
    void LineRail();
    void ValueArc(double& From, double& To, double Fraction) const;
    bool TickLit(double Position) const;
    void Gear();
    void Cap();
    void CapBevelled(bool Vudod);
    void RimRing(double Out);
    void Pointer();

    TDIB& D;
    IVectorRenderer& V;
    const TVectorWheelLook& L;
    const TVectorWheelState& St;
    TBox* Grow;  // measuring: the bounds being grown; not owned
    TBox Box;    // bounds of the current path
    TKnobGeometry G;
};

// Turns the look, the state and the metrics into G; the layers may run only after it returned
// true. Sizes and fractions are made finite and brought into range here, so the layers can
// calculate with them directly.
bool TKnobPainter::Setup() {
    if (St.Width <= 0 || St.Height <= 0) return false;
    static const uikit::TDispMetrics plain;  // 96 PPI when no metrics are in force
    const uikit::TDispMetrics& m = St.Metrics ? *St.Metrics : plain;
    G.S = Sane(m.LineWidthF, 0.25, 64, 1);
    G.Hs = Sane(m.HalfStroke, 0.25, 64, 1);
    G.Thin = Sane(m.ThinLineWidthF, 0.25, 64, 1);
    G.W = St.Width, G.H = St.Height;
    G.R = std::min(G.W, G.H) / 2;
    // The centre is in the middle of the width but R below the top edge, so in a tall control the
    // knob sits at the top.
    G.CX = G.W / 2, G.CY = G.R;
    G.A = AnglesOf(L);
    const double inv = InverseSpan(St);
    // Taken from Value, while the fraction below follows DrawPos. The lit ruler ticks can
    // therefore be ahead of the pointer while the display is still moving. An empty range gives
    // inv 0 and so a fraction of 0.
    G.ValueFraction = std::clamp((double(St.Value) - St.Min) * inv, 0.0, 1.0);
    G.DisplayFraction = Sane(St.DrawPos, 0, 1, 0);
    G.Theta = AngleOfFraction(L, G.DisplayFraction);
    G.H1 = Sane(St.Highlight, 0, 1, 0);
    G.Disabled = St.ShowDisabled;
    G.OnPause = !St.PausesIgnored && std::find(St.Pauses.begin(), St.Pauses.end(), St.Value) != St.Pauses.end();
    G.GearSize = Sane(L.GearSize, 0, 4, 0.9);
    G.CapSize = Sane(L.CapSize, 0, 4, 1);
    G.DentSize = Sane(L.DentSize, -1, 1, 0.1);
    G.PointerDentSize = Sane(L.PointerDentSize, -1, 4, 0);
    G.DentGap = Sane(L.DentGap, -1, 1, 0);
    G.GearShadow = Sane(L.GearShadowSize, 0, 4, 0.1);
    G.CapShadow = Sane(L.CapShadowSize, 0, 4, 0.2);
    G.Fill = FillColorOf(L, St);
    // The handler is called for real paints and not while measuring, where no colour matters. Its
    // result is made opaque whatever alpha it returns.
    if (St.AdjustParams && !Grow) {
        St.AdjustParams(St.AdjustParamsData, G.Fill);
        G.Fill |= 0xFF000000u;
    }
    G.Dark = PixelOf(ShiftByLuma(L.RailColor, -80));
    G.GearOut = PixelOf(L.GearOutColor);
    G.Cap = PixelOf(L.CapColor);
    if (L.CapPressedColor != clNone)
        G.Cap = MixColor(PixelOf(L.CapPressedColor), G.Cap, Round(G.H1 * 256)) | 0xFF000000u;
    // A style value beyond the known ones counts as no gear, which also moves the cap and the
    // pointer to their gearless sizes.
    G.HasGear = L.GearStyle != VWG_None && L.GearStyle < VWG_Count;

    // The inner radius left by the rail.
    const double r = G.R;
    // Two line widths stay free inside the gauge even at a GearSize of 1. With r 20, line widths
    // of 1 and GearSize 0.9, both terms give 17.
    if (IsGaugeRail(L.RailStyle)) G.Ri = std::min<double>(Round((r - G.Thin) * G.GearSize), r - G.Thin - 2 * G.S);
    else if (L.RailStyle == VWR_None || L.RailStyle >= VWR_Count) G.Ri = Round(r * G.GearSize);
    else G.Ri = Round(std::max(r - 2 * G.S, std::min<double>(Round(r * 0.93333333), r - 1)) * G.GearSize);
    G.Ri = std::max(0.0, G.Ri);

    // Gear: teeth from the root out to Ri; the cap sits in the gear's inner rim.
    double cb = G.Ri * G.CapSize;
    if (G.HasGear) {
        // The teeth deepen by up to half as the highlight rises, from 0.1 to 0.15 by default. The
        // limit of 0.45 keeps the root at 55 percent of Ri or more.
        const double depth = std::clamp(G.DentSize * (1 + 0.5 * G.H1), 0.0, 0.45);
        G.GearRoot = G.Ri * (1 - depth);
        G.GearInner = G.GearRoot * 0.8;
        cb = G.GearInner * G.CapSize;
    }
    // Without a gear DentSize moves the cap instead. With cb 17 and DentSize 0.1 the dent is 2,
    // and the cap shrinks from 17 to 15 at full highlight; a negative dent makes it grow.
    const double dent = G.HasGear ? 0 : Round(cb * G.DentSize);
    G.Rc = std::max(0.0, Round(cb) - dent * G.H1);
    G.RimO = std::max(0.9 * G.S, 1.4);
    // The rim's centre line, set so that the rim ends inside the cap: Rc 17 with S 1 gives 15.26,
    // and the rim's outer edge lies at 15.96.
    G.Rm = std::max(0.0, G.Rc + 0.125 - G.S - 1.0 / 6 - G.RimO / 2);
    return true;
}

// ---- pause marks

void TKnobPainter::PauseMarks() {
    if (PauseMarkCount(L, St) != 2) return;
    // The marks start two line widths beyond the knob's circle, which is why the painted area can
    // be larger than the control.
    const double inv = InverseSpan(St), r0 = G.R + 2 * G.S;
    for (const int32_t p : St.Pauses) {
        const double a = AngleOfFraction(L, (double(p) - St.Min) * inv);
        const uint32_t color = p == St.Value && !G.Disabled ? G.Fill : G.Dark;
        NewPath();
        switch (L.PauseStepStyle) {
        case VWPS_Arc:
            // The radius is raised by half the stroke width, so the line's inner edge lies at r0.
            ArcLine(r0 + 0.75 * G.Hs, a + 0.05, a - 0.05);
            Stroke(1.5 * G.Hs, color);
            // The arc is already stroked; continue skips the common fill after the switch.
            continue;
        case VWPS_Arrow: {
            const double tip = r0 + 0.1 * G.R;
            const double xy[6] = {G.CX + r0 * std::cos(a + 0.1), G.CY - r0 * std::sin(a + 0.1),
                                  G.CX + tip * std::cos(a),      G.CY - tip * std::sin(a),
                                  G.CX + r0 * std::cos(a - 0.1), G.CY - r0 * std::sin(a - 0.1)};
            Polygon(xy, 3);
            break;
        }
        case VWPS_Ruler: RadialBar(a, r0, r0 + std::max(2 * G.S, 0.08 * G.R), G.Hs); break;
        default: {  // VWPS_Dot
            // The dot's centre is one radius further out, so its near edge touches r0 like the
            // other marks.
            const double rd = 0.9 * G.Hs, rr = r0 + rd;
            Box = TBox();
            if (!Grow) V.Ellipse(G.CX + rr * std::cos(a), G.CY - rr * std::sin(a), rd, rd, false);
            Box.AddCircle(G.CX + rr * std::cos(a), G.CY - rr * std::sin(a), rd, rd);
            break;
        }
        }
        Fill(color);
    }
}

// ---- rail

void TKnobPainter::ValueArc(double& From, double& To, double Fraction) const {
    const double th = AngleOfFraction(L, Fraction);
    From = G.A.Start, To = th;
    // On a full endless turn the value has no starting point, so a wedge of 0.16 radians to either
    // side of the pointer shows it instead.
    if (St.Endless && G.A.Sweep >= 2 * Pi) From = th + 0.16, To = th - 0.16;
    else if (St.Centered) From = G.A.Start - G.A.Sweep / 2;
    else if (St.Right) From = th, To = G.A.Start - G.A.Sweep;
}

bool TKnobPainter::TickLit(double P) const {
    if (G.Disabled) return false;
    // Tick positions are floats and the value's fraction is a double. Without this tolerance the
    // tick exactly at the value could stay dark.
    constexpr double e = 1e-6;
    const double f = G.ValueFraction;
    if (L.VectorOptions.Contains(vwFillRuler)) {
        if (St.Endless && G.A.Sweep >= 2 * Pi) {
            // The distance is taken the short way round: 0.98 and 0.02 are 0.04 apart. The limit
            // of 0.16 radians matches the wedge of ValueArc.
            const double d = std::fabs(std::remainder(P - f, 1.0));
            return d * G.A.Sweep <= 0.16 + e;
        }
        if (St.Centered) return P >= std::min(0.5, f) - e && P <= std::max(0.5, f) + e;
        if (St.Right) return P >= f - e;
        return P <= f + e;
    }
    // Without vwFillRuler the ruler stays dark, except that VWPS_InRuler lights the tick of the
    // pause point the value rests on.
    if (L.PauseStepStyle == VWPS_InRuler && G.OnPause) return std::fabs(P - f) <= e;
    return false;
}

void TKnobPainter::Rail() {
    switch (L.RailStyle) {
    case VWR_RulerIn:
    case VWR_RulerOut:
    case VWR_InterFillIn:
    case VWR_InterFill: return RulerRail();
    case VWR_Gauge:
    case VWR_FlatGauge: return GaugeRail();
    case VWR_SolidRulerIn:
    case VWR_SolidRulerOut: return SolidRail();
    case VWR_Line: return LineRail();
    case VWR_RulerInVudod: {
        const double w = 0.75 * G.Hs + 0.5;
        const uint32_t ring = PixelOf(L.RailRingColor != clNone ? L.RailRingColor : L.RailColor);
        NewPath();
        // The ring goes down first and the ticks are drawn over it by RulerRail, which treats this
        // style as VWR_RulerIn.
        Ring(G.Ri + G.S, G.R - w / 2);
        FillVertical(Shade(ring, 60), Shade(ring, 0));
        return RulerRail();
    }
    default: return;
    }
}

void TKnobPainter::RulerRail() {
    const TVectorWheelRailStyle style = L.RailStyle == VWR_RulerInVudod ? VWR_RulerIn : L.RailStyle;
    const double w = 0.75 * G.Hs + 0.5, ro = G.R - w + 0.5;
    // Ticks run between the radii rt and ro. With R 20, Ri 13 and line widths of 1, w is 1.25, ro
    // 19.25 and rt 15.25; a large gear pushes rt up to ro, and the ticks become short stubs.
    double rt = std::min(ro, w + G.Ri + 1.5 * G.S - 0.5);
    if (L.GearStyle == VWG_Smooth || L.GearStyle == VWG_Cog) rt -= G.Ri * G.DentSize / 2 - 1;
    rt = std::max(0.0, rt);
    const bool inward = style == VWR_RulerIn || style == VWR_InterFillIn;
    const bool full = G.A.Sweep >= 2 * Pi;
    // On a full turn the last tick would fall on the first and is left out: 33 ticks draw 32. The
    // test for an empty ruler keeps the unsigned count from wrapping.
    const size_t count = L.Ruler.size() - (full && !L.Ruler.empty() ? 1 : 0);
    auto angleOf = [&](size_t I) { return G.A.Start - Sane(L.Ruler[I].Position, 0, 1, 0) * G.A.Sweep; };

    if (style == VWR_InterFillIn || style == VWR_InterFill) {
        // Faint segments between the ticks, across the big ticks' band.
        const double r1 = std::max(0.0, rt - w / 2), r2 = ro + w / 2, gap = (w + 2.0 / 3 * G.S) / ((r1 + r2) / 2);
        NewPath();
        for (size_t i = 0; i + 1 < L.Ruler.size(); ++i) {
            // Each segment is cut back on both sides to leave room for its ticks; where two gaps
            // meet or cross, a is no longer above b and the segment is dropped.
            const double a = angleOf(i) - gap, b = angleOf(i + 1) + gap;
            if (a > b) Annulus(r1, r2, a, b);
        }
        Fill(WithAlpha(G.Dark, 56));
    }
    // Ticks in two paths: the dark ones and the lit ones.
    for (int lit = 0; lit < 2; ++lit) {
        NewPath();
        for (size_t i = 0; i < count; ++i) {
            const TRulerTick& t = L.Ruler[i];
            const double p = Sane(t.Position, 0, 1, 0);
            if (TickLit(p) != bool(lit)) continue;
            const bool big = t.Size < 0;
            const double k = Sane(std::fabs(t.Size), 0, 1, 1);
            double a = ro, b = rt;  // from a towards b
            if (inward) {
                // Inward ticks hang from the outer edge. In the example of rt 15.25 and ro 19.25 a
                // big tick ends at 15.25 and a small one at 16.
                if (!big) b = std::max(ro + (rt - ro + 2 * w) / 2 - 2 * w, rt);
            } else {
                // Outward ticks stand on the inner radius; a small one covers 0.4 of the band,
                // here up to 16.85.
                a = rt, b = big ? ro : rt + 0.4 * (ro - rt);
            }
            // The tick's size moves the free end b towards the fixed end a, so a scaled ruler
            // keeps its common edge.
            b = a + (b - a) * k;
            RadialBar(angleOf(i), std::min(a, b) - w / 2, std::max(a, b) + w / 2, w);
        }
        Fill(lit ? G.Fill : G.Dark);
    }
}

void TKnobPainter::GaugeRail() {
    const double rg = G.R - G.Thin;
    if (!(rg > 0)) return;
    const bool full = G.A.Sweep >= 2 * Pi;
    const double end = G.A.Start - G.A.Sweep;
    const uint32_t rail = PixelOf(L.RailColor);
    NewPath();
    // A full turn uses a plain circle, because a sector would show a seam where its two edges
    // meet.
    if (full) Circle(rg);
    else Sector(rg, G.A.Start, end);
    if (L.RailStyle == VWR_Gauge) FillVertical(rail, Shade(rail, -12));
    else Fill(rail);
    NewPath();
    // A gap of up to 0.628 radians, 36 degrees, still gets a closed ring as its outline. The
    // default gap of 2/7 pi, about 0.9, is wider and has its sector stroked instead.
    if (full || 2 * Pi - G.A.Sweep <= 0.628) {
        Ring(rg, G.R);
        Fill(G.Dark);
    } else {
        // The stroke is centred half its width outside rg and so covers the band from rg to R, as
        // the ring does.
        Sector(rg + G.Thin / 2, G.A.Start, end);
        Stroke(G.Thin, G.Dark);
    }
    double from, to;
    ValueArc(from, to, G.DisplayFraction);
    NewPath();
    Sector(rg, from, to);
    Fill(G.Fill, G.Disabled ? 96 : 256);
    // The handler works on copies, so its changes reach the ghost sector and nothing else. The
    // sector stays within the radius of the rail's disc, so measuring can do without the call.
    if (St.GhostVectorCircle && !Grow) {
        uint32_t color = G.Fill;
        float sa = float(from), ea = float(to), a = float(G.Theta);
        St.GhostVectorCircle(St.GhostVectorCircleData, color, sa, ea, a);
        if (std::isfinite(sa) && std::isfinite(ea)) {
            NewPath();
            Sector(rg, sa, ea);
            Fill(color | 0xFF000000u, 32);
        }
    }
}

// Ruler with a solid band along its outer (in) or inner (out) edge, the value shown on the band.
void TKnobPainter::SolidRail() {
    const double w = 0.75 * G.Hs + 0.5, ro = G.R - w + 0.5,
                 rt = std::max(0.0, std::min(ro, w + G.Ri + 1.5 * G.S - 0.5));
    const bool in = L.RailStyle == VWR_SolidRulerIn;
    // The band is one tick wide, centred on the outer radius for VWR_SolidRulerIn and on the inner
    // one otherwise.
    const double b1 = in ? ro - w / 2 : rt - w / 2, b2 = in ? ro + w / 2 : rt + w / 2;
    const double end = G.A.Start - G.A.Sweep;
    NewPath();
    Annulus(std::max(0.0, b1), b2, G.A.Start, end);
    Fill(G.Dark);
    double from, to;
    ValueArc(from, to, G.DisplayFraction);
    NewPath();
    Annulus(std::max(0.0, b1), b2, from, to);
    Fill(G.Fill, G.Disabled ? 96 : 256);
    NewPath();
    // The big ticks are drawn last, so they stay visible across the coloured part of the band;
    // small ticks are not shown with this rail.
    for (const TRulerTick& t : L.Ruler) {
        if (!(t.Size < 0)) continue;
        RadialBar(G.A.Start - Sane(t.Position, 0, 1, 0) * G.A.Sweep, std::max(0.0, rt - w / 2), ro + w / 2, w);
    }
    Fill(G.Dark);
}

// One line along the sweep with the value over it.
void TKnobPainter::LineRail() {
    // With this radius the line's outer edge stays half a line width inside the knob's circle.
    const double w = 0.75 * G.Hs + 0.5, r = G.R - w / 2 - 0.5 * G.S;
    NewPath();
    ArcLine(r, G.A.Start, G.A.Start - G.A.Sweep);
    Stroke(w, G.Dark);
    double from, to;
    ValueArc(from, to, G.DisplayFraction);
    NewPath();
    ArcLine(r, from, to);
    Stroke(w, G.Fill, G.Disabled ? 96 : 256);
}

// ---- gear

void TKnobPainter::Gear() {
    if (!G.HasGear || !(G.Ri > 0)) return;
    const double tip = G.Ri, root = G.GearRoot;
    // Clamped again because Look() lets callers write the field without SetDentCount; a count of 0
    // would divide by zero in the angle below.
    const int n = std::clamp(L.DentCount, 1, 28);
    // The shadow is the same outline moved down: 0.85 pixels for a tip radius of 17 and a shadow
    // size of 0.1, and a fifth less while pressed.
    const double shadow = tip * G.GearShadow / 2 * (St.Pressed ? 0.8 : 1.0);
    // The outline, teeth laid out from the pointer angle so the gear turns with it.
    auto outline = [&](double DY) {
        // The share of the pitch that a tooth takes: a DentGap of -1 gives 0.1, 0 gives 0.5 and 1
        // gives 0.9.
        const double toothPart = std::clamp(0.5 + 0.4 * G.DentGap, 0.1, 0.9);
        const int steps = 8;
        std::vector<double> xy;
        xy.reserve(size_t(n * steps * 2 * 2 + 4));
        for (int i = 0; i < n * steps; ++i) {
            // Eight points describe a tooth, so 7 teeth make 56. A fraction of 0 is the middle of
            // a crest and 0.5 the middle of a gap, hence the tests below that accept both ends of
            // the pitch.
            const double u = double(i) / steps;  // tooth index with fraction
            const int tooth = int(u);
            const double frac = u - tooth;
            double r;
            switch (L.GearStyle) {
            case VWG_Smooth: r = root + (tip - root) * (0.5 + 0.5 * std::cos(2 * Pi * frac)); break;
            case VWG_Dented: r = frac < toothPart / 2 || frac > 1 - toothPart / 2 ? tip : root; break;
            default: r = std::fabs(frac - 0.5) > (1 - toothPart) / 2 ? tip : root; break;  // VWG_Cog
            }
            if (tooth == 0 && r > root) r += (tip - root) * G.PointerDentSize;
            const double a = G.Theta - 2 * Pi * u / n;
            xy.push_back(G.CX + r * std::cos(a));
            xy.push_back(G.CY + DY - r * std::sin(a));
        }
        Polygon(xy.data(), int(xy.size() / 2));
    };
    NewPath();
    // The shadow must be filled before the gear, which then covers all but its lower edge.
    outline(shadow);
    Fill(0x48000000);
    NewPath();
    outline(0);
    const uint32_t gear = PixelOf(L.GearColor & 0xFFFFFF), light = PixelOf(L.GearLightColor);
    struct TTexture {
        int8_t Top, Bottom;
    };
    // Brightness offsets for the top and bottom of the gradient, indexed by
    // TVectorWheelGearTexture, so the order must follow the enum. The two 0, 0 entries belong to
    // the textures filled with one colour below.
    static constexpr TTexture textures[VWGT_Count] = {{40, -30}, {-30, 40}, {70, -10}, {60, -60}, {20, -20}, {30, -10},
                                                      {50, -50}, {0, 0},    {60, -40}, {30, -30}, {0, 0},    {36, -36}};
    const TTexture tx = textures[L.GearTexture < VWGT_Count ? L.GearTexture : 0];
    if (L.GearTexture == VWGT_UnderColor) Fill(MixColor(G.Fill, gear, 64) | 0xFF000000u);
    else if (L.GearTexture == VWGT_Plain) Fill(gear);
    else FillVertical(Shade(gear, tx.Top), Shade(gear, tx.Bottom));
    // The band between the inner rim and the teeth is lit permanently for two textures and with
    // the highlight for the rest; its alpha goes from 40 to 120.
    if (L.GearTexture == VWGT_Glow || L.GearTexture == VWGT_Glass || G.H1 > 0) {
        NewPath();
        Ring(G.GearInner, root);
        Fill(WithAlpha(light, 40 + Round(80 * G.H1)));
    }
    NewPath();
    Ring(G.GearInner - G.S, G.GearInner);
    Fill(G.GearOut);
}

// ---- cap

void TKnobPainter::RimRing(double Out) {
    // Out moves the rim outwards from its usual radius; the two bump caps pass one line width.
    const double rm = G.Rm + Out, o = G.RimO;
    NewPath();
    Ring(rm - o / 2 - 0.7071, rm + o / 2);
    FillVertical(WithAlpha(0, 110), WithAlpha(Shade(G.Cap, 40), 120));
}

void TKnobPainter::Cap() {
    // An unknown style is drawn as the default cap instead of indexing past the cases.
    const TVectorWheelCapStyle style = L.CapStyle < VWC_Count ? L.CapStyle : VWC_SoftBump;
    const double rc = G.Rc, rm = G.Rm, outer = rc + 0.125 + 1.0 / 3;
    // A cap shrunk to nothing draws nothing and leaves G.PointerT at 0, so the pointer then starts
    // from the centre.
    if (!(rc > 0)) return;
    const bool noShadow = style == VWC_GearBumpIn || style == VWC_GearBumpOut || style == VWC_GearHole ||
                          style == VWC_GearGlow || style == VWC_GearGlass;
    if (G.CapShadow > 0 && !noShadow && rc > G.S) {
        // The ellipse is stretched downwards only: rc 17, S 1 and a shadow of 0.2 give rx 16 and
        // ry 19.2. Under a solid cap about 2.2 pixels remain visible below the edge.
        const double rx = rc - G.S, ry = rx * (1 + G.CapShadow);
        NewPath();
        if (!Grow) {
            V.MoveTo(G.CX + rx, G.CY);
            V.Arc(G.CX, G.CY, rx, ry, 0, Pi);  // screen angles: the lower half
            V.ClosePath();
        }
        Box.AddCircle(G.CX, G.CY, rx, ry);
        Fill(0x48000000);
    }
    if (style != VWC_Nothing) {
        NewPath();
        // A thin outline from the rim radius to just past the cap; a solid cap drawn next covers
        // its inner part.
        Ring(rm, outer);
        Fill(G.GearOut);
    }
    const uint32_t cap = G.Cap;
    auto disc = [&](double R, double Top, double Bottom) {
        NewPath();
        Circle(R);
        FillVertical(Shade(cap, Top), Shade(cap, Bottom));
    };
    auto blackRing = [&](double R1, double R2, int Alpha) {
        NewPath();
        Ring(R1, R2);
        Fill(WithAlpha(0, Alpha));
    };
    switch (style) {
    case VWC_Bevelled: return CapBevelled(false);
    case VWC_BevelledVudod: return CapBevelled(true);
    case VWC_None: return blackRing(rc + 0.5 - 1.5 * G.S, rc + 0.5, 128);
    case VWC_Nothing: return;
    case VWC_GearOutline:
        NewPath();
        Ring(rc - G.S, rc);
        return Fill(G.GearOut);
    case VWC_SoftBump:
    case VWC_SoftBump2:
    case VWC_SofterBump: {
        if (G.HasGear) blackRing(rm, outer, 153);
        // The softer style is the same drawing with every brightness offset halved.
        const double k = style == VWC_SofterBump ? 0.5 : 1.0;
        if (G.HasGear) disc(rc, 52 * k, -12 * k);
        else disc(rc, 60 * k, -8 * k);
        // The face's gradient is reversed here, dark above and light below, so the face looks sunk
        // in; the other two keep it lighter at the top.
        if (style == VWC_SoftBump2) disc(rm, -28, 24);
        else disc(rm, 24 * k, -28 * k);
        return RimRing(0);
    }
    case VWC_GearBumpIn:
    case VWC_GearBumpOut:
        disc(rc, 24, -28);
        if (style == VWC_GearBumpIn) disc(rm, -12, -16);
        else disc(rm, 64, -18);
        return RimRing(G.S);
    case VWC_GearGlow:
        // The glow spans 1.5 line widths to either side of the cap's edge radius; the dark ring is
        // drawn over its inner half.
        GlowAround(G.CX, G.CY, rc + 0.5 - 1.5 * G.S, rc + 0.5 + 1.5 * G.S, G.Fill, 0.2 + 0.05 * G.H1);
        return blackRing(rc + 0.5 - 1.5 * G.S, rc + 0.5, 128);
    case VWC_GearHole: disc(rc, -40, 8); return blackRing(rc + 0.5 - 1.5 * G.S, rc + 0.5, 128);
    case VWC_GearGlass: {
        disc(rc, 10, -30);
        NewPath();
        // The white sheen is a smaller disc moved up. It reaches 0.8 + 0.15 = 0.95 of rm at the
        // top, so it stays inside the face, and it fades out at its lower end.
        Circle(rm * 0.8, false, G.CY - rm * 0.15);
        FillVertical(WithAlpha(0xFFFFFF, 90), WithAlpha(0xFFFFFF, 0));
        return RimRing(0);
    }
    case VWC_ColorRing:
    case VWC_LEDRing: {
        disc(rc, 30, -20);
        NewPath();
        Ring(rm - G.S, rm + 0.5 * G.S);
        // The LED ring answers the highlight with an alpha from 96 to 255, while the colour ring
        // keeps the fill colour as it is.
        Fill(style == VWC_LEDRing ? WithAlpha(G.Fill, 96 + Round(159 * G.H1)) : G.Fill);
        if (style == VWC_LEDRing) GlowAround(G.CX, G.CY, rm, rm + 2 * G.S, G.Fill, 0.15 + 0.35 * G.H1);
        return;
    }
    case VWC_Flat:
        NewPath();
        Circle(rm);
        return Fill(cap);
    default: {  // the chrome family: bands of light and dark along the height
        // One row per style with the brightness offsets of the top, the middle and the bottom
        // band.
        static constexpr int8_t chrome[7][3] = {{70, -40, 30}, {80, -30, 20}, {50, -50, 40}, {90, -20, -40},
                                                {60, 0, -60},  {40, -60, 60}, {100, -40, 10}};
        // VWC_GearChrome takes row 0, VWC_Chrome row 1 and VWC_Chrome6 row 6. This relies on the
        // six Chrome values following one another in the enum.
        const int i = style == VWC_GearChrome ? 0 : std::clamp(style - VWC_Chrome + 1, 1, 6);
        NewPath();
        Circle(rc);
        // The measuring pass may leave here: the rim ring ends inside rc, so the disc's bounds
        // already cover it.
        if (Grow) return Fill(cap);
        D.LinearGradientSpan(0, G.CY - rc, 0, G.CY + rc, Shade(cap, chrome[i][0]), Shade(cap, chrome[i][2]), 256, 128,
                             Shade(cap, chrome[i][1]));
        V.Fill(dspipp::VR_NonZero);
        return RimRing(0);
    }
    }
}

void TKnobPainter::CapBevelled(bool Vudod) {
    const double rc = G.Rc, rm = G.Rm, o = G.RimO, s = G.S;
    const uint32_t cap = G.Cap;
    if (G.HasGear) {
        NewPath();
        Ring(rm, rc + 0.125 + 1.0 / 3);
        Fill(WithAlpha(0, 153));
    }
    // The cap's brightness scales the shading, so dark caps get soft edges and light ones strong
    // edges. A grey of 128 gives about 1.85, which turns an offset of 44 into about 81.
    const double w = (0.299 * ((cap >> 16) & 255) + 0.587 * ((cap >> 8) & 255) + 0.114 * (cap & 255)) / 256 / 0.27;
    // The outer shading shows only outside the face, so it is a ring reaching a pixel under it
    // (the gradient still spans the whole cap).
    NewPath();
    Ring(std::max(0.0, rm - 1), rc);
    FillVertical(Shade(cap, 8 * w), Shade(cap, -16 * w));
    NewPath();
    Circle(rm);
    FillVertical(Shade(cap, 44 * w), Shade(cap, -32 * w));
    NewPath();
    Ring(rm - o / 2 - 0.7071, rm + o / 2);
    if (Vudod) {
        Fill(PixelOf(L.RailRingColor != clNone ? L.RailRingColor : L.RailColor));
    } else {
        FillVertical(WithAlpha(0, 96), WithAlpha(Shade(cap, 48 * w), 160));
    }
    // The reflection turns with the pointer.
    const double v = G.Theta * 2 / Pi - 1;
    double f = std::fabs(v) - 1;
    if (f > 0) f = 1 - (1 - f) * (1 - f);
    // The light turns against the pointer and twice as fast: pointer up puts it at the top,
    // pointer left or right at the bottom.
    const double dir = Pi / 2 - Pi * v, dx = rm * std::cos(dir), dy = -rm * std::sin(dir);
    // The light end is brightest with the pointer up, 32 + 44 w, and fades as the pointer sinks
    // below the horizontal.
    const uint32_t c1 = Shade(cap, 32 - Round(44 * w * f));
    NewPath();
    Circle(rm - o / 2);
    FillLinear(G.CX + dx, G.CY + dy, G.CX - dx, G.CY - dy, WithAlpha(c1, 96), WithAlpha(Shade(c1, -96 * w), 96));
    // The flat cut under the pointer: the segment beyond the chord between theta -+ 1.25.
    const double rs = rc - s;
    if (rs > 0) {
        NewPath();
        if (!Grow) graphics::AddCircularSegment(V, G.CX, G.CY, rs, G.Theta + 1.25, G.Theta - 1.25);
        Box.AddCircle(G.CX, G.CY, rs, rs);
        // 0.3153 is the cosine of 1.25, so the gradient starts at the middle of the chord and
        // fades towards the edge under the pointer. Change both numbers together.
        FillLinear(G.CX + rs * 0.3153 * std::cos(G.Theta), G.CY - rs * 0.3153 * std::sin(G.Theta),
                   G.CX + rs * std::cos(G.Theta), G.CY - rs * std::sin(G.Theta), WithAlpha(Shade(cap, -20 * w), 72),
                   WithAlpha(Shade(cap, -20 * w), 16));
    }
    // The pointer then starts near the chord of the cut instead of at the knob's centre.
    G.PointerT = 0.31 * rs;
}

// ---- pointer

void TKnobPainter::Pointer() {
    const TVectorWheelPointerStyle style = L.PointerStyle;
    if (style == VWP_None || style >= VWP_Count) return;
    // Without a gear the pointer belongs to the cap whatever the option says.
    const bool onCap = !G.HasGear || L.VectorOptions.Contains(vwPointerOnCap);
    const bool noCap = L.CapStyle == VWC_Nothing || L.CapStyle == VWC_GearOutline;
    const double t = G.PointerT;
    // T is the outer end of the pointer's track: the gear's inner rim, or the rim of the cap's
    // face. Caps without a face extend it to the cap's edge below.
    double T = G.HasGear ? G.GearInner : G.Rm;
    if (noCap && onCap) T = G.Rc + 0.8333 * G.S;
    // The length of the track, held at 0 when the inner radius passes the outer, so the sizes
    // derived from it cannot turn negative.
    const double u = std::max(0.0, T - t), s = G.S, th = G.Theta;
    // Relies on the four line styles being neighbours in the enum.
    const bool line = style >= VWP_ShortLine && style <= VWP_BevelledLine;
    const uint32_t color =
        line && L.VectorOptions.Contains(vwPointerWithGearColor) ? PixelOf(L.GearColor & 0xFFFFFF) : G.Fill;
    auto dot = [&](double At, double Radius) {
        NewPath();
        const double x = G.CX + At * std::cos(th), y = G.CY - At * std::sin(th);
        if (!Grow) V.Ellipse(x, y, Radius, Radius, false);
        Box.AddCircle(x, y, Radius, Radius);
        Fill(color);
    };
    auto bar = [&](double R1, double R2, double Width, uint32_t C) {
        NewPath();
        RadialBar(th, R1, R2, Width);
        Fill(C);
    };
    // The hole grows with the highlight by up to the square root of 2: for u 15 from 2.1 to about
    // 2.97.
    const double rh = 0.14 * u * std::exp2(G.H1 / 2);
    auto hole = [&](double At) {
        NewPath();
        const double x = G.CX + At * std::cos(th), y = G.CY - At * std::sin(th);
        if (!Grow) V.Ellipse(x, y, rh, rh, false);
        Box.AddCircle(x, y, rh, rh);
        FillVertical(Shade(color, 16), Shade(color, -32));
    };
    const double wl = std::clamp(0.1 * u, 0.8333 * s, 1.1667 * s);
    if (onCap) {
        switch (style) {
        case VWP_Dot:
        case VWP_GlowDot: {
            // Keeps the dot clear of the rim: with t 0, u 16 and s 1, r is 1 and the centre lies
            // at 13.1, so the drawn radius of 1.5 ends at 14.6.
            const double r = std::clamp(u / 16, s, 3 * s), at = t + 0.975 * u - 1.5 * s - r;
            if (style == VWP_GlowDot && !G.Disabled)
                GlowAround(G.CX + at * std::cos(th), G.CY - at * std::sin(th), 0, 4 * r, color, 0.5);
            return dot(at, r + 0.5);
        }
        case VWP_ShortLine: return bar(t + u / 3, T - u / 24, wl + 0.5, color);
        case VWP_LongLine:
        // The maximum guards against an outer end below the inner one; the bar then has no length
        // and RadialBar draws nothing.
        case VWP_LongestLine: return bar(t, std::max(t, T), wl + 0.5, color);
        case VWP_BevelledLine: {
            NewPath();
            RadialBar(th, t, std::max(t, T) - 2.5 * s, 2 * wl);
            const double x1 = G.CX + t * std::cos(th), y1 = G.CY - t * std::sin(th);
            const double x2 = G.CX + T * std::cos(th), y2 = G.CY - T * std::sin(th);
            return FillLinear(x1, y1, x2, y2, Shade(color, -64), Shade(color, 4));
        }
        // The centre moves inwards as the hole grows, which keeps its outer edge within the track.
        case VWP_Hole: return hole(t + 0.925 * (u - rh));
        case VWP_LongLineVudod: {
            // Two dashes in the plain fill colour: neither the highlight nor the AdjustParams
            // handler changes them.
            const uint32_t fill = PixelOf(L.FillColor);
            const double wv = G.W / 19;
            bar(t + 0.5 * u, t + 0.6 * u, wv, fill);
            return bar(t + 0.85 * u, t + 0.95 * u, wv, fill);
        }
        default: return;
        }
    }
    switch (style) {  // on the gear
    case VWP_Dot:
    case VWP_GlowDot:
        return dot(t + (L.GearStyle == VWG_Smooth ? 0.6 : 0.5) * u, std::clamp(0.2 * u, s, 1.5 * s) + 0.5);
    case VWP_ShortLine: return bar(t + 0.35 * u, T - 0.25 * u, s + 0.5, color);
    case VWP_LongLine: return bar(t, std::max(t, T), s + 0.5, color);
    case VWP_LongLineVudod: return bar(t, std::max(t, T), 3 * s + 0.5, color);
    case VWP_Hole: return hole(t + 0.5 * u);
    default: return;  // the longest and the bevelled line draw nothing here
    }
}

// Rounds measured bounds out to whole pixels, within the int range.
int32_t Floor32(double V) { return int32_t(std::clamp(std::floor(V), -1e9, 1e9)); }
// Converting a double beyond the int range is undefined, so huge or infinite bounds are cut to 1e9
// first; a width of at most 2e9 still fits an int32_t.
int32_t Ceil32(double V) { return int32_t(std::clamp(std::ceil(V), -1e9, 1e9)); }

}  // namespace

uint32_t FillColorOf(const TVectorWheelLook& L, const TVectorWheelState& S) {
    uint32_t c = PixelOf(L.FillColor);
    const double h = Sane(S.Highlight, 0, 1, 0);
    const bool onPause = std::find(S.Pauses.begin(), S.Pauses.end(), S.Value) != S.Pauses.end();
    // Resting on a pause point keeps the plain fill colour even at full highlight, so the stop can
    // be seen. Ignored pauses lose that effect.
    if (h > 0 && (!onPause || S.PausesIgnored)) c = MixColor(PixelOf(L.FillPressedColor), c, Round(h * 256));
    return c | 0xFF000000u;
}

bool Relayout(TVectorWheelLook& L, const TVectorWheelState& S) {
    const TRect old = L.Outside;
    // Starts from the control's own rectangle, so the result is at least that large, also when
    // Setup refuses an empty control.
    TRect r{0, 0, std::max(0, S.Width), std::max(0, S.Height)};
    TBox grow;
    TDIB none;  // measuring draws nothing; its renderer is the silent stand-in
    // Set for the measuring pass alone; the painter holds this same look by reference.
    L.Measuring = true;
    TKnobPainter p(none, L, S, &grow);
    if (p.Setup()) p.Paint();
    L.Measuring = false;
    // False when no layer added a shape; the infinities must not reach the rounding.
    if (grow.L <= grow.R) {
        r.Left = std::min(r.Left, Floor32(grow.L));
        r.Top = std::min(r.Top, Floor32(grow.T));
        r.Right = std::max(r.Right, Ceil32(grow.R));
        r.Bottom = std::max(r.Bottom, Ceil32(grow.B));
    }
    L.Outside = r;
    return !(r == old);
}

void PaintVectorWheel(TDIB& D, const TVectorWheelLook& L, const TVectorWheelState& S) {
    if (D.BitCount != 32 || D.Empty()) return;
    // Saved before the painter makes the renderer: a bitmap's first renderer resets its clip.
    const TRect saved = D.ClipRect;
    TKnobPainter p(D, L, S, nullptr);
    if (!p.Setup()) return;
    TRect clip = saved;
    TRect outside = L.Outside;
    if (graphics::IsRectEmpty(outside)) outside = {0, 0, S.Width, S.Height};
    // With no common area there is nothing to paint, but the caller's clip is still put back,
    // since making the renderer may have reset it.
    if (!graphics::IntersectRectInPlace(clip, outside)) return D.SetClipRect(saved, 1);
    // The clip holds the paint inside the measured rectangle, so a look changed without a new
    // Relayout cannot draw beyond it.
    D.SetClipRect(clip, 1);
    p.Paint();
    D.SetClipRect(saved, 1);
}

}  // namespace controls
