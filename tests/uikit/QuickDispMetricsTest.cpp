// Display metrics and shared settings: quantisation, the desktop limit, registry overrides, the
// monitor's raw resolution and the hand-offs to the units above.
#include "uikit/QuickDispMetrics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "graphics/DIBmp.h"
#include "platform/Registry.h"
#include "platform/Screen.h"
#include "platform/headless/TestHooks.h"

namespace {

using namespace uikit;

using TRegValues = std::vector<std::pair<const char*, int32_t>>;

// Every test starts from an empty registry, the default screen, no metrics and no hooks.
class DispMetrics : public ::testing::Test {
protected:
    // Resetting on both sides also protects the plain TESTs in this program, which have no fixture
    // and see the same global settings.
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }

    // Hooks are replaced by an empty set so that no later test calls into the record of HookAll.
    // The four settings get the values that an empty registry key yields, the same ones
    // SharedSettingsFromTheRegistry expects.
    static void Reset() {
        FinalizeDispMetrics();
        DispMetricsHooks = {};
        platform::ResetScreen();
        platform::RegClear();
        FancyAnimations = 2;
        SmoothingFactor = 128;
        MenuTransparency = true;
        PPIFlags = 1;
    }

    // The default screen with a measured resolution on its first monitor. It relies on the default
    // settings holding at least one monitor.
    static platform::TScreenSettings RawDpi(uint32_t X, uint32_t Y) {
        platform::TScreenSettings s;
        // Without the query the two numbers below are not used: MonitorPPI would stay 0 and the
        // true PPI would follow the main one.
        s.HasRawDpiQuery = true;
        s.Monitors[0].RawDpiX = X;
        s.Monitors[0].RawDpiY = Y;
        return s;
    }

    // One complete start-up with the given screen and settings. Hooks are left as they are, so a
    // test that wants to see the notifications calls HookAll first.
    static void Start(const platform::TScreenSettings& Screen, const TRegValues& Values) {
        // Must come first: while the objects exist InitDispMetrics changes nothing, and a second
        // Start in the same test would keep the old values.
        FinalizeDispMetrics();
        platform::SetScreenSettings(Screen);
        // Drops what an earlier Start wrote, so that a setting not listed in Values is really
        // absent.
        platform::RegClear();
        for (const auto& [name, value] : Values)
            platform::RegWriteInteger(platform::THive::CurrentUser, SharedSettingsKey, name, value);
        // Reads both the screen and the registry, so it has to follow the lines that set them.
        InitDispMetrics();
    }
};

// ---- one object ---------------------------------------------------------------------------------

// The quantised scale by integer arithmetic: quarter steps (PPI / 24) below 2, half steps (PPI / 48)
// from 2 up, ties to the even step.
std::pair<int32_t, double> ReferenceScale(int32_t ppi) {
    // Clamping first keeps the division free of negative numbers and makes INT32_MIN and INT32_MAX
    // ordinary cases.
    ppi = std::clamp(ppi, 96, 384);
    // The step is chosen by the PPI before rounding, so 180 still counts in quarters: 7.5 steps go
    // to 8, which is 192.
    const int32_t unit = ppi < 192 ? 24 : 48;
    int32_t steps = ppi / unit;
    const int32_t rest = ppi % unit;
    // Twice the remainder is compared with the unit to avoid fractions. For 108 there are 4 steps
    // and a rest of 12, a tie that stays at the even 4 (96); for 132 there are 5 and 12, a tie
    // that goes up to 6 (144).
    if (rest * 2 > unit || (rest * 2 == unit && steps % 2 == 1)) ++steps;
    const double scale = double(steps) * unit / 96.0;
    // Quarters and halves are exact in binary, so the product with 96 is a whole number and the
    // cast loses nothing. That is why the test can compare with ==.
    return {int32_t(scale * 96), scale};
}

// The constructor alone must give a usable object, since nothing here calls SetPPI.
TEST(DispMetricsObject, NewObjectIsAt96PPI) {
    const TDispMetrics m;
    EXPECT_EQ(m.PPI, 96);
    EXPECT_EQ(m.TruePPI, 96);
    for (float f : {m.Scale, m.InvScale, m.TrueScale, m.LineWidthF, m.ThinLineWidthF, m.StrokeScale, m.HalfStroke})
        EXPECT_EQ(f, 1.0f);
    EXPECT_EQ(m.LineWidth, 1);
    EXPECT_EQ(m.ThinLineWidth, 1);
    EXPECT_EQ(m.IntScale, 1);
}

TEST(DispMetricsObject, ScaleMatchesIntegerReferenceForEveryPPI) {
    // A plain TEST has no fixture to set this global, and SetPPI uses it.
    PPIFlags = 1;
    TDispMetrics m;
    // Starts below 0 and ends above 384 to cover both clamps. The same object is used throughout,
    // so a field left over from the previous PPI would show up.
    for (int32_t ppi = -20; ppi <= 600; ++ppi) {
        m.SetPPI(ppi, 96);
        const auto [refPPI, refScale] = ReferenceScale(ppi);
        ASSERT_EQ(m.PPI, refPPI) << ppi;
        ASSERT_EQ(m.Scale, float(refScale)) << ppi;
        ASSERT_EQ(m.InvScale, 1.0f / float(refScale)) << ppi;
        // The whole part of the quantised scale, not of the request: 180 becomes 2.0 and gives 2,
        // while 168 gives 1.
        ASSERT_EQ(m.IntScale, int32_t(std::floor(refScale))) << ppi;
    }
}

// The requested PPI, then the PPI and scale it is quantised to.
struct TQuantCase {
    int32_t In;
    int32_t PPI;
    float Scale;
};

class DispMetricsQuantise : public ::testing::TestWithParam<TQuantCase> {};

TEST_P(DispMetricsQuantise, StepsAndTies) {
    const TQuantCase c = GetParam();
    TDispMetrics m;
    m.SetPPI(c.In, 96);
    EXPECT_EQ(m.PPI, c.PPI);
    EXPECT_EQ(m.Scale, c.Scale);
}

// Rows such as 109 and 217 lie just past a tie and show that one more PPI moves to the next step:
// 109 / 24 is 4.54 and becomes 5 steps (120), 217 / 48 is 4.52 and becomes 5 (240).
INSTANTIATE_TEST_SUITE_P(
    Table, DispMetricsQuantise,
    ::testing::Values(
        TQuantCase{0, 96, 1.0f}, TQuantCase{95, 96, 1.0f}, TQuantCase{96, 96, 1.0f},
        TQuantCase{108, 96, 1.0f},                                                             // 4.5 quarters: tie to 4
        TQuantCase{109, 120, 1.25f}, TQuantCase{120, 120, 1.25f}, TQuantCase{132, 144, 1.5f},  // 5.5 quarters: tie to 6
        TQuantCase{144, 144, 1.5f}, TQuantCase{156, 144, 1.5f},                                // 6.5: tie to 6
        TQuantCase{168, 168, 1.75f}, TQuantCase{180, 192, 2.0f},                               // 7.5 quarters: tie to 8
        TQuantCase{192, 192, 2.0f}, TQuantCase{216, 192, 2.0f},                                // 4.5 halves: tie to 4
        TQuantCase{217, 240, 2.5f}, TQuantCase{240, 240, 2.5f}, TQuantCase{264, 288, 3.0f},    // 5.5 halves: tie to 6
        TQuantCase{312, 288, 3.0f}, TQuantCase{336, 336, 3.5f}, TQuantCase{360, 384, 4.0f}, TQuantCase{384, 384, 4.0f},
        TQuantCase{500, 384, 4.0f}, TQuantCase{INT32_MAX, 384, 4.0f}, TQuantCase{INT32_MIN, 96, 1.0f}));

// PPI and flags go in; the stroke fields follow from the quantised scale. With bit 0 set the
// stroke scale is the scale itself, otherwise half of it but at least 1.
struct TStrokeCase {
    int32_t PPI;
    int32_t Flags;
    float StrokeScale;
    int32_t LineWidth, ThinLineWidth;
    float HalfStroke;
};

class DispMetricsStroke : public ::testing::TestWithParam<TStrokeCase> {};

TEST_P(DispMetricsStroke, FollowsTheFlag) {
    const TStrokeCase c = GetParam();
    // Has to be set before SetPPI, which applies the flag while it computes the stroke fields; a
    // later change does not touch an existing object.
    PPIFlags = c.Flags;
    TDispMetrics m;
    m.SetPPI(c.PPI, 96);
    // The flag is global, so it goes back to its default before the checks rather than staying
    // changed for later tests.
    PPIFlags = 1;
    EXPECT_EQ(m.StrokeScale, c.StrokeScale);
    EXPECT_EQ(m.LineWidth, c.LineWidth);
    EXPECT_EQ(m.ThinLineWidth, c.ThinLineWidth);
    // The float widths repeat the rounded integer widths, not the fractional stroke scale.
    EXPECT_EQ(m.LineWidthF, float(c.LineWidth));
    EXPECT_EQ(m.ThinLineWidthF, float(c.ThinLineWidth));
    EXPECT_EQ(m.HalfStroke, c.HalfStroke);
}

INSTANTIATE_TEST_SUITE_P(Table, DispMetricsStroke,
                         ::testing::Values(TStrokeCase{96, 1, 1, 1, 1, 1}, TStrokeCase{96, 0, 1, 1, 1, 1},
                                           TStrokeCase{100, 1, 1, 1, 1, 1},  // quantised back to 96: stroke 1
                                           TStrokeCase{120, 1, 1.25f, 1, 1, 1},
                                           TStrokeCase{144, 1, 1.5f, 1, 1, 1},  // 0.825 -> 1
                                           TStrokeCase{144, 0, 1, 1, 1, 1},     // half of 1.5 is below 1
                                           TStrokeCase{192, 1, 2, 2, 1, 1}, TStrokeCase{192, 0, 1, 1, 1, 1},
                                           TStrokeCase{240, 1, 2.5f, 2, 1, 1.25f}, TStrokeCase{288, 0, 1.5f, 1, 1, 1},
                                           TStrokeCase{288, 1, 3, 3, 1, 1.5f}, TStrokeCase{336, 1, 3.5f, 3, 1, 1.75f},
                                           TStrokeCase{384, 1, 4, 4, 2, 2}, TStrokeCase{384, 0, 2, 2, 1, 1},
                                           TStrokeCase{384, 2, 2, 2, 1, 1}));  // only bit 0 counts

// The drag threshold fits twice the true scale, rounded down: 120 gives 2.5 and so 2, 200 gives
// 4.17 and so 4. There is no lower bound, as 47 gives 0.
TEST(DispMetricsObject, TrueScaleAndDragThreshold) {
    struct TCase {
        int32_t TruePPI;
        float TrueScale;
        int32_t Drag;
    };
    for (const TCase c : {TCase{96, 1, 2}, TCase{120, 1.25f, 2}, TCase{144, 1.5f, 3}, TCase{200, 200.0f / 96, 4},
                          TCase{47, 47.0f / 96, 0}, TCase{1000, 1000.0f / 96, 20}}) {
        TDispMetrics m;
        // The PPI stays at 144 while the true PPI varies, which shows that the threshold ignores
        // the first: at true PPI 96 it is 2, not the 3 a scale of 1.5 would give.
        m.SetPPI(144, c.TruePPI);
        EXPECT_EQ(m.TruePPI, c.TruePPI);
        EXPECT_EQ(m.TrueScale, c.TrueScale) << c.TruePPI;
        // A global, not a field: whichever object was set last decides it.
        EXPECT_EQ(DragThreshold, c.Drag) << c.TruePPI;
    }
    // Declared only for the effect of its constructor, which writes the global threshold.
    TDispMetrics fresh;  // a new object at 96 resets the threshold too
    EXPECT_EQ(DragThreshold, 2);
}

// A floor with a small tolerance: 0.99 goes down to 0, but 0.99999999 counts as 1, so a product
// that falls short through rounding error does not lose a pixel. Negative values go away from zero
// (-0.25 to -1), and values beyond int32_t stop at its largest value.
TEST(DispMetricsObject, RoundDownIsTheKitsFloor) {
    struct TCase {
        double V;
        int32_t R;
    };
    for (const TCase c :
         {TCase{0, 0}, TCase{0.5, 0}, TCase{0.99, 0}, TCase{0.99999999, 1}, TCase{1, 1}, TCase{1.5, 1}, TCase{2.5, 2},
          TCase{3.75, 3}, TCase{-0.25, -1}, TCase{-1, -1}, TCase{-1.5, -2}, TCase{1e12, INT32_MAX}})
        EXPECT_EQ(RoundDown(c.V), c.R) << c.V;
}

// Integer helpers round down and the float ones keep the fraction: 3 x 1.25 = 3.75 gives 3 or
// 3.75.
TEST(DispMetricsObject, ScalingHelpers) {
    TDispMetrics m;
    m.SetPPI(120, 144);  // Scale 1.25, TrueScale 1.5
    EXPECT_EQ(m.ScaleInt(3), 3);
    EXPECT_EQ(m.ScaleInt(4), 5);
    // -1.25 goes down to -2; cutting off the fraction would give -1.
    EXPECT_EQ(m.ScaleInt(-1), -2);
    EXPECT_EQ(m.ScaleF(3), 3.75f);
    // 3 x 1.5 = 4.5, so the true helpers use the second argument of SetPPI and not the scale.
    EXPECT_EQ(m.TrueScaleInt(3), 4);
    EXPECT_EQ(m.TrueScaleF(3), 4.5f);
    // The reverse of ScaleF, as a float and without rounding: 5 / 1.25.
    EXPECT_EQ(m.Unscale(5), 4.0f);
    m.SetPPI(144, 96);
    EXPECT_EQ(m.ScaleInt(3), 4);  // 4.5 down
    EXPECT_EQ(m.ScaleInt(11), 16);
}

// ---- initialisation -----------------------------------------------------------------------------

TEST_F(DispMetrics, ExampleOfMainPPI144) {
    Start(RawDpi(120, 120), {{"Main PPI", 144}});
    // The default object stays at 96 in both values, whatever the registry and the monitor say.
    const TDispMetrics& d = *DefaultMetrics;
    EXPECT_EQ(d.PPI, 96);
    EXPECT_EQ(d.TruePPI, 96);
    EXPECT_EQ(d.Scale, 1.0f);
    // With only a main PPI given, popups and toolbars follow it. The true PPI comes from the
    // monitor, so 120 and 144 stand side by side in one object.
    for (const TDispMetrics* m : {MainMetrics, PopupMetrics, ToolbarMetrics}) {
        EXPECT_EQ(m->PPI, 144);
        EXPECT_EQ(m->Scale, 1.5f);
        EXPECT_EQ(m->InvScale, 0.666666687f);
        EXPECT_EQ(m->TruePPI, 120);
        EXPECT_EQ(m->TrueScale, 1.25f);
        EXPECT_EQ(m->LineWidth, 1);
        EXPECT_EQ(m->ThinLineWidth, 1);
        EXPECT_EQ(m->StrokeScale, 1.5f);
        EXPECT_EQ(m->HalfStroke, 1.0f);
        EXPECT_EQ(m->IntScale, 1);
    }
    // The automatic rounded PPI uses a whole scale: 144 / 96 = 1.5 goes up to 2, which is 192.
    EXPECT_EQ(RoundedMetrics->PPI, 192);
    EXPECT_EQ(RoundedMetrics->Scale, 2.0f);
    EXPECT_EQ(RoundedMetrics->LineWidth, 2);
    EXPECT_EQ(RoundedMetrics->ThinLineWidth, 1);
    EXPECT_EQ(RoundedMetrics->IntScale, 2);
    EXPECT_EQ(RoundedMetrics->TruePPI, 120);
    EXPECT_EQ(FancyAnimations, 2);
    EXPECT_EQ(SmoothingFactor, 128);
    EXPECT_TRUE(MenuTransparency);
    EXPECT_EQ(DragThreshold, 2);
    EXPECT_EQ(PPIFlags, 1);
    EXPECT_EQ(CursorsPPISetting, 0);
    // Keeps the value as it was read, separate from the quantised PPI of the main object.
    EXPECT_EQ(MainPPISetting, 144);
    EXPECT_TRUE(ScalingWarning.empty());
    EXPECT_EQ(MonitorPPI, 120);
}

// The measured monitor gives 96 here, where a screen without the query leaves MonitorPPI at 0.
TEST_F(DispMetrics, DefaultsAt96PPI) {
    Start(RawDpi(96, 96), {});
    for (const TDispMetrics* m : {DefaultMetrics, MainMetrics, PopupMetrics, ToolbarMetrics, RoundedMetrics}) {
        EXPECT_EQ(m->PPI, 96);
        EXPECT_EQ(m->Scale, 1.0f);
        EXPECT_EQ(m->LineWidth, 1);
        EXPECT_EQ(m->ThinLineWidth, 1);
        EXPECT_EQ(m->HalfStroke, 1.0f);
    }
    EXPECT_EQ(DragThreshold, 2);
    EXPECT_EQ(MonitorPPI, 96);
    EXPECT_EQ(GlassFlags, 0);
}

TEST_F(DispMetrics, BeforeInitialisationThereAreNoObjectsAndApplyIsHarmless) {
    EXPECT_EQ(MainMetrics, nullptr);
    // With no objects to set, the call must neither create them nor dereference the null pointers.
    Apply(144, 144, 144, 144, 144);
    EXPECT_EQ(MainMetrics, nullptr);
    EXPECT_TRUE(ScalingWarning.empty());
}

// Screen PPI, desktop height and registry PPIs in; the three clipped PPIs and the warning out.
struct TLimitCase {
    // An empty Values leaves the screen's own PPI as the only source.
    int32_t ScreenPPI, Height;
    TRegValues Values;
    int32_t Main, Popup, Toolbar, Rounded;
    bool Warning;
};

class DispMetricsDesktopLimit : public DispMetrics, public ::testing::WithParamInterface<TLimitCase> {};

// Each case runs a full start-up, so the limit is checked through both the screen pass and the
// registry pass.
TEST_P(DispMetricsDesktopLimit, ClipsMainPopupsAndToolbars) {
    const TLimitCase& c = GetParam();
    platform::TScreenSettings s;
    s.PixelsPerInch = c.ScreenPPI;
    s.DesktopHeight = c.Height;
    Start(s, c.Values);
    EXPECT_EQ(MainMetrics->PPI, c.Main);
    EXPECT_EQ(PopupMetrics->PPI, c.Popup);
    EXPECT_EQ(ToolbarMetrics->PPI, c.Toolbar);
    EXPECT_EQ(RoundedMetrics->PPI, c.Rounded);
    // Compares the whole text, and an empty string where no clipping was needed.
    EXPECT_EQ(ScalingWarning, c.Warning ? std::u16string(ScalingWarningText) : std::u16string());
}

// The limit fits height x 3 / 16 rounded down, and clipping comes before quantising. At height
// 1023 the main 192 is cut to 191 and quantised back to 192, so only the warning tells. Popups
// above the limit raise it even when the main PPI is fine. An explicit rounded PPI of 288 is kept,
// while the automatic one follows the clipped main PPI: 112 gives 96. At height 2700 the limit is
// 506, so 500 passes without a warning and is merely clamped to 384.
INSTANTIATE_TEST_SUITE_P(
    Table, DispMetricsDesktopLimit,
    ::testing::Values(TLimitCase{96, 768, {{"Main PPI", 192}}, 144, 144, 144, 192, true},    // limit 144
                      TLimitCase{96, 1080, {{"Main PPI", 192}}, 192, 192, 192, 192, false},  // limit 202
                      TLimitCase{96, 1024, {{"Main PPI", 192}}, 192, 192, 192, 192, false},  // limit exactly 192
                      TLimitCase{96, 1023, {{"Main PPI", 192}}, 192, 192, 192, 192, true},   // 191, quantised back up
                      TLimitCase{96, 768, {{"Main PPI", 120}, {"Popups PPI", 192}}, 120, 144, 120, 96, true},
                      TLimitCase{96, 768, {{"Main PPI", 192}, {"Rounded PPI", 288}}, 144, 144, 144, 288, true},
                      TLimitCase{96, 600, {{"Main PPI", 192}}, 120, 120, 120, 96, true},  // limit 112 quantises to 120
                      TLimitCase{96, 100, {{"Main PPI", 144}}, 96, 96, 96, 96, true},     // limit 18: the floor of 96
                      TLimitCase{192, 768, {}, 144, 144, 144, 192, true},  // the screen's own PPI clipped
                      TLimitCase{192, 1080, {}, 192, 192, 192, 192, false},
                      TLimitCase{96, 2700, {{"Main PPI", 500}}, 384, 384, 384, 384, false},  // clamped by the object
                      TLimitCase{96, 1080, {{"Main PPI", 500}}, 192, 192, 192, 192, true}));

// A warning once set stays, even when a later Apply needs no clipping.
TEST_F(DispMetrics, WarningFromTheScreenPassSurvivesTheRegistryPass) {
    platform::TScreenSettings s;
    s.PixelsPerInch = 192;
    s.DesktopHeight = 768;
    // The screen pass cuts 192 to 144 and sets the warning; the registry pass then applies 96,
    // which needs no clipping, and must not erase it.
    Start(s, {{"Main PPI", 96}});
    EXPECT_EQ(MainMetrics->PPI, 96);
    EXPECT_EQ(ScalingWarning, ScalingWarningText);
    // A process that is not DPI-aware skips the screen pass.
    s.DPIAware = false;
    Start(s, {{"Main PPI", 96}});
    EXPECT_EQ(MainMetrics->PPI, 96);
    // Start finalises first and that clears the text, so an empty one here means that this start
    // never set it.
    EXPECT_TRUE(ScalingWarning.empty());
    // A missing awareness query counts as aware.
    s.HasDPIAwareQuery = false;
    // DPIAware is still false from the step above, so the warning comes back only because the
    // missing query overrides it.
    Start(s, {{"Main PPI", 96}});
    EXPECT_EQ(ScalingWarning, ScalingWarningText);
}

TEST_F(DispMetrics, FinalizeFreesAndClearsTheWarning) {
    platform::TScreenSettings s;
    s.DesktopHeight = 768;
    Start(s, {{"Main PPI", 192}});
    // Makes sure there is a warning to clear; without it the later check for an empty text would
    // prove nothing.
    ASSERT_FALSE(ScalingWarning.empty());
    FinalizeDispMetrics();
    EXPECT_EQ(DefaultMetrics, nullptr);
    EXPECT_EQ(MainMetrics, nullptr);
    EXPECT_EQ(RoundedMetrics, nullptr);
    EXPECT_TRUE(ScalingWarning.empty());
    // The pointers are null by now, so a second call has nothing left to free.
    FinalizeDispMetrics();  // twice is harmless
}

// What a registry override (on a 5120 x 2880 desktop at 96 PPI, raw resolution 96) changes.
struct TOverrideCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* Name;
    TRegValues Values;
    // TruePPI is expected in the four objects other than the default one; Drag is the global
    // threshold.
    int32_t Main, Popup, Toolbar, Rounded, TruePPI, Drag;
    int32_t MainLineWidth;
};

class DispMetricsOverride : public DispMetrics, public ::testing::WithParamInterface<TOverrideCase> {};

TEST_P(DispMetricsOverride, SetsTheObjects) {
    const TOverrideCase& c = GetParam();
    // A measured 96 fixes the automatic true PPI, so a main PPI of 192 leaves the threshold at 2.
    platform::TScreenSettings s = RawDpi(96, 96);
    s.DesktopWidth = 5120;
    // Puts the limit at 540, above the largest main PPI in the table, so no row is clipped.
    s.DesktopHeight = 2880;
    Start(s, c.Values);
    EXPECT_EQ(MainMetrics->PPI, c.Main);
    EXPECT_EQ(PopupMetrics->PPI, c.Popup);
    EXPECT_EQ(ToolbarMetrics->PPI, c.Toolbar);
    EXPECT_EQ(RoundedMetrics->PPI, c.Rounded);
    for (const TDispMetrics* m : {MainMetrics, PopupMetrics, ToolbarMetrics, RoundedMetrics})
        EXPECT_EQ(m->TruePPI, c.TruePPI);
    EXPECT_EQ(DefaultMetrics->PPI, 96);
    EXPECT_EQ(DefaultMetrics->TruePPI, 96);
    EXPECT_EQ(DragThreshold, c.Drag);
    EXPECT_EQ(MainMetrics->LineWidth, c.MainLineWidth);
    EXPECT_TRUE(ScalingWarning.empty());
}

// A PPI setting below 96 counts as not given: popups at 50 follow the main 168, and a true PPI of
// 90 falls back to the monitor. Rounded goes to the nearest whole scale with halves up: 120 is
// 1.25 and gives 96, 150 is 1.56 and gives 192, 240 is 2.5 and gives 288. Names are matched
// without regard to case.
INSTANTIATE_TEST_SUITE_P(
    Table, DispMetricsOverride,
    ::testing::Values(
        TOverrideCase{"None", {}, 96, 96, 96, 96, 96, 2, 1},
        TOverrideCase{"Main144", {{"Main PPI", 144}}, 144, 144, 144, 192, 96, 2, 1},
        TOverrideCase{"Main192", {{"Main PPI", 192}}, 192, 192, 192, 192, 96, 2, 2},
        TOverrideCase{"Main192Flags0", {{"Main PPI", 192}, {"PPI flags", 0}}, 192, 192, 192, 192, 96, 2, 1},
        TOverrideCase{"Main500", {{"Main PPI", 500}}, 384, 384, 384, 384, 96, 2, 4},
        TOverrideCase{"MainBelow96IsAutomatic", {{"Main PPI", 95}}, 96, 96, 96, 96, 96, 2, 1},
        TOverrideCase{"MainNegative", {{"Main PPI", -144}}, 96, 96, 96, 96, 96, 2, 1},
        TOverrideCase{"Popups", {{"Popups PPI", 120}}, 96, 120, 96, 96, 96, 2, 1},
        TOverrideCase{"PopupsBelow96FollowMain", {{"Main PPI", 168}, {"Popups PPI", 50}}, 168, 168, 168, 192, 96, 2, 1},
        TOverrideCase{"Toolbars", {{"Main PPI", 120}, {"Toolbars PPI", 240}}, 120, 120, 240, 96, 96, 2, 1},
        TOverrideCase{"Rounded100", {{"Rounded PPI", 100}}, 96, 96, 96, 96, 96, 2, 1},
        TOverrideCase{"Rounded150", {{"Rounded PPI", 150}}, 96, 96, 96, 192, 96, 2, 1},
        TOverrideCase{"Rounded240", {{"Main PPI", 240}}, 240, 240, 240, 288, 96, 2, 2},
        TOverrideCase{"RoundedHuge", {{"Rounded PPI", INT32_MAX}}, 96, 96, 96, 384, 96, 2, 1},
        TOverrideCase{"True120", {{"True PPI", 120}}, 96, 96, 96, 96, 120, 2, 1},
        TOverrideCase{"True200", {{"True PPI", 200}}, 96, 96, 96, 96, 200, 4, 1},
        TOverrideCase{"TrueBelow96UsesMonitor", {{"True PPI", 90}, {"Main PPI", 144}}, 144, 144, 144, 192, 96, 2, 1},
        TOverrideCase{"MixedCaseNames", {{"MAIN ppi", 144}, {"true PPI", 200}}, 144, 144, 144, 192, 200, 4, 1}),
    [](const ::testing::TestParamInfo<TOverrideCase>& I) { return std::string(I.param.Name); });

TEST_F(DispMetrics, SharedSettingsFromTheRegistry) {
    // Values other than the defaults, so that a setting that was not read stands out. The PPI
    // flags are stored whole as 3, although the strokes use only bit 0.
    Start({}, {{"Fancy animations", 0},
               {"Smoothing factor", 64},
               {"Menu transparency", 0},
               {"Cursors PPI", 144},
               {"PPI flags", 3},
               {"High Visibility", 1},
               {"Unrelated", 7}});
    EXPECT_EQ(FancyAnimations, 0);
    EXPECT_EQ(SmoothingFactor, 64);
    EXPECT_FALSE(MenuTransparency);
    EXPECT_EQ(CursorsPPISetting, 144);
    EXPECT_EQ(PPIFlags, 3);
    // A later start with an empty key returns every setting to its default.
    Start({}, {{"Menu transparency", -5}});
    EXPECT_EQ(FancyAnimations, 2);
    EXPECT_EQ(SmoothingFactor, 128);
    // The one value present is -5: any value other than 0 turns transparency on.
    EXPECT_TRUE(MenuTransparency);
    EXPECT_EQ(CursorsPPISetting, 0);
    EXPECT_EQ(PPIFlags, 1);
}

// Writes directly because Start only writes under the current user and the shared key. SetUp has
// already left an empty registry and no objects, so InitDispMetrics can run at once.
TEST_F(DispMetrics, SettingsUnderAnotherKeyOrHiveAreIgnored) {
    platform::RegWriteInteger(platform::THive::LocalMachine, SharedSettingsKey, "Main PPI", 192);
    platform::RegWriteInteger(platform::THive::CurrentUser, "Software\\Ormwell\\Shared", "Main PPI", 192);
    InitDispMetrics();
    EXPECT_EQ(MainMetrics->PPI, 96);
}

// Raw monitor resolution in, MonitorPPI and the automatic true PPI out.
struct TMonitorCase {
    // False stands for a system without the raw resolution call; the monitors are then not
    // consulted.
    bool Query;
    std::vector<platform::TMonitorSettings> Monitors;
    int32_t MonitorPPI, TruePPI;
};

class DispMetricsMonitor : public DispMetrics, public ::testing::WithParamInterface<TMonitorCase> {};

TEST_P(DispMetricsMonitor, MeasuresTheFirstMonitor) {
    const TMonitorCase& c = GetParam();
    platform::TScreenSettings s;
    s.HasRawDpiQuery = c.Query;
    s.Monitors = c.Monitors;
    // A main PPI of 144 keeps the two fallbacks apart: a reading that is too low gives a true PPI
    // of 96, no reading at all gives 144.
    Start(s, {{"Main PPI", 144}});
    EXPECT_EQ(MonitorPPI, c.MonitorPPI);
    EXPECT_EQ(MainMetrics->TruePPI, c.TruePPI);
}

// Readings are held between 96 and 400, so 90 and even 0 count as measured and give 96. The row
// with 4294967295 and 1 would add up to 0 in 32 bits and end at 96; it must give 400.
INSTANTIATE_TEST_SUITE_P(
    Table, DispMetricsMonitor,
    ::testing::Values(TMonitorCase{true, {{false, 120, 120}}, 120, 120}, TMonitorCase{true, {{false, 90, 90}}, 96, 96},
                      TMonitorCase{true, {{false, 500, 460}}, 400, 400}, TMonitorCase{true, {{false, 0, 0}}, 96, 96},
                      TMonitorCase{true, {{false, 97, 98}}, 97, 97},
                      TMonitorCase{true, {{false, 4294967295u, 4294967295u}}, 400, 400},  // no wrap-round
                      TMonitorCase{true, {{false, 4294967295u, 1}}, 400, 400},
                      TMonitorCase{true, {{false, 120, 120}, {false, 200, 200}}, 120, 120},  // first only
                      TMonitorCase{true, {{true, 120, 120}}, 0, 144},                        // the call fails: main PPI
                      TMonitorCase{true, {}, 0, 144},                                        // no monitors
                      TMonitorCase{false, {{false, 120, 120}}, 0, 144}));                    // no query

// Every field of the five objects and every setting, for comparing two states.
std::vector<double> Snapshot() {
    // The five objects are dereferenced, so they must exist. A double holds each int32_t and float
    // exactly, so equal vectors mean equal fields. The warning enters by its length only.
    std::vector<double> v;
    for (const TDispMetrics* m : {DefaultMetrics, MainMetrics, PopupMetrics, ToolbarMetrics, RoundedMetrics})
        v.insert(v.end(), {double(m->PPI), m->Scale, m->InvScale, double(m->TruePPI), m->TrueScale,
                           double(m->LineWidth), double(m->ThinLineWidth), m->LineWidthF, m->ThinLineWidthF,
                           m->StrokeScale, m->HalfStroke, double(m->IntScale)});
    v.insert(v.end(),
             {double(DragThreshold), double(FancyAnimations), double(SmoothingFactor), double(MenuTransparency),
              double(MonitorPPI), double(MainPPISetting), double(PopupsPPISetting), double(ToolbarsPPISetting),
              double(CursorsPPISetting), double(RoundedPPISetting), double(PPIFlags), double(ScalingWarning.size())});
    return v;
}

TEST_F(DispMetrics, SecondInitialisationChangesNothing) {
    platform::TScreenSettings s = RawDpi(120, 120);
    // Height 768 clips the main 192 and sets the warning, so the snapshot covers a state that
    // differs from the defaults in many places.
    s.DesktopHeight = 768;
    Start(s, {{"Main PPI", 192}, {"Fancy animations", 3}, {"True PPI", 200}, {"Cursors PPI", 120}});
    const TDispMetrics* main = MainMetrics;
    const std::vector<double> before = Snapshot();
    // Registry and screen are both changed after the snapshot, so reading either again would show.
    platform::RegClear();
    platform::RegWriteInteger(platform::THive::CurrentUser, SharedSettingsKey, "Main PPI", 96);
    platform::RegWriteInteger(platform::THive::CurrentUser, SharedSettingsKey, "Fancy animations", 0);
    platform::ResetScreen();
    // Called directly, since Start would finalise first and build new objects.
    InitDispMetrics();
    // The same object, not an equal one: code that holds the pointer must stay valid.
    EXPECT_EQ(MainMetrics, main);
    EXPECT_EQ(Snapshot(), before);
}

// ---- hand-offs ----------------------------------------------------------------------------------

struct TCalls {
    // What the InputDeviceType hook reports; the setter hook updates it, so the two behave like
    // one stored setting.
    int32_t DeviceType = 0;
    // The type and the keep flag of each call, in order.
    std::vector<std::pair<int32_t, bool>> SetDeviceType;
    int Refresh = 0, Translucency = 0, Smoothing = 0, Aliases = 0, Cursors = 0;
    std::vector<int32_t> Levels;
    // Names of the calls in sequence. Popup refreshes and animation levels are not entered here,
    // only in Refresh and Levels.
    std::vector<std::string> Order;
};
// Global because the hooks are lambdas without captures and need one place to record in.
TCalls Calls;

// Installs every hook over an empty record. A test may set Calls.DeviceType afterwards, before
// Start, to choose the type the kit finds.
void HookAll() {
    Calls = {};
    DispMetricsHooks.InputDeviceType = [] { return Calls.DeviceType; };
    DispMetricsHooks.SetInputDeviceType = [](int32_t Type, bool Keep) {
        // Remembered so that the next query returns it: this is why the registry pass announces 2
        // and not the type from before.
        Calls.DeviceType = Type;
        Calls.SetDeviceType.emplace_back(Type, Keep);
        Calls.Order.push_back("device");
    };
    DispMetricsHooks.RefreshPopupMeasurements = [] { ++Calls.Refresh; };
    DispMetricsHooks.RecomputeMenuTranslucency = [] {
        ++Calls.Translucency;
        Calls.Order.push_back("translucency");
    };
    DispMetricsHooks.SetPopupAnimationLevel = [](int32_t Level) { Calls.Levels.push_back(Level); };
    DispMetricsHooks.SmoothingFactorChanged = [] {
        ++Calls.Smoothing;
        Calls.Order.push_back("smoothing");
    };
    DispMetricsHooks.LoadFontAliases = [] { Calls.Order.push_back("aliases"); };
    DispMetricsHooks.BuildKitCursors = [] { Calls.Order.push_back("cursors"); };
}

TEST_F(DispMetrics, InitialisationTellsTheOtherUnitsInOrder) {
    HookAll();
    // Differs from the 2 in the registry, so the recorded calls show which step announced which
    // type.
    Calls.DeviceType = 1;
    Start({}, {{"Input device type", 2}, {"Fancy animations", 3}});
    // Screen pass announces the current type; the registry hands over 2; the registry pass re-announces it.
    const std::vector<std::pair<int32_t, bool>> types = {{1, true}, {2, true}, {2, true}};
    EXPECT_EQ(Calls.SetDeviceType, types);
    EXPECT_EQ(Calls.Refresh, 0);  // the touch unit's setter does that
    // A single entry: the level is passed on when the setting changes from its default 2 to 3.
    EXPECT_EQ(Calls.Levels, std::vector<int32_t>{3});
    const std::vector<std::string> order = {"device",       "device", "translucency", "smoothing",
                                            "translucency", "device", "aliases",      "cursors"};
    // Translucency appears twice, once before and once after the smoothing entry. Aliases and
    // cursors come last, when the metrics are settled, and the aliases before the cursors.
    EXPECT_EQ(Calls.Order, order);
}

// Without the registry value both passes still announce a type, but it is the one the unit already
// has, with the keep flag set.
TEST_F(DispMetrics, MissingDeviceTypeKeepsTheCurrentOne) {
    HookAll();
    Calls.DeviceType = 2;
    Start({}, {});
    for (const auto& [type, keep] : Calls.SetDeviceType) {
        EXPECT_EQ(type, 2);
        EXPECT_TRUE(keep);
    }
    EXPECT_TRUE(Calls.Levels.empty());  // level 2 is no change
}

TEST_F(DispMetrics, WithoutTouchInputThePopupMeasurementsAreRefreshed) {
    HookAll();
    // Both device hooks are taken away, so there is no setter to refresh the popup measurements
    // and the metrics code has to ask for it each time.
    DispMetricsHooks.InputDeviceType = nullptr;
    DispMetricsHooks.SetInputDeviceType = nullptr;
    Start({}, {{"Input device type", 2}});
    EXPECT_EQ(Calls.Refresh, 3);  // screen pass, device type, registry pass
}

TEST_F(DispMetrics, SettersAndTheirNotifications) {
    HookAll();
    Start({}, {});
    // Forgets the start-up calls, so the counts below belong to the setters alone.
    Calls = {};
    SetFancyAnimations(2);  // unchanged: nothing happens
    EXPECT_EQ(Calls.Translucency, 0);
    EXPECT_TRUE(Calls.Levels.empty());
    SetFancyAnimations(1);
    EXPECT_EQ(FancyAnimations, 1);
    // A real change does two things: it recomputes the menu translucency and passes the new level
    // on.
    EXPECT_EQ(Calls.Translucency, 1);
    EXPECT_EQ(Calls.Levels, std::vector<int32_t>{1});
    SetMenuTransparency(false);
    EXPECT_FALSE(MenuTransparency);
    // Counts add up from above: one from the animations, one from the transparency.
    EXPECT_EQ(Calls.Translucency, 2);
    SetSmoothingFactor(0);
    EXPECT_EQ(SmoothingFactor, 0);
    EXPECT_EQ(Calls.Smoothing, 1);
}

TEST_F(DispMetrics, ApplyEmptiesTheTemporaryBitmaps) {
    Start({}, {});
    // Giving the bitmap back leaves it in the store, and that is the one the next line counts.
    graphics::ReleaseTempBitmap(graphics::AcquireTempBitmap(8, 8, true));
    ASSERT_EQ(graphics::TempBitmapCount(), 1);
    // The first argument is the main PPI; zeros lie below 96 and leave the others automatic.
    Apply(144, 0, 0, 0, 0);
    EXPECT_EQ(graphics::TempBitmapCount(), 0);
    EXPECT_EQ(MainMetrics->PPI, 144);
}

TEST_F(DispMetrics, ControlsFollowALaterApplyThroughTheirPointer) {
    Start({}, {});
    // Held across the call as a control would hold it. Apply must change the objects in place;
    // replacing them would leave this pointer dangling.
    const TDispMetrics* held = PopupMetrics;
    Apply(192, 0, 0, 0, 0);
    // The popup argument was 0, so popups follow the main 192 and the held object shows scale 2.
    EXPECT_EQ(held->Scale, 2.0f);
    EXPECT_EQ(held->ScaleInt(10), 20);
}

}  // namespace
