#pragma once
// TSynthResModule: the data module every analyser instance of the process shares. It holds the
// popup menu that the editor's wheels and mode selector open on a right click: "&Reset", a
// separator, then the host's own entries for the parameter. Made by the first instance (which also
// sets the analyser's level scale), owned by the application object, so it lives until the
// library's toolkit goes. User-interface thread only.
#include <cstdint>

#include "controls/QuickPopup.h"
#include "platform/vcl/Forms.h"

namespace editor {

// The colour the shared popup-menu colours are tinted with (a platform colour); the kit's popup
// menu takes its look from it.
inline constexpr uint32_t PopupTintColor = 0x6C675E;
// The tint last applied to the shared popup-menu colours (0 until the module is made).
extern uint32_t SharedPopupTint;
// The step that tints the shared popup-menu colours.
void TintSharedPopupColors(uint32_t Color);

class TSynthResModule : public vcl::TDataModule {
public:
    explicit TSynthResModule(vcl::TComponent* AOwner = nullptr);
    ~TSynthResModule() override;

    controls::TQuickPopupMenu* WheelMenu = nullptr;  // owned by the module
    controls::TQuickMenuItem* ResetMenu = nullptr;   // in WheelMenu's tree
    controls::TQuickMenuItem* Separator = nullptr;

    void SynthResModuleCreate(vcl::TObject* Sender);
    void WheelMenuPopup(vcl::TObject* Sender);
    void EditEventsMenuClick(vcl::TObject* Sender);
    void ResetMenuClick(vcl::TObject* Sender);
};

// The process's module: made on the first call (by the first analyser), nullptr before that and
// after the toolkit freed it.
TSynthResModule* SynthResModule();
TSynthResModule* EnsureSynthResModule();

}  // namespace editor
