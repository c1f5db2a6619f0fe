#pragma once
// The kit popup menu on the headless screen: a root panel with an editor wheel whose popup menu is
// a TQuickPopupMenu, the shared animation timer and every timer on a test clock, and a script
// that the menu's own loop runs while the menu is open.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "AnimFixture.h"
#include "KitFixture.h"
#include "QuickPopupScript.h"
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
        Script = std::make_unique<TMenuScript>();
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
        Script.reset();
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
    void Then(std::function<void()> Step) { Script->Then(std::move(Step)); }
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
    std::unique_ptr<TMenuScript> Script;
};

}  // namespace controls::test
