// The kit popup menu's look: the shared measures at two popup scales, the tint, golden pictures,
// the hover and opacity animations on the shared animation timer.
#include <gtest/gtest.h>

#include <cmath>

#include "QuickPopupFixture.h"
#include "graphics/GraphUtils.h"
#include "platform/headless/Injection.h"
#include "support/Golden.h"

namespace controls::test {
namespace {

using platform::VkEscape;

// Copies one rectangle of the headless screen into a test image, pixel by pixel. The image takes
// its size from the picture that was read, not from R.
testsupport::TImage ScreenImage(const platform::TIntRect& R) {
    const platform::headless::TScreenPicture p = platform::headless::ReadScreenRect(R);
    testsupport::TImage image(p.Width, p.Height);
    for (int32_t y = 0; y < p.Height; ++y)
        for (int32_t x = 0; x < p.Width; ++x) image.SetArgb(x, y, p.At(x, y));
    return image;
}

// The parameter is the popup scale in pixels per inch, the one argument of uikit::Apply that the
// test varies.
class PopupScaleTest : public PopupTest, public ::testing::WithParamInterface<int32_t> {};

// The editor's menu at 1x and 2x popup scale, highlighted on "Learn"; the separator row shows
// a line, "Reset" and "Learn" their underlined letters.
TEST_P(PopupScaleTest, GoldenPicture) {
    const int32_t ppi = GetParam();
    // The scale is set before the right click, so the menu opens with it already in force.
    uikit::Apply(96, ppi, 96, 96, 96);
    // Then only queues a step. The steps run inside RightClickWheel at the end of the body, one
    // per idle pass of the menu's loop, so their captures by reference are still alive. Input
    // injected by one step is handled by that loop before a later step looks at the result.
    Then([&] {
        TQuickPopupMenuWindow* w = Window();
        if (ppi == 192) {
            // At 200 % the items use the light face at height 22.
            const int32_t alias = uikit::FindAlias("P_NormalLight");
            // A negative index would turn into a huge one in the cast below. A failed ASSERT
            // leaves only this step; the later ones still run.
            ASSERT_GE(alias, 0);
            EXPECT_EQ(w->Prop.ItemFont->FileName(), uikit::FontAliases[size_t(alias)]->FileName());
            EXPECT_FLOAT_EQ(w->Prop.ItemFont->Height(), 22.0f);
        } else {
            EXPECT_FLOAT_EQ(w->Prop.ItemFont->Height(), 11.0f);
        }
        const platform::TIntPoint p = RowCentre(RowOf("&Learn"));
        InjectMouseMove(p.X, p.Y);
    });
    // 60 ticks of 16 ms are about 0.96 s of test time.
    Then([&] { Anim.Tick(60); });  // the hover settles
    Then([&] {
        // The rectangle is read inside the step because the menu's window exists only while the
        // menu is open.
        const platform::TIntRect r = platform::GetWindowRect(Window()->WindowHandle());
        testsupport::ExpectMatchesGolden(ScreenImage(r), "controls", "popup_menu_" + std::to_string(ppi / 96) + "x",
                                         testsupport::TGoldenKind::Text);
        // Each script has to end by closing the menu, or TMenuScript closes it and records a
        // failure.
        InjectKeyPress(VkEscape);
    });
    RightClickWheel();
}

INSTANTIATE_TEST_SUITE_P(Scales, PopupScaleTest, ::testing::Values(96, 192));

TEST_F(PopupTest, TintKeepsLightnessAndTakesTheTintsHue) {
    RefreshSharedMenuProp();
    // A copy taken before the tint, so that the shared colours can be compared with their untinted
    // values.
    TQuickMenuProp plain;
    plain.Assign(SharedMenuProp());
    const uint32_t tint = 0x6C675E;
    TintSharedMenuColors(tint);
    const TQuickMenuProp& tinted = SharedMenuProp();
    const graphics::THSL t = graphics::RGBToHSL(tint);
    for (auto field : {&TQuickMenuProp::BackColor, &TQuickMenuProp::SelectColor, &TQuickMenuProp::BorderColor,
                       &TQuickMenuProp::HeaderBackColor}) {
        const graphics::THSL a = graphics::RGBToHSL(plain.*field), b = graphics::RGBToHSL(tinted.*field);
        EXPECT_NEAR(b.L, a.L, 0.01);
        EXPECT_NEAR(b.H, t.H, 0.03);  // 8-bit channels of dark colours
        // Without this check a tint that changed nothing would still pass the lightness check.
        EXPECT_NE(plain.*field, tinted.*field);
    }
    // A refresh (new display metrics) keeps the tint.
    RefreshSharedMenuProp();
    EXPECT_EQ(SharedMenuProp().BackColor, tinted.BackColor);
}

// One hover tick repaints the rows whose hover value moved, and nothing else.
TEST_F(PopupTest, AHoverTickRepaintsOnlyTheRowsThatChanged) {
    Then([&] {
        const platform::TIntPoint p = RowCentre(RowOf("&Learn"));
        InjectMouseMove(p.X, p.Y);
    });
    // Three ticks leave the hover value part of the way up, so that the next single tick can still
    // raise it.
    Then([&] { Anim.Tick(3); });
    Then([&] {
        TQuickPopupMenuWindow* w = Window();
        const float before = w->Rows[size_t(RowOf("&Learn"))].Hover;
        EXPECT_GT(before, 0.0f);
        // The paint counters are running totals. Reading them just before and after the tick
        // leaves only what that tick painted.
        const int64_t pixels = PaintStats().RootPixels, paints = PaintStats().RootPaints;
        Anim.Tick(1);
        // The row is clipped to the content rectangle, since the expected pixel count covers only
        // the part of the row inside it.
        const TRect row = IntersectRects(w->RowRect(RowOf("&Learn")), w->ContentRect());
        EXPECT_GT(w->Rows[size_t(RowOf("&Learn"))].Hover, before);
        EXPECT_EQ(PaintStats().RootPaints - paints, 1);
        EXPECT_EQ(PaintStats().RootPixels - pixels, int64_t(row.Right - row.Left) * (row.Bottom - row.Top));
        // Moving to another row: the old one falls while the new one rises, both repaint.
        const platform::TIntPoint p = RowCentre(RowOf("Forget"));
        InjectMouseMove(p.X, p.Y);
    });
    Then([&] {
        TQuickPopupMenuWindow* w = Window();
        // Taken a step after the pointer moved, so that painting caused by the move itself stays
        // out of the count.
        const int64_t pixels = PaintStats().RootPixels;
        Anim.Tick(1);
        const TRect a = IntersectRects(w->RowRect(RowOf("&Learn")), w->ContentRect());
        const TRect b = IntersectRects(w->RowRect(RowOf("Forget")), w->ContentRect());
        // The rows do not overlap, so the expected count is the plain sum of their two areas.
        EXPECT_EQ(PaintStats().RootPixels - pixels,
                  int64_t(a.Right - a.Left) * (a.Bottom - a.Top) + int64_t(b.Right - b.Left) * (b.Bottom - b.Top));
        InjectKeyPress(VkEscape);
    });
    RightClickWheel();
}

TEST_F(PopupTest, NoAnimationsMeanNoFadesNoHoverAndFullOpacity) {
    uikit::SetFancyAnimations(0);
    Then([&] {
        TQuickPopupMenuWindow* w = Window();
        EXPECT_EQ(w->Prop.Opacity, 255);
        EXPECT_EQ(w->Alpha(), 255);
        EXPECT_FALSE(w->GlassEnabled);
        const platform::TIntPoint p = RowCentre(RowOf("&Learn"));
        InjectMouseMove(p.X, p.Y);
    });
    Then([&] {
        TQuickPopupMenuWindow* w = Window();
        EXPECT_EQ(w->Highlight, RowOf("&Learn"));
        // The baseline is read once the highlight has already moved; from here on five ticks must
        // paint nothing.
        const int64_t pixels = PaintStats().RootPixels;
        Anim.Tick(5);
        EXPECT_EQ(PaintStats().RootPixels, pixels) << "something animated";
        for (const TMenuRow& r : w->Rows) EXPECT_EQ(r.Hover, 0.0f);
        InjectKeyPress(VkEscape);
    });
    RightClickWheel();
}

TEST_F(PopupTest, WindowsBehindTheActiveOneFadeByTheAlphaStep) {
    TQuickMenuItem* more = AddItem("More");
    // A child item turns "More" into a submenu.
    AddItem("Deep", more);
    Then([&] {
        EXPECT_EQ(MenuTranslucencyMode(), 2);
        EXPECT_EQ(Window()->Prop.Opacity, 251);
        const platform::TIntPoint p = RowCentre(RowOf("More"));
        InjectMouseMove(p.X, p.Y);
        // The Right key opens the submenu at once, without the hover delay.
        InjectKeyPress(platform::VkRight);
    });
    Then([&] {
        // RowCentre uses the level's window without a null check, so level 1 has to exist first.
        ASSERT_EQ(Menu->WindowCount(), 2);
        const platform::TIntPoint p = RowCentre(0, 1);
        InjectMouseMove(p.X, p.Y);
    });
    Then([&] {
        // The targets change at once while Alpha follows over the ticks. The window behind aims
        // one step of 40 lower: 251 - 40 = 211.
        EXPECT_EQ(Window(0)->TargetOpacity, 211);
        EXPECT_EQ(Window(1)->TargetOpacity, 251);
        Anim.Tick(200);  // the opacities move at their own pace
    });
    Then([&] {
        EXPECT_EQ(Window(0)->Alpha(), 211);
        EXPECT_EQ(Window(1)->Alpha(), 251);
        InjectKeyPress(VkEscape);  // the submenu
    });
    Then([&] {
        EXPECT_EQ(Menu->WindowCount(), 1);
        // With the submenu gone the root is the active window again and its target returns to 251.
        EXPECT_EQ(Window(0)->TargetOpacity, 251);
        InjectKeyPress(VkEscape);
    });
    RightClickWheel();
}

// A chosen row fades out on its own window, which shows only that row, lets the pointer through
// and goes after about three quarters of a second; without animations, or for an item that asks, nothing fades.
struct TFadeCase {
    // Level is the fancy animations setting, NoAnim puts qmfNoAnim on the chosen item, and Fades
    // is the expected outcome.
    int32_t Level;
    bool NoAnim;
    bool Fades;
};

class PopupFade : public PopupTest, public ::testing::WithParamInterface<TFadeCase> {};

TEST_P(PopupFade, ChosenRow) {
    uikit::SetFancyAnimations(GetParam().Level);
    // Index 2 is "&Learn": the fixture adds "&Reset", the separator, "&Learn" and "Forget" in that
    // order, and the rows follow it.
    if (GetParam().NoAnim) dynamic_cast<TQuickMenuItem*>(Menu->Items()->Items(2))->Flags.Include(qmfNoAnim);
    // Both rectangles are filled while the menu is open and used after it has closed: row in the
    // window's client coordinates, screenRow in screen coordinates.
    TRect row;
    platform::TIntRect screenRow;
    Then([&] {
        TQuickPopupMenuWindow* w = Window();
        row = IntersectRects(w->RowRect(2), w->ContentRect());
        const platform::TIntPoint o = platform::ClientToScreen(w->WindowHandle(), {0, 0});
        screenRow = {o.X + row.Left, o.Y + row.Top, o.X + row.Right, o.Y + row.Bottom};
        InjectKeyPress('L');
    });
    // Counted before the menu opens, to show at the end that the fading window is gone too.
    const size_t windows = platform::ChildWindows(0).size();
    RightClickWheel();
    EXPECT_EQ(Sink.Clicks, std::vector<std::string>{"&Learn"});
    EXPECT_EQ(TQuickPopupMenu::OpenMenu(), nullptr);
    ASSERT_EQ(FadingRowCount(), GetParam().Fades ? 1 : 0);
    if (!GetParam().Fades) return;
    // The front of the child list is the topmost window, here the one that fades.
    const platform::TWindowHandle fade = platform::ChildWindows(0).front();
    platform::TRegion region;
    ASSERT_TRUE(platform::GetWindowRegion(fade, region));
    EXPECT_EQ(region.Box(), row);
    const int32_t cx = (screenRow.Left + screenRow.Right) / 2, cy = (screenRow.Top + screenRow.Bottom) / 2;
    EXPECT_NE(platform::WindowFromPoint(cx, cy), fade);
    const uint32_t lit = ReadScreen().At(cx, cy);
    // Starts above the highest possible alpha, so the first comparison holds; after that the alpha
    // may stay or fall but not rise.
    int32_t last = 256;
    int ticks = 0;
    // The limit of 200 ticks, 3.2 s, makes a fade that does not end fail the test instead of
    // hanging it.
    while (FadingRowCount() > 0 && ticks < 200) {
        Anim.Tick();
        ++ticks;
        // The last tick ends the fade, so the window must not be looked up after it.
        if (FadingRowCount() == 0) break;
        const auto* w = dynamic_cast<TQuickPopupMenuWindow*>(vcl::FindControl(fade));
        ASSERT_NE(w, nullptr);
        EXPECT_LE(w->Alpha(), last);
        last = w->Alpha();
    }
    EXPECT_EQ(FadingRowCount(), 0);
    // From 251, (5001^(1 - t / 1152) - 1) x 251 / 5000 falls below 1 after about 741 ms.
    EXPECT_GE(ticks, 700 / 16);
    // Integer division gives bounds of 43 and 50 ticks; 741 ms is a little over 46 ticks of 16 ms.
    EXPECT_LE(ticks, 800 / 16);
    EXPECT_EQ(platform::ChildWindows(0).size(), windows);
    EXPECT_NE(ReadScreen().At(cx, cy), lit);
}

// Levels 2 and 1 fade and level 0 does not; the last case keeps level 2, so only the item's flag
// can stop the fade.
INSTANTIATE_TEST_SUITE_P(Table, PopupFade,
                         ::testing::Values(TFadeCase{2, false, true}, TFadeCase{1, false, true},
                                           TFadeCase{0, false, false}, TFadeCase{2, true, false}));

}  // namespace
}  // namespace controls::test
