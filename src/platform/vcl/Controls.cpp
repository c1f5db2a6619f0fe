// TControl: geometry, anchoring bookkeeping, inherited properties, the mouse and context-menu
// handlers with the platform's click rules, and the hint and capture helpers.
#include "platform/vcl/Controls.h"

#include <algorithm>
#include <cmath>

#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"

namespace vcl {

namespace {

// The windowless control that holds the capture through its parent's window (cleared when it
// goes or the capture moves elsewhere).
TControl* CaptureControl = nullptr;

}  // namespace

// ---- shift states ----

TShiftState KeysToShiftState(uintptr_t Keys) {
    TShiftState s;
    if (Keys & platform::MkShift) s += ssShift;
    if (Keys & platform::MkControl) s += ssCtrl;
    if (Keys & platform::MkLButton) s += ssLeft;
    if (Keys & platform::MkRButton) s += ssRight;
    if (Keys & platform::MkMButton) s += ssMiddle;
    // The key flags of a mouse message carry no bit for Alt, so it is read from the key state,
    // where a negative value means the key is down.
    if (platform::GetKeyState(platform::VkMenu) < 0) s += ssAlt;
    return s;
}

// Goes back from KeysToShiftState, but members without a key flag are dropped: a set of ssShift,
// ssAlt and ssLeft gives MkShift | MkLButton, and ssDouble or ssTouch leave no trace.
uintptr_t ShiftStateToKeys(TShiftState Shift) {
    uintptr_t k = 0;
    if (Shift.Contains(ssShift)) k |= platform::MkShift;
    if (Shift.Contains(ssCtrl)) k |= platform::MkControl;
    if (Shift.Contains(ssLeft)) k |= platform::MkLButton;
    if (Shift.Contains(ssRight)) k |= platform::MkRButton;
    if (Shift.Contains(ssMiddle)) k |= platform::MkMButton;
    return k;
}

TShiftState GetShiftState() {
    TShiftState s;
    if (platform::GetKeyState(platform::VkShift) < 0) s += ssShift;
    if (platform::GetKeyState(platform::VkControl) < 0) s += ssCtrl;
    if (platform::GetKeyState(platform::VkMenu) < 0) s += ssAlt;
    if (platform::GetKeyState(platform::VkLButton) < 0) s += ssLeft;
    if (platform::GetKeyState(platform::VkRButton) < 0) s += ssRight;
    if (platform::GetKeyState(platform::VkMButton) < 0) s += ssMiddle;
    return s;
}

// ---- hints ----

std::string GetShortHint(const std::string& Hint) {
    // The first bar splits: "Save|Saves the file" gives "Save", and "|Saves the file" gives an
    // empty short hint.
    size_t bar = Hint.find('|');
    return bar == std::string::npos ? Hint : Hint.substr(0, bar);
}

std::string GetLongHint(const std::string& Hint) {
    // Splits at the first bar as well, so later bars stay in the text: "Save|Saves|now" gives
    // "Saves|now", and "Save|" gives an empty string.
    size_t bar = Hint.find('|');
    return bar == std::string::npos ? Hint : Hint.substr(bar + 1);
}

// ---- capture ----

TControl* GetCaptureControl() {
    TWinControl* holder = FindControl(platform::GetCapture());
    // The remembered windowless control counts only while its parent's window has the system
    // capture. Otherwise the windowed holder is the answer, or null when the capture is with no
    // window of the toolkit.
    if (holder && CaptureControl && CaptureControl->Parent() == holder) return CaptureControl;
    return holder;
}

void SetCaptureControl(TControl* Control) {
    // Forgotten before anything else, so that each path below, including the release and a
    // windowed holder, leaves no earlier windowless control behind.
    CaptureControl = nullptr;
    if (!Control) {
        platform::ReleaseCapture();
        return;
    }
    auto* win = dynamic_cast<TWinControl*>(Control);
    if (!win) {
        if (!Control->Parent()) return;
        win = Control->Parent();
        TWindowHandle h = win->Handle();
        // When the capture passes between two windowless siblings, their parent's window already
        // has it, and just the remembered control changes.
        if (platform::GetCapture() != h) platform::SetCapture(h);
        CaptureControl = Control;  // after SetCapture: its capture-changed notice clears the old one
        return;
    }
    platform::SetCapture(win->Handle());
}

// Called when the system capture left the window of Holder.
void CaptureLost(TWinControl* Holder) {
    // The parent is compared because the notice may concern a window other than the one that now
    // carries the windowless control's capture.
    if (CaptureControl && CaptureControl->Parent() == Holder) CaptureControl = nullptr;
}

// Drops the pointer without releasing the system capture, which stays with the parent's window.
void ForgetCaptureControl(TControl* Control) {
    if (CaptureControl == Control) CaptureControl = nullptr;
}

// ---- TControlCanvas ----

namespace {

// Canvases holding a context they fetched themselves.
std::vector<TControlCanvas*>& CanvasesWithContext() {
    // The pointers are not owned. A canvas enters in CreateHandle and leaves in FreeHandle, which
    // its destructor also calls, so a freed canvas does not stay listed.
    static std::vector<TControlCanvas*> list;
    return list;
}

}  // namespace

void TControlCanvas::FreeDeviceContexts() {
    // FreeHandle erases from this same list, which would invalidate the iterators of a range loop;
    // taking the last entry until the list is empty avoids that.
    auto& list = CanvasesWithContext();
    while (!list.empty()) list.back()->FreeHandle();  // each takes itself off
}

TControlCanvas::~TControlCanvas() { FreeHandle(); }

void TControlCanvas::SetControl(TControl* AControl) {
    if (FControl == AControl) return;
    // The fetched context belongs to the old control's window and may carry its origin and clip,
    // so it must go back before the binding changes.
    FreeHandle();
    FControl = AControl;
}

void TControlCanvas::FreeHandle() {
    if (!FOwnDC) return;
    // A paint message may have put its own context in place of the fetched one; that handle is
    // left alone, and just the fetched context is released.
    if (Handle() == FOwnDC) SetHandle(nullptr);
    platform::ReleaseDC(FWindow, FOwnDC);
    FOwnDC = nullptr;
    FWindow = 0;
    auto& list = CanvasesWithContext();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void TControlCanvas::CreateHandle() {
    // The test of FOwnDC keeps a second fetch from overwriting a context that still has to be
    // given back. This and the failures below leave the canvas without a new handle.
    if (!FControl || FOwnDC) return;
    TWindowHandle w = FControl->SurfaceWindow();
    if (!w) return;
    platform::TDCHandle dc = platform::GetDC(w);
    if (!dc) return;
    if (!dynamic_cast<TWinControl*>(FControl)) {
        // A windowless control draws in its parent's client area, moved and cut to itself.
        platform::SetDCOrigin(dc, FControl->Left(), FControl->Top());
        // The origin has to move first, since this rectangle is in the control's own coordinates.
        // A control at (40, 10) sized 100 by 20 then draws its (0, 0) at the parent's (40, 10) and
        // is cut to 100 by 20 from there.
        platform::IntersectClipRect(dc, {0, 0, FControl->Width(), FControl->Height()});
    }
    FWindow = w;
    FOwnDC = dc;
    SetHandle(dc);
    // Listed so that FreeDeviceContexts can give the context back once the message is done.
    CanvasesWithContext().push_back(this);
}

// ---- TControl ----

TControl::TControl(TComponent* AOwner) : TComponent(AOwner), FFont(std::make_unique<TFont>()) {
    ControlStyle = {csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
    // Changes to the font arrive in FontChanged, which ends ParentFont unless the change comes
    // from AdoptParentFont.
    FFont->OnChange = TNotifyEvent::Of<&TControl::FontChanged>(this);
}

TControl::~TControl() {
    Destroying();
    // FLife is the sole strong owner, so the reset makes every weak pointer from Life() expire.
    // Handlers still on the call stack test that before they touch the control again.
    FLife.reset();
    if (Application) Application->ControlDestroying(this);
    // Compares the remembered pointer itself, so a windowless control that held the capture also
    // releases the system capture of its parent's window.
    if (CaptureControl == this) SetCaptureControl(nullptr);
    // Without this the menu would keep a pointer to a freed control and notify it later.
    if (FPopupMenu) FPopupMenu->RemoveFreeNotification(this);
    // The parent's child lists hold plain pointers, so the control must be taken out before its
    // memory goes.
    if (FParent) FParent->RemoveControl(this);
    FCanvas.reset();
}

void TControl::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
    AWidth = std::max(AWidth, 0);
    AHeight = std::max(AHeight, 0);
    // Compared after the clamp, so a width of -5 on a control already 0 wide counts as no change.
    // Unchanged bounds leave the anchor rules alone too.
    if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
    bool sized = AWidth != FWidth || AHeight != FHeight;
    // Must run before the fields change, because it marks the area the control is leaving. It
    // passes false for opaque so that the background there is erased; the Invalidate below marks
    // the new area.
    InvalidateControl(FVisible, false);
    FLeft = ALeft;
    FTop = ATop;
    FWidth = AWidth;
    FHeight = AHeight;
    // Any move through here counts as a placement by hand and becomes the new anchoring reference;
    // SetBoundsFromLayout undoes this for layout moves.
    UpdateAnchorRules();
    Invalidate();
    RequestAlign();
    // Comes last so that resize handlers see the final bounds and a finished layout request. A
    // plain move does not fire it, nor does a size set while loading.
    if (sized && !ComponentState().Contains(csLoading)) Resize();
}

void TControl::SetBoundsFromLayout(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
    // SetBounds overwrites both values through UpdateAnchorRules, so they are saved here. If each
    // layout step replaced them, rounding and clamped sizes would add up over repeated parent
    // resizes.
    TRect rules = FAnchorRules;
    TPoint parentSize = FOriginalParentSize;
    SetBounds(ALeft, ATop, AWidth, AHeight);
    // Layout moves keep the rules the control was placed by.
    FAnchorRules = rules;
    FOriginalParentSize = parentSize;
}

void TControl::UpdateAnchorRules() {
    // The bounds and the parent's client size form a pair and must be taken at the same moment, as
    // anchored distances are worked out from both. Without a parent the size is (0, 0).
    FAnchorRules = BoundsRect();
    FOriginalParentSize = FParent ? TPoint{FParent->ClientWidth(), FParent->ClientHeight()} : TPoint{};
}

void TControl::SetClientSize(int32_t W, int32_t H) {
    TRect c = ClientRect();
    // Keeps the difference between outer and client size. With a width of 110 and a client width
    // of 100, asking for 150 gives 110 - 100 + 150 = 160.
    SetBounds(FLeft, FTop, FWidth - (c.Right - c.Left) + W, FHeight - (c.Bottom - c.Top) + H);
}

TPoint TControl::ClientOrigin() const {
    if (!FParent) return {FLeft, FTop};
    // Climbs until a parent answers with its own override. With the parent's origin at (300, 200),
    // a control at (40, 10) gets (340, 210).
    TPoint p = FParent->ClientOrigin();
    return {p.X + FLeft, p.Y + FTop};
}

TPoint TControl::ClientToScreen(TPoint P) const {
    TPoint o = ClientOrigin();
    return {P.X + o.X, P.Y + o.Y};
}

TPoint TControl::ScreenToClient(TPoint P) const {
    TPoint o = ClientOrigin();
    return {P.X - o.X, P.Y - o.Y};
}

TPoint TControl::ClientToParent(TPoint P, const TWinControl* AParent) const {
    if (!AParent) AParent = FParent;
    const TControl* c = this;
    // Adds one offset per level. For a control at (5, 5) in a panel at (20, 30) on the form, the
    // point (1, 1) becomes (6, 6) in the panel and (26, 36) on the form.
    while (c && c != AParent) {
        P.X += c->FLeft;
        P.Y += c->FTop;
        c = c->FParent;
    }
    return P;
}

TPoint TControl::ParentToClient(TPoint P, const TWinControl* AParent) const {
    // Converts the control's own corner and subtracts it: for a control at (40, 10), the parent's
    // point (45, 12) becomes (5, 2).
    TPoint o = ClientToParent({0, 0}, AParent);
    return {P.X - o.X, P.Y - o.Y};
}

void TControl::SetParent(TWinControl* AParent) {
    if (AParent == FParent) return;
    // Both checks come before the removal, so a refused parent leaves the control where it was. A
    // cycle would keep upward walks such as IsEnabledInTree from ending.
    if (AParent == this) throw EInvalidOperation("A control cannot have itself as its parent");
    if (auto* w = dynamic_cast<TWinControl*>(this); w && AParent && w->ContainsControl(AParent))
        throw EInvalidOperation("A control cannot be its own ancestor's child");
    if (FParent) FParent->RemoveControl(this);
    if (AParent) AParent->InsertControl(this);
}

void TControl::SetAlign(TAlign Value) {
    if (Value == FAlign) return;
    TAlign old = FAlign;
    FAlign = Value;
    // While aligned, the control was moved by layout, which keeps the old rules. Its present
    // bounds must become the reference, or the next parent resize would anchor it from a stale
    // position.
    if (old != alNone && Value == alNone) UpdateAnchorRules();
    // Calls the parent directly because RequestAlign skips alNone, and the siblings need a new
    // layout when this control gives up its edge too.
    if (FParent) FParent->AlignControl(this);
}

void TControl::SetAnchors(TAnchors Value) {
    if (Value == FAnchors) return;
    FAnchors = Value;
    // The new anchors measure their distances from where the control is now, not from an earlier
    // placement.
    UpdateAnchorRules();
}

void TControl::SetMargins(const TMargins& Value) {
    if (Value == FMargins) return;
    FMargins = Value;
    RequestAlign();
}

// Only aligned controls ask for layout: anchored ones follow the parent's size changes, which
// the parent's own resize handles.
void TControl::RequestAlign() {
    if (FParent && FAlign != alNone) FParent->AlignControl(this);
}

void TControl::SetVisible(bool Value) {
    if (Value == FVisible) return;
    FVisible = Value;
    // Handlers of the notice may free the control, so its life is checked before the layout
    // request.
    auto life = Life();
    Perform(CmVisibleChanged, Value ? 1 : 0);
    if (!life.expired()) RequestAlign();
}

void TControl::CMVisibleChanged(TMessage& Message) {
    // Passes true for visible even when hiding: FVisible is already false by then, and Invalidate
    // would skip the area that has to be repainted. On hiding the opaque flag is false, so the
    // background is erased.
    InvalidateControl(true, FVisible && ControlStyle.Contains(csOpaque));
}

void TControl::SetEnabled(bool Value) {
    if (Value == FEnabled) return;
    FEnabled = Value;
    Perform(CmEnabledChanged);
}

bool TControl::IsEnabledInTree() const {
    for (const TControl* c = this; c; c = c->FParent)
        if (!c->FEnabled) return false;
    return true;
}

bool TControl::Showing() const { return FVisible && FParent && FParent->Showing(); }

void TControl::SetColor(TColor Value) {
    if (Value == FColor) return;
    FColor = Value;
    FParentColor = false;
    Perform(CmColorChanged);
}

void TControl::SetParentColor(bool Value) {
    if (Value == FParentColor) return;
    FParentColor = Value;
    // Following the parent takes effect at once through the message handler. Without a parent just
    // the flag is kept, and switching it off leaves the current colour.
    if (Value && FParent) Perform(CmParentColorChanged);
}

void TControl::CMParentColorChanged(TMessage& Message) {
    if (!FParentColor || !FParent) return;
    SetColor(FParent->Color());
    // SetColor treats its value as the control's own choice and clears the flag, so it is set
    // again here.
    FParentColor = true;
}

void TControl::FontChanged(TObject* Sender) {
    if (!FAdoptingFont) FParentFont = false;
    Perform(CmFontChanged);
}

void TControl::AdoptParentFont() {
    if (!FParent) return;
    // Tells FontChanged that the change comes from the parent; otherwise the copy would clear
    // FParentFont and the control would stop following.
    FAdoptingFont = true;
    FFont->Assign(&FParent->Font());
    FAdoptingFont = false;
}

void TControl::SetParentFont(bool Value) {
    if (Value == FParentFont) return;
    FParentFont = Value;
    if (Value && FParent) Perform(CmParentFontChanged);
}

void TControl::CMParentFontChanged(TMessage& Message) {
    if (FParentFont) AdoptParentFont();
}

void TControl::SetShowHint(bool Value) {
    // Cleared before the comparison, so setting the value the control already has still ends the
    // following of its parent.
    FParentShowHint = false;
    if (Value == FShowHint) return;
    FShowHint = Value;
    Perform(CmShowHintChanged);
}

void TControl::SetParentShowHint(bool Value) {
    if (Value == FParentShowHint) return;
    FParentShowHint = Value;
    if (Value && FParent) Perform(CmParentShowHintChanged);
}

void TControl::CMParentShowHintChanged(TMessage& Message) {
    if (!FParentShowHint || !FParent) return;
    SetShowHint(FParent->ShowHint());
    // Restored because SetShowHint has just cleared it.
    FParentShowHint = true;
}

void TControl::SetCursor(TCursor Value) {
    if (Value == FCursor) return;
    FCursor = Value;
    Perform(CmCursorChanged);
}

void TControl::CMCursorChanged(TMessage& Message) {
    // The shape changes at once when this control has the pointer: it holds the capture, or
    // nobody does and it is the control under the cursor.
    if (!Screen) return;
    platform::TIntPoint p = platform::GetCursorPos();
    bool mine =
        GetCaptureControl() == this || (platform::GetCapture() == 0 && FindDragTarget({p.X, p.Y}, true) == this);
    // A screen-wide cursor other than crDefault, such as crHourGlass, wins over the control's own.
    if (mine) platform::SetCursor(Screen->Cursors(Screen->Cursor() != crDefault ? Screen->Cursor() : FCursor));
}

void TControl::SetPopupMenu(TPopupMenu* Value) {
    if (Value == FPopupMenu) return;
    if (FPopupMenu) FPopupMenu->RemoveFreeNotification(this);
    FPopupMenu = Value;
    // Registers for the menu's removal notice, on which Notification clears the pointer. The old
    // menu was unregistered above, so it no longer reports here.
    if (Value) Value->FreeNotification(this);
}

void TControl::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FPopupMenu) FPopupMenu = nullptr;
}

void TControl::SetText(const std::string& Value) {
    if (Value == FText) return;
    FText = Value;
    Perform(CmTextChanged);
}

void TControl::Loaded() {
    TComponent::Loaded();
    // Takes the reference again now that loading is done, since values recorded on the way may
    // belong to a parent that did not yet have its loaded size.
    UpdateAnchorRules();
    RequestAlign();
}

// ---- painting ----

void TControl::InvalidateControl(bool IsVisible, bool IsOpaque) {
    // Without a parent window there is nothing to mark.
    if (!IsVisible || !FParent || !FParent->HandleAllocated()) return;
    TRect r = BoundsRect();
    // The rectangle is in the parent's client coordinates. The last argument asks for the
    // background to be erased, which an opaque control does not need because it covers it.
    platform::InvalidateRect(FParent->WindowHandle(), &r, !IsOpaque);
}

void TControl::Invalidate() { InvalidateControl(FVisible, ControlStyle.Contains(csOpaque)); }

void TControl::Update() {
    if (FParent) FParent->Update();
}

void TControl::Repaint() {
    Invalidate();
    Update();
}

void TControl::GetRect_Opacity(TRect& R) {
    // Both conditions are needed: at a paint alpha of 255 something behind still shows through, so
    // even a csOpaque control then reports an empty rectangle.
    R = ControlStyle.Contains(csOpaque) && FPaintAlpha >= 256 ? TRect{0, 0, FWidth, FHeight} : TRect{};
}

void TControl::GetRect_Outside(TRect& R) { R = {0, 0, FWidth, FHeight}; }

std::unique_ptr<platform::TRegion> TControl::GetRgn_BaseClip() {
    TRect r;
    GetRect_Outside(r);
    return std::make_unique<platform::TRegion>(r);
}

TColor TControl::GetBackColor() { return FParent ? FParent->GetBackColor() : TColor(0xFF000000); }

void TControl::DoTouch() { OnTouch(this); }

// Reads WindowHandle and not Handle, so asking does not create the parent's window; 0 means there
// is no surface yet.
TWindowHandle TControl::SurfaceWindow() const { return FParent ? FParent->WindowHandle() : 0; }

// ---- z-order ----

void TControl::SetZOrder(bool TopMost) {
    if (!FParent) return;
    // ControlCount includes windowed children, so it can exceed the windowless list, and
    // SetZOrderPosition clamps it. With three windowless and two windowed children, 5 becomes
    // index 2, the top.
    SetZOrderPosition(TopMost ? FParent->ControlCount() : 0);
}

void TControl::SetZOrderPosition(int32_t Position) {
    if (!FParent) return;
    auto& list = FParent->FControls;
    auto it = std::find(list.begin(), list.end(), this);
    if (it == list.end()) return;
    int32_t old = int32_t(it - list.begin());
    Position = std::clamp(Position, 0, int32_t(list.size()) - 1);
    if (Position == old) return;
    list.erase(it);
    // Position is the index after the removal. In A, B, C, moving A to 2 first leaves B, C and
    // then gives B, C, A.
    list.insert(list.begin() + Position, this);
    Invalidate();
}

// ---- scaling ----

void TControl::ChangeScale(int32_t M, int32_t D) {
    // Equal factors change nothing, and a zero D has no meaningful scale.
    if (M == D || D == 0) return;
    int32_t x = MulDiv(FLeft, M, D), y = MulDiv(FTop, M, D);
    // Scales the right edge and subtracts the new left, so neighbours that touched still touch. At
    // 4/3, Left 5 and Width 5 give edges 7 and 13, a width of 6, and a neighbour at 10 also lands
    // on 13. Scaling the width alone would give 7 and overlap it by one.
    int32_t w = ControlStyle.Contains(csFixedWidth) ? FWidth : MulDiv(FLeft + FWidth, M, D) - x;
    int32_t h = ControlStyle.Contains(csFixedHeight) ? FHeight : MulDiv(FTop + FHeight, M, D) - y;
    FMargins = {MulDiv(FMargins.Left, M, D), MulDiv(FMargins.Top, M, D), MulDiv(FMargins.Right, M, D),
                MulDiv(FMargins.Bottom, M, D)};
    // A font taken from the parent is left out: it changes with the parent's, and setting the
    // height here would count as the control's own choice and end ParentFont.
    if (!FParentFont) FFont->SetHeight(MulDiv(FFont->Height(), M, D));
    // The anchoring reference scales with everything else, so the next parent resize keeps the
    // scaled distances.
    FAnchorRules = {MulDiv(FAnchorRules.Left, M, D), MulDiv(FAnchorRules.Top, M, D), MulDiv(FAnchorRules.Right, M, D),
                    MulDiv(FAnchorRules.Bottom, M, D)};
    FOriginalParentSize = {MulDiv(FOriginalParentSize.X, M, D), MulDiv(FOriginalParentSize.Y, M, D)};
    // SetBounds would replace the rules just scaled with ones measured against the parent's
    // present size, so the layout variant is used.
    SetBoundsFromLayout(x, y, w, h);
}

// ---- messages ----

intptr_t TControl::Perform(uint32_t Msg, uintptr_t WParam, intptr_t LParam) {
    // The message lives on this stack frame, so its result can still be returned if a handler
    // frees the control.
    TMessage m{Msg, WParam, LParam, 0};
    WndProc(m);
    return m.Result;
}

void TControl::WndProc(TMessage& Message) {
    // Without double clicks a second press is a plain press.
    if (!ControlStyle.Contains(csDoubleClicks) &&
        (Message.Msg == platform::MsgLButtonDblClk || Message.Msg == platform::MsgRButtonDblClk ||
         Message.Msg == platform::MsgMButtonDblClk))
        Message.Msg -= platform::MsgLButtonDblClk - platform::MsgLButtonDown;
    // One subtraction above serves the three buttons because each button's press code lies the
    // same distance below its double-click code.
    Dispatch(Message);
}

void TControl::Dispatch(TMessage& Message) {
    using namespace platform;
    // The handlers are virtual, so a derived class changes a reaction by overriding one and needs
    // no new case here. A message without a case goes to DefaultHandler.
    switch (Message.Msg) {
    case MsgLButtonDown: return WMLButtonDown(Message);
    case MsgLButtonUp: return WMLButtonUp(Message);
    case MsgLButtonDblClk: return WMLButtonDblClk(Message);
    case MsgRButtonDown: return WMRButtonDown(Message);
    case MsgRButtonUp: return WMRButtonUp(Message);
    case MsgRButtonDblClk: return WMRButtonDblClk(Message);
    case MsgMButtonDown: return WMMButtonDown(Message);
    case MsgMButtonUp: return WMMButtonUp(Message);
    case MsgMButtonDblClk: return WMMButtonDblClk(Message);
    case MsgMouseMove: return WMMouseMove(Message);
    case MsgMouseWheel: return WMMouseWheel(Message);
    case MsgContextMenu: return WMContextMenu(Message);
    case MsgCancelMode: return WMCancelMode(Message);
    case CmHitTest: return CMHitTest(Message);
    case CmDesignHitTest: return CMDesignHitTest(Message);
    case CmEnabledChanged: return CMEnabledChanged(Message);
    case CmVisibleChanged: return CMVisibleChanged(Message);
    case CmColorChanged: return CMColorChanged(Message);
    case CmFontChanged: return CMFontChanged(Message);
    case CmParentColorChanged: return CMParentColorChanged(Message);
    case CmParentFontChanged: return CMParentFontChanged(Message);
    case CmParentShowHintChanged: return CMParentShowHintChanged(Message);
    case CmShowHintChanged: return CMShowHintChanged(Message);
    case CmTextChanged: return CMTextChanged(Message);
    case CmMouseEnter: return CMMouseEnter(Message);
    case CmMouseLeave: return CMMouseLeave(Message);
    case CmCursorChanged: return CMCursorChanged(Message);
    case CmDialogChar: return CMDialogChar(Message);
    default: return DefaultHandler(Message);
    }
}

// A windowless control has no window behind it: unhandled messages end here (an unanswered
// context-menu request goes back to the windowed parent, which offers it to itself next).
void TControl::DefaultHandler(TMessage& Message) {}

void TControl::DoMouseDown(TMessage& Message, TMouseButton Button, TShiftState Extra) {
    TPoint p = Message.Pos();
    // Extra carries what the key flags cannot say, such as ssDouble for the second press.
    MouseDown(Button, KeysToShiftState(Message.WParam) + Extra, p.X, p.Y);
}

void TControl::DoMouseUp(TMessage& Message, TMouseButton Button) {
    TPoint p = Message.Pos();
    MouseUp(Button, KeysToShiftState(Message.WParam), p.X, p.Y);
}

// Press: the control takes the capture (so the release comes back to it wherever it happens)
// and remembers that a click started; release inside the client rectangle clicks. A control freed
// by one of its events is not touched again: each step checks that it still lives.
void TControl::WMLButtonDown(TMessage& Message) {
    auto life = Life();
    if (ControlStyle.Contains(csCaptureMouse)) SetMouseCapture(true);
    if (ControlStyle.Contains(csClickEvents)) ControlState += csClicked;
    ControlState += csLButtonDown;
    // Runs after the states are set, so a handler that cancels the mode can still clear csClicked,
    // and last because it may free the control.
    DoMouseDown(Message, mbLeft, {});
}

void TControl::WMLButtonDblClk(TMessage& Message) {
    auto life = Life();
    if (ControlStyle.Contains(csCaptureMouse)) SetMouseCapture(true);
    // csClicked is left unset, so the release after a double click fires no further Click. The
    // usual order is press, click, release, double click, press with ssDouble, release.
    ControlState += csLButtonDown;
    if (ControlStyle.Contains(csClickEvents)) DblClick();
    if (life.expired()) return;
    DoMouseDown(Message, mbLeft, {ssDouble});
}

void TControl::WMLButtonUp(TMessage& Message) {
    auto life = Life();
    // The capture and the states are cleared before Click, whose handler may open another window
    // or free the control.
    if (ControlStyle.Contains(csCaptureMouse)) SetMouseCapture(false);
    ControlState -= csLButtonDown;
    if (ControlState.Contains(csClicked)) {
        ControlState -= csClicked;
        // Releasing outside the client area gives no click but still a mouse-up. The right and
        // bottom edges are outside: in a control 100 wide, x = 99 clicks and x = 100 does not.
        if (PtInRect(ClientRect(), Message.Pos())) Click();
        if (life.expired()) return;
    }
    DoMouseUp(Message, mbLeft);
}

void TControl::WMRButtonDown(TMessage& Message) { DoMouseDown(Message, mbRight, {}); }

// The release first fires OnMouseUp, then the default handling asks for the context menu (for a
// windowless control its windowed parent does that once the control has had the message).
void TControl::WMRButtonUp(TMessage& Message) {
    auto life = Life();
    DoMouseUp(Message, mbRight);
    if (!life.expired()) DefaultHandler(Message);
}

void TControl::WMRButtonDblClk(TMessage& Message) { DoMouseDown(Message, mbRight, {ssDouble}); }

void TControl::WMMButtonDown(TMessage& Message) { DoMouseDown(Message, mbMiddle, {}); }

void TControl::WMMButtonUp(TMessage& Message) { DoMouseUp(Message, mbMiddle); }

void TControl::WMMButtonDblClk(TMessage& Message) { DoMouseDown(Message, mbMiddle, {ssDouble}); }

void TControl::WMMouseMove(TMessage& Message) {
    TPoint p = Message.Pos();
    MouseMove(KeysToShiftState(Message.WParam), p.X, p.Y);
}

void TControl::WMMouseWheel(TMessage& Message) {
    // The wheel message carries a screen point, unlike the other mouse messages, and it is handed
    // on unconverted as the event expects.
    TPoint p{platform::PointParamX(Message.LParam), platform::PointParamY(Message.LParam)};
    // WParam holds the key flags in its low word and the wheel delta in its high word, hence the
    // mask. A result of 1 tells the sender that the wheel was taken.
    Message.Result =
        MouseWheelHandler(KeysToShiftState(Message.WParam & 0xFFFF), platform::WheelDeltaOf(Message.WParam), p) ? 1 : 0;
}

void TControl::WMCancelMode(TMessage& Message) {
    // Tested first so that cancelling here does not release a capture held by another control.
    // Clearing csClicked keeps a later release from clicking.
    if (MouseCapture()) SetMouseCapture(false);
    ControlState -= csClicked;
}

void TControl::WMContextMenu(TMessage& Message) {
    // A nonzero result means the request has already been answered.
    if (Message.Result != 0) return;
    auto life = Life();
    TPoint screen{platform::PointParamX(Message.LParam), platform::PointParamY(Message.LParam)};
    // A request from the keyboard has the point (-1, -1). It reaches the handler unconverted, so
    // the handler can tell it from a click.
    bool keyboard = screen.X == -1 && screen.Y == -1;
    TPoint client = keyboard ? TPoint{-1, -1} : ScreenToClient(screen);
    bool handled = false;
    DoContextPopup(client, handled);
    if (life.expired()) return;
    // Set before the menu opens, so the answer stands even if a menu command frees the control. It
    // goes back to 0 below when there is no menu to show.
    Message.Result = 1;
    if (handled) return;
    TPopupMenu* menu = GetPopupMenu();
    if (menu && menu->AutoPopup) {
        // Without a pointer position the menu opens at the control's top left corner.
        if (keyboard) screen = ClientToScreen({0, 0});
        menu->SetPopupComponent(this);
        menu->Popup(screen.X, screen.Y);
        return;
    }
    Message.Result = 0;
    DefaultHandler(Message);
}

void TControl::DoContextPopup(TPoint MousePos, bool& Handled) { OnContextPopup(this, MousePos, Handled); }

TMouseActivate TControl::MouseActivate(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y, int32_t HitTest) {
    // Staying at maDefault means no answer. The parent is then asked with the point moved into its
    // coordinates: (5, 5) in a control at (40, 10) becomes (45, 15).
    TMouseActivate r = maDefault;
    auto life = Life();
    OnMouseActivate(this, Button, Shift, X, Y, HitTest, r);
    // A windowless control's parent answers next; windowed ones leave it to the window system,
    // whose default handling asks the parent windows.
    if (r == maDefault && !life.expired() && FParent && !dynamic_cast<TWinControl*>(this))
        r = FParent->MouseActivate(Button, Shift, X + FLeft, Y + FTop, HitTest);
    return r;
}

bool TControl::MouseCapture() const { return GetCaptureControl() == this; }

void TControl::SetMouseCapture(bool Value) {
    // Giving up a capture that this control does not hold does nothing, so another holder keeps
    // it.
    if (Value == MouseCapture()) return;
    SetCaptureControl(Value ? this : nullptr);
}

void TControl::Click() { OnClick(this); }

void TControl::DblClick() { OnDblClick(this); }

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    OnMouseDown(this, Button, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    OnMouseUp(this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, int32_t X, int32_t Y) { OnMouseMove(this, Shift, X, Y); }

bool TControl::DoMouseWheel(TShiftState Shift, int32_t WheelDelta, TPoint MousePos) {
    bool handled = false;
    OnMouseWheel(this, Shift, WheelDelta, MousePos, handled);
    return handled;
}

bool TControl::MouseWheelHandler(TShiftState Shift, int32_t WheelDelta, TPoint MousePos) {
    return DoMouseWheel(Shift, WheelDelta, MousePos);
}

}  // namespace vcl
