// Forms, data modules, the application object (message loop, idle pass, mouse control, hints) and
// the screen object (forms, cursors, monitors).
#include "platform/vcl/Forms.h"

#include <set>

#include "platform/Screen.h"
#include "platform/vcl/Menus.h"

namespace vcl {

// Holds the three global objects and the window behaviour of forms. Forms and data modules enter
// themselves in Screen's lists when built and leave them when destroyed. Run turns HandleMessage
// over and over: ProcessMessage takes one queued message and dispatches it, and an empty queue
// leads to Idle, which tracks the control under the pointer and then lets the loop wait. Event
// handlers may destroy the object that called them, so code that goes on after such a call takes a
// Life token first and tests it afterwards.
TApplication* Application = nullptr;
TScreen* Screen = nullptr;
TPopupList* PopupList = nullptr;

// Call this before building forms: a form made while Screen is null is not entered in its list.
// Each object is made only when its pointer is null, so a second call changes nothing.
void InitVcl() {
    if (!Application) Application = new TApplication();
    if (!Screen) Screen = new TScreen();
    if (!PopupList) PopupList = new TPopupList();
}

// Deletes in the reverse order of InitVcl. Each pointer is cleared after its delete, so a form
// destroyed later skips unregistering and InitVcl can build the set again.
void FinalizeVcl() {
    delete PopupList;
    PopupList = nullptr;
    delete Screen;
    Screen = nullptr;
    delete Application;
    Application = nullptr;
}

// ---- TCustomForm ----

TCustomForm::TCustomForm(TComponent* AOwner) : TWinControl(AOwner) {
    ControlStyle = {csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
    // Forms start hidden: Show makes the window.
    FVisible = false;
    SetColor(clBtnFace);
    SetBounds(0, 0, 320, 240);
    if (Screen) Screen->AddForm(this);
}

// OnDestroy fires only when DoCreate ran, and before DestroyComponents, so the handler can still
// reach the components the form owns. Screen drops its raw pointer before those components go.
TCustomForm::~TCustomForm() {
    Destroying();
    if (FCreated) OnDestroy(this);
    if (Screen) Screen->RemoveForm(this);
    if (Application && Application->MainForm == this) Application->MainForm = nullptr;
    DestroyComponents();
}

void TCustomForm::DoCreate() {
    // Set before the event, so a form whose OnCreate handler throws still gets its OnDestroy.
    FCreated = true;
    OnCreate(this);
}

void TCustomForm::CreateParams(TCreateParams& Params) {
    TWinControl::CreateParams(Params);
    Params.ClassName = "TForm";
    // WsVisible is cleared because CMVisibleChanged shows the window itself, after DoShow. WsChild
    // is cleared so that the branches below alone decide between child and popup.
    Params.Style &= ~(platform::WsChild | platform::WsVisible);
    Params.Style |= platform::WsClipChildren;
    if (Parent()) {
        Params.Style |= platform::WsChild;
    } else if (ParentWindow()) {
        Params.Style |= platform::WsChild;
        Params.Parent = ParentWindow();
    } else {
        Params.Style |= platform::WsPopup;
        Params.Parent = 0;
    }
    if (FFormStyle == fsStayOnTop) Params.ExStyle |= platform::WsExTopMost;
    if (FBorderStyle == TFormBorderStyle::bsToolWindow || FBorderStyle == TFormBorderStyle::bsSizeToolWin)
        Params.ExStyle |= platform::WsExToolWindow;
}

void TCustomForm::SetBorderStyle(TFormBorderStyle Value) {
    if (Value == FBorderStyle) return;
    FBorderStyle = Value;
    // CreateParams turns the border style into window style bits, so an existing window must be
    // made again to pick it up.
    RecreateWnd();
}

void TCustomForm::SetFormStyle(TFormStyle Value) {
    if (Value == FFormStyle) return;
    FFormStyle = Value;
    // Unlike the border style, this can change on a live window. Without a handle, CreateParams
    // applies the stored value later; a form with a parent has no topmost place to take.
    if (HandleAllocated() && !Parent())
        platform::SetWindowPos(WindowHandle(),
                               Value == fsStayOnTop ? platform::InsertTopMost : platform::InsertNoTopMost, 0, 0, 0, 0,
                               platform::SwpNoMove | platform::SwpNoSize | platform::SwpNoActivate);
}

// A live window is asked directly, because the user can minimize or maximize it without
// FWindowState being updated. The field holds the last state requested by code.
TWindowState TCustomForm::WindowState() const {
    if (!HandleAllocated()) return FWindowState;
    if (platform::IsIconic(FHandle)) return wsMinimized;
    if (platform::IsZoomed(FHandle)) return wsMaximized;
    return wsNormal;
}

void TCustomForm::SetWindowState(TWindowState Value) {
    FWindowState = Value;
    // For a hidden form the value is only stored, and CMVisibleChanged applies it at the next
    // show.
    if (!HandleAllocated() || !Visible()) return;
    platform::ShowWindow(FHandle, Value == wsMinimized   ? platform::SwShowMinimized
                                  : Value == wsMaximized ? platform::SwShowMaximized
                                                         : platform::SwRestore);
}

bool TCustomForm::Active() const { return HandleAllocated() && platform::GetActiveWindow() == FHandle; }

void TCustomForm::Show() {
    SetVisible(true);
    if (HandleAllocated() && !Parent() && !ParentWindow()) platform::SetActiveWindow(FHandle);
}

void TCustomForm::Close() {
    // Hiding is the default that OnClose may replace. An action without a case below leaves the
    // form as it is.
    TCloseAction action = caHide;
    auto life = Life();
    OnClose(this, action);
    if (life.expired()) return;
    switch (action) {
    case caHide: Hide(); break;
    case caMinimize: SetWindowState(wsMinimized); break;
    case caFree: Release(); break;
    default: break;
    }
}

// Posting instead of deleting lets the caller, often one of the form's own handlers, finish first.
// WndProc deletes the form when CmRelease arrives.
void TCustomForm::Release() { platform::PostMessage(Handle(), CmRelease, 0, 0); }

void TCustomForm::ApplyPosition() {
    // Set even when nothing is moved below, so placement happens at the first show only and later
    // shows keep the position the form has by then.
    FPlaced = true;
    if (Parent() || ParentWindow() || !Screen) return;
    TRect area;
    auto shownForm = [](TControl* C) -> TCustomForm* {
        auto* f = dynamic_cast<TCustomForm*>(C);
        return f && f->HandleAllocated() && f->Visible() ? f : nullptr;
    };
    TCustomForm* around = nullptr;
    switch (Position) {
    case poScreenCenter: area = Screen->WorkAreaRect(); break;
    case poDesktopCenter: area = Screen->DesktopRect(); break;
    case poMainFormCenter:
    case poOwnerFormCenter:
        around = shownForm(Position == poMainFormCenter ? (Application ? Application->MainForm : nullptr)
                                                        : dynamic_cast<TControl*>(Owner()));
        // The main form can be asked to centre on itself, and the other form may be hidden or have
        // no window; both cases fall back to the work area.
        area = around && around != this ? around->BoundsRect() : Screen->WorkAreaRect();
        break;
    default: return;
    }
    // A 320 by 240 form in an area of 0,0 to 1920,1080 lands at 800,420. A form wider than the
    // area gets a negative offset and overhangs both sides equally: width 2000 gives -40.
    SetBounds(area.Left + ((area.Right - area.Left) - Width()) / 2,
              area.Top + ((area.Bottom - area.Top) - Height()) / 2, Width(), Height());
}

// DoShow runs after the window exists but before it appears, so handlers can still arrange the
// form unseen. On hiding the order is reversed: the window goes first, then DoHide runs. Making
// the window and running the handlers may each destroy the form, hence the repeated life tests.
void TCustomForm::CMVisibleChanged(TMessage& Message) {
    auto life = Life();
    if (Visible()) {
        if (!FPlaced) ApplyPosition();
        HandleNeeded();
        if (!life.expired()) {
            DoShow();
            if (life.expired()) return;
            // Uses the stored request, so a state set while the form was hidden takes effect here.
            // Child forms are shown without being activated.
            int32_t cmd = FWindowState == wsMinimized   ? platform::SwShowMinimized
                          : FWindowState == wsMaximized ? platform::SwShowMaximized
                          : Parent() || ParentWindow()  ? platform::SwShowNA
                                                        : platform::SwShow;
            platform::ShowWindow(FHandle, cmd);
        }
    } else {
        if (HandleAllocated()) platform::ShowWindow(FHandle, platform::SwHide);
        if (!life.expired()) DoHide();
    }
}

void TCustomForm::WndProc(TMessage& Message) {
    switch (Message.Msg) {
    // The object is gone after this, so return at once and touch no member.
    case CmRelease: delete this; return;
    // Returning here keeps the message from the inherited handler; the outcome of Close alone
    // decides what becomes of the form.
    case platform::MsgClose: Close(); return;
    case platform::MsgActivate: {
        auto life = Life();
        // Only the low word holds the activation state. The high word can be nonzero for a
        // minimized window and would spoil the comparison.
        if ((Message.WParam & 0xFFFF) != platform::WaInactive) Activate();
        else Deactivate();
        if (life.expired()) return;
        break;
    }
    default: break;
    }
    TWinControl::WndProc(Message);
}

// A top-level form keeps its position and scales its client area; a docked or embedded one
// scales like any child.
void TCustomForm::ChangeScale(int32_t M, int32_t D) {
    if (M == D || D == 0) return;
    if (Parent()) return TWinControl::ChangeScale(M, D);
    // Taken before the inherited call changes the bounds. Scaling the client area from its old
    // size keeps the window frame out of the sum: at M 144 and D 96 a client area of 400 by 300
    // becomes 600 by 450, and 96 pixels per inch become 144.
    int32_t cw = ClientWidth(), ch = ClientHeight();
    int32_t left = Left(), top = Top();
    TWinControl::ChangeScale(M, D);
    SetBounds(left, top, Width(), Height());
    SetClientSize(MulDiv(cw, M, D), MulDiv(ch, M, D));
    PixelsPerInch = MulDiv(PixelsPerInch, M, D);
}

void TCustomForm::SetParent(TWinControl* AParent) {
    if (AParent == Parent()) return;
    // A window changes between top-level and child only when it is made again.
    bool had = HandleAllocated();
    if (had) DestroyHandle();
    TWinControl::SetParent(AParent);
    // Remakes the window only if there was one, the form is visible, the inherited call has not
    // made it already, and any new parent has a window to hold it. A hidden form gets its window
    // at the next show.
    if (had && Visible() && !HandleAllocated() && (!AParent || AParent->HandleAllocated())) HandleNeeded();
}

// The walk goes on to the top of the parent chain, so for a form docked in another the outermost
// form is returned. A form without a parent returns itself, and null returns null.
TCustomForm* GetParentForm(const TControl* Control) {
    TCustomForm* form = nullptr;
    for (const TControl* c = Control; c; c = c->Parent())
        if (auto* f = dynamic_cast<const TCustomForm*>(c)) form = const_cast<TCustomForm*>(f);
    return form;
}

// ---- TDataModule ----

TDataModule::TDataModule(TComponent* AOwner) : TComponent(AOwner) {
    if (Screen) Screen->AddDataModule(this);
}

// OnDestroy fires unconditionally here, while the owned components still exist.
TDataModule::~TDataModule() {
    Destroying();
    OnDestroy(this);
    if (Screen) Screen->RemoveDataModule(this);
    DestroyComponents();
}

// ---- TApplication ----

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {}

TApplication::~TApplication() { Destroying(); }

TWindowHandle TApplication::MainFormHandle() {
    TWindowHandle h = MainForm && MainForm->HandleAllocated() ? MainForm->WindowHandle() : 0;
    // Raised even when there is no main form window, in which case h starts as 0.
    OnGetMainFormHandle(h);
    return h;
}

void TApplication::SetHint(const std::string& Value) {
    if (Value == FHint) return;
    FHint = Value;
    OnHint(this);
}

// Shows Msg through OnHint without keeping it. With FHint "Open" and Msg "Save", the handler runs
// while FHint is "Save", then "Open" is put back without an event. Calling again with "Save"
// therefore raises OnHint again.
void TApplication::DirectHint(TControl* Sender, const std::string& Msg) {
    std::string remembered = FHint;
    FHintControl = Sender;
    SetHint(Msg);
    FHint = remembered;
}

// These are raw pointers; left in place, the next UpdateMouseControl would call Perform on a dead
// control.
void TApplication::ControlDestroying(TControl* Control) {
    if (FMouseControl == Control) FMouseControl = nullptr;
    if (FHintControl == Control) FHintControl = nullptr;
    if (MainForm == Control) MainForm = nullptr;
}

void TApplication::MouseMessageFor(TControl* Control) { UpdateMouseControl(Control); }

// Enter and leave follow the deepest control under the pointer. While a control holds the
// capture only it hears of it: leave when the pointer leaves it, enter when it comes back.
void TApplication::UpdateMouseControl(TControl* Control) {
    if (Control == FMouseControl) return;
    TControl* capture = GetCaptureControl();
    TControl* old = FMouseControl;
    // Stored before any message goes out, so a nested call from a leave handler compares against
    // the new control.
    FMouseControl = Control;
    auto life = Control ? Control->Life() : std::weak_ptr<void>();
    // With A holding the capture, moving from A to B sends A a leave and B nothing; moving back
    // sends A an enter and B no leave.
    if (old && (!capture || old == capture)) old->Perform(CmMouseLeave);
    // The leave handler may have destroyed Control or moved the mouse control elsewhere; in either
    // case the enter is dropped.
    if (Control && !life.expired() && FMouseControl == Control && (!capture || Control == capture))
        Control->Perform(CmMouseEnter);
}

bool TApplication::Idle() {
    // The pointer position is polled, so a control that moved or appeared under a still pointer is
    // noticed without a mouse message.
    platform::TIntPoint p = platform::GetCursorPos();
    TControl* c = FindDragTarget({p.X, p.Y}, true);
    UpdateMouseControl(c);
    if (IdleHintTracking) {
        // Read again from the field, because enter and leave handlers may have destroyed the
        // control found above; ControlDestroying clears the field but not this local.
        c = FMouseControl;
        if (c) FHintControl = c;
        SetHint(c ? GetLongHint(c->Hint()) : std::string());
    }
    // An OnIdle handler that leaves this false keeps HandleMessage from waiting, so idle passes
    // repeat while the queue is empty.
    bool done = true;
    OnIdle(this, done);
    return done;
}

// Returns true when a message was taken, the quit message included, and false only when the queue
// was empty.
bool TApplication::ProcessMessage(platform::TMessage& Msg) {
    if (!platform::PeekMessage(Msg, 0, 0, 0, true)) return false;
    if (Msg.Msg == platform::MsgQuit && Msg.Window == 0) {
        FTerminated = true;
        return true;
    }
    using namespace platform;
    if (Msg.Msg == MsgKeyDown || Msg.Msg == MsgKeyUp || Msg.Msg == MsgChar || Msg.Msg == MsgSysKeyDown ||
        Msg.Msg == MsgSysKeyUp) {
        // The focused control may take a key before its window sees it.
        if (TWinControl* c = FindControl(Msg.Window))
            if (c->Perform(CnBase + Msg.Msg, Msg.WParam, Msg.LParam) != 0) return true;
        TranslateMessage(Msg);
    }
    DispatchMessage(Msg);
    return true;
}

// Empties the queue without idle passes. A quit message taken here sets FTerminated, so the outer
// Run loop ends too.
void TApplication::ProcessMessages() {
    platform::TMessage m;
    while (!FTerminated && ProcessMessage(m)) {}
}

void TApplication::HandleMessage() {
    platform::TMessage m;
    if (ProcessMessage(m)) return;
    // The quit message may have been consumed by an idle handler that calls ProcessMessages;
    // waiting then could block with nothing left to come.
    if (Idle() && !FTerminated) platform::WaitMessage(-1);
}

void TApplication::Run() {
    FTerminated = false;
    while (!FTerminated) HandleMessage();
}

// FTerminated changes only when ProcessMessage takes the quit message, so code after this call
// still runs.
void TApplication::Terminate() { platform::PostQuitMessage(0); }

void TApplication::HandleException(TObject* Sender, const std::exception& E) {
    LastExceptionMessage = E.what();
    OnException(Sender, E);
}

// ---- TScreen ----

TScreen::TScreen(TComponent* AOwner) : TComponent(AOwner) {}

TScreen::~TScreen() {
    Destroying();
    // Several slots may hold the same handle; the set makes sure each is destroyed once.
    std::set<platform::TCursorHandle> shapes;
    for (auto& [slot, h] : FCursors) shapes.insert(h);
    for (platform::TCursorHandle h : shapes) platform::DestroyCursor(h);
}

void TScreen::AddForm(TCustomForm* Form) { FForms.push_back(Form); }

void TScreen::RemoveForm(TCustomForm* Form) {
    FForms.erase(std::remove(FForms.begin(), FForms.end(), Form), FForms.end());
}

void TScreen::AddDataModule(TDataModule* Module) { FDataModules.push_back(Module); }

void TScreen::RemoveDataModule(TDataModule* Module) {
    FDataModules.erase(std::remove(FDataModules.begin(), FDataModules.end(), Module), FDataModules.end());
}

TCustomForm* TScreen::ActiveForm() const {
    TWindowHandle a = platform::GetActiveWindow();
    for (TCustomForm* f : FForms)
        if (f->HandleAllocated() && f->WindowHandle() == a) return f;
    return nullptr;
}

// Slots filled by SetCursors come first, so a program can replace even the standard shapes. System
// shapes are loaded on request and not stored, which keeps them out of the destructor's clean-up.
platform::TCursorHandle TScreen::Cursors(int32_t Index) const {
    auto it = FCursors.find(Index);
    if (it != FCursors.end()) return it->second;
    using namespace platform;
    switch (Index) {
    case crNone: return nullptr;
    case crCross: return LoadSystemCursor(IdcCross);
    case crIBeam: return LoadSystemCursor(IdcIBeam);
    case crSizeNESW: return LoadSystemCursor(IdcSizeNESW);
    case crSizeNS:
    case crVSplit: return LoadSystemCursor(IdcSizeNS);
    case crSizeNWSE: return LoadSystemCursor(IdcSizeNWSE);
    case crSizeWE:
    case crHSplit: return LoadSystemCursor(IdcSizeWE);
    case crUpArrow: return LoadSystemCursor(IdcUpArrow);
    case crHourGlass:
    case crSQLWait: return LoadSystemCursor(IdcWait);
    case crNo:
    case crNoDrop: return LoadSystemCursor(IdcNo);
    case crAppStart: return LoadSystemCursor(IdcAppStarting);
    case crHelp: return LoadSystemCursor(IdcHelp);
    case crHandPoint: return LoadSystemCursor(IdcHand);
    case crSizeAll: return LoadSystemCursor(IdcSizeAll);
    default: return LoadSystemCursor(IdcArrow);  // crDefault, crArrow, crDrag, crMultiDrag, empty slots
    }
}

// The screen takes ownership of Handle and destroys it when its last slot is replaced or when the
// screen goes. A null Handle empties the slot, and Cursors falls back to the system shape.
void TScreen::SetCursors(int32_t Index, platform::TCursorHandle Handle) {
    auto it = FCursors.find(Index);
    if (it != FCursors.end()) {
        if (it->second == Handle) return;
        platform::TCursorHandle old = it->second;
        // Erased before the search so the slot does not count itself. If slots 5 and 6 share a
        // shape, replacing 5 keeps it and replacing 6 then destroys it.
        FCursors.erase(it);
        bool shared = Handle == old;
        for (auto& [slot, h] : FCursors) shared = shared || h == old;
        if (!shared) platform::DestroyCursor(old);  // refuses system shapes
    }
    if (Handle) FCursors[Index] = Handle;
}

void TScreen::SetCursor(TCursor Value) {
    if (Value == FCursor) return;
    FCursor = Value;
    if (Value != crDefault) {
        platform::SetCursor(Cursors(Value));
        return;
    }
    // Back to the controls' own cursors: the window under the pointer decides again.
    platform::TIntPoint p = platform::GetCursorPos();
    // A window holding the capture is asked first, wherever the pointer is. The message carries
    // the hit area in its low word and the mouse message in its high word, as for a real pointer
    // move.
    TWindowHandle w = platform::GetCapture() ? platform::GetCapture() : platform::WindowFromPoint(p.X, p.Y);
    if (w)
        platform::SendMessage(w, platform::MsgSetCursor, w,
                              platform::HtClient | (intptr_t(platform::MsgMouseMove) << 16));
    else platform::SetCursor(Cursors(crArrow));
}

// At least 1, so index 0 can always be asked for; Monitors fills it in when the platform has no
// data.
int32_t TScreen::MonitorCount() const { return std::max<int32_t>(platform::MonitorCount(), 1); }

TMonitor TScreen::Monitors(int32_t Index) const {
    TMonitor m;
    platform::TMonitorInfo info;
    if (!platform::GetMonitorInfo(Index, info)) {
        // When the platform knows no such monitor, the whole desktop stands in for it, and index 0
        // counts as primary.
        info.Bounds = DesktopRect();
        info.WorkArea = info.Bounds;
        info.Primary = Index == 0;
    }
    m.MonitorNum = Index;
    m.Primary = info.Primary;
    m.BoundsRect = info.Bounds;
    m.WorkareaRect = info.WorkArea;
    m.PixelsPerInch = PixelsPerInch();
    return m;
}

TMonitor TScreen::MonitorFromPoint(TPoint P) const {
    // A negative index, meaning no monitor was found, becomes monitor 0.
    return Monitors(std::max(0, platform::MonitorFromPoint({P.X, P.Y}, true)));
}

TMonitor TScreen::MonitorFromWindow(TWindowHandle Window) const {
    return Monitors(std::max(0, platform::MonitorFromWindow(Window)));
}

TMonitor TScreen::MonitorFromRect(const TRect& R) const {
    // The monitor with the most of R; the nearest to its centre when none holds any of it.
    int32_t best = -1;
    int64_t bestArea = 0;
    for (int32_t i = 0; i < MonitorCount(); ++i) {
        TRect x = IntersectRect(R, Monitors(i).BoundsRect);
        int64_t a = int64_t(x.Right - x.Left) * (x.Bottom - x.Top);
        // The strict comparison lets the lower index win a tie and keeps zero areas out, so an
        // empty R leaves best at -1 and goes by its centre. The area is 64-bit because 65536 by
        // 65536 would overflow 32 bits.
        if (a > bestArea) best = i, bestArea = a;
    }
    if (best >= 0) return Monitors(best);
    return MonitorFromPoint({(R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2});
}

TRect TScreen::DesktopRect() const {
    using namespace platform;
    // The origin is negative when a monitor lies left of or above the primary one: x of -1920 with
    // a width of 3840 gives a right edge of 1920.
    int32_t x = GetSystemMetrics(SmXVirtualScreen), y = GetSystemMetrics(SmYVirtualScreen);
    return {x, y, x + GetSystemMetrics(SmCxVirtualScreen), y + GetSystemMetrics(SmCyVirtualScreen)};
}

// Goes by index 0, not by the Primary flag; ApplyPosition centres forms in this area.
TRect TScreen::WorkAreaRect() const { return Monitors(0).WorkareaRect; }

int32_t TScreen::Width() const { return platform::GetSystemMetrics(platform::SmCxScreen); }

int32_t TScreen::Height() const { return platform::GetSystemMetrics(platform::SmCyScreen); }

int32_t TScreen::PixelsPerInch() const { return platform::ScreenPixelsPerInch(); }

}  // namespace vcl
