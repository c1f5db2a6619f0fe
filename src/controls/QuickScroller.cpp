/*
 * Implements a scroll bar with a knob, optional arrow buttons and a selection mode in which the
 * knob stands for a span of values. Mouse, touch and wheel input leads to MoveToSelection, which
 * bounds the position, starts a smoothing glide, fires OnChange and passes the distance to a
 * linked scroller. FPosition is the true value and changes at once; FDispPosition trails behind it
 * while a glide runs, and UpdateKnob turns the displayed value into the pixel geometry that
 * painting and hit testing share. A gesture lives in FDragState from the press to EndDrag, whose
 * Release may start a fling or spring the position back into the move range. Event handlers may
 * destroy the scroller, so code that touches members after one checks a life token first.
 */
#include "controls/QuickScroller.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "graphics/GraphUtils.h"
#include "graphics/VectorDraw.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/Windows.h"
#include "uikit/QuickDispMetrics.h"
#include "uikit/TouchTools.h"

namespace controls {

using vcl::TShiftState;

namespace {

// Nearest whole number, ties to even, held in the 32-bit range (NaN: 0).
int32_t Nearest(double V) {
    // NaN has to be caught first, since clamp lets it through. The clamp comes before the cast
    // because converting an out-of-range double to int32_t is undefined. 2.5 gives 2 and 3.5 gives
    // 4.
    return std::isnan(V) ? 0 : int32_t(std::clamp(std::nearbyint(V), -2147483648.0, 2147483647.0));
}

int64_t NowMs() {
    platform::IClock& c = platform::ActiveClock();
    return platform::CounterToMs(c.Counter(), c.CounterFrequency());
}

int32_t InputDeviceType() {
    return uikit::DispMetricsHooks.InputDeviceType ? uikit::DispMetricsHooks.InputDeviceType() : 0;
}

// A platform colour (0x00BBGGRR) with each channel times F / 256, held at 255.
uint32_t LightenPlatformColor(uint32_t C, int32_t F) { return graphics::ScaleColorRGB(C & 0xFFFFFF, F) & 0xFFFFFF; }

constexpr int32_t ArrowDelay = 240, ArrowRepeat = 30;  // ms: the first repeat, then every one after
constexpr int32_t FlingMerge = 24;                     // ms: closer samples are merged
constexpr double InertiaOutsideMs = 250;               // the shortest decay outside the move range

}  // namespace

// ---- smoothing filter ---------------------------------------------------------------------------

void InitState(TSmootherState& S, double Value) { S = TSmootherState{{0, 0, 0}, Value}; }

// Length is the settling time in steps: with one stage, K = 0.01^(1/Length) leaves 1% of the
// distance after Length steps, so a Length of 10 gives K = 0.63. Chained stages add delay, which
// the division by the square root of their number makes up for. A Length of 0 is raised to 1, so a
// single step still leaves 1% per stage.
void SetupSmoother(TSmootherSettings& F, int32_t Mode, double Length) {
    F = TSmootherSettings{};
    F.Mode = Mode;
    if (!(Length > 0)) Length = 0;  // NaN too
    double k = 0;
    switch (Mode) {
    case 0: k = std::pow(0.01, 1 / std::max(Length, 1.0)); break;
    case 2: k = std::pow(0.01, 1 / std::max(Length / std::sqrt(3.0), 1.0)); break;
    default: k = std::pow(0.01, 1 / std::max(Length / std::sqrt(2.0), 1.0)); break;
    }
    // Modes other than 0 and 2 run two stages, in agreement with the default branch above and with
    // the early return in Step. The three places must change together.
    const int32_t stages = Mode == 0 ? 1 : Mode == 2 ? 3 : 2;
    for (int32_t i = 0; i < stages; ++i) F.K[i] = k;
}

double Step(const TSmootherSettings& F, TSmootherState& S, double X) {
    const double d = X - S.Base;
    S.A[0] = d + (S.A[0] - d) * F.K[0];
    if (F.Mode == 0) return S.Base + S.A[0];
    S.A[1] = S.A[0] + (S.A[1] - S.A[0]) * F.K[1];
    if (F.Mode != 2) return S.Base + S.A[1];
    S.A[2] = S.A[1] + (S.A[2] - S.A[1]) * F.K[2];
    return S.Base + S.A[2];
}

// ---- the buttons --------------------------------------------------------------------------------

namespace {

// The buttons only paint: presses, hover and touch all go to the scroller below them.
void MakePaintOnly(TCustomQuickBtn* B) {
    B->SetPaintFlags(B->PaintFlags() & ~(pfSolid | pfTouchTarget));
    B->SetOptions(B->Options() - tbAutoSize);
}

// Packs the button's state for the OnPaintKnob handlers. Enabled is asked of the whole parent
// chain, so a disabled parent shows as disabled too.
int32_t StateBits(const TCustomQuickBtn* B) {
    return (B->Down() ? psPressed : 0) | (B->Hot() ? psHot : 0) | (B->IsEnabledInTree() ? 0 : psDisabled);
}

}  // namespace

TQuickScrollerHandle::TQuickScrollerHandle(TQuickScroller* AScroller) : TQuickBtn(AScroller), FScroller(AScroller) {
    MakePaintOnly(this);
    SetStayDown(false);
}

// Paints the knob by style and then lays the grip over it. content is the area left inside the
// frame, and the grip is centred in it, so a pressed classic knob moves its grip along with its
// caption. A custom painter takes over the whole knob, grip included.
void TQuickScrollerHandle::Paint() {
    graphics::TDIB* b = Bitmap();
    if (!b || !FScroller) return;
    const TQuickScroller& s = *FScroller;
    const TRect c = ClientRect();
    if (s.OnPaintKnob && s.Options().Contains(nbPaint_Handle))
        return s.OnPaintKnob(FScroller, &KitCanvas(), c, pkHandle, StateBits(this));
    const int32_t lw = s.LineWidth();
    const uint32_t face = PixelOfColor(uint32_t(vcl::ColorToRGB(Color())));
    TRect content = c;
    if (Style() == FS_ClassicFlat2) {
        // A flat face in a black frame; a press sinks the content by a pixel.
        b->FillFramedRect(c, 0xFF000000u, face, 256, lw);
        content = {c.Left + lw, c.Top + lw, c.Right - lw, c.Bottom - lw};
        if (!Down()) {
            const graphics::TShadePair shades = graphics::ShadePair(face, 64, 64);
            b->BevelRect(content, shades.Light, shades.Dark, 256);
        } else {
            content = {content.Left + 1, content.Top + 1, content.Right + 1, content.Bottom + 1};
        }
        PaintCaption(*b, content, GlyphRect(content));
    } else if (Style() == FS_VectorTransparent) {
        // No frame of its own: a shade over the track, deeper while lit or held.
        const int32_t level = Down() ? FXFull : FXLevel();
        // The opacity runs from 80 at rest to 160 when held or fully lit; halfway through the
        // effect it is 120.
        b->RoundFillRect(c, 2 * lw, graphics::ShadePair(face, 160, 160).Dark, 80 + level * 80 / FXFull, true, true,
                         true, true);
        PaintCaption(*b, c, GlyphRect(c));
    } else {
        TQuickBtn::Paint();
    }
    // A caption takes the grip's place, so a knob that shows its number has no ridges.
    if (s.Options().Contains(nbNoGrip) || !Caption().empty()) return;
    // The grip: three short ridges across the middle, where there is room for them.
    const bool horizontal = s.Orientation() == trHorizontal;
    const int32_t along = horizontal ? content.Right - content.Left : content.Bottom - content.Top;
    const int32_t across = horizontal ? content.Bottom - content.Top : content.Right - content.Left;
    const int32_t gap = 3 * lw;
    // With a line width of 1 the gap is 3, so the knob must be at least 12 pixels long and 4
    // across.
    if (along < 4 * gap || across < 4 * lw) return;
    const uint32_t ridge = graphics::ShadePair(face, 96, 96).Dark;
    const int32_t mid = horizontal ? (content.Left + content.Right) / 2 : (content.Top + content.Bottom) / 2;
    // A quarter is left free on both sides: a knob 16 pixels across gets ridges 8 pixels long.
    const int32_t from = (horizontal ? content.Top : content.Left) + across / 4;
    const int32_t to = (horizontal ? content.Bottom : content.Right) - across / 4;
    for (int32_t i = -1; i <= 1; ++i) {
        // With a line width of 1 the ridges start at mid - 3, mid and mid + 3.
        const int32_t p = mid + i * gap - lw / 2;
        b->FillRect(horizontal ? TRect{p, from, p + lw, to} : TRect{from, p, to, p + lw}, ridge, 160);
    }
}

TQuickScrollerBtn::TQuickScrollerBtn(TQuickScroller* AScroller, int32_t ADirection)
    : TQuickBtn(AScroller), FScroller(AScroller), FDirection(ADirection < 0 ? -1 : 1) {
    MakePaintOnly(this);
    SetStayDown(false);
}

// Gives feedback for a step that came without a press on the button, as from the wheel. The effect
// does it where there is one; otherwise the button is held down by hand and FlashTick lets it up
// again.
void TQuickScrollerBtn::Flash() {
    if (FXType() != FX_None) return StartEffect(true, true);
    // Without an effect the button shows pressed for a moment.
    if (Down() || uikit::FancyAnimations <= 0) return;
    const uikit::TAnimEvent tick = uikit::TAnimEvent::Of<&TQuickScrollerBtn::FlashTick>(this);
    // Registered before the button goes down: if registering fails, no tick would come to raise
    // the button again.
    if (!uikit::RegisterAnimation(tick, false)) return;
    FFlashLeft = FlashMs;
    SetDown(true);
}

void TQuickScrollerBtn::FlashTick() {
    // A negative elapsed time counts as zero, so it can't lengthen the flash.
    FFlashLeft -= std::max(0, uikit::AnimElapsedMs());
    if (FFlashLeft > 0) return;
    uikit::UnregisterAnimation(uikit::TAnimEvent::Of<&TQuickScrollerBtn::FlashTick>(this));
    FFlashLeft = 0;
    // A press that came meanwhile keeps the button down.
    if (!FScroller || FScroller->DragState() != dsArrow || FScroller->Arrow(FDirection) != this) SetDown(false);
}

void TQuickScrollerBtn::Paint() {
    graphics::TDIB* b = Bitmap();
    if (!b || !FScroller) return;
    const TQuickScroller& s = *FScroller;
    const TRect c = ClientRect();
    // The custom painter is told the kind by direction: -1, the left or top button, is
    // pkArrowDown, named for the value going down and not for where it points.
    if (s.OnPaintKnob && s.Options().Contains(nbPaint_Arrows))
        return s.OnPaintKnob(FScroller, &KitCanvas(), c, FDirection < 0 ? pkArrowDown : pkArrowUp, StateBits(this));
    const int32_t lw = s.LineWidth();
    if (Style() == FS_ClassicFlat2) {
        const uint32_t face = PixelOfColor(uint32_t(vcl::ColorToRGB(Color())));
        b->FillFramedRect(c, 0xFF000000u, face, 256, lw);
        const TRect inner{c.Left + lw, c.Top + lw, c.Right - lw, c.Bottom - lw};
        const graphics::TShadePair shades = graphics::ShadePair(face, 64, 64);
        // Swapping light and dark turns the raised bevel into a sunken one.
        if (Down()) b->BevelRect(inner, shades.Dark, shades.Light, 256);
        else b->BevelRect(inner, shades.Light, shades.Dark, 256);
    } else {
        TQuickBtn::Paint();
    }
    DrawGlyph(c);
}

// The arrow: a triangle pointing its way, a third of the button's smaller side high.
void TQuickScrollerBtn::DrawGlyph(TRect R) {
    // Drawn from the centre outwards, with FDirection as the sign of the tip. On a 15 by 15 button
    // half is 5: the base is 10 long, and tip and base lie 3 pixels either side of the centre.
    graphics::TDIB* b = Bitmap();
    if (!b || !FScroller) return;
    const bool horizontal = FScroller->Orientation() == trHorizontal;
    const double w = R.Right - R.Left, h = R.Bottom - R.Top;
    const double half = std::min(w, h) / 3;
    // Under 3 pixels on the smaller side there is no room for a triangle. The negated test also
    // turns NaN away.
    if (!(half >= 1)) return;
    // In the classic style the pressed arrow shifts a pixel right and down, to go with the sunken
    // bevel.
    const double cx = R.Left + w / 2 + (Down() && Style() == FS_ClassicFlat2 ? 1 : 0);
    const double cy = R.Top + h / 2 + (Down() && Style() == FS_ClassicFlat2 ? 1 : 0);
    const double tip = half * 0.6 * FDirection, back = -tip;
    graphics::IVectorRenderer& v = graphics::VectorOf(*b);
    v.NewPath();
    if (horizontal) {
        v.MoveTo(cx + tip, cy);
        v.LineTo(cx + back, cy - half);
        v.LineTo(cx + back, cy + half);
    } else {
        v.MoveTo(cx, cy + tip);
        v.LineTo(cx - half, cy + back);
        v.LineTo(cx + half, cy + back);
    }
    v.ClosePath();
    graphics::FillPath(*b, 0xFF000000u, IsEnabledInTree() ? 200 : 90);
}

// ---- TQuickScroller: construction and properties --------------------------------------------------

TQuickScroller::TQuickScroller(vcl::TComponent* AOwner) : TQuickBorderedControl(AOwner) {
    // Touch is the scroller's (its parts are no touch targets); it draws only into bitmaps, so
    // without a paint root above it it paints through one of its own.
    SetPaintFlags(PaintFlags() | pfTouchTarget | pfNoFlicker);
    SetColor(vcl::TColor(0xC0C0C0));
    SetBounds(0, 0, 150, 17);
    // UpdateKnob returns at once while there is no knob, so a resize before this line lays nothing
    // out. The call at the end of the constructor does the first layout, once style and
    // transparency are set.
    FKnob = new TQuickScrollerHandle(this);
    FKnob->SetParent(this);
    SetupSmoother(FSmoother, 3, 0);
    UpdateButtonsLook();
    UpdateTransparency();
    UpdateKnob();
}

// The animation and callback lists hold pointers to this object, so they must let go of it before
// it is gone. The same goes for a mouse lock or capture still held in mid-gesture.
TQuickScroller::~TQuickScroller() {
    uikit::UnregisterAnimationsOf(this);
    uikit::CancelCallbacksFor(this);
    if (MouseLockControl() == this) EndMouseLock();
    if (KitCaptureControl() == this) ReleaseMouse(this);
}

// Returns false when the handler destroyed the scroller; the caller must then return without
// touching a member. An unassigned event counts as survived.
bool TQuickScroller::Fire(const vcl::TNotifyEvent& Event) {
    if (!Event) return true;
    auto life = Life();
    Event(this);
    return !life.expired();
}

int32_t TQuickScroller::LineWidth() const { return DispMetrics() ? DispMetrics()->LineWidth : 1; }
int32_t TQuickScroller::ScaleInt(float X) const {
    return DispMetrics() ? DispMetrics()->ScaleInt(X) : int32_t(std::floor(X));
}
// Extra reach of the selection grips beyond the knob, in scaled pixels. GripAt uses it on both
// sides.
int32_t TQuickScroller::SelectionSlop() const { return ScaleInt(InputDeviceType() == 2 ? 24.0f : 2.0f); }
int32_t TQuickScroller::ClientLength() const { return FOrientation == trHorizontal ? ClientWidth() : ClientHeight(); }
int32_t TQuickScroller::Thickness() const { return FOrientation == trHorizontal ? ClientHeight() : ClientWidth(); }
// Spans the full thickness of the control; From and To run along its axis. UpdateKnob takes the
// outline off the result where there is one.
TRect TQuickScroller::SpanRect(int32_t From, int32_t To) const {
    return FOrientation == trHorizontal ? TRect{From, 0, To, ClientHeight()} : TRect{0, From, ClientWidth(), To};
}

// FMin includes the elastic margin while the caller's minimum doesn't, so the margin is taken off
// for the comparison and for the end that is passed on. Otherwise it would be added a second time
// by SetRange.
void TQuickScroller::SetMin(double V) {
    if (!std::isfinite(V) || V == FMin + FMargin) return;
    SetRange(V, FMax - FMargin, FSelMin);
}

void TQuickScroller::SetMax(double V) {
    if (!std::isfinite(V) || V == FMax - FMargin) return;
    SetRange(FMin + FMargin, V, FSelMin);
}

// Sets the caller's range, widens it by the elastic margin and puts the move range back to the
// whole of the caller's range. For 0 to 100 with nbAutoElastic at scale 1 the margin is 300, so
// FMin is -300, FMax is 400 and the move range is 0 to 100. The margin is worked out here alone. A
// non-finite argument leaves everything as it was.
void TQuickScroller::SetRange(double AMin, double AMax, double ASelMin) {
    if (!std::isfinite(AMin) || !std::isfinite(AMax) || !std::isfinite(ASelMin)) return;
    if (!FOptions.Contains(nbCanSelect)) ASelMin = 0;
    ASelMin = std::max(0.0, ASelMin);
    // The range must hold at least the smallest selection, and a maximum below the minimum is
    // raised to it. The clamps below rely on this order.
    AMax = std::max(AMax, AMin + ASelMin);
    FSelMin = ASelMin;
    FMoveMin = AMin;
    FMoveMax = AMax;
    FMargin = 0;
    if (FOptions.Contains(nbAutoElastic) && AMax > AMin && uikit::FancyAnimations >= 1) {
        const double scale = DispMetrics() ? DispMetrics()->Scale : 1.0;
        FMargin = std::floor(300 * scale);
    }
    FMin = AMin - FMargin;
    FMax = AMax + FMargin;
    FSelLength = std::clamp(FSelLength, FSelMin, std::max(FSelMin, FMax - FMin));
    // A glide in progress may show a value outside the new range. It is pulled in and the filters
    // restart from there, since their old offsets would carry it back out.
    if (FSmoothRegistered) {
        FDispPosition = std::clamp(FDispPosition, FMin, FMax);
        FDispSelLength = std::clamp(FDispSelLength, 0.0, FMax - FMin);
        InitState(FPositionState, FDispPosition);
        InitState(FSelectionState, FDispSelLength);
    }
    FPosition = Bound(FPosition);
    // Bound holds the position in the outer range; without nbElastic or nbEndless the tighter move
    // range applies as well.
    if (!FOptions.Contains(nbElastic) && !FOptions.Contains(nbEndless))
        FPosition = std::clamp(FPosition, FMoveMin, std::max(FMoveMin, FMoveMax - FSelLength));
    // An empty range disables the control, and CMEnabledChanged then ends a gesture in progress. A
    // range that isn't empty enables it, even if it was disabled by hand before.
    SetEnabled(FMax > FMin);
    UpdateKnob();
    Invalidate();
}

// Narrows where the position may rest, within FMin to FMax. Infinite arguments are allowed and
// give the outer ends; B below A gives an empty move range at A. NaN is refused because clamp
// would pass it on. OnChange is not fired.
void TQuickScroller::SetMoveRange(double A, double B) {
    if (std::isnan(A) || std::isnan(B)) return;
    FMoveMin = std::clamp(A, FMin, FMax);
    FMoveMax = std::clamp(B, FMoveMin, FMax);
    double p = Bound(FPosition);
    if (!FOptions.Contains(nbElastic) && !FOptions.Contains(nbEndless))
        p = std::clamp(p, FMoveMin, std::max(FMoveMin, FMoveMax - FSelLength));
    FPosition = p;
    UpdateKnob();
    Invalidate();
}

// Length of the loop in nbEndless mode, or 0 when there is no loop, which callers use as the test.
// FMin and FMin + span are the same place.
double TQuickScroller::EndlessSpan() const {
    const double top = std::max(FMin, FMax - FSelLength);
    return FOptions.Contains(nbEndless) && top > FMin ? top - FMin : 0;
}

// The value to show: the true position at rest, the trailing one during a glide. On a loop a glide
// may run past an end, so its value is wrapped back here and FDispPosition itself stays unwrapped
// for the filter.
double TQuickScroller::DisplayPosition() const {
    if (FDispPosition == NotSmoothing) return FPosition;
    const double span = EndlessSpan();
    if (span <= 0 || !std::isfinite(FDispPosition)) return FDispPosition;
    double x = std::fmod(FDispPosition - FMin, span);
    if (x < 0) x += span;
    return FMin + x;
}

// Fits a value to the outer range, not to the move range. Rounding comes first, so a fractional
// end of the range still wins over nbInteger. NaN yields the current position. The upper end
// leaves room for the selection.
double TQuickScroller::Bound(double X) const {
    if (std::isnan(X)) return FPosition;
    if (FOptions.Contains(nbInteger)) X = std::nearbyint(X);
    const double top = std::max(FMin, FMax - FSelLength);
    if (const double span = EndlessSpan(); span > 0) {
        if (!std::isfinite(X)) return FPosition;  // no place on a loop
        // fmod keeps the sign of its argument, so a negative remainder needs one span added: with
        // FMin 0 and a span of 100, -30 becomes 70 and 130 becomes 30.
        X = std::fmod(X - FMin, span);
        if (X < 0) X += span;
        return FMin + X;
    }
    return std::clamp(X, FMin, top);
}

// Sets the position directly: a glide is cut short, OnChange isn't fired and the linked scroller
// stays put. Only the outer range binds it. MoveTo is the way that does the rest.
void TQuickScroller::SetPosition(double X) {
    if (std::isnan(X)) return;
    StopSmoothing();
    FPosition = Bound(X);
    UpdateKnob();
}

// The upper bound is raised to FSelMin where needed, because clamp is undefined when its bounds
// are crossed. Callers must bound FPosition again afterwards, since its upper end depends on this
// length.
void TQuickScroller::StoreSelection(double Length) {
    if (std::isnan(Length)) return;
    if (!FOptions.Contains(nbCanSelect)) Length = 0;
    FSelLength = std::clamp(Length, FSelMin, std::max(FSelMin, FMax - FMin));
}

void TQuickScroller::SetSelLength(double V) {
    StoreSelection(V);
    FPosition = Bound(FPosition);
    if (!FSmoothRegistered) FDispSelLength = NotSmoothing;
    UpdateKnob();
}

// Zero or a negative size is accepted and means no page: UpdateKnob then makes the knob as long as
// the bar is thick.
void TQuickScroller::SetPageSize(double V) {
    if (!std::isfinite(V)) return;
    FPageSize = V;
    UpdateKnob();
}

// The sign has a meaning: a negative time smooths changes of the selection length too, while a
// positive one smooths the position alone. Zero turns gliding off.
void TQuickScroller::SetSmoothingTime(int32_t V) {
    StopSmoothing();
    FSmoothingTime = V;
    const int32_t tick = uikit::AnimTickInterval > 0 ? uikit::AnimTickInterval : 16;
    // Turns the time into a number of ticks: 320 ms with a factor of 256 and 16 ms ticks gives 20.
    SetupSmoother(FSmoother, 3, std::abs(double(V)) * uikit::SmoothingFactor / (double(tick) * 256));
}

// Zero or less turns the fling off, since Release asks for a time above zero.
void TQuickScroller::SetInertiaTime(int32_t V) {
    StopInertia();
    FInertiaTime = V;
}

void TQuickScroller::SetOrientation(TTrackBarOrientation V) {
    if (V == FOrientation) return;
    FOrientation = V;
    UpdateButtonsLook();
    UpdateKnob();
    Invalidate();
}

void TQuickScroller::SetBtnStyle(TBtnFrameStyle V) {
    // Replaced before the comparison, so setting FS_Transparent twice doesn't cause a second
    // update.
    if (V == FS_Transparent) V = FS_VectorTransparent;
    if (V == FBtnStyle) return;
    FBtnStyle = V;
    UpdateButtonsLook();
    UpdateKnob();
    Invalidate();
}

void TQuickScroller::SetStyle(TQuickScrollerStyle V) {
    // Values past the known styles are ignored and the old style stays.
    if (V == FStyle || int(V) >= ssCount) return;
    FStyle = V;
    // This must come before UpdateButtonsLook, which reads Transparent() to choose borders and
    // options.
    UpdateTransparency();
    UpdateButtonsLook();
    UpdateKnob();
    Invalidate();
}

void TQuickScroller::SetOptions(TNumBarOptions V) {
    if (V == FOptions) return;
    FOptions = V;
    // Without nbCanSelect the length has to be zero, as the position's upper end is reckoned from
    // it.
    if (!FOptions.Contains(nbCanSelect)) {
        FSelMin = 0;
        FSelLength = 0;
    }
    // Turning on nbInteger or nbEndless may make the present position invalid, so it is rounded or
    // wrapped here.
    FPosition = Bound(FPosition);
    UpdateButtonsLook();
    UpdateKnob();
    Invalidate();
}

void TQuickScroller::SetArrowsWidth(int32_t V) {
    V = std::max(0, V);
    if (V == FArrowsWidth) return;
    FArrowsWidth = V;
    UpdateKnob();
    Invalidate();
}

// Linking to itself counts as no link. The free notification lets Notification clear the pointer
// when the linked scroller is destroyed first.
void TQuickScroller::SetLinkedScroller(TQuickScroller* V) {
    if (V == this) V = nullptr;
    if (V == FLinkedScroller) return;
    if (FLinkedScroller) RemoveFreeNotification(FLinkedScroller);
    FLinkedScroller = V;
    if (V) FreeNotification(V);
}

// The knob and arrows may be removed too, so their pointers are cleared here; this is why the code
// elsewhere tests them for null.
void TQuickScroller::Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) {
    TQuickBorderedControl::Notification(AComponent, Operation);
    if (Operation != vcl::opRemove) return;
    if (AComponent == FLinkedScroller) FLinkedScroller = nullptr;
    if (AComponent == FKnob) FKnob = nullptr;
    if (AComponent == FArrowDown) FArrowDown = nullptr;
    if (AComponent == FArrowUp) FArrowUp = nullptr;
}

void TQuickScroller::SetQuickFont(const uikit::TQuickFont& Value) {
    TQuickBorderedControl::SetQuickFont(Value);
    if (FKnob) FKnob->SetQuickFont(Value);
}

uint32_t TQuickScroller::FaceColor() const { return PixelOfColor(uint32_t(vcl::ColorToRGB(Color()))); }

uint32_t TQuickScroller::ButtonColor() const {
    const uint32_t c = uint32_t(vcl::ColorToRGB(Color()));
    // On the default 0xC0C0C0 a channel is 192 x 346 / 256 = 259, held at 255, so the buttons come
    // out white.
    return FStyle == ssDefault ? c : LightenPlatformColor(c, 346);  // x 1.35
}

void TQuickScroller::UpdateTransparency() {
    SetTransparent(FStyle != ssDefault && FStyle != ssSimpleOpaque && FStyle != ssSoberOpaque);
}

// Derives the look of knob and arrows from style, button style, colour and orientation. It has to
// run again whenever one of these changes and after the arrows are created.
void TQuickScroller::UpdateButtonsLook() {
    const bool transparent = Transparent();
    const bool horizontal = FOrientation == trHorizontal;
    auto look = [&](TCustomQuickBtn* B, int32_t Direction) {
        if (!B) return;
        B->SetStyle(FBtnStyle);
        B->SetColor(vcl::TColor(ButtonColor()));
        // The options this function decides on are cleared first, so that nothing of the previous
        // style lingers.
        TTransBtnOptions o = B->Options() - tbBorder - tbShowPressed - tbTransparent;
        if (FBtnStyle == FS_ClassicFlat2) {
            o += tbShowPressed;
            B->SetFXType(FX_None);
        } else {
            B->SetFXType(FX_Color);
            B->SetFXWhen(FX_OnOver);
            B->SetFXAttack(96);
            B->SetFXRelease(48);
            if (FBtnStyle != FS_VectorTransparent) {
                o += tbBorder;
                const bool room = FBtnStyle == FS_SoberGlass || transparent;
                B->BorderStyleEx = room ? TQuickBorderStyleEx{bsxRoom} : TQuickBorderStyleEx{bsxMiter};
            }
        }
        if (transparent || FBtnStyle == FS_VectorTransparent) o += tbTransparent;
        B->SetOptions(o);
        // The arrows' outer corners follow the track's ends.
        TBtnCornerStyle outer = BC_Square;
        if (FStyle == ssArrowEnds) outer = horizontal ? BC_Arrow_Out_H : BC_Arrow_Out_V;
        if (FStyle == ssRoundedEnds) outer = BC_Rounded_Full;
        // Squared first, because a change of orientation moves the outer corners to other places.
        // The knob comes with direction 0 and stays square.
        B->SetAllCorners(BC_Square);
        if (Direction < 0) {  // left or top
            B->TopLeftCorner = outer;
            (horizontal ? B->BottomLeftCorner : B->TopRightCorner) = outer;
        } else if (Direction > 0) {  // right or bottom
            B->BottomRightCorner = outer;
            (horizontal ? B->TopRightCorner : B->BottomLeftCorner) = outer;
        }
    };
    look(FKnob, 0);
    look(FArrowDown, -1);
    look(FArrowUp, 1);
}

void TQuickScroller::CMEnabledChanged(vcl::TMessage& Message) {
    auto life = Life();
    // This may call handlers, hence the life token; the layout is refreshed only if the scroller
    // is still there, since a disabled scroller hides its knob and arrows.
    TQuickBorderedControl::CMEnabledChanged(Message);
    // Disabled mid-gesture (its range emptied): the gesture ends here, with its release.
    if (!Enabled() && FDragState != dsNone) EndDrag({});
    if (!life.expired()) UpdateKnob();
}

void TQuickScroller::CMColorChanged(vcl::TMessage& Message) {
    TQuickBorderedControl::CMColorChanged(Message);
    UpdateButtonsLook();
}

void TQuickScroller::CMTextChanged(vcl::TMessage& Message) {
    TQuickBorderedControl::CMTextChanged(Message);
    UpdateKnob();
}

void TQuickScroller::CMMouseEnter(vcl::TMessage& Message) {
    TQuickBorderedControl::CMMouseEnter(Message);
    FOver = true;
    if (FStyle == ssDefault) Invalidate();
}

void TQuickScroller::CMMouseLeave(vcl::TMessage& Message) {
    TQuickBorderedControl::CMMouseLeave(Message);
    FOver = false;
    // During a gesture the pointer may leave the control while the knob is still held, so the
    // lights stay on until it is over.
    if (FDragState == dsNone) {
        if (FKnob) FKnob->SetHot(false);
        for (TQuickScrollerBtn* arrow : {FArrowDown, FArrowUp})
            if (arrow) arrow->SetHot(false);
    }
    if (FStyle == ssDefault) Invalidate();
}

void TQuickScroller::Resize() {
    UpdateKnob();
    TQuickBorderedControl::Resize();
}

// ---- geometry -----------------------------------------------------------------------------------

bool TQuickScroller::ArrowsShown() const {
    // Decides both whether arrows are laid out and whether MouseDown looks for them, so the two
    // agree. With nbCanSelect the length isn't asked.
    if (!Enabled() || FOptions.Contains(nbHideArrows)) return false;
    if (FOptions.Contains(nbCanSelect)) return true;
    // The arrows may overlap by one line: with 17-pixel arrows and a line of 1, a length of 33 is
    // enough.
    return ClientLength() >= 2 * ScaleInt(float(FArrowsWidth)) - LineWidth();
}

// Squeezes an overshoot for display while FPosition keeps its true value. The knob leaves the end
// at half speed and then slows down: with 300 units of margin, 75 past the end show as 29 and 300
// as 50. Inside the move range the value passes unchanged.
double TQuickScroller::ElasticDisplay(double P) const {
    if (!FOptions.Contains(nbElastic) || FOptions.Contains(nbEndless)) return P;
    if (P < FMoveMin && FMoveMin > FMin) {
        const double m = FMoveMin - FMin;
        return FMoveMin - std::atan((FMoveMin - P) / m * 4) * 0.125 * m;
    }
    const double top = std::max(FMoveMin, FMoveMax - FSelLength);
    if (P > top && FMax > top) {
        const double m = FMax - top;
        return top + std::atan((P - top) / m * 4) * 0.125 * m;
    }
    return P;
}

// A selection spans the track in proportion to the move range; a plain knob's start travels the
// track less the knob.
double TQuickScroller::UnitsPerPixel() const {
    // For a plain knob with a range of 100, a track of 120 and a knob of 20 this is 1 unit per
    // pixel. With no room to travel it is 0, and PositionAtPixel then gives FMoveMin instead of
    // dividing by zero.
    if (FOptions.Contains(nbCanSelect)) return FTrackLength > 0 ? (FMoveMax - FMoveMin) / FTrackLength : 0;
    const int32_t free = FTrackLength - FKnobLength;
    return free > 0 ? (FMoveMax - FMoveMin) / free : 0;
}

// Inverse of the linear layout in UpdateKnob. The result isn't clamped, so a drag past the track's
// end gives a value out of range; the move that follows bounds it or lets it overshoot.
double TQuickScroller::PositionAtPixel(double KnobStart) const {
    return FMoveMin + (KnobStart - FTrackStart) * UnitsPerPixel();
}

// Works out the track and the knob from the displayed value and places the parts. FTrackStart,
// FTrackLength, FKnobOffset and FKnobLength are set here, and hit testing, paging and painting
// read them, so it must run after anything that changes range, size, options or position.
void TQuickScroller::UpdateKnob() {
    if (FInLayout || !FKnob) return;
    // Placing the parts and calling OnSetKnobWidth can lead back here; the flag makes such an
    // inner call return at once.
    FInLayout = true;
    const int32_t len = ClientLength(), lw = LineWidth(), aw = ScaleInt(float(FArrowsWidth));
    const bool arrows = ArrowsShown();
    // The arrows are created as a pair the first time there is need of them, and are later hidden
    // instead of deleted.
    if (arrows && !FArrowDown) {
        FArrowDown = new TQuickScrollerBtn(this, -1);
        FArrowUp = new TQuickScrollerBtn(this, 1);
        FArrowDown->SetParent(this);
        FArrowUp->SetParent(this);
        SetDispMetrics(FArrowDown, DispMetrics());  // made late: they follow the scroller's scale
        SetDispMetrics(FArrowUp, DispMetrics());
        UpdateButtonsLook();
    }
    const int32_t inset = FStyle == ssDefault ? lw : 0;  // inside the outline
    auto place = [&](vcl::TControl* C, int32_t From, int32_t To, bool Show) {
        if (!C) return;
        TRect r = SpanRect(From, To);
        if (FOrientation == trHorizontal) r.Top += inset, r.Bottom -= inset;
        else r.Left += inset, r.Right -= inset;
        // A hidden part keeps its old bounds, which is why hit tests ask for Visible() first.
        if (Show) C->SetBoundsRect(r);
        C->SetVisible(Show);
    };
    const bool arrowsOnly = arrows && FOptions.Contains(nbArrowsOnly);
    if (arrowsOnly) {
        place(FArrowDown, 0, len / 2, true);
        place(FArrowUp, len / 2, len, true);
        // The two arrows share the whole length, which leaves no track and hides the knob.
        FTrackStart = len / 2;
        FTrackLength = 0;
    } else {
        place(FArrowDown, 0, aw, arrows);
        place(FArrowUp, len - aw, len, arrows);
        // Classic arrows touch the track; other styles leave a line between. At a length of 150
        // with 17-pixel arrows and a line of 1, the track starts at 18 and is 114 long. Both ends
        // are treated alike.
        FTrackStart = arrows ? aw + (FBtnStyle == FS_ClassicFlat2 ? 0 : lw) : lw;
        FTrackLength = std::max(0, len - 2 * FTrackStart);
    }
    const int32_t ts = FTrackStart, tl = FTrackLength;
    const double range = FMoveMax - FMoveMin;
    const double pos = ElasticDisplay(DisplayPosition());
    int32_t offset = ts, kl = 0;
    if (FOptions.Contains(nbCanSelect)) {
        const double end = DisplayPosition() + DisplaySelLength();
        const double s = range > 0 ? tl * (pos - FMoveMin) / range : 0;
        // An empty range makes the selection fill the track.
        const double e = range > 0 ? tl * (ElasticDisplay(end) - FMoveMin) / range : tl;
        offset = ts + Nearest(s);
        // The two ends are rounded on their own and then subtracted, so the far end lands on its
        // own nearest pixel. Three line widths keep an empty selection visible.
        kl = std::max(3 * lw, Nearest(e) - Nearest(s));
    } else {
        const int32_t thick = Thickness() - 2 * inset;
        // The knob shows the page's share of the whole, where the range doesn't include the page
        // itself: a track of 120, a range of 300 and a page of 100 give 120 x 100 / 400 = 30
        // pixels.
        const double page = FPageSize > 0 && range + FPageSize > 0 ? tl * FPageSize / (range + FPageSize) : thick;
        if (FOptions.Contains(nbSnapKnobWidth)) kl = thick;
        else if (FOptions.Contains(nb1To1KnobWidth)) kl = Nearest(page);
        else kl = std::max(thick, Nearest(page));
        kl = std::max(kl, 3 * lw);
        if (OnSetKnobWidth) OnSetKnobWidth(this, kl);
        // Comes after the handler, so the length it leaves still fits the track. On a track
        // shorter than three lines the lower bound shrinks with it, which keeps the clamp's bounds
        // in order.
        kl = std::clamp(kl, std::min(3 * lw, tl), std::max(tl, 0));
        const double visibleRange = range - FSelLength;
        // With a track of 120, a knob of 20 and a range of 100, a position 25 above the minimum
        // puts the knob 25 pixels in.
        if (visibleRange > 0) offset = ts + Nearest((tl - kl) / visibleRange * (pos - FMoveMin));
    }
    // Beyond the track's ends the knob is squeezed against the end instead of leaving it.
    if (offset < ts) {
        // A knob of 30 that would start 6 pixels before the track becomes 24 long and starts at
        // the track's edge. It stops shrinking at three line widths, or at its own length if that
        // is less.
        kl = std::max(std::min(3 * lw, kl), kl - (ts - offset));
        offset = ts;
    }
    if (offset + kl > ts + tl) {
        const int32_t over = offset + kl - (ts + tl);
        kl = std::max(std::min(3 * lw, kl), kl - over);
        offset = ts + tl - kl;
    }
    const bool changed = offset != FKnobOffset || kl != FKnobLength;
    FKnobOffset = offset;
    FKnobLength = kl;
    const bool knob = Enabled() && !arrowsOnly && tl > 0;
    place(FKnob, offset, offset + kl, knob);
    const std::string caption =
        FOptions.Contains(nbShowNumber) ? std::to_string(TNumBar::RoundInt(DisplayPosition())) : Text();
    if (FKnob->Caption() != caption) FKnob->SetCaption(caption);
    FKnob->SetEnabled(Enabled());
    FInLayout = false;
    // The page dots are drawn from the knob's length, so the background needs a repaint when the
    // geometry changes.
    if (changed) Invalidate();
}

// ---- moving -------------------------------------------------------------------------------------

void TQuickScroller::StopSmoothing() {
    if (FSmoothRegistered) uikit::UnregisterAnimation(SmoothEvent());
    FSmoothRegistered = false;
    FDispPosition = FDispSelLength = NotSmoothing;
}

void TQuickScroller::StopInertia() {
    if (FInertiaRegistered) uikit::UnregisterAnimation(InertiaEvent());
    FInertiaRegistered = false;
}

// Keeps two samples for the speed that Release works out. With moves at 0, 10 and 30 ms, the one
// at 10 only updates the position of the first sample; the one at 30 then makes a pair 30 ms
// apart. Without the merging, two moves in the same instant would give an absurd speed.
void TQuickScroller::RecordFling(double P) {
    const int64_t t = NowMs();
    if (!FHasSample) {
        FPrevSamplePos = FLastSamplePos = P;
        FPrevSampleTime = FLastSampleTime = t;
        FHasSample = true;
        return;
    }
    if (t - FLastSampleTime < FlingMerge) {  // merged into the latest, whose time stays
        FLastSamplePos = P;
        return;
    }
    FPrevSamplePos = FLastSamplePos;
    FPrevSampleTime = FLastSampleTime;
    FLastSamplePos = P;
    FLastSampleTime = t;
}

void TQuickScroller::MoveTo(double NewPosition, bool Notify, int32_t Flags) {
    MoveToSelection(NewPosition, FSelLength, Notify, Flags);
}

// The common path of moves by input, fling and spring back. It stores the new values, starts a
// glide from what was shown before, then notifies and moves the linked scroller. If nothing
// changed, all that is left is the optional Release.
void TQuickScroller::MoveToSelection(double NewPosition, double Length, bool Notify, int32_t Flags) {
    if (std::isnan(NewPosition) || std::isnan(Length)) return;
    auto life = Life();
    if (!FOptions.Contains(nbCanSelect)) Length = 0;
    if (Flags & mtKeepSelection) {
        // The length is cut to the move range first and the position then shifted, so the
        // selection keeps its size as far as it fits.
        Length = std::min(Length, std::max(0.0, FMoveMax - FMoveMin));
        NewPosition = std::clamp(NewPosition, FMoveMin, std::max(FMoveMin, FMoveMax - Length));
    }
    // Taken before anything is stored, as the change test, the distance for the linked scroller
    // and the start of the glide need the old values.
    const double oldPos = FPosition, oldSel = FSelLength;
    const double oldDispPos = DisplayPosition(), oldDispSel = DisplaySelLength();
    StoreSelection(Length);
    if (!FOptions.Contains(nbElastic) && !FOptions.Contains(nbEndless))
        NewPosition = std::clamp(NewPosition, FMoveMin, std::max(FMoveMin, FMoveMax - FSelLength));
    FPosition = Bound(NewPosition);
    const bool posChanged = FPosition != oldPos, selChanged = FSelLength != oldSel;
    if (posChanged || selChanged) {
        if ((Flags & mtFlingSample) && !(Flags & mtNoFling)) RecordFling(FPosition);
        // A changed selection length makes the display jump unless the smoothing time is negative.
        // If a glide is already running nothing is started again: its next tick reads the new
        // FPosition as target and carries on from where it is.
        const bool jump = (FSmoothingTime >= 0 && selChanged) || !(Flags & mtSmooth) || FSmoothingTime == 0;
        if (jump) {
            StopSmoothing();
        } else if ((posChanged || FSmoothingTime < 0) && uikit::SmoothingFactor > 0 && !FSmoothRegistered) {
            const int32_t tick = uikit::AnimTickInterval > 0 ? uikit::AnimTickInterval : 16;
            // Set up anew for the glide, because the tick interval and smoothing factor are global
            // and may have changed since SetSmoothingTime.
            SetupSmoother(FSmoother, 3,
                          std::abs(double(FSmoothingTime)) * uikit::SmoothingFactor / (double(tick) * 256));
            InitState(FPositionState, oldDispPos);
            InitState(FSelectionState, oldDispSel);
            FDispPosition = oldDispPos;
            FDispSelLength = FSmoothingTime < 0 ? oldDispSel : FSelLength;
            if (uikit::RegisterAnimation(SmoothEvent(), false)) {
                // The flag must be up before the first step: SmoothTick may finish at once, and
                // StopSmoothing unregisters only when it is set.
                FSmoothRegistered = true;
                FFirstSmoothStep = true;
                // This tick may fire OnChange itself. Notify governs just the call further down,
                // so a glide reports its steps even when Notify is false.
                SmoothTick();
                if (life.expired()) return;
            } else {
                FDispPosition = FDispSelLength = NotSmoothing;
            }
        }
        UpdateKnob();
        if (FOptions.Contains(nbUpdateOnChange)) Update();
        // The knob has been laid out by now, so the handler sees the new state.
        if (Notify && !Fire(OnChange)) return;
        if (FLinkedScroller && !FMovingLinked && posChanged) {
            // Both flags up: a scroller linked back to this one does not hand the move back.
            TQuickScroller* linked = FLinkedScroller;
            auto linkedLife = linked->Life();
            FMovingLinked = linked->FMovingLinked = true;
            // The linked scroller gets the distance and not the position: a move from 10 to 25
            // shifts it by 15. mtRelease is held back so that its gesture isn't ended by the move;
            // EndDrag releases it separately.
            linked->MoveTo(linked->Position() + (FPosition - oldPos), Notify, Flags & ~mtRelease);
            // Lowered before the check on this scroller's own life, so the partner isn't left
            // blocked if this one was destroyed by a handler.
            if (!linkedLife.expired()) linked->FMovingLinked = false;
            if (life.expired()) return;
            FMovingLinked = false;
        }
    }
    if (Flags & mtRelease) Release();
}

void TQuickScroller::SmoothTick() {
    auto life = Life();
    int32_t n = 1;
    if (FFirstSmoothStep) FFirstSmoothStep = false;  // the call at registration: one step
    else n = uikit::AnimElapsedTicks();
    if (n <= 0) return;
    // Caps the catch-up work after a long pause.
    n = std::min(n, 1000);
    const double before = DisplayPosition(), beforeSel = DisplaySelLength();
    const double thr = StopThreshold();
    // On a loop the display takes the short way round: the target is the copy of the position
    // nearest to it.
    double target = FPosition;
    const double span = EndlessSpan();
    // With a span of 360, a display at 350 and a position of 10, the target becomes 370: the knob
    // goes 20 forward across the end instead of 340 back.
    if (span > 0) target += span * std::nearbyint((FDispPosition - FPosition) / span);
    bool done = false;
    for (int32_t i = 0; i < n && !done; ++i) {
        FDispPosition = Step(FSmoother, FPositionState, target);
        FDispSelLength = FSmoothingTime < 0 ? Step(FSmoother, FSelectionState, FSelLength) : FSelLength;
        done = std::abs(FDispPosition - target) < thr && std::abs(FDispSelLength - FSelLength) < thr;
    }
    // Finishing drops the last remainder, since the display then falls back to FPosition. A value
    // that isn't finite ends the glide as well, as it could not come within the threshold.
    if (done || !std::isfinite(FDispPosition) || !std::isfinite(FDispSelLength)) StopSmoothing();
    const bool moved = DisplayPosition() != before || DisplaySelLength() != beforeSel;
    UpdateKnob();
    // Last on purpose: the handler may destroy the scroller, and no member is touched after it.
    if (moved) Fire(OnChange);
}

// Ends a movement: tells the owner, then either starts a fling from the recorded samples or
// springs back at once. When a fling starts, the springing back is left to InertiaTick.
void TQuickScroller::Release() {
    auto life = Life();
    if (!Fire(OnRelease)) return;
    StopInertia();
    FVelocity = 0;
    const bool had = FHasSample;
    // The samples are used up here, so the next gesture begins with a fresh one.
    FHasSample = false;
    if (FInertiaTime > 0 && uikit::FancyAnimations >= 1 && had) {
        const double t = double(NowMs() - FLastSampleTime);
        // A release that comes late after the last movement slows the fling sharply; one that
        // comes early counts as 50 ms (a shorter span would divide by next to nothing).
        double d = std::max(0.0, t - 50);
        // A release 70 ms after the last sample gives d = 20, which becomes ((2 + 1)^2 - 1) x 10 =
        // 80, so the divisor is 130 instead of 70.
        if (d > 0) d = ((d * 0.1 + 1) * (d * 0.1 + 1) - 1) * 10;
        // A lone sample has both times equal and gives no speed. FVelocity is in units per tick:
        // 100 units over the minimum of 50 ms at 16 ms a tick make 32.
        if (FLastSampleTime - FPrevSampleTime > FlingMerge - 1)
            FVelocity = (FPosition - FPrevSamplePos) / (d + 50) * std::max(1, uikit::AnimTickInterval);
        if (std::abs(FVelocity) > StopThreshold() && std::isfinite(FVelocity) &&
            uikit::RegisterAnimation(InertiaEvent(), false)) {
            FInertiaRegistered = true;
            return;
        }
    }
    SpringBack();
}

// Brings the position back to the nearer end of the move range, or to a whole page with
// nbSnapToPage. It moves without mtRelease, so it doesn't lead back into Release.
void TQuickScroller::SpringBack() {
    if (EndlessSpan() > 0) return;  // a loop has no ends to come back from
    const double top = std::max(FMoveMin, FMoveMax - FSelLength);
    if (FPosition < FMoveMin) return MoveTo(FMoveMin, true, mtSmooth);
    if (FPosition > top) return MoveTo(top, true, mtSmooth);
    if (FOptions.Contains(nbSnapToPage) && FPageSize > 0) {
        // Pages are counted from the start of the move range: with pages of 30 from 0, a position
        // of 50 goes to 60. The clamp below pulls a last partial page back to the end.
        const double page = FMoveMin + std::nearbyint((FPosition - FMoveMin) / FPageSize) * FPageSize;
        MoveTo(std::clamp(page, FMoveMin, top), true, mtSmooth);
    }
}

void TQuickScroller::InertiaTick() {
    auto life = Life();
    const bool outside = FPosition < FMoveMin || FPosition > std::max(FMoveMin, FMoveMax - FSelLength);
    double T = FInertiaTime;
    // Past the move range the fling dies down faster, so that the springing back starts soon.
    if (outside) T = std::min(T, InertiaOutsideMs);
    FVelocity *= uikit::DecayFactor(T);
    const double before = FPosition;
    MoveTo(FPosition + FVelocity, true, mtSmooth | mtNoFling);
    // A handler may have stopped the fling during the move, and then it must not be finished here
    // a second time.
    if (life.expired() || !FInertiaRegistered) return;
    // An unchanged position means an end was hit, or that rounding swallowed the step: with
    // nbInteger a speed of 0.4 from 10 stays at 10 and would otherwise tick on with no effect.
    if (std::abs(FVelocity) < StopThreshold() || FPosition == before) {
        StopInertia();
        FVelocity = 0;
        SpringBack();
    }
}

// ---- arrows and pages ---------------------------------------------------------------------------

bool TQuickScroller::StepArrow(int32_t Direction) {
    auto life = Life();
    // Turns the step round while the pressed button stays the same; Direction says which arrow is
    // meant.
    const double d = FOptions.Contains(nbReversed) ? -Direction : Direction;
    MoveTo(FPosition + d * FLineSize, true, mtSmooth);
    return !life.expired();
}

// Takes the first step at once and then starts the delayed repeat. The state is set before the
// step, and checked after it, because a handler may end the gesture or destroy the scroller.
void TQuickScroller::BeginArrow(int32_t Direction) {
    auto life = Life();
    FDragState = dsArrow;
    FArrowDir = Direction;
    FArrowRepeating = false;
    CaptureMouse(this);
    if (TQuickScrollerBtn* a = Arrow(Direction)) a->SetDown(true);
    if (life.expired() || !StepArrow(Direction)) return;
    if (FDragState == dsArrow) StartRepeat();
}

// The held arrow or page repeats on the clock: a call of the shared callback timer takes every
// step that fell due since the last one (its ticks may come coalesced, or late).
int32_t TQuickScroller::DueRepeats() {
    // With a step due at 240 ms and the call coming at 305, those of 240, 270 and 300 are counted
    // and the next falls due at 330. Counting from the due time and not from now keeps the average
    // pace when ticks come late.
    const int64_t now = NowMs();
    int32_t n = 0;
    while (now >= FRepeatDue && n < 1000) {
        ++n;
        FRepeatDue += ArrowRepeat;
    }
    // The first call after the initial delay switches the timer to the short interval.
    if (!FArrowRepeating) {
        FArrowRepeating = true;
        uikit::ScheduleCallback(ArrowRepeat,
                                FDragState == dsArrow ? vcl::TNotifyEvent::Of<&TQuickScroller::ArrowTimer>(this)
                                                      : vcl::TNotifyEvent::Of<&TQuickScroller::PageTimer>(this),
                                this);
    }
    return n;
}

// FDragState has to be dsArrow or dsPage already, as it chooses which timer is scheduled.
void TQuickScroller::StartRepeat() {
    FArrowRepeating = false;
    FRepeatDue = NowMs() + ArrowDelay;
    const vcl::TNotifyEvent e = FDragState == dsArrow ? vcl::TNotifyEvent::Of<&TQuickScroller::ArrowTimer>(this)
                                                      : vcl::TNotifyEvent::Of<&TQuickScroller::PageTimer>(this);
    uikit::ScheduleCallback(ArrowDelay, e, this);
}

void TQuickScroller::ArrowTimer(vcl::TObject*) {
    // A tick that arrives after the gesture has ended removes its own callback.
    if (FDragState != dsArrow) {
        uikit::CancelCallback(vcl::TNotifyEvent::Of<&TQuickScroller::ArrowTimer>(this), this);
        return;
    }
    // The state is looked at again before a further step, because the handler of the last one may
    // have ended the gesture.
    for (int32_t i = DueRepeats(); i > 0 && FDragState == dsArrow; --i)
        if (!StepArrow(FArrowDir)) return;
}

bool TQuickScroller::StepPage() {
    auto life = Life();
    // Paging stops once the knob has come under the pointer.
    const bool reached = FArrowDir < 0 ? FPagePixel >= FKnobOffset : FPagePixel < FKnobOffset + FKnobLength;
    // Once the knob is reached nothing moves, yet the result still says the scroller lives, so the
    // timer runs on. MouseMove keeps FPagePixel up to date, and paging resumes if the pointer is
    // pulled further.
    if (!reached) MoveTo(FPosition + FArrowDir * FPageSize, true, mtSmooth);
    return !life.expired();
}

void TQuickScroller::PageTimer(vcl::TObject*) {
    if (FDragState != dsPage) {
        uikit::CancelCallback(vcl::TNotifyEvent::Of<&TQuickScroller::PageTimer>(this), this);
        return;
    }
    for (int32_t i = DueRepeats(); i > 0 && FDragState == dsPage; --i)
        if (!StepPage()) return;
}

// ---- the mouse ----------------------------------------------------------------------------------

void TQuickScroller::WndProc(vcl::TMessage& Message) {
    using namespace platform;
    // A double click counts as a press, so quick clicking doesn't lose steps.
    if (Message.Msg == MsgXButtonDown || Message.Msg == MsgXButtonDblClk || Message.Msg == MsgXButtonUp) {
        const int32_t button = int32_t((Message.WParam >> 16) & 0xFFFF);
        if (Message.Msg == MsgXButtonUp) {
            if (FDragState == dsArrow) EndDrag(vcl::KeysToShiftState(Message.WParam & 0xFFFF));
        } else if (FDragState == dsNone && IsEnabledInTree() && FMax > FMin) {
            // The fourth button steps back, the fifth forward; across, back is to the right.
            int32_t dir = button == 1 ? -1 : 1;
            // A horizontal scroller flips the direction, so the first of the two buttons steps
            // towards the right or higher end.
            if (FOrientation == trHorizontal) dir = -dir;
            StopInertia();
            BeginArrow(dir);
        }
        // Marks the message as handled, also when it started nothing.
        Message.Result = 1;
        return;
    }
    TQuickBorderedControl::WndProc(Message);
}

// Chooses the gesture for a press, in order: arrows, panning, new selection, selection grips, then
// the knob or the track. The first match sets FDragState, which MouseMove and EndDrag go by. A
// second button pressed during a gesture is ignored.
void TQuickScroller::MouseDown(vcl::TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    auto life = Life();
    if (ControlStyle.Contains(vcl::csTouch) && Shift.Contains(vcl::ssTouch) && !Shift.Contains(vcl::ssCommand)) return;
    TQuickBorderedControl::MouseDown(Button, Shift, X, Y);
    if (life.expired() || !IsEnabledInTree() || !(FMax > FMin) || FDragState != dsNone) return;
    if (Button == vcl::mbRight && PopupMenu()) return;  // the context menu's
    FTouchPress = Shift.Contains(vcl::ssTouch) || Shift.Contains(vcl::ssPen);
    const int32_t a = Along(X, Y);
    const bool select = FOptions.Contains(nbCanSelect);
    const bool alt = Shift.Contains(vcl::ssAlt);
    // A press catches a running fling, and old samples must not add to the speed of the new
    // gesture.
    StopInertia();
    FHasSample = false;
    // The arrows.
    if (Button == vcl::mbLeft && !alt && ArrowsShown()) {
        for (TQuickScrollerBtn* arrow : {FArrowDown, FArrowUp}) {
            if (!arrow || !arrow->Visible()) continue;
            const TRect r = arrow->BoundsRect();
            const int32_t from = Along(r.Left, r.Top), to = Along(r.Right, r.Bottom);
            if (a >= from && a < to) return BeginArrow(arrow->Direction());
        }
    }
    // Panning: the content follows the pointer, which the mouse lock hides.
    if (Button == vcl::mbMiddle || (Button == vcl::mbRight && !select) || (Button == vcl::mbLeft && alt)) {
        // Without the mouse lock there is no panning, and the state stays dsNone.
        if (!BeginMouseLock(this, ClientToScreen({X, Y}), Shift)) return;
        CaptureMouse(this);
        FDragState = dsPan;
        RecordFling(FPosition);
        return;
    }
    const double range = FMoveMax - FMoveMin;
    if (select && (Button == vcl::mbRight || Shift.Contains(vcl::ssCtrl))) {
        if (Button == vcl::mbRight && Shift.Contains(vcl::ssCtrl)) {  // everything
            // Selecting everything is complete in itself: it is released right away and starts no
            // drag.
            MoveToSelection(FMoveMin, range, true, mtSmooth);
            if (!life.expired()) Release();
            return;
        }
        FDragState = dsNewSelection;
        FAnchor = std::clamp(PositionAtPixel(a), FMoveMin, FMoveMax);
        CaptureMouse(this);
        if (!FOptions.Contains(nbNotPressed) && FKnob) FKnob->SetDown(true);
        // Collapses the selection to the anchor, or to its smallest length, and lets MouseMove
        // open it from there. The move comes last because its handler may destroy the scroller.
        MoveToSelection(FAnchor, 0, true, mtSmooth | mtFlingSample);
        return;
    }
    if (Button != vcl::mbLeft) return;
    const int32_t ko = FKnobOffset, kl = FKnobLength;
    const bool onKnob = FKnob && FKnob->Visible() && a >= ko && a < ko + kl;
    if (const int32_t grip = select ? GripAt(a, FTouchPress) : 0) {
        FDragState = grip < 0 ? dsSelStart : dsSelEnd;
        // The anchor is the end that stays put. With a selection of 20 to 50 held by its start,
        // the anchor is 50: dragging to 30 gives 30 to 50, and on to 60 gives 50 to 60.
        FAnchor = grip < 0 ? FPosition + FSelLength : FPosition;
    }
    bool jump = false;  // the knob's middle comes under the pointer
    if (FDragState == dsNone) {
        if (onKnob) {
            FDragState = dsKnob;
            // Remembers where the knob was taken hold of, so it doesn't jump under the pointer.
            FGrab = a - ko;
        } else if (FOptions.Contains(nbSlideKnobOnly) && !Shift.Contains(vcl::ssCtrl)) {
            FDragState = dsKnob;  // the knob keeps its place and follows the pointer from here
            // The press is beside the knob here, so the distance may be negative or longer than
            // the knob; subtracting it later keeps the knob in place all the same.
            FGrab = a - ko;
        } else if ((FOptions.Contains(nbSlideKnob) || FOptions.Contains(nbSlideKnobOnly) ||
                    Shift.Contains(vcl::ssCtrl)) &&
                   !FOptions.Contains(nbIncrementalScroll)) {
            FDragState = dsKnob;
            FGrab = kl / 2.0;
            jump = true;
        } else {
            FDragState = dsPage;
            FArrowDir = a < ko ? -1 : 1;
            FPagePixel = a;
            FArrowRepeating = false;
        }
    }
    CaptureMouse(this);
    // The first sample gives the fling its starting point even if the pointer moves just once.
    RecordFling(FPosition);
    if (FDragState != dsPage && !FOptions.Contains(nbNotPressed) && FKnob) FKnob->SetDown(true);
    if (FDragState == dsPage) {
        if (StepPage() && FDragState == dsPage) StartRepeat();
        return;
    }
    if (jump) MoveTo(PositionAtPixel(a - FGrab), true, mtSmooth | mtFlingSample);
}

// A selection's grip at A along the axis: -1 its start, 1 its end, 0 none. Inside the knob the
// grips are a third of it (at most 7 design pixels, 24 for a touch press) at each end; outside,
// they reach the selection slop beyond.
int32_t TQuickScroller::GripAt(int32_t A, bool Touch) const {
    if (!FOptions.Contains(nbCanSelect) || !FKnob || !FKnob->Visible()) return 0;
    const int32_t ko = FKnobOffset, kl = FKnobLength, slop = SelectionSlop();
    if (A < ko - slop || A >= ko + kl + slop) return 0;
    // A knob of 60 has grips of 7 pixels at scale 1, or 20 for touch, where the third is the
    // smaller. The middle third thus remains free for moving the whole selection.
    const int32_t grip = std::min(kl / 3, ScaleInt(Touch ? 24.0f : 7.0f));
    const bool nearStart = A < ko + grip, nearEnd = A >= ko + kl - grip;
    const bool inside = A >= ko && A < ko + kl;
    if (inside && !nearStart && !nearEnd) return 0;
    if (nearStart && nearEnd) return A - ko < ko + kl - A ? -1 : 1;
    return nearStart || A < ko ? -1 : 1;
}

void TQuickScroller::UpdateCursorAt(int32_t A, bool Touch) {
    if (!FOptions.Contains(nbCanSelect)) return;
    const vcl::TCursor want =
        GripAt(A, Touch) ? (FOrientation == trHorizontal ? vcl::crSizeWE : vcl::crSizeNS) : vcl::crDefault;
    // Set on change alone, as this runs with the hover movements.
    if (Cursor() != want) SetCursor(want);
}

void TQuickScroller::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
    auto life = Life();
    TQuickBorderedControl::MouseMove(Shift, X, Y);
    if (life.expired()) return;
    const int32_t a = Along(X, Y);
    switch (FDragState) {
    case dsKnob: MoveTo(PositionAtPixel(a - FGrab), true, mtSmooth | mtFlingSample); return;
    case dsPan: {
        // Panning goes by the movement since the last call and not by a pointer position. Dividing
        // by the scale makes the same hand movement give the same distance at different scales.
        const vcl::TPoint m = MoveMouseLock();
        const double scale = DispMetrics() ? DispMetrics()->Scale : 1.0;
        const double units = Along(m.X, m.Y) / scale * FMoveSpeed;
        if (units != 0) MoveTo(FPosition + units, true, mtSmooth | mtFlingSample);
        return;
    }
    case dsNewSelection:
    case dsSelStart:
    case dsSelEnd: {
        // Held to the outer range here; the move then applies the move range where no overshoot is
        // allowed. Sorting the two ends lets the pointer cross the anchor.
        const double p = std::clamp(PositionAtPixel(a), FMin, FMax);
        const double from = std::min(p, FAnchor), to = std::max(p, FAnchor);
        MoveToSelection(from, to - from, true, mtSmooth | mtFlingSample);
        return;
    }
    // Records the pointer's place and leaves the moving to the timer.
    case dsPage: FPagePixel = a; return;
    case dsArrow: return;
    default: break;
    }
    // Hover: the knob and arrows light under the pointer.
    auto over = [&](vcl::TControl* C) {
        if (!C || !C->Visible()) return false;
        const TRect r = C->BoundsRect();
        return X >= r.Left && X < r.Right && Y >= r.Top && Y < r.Bottom;
    };
    // The buttons get no mouse input of their own, so the scroller lights them by hand.
    if (FKnob) FKnob->SetHot(over(FKnob));
    for (TQuickScrollerBtn* arrow : {FArrowDown, FArrowUp})
        if (arrow) arrow->SetHot(over(arrow));
    UpdateCursorAt(a, Shift.Contains(vcl::ssTouch));
}

void TQuickScroller::EndDrag(TShiftState Shift) {
    auto life = Life();
    const int32_t state = FDragState;
    // Cleared before the mouse is let go and handlers run: if one of them leads back here, the
    // second call finds dsNone and returns.
    FDragState = dsNone;
    if (state == dsNone) return;
    if (state == dsPan && MouseLockControl() == this) EndMouseLock();
    if (state == dsArrow || state == dsPage) uikit::CancelCallbacksFor(this);
    ReleaseMouse(this);
    if (FKnob) FKnob->SetDown(false);
    if (life.expired()) return;
    if (state == dsArrow)
        if (TQuickScrollerBtn* a = Arrow(FArrowDir)) a->SetDown(false);
    if (life.expired()) return;
    // After a touch no pointer is left hovering over the knob.
    if (FTouchPress && FKnob) FKnob->SetHot(false);
    FTouchPress = false;
    if (FLinkedScroller) {
        // The linked scroller was sampled along with the moves it was handed, so it gets its own
        // release and with it its own fling or spring back.
        FLinkedScroller->Release();
        if (life.expired()) return;
    }
    Release();
}

void TQuickScroller::MouseUp(vcl::TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    auto life = Life();
    // The button isn't compared with the one that began the gesture; letting go of another one
    // ends it too.
    if (FDragState != dsNone) EndDrag(Shift);
    if (life.expired()) return;
    TQuickBorderedControl::MouseUp(Button, Shift, X, Y);
}

bool TQuickScroller::DoMouseWheel(TShiftState Shift, int32_t WheelDelta, TPoint MousePos) {
    auto life = Life();
    if (TQuickBorderedControl::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
    if (life.expired()) return true;
    if (!IsEnabledInTree() || !(FMax > FMin)) return false;
    // During a gesture the wheel is swallowed, so the position isn't moved from two sides.
    if (FDragState != dsNone || WheelDelta == 0) return true;
    double steps = 0;
    // With pages, or with a line of at least a sixteenth of FMax, a wheel message moves by one
    // line whatever its delta: at an FMax of 100 that begins at a line size of 6.25.
    if (FOptions.Contains(nbPages) || FLineSize >= FMax / 16 || FLineSize < 0) {
        steps = WheelDelta > 0 ? 1 : -1;
    } else {
        // With 3 lines a full notch of 120 gives 3 steps and a fine delta of 40 gives 1. In page
        // mode the steps are page / line, so a page of 50 and a line of 5 make 10 steps, which the
        // move below turns back into 50.
        const uint32_t lines = platform::GetWheelScrollLines();
        // The system's "a page at a time" is one page per notch.
        if (lines > 100) steps = double(WheelDelta) / 120 * (FLineSize != 0 ? FPageSize / std::abs(FLineSize) : 1);
        else steps = double(WheelDelta) * lines / 120;
    }
    if (FOptions.Contains(nbReversed)) steps = -steps;
    if (steps == 0) return true;
    StopInertia();
    // Without a sample the Release below can't start a fling; it just springs back or snaps to a
    // page.
    FHasSample = false;
    // Turning the wheel away from the user is a positive delta and lowers the position.
    MoveTo(FPosition - steps * std::abs(FLineSize), true, mtSmooth);
    if (life.expired()) return true;
    if (ArrowsShown())
        if (TQuickScrollerBtn* a = Arrow(steps > 0 ? -1 : 1)) a->Flash();
    Release();
    return true;
}

void TQuickScroller::DoTouch() {
    auto life = Life();
    TQuickBorderedControl::DoTouch();
    if (life.expired()) return;
    const uikit::TTouchPoint* p = uikit::TouchEngine.Touch(0);
    // A touch point that has nothing new for this control is skipped, so no event is replayed
    // twice.
    if (!p || !p->IsNewOnTarget()) return;
    // The replay bit (ssCommand) tells these from the mouse messages the system makes from touch.
    const TShiftState shift = vcl::GetShiftState() + TShiftState{vcl::ssLeft, vcl::ssTouch, vcl::ssCommand};
    const int32_t x = Nearest(p->X), y = Nearest(p->Y);
    if (p->IsDown()) {
        MouseDown(vcl::mbLeft, shift, x, y);
        // Touch has no hover, so the knob is lit by hand for the gesture, and EndDrag puts it out.
        if (!life.expired() && FKnob && FDragState != dsNone) FKnob->SetHot(true);
    } else if (p->IsUp()) {
        MouseUp(vcl::mbLeft, shift, x, y);
    } else {
        MouseMove(shift, x, y);
    }
}

// ---- painting -----------------------------------------------------------------------------------

void TQuickScroller::Paint() {
    graphics::TDIB* b = Bitmap();
    if (!b) return;
    const TRect r = ClientRect();
    const int32_t lw = LineWidth();
    // A custom painter replaces the whole background, page dots included.
    if (OnPaintKnob && FOptions.Contains(nbPaint_Background))
        return OnPaintKnob(this, &KitCanvas(), r, pkBackground, IsEnabledInTree() ? (FOver ? psHot : 0) : psDisabled);
    const uint32_t face = FaceColor();
    const TRect track = SpanRect(FTrackStart, FTrackStart + FTrackLength);
    switch (FStyle) {
    case ssDefault: {
        b->FrameRect(r, 0xFF000000u, 256, lw);
        const uint32_t fill = FOver ? graphics::ShadePair(face, 40, 40).Dark : face;
        // The whole track: a knob drawn in a transparent button style shows it through.
        b->FillRect({r.Left + lw, r.Top + lw, r.Right - lw, r.Bottom - lw}, fill);
        break;
    }
    case ssSimple:
    case ssSimpleOpaque: {
        // The plain style lets a little of what lies behind show through; the opaque one covers
        // it.
        const int32_t alpha = FStyle == ssSimple ? 224 : 256;
        if (BorderStyle() == bsBlack) b->FillFramedRect(r, 0xFF000000u, face, alpha, lw);
        else b->FillRect(r, face, alpha);
        break;
    }
    case ssSimpleTransparent: break;
    case ssSober:
    case ssSoberOpaque: {
        if (FStyle == ssSoberOpaque) b->FillRect(r, face);
        // A groove along the middle of the track.
        const int32_t mid = Thickness() / 2, g = std::max(1, lw);
        const uint32_t groove = graphics::ShadePair(face, 80, 80).Dark;
        const TRect line = FOrientation == trHorizontal ? TRect{track.Left, mid - g, track.Right, mid + g}
                                                        : TRect{mid - g, track.Top, mid + g, track.Bottom};
        b->FillRect(line, groove, 224);
        break;
    }
    case ssArrowEnds:
    case ssRoundedEnds: {
        const int32_t radius = FStyle == ssRoundedEnds ? Thickness() / 2 : 0;
        b->RoundFillRect(r, radius, face, 224, true, true, true, true);
        break;
    }
    }
    if (FOptions.Contains(nbPages) && FPageSize > 0 && FTrackLength > 0) {
        // A dot where the knob's middle stands at each page.
        const double range = FMoveMax - FMoveMin - FSelLength;
        // A range of 100 with pages of 30 gives 4 dots, at 0, 30, 60 and 90. The cap is applied
        // before the conversion, so a tiny page size can neither overflow the integer nor draw
        // without end.
        const int32_t pages = range > 0 ? int32_t(std::min(std::floor(range / FPageSize) + 1, 1024.0)) : 1;
        const int32_t free = FTrackLength - FKnobLength;
        const uint32_t dot = graphics::ShadePair(face, 120, 120).Dark;
        const float cy = Thickness() / 2.0f - 0.5f;
        for (int32_t i = 0; i < pages; ++i) {
            const double at = range > 0 ? std::min(1.0, i * FPageSize / range) : 0;
            // Uses the same travel as UpdateKnob, the track less the knob, plus half a knob, so
            // the knob's middle covers a dot when it rests on that page.
            const float c = float(FTrackStart + FKnobLength / 2.0 + at * free) - 0.5f;
            if (FOrientation == trHorizontal) b->Disc(c, cy, 0, float(lw) * 1.5f, dot, 1);
            else b->Disc(cy, c, 0, float(lw) * 1.5f, dot, 1);
        }
    }
}

// ---- TNumBar ------------------------------------------------------------------------------------

TNumBar::TNumBar(vcl::TComponent* AOwner) : TQuickScroller(AOwner) { SetOptions(Options()); }

int32_t TNumBar::RoundInt(double V) { return std::isnan(V) ? 0 : Nearest(V); }

// Forces whole numbers and bars a selection, whatever the caller asks for. The constructor passes
// its options through here once, because the base constructor doesn't apply these two rules.
void TNumBar::SetOptions(TNumBarOptions V) { TQuickScroller::SetOptions(V + nbInteger - nbCanSelect); }

}  // namespace controls
