#pragma once
// The kit's scroll bar and range slider (TQuickScroller) and its whole-number form (TNumBar): a
// windowed, bordered control holding a knob and two optional arrow buttons, with a floating-point
// position that can be smoothed on the shared animation timer, flung with inertia, stretched
// elastically beyond its move range and, optionally, widened into a selectable sub-range. The
// buttons only paint; the scroller takes every press itself. Also the kit's smoothing filter.
// Controls belong to their owners; user-interface thread only (ticks come from the shared timers).
//
// Sections: smoothing filter; enumerations and options; TQuickScrollerHandle and
// TQuickScrollerBtn; TQuickScroller; TNumBar.
#include <cmath>
#include <cstdint>
#include <string>

#include "controls/CommonQuickControls.h"
#include "controls/MyTransBtn.h"
#include "uikit/QuickTimers.h"

namespace controls {

// ---- smoothing filter ---------------------------------------------------------------------------

// Coefficients of up to three one-pole stages. Modes: 0 one stage, k = 0.01^(1 / max(L, 1));
// 2 three equal stages over L / sqrt 3; 3 two equal stages over L / sqrt 2 (the scroller's).
// The stretched length is at least 1 tick, so 1 % of a step is left after about L ticks.
struct TSmootherSettings {
    double K[3] = {0, 0, 0};
    int32_t Mode = 0;
};
// The accumulators hold the output's distance from Base, so a filter restarted at a value holds
// that value until its input moves.
struct TSmootherState {
    double A[3] = {0, 0, 0};
    double Base = 0;
};
void InitState(TSmootherState& S, double Value);
void SetupSmoother(TSmootherSettings& F, int32_t Mode, double Length);  // Length in ticks
double Step(const TSmootherSettings& F, TSmootherState& S, double X);   // one tick towards X

// ---- enumerations and options -------------------------------------------------------------------

enum TTrackBarOrientation : uint8_t { trHorizontal, trVertical };
enum TQuickScrollerStyle : uint8_t {
    ssDefault,
    ssSimple,
    ssSimpleOpaque,
    ssSimpleTransparent,
    ssSober,
    ssSoberOpaque,
    ssArrowEnds,
    ssRoundedEnds
};
inline constexpr int ssCount = 8;
enum TNumBarOption : uint8_t {
    nbInteger,
    nbCanSelect,
    nbEndless,
    nbPages,
    nbSnapToPage,
    nbElastic,
    nbAutoElastic,
    nbHideArrows,
    nbArrowsOnly,
    nbShowNumber,
    nbNoGrip,
    nbNotPressed,
    nbSlideKnob,
    nbSlideKnobOnly,
    nbUpdateOnChange,
    nbSnapKnobWidth,
    nb1To1KnobWidth,
    nbPaint_Arrows,
    nbPaint_Handle,
    nbPaint_Background,
    nbIncrementalScroll,
    nbReversed
};
// Beside what their names say: nbPages draws a dot for each page and makes a wheel notch one
// line; nbSnapToPage settles a released position on the nearest page; nbEndless wraps positions
// round Min … Max; nbSnapKnobWidth makes the knob square; nb1To1KnobWidth sizes it to the page's
// share of the track without the square minimum; nbIncrementalScroll makes a press on the track
// page towards the pointer even with nbSlideKnob.
using TNumBarOptions = vcl::TSet<TNumBarOption>;

// MoveTo flags.
inline constexpr int32_t mtSmooth = 1;          // the display follows through the filter
inline constexpr int32_t mtFlingSample = 2;     // record the new position as a fling sample
inline constexpr int32_t mtNoFling = 4;         // leave the fling record alone
inline constexpr int32_t mtRelease = 8;         // Release afterwards
inline constexpr int32_t mtKeepSelection = 16;  // keep a selection inside the move range

// Drag states.
inline constexpr int32_t dsNone = -1, dsKnob = 1, dsPan = 2, dsNewSelection = 3, dsSelStart = 4, dsSelEnd = 5,
                         dsArrow = 6, dsPage = 7;

// What OnPaintKnob is asked to draw, and the state bits it gets.
inline constexpr int32_t pkBackground = 0, pkHandle = 1, pkArrowDown = 2, pkArrowUp = 3;
inline constexpr int32_t psPressed = 1, psHot = 2, psDisabled = 4;

// "Not smoothing" of the displayed values.
inline constexpr double NotSmoothing = 2147483647.0;

class TQuickScroller;
using TSetKnobWidthEvent = vcl::TEvent<vcl::TObject* /*Sender*/, int32_t& /*KnobWidth*/>;
using TPaintKnobEvent = vcl::TEvent<vcl::TObject* /*Sender*/, TQuickControlCanvasEx* /*Canvas*/, TRect /*ARect*/,
                                    int32_t /*DrawWhat*/, int32_t /*State*/>;

// ---- the buttons --------------------------------------------------------------------------------

// The knob: a button that paints the scroller's knob (or lets OnPaintKnob do it) and takes no
// input of its own. Owned by its scroller.
class TQuickScrollerHandle : public TQuickBtn {
public:
    explicit TQuickScrollerHandle(TQuickScroller* AScroller);
    void Paint() override;
    using TCustomQuickBtn::SetHot;

private:
    TQuickScroller* FScroller = nullptr;  // not owned: the owner
};

// An arrow button: Direction -1 steps towards Min, +1 towards Max; paints a triangle pointing
// its way. Owned by its scroller.
class TQuickScrollerBtn : public TQuickBtn {
public:
    TQuickScrollerBtn(TQuickScroller* AScroller, int32_t ADirection);
    void Paint() override;
    void DrawGlyph(TRect R) override;
    // A one-shot highlight (the wheel's feedback): the look goes up and comes back.
    void Flash();
    int32_t Direction() const { return FDirection; }
    bool Flashing() const { return FFlashLeft > 0; }
    using TCustomQuickBtn::SetHot;

private:
    void FlashTick();
    static constexpr int32_t FlashMs = 100;

    TQuickScroller* FScroller = nullptr;  // not owned: the owner
    int32_t FDirection = 1;
    int32_t FFlashLeft = 0;  // ms the pressed look of a flash still lasts
};

// ---- TQuickScroller -----------------------------------------------------------------------------

class TQuickScroller : public TQuickBorderedControl {
public:
    explicit TQuickScroller(vcl::TComponent* AOwner = nullptr);
    ~TQuickScroller() override;

    // ---- range and position (units of the position)
    double Min() const { return FMin; }
    double Max() const { return FMax; }
    void SetMin(double V);
    void SetMax(double V);
    double SelMin() const { return FSelMin; }
    double MoveMin() const { return FMoveMin; }
    double MoveMax() const { return FMoveMax; }
    void SetMoveMin(double V) { SetMoveRange(V, FMoveMax); }
    void SetMoveMax(double V) { SetMoveRange(FMoveMin, V); }
    double Position() const { return FPosition; }
    // Stores without smoothing or notification (smoothing that runs stops); rounded with
    // nbInteger, wrapped with nbEndless, else kept in Min .. Max - SelLength.
    void SetPosition(double X);
    double SelLength() const { return FSelLength; }
    void SetSelLength(double V);
    // What is drawn: the smoothed values while smoothing runs, else the values themselves.
    double DisplayPosition() const;  // wrapped round the loop with nbEndless
    double DisplaySelLength() const { return FDispSelLength == NotSmoothing ? FSelLength : FDispSelLength; }
    bool Smoothing() const { return FSmoothRegistered; }
    double LineSize() const { return FLineSize; }
    void SetLineSize(double V) {
        if (std::isfinite(V)) FLineSize = V;
    }
    double PageSize() const { return FPageSize; }
    void SetPageSize(double V);

    void SetRange(double AMin, double AMax, double ASelMin);
    void SetMoveRange(double A, double B);
    // The one way the user changes the position; Flags are mt… bits.
    void MoveTo(double NewPosition, bool Notify, int32_t Flags);
    // Ends a gesture: OnRelease, then inertia or a spring back into the move range.
    void Release();

    // ---- animation
    // ms; 0 shows every move at once, a negative time glides the selection's length too.
    int32_t SmoothingTime() const { return FSmoothingTime; }
    void SetSmoothingTime(int32_t V);
    int32_t InertiaTime() const { return FInertiaTime; }  // ms
    void SetInertiaTime(int32_t V);
    const TSmootherSettings& Smoother() const { return FSmoother; }
    double FlingVelocity() const { return FVelocity; }  // units per tick, as the last Release set it
    bool Flinging() const { return FInertiaRegistered; }
    float MoveSpeed() const { return FMoveSpeed; }  // units per design pixel of a pan
    void SetMoveSpeed(float V) { FMoveSpeed = V; }

    // ---- look and options
    TTrackBarOrientation Orientation() const { return FOrientation; }
    void SetOrientation(TTrackBarOrientation V);
    TBtnFrameStyle BtnStyle() const { return FBtnStyle; }
    void SetBtnStyle(TBtnFrameStyle V);  // FS_Transparent is kept as FS_VectorTransparent
    TQuickScrollerStyle Style() const { return FStyle; }
    void SetStyle(TQuickScrollerStyle V);
    TNumBarOptions Options() const { return FOptions; }
    virtual void SetOptions(TNumBarOptions V);
    int32_t ArrowsWidth() const { return FArrowsWidth; }  // design pixels
    void SetArrowsWidth(int32_t V);
    TQuickScroller* LinkedScroller() const { return FLinkedScroller; }
    void SetLinkedScroller(TQuickScroller* V);
    void SetQuickFont(const uikit::TQuickFont& Value) override;

    // ---- parts and geometry (client pixels)
    TQuickScrollerHandle* Knob() const { return FKnob; }
    TQuickScrollerBtn* Arrow(int32_t Direction) const { return Direction < 0 ? FArrowDown : FArrowUp; }
    bool ArrowsShown() const;
    int32_t KnobOffset() const { return FKnobOffset; }
    int32_t KnobLength() const { return FKnobLength; }
    int32_t TrackStart() const { return FTrackStart; }
    int32_t TrackLength() const { return FTrackLength; }
    int32_t DragState() const { return FDragState; }
    // The displayed place of a position: the elastic stretch applied beyond the move range.
    double ElasticDisplay(double P) const;
    // Lays the knob and arrows out for the displayed values.
    void UpdateKnob();
    uint32_t FaceColor() const;    // pixel value of Color
    uint32_t ButtonColor() const;  // platform colour the buttons take

    vcl::TNotifyEvent OnChange, OnRelease;
    TSetKnobWidthEvent OnSetKnobWidth;
    TPaintKnobEvent OnPaintKnob;

    void Paint() override;
    void DoTouch() override;

protected:
    void Resize() override;
    void WndProc(vcl::TMessage& Message) override;
    void MouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int32_t X, int32_t Y) override;
    void MouseMove(vcl::TShiftState Shift, int32_t X, int32_t Y) override;
    void MouseUp(vcl::TMouseButton Button, vcl::TShiftState Shift, int32_t X, int32_t Y) override;
    bool DoMouseWheel(vcl::TShiftState Shift, int32_t WheelDelta, TPoint MousePos) override;
    void CMEnabledChanged(vcl::TMessage& Message) override;
    void CMMouseEnter(vcl::TMessage& Message) override;
    void CMMouseLeave(vcl::TMessage& Message) override;
    void CMColorChanged(vcl::TMessage& Message) override;
    void CMTextChanged(vcl::TMessage& Message) override;  // Text is shown on the knob
    void Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) override;

    double Bound(double X) const;  // SetPosition's rounding, wrapping and clamping
    double EndlessSpan() const;    // the loop's length with nbEndless, else 0
    double StopThreshold() const { return FOptions.Contains(nbInteger) ? 0.5 : 1.0 / 1048576; }
    bool Fire(const vcl::TNotifyEvent& Event);  // false when the handler freed this control

private:
    friend class TQuickScrollerHandle;
    friend class TQuickScrollerBtn;

    int32_t Along(int32_t X, int32_t Y) const { return FOrientation == trHorizontal ? X : Y; }
    int32_t ClientLength() const;
    int32_t Thickness() const;
    TRect SpanRect(int32_t From, int32_t To) const;  // a span along the axis, across the whole
    double UnitsPerPixel() const;
    double PositionAtPixel(double KnobStart) const;
    int32_t LineWidth() const;
    int32_t ScaleInt(float X) const;
    int32_t SelectionSlop() const;  // how far a selection's grips reach beyond its ends
    void UpdateButtonsLook();
    void UpdateTransparency();
    void StoreSelection(double Length);
    void StopSmoothing();
    void StopInertia();
    void RecordFling(double P);
    void SmoothTick();
    void InertiaTick();
    void SpringBack();
    bool StepArrow(int32_t Direction);
    void BeginArrow(int32_t Direction);
    void ArrowTimer(vcl::TObject* Sender);
    void PageTimer(vcl::TObject* Sender);
    bool StepPage();
    void StartRepeat();
    int32_t DueRepeats();
    void EndDrag(vcl::TShiftState Shift);
    void UpdateCursorAt(int32_t A, bool Touch);
    int32_t GripAt(int32_t A, bool Touch) const;
    void MoveToSelection(double NewPosition, double Length, bool Notify, int32_t Flags);
    uikit::TAnimEvent SmoothEvent() { return uikit::TAnimEvent::Of<&TQuickScroller::SmoothTick>(this); }
    uikit::TAnimEvent InertiaEvent() { return uikit::TAnimEvent::Of<&TQuickScroller::InertiaTick>(this); }

    double FMin = 0, FMax = 100;
    double FMargin = 0;  // the elastic margin SetRange added to each end
    double FSelMin = 0;
    double FMoveMin = 0, FMoveMax = 100;
    double FPosition = 0;
    double FDispPosition = NotSmoothing, FDispSelLength = NotSmoothing;
    double FSelLength = 0;
    double FLineSize = 1;
    double FPageSize = 10;
    int32_t FSmoothingTime = 0;
    TSmootherSettings FSmoother;
    TSmootherState FPositionState, FSelectionState;
    int32_t FInertiaTime = 0;
    double FVelocity = 0;
    double FPrevSamplePos = 0, FLastSamplePos = 0;  // the fling record: two samples, ms times
    int64_t FPrevSampleTime = 0, FLastSampleTime = 0;
    bool FHasSample = false;
    int32_t FArrowsWidth = 23;
    float FMoveSpeed = 1;
    TQuickScroller* FLinkedScroller = nullptr;  // not owned; cleared when it goes
    TQuickScrollerHandle* FKnob = nullptr;      // owned (component owner: this)
    TTrackBarOrientation FOrientation = trHorizontal;
    TBtnFrameStyle FBtnStyle = FS_ClassicFlat2;
    TQuickScrollerStyle FStyle = ssDefault;
    TNumBarOptions FOptions{nbHideArrows, nbSlideKnob};
    TQuickScrollerBtn* FArrowDown = nullptr;  // owned when made; towards Min
    TQuickScrollerBtn* FArrowUp = nullptr;    // towards Max
    int32_t FKnobOffset = 0, FKnobLength = 0, FTrackStart = 0, FTrackLength = 0;
    int32_t FDragState = dsNone;
    double FGrab = 0;              // pixels from the knob's start to the pointer, knob drags
    double FAnchor = 0;            // the fixed end of a selection drag, units
    int32_t FArrowDir = 0;         // the arrow or page direction held
    int32_t FPagePixel = 0;        // where a page press holds, along the axis
    bool FArrowRepeating = false;  // the shared callback timer runs at the repeat interval
    int64_t FRepeatDue = 0;        // ms: when the held arrow or page steps next
    bool FTouchPress = false;
    bool FOver = false;
    bool FSmoothRegistered = false;
    bool FFirstSmoothStep = false;  // the smoothing tick's call at registration
    bool FInertiaRegistered = false;
    bool FMovingLinked = false;
    bool FInLayout = false;
};

// ---- TNumBar ------------------------------------------------------------------------------------

// The scroller with whole-number properties: positions are always rounded (nbInteger) and there
// is no selection. Reading rounds to nearest, ties to even. Owner: its owner; UI thread.
class TNumBar : public TQuickScroller {
public:
    explicit TNumBar(vcl::TComponent* AOwner = nullptr);

    int32_t LineSize() const { return RoundInt(TQuickScroller::LineSize()); }
    void SetLineSize(int32_t V) { TQuickScroller::SetLineSize(V); }
    int32_t PageSize() const { return RoundInt(TQuickScroller::PageSize()); }
    void SetPageSize(int32_t V) { TQuickScroller::SetPageSize(V); }
    int32_t Min() const { return RoundInt(TQuickScroller::Min()); }
    void SetMin(int32_t V) { TQuickScroller::SetMin(V); }
    int32_t Max() const { return RoundInt(TQuickScroller::Max()); }
    void SetMax(int32_t V) { TQuickScroller::SetMax(V); }
    int32_t MoveMin() const { return RoundInt(TQuickScroller::MoveMin()); }
    void SetMoveMin(int32_t V) { TQuickScroller::SetMoveMin(V); }
    int32_t MoveMax() const { return RoundInt(TQuickScroller::MoveMax()); }
    void SetMoveMax(int32_t V) { TQuickScroller::SetMoveMax(V); }
    int32_t Position() const { return RoundInt(TQuickScroller::Position()); }
    void SetPosition(int32_t V) { TQuickScroller::SetPosition(V); }
    TNumBar* LinkedNumBar() const { return dynamic_cast<TNumBar*>(LinkedScroller()); }
    void SetLinkedNumBar(TNumBar* V) { SetLinkedScroller(V); }
    void SetOptions(TNumBarOptions V) override;

    static int32_t RoundInt(double V);  // nearest, ties to even, held in the 32-bit range
};

}  // namespace controls
