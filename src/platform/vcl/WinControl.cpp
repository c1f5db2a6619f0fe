// TWinControl: its window (creation, the procedure that dispatches to the control, parenting,
// bounds read back from the window), the children and their layout (alignment, anchors), the
// routing of mouse messages to windowless children, painting of the children, keys and focus;
// TGraphicControl and TCustomControl; the lookup helpers.
#include <algorithm>
#include <unordered_map>

#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"

namespace vcl {

void CaptureLost(TWinControl* Holder);         // Controls.cpp
void ForgetCaptureControl(TControl* Control);  // Controls.cpp

namespace {

// The toolkit's windows, to find the control of a handle. A table rather than the window's user
// value: a foreign window may carry anything there.
std::unordered_map<TWindowHandle, TWinControl*>& WindowTable() {
    static std::unordered_map<TWindowHandle, TWinControl*> table;
    return table;
}

bool IsMouseMessage(uint32_t Msg) {
    return Msg >= platform::MsgMouseFirst && Msg <= platform::MsgMouseLast && Msg != platform::MsgMouseWheel &&
           Msg != platform::MsgMouseHWheel;
}

// Performs Msg on each child, windowless ones first, bottom to top, over a copy (a handler may
// add, remove or free children) until one answers nonzero; returns that answer, else 0.
intptr_t PerformOnChildren(const std::vector<TControl*>& Controls, const std::vector<TWinControl*>& WinControls,
                           uint32_t Msg, uintptr_t WParam = 0, intptr_t LParam = 0, bool StopAtAnswer = false) {
    std::vector<TControl*> all(Controls.begin(), Controls.end());
    all.insert(all.end(), WinControls.begin(), WinControls.end());
    std::vector<std::weak_ptr<void>> lives;
    for (TControl* c : all) lives.push_back(c->Life());
    for (size_t i = 0; i < all.size(); ++i) {
        if (lives[i].expired()) continue;
        const intptr_t r = all[i]->Perform(Msg, WParam, LParam);
        if (StopAtAnswer && r != 0) return r;
    }
    return 0;
}

}  // namespace

// Friend access for the window procedure thunk.
struct TWinControlRouting {
    static intptr_t Thunk(void* Data, const platform::TMessage& M) {
        return static_cast<TWinControl*>(Data)->MainWndProc(M);
    }
};

TWinControl* TWinControl::FromHandle(TWindowHandle Window) {
    auto& t = WindowTable();
    auto it = t.find(Window);
    return it == t.end() ? nullptr : it->second;
}

TWinControl* FindControl(TWindowHandle Window) {
    while (Window) {
        if (TWinControl* c = TWinControl::FromHandle(Window)) return c;
        Window = platform::GetParent(Window);
    }
    return nullptr;
}

TWinControl* FindVCLWindow(TPoint ScreenPos) {
    return FindControl(platform::WindowFromPoint(ScreenPos.X, ScreenPos.Y));
}

TControl* FindDragTarget(TPoint ScreenPos, bool AllowDisabled) {
    TWinControl* w = FindVCLWindow(ScreenPos);
    if (!w) return nullptr;
    TControl* c = w->ControlAtPos(w->ScreenToClient(ScreenPos), AllowDisabled);
    return c ? c : w;
}

// ---- creation and destruction ----

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() {
    Destroying();
    // The children stay (their owners free them) but lose this parent; their windows go first,
    // while this control's window still exists.
    for (TWinControl* c : FWinControls) c->DestroyHandle();
    for (TControl* c : FControls) c->FParent = nullptr;
    for (TWinControl* c : FWinControls) c->FParent = nullptr;
    FControls.clear();
    FWinControls.clear();
    if (FParent) FParent->RemoveControl(this);
    DestroyHandle();
}

void TWinControl::CreateParams(TCreateParams& Params) {
    Params.Text = Text();
    Params.ClassName = "TWinControl";
    Params.Style = platform::WsChild | platform::WsClipSiblings;
    if (ControlStyle.Contains(csAcceptsControls)) Params.Style |= platform::WsClipChildren;
    if (FTabStop) Params.Style |= platform::WsTabStop;
    if (Visible()) Params.Style |= platform::WsVisible;
    if (!Enabled()) Params.Style |= platform::WsDisabled;
    Params.ClassStyle = platform::CsDblClks;
    Params.X = FLeft;
    Params.Y = FTop;
    Params.Width = FWidth;
    Params.Height = FHeight;
    Params.Parent = FParent ? FParent->FHandle : FParentWindow;
}

void TWinControl::CreateHandle() {
    if (FHandle) return;
    if (FParent) FParent->HandleNeeded();
    if (FHandle) return;  // the parent made its children's windows
    CreateWnd();
    if (!FHandle) return;
    // Children's windows, bottom to top, so each goes on top of the ones before.
    for (TWinControl* c : std::vector<TWinControl*>(FWinControls)) c->CreateHandle();
}

void TWinControl::CreateWnd() {
    TCreateParams params;
    CreateParams(params);
    if ((params.Style & platform::WsChild) && !params.Parent)
        throw EInvalidOperation("Control '" + Name + "' has no parent window");
    params.Proc = {this, &TWinControlRouting::Thunk};
    ControlState += csCreating;
    TWindowHandle h = platform::CreateWindow(params);
    ControlState -= csCreating;
    if (!h) {
        // Refused: forget the handle the creation messages brought.
        if (FHandle) WindowTable().erase(FHandle);
        FHandle = 0;
        throw EInvalidOperation("Error creating window of control '" + Name + "'");
    }
    FHandle = h;
    WindowTable()[h] = this;
    if (params.ClassCursor) platform::SetWindowCursor(h, platform::LoadSystemCursor(platform::IdcArrow));
    // Keep the window's z-order that of the children list: below the next sibling that has one.
    if (FParent) {
        auto& sib = FParent->FWinControls;
        auto it = std::find(sib.begin(), sib.end(), this);
        for (auto above = it == sib.end() ? sib.end() : it + 1; above != sib.end(); ++above)
            if ((*above)->FHandle) {
                platform::SetWindowPos(h, (*above)->FHandle, 0, 0, 0, 0,
                                       platform::SwpNoMove | platform::SwpNoSize | platform::SwpNoActivate);
                break;
            }
    }
    ReadWindowBounds();
}

void TWinControl::HandleNeeded() {
    if (!FHandle) CreateHandle();
}

TWindowHandle TWinControl::Handle() {
    HandleNeeded();
    return FHandle;
}

void TWinControl::DestroyWnd() { platform::DestroyWindow(FHandle); }

void TWinControl::DestroyHandle() {
    if (!FHandle) return;
    for (TWinControl* c : FWinControls) c->DestroyHandle();
    ControlState += csDestroyingHandle;
    CaptureLost(this);
    TWindowHandle h = FHandle;
    DestroyWnd();
    WindowTable().erase(h);
    FHandle = 0;
    ControlState -= csDestroyingHandle;
}

void TWinControl::RecreateWnd() {
    if (!FHandle) return;
    ControlState += csRecreating;
    DestroyHandle();
    CreateHandle();
    ControlState -= csRecreating;
}

void TWinControl::SetParentWindow(TWindowHandle Value) {
    if (FParent || Value == FParentWindow) return;
    if (FHandle && FParentWindow && Value) {
        FParentWindow = Value;
        platform::SetParent(FHandle, Value);
        ApplyWindowBounds();
        return;
    }
    DestroyHandle();
    FParentWindow = Value;
    if (Value && Visible()) HandleNeeded();
}

void TWinControl::SetParent(TWinControl* AParent) {
    if (AParent == FParent) return;
    TControl::SetParent(AParent);
    if (!FHandle) {
        if (FParent && FParent->FHandle) CreateHandle();
        return;
    }
    if (FParent && FParent->FHandle) {
        platform::SetParent(FHandle, FParent->FHandle);
        ApplyWindowBounds();
    } else if (!FParent && FParentWindow) {
        platform::SetParent(FHandle, FParentWindow);
    } else {
        DestroyHandle();
    }
}

// ---- the window procedure ----

intptr_t TWinControl::MainWndProc(const platform::TMessage& M) {
    TMessage m{M.Msg, M.WParam, M.LParam, 0};
    // The window's last messages arrive while the control takes it down: they get the default.
    if (ControlState.Contains(csDestroyingHandle) || ComponentState().Contains(csDestroying)) {
        if (M.Msg == platform::MsgNcCreate) return 1;
        return FDefWndProc ? platform::CallWindowProc(FDefWndProc, M) : platform::DefWindowProc(M);
    }
    if (!FHandle && M.Window) {
        FHandle = M.Window;  // messages of CreateWindow come before it returns the handle
        WindowTable()[M.Window] = this;
    }
    try {
        WndProc(m);
    } catch (const std::exception& e) {
        if (Application) Application->HandleException(this, e);
    }
    TControlCanvas::FreeDeviceContexts();
    return m.Result;
}

void TWinControl::WndProc(TMessage& Message) {
    using namespace platform;
    if (IsMouseMessage(Message.Msg)) {
        auto life = Life();
        if (RouteMouse(Message)) {
            // As for the window's own: unanswered, the window's default handling follows (the
            // context-menu request after a right-button release among it) unless the child's
            // handler took this control down with it.
            if (!life.expired() && Message.Result == 0 && FHandle) DefaultHandler(Message);
            return;
        }
        if (life.expired()) return;
    }
    if (Message.Msg == MsgContextMenu) FContextMenuSent = true;  // whoever handles it below
    switch (Message.Msg) {
    case MsgPaint: return WMPaint(Message);
    case MsgEraseBkgnd: return WMEraseBkgnd(Message);
    case MsgNcHitTest: return WMNCHitTest(Message);
    case MsgSetCursor: return WMSetCursor(Message);
    case MsgWindowPosChanged: return WMWindowPosChanged(Message);
    case MsgSize: return WMSize(Message);
    case MsgKeyDown: return WMKeyDown(Message);
    case MsgKeyUp: return WMKeyUp(Message);
    case MsgChar: return WMChar(Message);
    case MsgSysKeyDown: return WMSysKeyDown(Message);
    case MsgSysKeyUp: return WMSysKeyUp(Message);
    case MsgSysChar: return WMSysChar(Message);
    case MsgSetFocus: return WMSetFocus(Message);
    case MsgKillFocus: return WMKillFocus(Message);
    case MsgCaptureChanged: return WMCaptureChanged(Message);
    case MsgMouseLeave: return WMMouseLeave(Message);
    case MsgMouseActivate: return WMMouseActivate(Message);
    case MsgDestroy: return WMDestroy(Message);
    case MsgNcDestroy: return WMNCDestroy(Message);
    case CnKeyDown:
    case CnSysKeyDown: return CNKeyDown(Message);
    case CnKeyUp:
    case CnSysKeyUp: return CNKeyUp(Message);
    case CnChar: return CNChar(Message);
    case CmControlChange: return CMControlChange(Message);
    default: break;
    }
    TControl::WndProc(Message);
}

void TWinControl::DefaultHandler(TMessage& Message) {
    if (!FHandle || Message.Msg >= CmBase) return;
    TWindowHandle h = FHandle;
    platform::TMessage m{h, Message.Msg, Message.WParam, Message.LParam};
    bool release = Message.Msg == platform::MsgRButtonUp;
    bool key = (Message.Msg == platform::MsgKeyUp && Message.WParam == platform::VkApps) ||
               (Message.Msg == platform::MsgSysKeyDown && Message.WParam == platform::VkF10 &&
                platform::GetKeyState(platform::VkShift) < 0);
    if (release || key) FContextMenuSent = false;
    auto life = Life();
    Message.Result = FDefWndProc ? platform::CallWindowProc(FDefWndProc, m) : platform::DefWindowProc(m);
    // A right-button release asks for the context menu at the pointer, and so do the menu key
    // and Shift+F10 at (-1, -1), as the platform's default handling does on the original system
    // (done here when the window system's did not).
    if (release && !life.expired() && !FContextMenuSent && platform::IsWindow(h)) {
        platform::TIntPoint p = platform::ClientToScreen(h, {Message.Pos().X, Message.Pos().Y});
        platform::SendMessage(h, platform::MsgContextMenu, h, platform::MakePointParam(p.X, p.Y));
    }
    if (key && !life.expired() && !FContextMenuSent && platform::IsWindow(h))
        platform::SendMessage(h, platform::MsgContextMenu, h, platform::MakePointParam(-1, -1));
}

// Mouse messages of this window go to the windowless child that holds the capture or, without a
// capture, to the top-most enabled windowless child under the point (its hit test answering), in
// the child's coordinates. True when a child took the message.
bool TWinControl::RouteMouse(TMessage& Message) {
    TPoint p = Message.Pos();
    if (Message.Msg == platform::MsgMouseMove) {
        // Ask for the leave notice each time: the pointer may have come from a child window.
        platform::TrackMouseLeave(FHandle);
        if (Application) {
            // Enter and leave follow the control under the pointer, disabled ones included; under
            // a capture the pointer may be over another window altogether.
            bool inside = PtInRect(ClientRect(), p);
            TControl* under = inside ? ControlAtPos(p, true) : FindDragTarget(ClientToScreen(p), true);
            if (!under && inside) under = this;
            auto life = Life();
            Application->MouseMessageFor(under);
            if (life.expired()) return true;
        }
    }
    TControl* target = nullptr;
    TControl* cap = GetCaptureControl();
    if (cap && platform::GetCapture() == FHandle) {
        if (cap != this && cap->Parent() == this) target = cap;
    } else {
        target = ControlAtPos(p, false);
    }
    if (!target) return false;
    TMessage m = Message;
    m.LParam = platform::MakePointParam(p.X - target->Left(), p.Y - target->Top());
    target->WndProc(m);
    Message.Result = m.Result;
    return true;
}

TControl* TWinControl::ControlAtPos(TPoint P, bool AllowDisabled, bool AllowWinControls) const {
    auto hit = [&](TControl* c) {
        if (!c->Visible() || (!AllowDisabled && !c->Enabled())) return false;
        TRect b = c->BoundsRect();
        if (!PtInRect(b, P)) return false;
        return c->Perform(CmHitTest, 0, platform::MakePointParam(P.X - b.Left, P.Y - b.Top)) != 0;
    };
    if (AllowWinControls)
        for (auto it = FWinControls.rbegin(); it != FWinControls.rend(); ++it)
            if (hit(*it)) return *it;
    for (auto it = FControls.rbegin(); it != FControls.rend(); ++it)
        if (hit(*it)) return *it;
    return nullptr;
}

void TWinControl::WMMouseLeave(TMessage& Message) {
    // Where the pointer went: another of our controls takes over the enter/leave there.
    if (!Application) return;
    platform::TIntPoint p = platform::GetCursorPos();
    TControl* now = FindDragTarget({p.X, p.Y}, true);
    Application->MouseMessageFor(now);
}

void TWinControl::WMCaptureChanged(TMessage& Message) { CaptureLost(this); }

// Asked only for the window under the pointer itself (the window system asks the parents when it
// answers by default): the control under the pointer answers, else the default does.
void TWinControl::WMMouseActivate(TMessage& Message) {
    using namespace platform;
    const int32_t hit = int16_t(uint16_t(Message.LParam & 0xFFFF));
    const uint32_t msg = uint32_t(uintptr_t(Message.LParam) >> 16) & 0xFFFF;
    TMouseButton button = msg == MsgRButtonDown || msg == MsgNcRButtonDown   ? mbRight
                          : msg == MsgMButtonDown || msg == MsgNcMButtonDown ? mbMiddle
                                                                             : mbLeft;
    TIntPoint sp = GetCursorPos();
    TPoint p = ScreenToClient({sp.X, sp.Y});
    TControl* c = ControlAtPos(p, false);
    auto life = Life();
    TMouseActivate r = c ? c->MouseActivate(button, GetShiftState(), p.X - c->Left(), p.Y - c->Top(), hit)
                         : MouseActivate(button, GetShiftState(), p.X, p.Y, hit);
    if (life.expired()) return;
    if (r == maDefault) return DefaultHandler(Message);
    Message.Result = intptr_t(r);
}

void TWinControl::WMDestroy(TMessage& Message) { DefaultHandler(Message); }

void TWinControl::WMNCDestroy(TMessage& Message) {
    // The window went without the control asking (its parent window was destroyed).
    DefaultHandler(Message);
    WindowTable().erase(FHandle);
    FHandle = 0;
}

void TWinControl::WMNCHitTest(TMessage& Message) { DefaultHandler(Message); }

void TWinControl::WMSetCursor(TMessage& Message) {
    intptr_t hit = int16_t(uint16_t(Message.LParam & 0xFFFF));
    if (TWindowHandle(Message.WParam) == FHandle && hit == platform::HtClient && Screen) {
        TCursor cursor = Screen->Cursor();
        if (cursor == crDefault) {
            platform::TIntPoint sp = platform::GetCursorPos();
            TControl* c = ControlAtPos(ScreenToClient({sp.X, sp.Y}), false);
            if (c) cursor = c->Cursor();
            if (cursor == crDefault) cursor = Cursor();
        }
        if (cursor != crDefault) {
            platform::SetCursor(Screen->Cursors(cursor));
            Message.Result = 1;
            return;
        }
    }
    DefaultHandler(Message);
}

void TWinControl::WMContextMenu(TMessage& Message) {
    if (Message.Result != 0) return;
    TPoint sp{platform::PointParamX(Message.LParam), platform::PointParamY(Message.LParam)};
    auto life = Life();
    if (!(sp.X == -1 && sp.Y == -1))
        if (TControl* c = ControlAtPos(ScreenToClient(sp), false)) {
            Message.Result = c->Perform(platform::MsgContextMenu, Message.WParam, Message.LParam);
            if (Message.Result != 0 || life.expired()) return;
        }
    TControl::WMContextMenu(Message);
}

// The window system passes an unanswered wheel message on to the parent window; within this
// window it goes to the windowless child under the pointer first, then to this control.
void TWinControl::WMMouseWheel(TMessage& Message) {
    TPoint sp{platform::PointParamX(Message.LParam), platform::PointParamY(Message.LParam)};
    TShiftState shift = KeysToShiftState(Message.WParam & 0xFFFF);
    int32_t delta = platform::WheelDeltaOf(Message.WParam);
    auto life = Life();
    if (TControl* c = ControlAtPos(ScreenToClient(sp), false))
        if (c->MouseWheelHandler(shift, delta, sp)) {
            Message.Result = 1;
            return;
        }
    if (life.expired()) return;
    if (MouseWheelHandler(shift, delta, sp)) {
        Message.Result = 1;
        return;
    }
    if (!life.expired()) DefaultHandler(Message);
}

// ---- children ----

TControl* TWinControl::Controls(int32_t Index) const {
    if (Index < 0 || Index >= ControlCount())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    size_t i = size_t(Index);
    return i < FControls.size() ? FControls[i] : FWinControls[i - FControls.size()];
}

bool TWinControl::ContainsControl(const TControl* AControl) const {
    for (const TControl* c = AControl; c; c = c->Parent())
        if (c == this) return true;
    return false;
}

void TWinControl::InsertControl(TControl* AControl) {
    if (!AControl || AControl->FParent == this) return;
    if (auto* w = dynamic_cast<TWinControl*>(AControl)) {
        if (w->ContainsControl(this)) throw EInvalidOperation("A control cannot be its own ancestor's child");
        FWinControls.push_back(w);
    } else {
        FControls.push_back(AControl);
    }
    AControl->FParent = this;
    auto life = AControl->Life();
    AControl->Perform(CmParentColorChanged);
    AControl->Perform(CmParentFontChanged);
    AControl->Perform(CmParentShowHintChanged);
    if (life.expired()) return;
    AControl->UpdateAnchorRules();
    if (!dynamic_cast<TWinControl*>(AControl)) AControl->Invalidate();
    Perform(CmControlChange, uintptr_t(AControl), 1);
    if (!life.expired() && AControl->Align() != alNone) Realign();
}

void TWinControl::RemoveControl(TControl* AControl) {
    if (!AControl || AControl->FParent != this) return;
    Perform(CmControlChange, uintptr_t(AControl), 0);
    ForgetCaptureControl(AControl);
    bool aligned = AControl->Align() != alNone;
    if (auto* w = dynamic_cast<TWinControl*>(AControl))
        FWinControls.erase(std::remove(FWinControls.begin(), FWinControls.end(), w), FWinControls.end());
    else {
        AControl->InvalidateControl(AControl->Visible(), false);
        FControls.erase(std::remove(FControls.begin(), FControls.end(), AControl), FControls.end());
    }
    AControl->FParent = nullptr;
    if (aligned && !ComponentState().Contains(csDestroying)) Realign();
}

void TWinControl::NotifyControls(uint32_t Msg) { PerformOnChildren(FControls, FWinControls, Msg); }

// ---- bounds ----

void TWinControl::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
    AWidth = std::max(AWidth, 0);
    AHeight = std::max(AHeight, 0);
    if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
    if (FHandle && !platform::IsIconic(FHandle)) {
        // The window's position-changed message brings the new bounds back (WMWindowPosChanged).
        platform::SetWindowPos(FHandle, 0, ALeft, ATop, AWidth, AHeight,
                               platform::SwpNoZOrder | platform::SwpNoActivate);
        return;
    }
    bool sized = AWidth != FWidth || AHeight != FHeight;
    FLeft = ALeft;
    FTop = ATop;
    FWidth = AWidth;
    FHeight = AHeight;
    UpdateAnchorRules();
    auto life = Life();
    if (sized) Realign();
    if (life.expired()) return;
    RequestAlign();
    if (sized && !ComponentState().Contains(csLoading)) Resize();
}

void TWinControl::ApplyWindowBounds() {
    if (FHandle)
        platform::SetWindowPos(FHandle, 0, FLeft, FTop, FWidth, FHeight,
                               platform::SwpNoZOrder | platform::SwpNoActivate);
}

void TWinControl::ReadWindowBounds() {
    if (!FHandle) return;
    TRect b = platform::GetWindowBounds(FHandle);
    FLeft = b.Left;
    FTop = b.Top;
    FWidth = b.Right - b.Left;
    FHeight = b.Bottom - b.Top;
}

void TWinControl::WMWindowPosChanged(TMessage& Message) {
    int32_t oldW = FWidth, oldH = FHeight;
    ReadWindowBounds();
    UpdateAnchorRules();
    auto life = Life();
    DefaultHandler(Message);
    if (life.expired()) return;
    bool sized = FWidth != oldW || FHeight != oldH;
    if (sized) Realign();
    if (life.expired()) return;
    RequestAlign();
    if (sized && !life.expired() && !ComponentState().Contains(csLoading)) Resize();
}

void TWinControl::WMSize(TMessage& Message) { DefaultHandler(Message); }

TRect TWinControl::GetClientRect() const {
    if (FHandle) return platform::GetClientRect(FHandle);
    return {0, 0, FWidth, FHeight};
}

TPoint TWinControl::ClientOrigin() const {
    if (FHandle) {
        platform::TIntPoint p = platform::ClientToScreen(FHandle, {0, 0});
        return {p.X, p.Y};
    }
    return TControl::ClientOrigin();
}

bool TWinControl::Showing() const {
    if (!FHandle) return false;
    return platform::IsWindowVisible(FHandle);
}

// ---- alignment ----

void TWinControl::EnableAlign() {
    if (FAlignLevel > 0 && --FAlignLevel == 0 && FAlignPending) Realign();
}

void TWinControl::Realign() { AlignControl(nullptr); }

void TWinControl::SetPadding(const TMargins& Value) {
    if (Value == FPadding) return;
    FPadding = Value;
    Realign();
}

void TWinControl::AlignControl(TControl* AControl) {
    if (AlignDisabled() || FInAlign) {
        FAlignPending = true;
        return;
    }
    FAlignPending = false;
    TRect r = ClientRect();
    FInAlign = true;
    ControlState += csAligning;
    auto life = Life();
    AlignControls(AControl, r);
    if (life.expired()) return;
    ControlState -= csAligning;
    FInAlign = false;
    if (FAlignPending) {
        FAlignPending = false;
        AlignControl(nullptr);
    }
}

void TWinControl::AdjustClientRect(TRect& Rect) {
    Rect = {Rect.Left + FPadding.Left, Rect.Top + FPadding.Top, Rect.Right - FPadding.Right,
            Rect.Bottom - FPadding.Bottom};
}

// Aligned children take their edge of what is left, in the order top, bottom, left, right,
// client, custom; among children of one alignment the one nearer that edge goes first (the
// control that asked first on a tie). Then every unaligned child with anchors other than
// [left, top] follows the parent's size change since it was placed: both edges of an axis
// anchored stretch it, only the far edge moves it, neither keeps its centre proportional.
void TWinControl::AlignControls(TControl* AControl, TRect& Rect) {
    AdjustClientRect(Rect);
    std::vector<TControl*> all(FControls.begin(), FControls.end());
    all.insert(all.end(), FWinControls.begin(), FWinControls.end());
    auto key = [](TControl* c, TAlign a) {
        switch (a) {
        case alTop: return c->Top();
        case alBottom: return -(c->Top() + c->Height());
        case alLeft: return c->Left();
        case alRight: return -(c->Left() + c->Width());
        default: return 0;
        }
    };
    for (TAlign a : {alTop, alBottom, alLeft, alRight, alClient, alCustom}) {
        std::vector<TControl*> list;
        for (TControl* c : all)
            if (c->Align() == a && c->Visible()) list.push_back(c);
        std::stable_sort(list.begin(), list.end(), [&](TControl* x, TControl* y) {
            int kx = key(x, a), ky = key(y, a);
            if (kx != ky) return kx < ky;
            return x == AControl && y != AControl;
        });
        for (TControl* c : list) {
            int32_t w = Rect.Right - Rect.Left, h = Rect.Bottom - Rect.Top;
            switch (a) {
            case alTop:
                c->SetBoundsFromLayout(Rect.Left, Rect.Top, w, c->Height());
                Rect.Top += c->Height();
                break;
            case alBottom:
                c->SetBoundsFromLayout(Rect.Left, Rect.Bottom - c->Height(), w, c->Height());
                Rect.Bottom -= c->Height();
                break;
            case alLeft:
                c->SetBoundsFromLayout(Rect.Left, Rect.Top, c->Width(), h);
                Rect.Left += c->Width();
                break;
            case alRight:
                c->SetBoundsFromLayout(Rect.Right - c->Width(), Rect.Top, c->Width(), h);
                Rect.Right -= c->Width();
                break;
            case alClient: c->SetBoundsFromLayout(Rect.Left, Rect.Top, w, h); break;
            case alCustom: {
                int32_t l = c->Left(), t = c->Top(), cw = c->Width(), ch = c->Height();
                OnAlignPosition(this, c, l, t, cw, ch, Rect);
                c->SetBoundsFromLayout(l, t, cw, ch);
                break;
            }
            default: break;
            }
        }
    }
    TPoint size{ClientWidth(), ClientHeight()};
    for (TControl* c : all) {
        if (c->Align() != alNone) continue;
        TAnchors an = c->Anchors();
        TPoint orig = c->FOriginalParentSize;
        if (orig.X <= 0 || orig.Y <= 0) {
            // Placed before this control had a size: the first real size is the reference.
            c->UpdateAnchorRules();
            continue;
        }
        if (an == TAnchors{akLeft, akTop}) continue;
        TRect rule = c->FAnchorRules;
        int32_t l = rule.Left, t = rule.Top, w = rule.Right - rule.Left, h = rule.Bottom - rule.Top;
        if (an.Contains(akRight)) {
            if (an.Contains(akLeft)) w += size.X - orig.X;
            else l += size.X - orig.X;
        } else if (!an.Contains(akLeft)) {
            l = MulDiv(rule.Left + w / 2, size.X, orig.X) - w / 2;
        }
        if (an.Contains(akBottom)) {
            if (an.Contains(akTop)) h += size.Y - orig.Y;
            else t += size.Y - orig.Y;
        } else if (!an.Contains(akTop)) {
            t = MulDiv(rule.Top + h / 2, size.Y, orig.Y) - h / 2;
        }
        c->SetBoundsFromLayout(l, t, std::max(w, 0), std::max(h, 0));
    }
}

TRect TWinControl::GetContentExtent() {
    TRect r;
    bool any = false;
    for (int32_t i = 0; i < ControlCount(); ++i) {
        TControl* c = Controls(i);
        if (!c->Visible()) continue;
        TRect b = c->BoundsRect();
        r = any ? TRect{std::min(r.Left, b.Left), std::min(r.Top, b.Top), std::max(r.Right, b.Right),
                        std::max(r.Bottom, b.Bottom)}
                : b;
        any = true;
    }
    return r;
}

// ---- visibility, enabling, painting ----

void TWinControl::CMVisibleChanged(TMessage& Message) {
    if (!FHandle) {
        if (Visible() && ((FParent && FParent->FHandle) || (!FParent && FParentWindow))) CreateHandle();
        return;
    }
    platform::ShowWindow(FHandle, Visible() ? platform::SwShowNA : platform::SwHide);
}

void TWinControl::CMEnabledChanged(TMessage& Message) {
    if (FHandle) platform::EnableWindow(FHandle, Enabled());
    Invalidate();
}

void TWinControl::CMColorChanged(TMessage& Message) {
    Invalidate();
    NotifyControls(CmParentColorChanged);
}

void TWinControl::CMFontChanged(TMessage& Message) {
    Invalidate();
    NotifyControls(CmParentFontChanged);
}

void TWinControl::CMShowHintChanged(TMessage& Message) { NotifyControls(CmParentShowHintChanged); }

void TWinControl::InvalidateControl(bool IsVisible, bool IsOpaque) {
    if (FHandle) platform::InvalidateRect(FHandle, nullptr, !IsOpaque);
}

void TWinControl::Invalidate() {
    if (FHandle) platform::InvalidateRect(FHandle, nullptr, !ControlStyle.Contains(csOpaque));
}

void TWinControl::Update() {
    if (FHandle) platform::UpdateWindow(FHandle);
}

void TWinControl::SetZOrder(bool TopMost) {
    if (!FParent) {
        if (FHandle)
            platform::SetWindowPos(FHandle, TopMost ? platform::InsertTop : platform::InsertBottom, 0, 0, 0, 0,
                                   platform::SwpNoMove | platform::SwpNoSize | platform::SwpNoActivate);
        return;
    }
    SetZOrderPosition(TopMost ? int32_t(FParent->FWinControls.size()) - 1 : 0);
}

void TWinControl::SetZOrderPosition(int32_t Position) {
    if (!FParent) return;
    auto& list = FParent->FWinControls;
    auto it = std::find(list.begin(), list.end(), this);
    if (it == list.end()) return;
    Position = std::clamp(Position, 0, int32_t(list.size()) - 1);
    if (Position == int32_t(it - list.begin())) return;
    list.erase(it);
    list.insert(list.begin() + Position, this);
    if (!FHandle) return;
    // The window goes below the next sibling above it that has a window, else to the top.
    TWindowHandle after = platform::InsertTop;
    for (size_t i = size_t(Position) + 1; i < list.size(); ++i)
        if (list[i]->FHandle) {
            after = list[i]->FHandle;
            break;
        }
    platform::SetWindowPos(FHandle, after, 0, 0, 0, 0,
                           platform::SwpNoMove | platform::SwpNoSize | platform::SwpNoActivate);
}

void TWinControl::ChangeScale(int32_t M, int32_t D) {
    if (M == D || D == 0) return;
    DisableAlign();
    for (TControl* c : std::vector<TControl*>(FControls)) c->ChangeScale(M, D);
    for (TWinControl* c : std::vector<TWinControl*>(FWinControls)) c->ChangeScale(M, D);
    FPadding = {MulDiv(FPadding.Left, M, D), MulDiv(FPadding.Top, M, D), MulDiv(FPadding.Right, M, D),
                MulDiv(FPadding.Bottom, M, D)};
    TControl::ChangeScale(M, D);
    EnableAlign();
}

TColor TWinControl::GetBackColor() {
    if (Color() == clNone || Color() == clDefault) return TControl::GetBackColor();
    return ColorToRGB(Color());
}

// The background is the control's colour (none with clNone: the default handling then decides).
void TWinControl::WMEraseBkgnd(TMessage& Message) {
    auto* dc = reinterpret_cast<platform::TDCHandle>(Message.WParam);
    if (!dc || Color() == clNone) return DefaultHandler(Message);
    TRect box;
    if (platform::GetClipBox(dc, box) == platform::RegionError) return;
    platform::FillSolidRect(dc, box, ColorToWindowRGB(Color()));
    Message.Result = 1;
}

void TWinControl::WMPaint(TMessage& Message) {
    auto* dc = reinterpret_cast<platform::TDCHandle>(Message.WParam);
    if (dc) {
        PaintWindow(dc);
        PaintControls(dc, nullptr);
        return;
    }
    platform::TPaintStruct ps;
    TWindowHandle h = FHandle;
    platform::TDCHandle pdc = platform::BeginPaint(h, ps);
    if (pdc && !ComponentState().Contains(csDestroying)) {
        auto life = Life();
        // Opaque windowless children cover their part: the control's own picture leaves it out.
        platform::TRegion saved;
        bool hadClip = platform::GetClipRegion(pdc, saved);
        for (TControl* c : FControls)
            if (c->Visible() && c->ControlStyle.Contains(csOpaque)) platform::ExcludeClipRect(pdc, c->BoundsRect());
        TRect box;
        if (platform::GetClipBox(pdc, box) != platform::NullRegion) PaintWindow(pdc);
        if (!life.expired()) {
            platform::SelectClipRegion(pdc, hadClip ? &saved : nullptr);
            PaintControls(pdc, nullptr);
        }
    }
    // Also when the control went while painting: the context is given back either way.
    platform::EndPaint(h, ps);
}

// A plain windowed control has no picture of its own beyond its erased background; classes with
// a canvas paint here (this platform has no native controls to pass the context to).
void TWinControl::PaintWindow(platform::TDCHandle DC) {}

void TWinControl::PaintControls(platform::TDCHandle DC, TControl* First) {
    auto it = FControls.begin();
    if (First) {
        it = std::find(FControls.begin(), FControls.end(), First);
        if (it != FControls.end()) ++it;
    }
    std::vector<TControl*> list(it, FControls.end());
    std::vector<std::weak_ptr<void>> lives;
    for (TControl* c : list) lives.push_back(c->Life());
    auto self = Life();
    for (size_t i = 0; i < list.size() && !self.expired(); ++i) {
        TControl* c = list[i];
        if (lives[i].expired() || !c->Visible()) continue;
        TRect box;
        if (platform::GetClipBox(DC, box) == platform::NullRegion) return;
        if (IntersectRect(box, c->BoundsRect()).Empty()) continue;
        int32_t ox = 0, oy = 0;
        platform::GetDCOrigin(DC, ox, oy);
        platform::TRegion saved;
        bool hadClip = platform::GetClipRegion(DC, saved);
        platform::SetDCOrigin(DC, ox + c->Left(), oy + c->Top());
        platform::IntersectClipRect(DC, {0, 0, c->Width(), c->Height()});
        TRect cbox;
        if (platform::GetClipBox(DC, cbox) != platform::NullRegion) c->Perform(platform::MsgPaint, uintptr_t(DC), 0);
        platform::SetDCOrigin(DC, ox, oy);
        platform::SelectClipRegion(DC, hadClip ? &saved : nullptr);
    }
}

// ---- focus and keys ----

bool TWinControl::CanFocus() const {
    for (const TControl* c = this; c; c = c->Parent())
        if (!c->Visible() || !c->Enabled()) return false;
    return true;
}

bool TWinControl::Focused() const { return FHandle && platform::GetFocus() == FHandle; }

void TWinControl::SetFocus() {
    if (!CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
    platform::SetFocus(Handle());
}

void TWinControl::KeyDown(uint16_t& Key, TShiftState Shift) { OnKeyDown(this, Key, Shift); }

void TWinControl::KeyUp(uint16_t& Key, TShiftState Shift) { OnKeyUp(this, Key, Shift); }

void TWinControl::KeyPress(char16_t& Key) { OnKeyPress(this, Key); }

// A key handler that sets Key to 0 consumes the key; otherwise it goes on to the default handling.
void TWinControl::WMKeyDown(TMessage& Message) {
    uint16_t key = uint16_t(Message.WParam);
    auto life = Life();
    KeyDown(key, GetShiftState());
    if (life.expired() || key == 0) return;
    DefaultHandler(Message);
}

void TWinControl::WMKeyUp(TMessage& Message) {
    uint16_t key = uint16_t(Message.WParam);
    auto life = Life();
    KeyUp(key, GetShiftState());
    if (life.expired() || key == 0) return;
    DefaultHandler(Message);
}

void TWinControl::WMChar(TMessage& Message) {
    char16_t ch = char16_t(Message.WParam);
    auto life = Life();
    KeyPress(ch);
    if (life.expired() || ch == 0) return;
    TMessage typed = Message;
    typed.WParam = ch;
    if (DialogChar(typed) || life.expired()) return;
    DefaultHandler(Message);
}

// A character typed with Alt: an accelerator first, else the window's default handling.
void TWinControl::WMSysChar(TMessage& Message) {
    auto life = Life();
    if (DialogChar(Message) || life.expired()) return;
    DefaultHandler(Message);
}

// The outermost control of this window's tree (the form) offers the character to all it holds.
bool TWinControl::DialogChar(const TMessage& Message) {
    if (uint16_t(Message.WParam) == 0) return false;
    TWinControl* form = this;
    while (form->Parent()) form = form->Parent();
    return form->Perform(CmDialogChar, uint16_t(Message.WParam), Message.LParam) != 0;
}

void TWinControl::CMDialogChar(TMessage& Message) {
    Message.Result = PerformOnChildren(FControls, FWinControls, CmDialogChar, Message.WParam, Message.LParam, true);
}

// ---- TGraphicControl, TCustomControl ----

TGraphicControl::TGraphicControl(TComponent* AOwner) : TControl(AOwner) {
    auto canvas = std::make_unique<TControlCanvas>();
    canvas->SetControl(this);
    FCanvas = std::move(canvas);
}

void TGraphicControl::DefaultHandler(TMessage& Message) {
    if (Message.Msg == platform::MsgPaint) return WMPaint(Message);
    TControl::DefaultHandler(Message);
}

void TGraphicControl::WMPaint(TMessage& Message) {
    auto* dc = reinterpret_cast<platform::TDCHandle>(Message.WParam);
    if (!dc || ComponentState().Contains(csDestroying) || !FCanvas) return;
    FCanvas->SetHandle(dc);
    auto life = Life();
    Paint();
    if (!life.expired() && FCanvas) FCanvas->SetHandle(nullptr);
}

TCustomControl::TCustomControl(TComponent* AOwner) : TWinControl(AOwner) {
    auto canvas = std::make_unique<TControlCanvas>();
    canvas->SetControl(this);
    FCanvas = std::move(canvas);
}

void TCustomControl::PaintWindow(platform::TDCHandle DC) {
    if (!FCanvas) return;
    FCanvas->SetHandle(DC);
    auto life = Life();
    Paint();
    if (!life.expired() && FCanvas) FCanvas->SetHandle(nullptr);
}

}  // namespace vcl
