// The kit's base classes: flags and styles, bounds, opacity and z-order changes that keep the
// paint lists right, the disabled fade, the quick font plumbing, scaling, hit testing, capture,
// the context-menu rule and dropped files.
#include "controls/QuickControls.h"

#include <algorithm>
#include <cmath>

#include "platform/Windows.h"
#include "platform/vcl/Forms.h"
#include "uikit/KitCursors.h"
#include "uikit/QuickTimers.h"
#include "uikit/TouchTools.h"

namespace controls {

using vcl::TMessage;

namespace {

TControl* CapturedControl = nullptr;  // the kit's captured control; process-wide, not owned
TControl* ContextControl = nullptr;   // the control a right press went to; not owned

bool Loading(const TControl* C) { return C->ComponentState().Contains(vcl::csLoading); }
bool Reading(const TControl* C) { return C->ComponentState().Contains(vcl::csReading); }

// Both kit destructors call this: the two globals are raw pointers and would otherwise dangle once
// the control is gone.
void ForgetControl(TControl* C) {
    if (CapturedControl == C) CapturedControl = nullptr;
    if (ContextControl == C) ContextControl = nullptr;
}

// Copies the VCL font field by field. The style set becomes a bit mask, and a system colour is
// resolved to plain RGB on the way.
uikit::TPlatformFont PlatformFontOf(TControl* C) {
    uikit::TPlatformFont f;
    f.Name = C->Font().Name();
    f.Size = C->Font().Size();
    f.Height = C->Font().Height();
    const vcl::TFontStyles s = C->Font().Style();
    f.Style =
        uint8_t((s.Contains(vcl::fsBold) ? uikit::fsBold : 0) | (s.Contains(vcl::fsItalic) ? uikit::fsItalic : 0) |
                (s.Contains(vcl::fsUnderline) ? uikit::fsUnderline : 0) |
                (s.Contains(vcl::fsStrikeOut) ? uikit::fsStrikeOut : 0));
    f.Color = vcl::ColorToRGB(C->Font().Color());
    return f;
}

// The parent's quick font when the parent is a windowed kit control that has one.
uikit::TQuickFont* ParentQuickFont(TControl* C) {
    auto* p = dynamic_cast<TQuickWinControl*>(C->Parent());
    return p ? p->QuickFontIfAny() : nullptr;
}

// |Height x M / D| within 1..1000.
float ScaledFontHeight(float Height, int32_t M, int32_t D) {
    // The product is taken in double and its sign dropped: 12 or -12 at 3/2 both give 18, and 0
    // gives 1. D must not be zero; both ChangeScale methods return early for that.
    const double h = std::fabs(double(Height) * M / D);
    return float(std::clamp(h, 1.0, 1000.0));
}

// Style bits that follow the Transparent flag.
void ApplyTransparency(TControl* C, uint32_t Flags) {
    // The two styles exclude each other, so each branch sets one and removes the other.
    if (Flags & pfTransparent) {
        C->ControlStyle += vcl::csQuickTransparent;
        C->ControlStyle -= vcl::csOpaque;
    } else {
        C->ControlStyle += vcl::csOpaque;
        C->ControlStyle -= vcl::csQuickTransparent;
    }
}

// True when opacity enters or leaves the fully opaque range (256 and up) or the invisible one (0
// and below). 255 to 256 and 1 to 0 cross a limit, 100 to 200 does not, so most fade steps need no
// new paint list.
bool CrossesListLimits(int32_t Old, int32_t New) { return (Old >= 256) != (New >= 256) || (Old > 0) != (New > 0); }

// The font adoption in progress (its change notification must not clear ParentFont).
TControl* AdoptingFont = nullptr;

// The quick font plumbing both windowless and windowed kit controls share.
template <class C>
uikit::TQuickFont& QuickFontOf(C* Self, std::unique_ptr<uikit::TQuickFont>& Font) {
    // The font is made on first use. The handler is attached after construction, so creating the
    // font does not itself report a change and clear ParentFont.
    if (!Font) {
        Font = std::make_unique<uikit::TQuickFont>(Self);
        Font->OnChange = vcl::TNotifyEvent::Of<&C::QuickFontChanged>(Self);
    }
    return *Font;
}

void QuickFontChangedOf(TControl* C) {
    // A change from anywhere but adoption means the control now has a font of its own, so it stops
    // following the parent. While properties are being read, ParentFont is left as it is.
    if (AdoptingFont != C && !Reading(C)) C->SetParentFont(false);
    C->Perform(vcl::CmFontChanged);
}

void AdoptParentQuickFont(TControl* C, uikit::TQuickFont* Font) {
    uikit::TQuickFont* pf = ParentQuickFont(C);
    // Does nothing for a control that does not follow its parent, is still loading, has not made a
    // quick font yet, or whose parent has none. QuickFontLoaded makes up for the loading case.
    if (!C->ParentFont() || Loading(C) || !Font || !pf) return;
    // Assign fires the change notification, which can lead a child to adopt in turn. Saving the
    // outer value keeps the marker right when such a nested adoption returns.
    TControl* outer = AdoptingFont;
    AdoptingFont = C;
    Font->Assign(pf);
    AdoptingFont = outer;
}

// Settles the quick font once streaming is over: either the parent's font is requested again,
// because adoption was refused during loading, or the control's own VCL font is copied in.
void QuickFontLoaded(TControl* C, uikit::TQuickFont* Font) {
    if (!Font) return;
    if (C->ParentFont()) {
        C->Perform(vcl::CmParentFontChanged);
    } else {
        uikit::TPlatformFont f = PlatformFontOf(C);
        Font->AdoptFont(&f);
    }
}

void ScaleQuickFont(TControl* C, uikit::TQuickFont* Font, int32_t M, int32_t D) {
    // A control that follows its parent's font is skipped, because it takes the scaled size
    // through adoption and would otherwise be scaled twice.
    if (!Font || C->ParentFont()) return;
    const float h = ScaledFontHeight(Font->Height(), M, D);
    if (h != Font->Height()) Font->SetHeight(h);
}

// The fade both kinds of control share: Level is the control's fade level, Step its tick.
// Returns the opacity to take, or -1 to leave it.
int32_t StartFadeOf(float& Level, bool Disabled, uikit::TAnimEvent Step) {
    // The size of Level says how far the fade has gone (0 enabled, 1 disabled) and its sign the
    // direction: positive rises to 1, negative falls to 0.
    const float target = Disabled ? 1.0f : 0.0f;
    if (Level == target) return -1;
    // Only the sign changes, so a fade reversed halfway continues from where it stands: 0.4 on the
    // way up becomes -0.4 and falls from there.
    Level = Disabled ? std::fabs(Level) : -std::fabs(Level);
    // With the tick registered, the opacity is left to StepFadeOf, hence -1.
    if (uikit::RegisterAnimation(Step, false)) return -1;
    Level = target;  // no animation timer: the look changes at once
    return FadePaintAlpha(Level);
}

int32_t StepFadeOf(float& Level, uikit::TAnimEvent Step) {
    bool done = false;
    // Rising uses the factor made from 600 and falling the one from 300. NextFadeLevel picks
    // between them by the sign of Level.
    Level = NextFadeLevel(Level, uikit::DecayFactor(600), uikit::DecayFactor(300), done);
    // The tick ends only once Level has landed exactly on 0 or 1, which is also what lets
    // StartFadeOf recognise a finished fade.
    if (done) uikit::UnregisterAnimation(Step);
    return FadePaintAlpha(Level);
}

}  // namespace

// ---- the canvas and the free operations ---------------------------------------------------------

TQuickControlCanvasEx::TQuickControlCanvasEx() : DispMetrics(uikit::DefaultMetrics) {}

TQuickPaintList& TQuickControlCanvasEx::PaintList() {
    // Created on demand. Code that only wants to look at a list should ask PaintListIfAny, as
    // MarkPaintListStale does.
    if (!FPaintList) FPaintList = std::make_unique<TQuickPaintList>();
    return *FPaintList;
}

void TQuickControlCanvasEx::Bind(TControl* AControl, uint32_t Flags) {
    SetControl(AControl);
    // The canvas holds its own copy of the flags, so later changes must reach it through the
    // controls' SetPaintFlags.
    PaintFlags = Flags;
}

void PaintWithCanvasHandle(TControl* Control, TQuickControlCanvasEx& Canvas, platform::TDCHandle DC) {
    platform::TDCHandle old = Canvas.Handle();
    Canvas.SetHandle(DC);
    // Paint may run code that destroys the control, and the canvas with it. The old handle is put
    // back only if the control is still alive.
    auto life = Control->Life();
    Control->Paint();
    if (!life.expired()) Canvas.SetHandle(old);
}

void FrameChanged(TWinControl* Control) {
    if (!Control->HandleAllocated()) return;
    // Nothing moves, resizes or changes order here; the call only makes Windows recalculate and
    // redraw the non-client frame.
    platform::SetWindowPos(Control->WindowHandle(), 0, 0, 0, 0, 0,
                           platform::SwpNoMove | platform::SwpNoSize | platform::SwpNoZOrder | platform::SwpNoActivate |
                               platform::SwpFrameChanged);
}

TQuickControlCanvasEx* KitCanvas(const TControl* Control) {
    return Control ? dynamic_cast<TQuickControlCanvasEx*>(Control->Canvas()) : nullptr;
}

namespace {
// The kit's touch targets: solid controls with pfTouchTarget, and any control with csTouch.
bool IsKitTouchTarget(const TControl* Control) {
    const uint32_t f = PaintFlagsOf(Control);
    return ((f & pfSolid) && (f & pfTouchTarget)) || Control->ControlStyle.Contains(vcl::csTouch);
}
}  // namespace

void RouteTouch(vcl::TWinControl* Window, TMessage& Message) {
    // The test is installed before every message, so touch handling depends on no earlier set-up
    // call.
    uikit::TouchTargetTest = IsKitTouchTarget;
    uikit::TouchEngine.ProcessTouch(Window, Message);
}

uint32_t PaintFlagsOf(const TControl* Control) {
    // A kit control answers from its own field, another control from its kit canvas if it has one.
    // Everything else, null included, gives 0.
    if (auto* g = dynamic_cast<const TQuickGraphicControl*>(Control)) return g->PaintFlags();
    if (auto* w = dynamic_cast<const TQuickWinControl*>(Control)) return w->PaintFlags();
    TQuickControlCanvasEx* k = KitCanvas(Control);
    return k ? k->PaintFlags : 0;
}

std::vector<TControl*> WindowlessChildren(const TWinControl* Parent) {
    std::vector<TControl*> r;
    for (int32_t i = 0, n = Parent->ControlCount(); i < n; ++i) {
        TControl* c = Parent->Controls(i);
        if (dynamic_cast<TWinControl*>(c)) break;  // the windowed ones follow the windowless ones
        r.push_back(c);
    }
    return r;
}

std::vector<TWinControl*> WindowedChildren(const TWinControl* Parent) {
    std::vector<TWinControl*> r;
    for (int32_t i = 0, n = Parent->ControlCount(); i < n; ++i)
        if (auto* w = dynamic_cast<TWinControl*>(Parent->Controls(i))) r.push_back(w);
    return r;
}

// Walks up to the nearest control whose canvas has pfPaintRoot, adding each position passed but
// not the root's own. A child at (10, 5) in a panel at (20, 30) inside the root adds (30, 35) to
// Offset. Without a root, Control itself is returned and Offset stays unchanged.
TControl* RootOf(TControl* Control, TPoint& Offset) {
    TPoint off = Offset;
    for (TControl* c = Control; c; c = c->Parent()) {
        TQuickControlCanvasEx* k = KitCanvas(c);
        if (k && (k->PaintFlags & pfPaintRoot)) {
            Offset = off;
            return c;
        }
        off.X += c->Left(), off.Y += c->Top();
    }
    return Control;
}

// Only the root's list matters, and only if it already exists; a list not yet made has nothing to
// go stale.
void MarkPaintListStale(TControl* Control) {
    TPoint off;
    TControl* root = RootOf(Control, off);
    if (TQuickControlCanvasEx* k = KitCanvas(root))
        if (k->PaintListIfAny()) k->PaintList().State = TQuickPaintList::plStale;
}

// Covers the whole subtree, going on through controls that have no kit canvas. The canvases share
// the one Metrics pointer.
void SetDispMetrics(TControl* Control, uikit::TDispMetrics* Metrics) {
    if (!Control) return;
    if (TQuickControlCanvasEx* k = KitCanvas(Control)) k->DispMetrics = Metrics;
    if (auto* w = dynamic_cast<TWinControl*>(Control))
        for (int32_t i = 0; i < w->ControlCount(); ++i) SetDispMetrics(w->Controls(i), Metrics);
}

void BeginPaintListChange(TControl* Root) {
    if (TQuickControlCanvasEx* k = KitCanvas(Root)) {
        TQuickPaintList& l = k->PaintList();
        // Suspensions nest by counting. The counter stops at 0xFFFF instead of wrapping to 0,
        // which would read as not suspended.
        if (l.SuspendCount < 0xFFFF) ++l.SuspendCount;
    }
}

void EndPaintListChange(TControl* Root) {
    if (TQuickControlCanvasEx* k = KitCanvas(Root)) {
        TQuickPaintList& l = k->PaintList();
        // An unmatched call stops at zero instead of wrapping the counter round.
        if (l.SuspendCount > 0) --l.SuspendCount;
    }
}

void CaptureMouse(TControl* Control) {
    if (!Control) return;
    if (vcl::GetCaptureControl() != Control) vcl::SetCaptureControl(Control);
    // Set after the VCL capture has moved, so a handler running during the switch still sees the
    // previous holder.
    CapturedControl = Control;
}

void ReleaseMouse(TControl* Control) {
    // Only the current holder can release; a late call from a control that already lost the
    // capture does nothing.
    if (!Control || CapturedControl != Control) return;
    // Cleared before the VCL capture goes, so a WMCaptureChanged set off by the release finds no
    // windowless holder to send a button-up to.
    CapturedControl = nullptr;
    // Another control may have taken the VCL capture meanwhile, and it must keep it.
    if (vcl::GetCaptureControl() == Control) vcl::SetCaptureControl(nullptr);
}

TControl* KitCaptureControl() { return CapturedControl; }
TControl* KitContextControl() { return ContextControl; }

// ---- fade arithmetic ----------------------------------------------------------------------------

float NextFadeLevel(float F, double K600, double K300, bool& Done) {
    // One step of FadePaintAlpha, whose range is 156 wide. Without the snap, the level would creep
    // towards its target long after the change stopped showing.
    constexpr double Snap = 1.0 / 156;
    double f = F;
    Done = false;
    if (f >= 0) {
        f = (f - 1) * K600 + 1;
        if (f >= 1 - Snap) f = 1, Done = true;
    } else {
        f = f * K300;
        if (f >= -Snap) f = 0, Done = true;
    }
    return float(f);
}

// Maps level 0 to 256, 0.5 to 178 and 1 to 100. The sign is dropped because it carries only the
// direction.
int32_t FadePaintAlpha(float F) { return 256 - int32_t(std::nearbyint(std::fabs(double(F)) * 156)); }

// ---- TQuickGraphicControl -----------------------------------------------------------------------

TQuickGraphicControl::TQuickGraphicControl(vcl::TComponent* AOwner) : vcl::TGraphicControl(AOwner) {
    auto canvas = std::make_unique<TQuickControlCanvasEx>();
    canvas->Bind(this, FPaintFlags);
    FCanvas = std::move(canvas);
    ControlStyle += vcl::csOpaque;
    UpdateClientRect();
}

TQuickGraphicControl::~TQuickGraphicControl() {
    // The order matters: animation ticks and the global pointers are dropped before the canvas,
    // and the canvas loses its back pointer before it is freed.
    Destroying();
    uikit::UnregisterAnimationsOf(this);
    ForgetControl(this);
    if (auto* k = dynamic_cast<TQuickControlCanvasEx*>(FCanvas.get())) k->SetControl(nullptr);
    FCanvas.reset();
}

void TQuickGraphicControl::SetPaintFlags(uint32_t Flags) {
    FPaintFlags = Flags;
    // The control's field, the canvas copy and the style bits describe the same thing and have to
    // change together.
    KitCanvas().PaintFlags = Flags;
    ApplyTransparency(this, Flags);
}

void TQuickGraphicControl::SetPaintAlpha(int32_t A) {
    if (A == FPaintAlpha) return;
    // Worked out before FPaintAlpha is overwritten, since it needs the old value. A control
    // without csOpaque leaves the list as it is.
    const bool stale = CrossesListLimits(FPaintAlpha, A) && ControlStyle.Contains(vcl::csOpaque);
    FPaintAlpha = A;
    if (stale) MarkPaintListStale(this);
    if (Visible()) InvalidateOutside(this);
}

uikit::TQuickFont& TQuickGraphicControl::QuickFont() { return QuickFontOf(this, FQuickFont); }

void TQuickGraphicControl::SetQuickFont(const uikit::TQuickFont& Value) {
    // Assign reports through QuickFontChanged, so setting a font also ends ParentFont, except
    // during reading.
    QuickFont().Assign(&Value);
    Invalidate();
}

void TQuickGraphicControl::QuickFontChanged(vcl::TObject* Sender) { QuickFontChangedOf(this); }

void TQuickGraphicControl::CMParentFontChanged(TMessage& Message) {
    // The quick font is brought up to date before the inherited handler reacts to the change.
    AdoptParentQuickFont(this, FQuickFont.get());
    vcl::TGraphicControl::CMParentFontChanged(Message);
}

void TQuickGraphicControl::Loaded() {
    // The inherited call comes first because it ends the csLoading state, in which
    // AdoptParentQuickFont refuses to work.
    vcl::TGraphicControl::Loaded();
    QuickFontLoaded(this, FQuickFont.get());
}

void TQuickGraphicControl::UpdateClientRect() {
    // With pfHotMargins the client area reaches past the bounds: width 100 with margins 4 and 6
    // runs from -4 to 106.
    if (FPaintFlags & pfHotMargins)
        FClientRect = {-Margins().Left, -Margins().Top, Width() + Margins().Right, Height() + Margins().Bottom};
    else FClientRect = {0, 0, Width(), Height()};
}

void TQuickGraphicControl::RequestAlign() {
    vcl::TGraphicControl::RequestAlign();
    UpdateClientRect();
}

void TQuickGraphicControl::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
    AWidth = std::max(AWidth, 0), AHeight = std::max(AHeight, 0);
    if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
    const bool sized = AWidth != FWidth || AHeight != FHeight;
    // Invalidated once with the old bounds and again after the fields change, so both the area
    // left behind and the new one repaint.
    if (Visible()) InvalidateOutside(this);
    FLeft = ALeft, FTop = ATop, FWidth = AWidth, FHeight = AHeight;
    UpdateAnchorRules();
    UpdateClientRect();
    MarkPaintListStale(this);
    if (Visible()) InvalidateOutside(this);
    // RequestAlign can run code that destroys this control, so its life is checked before any
    // member is used again. Resize is for real size changes outside loading, not for plain moves.
    auto life = Life();
    RequestAlign();
    if (!life.expired() && sized && !Loading(this)) Resize();
}

void TQuickGraphicControl::Invalidate() { controls::InvalidateRect(this, WholePlane); }

void TQuickGraphicControl::InvalidateControl(bool IsVisible, bool IsOpaque) { InvalidateOutside(this); }

void TQuickGraphicControl::CMVisibleChanged(TMessage& Message) {
    // There is no Visible test here, unlike in the other setters: when the control has just been
    // hidden, the area it covered must still repaint.
    MarkPaintListStale(this);
    InvalidateOutside(this);
}

void TQuickGraphicControl::SetZOrderPosition(int32_t Position) {
    vcl::TGraphicControl::SetZOrderPosition(Position);
    MarkPaintListStale(this);
    if (Visible()) InvalidateOutside(this);
}

void TQuickGraphicControl::SetZOrder(bool TopMost) {
    if (!Parent()) return;
    // Positions count among windowless siblings only, with the topmost last: of five, the top is 4
    // and the bottom 0.
    SetZOrderPosition(TopMost ? int32_t(WindowlessChildren(Parent()).size()) - 1 : 0);
}

void TQuickGraphicControl::ChangeScale(int32_t M, int32_t D) {
    if (M == D || D == 0) return;
    ScaleQuickFont(this, FQuickFont.get(), M, D);
    // Hot margins stay proportional.
    const TRect c = FClientRect;
    // The margins are recovered from the client rectangle and must be read before the inherited
    // call changes the size. A rectangle from -4 to 106 at width 100 gives 4 and 6.
    const int32_t dl = -c.Left, dt = -c.Top, dr = c.Right - Width(), db = c.Bottom - Height();
    vcl::TGraphicControl::ChangeScale(M, D);
    // The product is 64-bit so that large values do not overflow, and the division truncates: 5 at
    // 3/2 gives 7.
    auto scale = [&](int32_t V) { return int32_t(int64_t(V) * M / D); };
    // Built on the new size: margins 4 and 6 at 3/2 become 6 and 9, so a width of 150 runs from -6
    // to 159.
    FClientRect = {-scale(dl), -scale(dt), Width() + scale(dr), Height() + scale(db)};
}

void TQuickGraphicControl::WndProc(TMessage& Message) { vcl::TGraphicControl::WndProc(Message); }

// Without pfSolid the mouse passes through to whatever lies behind.
void TQuickGraphicControl::CMHitTest(TMessage& Message) { Message.Result = (FPaintFlags & pfSolid) ? 1 : 0; }

void TQuickGraphicControl::CMDesignHitTest(TMessage& Message) {
    // The top quarter is left out: at height 40, rows 0 to 9 miss and row 10 is the first hit.
    Message.Result = (FPaintFlags & pfDesignHit) && Message.Pos().Y >= Height() / 4 ? 1 : 0;
}

// A right press makes this the context control; touch replayed as mouse does not on a csTouch
// control (the touch engine marks those presses with the ssTouch shift state).
void TQuickGraphicControl::WMRButtonDown(TMessage& Message) {
    if (!(ControlStyle.Contains(vcl::csTouch) && vcl::GetShiftState().Contains(vcl::ssTouch))) ContextControl = this;
    vcl::TGraphicControl::WMRButtonDown(Message);
}

// Served only for the control the right press went to; otherwise swallowed.
void TQuickGraphicControl::WMContextMenu(TMessage& Message) {
    if (ContextControl != this) {
        Message.Result = 1;
        return;
    }
    vcl::TGraphicControl::WMContextMenu(Message);
}

void TQuickGraphicControl::StartFade(bool Disabled) {
    // A negative result means the opacity stays as it is, because the fade is finished or the tick
    // will drive it.
    const int32_t a = StartFadeOf(FFadeLevel, Disabled, uikit::TAnimEvent::Of<&TQuickGraphicControl::StepFade>(this));
    if (a >= 0) SetPaintAlpha(a);
}

void TQuickGraphicControl::StepFade() {
    // This must be the same event StartFade registered, since StepFadeOf uses it to unregister.
    SetPaintAlpha(StepFadeOf(FFadeLevel, uikit::TAnimEvent::Of<&TQuickGraphicControl::StepFade>(this)));
}

// ---- TQuickWinControl ---------------------------------------------------------------------------

TQuickWinControl::TQuickWinControl(vcl::TComponent* AOwner) : vcl::TWinControl(AOwner) {
    ControlStyle += vcl::csOpaque;
}

TQuickWinControl::~TQuickWinControl() {
    Destroying();
    uikit::UnregisterAnimationsOf(this);
    ForgetControl(this);
}

void TQuickWinControl::SetPaintFlags(uint32_t Flags) {
    FPaintFlags = Flags;
    // This class makes no canvas of its own; TQuickCustomControl does, so FCanvas may be empty
    // here.
    if (auto* k = dynamic_cast<TQuickControlCanvasEx*>(FCanvas.get())) k->PaintFlags = Flags;
    ApplyTransparency(this, Flags);
    UpdateWindowStyle();
}

void TQuickWinControl::UpdateWindowStyle() {
    // Without a window there is nothing to set yet; CreateWnd calls this again once the handle
    // exists.
    if (!HandleAllocated()) return;
    const platform::TWindowHandle h = FHandle;
    const uint32_t style = platform::GetWindowStyle(h);
    // WsClipChildren would make Windows cut the child windows out of a paint root's drawing, so a
    // root goes without it and other controls have it.
    const uint32_t want =
        (FPaintFlags & pfPaintRoot) ? style & ~platform::WsClipChildren : style | platform::WsClipChildren;
    if (want != style) platform::SetWindowStyle(h, want);
    if (ControlStyle.Contains(vcl::csAcceptsControls) || (FPaintFlags & pfTouchTarget)) {
        const platform::TSystemVersion v = platform::GetSystemVersion();
        if (v.Major >= 6 && v.Minor >= 2) platform::RegisterTouchWindow(h, 0);
    }
}

void TQuickWinControl::SetPaintRoot(bool On) {
    // Marked on both sides of the switch because RootOf answers differently. When turning on, the
    // first call reaches the outer root and the second this control; when turning off, it is the
    // other way round.
    MarkPaintListStale(this);
    SetPaintFlags(On ? FPaintFlags | pfPaintRoot | pfNoFlicker : FPaintFlags & ~pfPaintRoot);
    MarkPaintListStale(this);
}

void TQuickWinControl::SetPaintAlpha(int32_t A) {
    if (A == FPaintAlpha) return;
    // Wider than the windowless rule: a control that accepts children also makes the list stale,
    // even if it is not opaque.
    const bool stale = CrossesListLimits(FPaintAlpha, A) &&
                       (ControlStyle.Contains(vcl::csOpaque) || ControlStyle.Contains(vcl::csAcceptsControls));
    FPaintAlpha = A;
    if (stale) MarkPaintListStale(this);
    if (Visible()) InvalidateOutside(this);
}

uikit::TQuickFont& TQuickWinControl::QuickFont() { return QuickFontOf(this, FQuickFont); }

void TQuickWinControl::SetQuickFont(const uikit::TQuickFont& Value) {
    QuickFont().Assign(&Value);
    Invalidate();
}

void TQuickWinControl::QuickFontChanged(vcl::TObject* Sender) { QuickFontChangedOf(this); }

void TQuickWinControl::CMParentFontChanged(TMessage& Message) {
    AdoptParentQuickFont(this, FQuickFont.get());
    vcl::TWinControl::CMParentFontChanged(Message);
}

void TQuickWinControl::Loaded() {
    vcl::TWinControl::Loaded();
    QuickFontLoaded(this, FQuickFont.get());
}

void TQuickWinControl::CreateParams(vcl::TCreateParams& Params) {
    vcl::TWinControl::CreateParams(Params);
    Params.ClassCursor = false;
}

void TQuickWinControl::CreateWnd() {
    vcl::TWinControl::CreateWnd();
    // Follows the inherited call because the style needs a handle, and runs again each time the
    // window is recreated.
    UpdateWindowStyle();
    MarkPaintListStale(this);
}

void TQuickWinControl::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
    AWidth = std::max(AWidth, 0), AHeight = std::max(AHeight, 0);
    // Without a window, or while it is minimised, the inherited method deals with the bounds.
    if (!HandleAllocated() || platform::IsIconic(FHandle)) {
        vcl::TWinControl::SetBounds(ALeft, ATop, AWidth, AHeight);
        MarkPaintListStale(this);
        return;
    }
    if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
    uint32_t flags = platform::SwpNoZOrder | platform::SwpNoActivate;
    if (AWidth == FWidth && AHeight == FHeight) flags |= platform::SwpNoSize;
    // The old pixels of a transparent control contain the background of its old place, so Windows
    // must not copy them along.
    if (FPaintFlags & pfTransparent) flags |= platform::SwpNoCopyBits;
    auto life = Life();
    // Windows sends its messages during this call, and a handler may destroy the control, hence
    // the check that follows.
    platform::SetWindowPos(FHandle, 0, ALeft, ATop, AWidth, AHeight, flags);
    if (life.expired()) return;
    MarkPaintListStale(this);
    TRect outside{0, 0, Width(), Height()};
    GetRect_Outside(outside);
    // An ordinary move is left to Windows. Extra invalidation is needed only where the background
    // shows through or the control draws beyond its client area.
    if ((FPaintFlags & pfTransparent) || !(outside == ClientRect())) InvalidateOutside(this);
}

void TQuickWinControl::WMWindowPosChanged(TMessage& Message) {
    // Covers position changes that reach the window without going through SetBounds.
    MarkPaintListStale(this);
    vcl::TWinControl::WMWindowPosChanged(Message);
}

void TQuickWinControl::Invalidate() { controls::InvalidateRect(this, WholePlane); }

void TQuickWinControl::InvalidateControl(bool IsVisible, bool IsOpaque) { Invalidate(); }

void TQuickWinControl::Update() {
    TPoint off;
    TControl* root = RootOf(this, off);
    // A control inside a paint root passes the request up to it, so the pending painting is done
    // there.
    if (root != this && root) return root->Update();
    vcl::TWinControl::Update();
}

void TQuickWinControl::SetZOrderPosition(int32_t Position) {
    vcl::TWinControl::SetZOrderPosition(Position);
    MarkPaintListStale(this);
    if (Visible()) InvalidateOutside(this);
}

void TQuickWinControl::SetZOrder(bool TopMost) {
    if (!Parent()) return vcl::TWinControl::SetZOrder(TopMost);
    // The position counts among windowed siblings only, matching the windowless version.
    SetZOrderPosition(TopMost ? int32_t(WindowedChildren(Parent()).size()) - 1 : 0);
}

void TQuickWinControl::ChangeScale(int32_t M, int32_t D) {
    if (M == D || D == 0) return;
    ScaleQuickFont(this, FQuickFont.get(), M, D);
    vcl::TWinControl::ChangeScale(M, D);
}

void TQuickWinControl::AlignControls(TControl* AControl, TRect& Rect) {
    TPoint off;
    // The root is looked up once, so that the suspension begins and ends on the same list.
    TControl* root = RootOf(this, off);
    BeginPaintListChange(root);
    auto life = Life();
    vcl::TWinControl::AlignControls(AControl, Rect);
    if (life.expired()) return;
    EndPaintListChange(root);
    MarkPaintListStale(this);
}

// The union of the children's bounds, leaving out hidden ones and those with pfNoScroll. The first
// one counted starts the union, so (0, 0) is not pulled in: a lone child from (50, 50) to (80, 70)
// gives just that rectangle.
TRect TQuickWinControl::GetContentExtent() {
    TRect r;
    bool any = false;
    for (int32_t i = 0; i < ControlCount(); ++i) {
        TControl* c = Controls(i);
        if (!c->Visible() || (PaintFlagsOf(c) & pfNoScroll)) continue;
        const TRect b = c->BoundsRect();
        r = any ? TRect{std::min(r.Left, b.Left), std::min(r.Top, b.Top), std::max(r.Right, b.Right),
                        std::max(r.Bottom, b.Bottom)}
                : b;
        any = true;
    }
    return r;
}

void TQuickWinControl::WndProc(TMessage& Message) {
    if (Message.Msg == platform::MsgTouch) return RouteTouch(this, Message);
    vcl::TWinControl::WndProc(Message);
}

void TQuickWinControl::WMPaint(TMessage& Message) {
    PaintRootWindow(this, reinterpret_cast<platform::TDCHandle>(Message.WParam),
                    reinterpret_cast<TDIB*>(Message.LParam));
}

void TQuickWinControl::WMEraseBkgnd(TMessage& Message) {
    if (FPaintFlags & pfEraseBackground) return vcl::TWinControl::WMEraseBkgnd(Message);
    // Tells Windows the background is done, which avoids a flash of background colour before the
    // paint.
    Message.Result = 1;
}

void TQuickWinControl::WMNCHitTest(TMessage& Message) {
    // HtTransparent makes Windows offer the mouse to the window underneath in the same thread.
    Message.Result = (FPaintFlags & pfSolid) ? platform::HtClient : platform::HtTransparent;
}

// Over the client area, where neither the screen nor a control names a cursor, the kit's default
// cursor shows instead of the platform's arrow. The first query builds the kit's cursors.
void TQuickWinControl::WMSetCursor(TMessage& Message) {
    uikit::EnsureKitCursors();
    // The hit code is the low word and is signed: 0xFFFE must read as -2, not 65534.
    const intptr_t hit = int16_t(uint16_t(Message.LParam & 0xFFFF));
    platform::TCursorHandle kit = uikit::KitDefaultCursor();
    if (kit && platform::TWindowHandle(Message.WParam) == FHandle && hit == platform::HtClient && vcl::Screen &&
        vcl::Screen->Cursor() == vcl::crDefault) {
        const platform::TIntPoint sp = platform::GetCursorPos();
        // Passing false leaves disabled children out of the search.
        TControl* c = ControlAtPos(ScreenToClient({sp.X, sp.Y}), false);
        if ((!c || c->Cursor() == vcl::crDefault) && Cursor() == vcl::crDefault) {
            platform::SetCursor(kit);
            Message.Result = 1;
            return;
        }
    }
    vcl::TWinControl::WMSetCursor(Message);
}

// Losing the capture while the left button is still held (someone else took it) ends the drag
// with a release at (-1, -1); the kit's own captured control is exempt.
void TQuickWinControl::WMCaptureChanged(TMessage& Message) {
    auto life = Life();
    // A windowless child that took the kit's capture through this window gets the release
    // itself: the routing no longer knows it once the capture is gone.
    TControl* held = CapturedControl && CapturedControl->Parent() == this ? CapturedControl : nullptr;
    auto heldLife = held ? held->Life() : std::weak_ptr<void>();
    // The inherited handler may destroy this window or the held child, which is why both lives
    // were recorded first.
    vcl::TWinControl::WMCaptureChanged(Message);
    if (life.expired() || CapturedControl == this) return;
    // A negative key state means the button is down. If this window has the capture again, the
    // drag goes on.
    if (platform::GetKeyState(platform::VkLButton) < 0 && platform::GetCapture() != FHandle) {
        // If the held child has died meanwhile, the window takes the release itself.
        if (held && !heldLife.expired()) held->Perform(platform::MsgLButtonUp, 0, platform::MakePointParam(-1, -1));
        else Perform(platform::MsgLButtonUp, 0, platform::MakePointParam(-1, -1));
    }
}

void TQuickWinControl::CMVisibleChanged(TMessage& Message) {
    auto life = Life();
    vcl::TWinControl::CMVisibleChanged(Message);
    if (life.expired()) return;
    MarkPaintListStale(this);
    if (Parent()) InvalidateOutside(this);
}

void TQuickWinControl::CMControlChange(TMessage& Message) {
    vcl::TWinControl::CMControlChange(Message);
    MarkPaintListStale(this);
    auto* child = reinterpret_cast<TControl*>(Message.WParam);
    // LParam 1 means the child was inserted, not removed. It takes over this control's metrics
    // along with its whole subtree; forms are left out.
    if (Message.LParam == 1 && child && !dynamic_cast<vcl::TCustomForm*>(child)) {
        if (auto* k = dynamic_cast<TQuickControlCanvasEx*>(FCanvas.get())) SetDispMetrics(child, k->DispMetrics);
        child->Invalidate();
    }
}

// ---- TQuickCustomControl ------------------------------------------------------------------------

TQuickCustomControl::TQuickCustomControl(vcl::TComponent* AOwner) : TQuickWinControl(AOwner) {
    auto canvas = std::make_unique<TQuickControlCanvasEx>();
    canvas->Bind(this, FPaintFlags);
    FCanvas = std::move(canvas);
}

void TQuickCustomControl::SetPaintFlags(uint32_t Flags) {
    KitCanvas().PaintFlags = Flags;
    TQuickWinControl::SetPaintFlags(Flags);
}

void TQuickCustomControl::PaintWindow(platform::TDCHandle DC) {
    // With pfNoPaint the window's own painting is skipped altogether.
    if (!(FPaintFlags & pfNoPaint)) PaintWithCanvasHandle(this, KitCanvas(), DC);
}

void TQuickCustomControl::StartFade(bool Disabled) {
    const int32_t a = StartFadeOf(FFadeLevel, Disabled, uikit::TAnimEvent::Of<&TQuickCustomControl::StepFade>(this));
    if (a >= 0) SetPaintAlpha(a);
}

void TQuickCustomControl::StepFade() {
    SetPaintAlpha(StepFadeOf(FFadeLevel, uikit::TAnimEvent::Of<&TQuickCustomControl::StepFade>(this)));
}

// ---- TExtraQuickCustomControl -------------------------------------------------------------------

void TExtraQuickCustomControl::SetOnDropFiles(TOnDropFilesEvent Value) {
    FOnDropFiles = Value;
    // Drops are accepted only while a handler is set. Without a window yet, CreateWnd does this
    // instead.
    if (HandleAllocated()) platform::DragAcceptFiles(FHandle, bool(FOnDropFiles));
}

void TExtraQuickCustomControl::CreateWnd() {
    TQuickCustomControl::CreateWnd();
    // Acceptance belongs to the window handle, so a recreated window has to be registered again.
    if (HandleAllocated()) platform::DragAcceptFiles(FHandle, bool(FOnDropFiles));
}

void TExtraQuickCustomControl::WndProc(TMessage& Message) {
    if (Message.Msg != platform::MsgDropFiles) return TQuickCustomControl::WndProc(Message);
    auto drop = reinterpret_cast<platform::TDropHandle>(Message.WParam);
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    const uint32_t count = platform::DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
    if (count > 0 && FOnDropFiles) {
        vcl::TStringList files;
        for (uint32_t i = 0; i < count; ++i) {
            char name[261] = {};  // the 8-bit query, at most 260 characters a name
            platform::DragQueryFile(drop, i, name, sizeof name);
            files.Add(name);
        }
        platform::TIntPoint p;
        platform::DragQueryPoint(drop, p);
        // A copy is called, so the handler may replace or clear FOnDropFiles while it runs.
        // Afterwards only locals and the message are used, not the control.
        TOnDropFilesEvent event = FOnDropFiles;
        // The list is freed on every path, also when the handler throws.
        try {
            event(this, files, TPoint{p.X, p.Y});
        } catch (...) {
            platform::DragFinish(drop);
            Message.Result = 0;
            throw;
        }
    }
    // Also reached when no handler is set, since the drop's memory has to be released either way.
    platform::DragFinish(drop);
    Message.Result = 0;
}

}  // namespace controls
