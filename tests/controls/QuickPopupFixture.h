#pragma once
// The kit popup menu on the headless screen: a root panel with an editor wheel whose popup menu is
// a TQuickPopupMenu, the shared animation timer and every timer on a test clock, and a script of
// steps that the menu's own loop runs from the application's idle pass while the menu is open.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "AnimFixture.h"
#include "KitFixture.h"
#include "controls/QuickPopup.h"
#include "uikit/QuickFont.h"

namespace controls::test {

using HB = platform::headless::TMouseButton;
using platform::headless::InjectKeyPress;
using platform::headless::InjectMouseButton;
using platform::headless::InjectMouseMove;

// Records the items clicked, and whether a kit menu was still open when each click ran.
struct TClickSink {
    void Click(vcl::TObject* Sender) {
        const auto* item = dynamic_cast<vcl::TMenuItem*>(Sender);
        Clicks.push_back(item ? item->Caption() : "?");
        OpenDuringClick = OpenDuringClick || TQuickPopupMenu::OpenMenu() != nullptr;
    }
    std::vector<std::string> Clicks;
    bool OpenDuringClick = false;
};

class PopupTest : public ScaledKitTest {
protected:
    static void SetUpTestSuite() { uikit::InitQuickFonts(); }
    static void TearDownTestSuite() { uikit::FinalizeQuickFonts(); }
    void SetUp() override {
        Anim.Install();
        ScaledKitTest::SetUp();
        Anim.Start();
        vcl::Application->OnIdle = vcl::TIdleEvent::Of<&PopupTest::IdleStep>(this);
        Menu = new TQuickPopupMenu(Form);
        Menu->AutoHotkeys = vcl::maManual;
        Menu->AutoLineReduction = vcl::maManual;
        AddItem("&Reset");
        AddItem("-");
        AddItem("&Learn");
        AddItem("Forget");
        Wheel = MakeEditorWheel(8);
        Wheel->SetPopupMenu(Menu);
        Pump();
    }
    void TearDown() override {
        vcl::Application->OnIdle = {};
        FinalizeQuickPopup();
        ScaledKitTest::TearDown();
        Anim.Stop();
    }
    TQuickMenuItem* AddItem(const std::string& Caption, vcl::TMenuItem* Parent = nullptr) {
        auto* item = new TQuickMenuItem(Menu);
        item->SetCaption(Caption);
        item->OnClick = vcl::TNotifyEvent::Of<&TClickSink::Click>(&Sink);
        (Parent ? Parent : Menu->Items())->Add(item);
        return item;
    }
    // The steps run one per idle pass while a menu is open; a menu still open when they are
    // used up is a fault of the test (closed so that nothing hangs).
    void IdleStep(vcl::TObject*, bool& Done) {
        Done = true;
        if (!TQuickPopupMenu::OpenMenu()) return;
        Done = false;  // the loop comes back at once: a step whose input went nowhere cannot hang it
        ++IdlePasses;
        if (Steps.empty()) {
            ADD_FAILURE() << "the menu is still open after the script";
            TQuickPopupMenu::CloseOpenMenu();
            return;
        }
        auto step = std::move(Steps.front());
        Steps.pop_front();
        step();
    }
    void Then(std::function<void()> Step) { Steps.push_back(std::move(Step)); }
    // A right click on the wheel's centre (the menu opens at the release and runs the script).
    void RightClickWheel() {
        const vcl::TPoint c = WheelCentre();
        platform::headless::InjectClick(c.X, c.Y, HB::Right);
        Pump();
    }
    vcl::TPoint WheelCentre() { return Wheel->ClientToScreen({Wheel->Width() / 2, Wheel->Height() / 2}); }
    TQuickPopupMenuWindow* Window(int32_t Level = 0) {
        TQuickPopupMenu* m = TQuickPopupMenu::OpenMenu();
        return m && Level < m->WindowCount() ? m->Windows(Level) : nullptr;
    }
    // The screen point in the middle of a row of an open level.
    platform::TIntPoint RowCentre(int32_t Row, int32_t Level = 0) {
        TQuickPopupMenuWindow* w = Window(Level);
        const TRect r = w->RowRect(Row);
        return platform::ClientToScreen(w->WindowHandle(), {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
    }
    int32_t RowOf(const std::string& Caption, int32_t Level = 0) {
        TQuickPopupMenuWindow* w = Window(Level);
        for (size_t i = 0; i < w->Rows.size(); ++i)
            if (w->Rows[i].Item->Caption() == Caption) return int32_t(i);
        return -1;
    }

    TAnimationClock Anim;
    TQuickPopupMenu* Menu = nullptr;  // owned by the form
    TVectorWheel* Wheel = nullptr;    // owned by the form
    TClickSink Sink;
    std::deque<std::function<void()>> Steps;
    int IdlePasses = 0;
};

}  // namespace controls::test
