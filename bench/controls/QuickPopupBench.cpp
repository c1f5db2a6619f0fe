// The editor's wheel menu at 2x popup scale (192 PPI screen) on the headless screen: opening the
// kit popup menu from the amplification wheel until its first frame is on the screen (the menu's
// loop paints before its first idle pass, where it is closed again), against one full paint of
// the editor's panel at the same scale.
#include <benchmark/benchmark.h>

#include <memory>

#include "controls/QuickPopup.h"
#include "dsp/DSP_IPP.h"
#include "editor/SynthForm.h"
#include "editor/SynthRes.h"
#include "platform/Windows.h"
#include "platform/headless/Injection.h"
#include "platform/headless/TestHooks.h"
#include "platform/vcl/Forms.h"
#include "uikit/QuickDispMetrics.h"
#include "uikit/QuickFont.h"

namespace {

struct TEditorScene {
    TEditorScene() {
        platform::headless::ResetWindowSystem();
        platform::TScreenSettings s;
        s.PixelsPerInch = 192;
        platform::SetScreenSettings(s);
        platform::SetActiveClock(&Clock);
        platform::SetActiveTimerQueue(&Queue);
        dsp::LoadDSPLibrary();
        vcl::InitVcl();
        uikit::InitDispMetrics();
        uikit::InitQuickFonts();
        editor::EnsureSynthResModule();
        Form = std::make_unique<editor::TSynthEditorForm>();
        Form->SetBounds(100, 100, Form->Width(), Form->Height());
        Form->Show();
        Pump();
        vcl::Application->OnIdle = vcl::TIdleEvent::Of<&TEditorScene::Idle>(this);
    }
    ~TEditorScene() {
        vcl::Application->OnIdle = {};
        Form.reset();
        controls::FinalizeQuickPopup();
        uikit::FinalizeQuickFonts();
        uikit::FinalizeDispMetrics();
        vcl::FinalizeVcl();
        platform::headless::ResetWindowSystem();
        platform::SetActiveTimerQueue(nullptr);
        platform::SetActiveClock(nullptr);
        platform::ResetScreen();
    }
    // The first idle pass of the menu's loop comes after its first frame was painted.
    void Idle(vcl::TObject*, bool& Done) {
        Done = true;
        if (controls::TQuickPopupMenu::OpenMenu()) controls::TQuickPopupMenu::CloseOpenMenu();
    }
    static void Pump() { vcl::Application->ProcessMessages(); }
    platform::TTestClock Clock{10'000'000, 0};
    platform::TManualTimerQueue Queue{&Clock};
    std::unique_ptr<editor::TSynthEditorForm> Form;
};

void WheelMenuOpen(benchmark::State& State) {
    TEditorScene s;
    controls::TQuickPopupMenu* menu = editor::SynthResModule()->WheelMenu;
    const vcl::TPoint at = s.Form->AmpWheel->ClientToScreen({4, 4});
    for (auto _ : State) {
        menu->SetPopupComponent(s.Form->AmpWheel);
        menu->Popup(at.X, at.Y);
        s.Pump();
    }
}

void WheelMenuOpen_Ref(benchmark::State& State) {
    TEditorScene s;
    for (auto _ : State) {
        s.Form->SynthPanel->Invalidate();
        s.Pump();
    }
}

BENCHMARK(WheelMenuOpen)->Unit(benchmark::kMicrosecond);
BENCHMARK(WheelMenuOpen_Ref)->Unit(benchmark::kMicrosecond);

}  // namespace
