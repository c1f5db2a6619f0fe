// The vector wheel's look (defaults, setters with their side effects, ruler, derived colours,
// Randomize) and its geometry (angles, pause marks, ruler pauses, hit test, value at a point,
// increment zones, scaling parity). Painting and measuring are in VectorWheelPaint.cpp.
// User-interface thread.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "controls/VectorWheelDraw.h"

namespace controls {

using graphics::AdjustColor;
using graphics::Round;

namespace {

constexpr double Pi = std::numbers::pi;
constexpr float DefaultStartAngle = 4.2635899f, DefaultEndAngle = 5.1611881f;

// The channels must already lie in 0..255, since a larger one would spill into its neighbour's
// byte.
int32_t RGBOf(int R, int G, int B) { return int32_t(uint32_t(R) | uint32_t(G) << 8 | uint32_t(B) << 16); }

// Hue 0..1, saturation and value of a platform colour, and back.
struct THSV {
    double H = 0, S = 0, V = 0;
};
THSV HSVOf(int32_t C) {
    const double r = (C & 255) / 255.0, g = ((C >> 8) & 255) / 255.0, b = ((C >> 16) & 255) / 255.0;
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
    THSV o;
    o.V = mx;
    o.S = mx > 0 ? d / mx : 0;
    if (d > 0) {
        // The largest channel picks the sector and the other two place the hue inside it. Magenta
        // (r 1, g 0, b 1) gives h = -1, after the division -1/6, which the next line wraps to 5/6.
        double h = mx == r ? (g - b) / d : mx == g ? 2 + (b - r) / d : 4 + (r - g) / d;
        h /= 6;
        o.H = h < 0 ? h + 1 : h;
    }
    return o;
}
int32_t ColorOfHSV(double H, double S, double V) {
    const double h6 = (H - std::floor(H)) * 6;
    // For a tiny negative H the difference above can round to 1, making h6 exactly 6; the limit
    // keeps i within the six sectors.
    const int i = std::min(5, int(h6));
    const double f = h6 - i, p = V * (1 - S), q = V * (1 - S * f), t = V * (1 - S * (1 - f));
    double r = V, g = t, b = p;
    switch (i) {
    case 1: r = q, g = V, b = p; break;
    case 2: r = p, g = V, b = t; break;
    case 3: r = p, g = q, b = V; break;
    case 4: r = t, g = p, b = V; break;
    case 5: r = V, g = p, b = q; break;
    default: break;
    }
    return RGBOf(Round(r * 255), Round(g * 255), Round(b * 255));
}

bool IsGaugeRail(TVectorWheelRailStyle S) { return S == VWR_Gauge || S == VWR_FlatGauge; }

}  // namespace

// ---- colours

int32_t ShiftByLuma(int32_t Color, int K) {
    // The weights add up to 65536, so a grey of 128 has luma 128 x 65536, and K = -80 shifts it by
    // -40. Black has luma 0 and stays as it is, while light colours move the most.
    const int64_t luma =
        int64_t(Color & 255) * 19595 + int64_t((Color >> 8) & 255) * 38470 + int64_t((Color >> 16) & 255) * 7471;
    return int32_t(AdjustColor(uint32_t(Color), int(luma * K / (int64_t(1) << 24))));
}

int32_t GearLightOf(int32_t Color) {
    const THSV c = HSVOf(ShiftByLuma(Color, 112));
    return ColorOfHSV(c.H, c.S, std::min(1.0, c.V * 1.5));
}

// Red and blue change places and the top byte is dropped, so 0x000000FF becomes 0xFFFF0000. The
// alpha that SetGearColor forces into GearColor therefore makes no difference here.
uint32_t PixelOf(int32_t Color) {
    const uint32_t c = uint32_t(Color);
    return 0xFF000000u | (c & 255) << 16 | (c & 0xFF00) | ((c >> 16) & 255);
}

// ---- the look

TVectorWheelLook::TVectorWheelLook() {
    GearOutColor = ShiftByLuma(RailColor, -80);
    GearLightColor = GearLightOf(GearColor);
    BuildRuler(RulerBigSteps, RulerSmallSteps, 0);
}

void TVectorWheelLook::SetRailColor(int32_t Value) {
    RailColor = Value;
    // With vwAutoGearOutColor the gear-out colour is derived in ParentColorChanged, so a new rail
    // colour leaves it alone.
    if (!VectorOptions.Contains(vwAutoGearOutColor)) SetGearOutColor(ShiftByLuma(Value, -80));
}

void TVectorWheelLook::SetGearColor(int32_t Value) {
    GearColor = int32_t(uint32_t(Value) | 0xFF000000u);
    GearLightColor = GearLightOf(GearColor & 0xFFFFFF);
}

void TVectorWheelLook::SetGearOutColor(int32_t Value) {
    GearOutColor = Value;
    GearLightColor = GearLightOf(Value);
}

void TVectorWheelLook::SetColor(int32_t Value) {
    // The rail goes first because it may recompute the gear light from the gear-out colour.
    // SetGearColor then has the last word, and the light matches the gear.
    SetRailColor(Value);
    SetGearColor(Value);
    CapColor = Value;
}

void TVectorWheelLook::SetDentCount(int32_t Value) { DentCount = std::clamp(Value, 1, 28); }

void TVectorWheelLook::SetAngleSpan(float Fraction) {
    // The gap is centred on 1.5 pi, straight down. A Fraction of 0.25 gives 1.25 pi and 1.75 pi,
    // which leaves a sweep of 1.5 pi.
    StartAngle = float((1.5 - double(Fraction)) * Pi);
    EndAngle = float((1.5 + double(Fraction)) * Pi);
}

void TVectorWheelLook::SetRulerBigSteps(int32_t Value) {
    RulerBigSteps = Value;
    BuildRuler(RulerBigSteps, RulerSmallSteps, 0);
}

void TVectorWheelLook::SetRulerSmallSteps(int32_t Value) {
    RulerSmallSteps = Value;
    BuildRuler(RulerBigSteps, RulerSmallSteps, 0);
}

void TVectorWheelLook::BuildRuler(int32_t Big, int32_t Small, int32_t Shape) {
    Ruler.clear();
    if (Big < 1 && Small < 1) return;
    // The tick count is bounded: a ruler finer than a pixel shows nothing more, and wild step
    // counts from a stream must not allocate without limit.
    const int64_t small = std::clamp<int64_t>(Small, 1, MaxRulerTicks - 1);
    // The big steps give way so that the small ones per big step are kept: Big 500 with Small 4 is
    // cut to 256, which makes n 1024 and 1025 ticks, the limit.
    const int64_t big = Big >= 1 ? std::min<int64_t>(Big, (MaxRulerTicks - 1) / small) : 1;
    const int64_t n = std::max<int64_t>(1, small * big);
    Ruler.reserve(size_t(n + 1));
    for (int64_t i = 0; i <= n; ++i) {
        const double p = double(i) / double(n);
        // The sign carries the kind of tick and survives the scaling below, whose factor stays
        // between 0.1 and 1 so that no tick shrinks to nothing.
        double size = Big >= 1 && i % small == 0 ? -1.0 : 1.0;
        if (Shape == 1) size *= std::fabs(p) * 0.9 + 0.1;
        else if (Shape == 2) size *= std::fabs(2 * p - 1) * 0.9 + 0.1;
        Ruler.push_back({float(p), float(size)});
    }
}

void TVectorWheelLook::ParentColorChanged(int32_t ParentColor) {
    // The rail must follow the parent before the gear-out colour is chosen, because the gauge case
    // below shades against RailColor.
    if (VectorOptions.Contains(vwAutoRailColor)) SetRailColor(ShiftByLuma(ParentColor, -8));
    if (!VectorOptions.Contains(vwAutoGearOutColor)) return;
    const uint32_t cap = uint32_t(CapColor) & 0xFFFFFF;
    uint32_t out;
    // The outline is shaded against what it is seen on: a gear against the parent, a bare cap
    // against the gauge's rail or, with other rails, against the parent.
    if (GearStyle != VWG_None)
        out = graphics::ShadeAgainst(uint32_t(GearColor) & 0xFFFFFF, uint32_t(ParentColor), 100, 60);
    else if (IsGaugeRail(RailStyle)) out = graphics::ShadeAgainst(cap, uint32_t(RailColor), 60, 90);
    else out = graphics::ShadeAgainst(cap, uint32_t(ParentColor), 60, 60);
    SetGearOutColor(int32_t(out & 0xFFFFFF));
}

void TVectorWheelLook::Resized(int32_t Width) {
    if (!VectorOptions.Contains(vwRaiseCap) || Width <= 0 || !std::isfinite(CapSize)) return;
    // At Width 40 and CapSize 0.8, w is 32 and DentSize -0.25. The painter subtracts the dent from
    // the cap radius as the highlight rises, so a negative dent grows the cap, here by a quarter
    // back to the full width.
    const int32_t w = std::max(1, Round(double(Width) * CapSize));
    DentSize = float(double(w - Width) / w);
}

void TVectorWheelLook::Randomize(std::mt19937& Rng) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Every draw advances Rng, so adding, removing or moving one changes the rest of the look for
    // a given seed.
    auto pick = [&](int Lo, int Hi) { return std::uniform_int_distribution<int>(Lo, Hi)(Rng); };
    PauseStepStyle = TVectorWheelPauseStepStyle(pick(0, 5));
    RailStyle = TVectorWheelRailStyle(pick(1, 10));
    GearStyle = TVectorWheelGearStyle(pick(0, 3));
    GearTexture = TVectorWheelGearTexture(pick(0, 11));
    CapStyle = TVectorWheelCapStyle(pick(2, 22));
    // This rail is kept only together with the VWC_BevelledVudod cap; with another cap the gauge
    // takes its place.
    if (RailStyle == VWR_RulerInVudod && CapStyle != VWC_BevelledVudod) RailStyle = VWR_Gauge;
    PointerStyle = TVectorWheelPointerStyle(pick(0, 8));
    VectorOptions = unit(Rng) < 0.5 ? VectorOptions + vwPointerOnCap : VectorOptions - vwPointerOnCap;
    VectorOptions = unit(Rng) < 0.5 ? VectorOptions + vwFillRuler : VectorOptions - vwFillRuler;
    GearSize = RailStyle == VWR_Line ? 1.0f : float(0.9 - 0.2 * unit(Rng));
    CapSize = float(1 - 0.2 * unit(Rng));
    DentSize = float(0.3 * unit(Rng));
    PointerDentSize = float(unit(Rng));
    DentGap = float(2 * unit(Rng) - 1);
    const int n = pick(0, 7);
    const double shape = unit(Rng);
    // One to eight big steps share about 16 small ones: n = 2 gives 3 x 5 = 15 steps. Shapes 1 and
    // 2 come up about once in six each.
    BuildRuler(n + 1, 16 / (n + 1), shape < 1.0 / 6 ? 1 : shape < 2.0 / 6 ? 2 : 0);
    FillColor = ColorOfHSV(unit(Rng), 0.5 + 0.3 * unit(Rng), 0.9);
    FillPressedColor = int32_t(AdjustColor(uint32_t(FillColor), 64));
    if (RailStyle == VWR_RulerInVudod) {
        SetRailColor(CapColor);
        RailRingColor = CapColor;
    }
    SetDentCount(pick(3, 12));
}

// ---- geometry

double InverseSpan(const TVectorWheelState& S) {
    // Doubles keep the difference of two far-apart 32-bit limits from overflowing. The extra step
    // of an endless wheel keeps Max apart from Min on the circle: 0..3 lies at 0, 0.25, 0.5 and
    // 0.75.
    const double span = double(S.Max) + (S.Endless ? 1.0 : 0.0) - double(S.Min);
    return span > 0 ? 1.0 / span : 0.0;
}

TWheelAngles AnglesOf(const TVectorWheelLook& L) {
    TWheelAngles a;
    a.Start = std::isfinite(L.StartAngle) ? L.StartAngle : DefaultStartAngle;
    a.End = std::isfinite(L.EndAngle) ? L.EndAngle : DefaultEndAngle;
    // Far-out angles keep only their direction, so the arithmetic below stays exact.
    if (std::fabs(a.Start) > 64 * Pi) a.Start = std::remainder(a.Start, 2 * Pi);
    if (std::fabs(a.End) > 64 * Pi) a.End = std::remainder(a.End, 2 * Pi);
    // The sweep runs clockwise from Start over the top to End; the default angles give 12/7 pi.
    // Start 5 and End 4 would give 2 pi + 1, which the branch below reduces to 1.
    double sweep = 2 * Pi - a.End + a.Start;
    if (!(sweep > 0 && sweep <= 2 * Pi)) {  // a span beyond one turn counts its remainder
        sweep = std::fmod(sweep, 2 * Pi);
        if (sweep <= 0) sweep += 2 * Pi;
    }
    a.Sweep = sweep;
    return a;
}

double AngleOfFraction(const TVectorWheelLook& L, double F) {
    const TWheelAngles a = AnglesOf(L);
    // Angles grow anticlockwise while values turn clockwise, hence the subtraction. A fraction
    // that is not finite counts as 0.
    return a.Start - (std::isfinite(F) ? std::clamp(F, 0.0, 1.0) : 0.0) * a.Sweep;
}

int32_t PauseMarkCount(const TVectorWheelLook& L, const TVectorWheelState& S) {
    if (S.Pauses.empty() || L.PauseStepStyle == VWPS_InRuler || L.PauseStepStyle == VWPS_None) return 0;
    // The painter draws marks for 2 only, so ignored pauses are counted but not shown.
    return S.PausesIgnored ? 1 : 2;
}

std::vector<int32_t> RulerChanged(TVectorWheelLook& L, const TVectorWheelState& S) {
    std::vector<int32_t> pauses;
    if (!S.RulerPauses && !S.RulerPausesSmall) return pauses;
    const double span = double(S.Max) + (S.Endless ? 1.0 : 0.0) - double(S.Min), inv = InverseSpan(S);
    for (TRulerTick& t : L.Ruler) {
        if (!S.RulerPausesSmall && !(t.Size < 0)) continue;
        const double p = std::isfinite(t.Position) ? t.Position : 0.0;
        const double v = double(S.Min) + std::nearbyint(p * span);
        // The ends of the range are no pause points, except that Min is one on an endless wheel.
        // With 0..10 and four steps the inner ticks fall on 2.5, 5 and 7.5, which round to 2, 5
        // and 8 and move to 0.2, 0.5 and 0.8.
        if (!((v > S.Min || S.Endless) && v < S.Max)) continue;
        const int32_t value = int32_t(v);
        t.Position = float((v - S.Min) * inv);
        // A fine ruler on a short range rounds several ticks to one value; it is taken once, which
        // keeps the list strictly ascending.
        if (pauses.empty() || value > pauses.back()) pauses.push_back(value);
    }
    return pauses;
}

namespace {

// The knob's centre in pixel indices: the drawing centre (Width / 2, R) less half a pixel.
void HitCentre(const TVectorWheelState& S, double& CX, double& CY, double& R) {
    const double d = std::min(S.Width, S.Height);
    CX = (double(S.Width) - 1) / 2;
    CY = (d - 1) / 2;
    R = (d - 1) / 2;
}

}  // namespace

bool PreciseHit(const TVectorWheelState& S, int32_t X, int32_t Y) {
    if (S.Width <= 0 || S.Height <= 0) return false;
    double cx, cy, r;
    HitCentre(S, cx, cy, r);
    // Inside the hot side the distance along that axis counts as 0, so the disc is stretched by
    // HotSideX and HotSideY rather than scaled.
    const double dx = std::max(0.0, std::fabs(X - cx) - S.HotSideX);
    const double dy = std::max(0.0, std::fabs(Y - cy) - S.HotSideY);
    // For a 30 x 30 wheel r is 14.5, so the disc reaches 15.5 from the centre, half a pixel beyond
    // the drawn radius.
    return r + 1 >= std::sqrt(dx * dx + dy * dy);
}

bool ValueAtPoint(const TVectorWheelLook& L, const TVectorWheelState& S, int32_t X, int32_t Y, int32_t& Value) {
    if (S.NoRightClick || S.Width <= 0 || S.Height <= 0) return false;
    double cx, cy, r;
    HitCentre(S, cx, cy, r);
    const TWheelAngles a = AnglesOf(L);
    const double phi = std::atan2(cy - Y, X - cx);
    // The clockwise turn from the start angle, brought into 0..2 pi so that dividing by the sweep
    // gives the fraction.
    double turn = std::fmod(a.Start - phi, 2 * Pi);
    if (turn < 0) turn += 2 * Pi;
    double f = turn / a.Sweep;
    // A point in the gap below the sweep belongs to the nearer end, not always to the far one.
    if (f > 1) f = turn - a.Sweep > (2 * Pi - a.Sweep) / 2 ? 0.0 : 1.0;
    // An empty range has one answer, and std::clamp below requires its lower limit not to exceed
    // the upper.
    if (S.Max <= S.Min) {
        Value = S.Min;
        return true;
    }
    Value =
        int32_t(std::clamp(double(S.Min) + std::nearbyint(f * (double(S.Max) - S.Min)), double(S.Min), double(S.Max)));
    return true;
}

int32_t IncZoneAt(const TVectorWheelState& S, int32_t Y) {
    if (!S.IncMode) return 0;
    const int64_t side = std::max(0, std::min(S.Width, S.Height));
    const int64_t t = -int64_t(S.HotSideY), b = side + S.HotSideY;
    // At 40 x 40 without hot sides d is 13 and e is 5. Y 0 gives 5 and Y 4 gives 1; Y 5 to 12
    // gives 0, or 1 during a gesture, so a drag keeps moving there. The bottom mirrors this from Y
    // 27, with -5 at Y 39.
    const int64_t d = std::max<int64_t>(4, (b - t) / 3), e = std::max<int64_t>(4, (b - t) / 8);
    int64_t z = 0;
    if (Y < t + d) z = std::max<int64_t>(t + e - Y, S.Gesture ? 1 : 0);
    else if (Y > b - d - 1) z = std::min<int64_t>(b - e - Y - 1, S.Gesture ? -1 : 0);
    return int32_t(std::clamp<int64_t>(z, INT32_MIN, INT32_MAX));
}

TWheelSize SizeKeepingParity(int32_t OldWidth, int32_t NewWidth, int32_t NewHeight) {
    TWheelSize s{NewWidth, NewHeight};
    const int parity = OldWidth & 1;
    // The width alone decides: from 29, a new 44 x 44 becomes 45 x 45, while 45 x 44 is returned
    // unchanged, height included.
    if ((NewWidth & 1) == parity) return s;
    if (s.Width < INT32_MAX) ++s.Width;
    else --s.Width;
    if ((s.Height & 1) != parity) s.Height = s.Height < INT32_MAX ? s.Height + 1 : s.Height - 1;
    return s;
}

}  // namespace controls
