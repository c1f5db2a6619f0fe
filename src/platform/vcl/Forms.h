#pragma once
// Forms, data modules and the two process-wide objects of the toolkit: TApplication (the message
// loop with its idle pass, the mouse control with enter/leave, the hint and its hooks) and TScreen
// (the forms and data modules, cursors, monitors, pixels per inch). InitVcl makes Application and
// Screen (and the popup list of Menus.h), FinalizeVcl frees them; nothing is made by side effect.
// A form belongs to its Owner (or whoever made it); Screen lists it while it lives.
// User-interface thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/Controls.h"

namespace vcl {

class TCustomForm;
class TDataModule;

enum class TFormBorderStyle : uint8_t { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = TSet<TBorderIcon>;
enum TFormStyle : uint8_t { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TPosition : uint8_t {
    poDesigned,
    poDefault,
    poDefaultPosOnly,
    poDefaultSizeOnly,
    poScreenCenter,
    poDesktopCenter,
    poMainFormCenter,
    poOwnerFormCenter
};
enum TWindowState : uint8_t { wsNormal, wsMinimized, wsMaximized };
enum TCloseAction : uint8_t { caNone, caHide, caFree, caMinimize };
using TCloseEvent = TEvent<TObject*, TCloseAction&>;

// ---- forms ----

// A top-level window (or, with a Parent or ParentWindow, a child window: docked or embedded in a
// host's window). It starts hidden; Show makes its window. This platform draws no system frame:
// BorderStyle and BorderIcons are kept for the classes that draw their own, and the client area
// is the whole window unless a class answers the non-client size message itself.
class TCustomForm : public TWinControl {
public:
    explicit TCustomForm(TComponent* AOwner = nullptr);
    ~TCustomForm() override;

    // Runs OnCreate; a form built in code calls it at the end of its constructor (or its maker
    // right after), once the design values are in place.
    void DoCreate();
    void Show();
    void Hide() { SetVisible(false); }
    // OnClose decides: caHide (the default) hides, caFree releases, caMinimize minimises.
    void Close();
    // Frees the form from the message queue, after the handler that asked has returned.
    void Release();

    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle Value);
    TBorderIcons BorderIcons{biSystemMenu, biMinimize, biMaximize};
    TFormStyle FormStyle() const { return FFormStyle; }
    void SetFormStyle(TFormStyle Value);
    // Where a top-level form goes when it is first shown: centred on the primary monitor's work
    // area (poScreenCenter), the desktop (poDesktopCenter), the main form or the owner form (when
    // there is one shown; else like poScreenCenter); the other values keep the bounds given (this
    // platform picks no default places).
    TPosition Position = poDefaultPosOnly;
    TWindowState WindowState() const;
    void SetWindowState(TWindowState Value);
    // Kept as designed: forms built in code are made at the size asked for, so nothing scales
    // them by itself (the kit's forms turn it off and scale through ChangeScale).
    bool Scaled = true;
    int32_t PixelsPerInch = 96;  // the design's; ChangeScale updates it
    bool Active() const;
    TWinControl* ActiveControl = nullptr;  // not owned

    void ChangeScale(int32_t M, int32_t D) override;
    void SetParent(TWinControl* AParent) override;

    TNotifyEvent OnCreate, OnDestroy, OnShow, OnHide, OnActivate, OnDeactivate;
    TCloseEvent OnClose;

protected:
    void CreateParams(TCreateParams& Params) override;
    void WndProc(TMessage& Message) override;
    void CMVisibleChanged(TMessage& Message) override;
    virtual void DoShow() { OnShow(this); }
    virtual void DoHide() { OnHide(this); }
    virtual void Activate() { OnActivate(this); }
    virtual void Deactivate() { OnDeactivate(this); }

private:
    TFormBorderStyle FBorderStyle = TFormBorderStyle::bsSizeable;
    TFormStyle FFormStyle = fsNormal;
    TWindowState FWindowState = wsNormal;
    bool FCreated = false;
    bool FPlaced = false;  // Position applied (first show)
    void ApplyPosition();
};

class TForm : public TCustomForm {
public:
    using TCustomForm::TCustomForm;
};

// The form a control sits on (the top-most form of its parents), or none.
TCustomForm* GetParentForm(const TControl* Control);

// A non-visual container of components (menus, timers) shared by forms.
class TDataModule : public TComponent {
public:
    explicit TDataModule(TComponent* AOwner = nullptr);
    ~TDataModule() override;
    void DoCreate() { OnCreate(this); }
    TNotifyEvent OnCreate, OnDestroy;
};

// ---- application ----

using TIdleEvent = TEvent<TObject*, bool& /*Done*/>;
using TGetHandleEvent = TEvent<TWindowHandle& /*Handle*/>;
using TExceptionEvent = TEvent<TObject*, const std::exception&>;

class TApplication : public TComponent {
public:
    explicit TApplication(TComponent* AOwner = nullptr);
    ~TApplication() override;

    // The application window: the toolkit makes none of its own; the plugin base sets the host's.
    TWindowHandle Handle = 0;
    bool MainFormOnTaskBar = false;
    TCustomForm* MainForm = nullptr;  // not owned
    // The window the application reports as its main one: the main-window hook (when set) may
    // replace the main form's.
    TWindowHandle MainFormHandle();
    TGetHandleEvent OnGetMainFormHandle;

    // Hints. Setting a different hint fires OnHint (the hint hook); the same text fires nothing.
    // The platform draws no hint windows: a hint lives in this text and whoever listens to it.
    const std::string& Hint() const { return FHint; }
    void SetHint(const std::string& Value);
    TNotifyEvent OnHint;
    bool ShowHint = true;
    // The idle pass sets Hint to the long hint of the control under the pointer unless this is off.
    bool IdleHintTracking = true;
    // The control a hint was last shown for (DirectHint or the idle pass).
    TControl* HintControl() const { return FHintControl; }
    // Shows Msg as Sender's hint at once: Sender becomes the hint control, the hint is set to Msg
    // (OnHint fires when it differs), then the previous text is put back without an event, so the
    // next hint that differs from it fires again.
    void DirectHint(TControl* Sender, const std::string& Msg);

    // The deepest control under the pointer, as the last mouse message or idle pass found it.
    // Setting it (the hint tracker does) sends no enter or leave.
    TControl* MouseControl() const { return FMouseControl; }
    void SetMouseControl(TControl* Value) { FMouseControl = Value; }

    // The message loop. ProcessMessage takes one message (key messages are first offered to the
    // focused control as Cn... messages) and answers false when the queue was empty; a quit
    // message sets Terminated. HandleMessage runs one message or, with none, the idle pass and
    // then (unless the idle handler wants to run again) waits for the next. Run loops until
    // Terminated.
    bool ProcessMessage(platform::TMessage& Msg);
    void ProcessMessages();
    void HandleMessage();
    void Run();
    void Terminate();
    bool Terminated() const { return FTerminated; }
    // The idle pass: tracks the mouse control (enter/leave), the hint, then OnIdle. Answers
    // OnIdle's Done: HandleMessage waits for the next message only when it is true.
    bool Idle();
    TIdleEvent OnIdle;

    // Exceptions that escape an event handler end that message only; they land here.
    void HandleException(TObject* Sender, const std::exception& E);
    TExceptionEvent OnException;
    std::string LastExceptionMessage;

    // Toolkit internals: a mouse message reached Control; a control is going.
    void MouseMessageFor(TControl* Control);
    void ControlDestroying(TControl* Control);

private:
    void UpdateMouseControl(TControl* Control);
    std::string FHint;
    TControl* FHintControl = nullptr;   // not owned; cleared when it goes
    TControl* FMouseControl = nullptr;  // not owned; cleared when it goes
    bool FTerminated = false;
};

// ---- screen ----

class TMonitor {
public:
    int32_t MonitorNum = 0;
    bool Primary = false;
    TRect BoundsRect;
    TRect WorkareaRect;
    int32_t PixelsPerInch = 96;
    int32_t Left() const { return BoundsRect.Left; }
    int32_t Top() const { return BoundsRect.Top; }
    int32_t Width() const { return BoundsRect.Right - BoundsRect.Left; }
    int32_t Height() const { return BoundsRect.Bottom - BoundsRect.Top; }
};

class TScreen : public TComponent {
public:
    explicit TScreen(TComponent* AOwner = nullptr);
    ~TScreen() override;

    int32_t FormCount() const { return int32_t(FForms.size()); }
    TCustomForm* Forms(int32_t Index) const { return FForms.at(size_t(Index)); }
    int32_t CustomFormCount() const { return FormCount(); }
    TCustomForm* CustomForms(int32_t Index) const { return Forms(Index); }
    int32_t DataModuleCount() const { return int32_t(FDataModules.size()); }
    TDataModule* DataModules(int32_t Index) const { return FDataModules.at(size_t(Index)); }
    // The form of the active window, or none.
    TCustomForm* ActiveForm() const;
    TCustomForm* ActiveCustomForm() const { return ActiveForm(); }
    TWinControl* ActiveControl() const { return FindControl(platform::GetFocus()); }

    // The cursor list: the platform's shapes in the standard slots, the kit's own from 200 on.
    // Setting a slot frees the shape it replaces (unless it is a system shape); setting a
    // standard slot to none brings the platform's shape back.
    platform::TCursorHandle Cursors(int32_t Index) const;
    void SetCursors(int32_t Index, platform::TCursorHandle Handle);
    // A cursor for every control while it is not crDefault; shown at once.
    TCursor Cursor() const { return FCursor; }
    void SetCursor(TCursor Value);

    // Monitors, read from the window system when asked.
    int32_t MonitorCount() const;
    TMonitor Monitors(int32_t Index) const;
    TMonitor MonitorFromPoint(TPoint P) const;
    TMonitor MonitorFromWindow(TWindowHandle Window) const;
    TMonitor MonitorFromRect(const TRect& R) const;
    TRect DesktopRect() const;
    TRect WorkAreaRect() const;  // the primary monitor's
    int32_t Width() const;
    int32_t Height() const;
    int32_t PixelsPerInch() const;

    // Toolkit internals.
    void AddForm(TCustomForm* Form);
    void RemoveForm(TCustomForm* Form);
    void AddDataModule(TDataModule* Module);
    void RemoveDataModule(TDataModule* Module);

private:
    std::vector<TCustomForm*> FForms;                     // not owned
    std::vector<TDataModule*> FDataModules;               // not owned
    std::map<int32_t, platform::TCursorHandle> FCursors;  // replaced slots; shapes owned unless system
    TCursor FCursor = crDefault;
};

// The process's application and screen objects (nullptr outside InitVcl .. FinalizeVcl).
extern TApplication* Application;
extern TScreen* Screen;
void InitVcl();
void FinalizeVcl();

}  // namespace vcl
