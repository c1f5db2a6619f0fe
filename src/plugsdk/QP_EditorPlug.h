#pragma once
// TEditorQueltPlug: the base of plugins with a window editor. It exchanges the start-up messages
// with the host, ties the toolkit's application object to the host (main window, application
// window, idle pass, hints), keeps the sample-rate holder and the host's path manager, tracks which
// instances exist and which show their editor (TPlugHelper), runs each shown editor's idle work
// and the hint tracker from the shared animation timer, forwards hints to the host as UTF-8 and
// paints snapshots of the editor into the host's buffer.
// User-interface thread only, like the host messages and the animation ticks that drive it.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dsp/SoundProcs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "plugsdk/QP_PlugClass.h"

namespace plugsdk {

class TEditorQueltPlug;

// Process-wide: made by InitPlugHelper at library load, freed by FinalizePlugHelper at unload.
// Its methods are the application hooks and the hint tracker; the timer and the application
// call them on the user-interface thread.
struct TPlugHelper {
    intptr_t MainWindow = 0;                     // from message 46 of the newest instance
    std::vector<TEditorQueltPlug*> Instances;    // live instances, in creation order; not owned
    std::vector<TEditorQueltPlug*> OpenEditors;  // instances whose editor is shown, in showing order

    // On the animation timer while an editor is shown: unless a control holds the mouse capture,
    // the control under the pointer (disabled ones too) becomes the application's mouse control
    // and its hint the application's hint.
    void TrackHint();
    // The application's hint hook: the long part of its hint to the editor under the mouse control.
    void HintChanged(vcl::TObject* Sender);
    // The application's idle pass: message 59 with the first instance's tag.
    void ApplicationIdle(vcl::TObject* Sender, bool& Done);
    // The application's main-window hook: the host's main window.
    void GetMainWindow(vcl::TWindowHandle& Handle);
};
TPlugHelper* PlugHelper();  // nullptr outside InitPlugHelper .. FinalizePlugHelper
// Library load: the "." decimal separator, the helper, the application's idle handler.
void InitPlugHelper();
// Library unload: the application's hooks and window handle given back, the hint tracker and the
// idle work of editors still shown taken off the animation timer (a host that unloads the library
// without destroying its instances), the helper freed.
void FinalizePlugHelper();

// Whether the control under the mouse belongs to an instance's editor; the kit answers it.
using TContainsMouseControl = std::function<bool(const TEditorQueltPlug& Plug)>;
// The instance that shows a hint: the last one in OpenEditors whose editor contains the mouse
// control, else the first one; nullptr while no editor is shown.
TEditorQueltPlug* HintTarget(const TContainsMouseControl& Contains);
// Whether Control belongs to Plug's editor: owned by its editor form, or its window (or that of
// its nearest windowed parent) is the EditorWindow or a descendant of it.
bool EditorContains(const TEditorQueltPlug& Plug, const vcl::TControl* Control);
// The application's hint hook: the long part of Hint (after the first "|"; all of it without one)
// goes to HintTarget's ShowHintText. Nothing happens while no editor is shown.
void ForwardHint(std::u16string_view Hint, const TContainsMouseControl& Contains);

// Wraps the host's path-manager handle; nothing else is done with it.
struct TPathManagerWrapper {
    intptr_t Handle = 0;
};

struct TRegisteredSideIO {
    intptr_t Handle = 0;
};

// A list of side connections of one kind; nothing in this system adds entries.
struct TRegisteredSideIOList {
    TEditorQueltPlug* Owner = nullptr;  // not owned
    uint8_t Kind = 0;
    std::vector<TRegisteredSideIO> Entries;
    int32_t HostMessage() const { return Kind == 0 ? dmSideList0 : Kind == 1 ? dmSideList1 : -1; }
};

class TEditorQueltPlug : public TQueltPlug {
public:
    TEditorQueltPlug(intptr_t Tag, THostObject* Host);
    ~TEditorQueltPlug() override;

    // Takes the instance off the timer and the lists and frees the editor form, then the object.
    void DestroyPlugin() override;
    intptr_t HandleMessage(int32_t Id, intptr_t Index, intptr_t Value) override;
    int32_t HandleEvent(int32_t Kind, int32_t Value) override { return 0; }
    void HostIdle() override {}

    // Sends Text to the host's hint bar as zero-terminated UTF-8.
    virtual void ShowHintText(std::u16string_view Text);
    // Called on every tick of the shared animation timer while this instance's editor is shown.
    virtual void EditorIdle() {}
    // The window the editor shows in (the host-visible EditorWindow), 0 while there is none.
    intptr_t EditorWindow() const { return Object.EditorWindow; }

    vcl::TCustomForm* EditorForm = nullptr;  // owned: the derived plugin makes it, this base frees it

    std::unique_ptr<dsp::TAudioRenderer> Renderer;  // owned; sample-rate holder, made at 44100 Hz
    std::string HostText;                           // the host's answer to message 29
    TPathManagerWrapper PathManager;
    TRegisteredSideIOList SideConnections[2];

private:
    void Release();  // DestroyPlugin's work before the object goes; runs once
};

// The host's request of message 35. The plugin writes only Width and Height.
struct TSnapshotRequest {
    uint8_t* Pixels;  // 3 x MaxWidth x MaxHeight bytes at most are the host's
    int32_t MaxWidth;
    int32_t MaxHeight;
    int32_t HostReserved;
    int32_t Width;  // 0 on entry; the picture's width once answered
    int32_t Height;
};
static_assert(offsetof(TSnapshotRequest, MaxWidth) == 8);
static_assert(offsetof(TSnapshotRequest, Width) == 20);
static_assert(offsetof(TSnapshotRequest, Height) == 24);

// A parameter's entry as the host answers message 18: a zero-terminated UTF-8 caption, then flags.
struct THostMenuEntry {
    const char* Caption;
    int32_t Flags;  // bit 0 disabled, bit 1 checked
};

// Fills Menu with the host's entries for parameter ParamIndex: the separator at Keep - 1 (when
// there is one) is hidden, the items from Keep on are freed, then one item per entry follows
// (Tag = the entry's number, checked and enabled from its flags, clicks to OnClick). Captions that
// are not valid UTF-8 get U+FFFD for each bad sequence.
void AddHostMenuEntries(const TEditorQueltPlug& Plugin, vcl::TMenuItem& Menu, int32_t ParamIndex, int32_t Keep,
                        vcl::TNotifyEvent OnClick);

// The host's menu navigation (message 23, Command = its index, Value = its value) as a key for the
// kit's open popup menu: 1 when a kit menu is open and Command is one of the navigation commands
// (whether or not Value makes a key of it), 0 otherwise (QP_EditorMenu.cpp).
intptr_t HostMenuCommand(intptr_t Command, intptr_t Value);

}  // namespace plugsdk
