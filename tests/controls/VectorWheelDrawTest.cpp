// The vector wheel's knob: the geometry where the arithmetic is fixed (angles, ruler and ruler
// pauses, hit test, value at a point, increment zones, derived colours, scaling parity), exact
// pixels of solid regions, the measured outside rectangle against what every style combination
// paints, hostile input, and small golden pictures of the editor's knob at 1x and 4x and of the
// style families (LUMETRA_UPDATE_GOLDEN=1 rewrites them).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "KitFixture.h"
#include "controls/VectorWheelDraw.h"
#include "dsp/DSP_IPP.h"
#include "graphics/DIBFiles.h"
#include "graphics/DIBmp.h"
#include "graphics/VectorDraw.h"

namespace {

using namespace controls;
using graphics::TDIB;

constexpr double Pi = std::numbers::pi;
constexpr uint32_t Panel = 0xFF4E575C;  // the editor's wallpaper grey behind the wheels

class VectorWheelDraw : public ::testing::Test {
protected:
    void SetUp() override {
        test::StartVectorDrawing();
        if (HasFatalFailure()) return;
    }
};

// Pixel at bitmap coordinates (origin ignored): 0xAARRGGBB, or 0x00RRGGBB on 24 bits (golden files).
uint32_t Pixel(const TDIB& D, int X, int Y) {
    const uint8_t* p = D.SharedImage->PixelBuffer + Y * D.Stride + X * (D.BitCount / 8);
    const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    return D.BitCount == 32 ? v | uint32_t(p[3]) << 24 : v;
}

void FillBitmap(TDIB& D, uint32_t C) {
    for (int y = 0; y < D.Height; ++y)
        for (int x = 0; x < D.Width; ++x) reinterpret_cast<uint32_t*>(D.SharedImage->PixelBuffer + y * D.Stride)[x] = C;
}

// The editor's wheels: 34 x 34 design pixels, range 0..128, ruler of one small step.
TVectorWheelLook EditorLook() {
    TVectorWheelLook l;
    l.SetRulerSmallSteps(1);
    l.RailStyle = VWR_InterFillIn;
    l.CapStyle = VWC_Bevelled;
    l.PointerStyle = VWP_LongLine;
    l.SetGearColor(5064767);
    return l;
}

TVectorWheelState EditorState(int32_t Value, const uikit::TDispMetrics* M, int Scale) {
    TVectorWheelState s;
    s.Width = s.Height = 34 * Scale;
    s.Max = 128;
    s.Value = Value;
    s.DrawPos = Value / 128.0;
    s.HotSideX = 8 * Scale;
    s.HotSideY = 2 * Scale;
    s.Metrics = M;
    return s;
}

// ---- angles, ruler, colours

TEST_F(VectorWheelDraw, DefaultAnglesPointFromLowerLeftOverTheTopToLowerRight) {
    const TVectorWheelLook l;
    EXPECT_NEAR(AnglesOf(l).Sweep, 2 * Pi - 2 * Pi / 7, 1e-6);
    const struct {
        double F, Angle;
    } cases[] = {{0, (1.5 - 1.0 / 7) * Pi},
                 {0.5, Pi / 2},
                 {1, (1.5 + 1.0 / 7) * Pi - 2 * Pi},
                 {-3, (1.5 - 1.0 / 7) * Pi},
                 {7, (1.5 + 1.0 / 7) * Pi - 2 * Pi}};
    for (const auto& c : cases) EXPECT_NEAR(AngleOfFraction(l, c.F), c.Angle, 1e-6) << c.F;
    TVectorWheelLook span;
    span.SetAngleSpan(0.25f);
    EXPECT_FLOAT_EQ(span.StartAngle, float(1.25 * Pi));
    EXPECT_FLOAT_EQ(span.EndAngle, float(1.75 * Pi));
    span.SetAngleSpan(0);  // StartAngle = EndAngle: a whole turn
    EXPECT_NEAR(AnglesOf(span).Sweep, 2 * Pi, 1e-6);
}

TEST_F(VectorWheelDraw, WildAnglesFallBackOrWrap) {
    TVectorWheelLook l;
    l.StartAngle = std::numeric_limits<float>::quiet_NaN();
    l.EndAngle = std::numeric_limits<float>::infinity();
    EXPECT_NEAR(AnglesOf(l).Sweep, AnglesOf(TVectorWheelLook()).Sweep, 1e-6);
    l.StartAngle = 1e30f, l.EndAngle = -1e30f;
    const TWheelAngles a = AnglesOf(l);
    EXPECT_GT(a.Sweep, 0);
    EXPECT_LE(a.Sweep, 2 * Pi);
    EXPECT_TRUE(std::isfinite(AngleOfFraction(l, std::numeric_limits<double>::quiet_NaN())));
}

struct TRulerCase {
    int32_t Big, Small, Shape;
    size_t Ticks;
    std::vector<int> BigAt;  // indices of big ticks (checked when not empty)
};

TEST_F(VectorWheelDraw, BuildRulerTable) {
    const TRulerCase cases[] = {
        {8, 1, 0, 9, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {2, 4, 0, 9, {0, 4, 8}},
        {0, 4, 0, 5, {}},
        {0, 0, 0, 0, {}},
        {-5, -5, 0, 0, {}},
        {3, 0, 0, 4, {0, 1, 2, 3}},
        {2000000000, 2000000000, 0, 1025, {}},  // bounded
    };
    for (const TRulerCase& c : cases) {
        TVectorWheelLook l;
        l.BuildRuler(c.Big, c.Small, c.Shape);
        ASSERT_EQ(l.Ruler.size(), c.Ticks) << c.Big << "/" << c.Small;
        for (size_t i = 0; i < l.Ruler.size(); ++i) {
            EXPECT_FLOAT_EQ(l.Ruler[i].Position, float(double(i) / double(c.Ticks - 1)));
            if (!c.BigAt.empty() || c.Big < 1) {
                const bool big = std::find(c.BigAt.begin(), c.BigAt.end(), int(i)) != c.BigAt.end();
                EXPECT_EQ(l.Ruler[i].Size < 0, big) << c.Big << "/" << c.Small << " tick " << i;
                EXPECT_EQ(std::fabs(l.Ruler[i].Size), 1.0f);
            }
        }
    }
    TVectorWheelLook grow, middle;
    grow.BuildRuler(4, 1, 1);
    middle.BuildRuler(4, 1, 2);
    EXPECT_FLOAT_EQ(grow.Ruler[0].Size, -0.1f);
    EXPECT_FLOAT_EQ(grow.Ruler[4].Size, -1.0f);
    EXPECT_FLOAT_EQ(middle.Ruler[2].Size, -0.1f);
    EXPECT_FLOAT_EQ(middle.Ruler[0].Size, -1.0f);
    EXPECT_EQ(TVectorWheelLook().Ruler.size(), 33u);  // 8 big steps of 4
}

TEST_F(VectorWheelDraw, RulerPausesTakeTheInnerTicksAndSnapThem) {
    TVectorWheelLook l;
    l.BuildRuler(3, 2, 0);  // ticks at 0, 1/6 .. 1; big at 0, 1/3, 2/3, 1
    TVectorWheelState s;
    s.Max = 100;
    EXPECT_TRUE(RulerChanged(l, s).empty());
    s.RulerPauses = true;
    EXPECT_EQ(RulerChanged(l, s), (std::vector<int32_t>{33, 67}));
    EXPECT_FLOAT_EQ(l.Ruler[2].Position, 0.33f);  // snapped to 33's fraction
    s.RulerPausesSmall = true;
    l.BuildRuler(3, 2, 0);
    EXPECT_EQ(RulerChanged(l, s), (std::vector<int32_t>{17, 33, 50, 67, 83}));
    s.Endless = true;  // span 101: the start counts, the end is past Max
    l.BuildRuler(3, 2, 0);
    EXPECT_EQ(RulerChanged(l, s), (std::vector<int32_t>{0, 17, 34, 50, 67, 84}));
    // A range narrower than the ruler gives each value once; a reversed one none.
    s.Endless = false, s.Max = 3;
    l.BuildRuler(8, 4, 0);
    EXPECT_EQ(RulerChanged(l, s), (std::vector<int32_t>{1, 2}));
    s.Min = 10, s.Max = -10;
    EXPECT_TRUE(RulerChanged(l, s).empty());
    s.Min = INT32_MIN, s.Max = INT32_MAX;
    l.BuildRuler(2, 1, 0);
    EXPECT_EQ(RulerChanged(l, s), (std::vector<int32_t>{0}));
}

TEST_F(VectorWheelDraw, DerivedColours) {
    TVectorWheelLook l;
    EXPECT_EQ(ShiftByLuma(5064767, -80), 0x38332A);
    EXPECT_EQ(l.GearOutColor, 0x38332A);
    EXPECT_EQ(ShiftByLuma(0xFFFFFF, -8), 0xF8F8F8);  // at most 7 levels darker: trunc(255 x 8 x 65536 / 2^24)... 7.97
    EXPECT_EQ(ShiftByLuma(0x000000, 112), 0);
    l.SetGearColor(5064767);
    EXPECT_EQ(l.GearColor, -11712449);  // the editor's form value
    EXPECT_EQ(PixelOf(0x0030A8FF), 0xFFFFA830u);
    l.SetRailColor(0x808080);
    EXPECT_EQ(l.GearOutColor, ShiftByLuma(0x808080, -80));
    EXPECT_EQ(l.GearLightColor, GearLightOf(l.GearOutColor));
    l.VectorOptions = l.VectorOptions + vwAutoGearOutColor;
    l.SetRailColor(0x102030);
    EXPECT_EQ(l.GearOutColor, ShiftByLuma(0x808080, -80));  // left alone
    l.VectorOptions = TVectorWheelOptions{} + vwAutoRailColor;
    l.ParentColorChanged(0x53342D);
    EXPECT_EQ(l.RailColor, ShiftByLuma(0x53342D, -8));
    l.SetRailRingColor(0x445566);
    EXPECT_EQ(l.RailRingColor, 0x445566);
    l.SetColor(0x123456);
    EXPECT_EQ(l.Color(), 0x123456);
    EXPECT_EQ(l.CapColor, 0x123456);
    EXPECT_EQ(uint32_t(l.GearColor), 0xFF123456u);
    l.SetDentCount(0);
    EXPECT_EQ(l.DentCount, 1);
    l.SetDentCount(99);
    EXPECT_EQ(l.DentCount, 28);
    // Gear light: white stays white; a dark grey gets brighter.
    EXPECT_EQ(GearLightOf(0xFFFFFF), 0xFFFFFF);
    EXPECT_GT(GearLightOf(0x404040) & 255, 0x40);
}

TEST_F(VectorWheelDraw, RaiseCapAndScalingParity) {
    TVectorWheelLook l;
    l.VectorOptions = l.VectorOptions + vwRaiseCap;
    l.CapSize = 0.8f;
    l.Resized(34);  // round(27.2) = 27
    EXPECT_FLOAT_EQ(l.DentSize, float((27.0 - 34.0) / 27.0));
    const struct {
        int Old, W, H, EW, EH;
    } cases[] = {
        {34, 51, 51, 52, 52}, {34, 68, 68, 68, 68}, {33, 50, 49, 51, 49}, {34, 51, 40, 52, 40}, {29, 36, 36, 37, 37}};
    for (const auto& c : cases) {
        const TWheelSize s = SizeKeepingParity(c.Old, c.W, c.H);
        EXPECT_EQ(s.Width, c.EW) << c.Old << " " << c.W;
        EXPECT_EQ(s.Height, c.EH) << c.Old << " " << c.W;
    }
}

// ---- hit test, value at a point, increment zones

TEST_F(VectorWheelDraw, PreciseHitTable) {
    TVectorWheelState s = EditorState(64, nullptr, 1);  // centre 16.5, 16.5; r 16.5; hot sides 8, 2
    const struct {
        int X, Y;
        bool Hit;
    } cases[] = {{16, 16, true},  {-8, 16, true},  {-9, 16, true},  {-10, 16, false}, {41, 16, true},
                 {43, 16, false}, {16, -3, true},  {16, -4, false}, {16, 36, true},   {16, 37, false},
                 {0, 0, true},    {-6, -2, false}, {50, 50, false}};
    for (const auto& c : cases) EXPECT_EQ(PreciseHit(s, c.X, c.Y), c.Hit) << c.X << "," << c.Y;
    s.HotSideX = s.HotSideY = 0;
    EXPECT_FALSE(PreciseHit(s, 0, 0));  // the corner is outside the disc
    EXPECT_TRUE(PreciseHit(s, 0, 16));
    // A wide wheel: the disc sits where the knob is drawn, under the top half.
    s.Width = 60, s.Height = 20;
    EXPECT_TRUE(PreciseHit(s, 29, 9));
    EXPECT_FALSE(PreciseHit(s, 29, 29));
    s.Width = 0;
    EXPECT_FALSE(PreciseHit(s, 0, 0));
}

TEST_F(VectorWheelDraw, ValueAtPointFollowsTheAngle) {
    const TVectorWheelLook l;
    TVectorWheelState s = EditorState(0, nullptr, 1);
    s.Width = s.Height = 33;  // centre on pixel 16, 16
    auto at = [&](int X, int Y) {
        int32_t v = -1;
        EXPECT_TRUE(ValueAtPoint(l, s, X, Y, v));
        return v;
    };
    EXPECT_EQ(at(16, 4), 64);    // top: half the sweep
    EXPECT_EQ(at(28, 16), 101);  // right: (StartAngle - 0) / sweep = 0.7917
    EXPECT_EQ(at(4, 16), 27);    // left: 0.2083
    EXPECT_EQ(at(12, 28), 0);    // in the gap left of the bottom: the start
    EXPECT_EQ(at(20, 28), 128);  // right of the bottom: the end
    s.Min = 100, s.Max = 50;
    EXPECT_EQ(at(16, 4), 100);
    s.Min = INT32_MIN, s.Max = INT32_MAX;
    EXPECT_EQ(at(20, 28), INT32_MAX);
    EXPECT_EQ(at(12, 28), INT32_MIN);
    EXPECT_NEAR(at(16, 4), 0, 64);  // the float angles leave a few values of 2^32
    s.NoRightClick = true;
    int32_t v = 7;
    EXPECT_FALSE(ValueAtPoint(l, s, 16, 0, v));
    EXPECT_EQ(v, 7);
}

TEST_F(VectorWheelDraw, IncrementZonesTable) {
    TVectorWheelState s = EditorState(64, nullptr, 1);  // square 0..34 widened to -2..36: third 12, eighth 4
    s.IncMode = true;
    const struct {
        int Y, Idle, Gesture;
    } cases[] = {{-2, 4, 4}, {0, 2, 2},  {1, 1, 1},   {2, 0, 1},   {9, 0, 1},    {10, 0, 0},
                 {16, 0, 0}, {23, 0, 0}, {24, 0, -1}, {31, 0, -1}, {32, -1, -1}, {35, -4, -4}};
    for (const auto& c : cases) {
        s.Gesture = false;
        EXPECT_EQ(IncZoneAt(s, c.Y), c.Idle) << c.Y;
        s.Gesture = true;
        EXPECT_EQ(IncZoneAt(s, c.Y), c.Gesture) << c.Y;
    }
    s.IncMode = false;
    EXPECT_EQ(IncZoneAt(s, -2), 0);
    s.IncMode = true, s.Width = s.Height = 0, s.HotSideY = 0;
    EXPECT_EQ(IncZoneAt(s, 0), 4);  // small squares keep zones of at least 4 pixels
}

TEST_F(VectorWheelDraw, PauseMarkCount) {
    TVectorWheelLook l;
    TVectorWheelState s;
    const int32_t pauses[] = {64};
    EXPECT_EQ(PauseMarkCount(l, s), 0);
    s.Pauses = pauses;
    EXPECT_EQ(PauseMarkCount(l, s), 2);
    s.PausesIgnored = true;
    EXPECT_EQ(PauseMarkCount(l, s), 1);
    s.PausesIgnored = false;
    l.PauseStepStyle = VWPS_InRuler;
    EXPECT_EQ(PauseMarkCount(l, s), 0);
    l.PauseStepStyle = VWPS_None;
    EXPECT_EQ(PauseMarkCount(l, s), 0);
}

// ---- exact pixels

// A flat gauge with a flat cap and no pointer or shadow: every region is one solid colour.
TVectorWheelLook FlatGaugeLook() {
    TVectorWheelLook l;
    l.RailStyle = VWR_FlatGauge;
    l.CapStyle = VWC_Flat;
    l.PointerStyle = VWP_None;
    l.CapShadowSize = 0;
    return l;
}

// 60 x 60 at 50 of 100: the value sector covers the left half up to the top.
TVectorWheelState HalfwayState() {
    TVectorWheelState s;
    s.Width = s.Height = 60;
    s.Max = 100;
    s.Value = 50;
    s.DrawPos = 0.5;
    return s;
}

TEST_F(VectorWheelDraw, FlatCapAndGaugeSectorsAreSolid) {
    TDIB d(60, 60, 32);
    TVectorWheelLook l = FlatGaugeLook();
    TVectorWheelState s = HalfwayState();
    Relayout(l, s);
    FillBitmap(d, Panel);
    PaintVectorWheel(d, l, s);
    // R 30, rail disc 29; ri = min(round(29 x 0.9), 29 - 2) = 26 = rc; the cap's ring ends at 26.46.
    EXPECT_EQ(Pixel(d, 30, 30), PixelOf(l.CapColor));   // cap face
    EXPECT_EQ(Pixel(d, 2, 30), PixelOf(l.FillColor));   // value sector, left
    EXPECT_EQ(Pixel(d, 57, 30), PixelOf(l.RailColor));  // rail, right
    EXPECT_EQ(Pixel(d, 30, 59), Panel);                 // in the gap below
    EXPECT_EQ(Pixel(d, 0, 0), Panel);                   // outside the disc
    FillBitmap(d, Panel);
    s.ShowDisabled = true;  // the value sector at 96/255 over the rail
    PaintVectorWheel(d, l, s);
    const uint32_t c = Pixel(d, 2, 30);
    for (int k = 0; k < 3; ++k) {
        const double rail = (PixelOf(l.RailColor) >> (8 * k)) & 255, fill = (PixelOf(l.FillColor) >> (8 * k)) & 255;
        EXPECT_NEAR(double((c >> (8 * k)) & 255), rail + (fill - rail) * 96 / 256.0, 1.5) << k;
    }
}

// OnAdjustParams replaces the fill colour of the paint; OnGhostVectorCircle adds a sector at
// 32/255 of the colour and angles it chooses, and is handed the pointer angle.
TEST_F(VectorWheelDraw, PaintEventsAdjustTheFillAndAddTheGhost) {
    TVectorWheelLook l = FlatGaugeLook();
    TVectorWheelState s = HalfwayState();
    struct TSeen {
        float A = 0;
        int Calls = 0;
    } seen;
    s.AdjustParams = [](void*, uint32_t& Fill) { Fill = 0x00204080; };
    s.GhostVectorCircle = [](void* Data, uint32_t& Color, float& SA, float& EA, float& A) {
        auto* seen = static_cast<TSeen*>(Data);
        seen->A = A, ++seen->Calls;
        Color = 0xFFFFFFFF, SA = float(Pi / 4), EA = float(-Pi / 4);  // a sector around the right
    };
    s.GhostVectorCircleData = &seen;
    Relayout(l, s);
    EXPECT_EQ(seen.Calls, 0);  // measuring fires no event
    TDIB d(60, 60, 32);
    FillBitmap(d, Panel);
    PaintVectorWheel(d, l, s);
    EXPECT_EQ(seen.Calls, 1);
    EXPECT_NEAR(seen.A, Pi / 2, 1e-5);
    EXPECT_EQ(Pixel(d, 2, 30), 0xFF204080u);  // the value sector in the adjusted colour
    const uint32_t ghost = Pixel(d, 57, 30), rail = PixelOf(l.RailColor);
    for (int k = 0; k < 3; ++k) {
        const double r = (rail >> (8 * k)) & 255;
        EXPECT_NEAR(double((ghost >> (8 * k)) & 255), r + (255 - r) * 32 / 256.0, 1.5) << k;
    }
    EXPECT_EQ(Pixel(d, 40, 4), rail);  // between the value and the ghost the rail stays
}

TEST_F(VectorWheelDraw, HighlightSinksTheCapAndTintsTheFill) {
    TVectorWheelLook l = EditorLook();
    l.FillPressedColor = 0x00FFFFFF;
    TVectorWheelState s = EditorState(64, nullptr, 1);
    EXPECT_EQ(FillColorOf(l, s), 0xFFFFA830u);
    s.Highlight = 1;
    EXPECT_EQ(FillColorOf(l, s), graphics::MixColor(0xFFFFFFFF, 0xFFFFA830, 256) | 0xFF000000u);
    const int32_t pauses[] = {64};
    s.Pauses = pauses;  // on a pause point the fill stays
    EXPECT_EQ(FillColorOf(l, s), 0xFFFFA830u);
    s.PausesIgnored = true;
    EXPECT_NE(FillColorOf(l, s), 0xFFFFA830u);
    // rc 14 at rest, 13 highlighted (dent round(14 x 0.1) = 1): the cap's outline ring moves in.
    TDIB a(34, 34, 32), b(34, 34, 32);
    s.Pauses = {};
    s.Highlight = 0;
    FillBitmap(a, Panel);
    PaintVectorWheel(a, l, s);
    s.Highlight = 1;
    FillBitmap(b, Panel);
    PaintVectorWheel(b, l, s);
    EXPECT_NE(Pixel(a, 17, 30), Pixel(b, 17, 30));  // 13.5 below the centre: cap at rest, rim when sunk
}

// At 4x the top tick is a bar two pixels wide from radius 63.5 to 67.5 (w = 2, ro 66.5, rt 64.5),
// centred on x = 68: pixels 67 and 68 of rows 1 to 3 are wholly inside it. The faint segment
// beside it covers the same band from the tick's edge plus (w + 2/3 S) / radius.
TEST_F(VectorWheelDraw, RulerTicksAndSegmentsAt4x) {
    uikit::TDispMetrics m;
    m.SetPPI(384, 384);
    for (const bool fillRuler : {false, true})
        for (const int32_t value : {63, 64}) {
            TVectorWheelLook l = EditorLook();
            if (fillRuler) l.VectorOptions = l.VectorOptions + vwFillRuler;
            TVectorWheelState s = EditorState(value, &m, 4);
            Relayout(l, s);
            TDIB d(136, 136, 32);
            FillBitmap(d, Panel);
            PaintVectorWheel(d, l, s);
            const uint32_t tick = fillRuler && value >= 64 ? FillColorOf(l, s) : PixelOf(ShiftByLuma(l.RailColor, -80));
            for (int y = 1; y <= 3; ++y)
                for (int x = 67; x <= 68; ++x)
                    EXPECT_EQ(Pixel(d, x, y), tick) << fillRuler << " " << value << " at " << x << "," << y;
            for (int k = 0; k < 3; ++k) {  // row 0 is half covered: the band ends at radius 67.5
                const double bg = (Panel >> (8 * k)) & 255, fg = (tick >> (8 * k)) & 255;
                EXPECT_NEAR(double((Pixel(d, 68, 0) >> (8 * k)) & 255), (bg + fg) / 2, 1.0) << k;
            }
            // Pixel (80, 3): angle about 1.39, well inside the segment between ticks 4 and 5.
            const uint32_t dark = PixelOf(ShiftByLuma(l.RailColor, -80)), seg = Pixel(d, 80, 3);
            for (int k = 0; k < 3; ++k) {
                const double bg = (Panel >> (8 * k)) & 255, fg = (dark >> (8 * k)) & 255;
                EXPECT_NEAR(double((seg >> (8 * k)) & 255), bg + (fg - bg) * 56 / 255.0, 1.0) << k;
            }
        }
}

// ---- the outside rectangle covers every paint

struct TLookCase {
    TVectorWheelRailStyle Rail;
    TVectorWheelCapStyle Cap;
    TVectorWheelPointerStyle Pointer;
    TVectorWheelGearStyle Gear;
    TVectorWheelPauseStepStyle Pause;
};

// Paints into a bitmap three times the control's size with the control in the middle: every pixel
// that changed lies inside the measured outside rectangle.
void ExpectInsideOutside(const TVectorWheelLook& L, const TVectorWheelState& S, const std::string& Name) {
    const int w = S.Width, h = S.Height;
    TDIB d(3 * w, 3 * h, 32);
    FillBitmap(d, 0xFF102030);
    d.MoveOrigin(w, h, 1);
    d.ResetClipRect();
    d.SetClipRect(d.ClipRect, 1);
    PaintVectorWheel(d, L, S);
    int changed = 0;
    for (int y = 0; y < 3 * h; ++y)
        for (int x = 0; x < 3 * w; ++x) {
            if (Pixel(d, x, y) == 0xFF102030) continue;
            ++changed;
            const int cx = x - w, cy = y - h;
            ASSERT_TRUE(cx >= L.Outside.Left && cx < L.Outside.Right && cy >= L.Outside.Top && cy < L.Outside.Bottom)
                << Name << ": pixel " << cx << "," << cy << " outside " << L.Outside.Left << "," << L.Outside.Top << ","
                << L.Outside.Right << "," << L.Outside.Bottom;
        }
    EXPECT_GT(changed, 0) << Name;
}

TEST_F(VectorWheelDraw, OutsideRectangleCoversEveryStyle) {
    const uikit::TDispMetrics m1;
    uikit::TDispMetrics m2;
    m2.SetPPI(144, 144);
    const int32_t pauses[] = {0, 20, 64, 128};
    for (int rail = 0; rail < VWR_Count; ++rail)
        for (int cap = 0; cap < VWC_Count; ++cap)
            for (int gear = 0; gear < VWG_Count; ++gear) {
                TVectorWheelLook l;
                l.RailStyle = TVectorWheelRailStyle(rail);
                l.CapStyle = TVectorWheelCapStyle(cap);
                l.GearStyle = TVectorWheelGearStyle(gear);
                l.PointerStyle = TVectorWheelPointerStyle((rail + cap + gear) % VWP_Count);
                l.PauseStepStyle = TVectorWheelPauseStepStyle(2 + (cap + gear) % 4);
                l.PointerDentSize = 0.5f;
                l.VectorOptions =
                    (cap & 1) ? TVectorWheelOptions{} + vwPointerOnCap + vwFillRuler : TVectorWheelOptions{};
                TVectorWheelState s = EditorState(20, (cap & 2) ? &m2 : &m1, (cap & 2) ? 2 : 1);
                s.Pauses = pauses;
                s.Highlight = (rail & 1) ? 1.0f : 0.0f;
                Relayout(l, s);
                ExpectInsideOutside(
                    l, s,
                    "rail " + std::to_string(rail) + " cap " + std::to_string(cap) + " gear " + std::to_string(gear));
            }
}

// Random looks (the design aid's own choices) in random states, fixed seed.
TEST_F(VectorWheelDraw, OutsideRectangleCoversRandomLooks) {
    std::mt19937 rng(5);
    uikit::TDispMetrics m;
    m.SetPPI(120, 120);
    const int32_t pauses[] = {0, 30, 90, 128};
    for (int i = 0; i < 150; ++i) {
        TVectorWheelLook l;
        l.Randomize(rng);
        TVectorWheelState s = EditorState(int32_t(rng() % 129), i % 2 ? &m : nullptr, 1);
        s.Width = 20 + int(rng() % 40);
        s.Height = 20 + int(rng() % 40);
        s.DrawPos = (rng() % 1001) / 1000.0;
        s.Highlight = float(rng() % 3) / 2;
        s.Pressed = rng() % 2;
        s.Centered = rng() % 3 == 0;
        s.Right = rng() % 3 == 0;
        s.ShowDisabled = rng() % 4 == 0;
        if (rng() % 2) s.Pauses = pauses;
        if (rng() % 3 == 0) l.VectorOptions = l.VectorOptions + vwPointerWithGearColor;
        Relayout(l, s);
        ExpectInsideOutside(l, s, "random look " + std::to_string(i));
    }
}

TEST_F(VectorWheelDraw, RelayoutGrowsForPauseMarksOnly) {
    TVectorWheelLook l = EditorLook();
    TVectorWheelState s = EditorState(64, nullptr, 1);
    EXPECT_TRUE(Relayout(l, s));  // from the empty rectangle
    EXPECT_EQ(l.Outside, (TRect{0, 0, 34, 34}));
    EXPECT_FALSE(Relayout(l, s));
    const int32_t pauses[] = {0, 64, 128};
    s.Pauses = pauses;
    for (const auto style : {VWPS_Dot, VWPS_Arc, VWPS_Arrow, VWPS_Ruler}) {
        l.PauseStepStyle = style;
        EXPECT_TRUE(Relayout(l, s)) << int(style);
        EXPECT_LT(l.Outside.Top, 0) << int(style);  // the mark at 64 sits above the knob
        EXPECT_GE(l.Outside.Top, -6) << int(style);
        ExpectInsideOutside(l, s, "pause style " + std::to_string(int(style)));
        Relayout(l, EditorState(64, nullptr, 1));
    }
    s.PausesIgnored = true;  // while ignored the marks vanish
    l.PauseStepStyle = VWPS_Dot;
    Relayout(l, s);
    EXPECT_EQ(l.Outside, (TRect{0, 0, 34, 34}));
}

// ---- hostile input

TEST_F(VectorWheelDraw, WildInputDrawsInsideTheClipAndNeverHangs) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const int32_t pauses[] = {INT32_MIN, -5, 0, 7, INT32_MAX};
    struct TWild {
        const char* Name;
        void (*Apply)(TVectorWheelLook&, TVectorWheelState&);
    };
    const TWild cases[] = {
        {"nan angles", [](TVectorWheelLook& l,
                          TVectorWheelState&) { l.StartAngle = l.EndAngle = std::numeric_limits<float>::quiet_NaN(); }},
        {"inf angles",
         [](TVectorWheelLook& l, TVectorWheelState&) {
             l.StartAngle = std::numeric_limits<float>::infinity(), l.EndAngle = -l.StartAngle;
         }},
        {"huge angles", [](TVectorWheelLook& l, TVectorWheelState&) { l.StartAngle = 3e38f, l.EndAngle = -3e38f; }},
        {"nan sizes",
         [](TVectorWheelLook& l, TVectorWheelState&) {
             l.GearSize = l.CapSize = l.DentSize = l.GearShadowSize = l.CapShadowSize = l.PointerDentSize = l.DentGap =
                 std::numeric_limits<float>::quiet_NaN();
         }},
        {"inf sizes",
         [](TVectorWheelLook& l, TVectorWheelState&) {
             l.GearSize = l.CapSize = l.CapShadowSize = std::numeric_limits<float>::infinity();
             l.DentSize = -l.GearSize;
         }},
        {"negative sizes",
         [](TVectorWheelLook& l, TVectorWheelState&) {
             l.GearSize = l.CapSize = -3;
             l.DentSize = -8;
         }},
        {"min above max", [](TVectorWheelLook&, TVectorWheelState& s) { s.Min = 100, s.Max = -100, s.Value = 7; }},
        {"zero span", [](TVectorWheelLook&, TVectorWheelState& s) { s.Min = s.Max = s.Value = 5; }},
        {"int ends",
         [](TVectorWheelLook&, TVectorWheelState& s) { s.Min = INT32_MIN, s.Max = INT32_MAX, s.Value = INT32_MAX; }},
        {"nan position",
         [](TVectorWheelLook&, TVectorWheelState& s) {
             s.DrawPos = std::nan("");
             s.Highlight = std::numeric_limits<float>::quiet_NaN();
         }},
        {"wild ruler",
         [](TVectorWheelLook& l, TVectorWheelState&) {
             l.Ruler = {{std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()},
                        {-4, -1e30f},
                        {9, 0}};
         }},
        {"wide", [](TVectorWheelLook&, TVectorWheelState& s) { s.Width = 200000, s.Height = 30; }},
        {"tall", [](TVectorWheelLook&, TVectorWheelState& s) { s.Width = 3, s.Height = 200000; }},
        {"one pixel", [](TVectorWheelLook&, TVectorWheelState& s) { s.Width = s.Height = 1; }},
        {"dent count",
         [](TVectorWheelLook& l, TVectorWheelState&) {
             l.DentCount = INT32_MAX;
             l.GearStyle = VWG_Cog;
         }},
        {"enum values",
         [](TVectorWheelLook& l, TVectorWheelState&) {
             l.RailStyle = TVectorWheelRailStyle(200), l.CapStyle = TVectorWheelCapStyle(200);
             l.PointerStyle = TVectorWheelPointerStyle(200), l.GearStyle = TVectorWheelGearStyle(200);
             l.GearTexture = TVectorWheelGearTexture(200), l.PauseStepStyle = TVectorWheelPauseStepStyle(200);
         }},
    };
    (void)nan, (void)inf;
    for (const TWild& c : cases)
        for (int style = 0; style < 4; ++style) {
            TVectorWheelLook l = EditorLook();
            if (style == 1) l.RailStyle = VWR_Gauge, l.CapStyle = VWC_SoftBump, l.PointerStyle = VWP_GlowDot;
            if (style == 2) l.GearStyle = VWG_Smooth, l.CapStyle = VWC_GearGlow, l.PointerStyle = VWP_Hole;
            if (style == 3) l.RailStyle = VWR_Line, l.CapStyle = VWC_Chrome3, l.PointerStyle = VWP_BevelledLine;
            TVectorWheelState s = EditorState(64, nullptr, 1);
            s.Pauses = pauses;
            c.Apply(l, s);
            Relayout(l, s);
            // A 48 x 48 bitmap, clip 4..44 with the control at (6, 6): nothing lands outside the clip.
            TDIB d(48, 48, 32);
            FillBitmap(d, 0xFF102030);
            d.SetClipRect({4, 4, 44, 44}, 1);
            d.MoveOrigin(6, 6, 1);
            PaintVectorWheel(d, l, s);
            EXPECT_EQ(d.ClipRect, (TRect{-2, -2, 38, 38})) << c.Name;  // the caller's clip comes back
            for (int y = 0; y < 48; ++y)
                for (int x = 0; x < 48; ++x) {
                    if (x >= 4 && x < 44 && y >= 4 && y < 44) continue;
                    ASSERT_EQ(Pixel(d, x, y), 0xFF102030u) << c.Name << " style " << style << " at " << x << "," << y;
                }
            int32_t v = 0;
            ValueAtPoint(l, s, 3, 3, v);
            if (s.Max > s.Min) {
                EXPECT_GE(v, s.Min) << c.Name;
                EXPECT_LE(v, s.Max) << c.Name;
            }
            PreciseHit(s, 3, 3);
            IncZoneAt(s, INT32_MIN);
            IncZoneAt(s, INT32_MAX);
        }
    // Empty and other-depth bitmaps and empty controls are left alone.
    TVectorWheelLook l = EditorLook();
    TVectorWheelState s = EditorState(64, nullptr, 1);
    TDIB none, d24(34, 34, 24);
    PaintVectorWheel(none, l, s);
    std::vector<uint8_t> before(d24.SharedImage->PixelBuffer,
                                d24.SharedImage->PixelBuffer + d24.SharedImage->ImageSize);
    PaintVectorWheel(d24, l, s);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), d24.SharedImage->PixelBuffer));
    s.Width = -5;
    EXPECT_TRUE(Relayout(l, s));
    EXPECT_EQ(l.Outside, (TRect{0, 0, 0, 34}));
    TDIB d(34, 34, 32);
    FillBitmap(d, Panel);
    PaintVectorWheel(d, l, s);
    EXPECT_EQ(Pixel(d, 17, 17), Panel);
}

TEST_F(VectorWheelDraw, RandomizeStaysInRange) {
    std::mt19937 rng(11);
    for (int i = 0; i < 200; ++i) {
        TVectorWheelLook l;
        l.Randomize(rng);
        EXPECT_LT(l.PauseStepStyle, VWPS_Count);
        EXPECT_GE(l.RailStyle, VWR_RulerIn);
        EXPECT_LT(l.RailStyle, VWR_Count);
        EXPECT_GE(l.CapStyle, VWC_SoftBump);
        EXPECT_LT(l.CapStyle, VWC_Count);
        if (l.RailStyle == VWR_RulerInVudod) {
            EXPECT_EQ(l.CapStyle, VWC_BevelledVudod);
        }
        EXPECT_GE(l.DentCount, 3);
        EXPECT_LE(l.DentCount, 12);
        EXPECT_FALSE(l.Ruler.empty());
        EXPECT_GE(l.GearSize, 0.7f);
        EXPECT_LE(l.GearSize, 1.0f);
    }
}

// ---- golden pictures

std::string GoldenPath(const std::string& Name) {
    const char* dir = std::getenv("LUMETRA_SOURCE_DIR");
    return std::string(dir ? dir : ".") + "/tests/controls/golden/" + Name + ".png";
}

// Compares with the stored picture; byte differences of 2 are tolerated for the last bits of the
// system's trigonometry.
void ExpectGolden(const TDIB& D, const std::string& Name) {
    if (std::getenv("LUMETRA_UPDATE_GOLDEN")) {
        graphics::SaveDIBFile(D, GoldenPath(Name));
        return;
    }
    TDIB golden;
    const std::vector<uint8_t> file = graphics::ReadWholeFile(GoldenPath(Name));
    ASSERT_FALSE(file.empty()) << Name;
    graphics::LoadPNG(golden, file.data(), file.size());
    ASSERT_EQ(golden.Width, D.Width) << Name;
    ASSERT_EQ(golden.Height, D.Height) << Name;
    int worst = 0, wx = 0, wy = 0;
    for (int y = 0; y < D.Height; ++y)
        for (int x = 0; x < D.Width; ++x)
            for (int k = 0; k < 3; ++k) {
                const int diff =
                    std::abs(int((Pixel(D, x, y) >> (8 * k)) & 255) - int((Pixel(golden, x, y) >> (8 * k)) & 255));
                if (diff > worst) worst = diff, wx = x, wy = y;
            }
    EXPECT_LE(worst, 2) << Name << ": worst at " << wx << "," << wy;
}

// Knobs side by side on the panel grey, each in its own cell of Cell x Cell pixels.
struct TSheet {
    TSheet(int Cells, int Cell) : Cell(Cell), D(Cells * Cell, Cell, 32) { FillBitmap(D, Panel); }
    void Paint(int Index, const TVectorWheelLook& L, const TVectorWheelState& S) {
        TVectorWheelLook l = L;
        Relayout(l, S);
        D.ResetClipRect();
        D.MoveOrigin(Index * Cell + (Cell - S.Width) / 2, (Cell - S.Height) / 2, 1);
        D.ResetClipRect();
        D.SetClipRect(D.ClipRect, 1);
        PaintVectorWheel(D, l, S);
        D.MoveOrigin(-(Index * Cell + (Cell - S.Width) / 2), -((Cell - S.Height) / 2), 1);
    }
    int Cell;
    TDIB D;
};

// The editor's knob at 0, 64 and 128 at 1x, 1.5x (51 pixels, kept even: 52) and 4x.
TEST_F(VectorWheelDraw, GoldenEditorKnobAtOneOneAndAHalfAndFourTimes) {
    const struct {
        int PPI;
        const char* Name;
    } scales[] = {{96, "1x"}, {144, "1.5x"}, {384, "4x"}};
    for (const auto& sc : scales) {
        uikit::TDispMetrics m;
        m.SetPPI(sc.PPI, sc.PPI);
        const TWheelSize size = SizeKeepingParity(34, m.ScaleInt(34), m.ScaleInt(34));
        TSheet sheet(3, size.Width);
        const int32_t values[] = {0, 64, 128};
        for (int i = 0; i < 3; ++i) {
            TVectorWheelState s = EditorState(values[i], &m, 1);
            s.Width = size.Width, s.Height = size.Height;
            sheet.Paint(i, EditorLook(), s);
        }
        ExpectGolden(sheet.D, std::string("editor_knob_") + sc.Name);
    }
}

TEST_F(VectorWheelDraw, GoldenStyleFamilies) {
    uikit::TDispMetrics m;
    m.SetPPI(192, 192);
    const int32_t pauses[] = {0, 64, 128};
    auto state = [&](int32_t Value) {
        TVectorWheelState s = EditorState(Value, &m, 2);
        s.Pauses = pauses;
        return s;
    };
    TSheet rails(VWR_Count, 80);
    for (int i = 0; i < VWR_Count; ++i) {
        TVectorWheelLook l = EditorLook();
        l.RailStyle = TVectorWheelRailStyle(i);
        l.VectorOptions = l.VectorOptions + vwFillRuler;
        l.PauseStepStyle = TVectorWheelPauseStepStyle(2 + i % 4);
        rails.Paint(i, l, state(40));
    }
    ExpectGolden(rails.D, "rails_2x");
    TSheet caps(VWC_Count, 72);
    for (int i = 0; i < VWC_Count; ++i) {
        TVectorWheelLook l = EditorLook();
        l.CapStyle = TVectorWheelCapStyle(i);
        l.RailStyle = VWR_Gauge;
        caps.Paint(i, l, EditorState(90, &m, 2));
    }
    ExpectGolden(caps.D, "caps_2x");
    TSheet pointers(2 * VWP_Count, 72);
    for (int i = 0; i < 2 * VWP_Count; ++i) {
        TVectorWheelLook l = EditorLook();
        l.PointerStyle = TVectorWheelPointerStyle(i % VWP_Count);
        if (i >= VWP_Count) {
            l.GearStyle = TVectorWheelGearStyle(1 + i % 3);
            l.GearTexture = TVectorWheelGearTexture(i % VWGT_Count);
        }
        pointers.Paint(i, l, EditorState(100, &m, 2));
    }
    ExpectGolden(pointers.D, "pointers_gears_2x");
}

}  // namespace
