// The display frame interval from the compositor's timing or the display mode's frequency.
#include "uikit/QuickTimers.h"

#include <gtest/gtest.h>

#include <climits>

#include "platform/Screen.h"

namespace {

struct TIntervalCase {
    bool Composition, Timing;
    uint32_t Numerator, Denominator;
    int32_t Frequency;
    int32_t Frames;
    int32_t Interval;
};

class DisplayFrameIntervalTable : public ::testing::TestWithParam<TIntervalCase> {
protected:
    void TearDown() override { platform::ResetScreen(); }
};

TEST_P(DisplayFrameIntervalTable, Interval) {
    const TIntervalCase c = GetParam();
    platform::TScreenSettings s;
    s.CompositionEnabled = c.Composition;
    s.HasCompositionTiming = c.Timing;
    s.RefreshNumerator = c.Numerator;
    s.RefreshDenominator = c.Denominator;
    s.DisplayFrequency = c.Frequency;
    platform::SetScreenSettings(s);
    EXPECT_EQ(uikit::DisplayFrameInterval(c.Frames), c.Interval);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DisplayFrameIntervalTable,
    ::testing::Values(
        // Composition timing: positive.
        TIntervalCase{true, true, 60, 1, 60, 0, 16}, TIntervalCase{true, true, 144, 1, 144, 0, 12},   // 6 doubled
        TIntervalCase{true, true, 60000, 1001, 60, 0, 16}, TIntervalCase{true, true, 100, 1, 60, 0, 10},
        TIntervalCase{true, true, 120, 1, 60, 0, 8}, TIntervalCase{true, true, 125, 1, 60, 0, 8},   // 8 at once
        TIntervalCase{true, true, 1000, 1, 60, 0, 8},                                             // 1, 2, 4, 8
        TIntervalCase{true, true, 50, 1, 60, 0, 20}, TIntervalCase{true, true, 60, 1, 60, 2, 50},  // 3 frames
        TIntervalCase{true, true, 144, 1, 60, 1, 26},                                             // 13 doubled
        // Timing out of bounds falls back to the display mode: negative.
        TIntervalCase{true, true, 30, 1, 75, 0, -13},     // 33 ms is above 20
        TIntervalCase{true, true, 2000, 1, 2000, 0, -16},   // 0 ms; 2000 halves down to 62
        TIntervalCase{true, true, 0, 1, 144, 0, -13},     // a zero rate is no timing
        TIntervalCase{true, false, 60, 1, 144, 0, -13}, TIntervalCase{false, true, 60, 1, 144, 0, -13},
        TIntervalCase{false, true, 60, 1, 60, 0, -16}, TIntervalCase{false, true, 60, 1, 75, 0, -13},
        TIntervalCase{false, true, 60, 1, 240, 0, -16},   // 240, 120, 60
        TIntervalCase{false, true, 60, 1, 119, 0, -8}, TIntervalCase{false, true, 60, 1, 50, 0, -20},
        TIntervalCase{false, true, 60, 1, 144, 1, -27},   // 72 Hz, 2 frames
        TIntervalCase{false, true, 60, 1, 70, 6, -100},
        // Below 50 Hz (or the hardware default 0 and 1) the estimate is 60 Hz.
        TIntervalCase{false, true, 60, 1, 49, 0, -16}, TIntervalCase{false, true, 60, 1, 0, 0, -16},
        TIntervalCase{false, true, 60, 1, 1, 2, -50}, TIntervalCase{false, true, 60, 1, -5, 0, -16},
        // Wild input stays bounded.
        TIntervalCase{true, true, 1, UINT32_MAX, 60, 0, -16}, TIntervalCase{false, true, 60, 1, INT32_MAX, 0, -15},
        TIntervalCase{true, true, 60, 1, 60, -1, 0}, TIntervalCase{true, true, 60, 1, 60, INT32_MAX, INT32_MAX},
        TIntervalCase{false, true, 60, 1, 60, INT32_MAX, INT32_MIN}));

TEST(HeadlessScreen, DefaultsAndReset) {
    platform::TScreenSettings s;
    s.PixelsPerInch = 144;
    s.DesktopWidth = 800;
    s.DesktopHeight = 600;
    s.Monitors = {{false, 100, 110}, {true, 1, 1}};
    s.HasRawDpiQuery = true;
    s.HasDPIAwareQuery = false;
    s.CompositionEnabled = false;
    platform::SetScreenSettings(s);
    EXPECT_EQ(platform::ScreenPixelsPerInch(), 144);
    EXPECT_EQ(platform::VirtualDesktopWidth(), 800);
    EXPECT_EQ(platform::VirtualDesktopHeight(), 600);
    EXPECT_EQ(platform::MonitorCount(), 2);
    ASSERT_TRUE(platform::MonitorRawDpi(0).has_value());
    EXPECT_EQ(platform::MonitorRawDpi(0)->X, 100u);
    EXPECT_EQ(platform::MonitorRawDpi(0)->Y, 110u);
    EXPECT_FALSE(platform::MonitorRawDpi(1).has_value());    // that call fails
    EXPECT_FALSE(platform::MonitorRawDpi(2).has_value());    // no such monitor
    EXPECT_FALSE(platform::MonitorRawDpi(-1).has_value());
    EXPECT_FALSE(platform::IsProcessDPIAware().has_value());
    EXPECT_FALSE(platform::CompositionTiming().has_value());   // composition off

    platform::ResetScreen();
    EXPECT_EQ(platform::ScreenPixelsPerInch(), 96);
    EXPECT_EQ(platform::VirtualDesktopWidth(), 1920);
    EXPECT_EQ(platform::VirtualDesktopHeight(), 1080);
    EXPECT_EQ(platform::MonitorCount(), 1);
    EXPECT_FALSE(platform::HasMonitorRawDpiQuery());
    EXPECT_FALSE(platform::MonitorRawDpi(0).has_value());
    EXPECT_EQ(platform::IsProcessDPIAware(), std::optional<bool>(true));
    EXPECT_EQ(platform::DisplayModeFrequency(), 60);
    EXPECT_TRUE(platform::IsCompositionEnabled());
    ASSERT_TRUE(platform::CompositionTiming().has_value());
    EXPECT_EQ(platform::CompositionTiming()->RateNumerator, 60u);
    EXPECT_EQ(platform::CompositionTiming()->RateDenominator, 1u);
}

}  // namespace
