// The screen picture: top-level windows composed in z-order, window regions, the glass frame's
// per-pixel alpha, a window's own surface; and the monitors and system metrics from the screen
// settings.
#include <gtest/gtest.h>

#include "WindowTestSupport.h"

using namespace wintest;

namespace {

using Screen = WindowSystemTest;

// Three windows overlap on purpose: red covers 0 to 100, blue 50 to 150 and green 90 to 110, so
// (60, 60) lies in red and blue and (95, 95) in all three. Without a stay-on-top style, the window
// made later lies above, which is why blue wins at (60, 60).
TEST_F(Screen, TopLevelWindowsAreComposedInZOrder) {
    TWindowSpy &red = Spy(), &blue = Spy(), &onTop = Spy();
    red.Fill = 0xFF0000, blue.Fill = 0x0000FF, onTop.Fill = 0x00FF00;
    const TWindowHandle wr = Top(red, {0, 0, 100, 100});
    Top(blue, {50, 50, 150, 150});
    Top(onTop, {90, 90, 110, 110}, WsPopup | WsVisible, WsExTopMost);
    Run();
    EXPECT_EQ(ScreenAt(10, 10), 0xFF0000u);
    EXPECT_EQ(ScreenAt(60, 60), 0x0000FFu);
    EXPECT_EQ(ScreenAt(95, 95), 0x00FF00u);
    EXPECT_EQ(ScreenAt(200, 200), Desktop());
    // Raised, the red one covers the blue one; nothing repaints for that, the pixels were kept.
    red.Clear();
    // InsertTop raises red only as far as the ordinary windows go. The position and size arguments
    // are zeros that the two flags make irrelevant.
    SetWindowPos(wr, InsertTop, 0, 0, 0, 0, SwpNoMove | SwpNoSize);
    Run();
    EXPECT_EQ(red.Count(MsgPaint), 0u);
    EXPECT_EQ(ScreenAt(60, 60), 0xFF0000u);
    EXPECT_EQ(ScreenAt(95, 95), 0x00FF00u);  // still below the stay-on-top window
    ShowWindow(wr, SwHide);
    // Read with no Run after the hide: blue's kept pixels show at once, with no paint message
    // handled in between.
    EXPECT_EQ(ScreenAt(60, 60), 0x0000FFu);
    EXPECT_EQ(ScreenAt(10, 10), Desktop());
    const TScreenPicture whole = ReadScreen();
    EXPECT_EQ(whole.Width, 1920);
    EXPECT_EQ(whole.Height, 1080);
    // ScreenAt masks the top byte away, so the alpha has to be checked on the picture itself.
    EXPECT_EQ(whole.At(60, 60), 0xFF0000FFu);  // opaque
}

// Both windows cover the same square, and the region leaves the upper one only its left half. At x
// = 60 the lower window must then both show through and be the one found under the pointer, so
// drawing and hit testing have to agree on the region.
TEST_F(Screen, AWindowRegionShapesTheWindowOnScreenAndForThePointer) {
    TWindowSpy &below = Spy(), &shaped = Spy();
    below.Fill = 0x202020, shaped.Fill = 0xE0E0E0;
    const TWindowHandle wb = Top(below, {0, 0, 100, 100});
    const TWindowHandle ws = Top(shaped, {0, 0, 100, 100});
    const TRegion left(TIntRect{0, 0, 50, 100});
    SetWindowRegion(ws, &left, true);
    Run();
    EXPECT_EQ(ScreenAt(10, 10), 0xE0E0E0u);
    EXPECT_EQ(ScreenAt(60, 10), 0x202020u);
    EXPECT_EQ(WindowFromPoint(10, 10), ws);
    EXPECT_EQ(WindowFromPoint(60, 10), wb);
    TRegion got;
    EXPECT_TRUE(GetWindowRegion(ws, got));
    EXPECT_EQ(got, left);
    // A null region removes the shape instead of setting an empty one: the query then reports no
    // region, and the right half belongs to the upper window again.
    SetWindowRegion(ws, nullptr, true);
    EXPECT_FALSE(GetWindowRegion(ws, got));
    Run();
    EXPECT_EQ(ScreenAt(60, 10), 0xE0E0E0u);
}

// The glass frame composes the window by the alpha its paint left; with the compositor off the
// same window is opaque.
TEST_F(Screen, GlassComposesBySurfaceAlphaWhileTheCompositorRuns) {
    TWindowSpy &below = Spy(), &glass = Spy();
    below.Fill = 0xFF0000;
    // The spy asks this handler first. Returning 0 for the paint message replaces the spy's own
    // painting, so Fill is not used here; nullopt leaves the other messages to the usual handling.
    glass.Handler = [](const TMessage& M) -> std::optional<intptr_t> {
        if (M.Msg != MsgPaint) return std::nullopt;
        TPaintStruct ps;
        TDCHandle dc = BeginPaint(M.Window, ps);
        uint32_t half = 0x80000080u;  // blue at alpha 128, premultiplied
        TPixelSurface one;
        // The surface only points at the local variable, so it is usable just within this call.
        // Its single pixel is stretched over the whole paint rectangle, alpha byte included.
        one.Bits = reinterpret_cast<uint8_t*>(&half);
        one.Width = one.Height = 1, one.Stride = 4, one.BitCount = 32;
        StretchBitsToDC(dc, ps.Paint, one, {0, 0, 1, 1}, SRCCOPY);
        EndPaint(M.Window, ps);
        return 0;
    };
    Top(below, {0, 0, 100, 100});
    const TWindowHandle wg = Top(glass, {0, 0, 100, 100});
    Run();
    EXPECT_EQ(ScreenAt(10, 10), 0x000080u);  // opaque: alpha ignored
    // Margins of -1 on all sides make the whole window glass. No Run follows: the alpha already in
    // the surface is enough, and only the composing changes.
    EXPECT_TRUE(ExtendFrameIntoClientArea(wg, {-1, -1, -1, -1}));
    // The blue is premultiplied, so it is added as it stands, while the red below is scaled by
    // what the alpha leaves: 255 * (255 - 128) / 255 = 127, or 0x7F, beside blue 0x80.
    EXPECT_EQ(ScreenAt(10, 10), 0x7F0080u);
    const TScreenPicture own = ReadWindowSurface(wg);
    ASSERT_EQ(own.Width, 100);
    EXPECT_EQ(own.At(10, 10), 0x80000080u);  // as drawn
    // Margins: only the frame strips are glass.
    EXPECT_TRUE(ExtendFrameIntoClientArea(wg, {10, 0, 0, 0}));
    // With a left margin of 10, x = 5 is in the glass strip and blends, while x = 50 lies beyond
    // it and ignores the alpha.
    EXPECT_EQ(ScreenAt(5, 50), 0x7F0080u);
    EXPECT_EQ(ScreenAt(50, 50), 0x000080u);
    TScreenSettings st = ScreenSettings();
    // The margins stay set while the compositor is turned off, so the strip at x = 5 turning
    // opaque can come only from this setting.
    st.CompositionEnabled = false;
    SetScreenSettings(st);
    EXPECT_EQ(ScreenAt(5, 50), 0x000080u);
    EXPECT_TRUE(ExtendFrameIntoClientArea(wg, {0, 0, 0, 0}));
}

// A layered window that paints the usual way, composed at a constant opacity.
TEST_F(Screen, ALayeredWindowPaintedAsUsualHasAConstantOpacity) {
    TWindowSpy &below = Spy(), &layer = Spy(), &plain = Spy();
    below.Fill = 0xFF0000, layer.Fill = 0x0000FF;
    Top(below, {0, 0, 100, 100});
    const TWindowHandle wl = Top(layer, {0, 0, 50, 50}, WsPopup | WsVisible, WsExLayered);
    Run();
    // Until an opacity is set, the layered window shows as opaque.
    EXPECT_EQ(ScreenAt(10, 10), 0x0000FFu);
    EXPECT_TRUE(SetLayeredWindowAlpha(wl, 128));
    // Here the painted colour is not premultiplied, so both sides are scaled: blue 255 * 128 / 255
    // = 128 (0x80) and red 255 * 127 / 255 = 127 (0x7F).
    EXPECT_EQ(ScreenAt(10, 10), 0x7F0080u);
    EXPECT_TRUE(SetLayeredWindowAlpha(wl, 0));
    EXPECT_EQ(ScreenAt(10, 10), 0xFF0000u);
    EXPECT_FALSE(SetLayeredWindowAlpha(Top(plain, {0, 0, 5, 5}), 10));  // not layered
}

// A window half off the desktop keeps only the part on it.
TEST_F(Screen, AWindowsSurfaceHoldsOnlyItsPartOnTheDesktop) {
    TWindowSpy& spy = Spy();
    spy.Fill = 0x445566;
    const TWindowHandle w = Top(spy, {1900, 1000, 2100, 1200});
    Run();
    // The desktop ends at 1920 x 1080, so of the 200 x 200 window only 20 columns and 80 rows are
    // kept, at 4 bytes a pixel: 6400 bytes.
    EXPECT_EQ(SurfaceBytes(), 20 * 80 * 4);
    const TScreenPicture own = ReadWindowSurface(w);
    EXPECT_EQ(own.Width, 20);
    EXPECT_EQ(own.Height, 80);
    // The window is cut on its right and bottom, so the kept part still begins at the window's own
    // left edge.
    EXPECT_EQ(own.OffsetX, 0);
    EXPECT_EQ(own.At(19, 79) & 0xFFFFFF, 0x445566u);
    EXPECT_EQ(ScreenAt(1919, 1079), 0x445566u);
    ShowWindow(w, SwHide);
    EXPECT_EQ(SurfaceBytes(), 0);  // hidden windows hold no pixels
    EXPECT_EQ(ReadWindowSurface(w).Width, 0);
    TWindowSpy& child = Spy();
    EXPECT_EQ(ReadWindowSurface(Child(child, w, {0, 0, 5, 5})).Width, 0);
}

// Nearest chooses what happens to a point on no monitor: false expects -1, true expects the index
// of the closest one. Name only labels a failure.
struct TMonitorCase {
    const char* Name;
    TIntPoint Point;
    bool Nearest;
    int32_t Monitor;
};

// Joining the fixture with the parameter interface gives each case a fresh screen and the leak
// checks of the tear-down.
class Monitors : public WindowSystemTest, public ::testing::WithParamInterface<TMonitorCase> {};

// Two monitors side by side, the second one with its task bar on the left.
TEST_P(Monitors, PointsFindTheirMonitor) {
    const TMonitorCase c = GetParam();
    TScreenSettings st = ScreenSettings();
    st.DesktopWidth = 3200;
    st.Monitors.resize(2);
    st.MonitorBounds = {{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}};
    // The first work area is left empty, and the monitor then gets its bounds less a task bar at
    // the bottom. The second is given outright, starting 60 pixels in from its left edge at 1920,
    // and is reported unchanged.
    st.MonitorWorkAreas = {{}, {1980, 0, 3200, 1024}};
    SetScreenSettings(st);
    EXPECT_EQ(MonitorFromPoint(c.Point, c.Nearest), c.Monitor) << c.Name;
    TMonitorInfo m;
    ASSERT_TRUE(GetMonitorInfo(0, m));
    EXPECT_EQ(m.WorkArea, (TIntRect{0, 0, 1920, 1080 - TaskBarHeight}));
    EXPECT_TRUE(m.Primary);
    ASSERT_TRUE(GetMonitorInfo(1, m));
    EXPECT_EQ(m.WorkArea, (TIntRect{1980, 0, 3200, 1024}));
    EXPECT_FALSE(GetMonitorInfo(2, m));
    EXPECT_EQ(GetSystemMetrics(SmCMonitors), 2);
    EXPECT_EQ(GetSystemMetrics(SmCxVirtualScreen), 3200);
    // The plain screen width is that of the first monitor, while the virtual one spans both.
    EXPECT_EQ(GetSystemMetrics(SmCxScreen), 1920);
}

// The second monitor is only 1024 high, so (2000, 1050) is on neither. It lies about 26 pixels
// below the second but 80 to the right of the first, hence 1 when the nearest is wanted.
INSTANTIATE_TEST_SUITE_P(Cases, Monitors,
                         ::testing::Values(TMonitorCase{"first", {10, 10}, false, 0},
                                           TMonitorCase{"second", {2000, 10}, false, 1},
                                           TMonitorCase{"below the second", {2000, 1050}, false, -1},
                                           TMonitorCase{"nearest to below the second", {2000, 1050}, true, 1},
                                           TMonitorCase{"far left", {-500, 10}, true, 0}));

TEST_F(Screen, WindowsBelongToTheMonitorHoldingMostOfThem) {
    TScreenSettings st = ScreenSettings();
    st.DesktopWidth = 3840;
    st.Monitors.resize(2);
    st.MonitorBounds = {{0, 0, 1920, 1080}, {1920, 0, 3840, 1080}};
    SetScreenSettings(st);
    TWindowSpy& spy = Spy();
    // Of the 300 columns, 120 are on the first monitor and 180 on the second. The left edge alone
    // would give the wrong answer, and maximising must fill the second monitor too.
    const TWindowHandle w = Top(spy, {1800, 0, 2100, 100});
    EXPECT_EQ(MonitorFromWindow(w), 1);
    ShowWindow(w, SwShowMaximized);
    EXPECT_EQ(GetWindowRect(w), (TIntRect{1920, 0, 3840, 1080 - TaskBarHeight}));
}

struct TMetricCase {
    int32_t Index;
    int32_t Expected;  // with the settings changed below
};

class Metrics : public WindowSystemTest, public ::testing::WithParamInterface<TMetricCase> {};

TEST_P(Metrics, SystemMetricsComeFromTheSettings) {
    const TMetricCase c = GetParam();
    // Settings are replaced as a whole, so the test starts from a copy of the current ones; fields
    // not touched here keep their defaults.
    TScreenSettings st = ScreenSettings();
    st.DoubleClickWidth = 6;
    st.CursorWidth = 48;
    st.Digitizer = 0xC1;
    st.MaximumTouches = 10;
    st.SwapButtons = true;
    SetScreenSettings(st);
    EXPECT_EQ(GetSystemMetrics(c.Index), c.Expected) << c.Index;
}

// The double-click height of 4 shows that changing the width leaves it alone, and the unknown
// index 12345 answers 0.
INSTANTIATE_TEST_SUITE_P(Cases, Metrics,
                         ::testing::Values(TMetricCase{SmCxScreen, 1920}, TMetricCase{SmCyScreen, 1080},
                                           TMetricCase{SmCxDoubleClk, 6}, TMetricCase{SmCyDoubleClk, 4},
                                           TMetricCase{SmCxCursor, 48}, TMetricCase{SmDigitizer, 0xC1},
                                           TMetricCase{SmMaximumTouches, 10}, TMetricCase{SmSwapButton, 1},
                                           TMetricCase{SmMouseWheelPresent, 1}, TMetricCase{12345, 0}));

TEST_F(Screen, SystemParametersComeFromTheSettings) {
    EXPECT_EQ(GetDoubleClickTime(), 500u);
    EXPECT_EQ(GetWheelScrollLines(), 3u);
    EXPECT_TRUE(GetCursorShadow());
    const TSystemVersion v = GetSystemVersion();
    EXPECT_EQ(v.Major, 6u);
    EXPECT_EQ(v.Minor, 2u);
    EXPECT_TRUE(GetMinimizeAnimation());
    SetMinimizeAnimation(false);
    EXPECT_FALSE(GetMinimizeAnimation());
    // The setter writes through to the screen settings, so both ways of reading must agree.
    EXPECT_FALSE(ScreenSettings().MinimizeAnimation);
}

}  // namespace
