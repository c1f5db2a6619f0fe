// The kit popup menu: opened by injected right clicks on a wheel, driven by injected mouse and
// keys from inside its own loop, read back from the headless screen.
#include <gtest/gtest.h>

#include "QuickPopupFixture.h"
#include "graphics/GraphUtils.h"
#include "platform/headless/Injection.h"
#include "platform/vcl/Forms.h"
#include "support/DIBImage.h"
#include "support/Golden.h"

namespace controls::test {
namespace {

using platform::VkDown;
using platform::VkEscape;
using platform::VkReturn;
using platform::VkUp;

TEST_F(PopupTest, RightClickOnWheelOpensTheMenuOnTopAtThePointer) {
    bool seen = false;
    Then([&] {
        TQuickPopupMenuWindow* w = Window();
        ASSERT_NE(w, nullptr);
        seen = true;
        EXPECT_EQ(Menu->PopupComponent(), Wheel);
        ASSERT_EQ(w->Rows.size(), 4u);
        EXPECT_EQ(w->Rows[0].Item->Caption(), "&Reset");
        EXPECT_EQ(w->Rows[1].Kind, TMenuRowKind::Separator);
        EXPECT_FALSE(w->Rows[1].Selectable);
        // At the pointer, above everything, and not active: the editor keeps the keyboard.
        const platform::TIntRect r = platform::GetWindowRect(w->WindowHandle());
        const vcl::TPoint c = WheelCentre();
        EXPECT_EQ(r.Left, c.X);
        EXPECT_EQ(r.Top, c.Y);
        EXPECT_EQ(platform::ChildWindows(0).front(), w->WindowHandle());
        EXPECT_NE(platform::GetActiveWindow(), w->WindowHandle());
        // The screen shows the menu's back colour (translucent 251/255 over the panel).
        const uint32_t px = ReadScreen().At(r.Left + w->ClientWidth() - 4, r.Top + w->ClientHeight() - 4);
        const uint32_t back = PixelOfColor(w->Prop.BackColor);
        for (int s : {0, 8, 16}) EXPECT_NEAR(int(px >> s & 0xFF), int(back >> s & 0xFF), 8) << s;
        InjectKeyPress(VkEscape);
    });
    RightClickWheel();
    EXPECT_TRUE(seen);
    EXPECT_EQ(TQuickPopupMenu::OpenMenu(), nullptr);
    EXPECT_EQ(Sink.Clicks.size(), 0u);
    EXPECT_EQ(Wheel->Value(), 64);
}

// Keys reach the deepest window; a chosen item is clicked after the menu has closed.
struct TKeyCase {
    std::vector<uint16_t> Keys;
    std::string Clicked;  // "" for none
};

class PopupKeys : public PopupTest, public ::testing::WithParamInterface<TKeyCase> {};

TEST_P(PopupKeys, ChooseOrClose) {
    for (uint16_t k : GetParam().Keys) Then([k] { InjectKeyPress(k); });
    RightClickWheel();
    EXPECT_EQ(TQuickPopupMenu::OpenMenu(), nullptr);
    EXPECT_FALSE(Sink.OpenDuringClick);
    if (GetParam().Clicked.empty()) EXPECT_TRUE(Sink.Clicks.empty());
    else EXPECT_EQ(Sink.Clicks, std::vector<std::string>{GetParam().Clicked});
}

INSTANTIATE_TEST_SUITE_P(Table, PopupKeys,
                         ::testing::Values(TKeyCase{{'R'}, "&Reset"},  // the underlined letter chooses at once
                                           TKeyCase{{'L'}, "&Learn"},  //
                                           TKeyCase{{'F'}, "Forget"},  // no accelerator: the first letter
                                           TKeyCase{{VkDown, VkReturn}, "&Reset"},          // the separator is skipped
                                           TKeyCase{{VkDown, VkDown, VkReturn}, "&Learn"},  //
                                           TKeyCase{{VkUp, VkReturn}, "Forget"},  // up from nothing wraps to the last
                                           TKeyCase{{VkDown, VkUp, VkReturn}, "Forget"},  // up from the first wraps
                                           TKeyCase{{'Q', VkEscape}, ""},         // no match: nothing, Escape closes
                                           TKeyCase{{VkReturn, VkEscape}, ""}));  // Enter without a highlight

TEST_F(PopupTest, ClickingARowClosesTheMenuAndThenRunsTheItem) {
    Then([&] {
        const platform::TIntPoint p = RowCentre(RowOf("&Learn"));
        InjectMouseMove(p.X, p.Y);
    });
    Then([&] {
        TQuickPopupMenuWindow* w = Window();
        EXPECT_EQ(w->Highlight, RowOf("&Learn"));
        InjectMouseButton(HB::Left, true);
        InjectMouseButton(HB::Left, false);
    });
    RightClickWheel();
    EXPECT_EQ(Sink.Clicks, std::vector<std::string>{"&Learn"});
    EXPECT_FALSE(Sink.OpenDuringClick);
}

TEST_F(PopupTest, PressOutsideClosesTheMenuAndReachesTheControlBelow) {
    Log log;
    auto* box = new TBox(Root, vcl::Bounds(200, 120, 40, 40), 0xFF00FF00, &log, "box");
    Pump();
    Then([&] {
        const vcl::TPoint p = box->ClientToScreen({20, 20});
        InjectMouseMove(p.X, p.Y);
        InjectMouseButton(HB::Left, true);
        InjectMouseButton(HB::Left, false);
    });
    RightClickWheel();
    EXPECT_EQ(TQuickPopupMenu::OpenMenu(), nullptr);
    EXPECT_TRUE(Sink.Clicks.empty());
    EXPECT_EQ(log, Log{"box down 20,20"});
}

// A control that opens its menu while the right button is still down, at the press.
class TPressOpener : public TBox {
public:
    using TBox::TBox;

protected:
    void MouseDown(vcl::TMouseButton B, vcl::TShiftState S, int32_t X, int32_t Y) override {
        if (B == vcl::mbRight && PopupMenu()) {
            const vcl::TPoint p = ClientToScreen({X, Y});
            PopupMenu()->SetPopupComponent(this);
            PopupMenu()->Popup(p.X, p.Y);
            return;
        }
        TBox::MouseDown(B, S, X, Y);
    }
};

// The release of the button that opened the menu chooses only after the pointer went more than
// 16 pixels from where the menu opened.
struct TDragCase {
    std::vector<vcl::TPoint> Path;  // offsets from the press, in turn
    bool Chosen;
};

class PopupRightDrag : public PopupTest, public ::testing::WithParamInterface<TDragCase> {};

TEST_P(PopupRightDrag, ReleaseOnReset) {
    auto* opener = new TPressOpener(Root, vcl::Bounds(150, 20, 40, 40), 0xFF0000FF);
    opener->SetPopupMenu(Menu);
    Pump();
    const vcl::TPoint at = opener->ClientToScreen({5, 5});
    Then([&] {
        for (const vcl::TPoint d : GetParam().Path) InjectMouseMove(at.X + d.X, at.Y + d.Y);
    });
    Then([&] {
        EXPECT_EQ(Window()->Highlight, RowOf("&Reset"));
        InjectMouseButton(HB::Right, false);
    });
    if (!GetParam().Chosen) Then([] { InjectKeyPress(VkEscape); });
    InjectMouseMove(at.X, at.Y);
    InjectMouseButton(HB::Right, true);
    Pump();
    EXPECT_EQ(TQuickPopupMenu::OpenMenu(), nullptr);
    EXPECT_EQ(Sink.Clicks, GetParam().Chosen ? std::vector<std::string>{"&Reset"} : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Table, PopupRightDrag,
                         ::testing::Values(TDragCase{{{10, 8}}, false},             // within 16 pixels: stays
                                           TDragCase{{{16, 16}, {10, 8}}, false},   // 16 is still within
                                           TDragCase{{{40, 8}, {10, 8}}, true},     // went further: chosen
                                           TDragCase{{{10, 30}, {10, 8}}, true}));  //

TEST_F(PopupTest, SubmenuOpensAfterItsDelayAndClosesOverALeaf) {
    TQuickMenuItem* more = AddItem("More");
    AddItem("Deep one", more);
    AddItem("Deep two", more);
    Then([&] {
        const platform::TIntPoint p = RowCentre(RowOf("More"));
        InjectMouseMove(p.X, p.Y);
    });
    Then([&] {
        EXPECT_EQ(Menu->WindowCount(), 1);
        Anim.Queue.Advance(290);
    });
    Then([&] {
        EXPECT_EQ(Menu->WindowCount(), 1) << "opened before 300 ms";
        Anim.Queue.Advance(20);
    });
    Then([&] {
        ASSERT_EQ(Menu->WindowCount(), 2);
        TQuickPopupMenuWindow* sub = Window(1);
        EXPECT_EQ(sub->Level, 1);
        EXPECT_EQ(sub->Rows.size(), 2u);
        // Beside the item, not over it.
        EXPECT_GE(sub->Left(), Window()->Left() + Window()->RowRect(RowOf("More")).Right);
        const platform::TIntPoint p = RowCentre(RowOf("Forget"));
        InjectMouseMove(p.X, p.Y);
    });
    Then([&] { Anim.Queue.Advance(460); });
    Then([&] {
        EXPECT_EQ(Menu->WindowCount(), 1);
        // Right opens the submenu at once, Left closes it, Escape closes the root.
        const platform::TIntPoint p = RowCentre(RowOf("More"));
        InjectMouseMove(p.X, p.Y);
        InjectKeyPress(platform::VkRight);
    });
    Then([&] {
        ASSERT_EQ(Menu->WindowCount(), 2);
        EXPECT_EQ(Window(1)->Highlight, 0);
        InjectKeyPress(platform::VkLeft);
    });
    Then([&] {
        EXPECT_EQ(Menu->WindowCount(), 1);
        InjectKeyPress(platform::VkRight);
    });
    Then([] { InjectKeyPress(VkReturn); });
    RightClickWheel();
    // A submenu's own item is clicked each time it opens (so that it can fill itself).
    EXPECT_EQ(Sink.Clicks, (std::vector<std::string>{"More", "More", "More", "Deep one"}));
}

// One wheel notch is one Up or Down key, and the pointer follows onto the highlighted row.
TEST_F(PopupTest, WheelNotchesMoveTheHighlightAndThePointer) {
    Then([&] {
        const platform::TIntPoint p = RowCentre(RowOf("&Reset"));
        InjectMouseMove(p.X, p.Y);
    });
    Then([] { platform::headless::InjectWheel(-1); });  // towards the user: down
    Then([&] {
        TQuickPopupMenuWindow* w = Window();
        EXPECT_EQ(w->Highlight, RowOf("&Learn"));
        const platform::TIntPoint c = platform::GetCursorPos();
        EXPECT_EQ(c.Y, RowCentre(RowOf("&Learn")).Y);
        EXPECT_EQ(c.X, RowCentre(RowOf("&Reset")).X);  // inside the row: kept
        platform::headless::InjectWheel(2);
    });
    Then([&] {
        EXPECT_EQ(Window()->Highlight, RowOf("Forget"));  // up twice wraps past the top
        InjectKeyPress(VkEscape);
    });
    RightClickWheel();
    EXPECT_TRUE(Sink.Clicks.empty());
}

// The menu closes when the application loses the activation (0), on a non-client press (1), and
// when Alt is released (2).
class PopupCloses : public PopupTest, public ::testing::WithParamInterface<int> {};

TEST_P(PopupCloses, WithoutChoosing) {
    Then([&] {
        const platform::TWindowHandle form = Form->WindowHandle();
        switch (GetParam()) {
        case 0: platform::SendMessage(form, platform::MsgActivateApp, 0, 0); break;
        case 1: platform::SendMessage(form, platform::MsgNcLButtonDown, platform::HtCaption, 0); break;
        case 2:
            platform::headless::InjectKey(platform::VkLMenu, true);
            platform::headless::InjectKey(platform::VkLMenu, false);
            break;
        }
    });
    RightClickWheel();
    EXPECT_EQ(TQuickPopupMenu::OpenMenu(), nullptr);
    EXPECT_TRUE(Sink.Clicks.empty());
}

INSTANTIATE_TEST_SUITE_P(Ways, PopupCloses, ::testing::Values(0, 1, 2));

}  // namespace
}  // namespace controls::test
