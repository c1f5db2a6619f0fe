// The kit popup menu under bad input and faults: menus opened over menus, owners freed while the
// loop runs, huge and malformed menus, a quit while open.
#include <gtest/gtest.h>

#include "QuickPopupFixture.h"
#include "platform/headless/Injection.h"
#include "platform/vcl/Forms.h"

namespace controls::test {
namespace {

using platform::VkDown;
using platform::VkEscape;
using platform::VkReturn;

TEST_F(PopupTest, AMenuOpenedWhileAnotherIsOpenClosesTheFirst) {
    auto* other = new TQuickPopupMenu(Form);
    auto* item = new TQuickMenuItem(other);
    item->SetCaption("Other");
    item->OnClick = vcl::TNotifyEvent::Of<&TClickSink::Click>(&Sink);
    other->Items()->Add(item);
    const size_t windows = platform::ChildWindows(0).size();
    Then([&] {
        EXPECT_EQ(platform::ChildWindows(0).size(), windows + 1);
        other->Popup(20, 20);  // runs its own loop inside this one
        EXPECT_FALSE(Menu->IsOpen());
        EXPECT_EQ(Menu->WindowCount(), 0);
    });
    Then([&] {
        EXPECT_EQ(TQuickPopupMenu::OpenMenu(), other);
        EXPECT_FALSE(Menu->IsOpen());
        EXPECT_EQ(platform::ChildWindows(0).size(), windows + 1);
        InjectKeyPress(VkReturn);  // nothing highlighted: stays
    });
    Then([] { InjectKeyPress('O'); });
    RightClickWheel();
    EXPECT_EQ(TQuickPopupMenu::OpenMenu(), nullptr);
    Anim.Tick(90);  // the chosen row's fade ends
    EXPECT_EQ(platform::ChildWindows(0).size(), windows);
    EXPECT_EQ(Sink.Clicks, std::vector<std::string>{"Other"});
}

TEST_F(PopupTest, TheControlFreedWhileItsMenuIsOpenClosesTheMenu) {
    const size_t windows = platform::ChildWindows(0).size();
    Then([&] {
        delete Wheel;
        Wheel = nullptr;
        EXPECT_EQ(TQuickPopupMenu::OpenMenu(), nullptr);
    });
    const platform::TIntPoint c = [&] {
        const vcl::TPoint p = WheelCentre();
        return platform::TIntPoint{p.X, p.Y};
    }();
    platform::headless::InjectClick(c.X, c.Y, HB::Right);
    Pump();
    EXPECT_EQ(TQuickPopupMenu::OpenMenu(), nullptr);
    EXPECT_EQ(Menu->PopupComponent(), nullptr);
    EXPECT_EQ(platform::ChildWindows(0).size(), windows);
}

TEST_F(PopupTest, TheMenuFreedInsideItsOwnLoopEndsTheLoop) {
    const size_t windows = platform::ChildWindows(0).size();
    Then([&] {
        delete Menu;
        Menu = nullptr;
    });
    RightClickWheel();
    EXPECT_EQ(TQuickPopupMenu::OpenMenu(), nullptr);
    EXPECT_EQ(Wheel->PopupMenu(), nullptr);
    EXPECT_EQ(platform::ChildWindows(0).size(), windows);
    EXPECT_TRUE(Sink.Clicks.empty());
}

TEST_F(PopupTest, AQuitMessageClosesTheMenuAndIsKeptForTheOuterLoop) {
    Then([] { platform::PostQuitMessage(3); });
    RightClickWheel();
    EXPECT_EQ(TQuickPopupMenu::OpenMenu(), nullptr);
    EXPECT_TRUE(vcl::Application->Terminated());
}

TEST_F(PopupTest, AMenuWithoutVisibleItemsOpensNothing) {
    for (int32_t i = 0; i < Menu->Items()->Count(); ++i) Menu->Items()->Items(i)->Visible = false;
    const size_t windows = platform::ChildWindows(0).size();
    Menu->Popup(10, 10);
    EXPECT_EQ(TQuickPopupMenu::OpenMenu(), nullptr);
    EXPECT_EQ(Script->Passes(), 0);
    EXPECT_EQ(platform::ChildWindows(0).size(), windows);
}

// Captions as a host may send them: empty, very long, not UTF-8. The menu opens inside the work
// area and its rows can be chosen.
class PopupCaptions : public PopupTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(PopupCaptions, OpenInsideTheWorkAreaAndChoose) {
    Menu->Items()->Clear();
    AddItem(GetParam());
    AddItem("Last");
    Then([&] {
        TQuickPopupMenuWindow* w = Window();
        platform::TMonitorInfo mi;
        platform::GetMonitorInfo(0, mi);
        const platform::TIntRect r = platform::GetWindowRect(w->WindowHandle());
        EXPECT_GE(r.Left, mi.WorkArea.Left);
        EXPECT_LE(r.Right, mi.WorkArea.Right);
        EXPECT_LE(r.Bottom, mi.WorkArea.Bottom);
        InjectKeyPress(VkDown);
        InjectKeyPress(VkReturn);
    });
    RightClickWheel();
    EXPECT_EQ(Sink.Clicks, std::vector<std::string>{GetParam()});
}

INSTANTIATE_TEST_SUITE_P(Table, PopupCaptions,
                         ::testing::Values(std::string(), std::string(20000, 'W'), std::string("bad \xff\xfe\xc3"),
                                           std::string("&"), std::string("&&&")));

// 5000 items: columns across the screen, the window cut to the work area, keys reach the far end.
TEST_F(PopupTest, FiveThousandItemsFlowIntoColumnsAndScroll) {
    Menu->Items()->Clear();
    for (int i = 0; i < 5000; ++i) AddItem("Item " + std::to_string(i));
    Then([&] {
        TQuickPopupMenuWindow* w = Window();
        platform::TMonitorInfo mi;
        platform::GetMonitorInfo(0, mi);
        EXPECT_GT(w->Columns.size(), 10u);
        EXPECT_GT(w->ContentWidth, w->ClientWidth());
        EXPECT_LE(w->Width(), mi.WorkArea.Right - mi.WorkArea.Left - 2);
        // The scroll bar along the bottom covers the columns beyond the window; rows stay above it.
        ASSERT_TRUE(w->ScrollBar->Visible());
        EXPECT_EQ(w->ScrollBar->MoveMax(), w->ContentWidth - w->Width());
        EXPECT_LE(w->ContentRect().Bottom, w->ScrollBar->Top());
        for (size_t i = 0; i < w->Rows.size(); i += 97) EXPECT_LE(w->Rows[i].R.Bottom, w->ScrollBar->Top());
        // A press on the bar's right arrow goes to the bar (a child window of the menu's).
        const vcl::TPoint arrow = w->ScrollBar->ClientToScreen({w->ScrollBar->Width() - 3, w->ScrollBar->Height() / 2});
        InjectMouseMove(arrow.X, arrow.Y);
        InjectMouseButton(HB::Left, true);
        InjectMouseButton(HB::Left, false);
    });
    Then([&] { Anim.Tick(40); });
    Then([&] {
        TQuickPopupMenuWindow* w = Window();
        ASSERT_NE(w, nullptr) << "a press on the bar closed the menu";
        EXPECT_GT(w->ScrollOffset, 0);
        EXPECT_EQ(w->ScrollOffset, w->ScrollBar->Position());
        InjectKeyPress(platform::VkEnd);
    });
    Then([&] {
        TQuickPopupMenuWindow* w = Window();
        EXPECT_EQ(w->Highlight, 4999);
        const TRect row = w->RowRect(4999), content = w->ContentRect();
        EXPECT_GE(row.Left, content.Left);
        EXPECT_LE(row.Right, content.Right);
        EXPECT_GT(w->ScrollOffset, 0);
        InjectKeyPress(platform::VkHome);
    });
    Then([&] {
        EXPECT_EQ(Window()->ScrollOffset, 0);
        InjectKeyPress(VkEscape);
    });
    RightClickWheel();
    EXPECT_EQ(TQuickPopupMenu::OpenMenu(), nullptr);
}

}  // namespace
}  // namespace controls::test
