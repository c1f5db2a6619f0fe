#pragma once
// TCustomWheel: the behaviour of the kit's rotary knob on the selector value model. Pause points,
// a smoothed display position on the shared animation timer, mouse drags with the hidden,
// wrapping cursor of the mouse lock, slow motion, wheel notches, auto-repeat stepping (the extra
// mouse buttons and the increment zones), a linked wheel on the other axis, touch drags and
// gestures, and the hover/press highlight. The drawing and the geometric questions (the value at a
// point, the zone under the pointer) belong to the vector wheel. Owner: the form; UI thread.
#include <cstdint>
#include <memory>
#include <vector>

#include "controls/QuickSelector.h"
#include "uikit/QuickTimers.h"

namespace controls {

enum TWheelOption : uint8_t {
    wwAutoSize,
    wwCentered,
    wwRight,
    wwEndless,
    wwPause,
    wwRulerPauses,
    wwRulerPauses_Small,
    wwShowDisabled,
    wwNoMouseRelocation,
    wwSmoothing,
    wwTweakSmoothing,
    wwBorder,
    wwNoPress,
    wwIncMode,
    wwSliderIncMode,
    wwNeedRelease,
    wwDelayedChange,
    wwNoVisSmoothing,
    wwInvalidateHandle,
    wwKnobBeforeMask,
    wwFixedMoveSpeed,
    wwFlipOrientation,
    wwNoRightClick,
    wwBigLine,
    wwShadow
};
using TWheelOptions = vcl::TSet<TWheelOption>;

enum TFXWhen : uint8_t { FX_OnPress, FX_OnOver, FX_OnDemand };
enum TFXBlink : uint8_t { FX_NoBlink, FX_BlinkOnPress, FX_BlinkOnOver };

// Gesture states.
inline constexpr int32_t gsIdle = 0, gsDrag = 1, gsStepButton = 2, gsStepZone = 3, gsTouch = -1;
// Cursors shown over the increment zones.
inline constexpr vcl::TCursor crIncZoneUp = 202, crIncZoneDown = 203;

class TCustomWheel : public TCustomSelector {
public:
    explicit TCustomWheel(vcl::TComponent* AOwner = nullptr);
    ~TCustomWheel() override;

    // ---- properties
    TWheelOptions Options() const { return FOptions; }
    virtual void SetOptions(TWheelOptions V);
    int32_t MoveSpeed() const { return FMoveSpeed; }
    void SetMoveSpeed(int32_t V) { FMoveSpeed = V; }
    int32_t SlowMotionDiv() const { return FSlowMotionDiv; }
    void SetSlowMotionDiv(int32_t V) { FSlowMotionDiv = uint16_t(std::clamp(V, 1, 256)); }
    TCustomWheel* LinkedWheel() const { return FLinkedWheel; }
    void SetLinkedWheel(TCustomWheel* V);  // not owned; cleared when it is freed
    vcl::TMouseButton MouseButton() const { return FMouseButton; }
    void SetMouseButton(vcl::TMouseButton V);
    int32_t HotSideX() const { return FHotSideX; }
    int32_t HotSideY() const { return FHotSideY; }
    void SetHotSideX(int32_t V);
    void SetHotSideY(int32_t V);
    TFXWhen FXWhen() const { return FFXWhen; }
    void SetFXWhen(TFXWhen V) { FFXWhen = V; }
    TFXBlink FXBlink() const { return FFXBlink; }
    void SetFXBlink(TFXBlink V) { FFXBlink = V; }

    // ---- state the drawing reads
    double DrawPos() const { return FDrawPos; }
    double TargetFraction() const;
    int32_t GestureState() const { return FGesture; }
    int32_t IncZone() const { return FIncZone; }
    float HighlightLevel() const { return FHighlight; }
    bool Pressed() const { return FPressed; }
    bool PausesIgnored() const { return FPausesIgnored; }
    bool Hovered() const { return FHovered; }
    const std::vector<int32_t>& Pauses() const { return FPauses; }
    double InverseSpan() const { return FInverseSpan; }
    double Accumulator() const { return FAccumulator; }
    bool Smoothing() const { return FSmoothingRegistered; }

    // ---- the selector's slots
    void SetDefaultValue(int32_t V) override;
    int64_t SetMinMax(int32_t Index, int32_t V) override;
    void SetValueEx(int32_t V, bool Notify) override;

    // ---- the wheel's slots
    virtual double BeginDrag();
    virtual void MoveBy(double Delta, vcl::TShiftState Shift);
    virtual void SetDrawPos(double Fraction);
    virtual int32_t PauseMarkCount() { return 0; }
    virtual void RedrawKnob() { Invalidate(); }
    virtual void SetPressed(bool P);
    virtual int32_t RepeatInterval(bool First);
    virtual void RepeatStep(int32_t& Interval);
    virtual int32_t IncZoneAt(int32_t Coordinate) { return 0; }
    virtual void StepBy(int32_t Amount);
    virtual bool ValueAtPoint(int32_t X, int32_t Y, int32_t& Value) { return false; }
    virtual void SetPauses(const std::vector<int32_t>& Values);

    void JumpToPause(int32_t Direction);
    // Wraps with wwEndless; without Smooth the display jumps to the new value.
    void SetValueFromUser(int32_t V, bool Notify, bool Smooth);
    void StartHighlight(bool On);

    // ---- touch. DoTouch reads the touch engine's group for this wheel: one finger drags (a
    // double tap resets), a second finger ends the drag and leaves the rest to the platform's
    // gestures. The drag itself: Movement in screen pixels since the previous call (rightwards and
    // downwards positive), SidewaysTravel the summed cross-axis travel in design pixels.
    void DoTouch() override;
    void TouchDragBegin(vcl::TShiftState Shift);
    void TouchDragMove(double DX, double DY, double SidewaysTravel);
    void TouchDragMove(vcl::TPoint Movement, double SidewaysTravel) {
        TouchDragMove(Movement.X, Movement.Y, SidewaysTravel);
    }
    void TouchDragEnd();
    // Platform gestures (igZoom, igRotate, igTwoFingerTap); Info.Flags bit 0 begins, bit 2 ends.
    bool DoGesture(const vcl::TGestureEventInfo& Info);

    void ChangeScale(int32_t M, int32_t D) override;
    void UpdateClientRect() override;

protected:
    void Loaded() override;
    void Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) override;
    void WndProc(vcl::TMessage& Message) override;
    void MouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int32_t X, int32_t Y) override;
    void MouseMove(vcl::TShiftState Shift, int32_t X, int32_t Y) override;
    void MouseUp(vcl::TMouseButton Button, vcl::TShiftState Shift, int32_t X, int32_t Y) override;
    bool DoMouseWheel(vcl::TShiftState Shift, int32_t WheelDelta, vcl::TPoint MousePos) override;
    void CMMouseEnter(vcl::TMessage& Message) override;
    void CMMouseLeave(vcl::TMessage& Message) override;

    // The release handling of every gesture. FromTouch: the release came from touch.
    void EndGesture(bool FromTouch);
    void UpdateDrawPos(bool Smooth);
    void SmoothTick();
    void HighlightTick();
    void StartStepping(int32_t Gesture);  // one step now, then the repeat timer
    void RepeatTick(vcl::TObject* Sender);
    void DelayTick(vcl::TObject* Sender);
    void UpdateZoneCursor();
    void ApplyPauseOption();
    void UpdateInverseSpan();
    double TrueScale() const;
    double PosOf(int32_t V) const;  // sub-steps
    double PauseTravel() const { return double(FMoveSpeed) * 20.0 * FSlowMotionDiv; }
    uikit::TAnimEvent SmoothEvent() { return uikit::TAnimEvent::Of<&TCustomWheel::SmoothTick>(this); }
    uikit::TAnimEvent HighlightEvent() { return uikit::TAnimEvent::Of<&TCustomWheel::HighlightTick>(this); }
    bool Gesturing() const { return FGesture != gsIdle; }

    TCustomWheel* FLinkedWheel = nullptr;  // not owned; Notification clears it
    int32_t FHotSideX = 0, FHotSideY = 0;
    std::vector<int32_t> FPauses;  // ascending
    double FDrawPos = 0;
    int32_t FGesture = gsIdle;
    int32_t FIncZone = 0;
    int32_t FDragStart = NoDefault;
    float FHighlight = 0;
    vcl::TCursor FSavedCursor = vcl::crDefault;
    double FInverseSpan = 0;
    double FAccumulator = 0;
    int32_t FMoveSpeed = 32;
    uint16_t FSlowMotionDiv = 4;
    TWheelOptions FOptions{wwAutoSize};
    bool FOnPause = false, FPressed = false, FPausesIgnored = false, FHovered = false, FHighlightTarget = false,
         FBlinkRequest = false;
    TFXWhen FFXWhen = FX_OnPress;
    TFXBlink FFXBlink = FX_NoBlink;
    vcl::TShiftState FSlowMotionMask{vcl::ssCtrl, vcl::ssRight};
    vcl::TMouseButton FMouseButton = vcl::mbLeft;

    bool FSmoothingRegistered = false;
    bool FHighlightRegistered = false;
    bool FTouchInput = false;                          // the drag came from touch or pen
    double FCrossTravel = 0;                           // summed cross-axis movement of a touch or pen drag
    std::unique_ptr<uikit::TQuickTimer> FRepeatTimer;  // owned; only while stepping
    std::unique_ptr<uikit::TQuickTimer> FDelayTimer;   // owned; only with wwDelayedChange
    // The finger driving a touch drag: its id, last position (client pixels) and summed sideways
    // travel (design pixels); and the last tap's down, the first half of a double tap.
    uint32_t FTouchId = 0;
    double FTouchX = 0, FTouchY = 0, FTouchSideways = 0;
    double FTapX = 0, FTapY = 0;
    uint32_t FTapTime = 0;
    bool FTapPending = false;
    double FGestureDistance = 0, FGestureAngle = 0;
    int32_t FGestureStartValue = NoDefault;
};

}  // namespace controls
