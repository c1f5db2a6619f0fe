// The shared resource module: its popup menu and the handlers behind the menu's items.
#include "editor/SynthRes.h"

#include "analyser/TestPlug.h"
#include "controls/MyTransBtn.h"
#include "controls/QuickSelector.h"
#include "dsp/SoundProcs.h"
#include "editor/SynthForm.h"
#include "plugsdk/QP_EditorPlug.h"

namespace editor {

// Keeps one popup menu for all editors of the process, so no handler stores which editor it
// serves. Each handler asks the menu for the control that opened it, and goes from that control's
// owner form to the analyser. EnsureSynthResModule must run first, since building the module also
// sets the analyser's level scale and the menu tint.
uint32_t SharedPopupTint = 0;

void TintSharedPopupColors(uint32_t Color) {
    SharedPopupTint = Color;
    controls::TintSharedMenuColors(Color);
}

namespace {

TSynthResModule* Module = nullptr;  // owned by the application object

// The form and analyser behind a control that opened the menu.
analyser::TTestPlug* PluginOf(vcl::TComponent* Component) {
    // Goes by Owner, not Parent, so a control must be owned directly by its form to be found; a
    // null component gives nullptr.
    auto* form = Component ? dynamic_cast<TSynthEditorForm*>(Component->Owner()) : nullptr;
    return form ? form->Plugin : nullptr;
}

}  // namespace

TSynthResModule::TSynthResModule(vcl::TComponent* AOwner) : vcl::TDataModule(AOwner) {
    WheelMenu = new controls::TQuickPopupMenu(this);
    WheelMenu->AutoHotkeys = vcl::maManual;
    WheelMenu->AutoLineReduction = vcl::maManual;
    WheelMenu->OnPopup = vcl::TNotifyEvent::Of<&TSynthResModule::WheelMenuPopup>(this);
    ResetMenu = new controls::TQuickMenuItem(this);
    ResetMenu->SetCaption("&Reset");
    ResetMenu->OnClick = vcl::TNotifyEvent::Of<&TSynthResModule::ResetMenuClick>(this);
    WheelMenu->Items()->Add(ResetMenu);
    Separator = new controls::TQuickMenuItem(this);
    Separator->SetCaption("-");
    WheelMenu->Items()->Add(Separator);
    // OnCreate has to be assigned before DoCreate, which fires it. Module is still null while this
    // runs.
    OnCreate = vcl::TNotifyEvent::Of<&TSynthResModule::SynthResModuleCreate>(this);
    DoCreate();
}

TSynthResModule::~TSynthResModule() {
    if (Module == this) Module = nullptr;
}

void TSynthResModule::SynthResModuleCreate(vcl::TObject*) {
    // About 1708.2, so a logarithm of ln 11 becomes 4096, the level at which LevelRow rises by
    // exactly AmpHeight.
    analyser::LevelScale = dsp::SoundConstants.LevelScale;  // 4096 x (1 / ln 11), single precision
    TintSharedPopupColors(PopupTintColor);
}

void TSynthResModule::WheelMenuPopup(vcl::TObject*) {
    vcl::TComponent* opener = WheelMenu->PopupComponent();
    vcl::TMenuItem& root = *WheelMenu->Items();
    root.Tag = opener ? opener->Tag : 0;
    analyser::TTestPlug* plug = PluginOf(opener);
    if (!plug) return;
    plugsdk::AddHostMenuEntries(*plug, root, int32_t(root.Tag), 2,
                                vcl::TNotifyEvent::Of<&TSynthResModule::EditEventsMenuClick>(this));
}

void TSynthResModule::EditEventsMenuClick(vcl::TObject* Sender) {
    vcl::TComponent* opener = WheelMenu->PopupComponent();
    auto* item = dynamic_cast<vcl::TMenuItem*>(Sender);
    analyser::TTestPlug* plug = PluginOf(opener);
    if (!plug || !item) return;
    // A non-null plug implies a non-null opener, so its Tag can be read here without another test.
    plug->HostDispatch(plugsdk::dmRunMenuEntry, opener->Tag, item->Tag);
}

void TSynthResModule::ResetMenuClick(vcl::TObject*) {
    vcl::TComponent* opener = WheelMenu->PopupComponent();
    if (auto* button = dynamic_cast<controls::TQuickBtn*>(opener)) {
        // A button that is already up gets no click, so its handler does not run.
        if (!button->Down()) return;
        button->SetDown(false);
        button->Click();
    } else if (auto* selector = dynamic_cast<controls::TCustomSelector*>(opener)) {
        selector->ResetToDefault();
    }
}

TSynthResModule* SynthResModule() { return Module; }

TSynthResModule* EnsureSynthResModule() {
    // Module is assigned only once the constructor has returned; after the destructor clears it,
    // the next call builds a new module.
    if (!Module) Module = new TSynthResModule(vcl::Application);
    return Module;
}

}  // namespace editor
