#pragma once
// The toolkit's control classes. TControl is anything placed on a parent (bounds, alignment and
// anchors, colour, font, hint, cursor, popup menu, mouse events); TWinControl owns a window of the
// window system, whose procedure dispatches every message to the control's virtual handlers and
// routes mouse messages to the windowless children under the pointer (or to the one that holds
// the capture); TGraphicControl is the windowless control that paints on its parent's surface;
// TCustomControl the windowed one with a canvas. Controls belong to their Owner (freed with it)
// and sit on their Parent (not owned). User-interface thread only.
//
// Contents: sets and constants; messages; TControlCanvas; TMargins; TControl; TWinControl;
// TGraphicControl; TCustomControl; lookup helpers; hints.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Messages.h"
#include "platform/Windows.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/Graphics.h"

namespace vcl {

class TControl;
class TWinControl;
class TPopupMenu;
using platform::TWindowHandle;

// ---- Sets and constants ----

enum TAlign : uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
enum TAnchorKind { akLeft, akTop, akRight, akBottom };
using TAnchors = TSet<TAnchorKind>;

enum TControlStyleMember {
    csAcceptsControls,
    csCaptureMouse,
    csDesignInteractive,
    csClickEvents,
    csFramed,
    csSetCaption,
    csOpaque,
    csDoubleClicks,
    csFixedWidth,
    csFixedHeight,
    csNoDesignVisible,
    csReplicatable,
    csNoStdEvents,
    csDisplayDragImage,
    csReflector,
    csActionClient,
    csMenuEvents,
    csNeedsBorderPaint,
    csParentBackground,
    csPannable,
    csAlignWithMargins,
    csGestures,
    csPaintBlackOpaqueOnGlass,
    csOverrideStylePaint,
    csTouch,
    csQuickTransparent  // the kit's two: touch replayed as mouse; background shows through
};
using TControlStyle = TSet<TControlStyleMember>;

enum TControlStateMember {
    csLButtonDown,
    csClicked,
    csPalette,
    csReadingState,
    csAlignmentNeeded,
    csFocusing,
    csCreating,
    csPaintCopy,
    csCustomPaint,
    csDestroyingHandle,
    csDocking,
    csDesignerHide,
    csPanning,
    csRecreating,
    csAligning,
    csGlassPaint,
    csPrintClient
};
using TControlState = TSet<TControlStateMember>;

// Bit positions as the platform's set stores them (ssTouch is 0x80, ssCommand 0x200: the kit's touch
// replay marks its presses with both).
enum TShiftStateMember {
    ssShift,
    ssAlt,
    ssCtrl,
    ssLeft,
    ssRight,
    ssMiddle,
    ssDouble,
    ssTouch,
    ssPen,
    ssCommand,
    ssHorizontal
};
using TShiftState = TSet<TShiftStateMember>;
enum TMouseButton { mbLeft, mbRight, mbMiddle };

// Cursor slots of the screen's cursor list; the kit adds its own from 200 on.
using TCursor = int16_t;
inline constexpr TCursor crDefault = 0, crNone = -1, crArrow = -2, crCross = -3, crIBeam = -4, crSizeNESW = -6,
                         crSizeNS = -7, crSizeNWSE = -8, crSizeWE = -9, crUpArrow = -10, crHourGlass = -11,
                         crDrag = -12, crNoDrop = -13, crHSplit = -14, crVSplit = -15, crMultiDrag = -16,
                         crSQLWait = -17, crNo = -18, crAppStart = -19, crHelp = -20, crHandPoint = -21,
                         crSizeAll = -22;

// ---- Messages ----

// A message as the controls see it: the window's message plus the result the handler leaves.
struct TMessage {
    uint32_t Msg = 0;
    uintptr_t WParam = 0;
    intptr_t LParam = 0;
    intptr_t Result = 0;
    // Mouse messages: the client point and key flags (MK_ bits of WParam).
    TPoint Pos() const { return {platform::PointParamX(LParam), platform::PointParamY(LParam)}; }
};

// The toolkit's own notifications between controls (never seen by the window system).
inline constexpr uint32_t CmBase = 0xB000;
inline constexpr uint32_t CmActivate = CmBase + 0, CmDeactivate = CmBase + 1, CmEnabledChanged = CmBase + 4,
                          CmColorChanged = CmBase + 5, CmFontChanged = CmBase + 6, CmCursorChanged = CmBase + 7,
                          CmParentFontChanged = CmBase + 9, CmParentColorChanged = CmBase + 10,
                          // A character typed on the form that its focused control left alone: WParam
    // the character, LParam the key data of its key (bit 29 Alt, bit 30 a
    // repeat); result 1 = a control took it as its accelerator.
    CmDialogChar = CmBase + 17,
                          CmHitTest = CmBase + 11,  // LParam: client point; result 1 = hit
    CmVisibleChanged = CmBase + 12, CmTextChanged = CmBase + 18, CmShowHintChanged = CmBase + 21,
                          CmParentShowHintChanged = CmBase + 22,
                          CmRelease = CmBase + 33,  // a form frees itself from the queue
    CmMouseEnter = CmBase + 19, CmMouseLeave = CmBase + 20,
                          CmDesignHitTest = CmBase + 28,  // LParam: client point; result 1 = the control's
    CmControlChange = CmBase + 36,                        // WParam: control; LParam: 1 inserted, 0 removed
    CmMouseWheel = CmBase + 67;
// Key messages offered to the focused control before the window sees them ("component" key
// messages): a nonzero result consumes the key.
inline constexpr uint32_t CnBase = 0xBC00;
inline constexpr uint32_t CnKeyDown = CnBase + platform::MsgKeyDown, CnKeyUp = CnBase + platform::MsgKeyUp,
                          CnChar = CnBase + platform::MsgChar, CnSysKeyDown = CnBase + platform::MsgSysKeyDown,
                          CnSysKeyUp = CnBase + platform::MsgSysKeyUp;

// The shift state of mouse key flags (platform::Mk...; Alt from the key state).
TShiftState KeysToShiftState(uintptr_t Keys);
uintptr_t ShiftStateToKeys(TShiftState Shift);
// The keyboard's shift state now.
TShiftState GetShiftState();

// ---- Events ----

using TMouseEvent = TEvent<TObject*, TMouseButton, TShiftState, int32_t, int32_t>;
using TMouseMoveEvent = TEvent<TObject*, TShiftState, int32_t, int32_t>;
using TMouseWheelEvent = TEvent<TObject*, TShiftState, int32_t /*WheelDelta*/, TPoint /*screen*/, bool& /*Handled*/>;
using TContextPopupEvent = TEvent<TObject*, TPoint /*client; -1,-1 from the keyboard*/, bool& /*Handled*/>;
using TKeyEvent = TEvent<TObject*, uint16_t& /*Key*/, TShiftState>;
using TKeyPressEvent = TEvent<TObject*, char16_t& /*Key*/>;
struct TGestureEventInfo {
    int32_t GestureID = 0;
    TPoint Location;
    int32_t Flags = 0;
    double Angle = 0;
    int32_t Distance = 0;
};
using TGestureEvent = TEvent<TObject*, const TGestureEventInfo&, bool& /*Handled*/>;
// The answer to a press on an inactive window: values 1..4 are the window system's Ma... answers.
enum TMouseActivate : uint8_t { maDefault, maActivate, maActivateAndEat, maNoActivate, maNoActivateAndEat };
using TMouseActivateEvent = TEvent<TObject*, TMouseButton, TShiftState, int32_t /*X*/, int32_t /*Y*/,
                                   int32_t /*HitTest*/, TMouseActivate& /*MouseActivate*/>;
using TAlignPositionEvent = TEvent<TWinControl* /*Sender*/, TControl*, int32_t& /*NewLeft*/, int32_t& /*NewTop*/,
                                   int32_t& /*NewWidth*/, int32_t& /*NewHeight*/, TRect& /*AlignRect*/>;

// The touch settings a control publishes; the touch engine reads them.
enum TInteractiveGesture { igZoom, igPan, igRotate, igTwoFingerTap, igPressAndTap };
using TInteractiveGestures = TSet<TInteractiveGesture>;
struct TTouchManager {
    TInteractiveGestures InteractiveGestures;
    bool TabletOptionsEnabled = true;  // the system's tablet feedback (press-and-hold, flicks)
};

// ---- Control canvas ----

// A canvas bound to a control. Without a context set from outside (a paint message brings one),
// drawing asks the control's window (a windowless control: its parent's, moved and clipped to the
// control) for a context, which is given back when the message being handled is done (so it never
// outlives a move of the control), or when the canvas is freed or unbound.
class TControlCanvas : public TCanvas {
public:
    ~TControlCanvas() override;
    TControl* Control() const { return FControl; }
    void SetControl(TControl* AControl);
    // Gives back a context the canvas fetched itself; a context set from outside is only dropped.
    void FreeHandle();
    // Every control canvas gives back the context it fetched (the window procedure calls it after
    // each message).
    static void FreeDeviceContexts();

protected:
    void CreateHandle() override;

private:
    TControl* FControl = nullptr;          // not owned; the control owns the canvas
    TWindowHandle FWindow = 0;             // the window whose context the canvas fetched
    platform::TDCHandle FOwnDC = nullptr;  // that context
};

struct TMargins {
    int32_t Left = 3, Top = 3, Right = 3, Bottom = 3;
    bool operator==(const TMargins&) const = default;
};

// ---- TControl ----

class TControl : public TComponent {
public:
    explicit TControl(TComponent* AOwner = nullptr);
    ~TControl() override;

    // Geometry, in the parent's client coordinates.
    int32_t Left() const { return FLeft; }
    int32_t Top() const { return FTop; }
    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    void SetLeft(int32_t Value) { SetBounds(Value, FTop, FWidth, FHeight); }
    void SetTop(int32_t Value) { SetBounds(FLeft, Value, FWidth, FHeight); }
    void SetWidth(int32_t Value) { SetBounds(FLeft, FTop, Value, FHeight); }
    void SetHeight(int32_t Value) { SetBounds(FLeft, FTop, FWidth, Value); }
    // Negative sizes become 0. Moves and sizes the control, repaints what changed, realigns the
    // parent when the control is aligned (a windowed control also its own children when its size
    // changed), and fires the resize notification when the size changed.
    virtual void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight);
    TRect BoundsRect() const { return Bounds(FLeft, FTop, FWidth, FHeight); }
    void SetBoundsRect(const TRect& R) { SetBounds(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top); }
    virtual TRect GetClientRect() const { return {0, 0, FWidth, FHeight}; }
    TRect ClientRect() const { return GetClientRect(); }
    int32_t ClientWidth() const { return ClientRect().Right; }
    int32_t ClientHeight() const { return ClientRect().Bottom; }
    void SetClientWidth(int32_t Value) { SetClientSize(Value, ClientHeight()); }
    void SetClientHeight(int32_t Value) { SetClientSize(ClientWidth(), Value); }
    virtual void SetClientSize(int32_t W, int32_t H);
    // The screen position of the client area's (0, 0).
    virtual TPoint ClientOrigin() const;
    TPoint ClientToScreen(TPoint P) const;
    TPoint ScreenToClient(TPoint P) const;
    // Into AParent's client coordinates (the direct parent when none is given). AParent must be
    // an ancestor; for any other control the offsets of all parents up to the top are added.
    TPoint ClientToParent(TPoint P, const TWinControl* AParent = nullptr) const;
    TPoint ParentToClient(TPoint P, const TWinControl* AParent = nullptr) const;

    TWinControl* Parent() const { return FParent; }
    virtual void SetParent(TWinControl* AParent);
    bool HasParent() const { return FParent != nullptr; }

    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign Value);
    TAnchors Anchors() const { return FAnchors; }
    void SetAnchors(TAnchors Value);
    TMargins& Margins() { return FMargins; }
    const TMargins& Margins() const { return FMargins; }
    void SetMargins(const TMargins& Value);

    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    bool Enabled() const { return FEnabled; }
    virtual void SetEnabled(bool Value);
    // Enabled here and in every parent.
    bool IsEnabledInTree() const;

    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    bool ParentColor() const { return FParentColor; }
    void SetParentColor(bool Value);
    TFont& Font() { return *FFont; }
    const TFont& Font() const { return *FFont; }
    void SetFont(const TFont& Value) { FFont->Assign(&Value); }
    bool ParentFont() const { return FParentFont; }
    void SetParentFont(bool Value);

    const std::string& Hint() const { return FHint; }
    void SetHint(const std::string& Value) { FHint = Value; }
    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool Value);
    bool ParentShowHint() const { return FParentShowHint; }
    void SetParentShowHint(bool Value);

    TCursor Cursor() const { return FCursor; }
    void SetCursor(TCursor Value);
    TPopupMenu* PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(TPopupMenu* Value);
    const std::string& Caption() const { return FText; }
    void SetCaption(const std::string& Value) { SetText(Value); }
    const std::string& Text() const { return FText; }
    void SetText(const std::string& Value);

    TCanvas* Canvas() const { return FCanvas.get(); }
    int32_t PaintAlpha() const { return FPaintAlpha; }

    // Messages. Perform sends straight to the control's WndProc.
    intptr_t Perform(uint32_t Msg, uintptr_t WParam = 0, intptr_t LParam = 0);
    virtual void WndProc(TMessage& Message);
    // Calls the handler of Message.Msg, else DefaultHandler.
    void Dispatch(TMessage& Message);
    virtual void DefaultHandler(TMessage& Message);

    // Painting.
    virtual void Paint() = 0;
    virtual void Invalidate();
    virtual void Update();
    void Repaint();
    void Refresh() { Repaint(); }
    // The part of the control (own coordinates) it covers completely; empty when it does not.
    virtual void GetRect_Opacity(TRect& R);
    // Where the control may paint; may reach beyond the control.
    virtual void GetRect_Outside(TRect& R);
    // A new region (the caller owns it) the control clips to as a paint root.
    virtual std::unique_ptr<platform::TRegion> GetRgn_BaseClip();
    // The colour behind the control: a windowless control asks its parent; without a parent it
    // is 0xFF000000 (no colour).
    virtual TColor GetBackColor();

    // Touch notification from the touch engine (which knows the points); fires OnTouch.
    virtual void DoTouch();

    // Z-order among the siblings of the same kind (windowless ones always lie below windowed).
    void BringToFront() { SetZOrder(true); }
    void SendToBack() { SetZOrder(false); }
    virtual void SetZOrder(bool TopMost);
    virtual void SetZOrderPosition(int32_t Position);

    // Scales position, size, margins and (unless ParentFont) the font by M/D.
    virtual void ChangeScale(int32_t M, int32_t D);
    void ScaleBy(int32_t M, int32_t D) { ChangeScale(M, D); }

    // Mouse capture: the windowed parent takes the system capture and routes to this control.
    bool MouseCapture() const;
    void SetMouseCapture(bool Value);

    virtual TPopupMenu* GetPopupMenu() const { return FPopupMenu; }
    // On the screen as far as visibility goes: a windowed control while its window is visible
    // (with all its ancestors), a windowless one while it is visible and its parent shows.
    virtual bool Showing() const;

    // Alive check for code that fires events which may free the control.
    std::weak_ptr<void> Life() const { return FLife; }

    TControlStyle ControlStyle;
    TControlState ControlState;

    TNotifyEvent OnClick, OnDblClick, OnResize, OnMouseEnter, OnMouseLeave, OnTouch;
    TMouseEvent OnMouseDown, OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TMouseWheelEvent OnMouseWheel;
    TContextPopupEvent OnContextPopup;
    TMouseActivateEvent OnMouseActivate;
    TGestureEvent OnGesture;
    TTouchManager Touch;

protected:
    friend class TWinControl;
    friend class TApplication;
    friend class TControlCanvas;

    virtual void Click();
    virtual void DblClick();
    virtual void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
    virtual void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
    virtual void MouseMove(TShiftState Shift, int32_t X, int32_t Y);
    // Offers the wheel to OnMouseWheel; true when it was taken.
    virtual bool DoMouseWheel(TShiftState Shift, int32_t WheelDelta, TPoint MousePos);
    // The wheel reaching this control (its windowed parent offers it to the windowless child
    // under the pointer, then to itself; unanswered, the window system passes it up).
    virtual bool MouseWheelHandler(TShiftState Shift, int32_t WheelDelta, TPoint MousePos);
    virtual void DoContextPopup(TPoint MousePos, bool& Handled);
    // A press is about to activate this control's inactive top-level window (X, Y in the
    // control's coordinates): OnMouseActivate answers; left at maDefault, a windowless control's
    // parent is asked (a windowed one's parents are asked by the window system).
    virtual TMouseActivate MouseActivate(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y, int32_t HitTest);
    virtual void Resize() { OnResize(this); }
    virtual void RequestAlign();
    // Repaints the area the control leaves or takes when its visibility changes.
    virtual void InvalidateControl(bool IsVisible, bool IsOpaque);
    void Loaded() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    // Moves without anchor bookkeeping (alignment and anchoring use it).
    void SetBoundsFromLayout(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight);
    void UpdateAnchorRules();
    // The window whose surface this control is on (its own for a windowed control).
    virtual TWindowHandle SurfaceWindow() const;

    // Message handlers.
    virtual void WMLButtonDown(TMessage& Message);
    virtual void WMLButtonUp(TMessage& Message);
    virtual void WMLButtonDblClk(TMessage& Message);
    virtual void WMRButtonDown(TMessage& Message);
    virtual void WMRButtonUp(TMessage& Message);
    virtual void WMRButtonDblClk(TMessage& Message);
    virtual void WMMButtonDown(TMessage& Message);
    virtual void WMMButtonUp(TMessage& Message);
    virtual void WMMButtonDblClk(TMessage& Message);
    virtual void WMMouseMove(TMessage& Message);
    virtual void WMMouseWheel(TMessage& Message);
    // WParam: the window; LParam: the screen point. Runs OnContextPopup, then pops up the popup
    // menu; unhandled, the request goes on to the parent.
    virtual void WMContextMenu(TMessage& Message);
    virtual void WMCancelMode(TMessage& Message);
    virtual void CMHitTest(TMessage& Message) { Message.Result = 1; }
    virtual void CMDesignHitTest(TMessage& Message) { Message.Result = 0; }
    virtual void CMEnabledChanged(TMessage& Message) { Invalidate(); }
    virtual void CMVisibleChanged(TMessage& Message);
    virtual void CMColorChanged(TMessage& Message) { Invalidate(); }
    virtual void CMFontChanged(TMessage& Message) { Invalidate(); }
    virtual void CMParentColorChanged(TMessage& Message);
    virtual void CMParentFontChanged(TMessage& Message);
    virtual void CMParentShowHintChanged(TMessage& Message);
    virtual void CMShowHintChanged(TMessage& Message) {}
    virtual void CMTextChanged(TMessage& Message) { Invalidate(); }
    virtual void CMMouseEnter(TMessage& Message) { OnMouseEnter(this); }
    virtual void CMMouseLeave(TMessage& Message) { OnMouseLeave(this); }
    virtual void CMCursorChanged(TMessage& Message);
    virtual void CMDialogChar(TMessage& Message) {}

    int32_t FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
    TWinControl* FParent = nullptr;    // not owned
    std::unique_ptr<TCanvas> FCanvas;  // owned; a class that replaces it frees the old one
    int32_t FPaintAlpha = 256;         // 0..256; 256 opaque, 0 or less invisible
    bool FVisible = true;

private:
    void DoMouseDown(TMessage& Message, TMouseButton Button, TShiftState Extra);
    void DoMouseUp(TMessage& Message, TMouseButton Button);
    void FontChanged(TObject* Sender);
    void AdoptParentFont();

    TAlign FAlign = alNone;
    TAnchors FAnchors{akLeft, akTop};
    TMargins FMargins;
    // Anchoring: the bounds and the parent's client size when the control was last placed by
    // hand; a parent resize recomputes the anchored edges from them (no drift).
    TRect FAnchorRules;
    TPoint FOriginalParentSize;
    bool FEnabled = true;
    TColor FColor = clWindow;
    bool FParentColor = false;
    std::unique_ptr<TFont> FFont;
    bool FParentFont = true;
    bool FAdoptingFont = false;
    std::string FHint;
    bool FShowHint = false;
    bool FParentShowHint = true;
    TCursor FCursor = crDefault;
    TPopupMenu* FPopupMenu = nullptr;  // not owned; cleared when the menu is freed
    std::string FText;
    std::shared_ptr<char> FLife = std::make_shared<char>(0);
};

// ---- TWinControl ----

// What a windowed control asks the window system for (the procedure is always the control's).
struct TCreateParams : platform::TCreateParams {
    bool ClassCursor = true;  // the window class brings the arrow cursor
};

// Raised for an operation the control's state does not allow ("Control 'X' has no parent window").
class EInvalidOperation : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* AOwner = nullptr);
    ~TWinControl() override;

    // Window.
    TWindowHandle Handle();  // made on demand (with the parent's first)
    TWindowHandle WindowHandle() const { return FHandle; }
    bool HandleAllocated() const { return FHandle != 0; }
    void HandleNeeded();
    void DestroyHandle();
    void RecreateWnd();
    // A window of another module to sit in (the host's); used when Parent is empty.
    TWindowHandle ParentWindow() const { return FParentWindow; }
    void SetParentWindow(TWindowHandle Value);

    // Children: windowless ones first (bottom to top), then windowed ones (bottom to top).
    int32_t ControlCount() const { return int32_t(FControls.size() + FWinControls.size()); }
    TControl* Controls(int32_t Index) const;
    void InsertControl(TControl* AControl);
    void RemoveControl(TControl* AControl);
    bool ContainsControl(const TControl* AControl) const;
    // The top-most visible child whose hit test (CmHitTest) answers at P (client point); windowed
    // children only with AllowWinControls; disabled ones only with AllowDisabled.
    TControl* ControlAtPos(TPoint P, bool AllowDisabled, bool AllowWinControls = false) const;

    // Alignment of the children.
    void DisableAlign() { ++FAlignLevel; }
    void EnableAlign();
    void Realign();
    bool AlignDisabled() const { return FAlignLevel > 0; }
    TMargins& Padding() { return FPadding; }
    void SetPadding(const TMargins& Value);

    void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) override;
    TRect GetClientRect() const override;
    TPoint ClientOrigin() const override;
    void SetParent(TWinControl* AParent) override;
    bool Showing() const override;
    void Paint() override {}
    void Invalidate() override;
    void Update() override;
    void SetZOrder(bool TopMost) override;
    void SetZOrderPosition(int32_t Position) override;
    void ChangeScale(int32_t M, int32_t D) override;
    TColor GetBackColor() override;

    // Focus.
    bool TabStop() const { return FTabStop; }
    void SetTabStop(bool Value) { FTabStop = Value; }
    virtual bool CanFocus() const;
    bool Focused() const;
    virtual void SetFocus();

    // Paints the windowless children that touch the clip of DC (in this control's coordinates),
    // bottom to top, each through its own paint message with the origin moved and the clip cut
    // to it. First: start after this child (nullptr: all).
    void PaintControls(platform::TDCHandle DC, TControl* First);
    // Paints the control's own picture into DC (coordinates of the client area).
    virtual void PaintWindow(platform::TDCHandle DC);

    TNotifyEvent OnEnter, OnExit;
    TKeyEvent OnKeyDown, OnKeyUp;
    TKeyPressEvent OnKeyPress;
    TAlignPositionEvent OnAlignPosition;

    // The control of a window made by this toolkit (nullptr for foreign windows).
    static TWinControl* FromHandle(TWindowHandle Window);

protected:
    friend class TControl;
    friend class TApplication;

    virtual void CreateParams(TCreateParams& Params);
    virtual void CreateWnd();
    virtual void DestroyWnd();
    void CreateHandle();
    // The window procedure: routes mouse messages to windowless children, then WndProc.
    intptr_t MainWndProc(const platform::TMessage& M);
    void WndProc(TMessage& Message) override;
    void DefaultHandler(TMessage& Message) override;

    // Lays the children out: aligned ones by Align within the client rectangle less Padding
    // (AdjustClientRect), then the anchored ones.
    virtual void AlignControls(TControl* AControl, TRect& Rect);
    virtual void AdjustClientRect(TRect& Rect);
    // Answers a child's request for layout.
    void AlignControl(TControl* AControl);
    // Every child with the given message.
    void NotifyControls(uint32_t Msg);
    // The extent of the content (union of the visible children's bounds).
    virtual TRect GetContentExtent();

    virtual void DoEnter() { OnEnter(this); }
    virtual void DoExit() { OnExit(this); }
    virtual void KeyDown(uint16_t& Key, TShiftState Shift);
    virtual void KeyUp(uint16_t& Key, TShiftState Shift);
    virtual void KeyPress(char16_t& Key);
    TWindowHandle SurfaceWindow() const override { return FHandle; }
    void InvalidateControl(bool IsVisible, bool IsOpaque) override;

    virtual void WMPaint(TMessage& Message);
    virtual void WMEraseBkgnd(TMessage& Message);
    virtual void WMNCHitTest(TMessage& Message);
    virtual void WMSetCursor(TMessage& Message);
    virtual void WMWindowPosChanged(TMessage& Message);
    virtual void WMSize(TMessage& Message);
    virtual void WMKeyDown(TMessage& Message);
    virtual void WMKeyUp(TMessage& Message);
    virtual void WMChar(TMessage& Message);
    virtual void WMSysKeyDown(TMessage& Message) { WMKeyDown(Message); }
    virtual void WMSysKeyUp(TMessage& Message) { WMKeyUp(Message); }
    virtual void WMSysChar(TMessage& Message);
    virtual void WMSetFocus(TMessage& Message) { DoEnter(); }
    virtual void WMKillFocus(TMessage& Message) { DoExit(); }
    virtual void WMCaptureChanged(TMessage& Message);
    virtual void WMMouseActivate(TMessage& Message);
    virtual void WMMouseLeave(TMessage& Message);
    virtual void WMDestroy(TMessage& Message);
    virtual void WMNCDestroy(TMessage& Message);
    void WMContextMenu(TMessage& Message) override;
    void WMMouseWheel(TMessage& Message) override;
    virtual void CNKeyDown(TMessage& Message) { Message.Result = 0; }
    virtual void CNKeyUp(TMessage& Message) { Message.Result = 0; }
    virtual void CNChar(TMessage& Message) { Message.Result = 0; }
    void CMEnabledChanged(TMessage& Message) override;
    void CMVisibleChanged(TMessage& Message) override;
    void CMColorChanged(TMessage& Message) override;
    void CMFontChanged(TMessage& Message) override;
    void CMShowHintChanged(TMessage& Message) override;
    // Offered to the children in turn until one takes it.
    void CMDialogChar(TMessage& Message) override;
    // A child was inserted (LParam 1) or removed (0); WParam is the child.
    virtual void CMControlChange(TMessage& Message) {}

    TWindowHandle FHandle = 0;
    platform::TWindowProc FDefWndProc;  // the procedure the window had before ours

private:
    friend struct TWinControlRouting;
    void ApplyWindowBounds();
    bool RouteMouse(TMessage& Message);
    // Offers a character this window left alone to the controls of its form; true when taken.
    bool DialogChar(const TMessage& Message);
    void ReadWindowBounds();

    std::vector<TControl*> FControls;        // windowless children, not owned
    std::vector<TWinControl*> FWinControls;  // windowed children, not owned
    TWindowHandle FParentWindow = 0;
    int32_t FAlignLevel = 0;
    bool FAlignPending = false;
    bool FInAlign = false;
    TMargins FPadding{0, 0, 0, 0};
    bool FTabStop = false;
    bool FContextMenuSent = false;  // the default handling of a release asked for the menu
};

// ---- TGraphicControl and TCustomControl ----

// A windowless control with a canvas; paints when its parent's paint message reaches it.
class TGraphicControl : public TControl {
public:
    explicit TGraphicControl(TComponent* AOwner = nullptr);
    void Paint() override {}

protected:
    virtual void WMPaint(TMessage& Message);
    void DefaultHandler(TMessage& Message) override;
};

// A windowed control with a canvas bound to the paint message's context while Paint runs.
class TCustomControl : public TWinControl {
public:
    explicit TCustomControl(TComponent* AOwner = nullptr);
    void Paint() override {}

protected:
    void PaintWindow(platform::TDCHandle DC) override;
};

// ---- Lookup helpers ----

// The toolkit's windowed control of a window, or of the nearest ancestor window that has one.
TWinControl* FindControl(TWindowHandle Window);
TWinControl* FindVCLWindow(TPoint ScreenPos);
// The control under a screen point, windowless ones included.
TControl* FindDragTarget(TPoint ScreenPos, bool AllowDisabled);
// The control holding the toolkit's capture (windowless ones through their parent's window).
TControl* GetCaptureControl();
void SetCaptureControl(TControl* Control);

// Hints in the short|long form: the part before "|" and the part after it (both the whole text
// when there is no "|").
std::string GetShortHint(const std::string& Hint);
std::string GetLongHint(const std::string& Hint);

}  // namespace vcl
