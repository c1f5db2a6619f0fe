// The editor's wheel menu end to end: the kit popup menu opened by a right click on a real
// editor's wheel, driven by keys, the mouse and the host's menu commands, and the host freeing
// the instance while the menu runs its loop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EditorFixture.h"
#include "controls/QuickPopupScript.h"
#include "editor/SynthRes.h"
#include "plugsdk/QP_Def.h"

namespace editortest {
namespace {

using controls::TQuickPopupMenu;
using controls::TQuickPopupMenuWindow;
using controls::test::TMenuScript;
using platform::headless::InjectKeyPress;
using platform::headless::InjectMouseButton;
using platform::headless::InjectMouseMove;
using HB = platform::headless::TMouseButton;

// The wheel's value when the menu closed: the reset runs only after it.
struct TCloseWatch {
    void Closed(vcl::TObject*) { ValueAtClose = Wheel ? Wheel->Value() : -1; }
    controls::TCustomSelector* Wheel = nullptr;
    int32_t ValueAtClose = -1;
};

class WheelMenu : public EditorTest {
protected:
    void Open() {
        Plug->Host.MenuEntries = {{"Automate", 0}, {"Learn", 3}};
        Plug->Param(1, 100, analyser::apStore | analyser::apMoveControl);
        Tick();
        Script = std::make_unique<TMenuScript>();
        Watch.Wheel = Form().AmpWheel;
        Menu()->OnCloseMenu = vcl::TNotifyEvent::Of<&TCloseWatch::Closed>(&Watch);
    }
    void TearDown() override {
        if (editor::SynthResModule()) Menu()->OnCloseMenu = {};
        Script.reset();
        EditorTest::TearDown();
    }
    TQuickPopupMenu* Menu() { return editor::SynthResModule()->WheelMenu; }
    void RightClickWheel() {
        const vcl::TPoint c = CentreOf(Form().AmpWheel);
        platform::headless::InjectClick(c.X, c.Y, HB::Right);
        Pump();
    }
    TQuickPopupMenuWindow* Window() {
        return TQuickPopupMenu::OpenMenu() ? TQuickPopupMenu::OpenMenu()->Windows(0) : nullptr;
    }
    platform::TIntPoint RowCentre(int32_t Row) {
        TQuickPopupMenuWindow* w = Window();
        const controls::TRect r = w->RowRect(Row);
        return platform::ClientToScreen(w->WindowHandle(), {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
    }
    intptr_t Command(intptr_t Index, intptr_t Value) { return Plug->Message(plugsdk::hmMenuCommand, Index, Value); }
    void ExpectReset() {
        EXPECT_EQ(TQuickPopupMenu::OpenMenu(), nullptr);
        EXPECT_EQ(Watch.ValueAtClose, 100);
        EXPECT_EQ(Form().AmpWheel->Value(), 64);
        EXPECT_EQ(P().Params[1].load(), 64);
        ASSERT_FALSE(Plug->Host.ParamChanges.empty());
        EXPECT_EQ(Plug->Host.ParamChanges.back(), (testhost::TParamChange{1, 64}));
    }
    std::unique_ptr<TMenuScript> Script;
    TCloseWatch Watch;
};

TEST_F(WheelMenu, ShowsResetAndTheHostsEntriesOnTheScreen) {
    Start();
    Open();
    Script->Then([&] {
        TQuickPopupMenuWindow* w = Window();
        ASSERT_NE(w, nullptr);
        // The separator is hidden once the host's entries follow "Reset".
        ASSERT_EQ(w->Rows.size(), 3u);
        EXPECT_EQ(w->Rows[0].Item->Caption(), "&Reset");
        EXPECT_EQ(w->Rows[1].Item->Caption(), "Automate");
        EXPECT_EQ(w->Rows[2].Item->Caption(), "Learn");
        EXPECT_TRUE(w->Rows[2].Item->Checked());
        EXPECT_FALSE(w->Rows[2].Selectable);
        // Tinted by the resource module, and on the screen over the editor.
        EXPECT_EQ(w->Prop.BackColor, controls::SharedMenuProp().BackColor);
        EXPECT_NE(w->Prop.BackColor, 0xC7C2B9u);
        const platform::TIntRect r = platform::GetWindowRect(w->WindowHandle());
        const uint32_t px = platform::headless::ReadScreen().At(r.Right - 3, r.Bottom - 3);
        const uint32_t back = controls::PixelOfColor(w->Prop.BackColor);
        for (int s : {0, 8, 16}) EXPECT_NEAR(int(px >> s & 0xFF), int(back >> s & 0xFF), 8) << s;
        InjectKeyPress(platform::VkEscape);
    });
    RightClickWheel();
    EXPECT_EQ(Form().AmpWheel->Value(), 100);
}

// Every way of choosing "Reset" closes the menu, then resets the wheel and reports it.
enum class TWay { Key, Click, RightDragRelease, HostCommands };

class WheelMenuReset : public WheelMenu, public ::testing::WithParamInterface<TWay> {};

TEST_P(WheelMenuReset, ClosesThenResets) {
    Start();
    Open();
    switch (GetParam()) {
    case TWay::Key: Script->Then([] { InjectKeyPress('R'); }); break;
    case TWay::Click:
        Script->Then([&] {
            const platform::TIntPoint p = RowCentre(0);
            InjectMouseMove(p.X, p.Y);
            InjectMouseButton(HB::Left, true);
            InjectMouseButton(HB::Left, false);
        });
        break;
    case TWay::RightDragRelease:
        Script->Then([&] {
            InjectMouseButton(HB::Right, true);
            const platform::TIntPoint p = RowCentre(0);
            InjectMouseMove(p.X + 20, p.Y);
            InjectMouseMove(p.X, p.Y);
            InjectMouseButton(HB::Right, false);
        });
        break;
    case TWay::HostCommands:
        Script->Then([&] {
            EXPECT_EQ(Command(14, 1), 1);  // down: "Reset"
            EXPECT_EQ(Window()->Highlight, 0);
            EXPECT_EQ(Command(10, 1), 1);  // Enter
        });
        break;
    }
    RightClickWheel();
    ExpectReset();
}

INSTANTIATE_TEST_SUITE_P(Ways, WheelMenuReset,
                         ::testing::Values(TWay::Key, TWay::Click, TWay::RightDragRelease, TWay::HostCommands));

// Message 23: the host's navigation commands as keys for the open menu.
struct TCommandCase {
    intptr_t Index, Value, Result;
    int32_t Highlight;  // afterwards, from "Automate" (row 1) highlighted; -2: the menu closed
};

class WheelMenuCommand : public WheelMenu, public ::testing::WithParamInterface<TCommandCase> {};

TEST_P(WheelMenuCommand, MovesOrCloses) {
    const TCommandCase& c = GetParam();
    Start();
    EXPECT_EQ(Command(c.Index, c.Value), 0) << "no menu is open";
    Open();
    Script->Then([&] {
        Window()->SetHighlight(1);
        EXPECT_EQ(Command(c.Index, c.Value), c.Result);
        if (c.Highlight == -2) {
            EXPECT_EQ(TQuickPopupMenu::OpenMenu(), nullptr);
            return;
        }
        EXPECT_EQ(Window()->Highlight, c.Highlight);
        InjectKeyPress(platform::VkEscape);
    });
    RightClickWheel();
    EXPECT_EQ(TQuickPopupMenu::OpenMenu(), nullptr);
    EXPECT_EQ(Form().AmpWheel->Value(), 100);
}

INSTANTIATE_TEST_SUITE_P(Table, WheelMenuCommand,
                         ::testing::Values(TCommandCase{0, 1, 1, 0},    // step down wraps past the disabled "Learn"
                                           TCommandCase{7, -1, 1, 0},   // step up
                                           TCommandCase{3, 0, 1, 1},    // no step
                                           TCommandCase{14, 1, 1, 0},   // down
                                           TCommandCase{41, 0, 1, 1},   // down, not pressed: no key
                                           TCommandCase{13, 1, 1, 0},   // up
                                           TCommandCase{10, 0, 1, 1},   // Enter, not pressed
                                           TCommandCase{42, 1, 1, 1},   // left in a root of one column
                                           TCommandCase{11, 1, 1, -2},  // Escape
                                           TCommandCase{12, 1, 0, 1},   // not a navigation command
                                           TCommandCase{-5, 1, 0, 1},   //
                                           TCommandCase{1000000, 1, 0, 1}));

// The host frees the instance while the menu runs its loop: the menu closes and nothing of the
// instance is touched afterwards.
TEST_F(WheelMenu, HostDestroyingTheInstanceEndsTheMenu) {
    Start();
    Open();
    Script->Then([&] {
        Watch.Wheel = nullptr;  // goes with the instance
        Plug.reset();
        EXPECT_EQ(TQuickPopupMenu::OpenMenu(), nullptr);
    });
    RightClickWheel();
    EXPECT_EQ(TQuickPopupMenu::OpenMenu(), nullptr);
    ASSERT_NE(editor::SynthResModule(), nullptr);
    EXPECT_EQ(Menu()->PopupComponent(), nullptr);
    Pump();
}

}  // namespace
}  // namespace editortest
