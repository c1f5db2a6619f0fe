/*
 * Turns drags, touches, wheel notches and held buttons into changes of an integer value, and
 * animates the knob that follows it. Drags feed MoveBy, which adds fine-grained travel to an
 * accumulator and derives the value from it; held buttons and zones repeat through RepeatStep.
 * Both end in SetValueFromUser and SetValueEx, which fire OnChange and move the drawn fraction at
 * once or through SmoothTick. FGesture names the one input that owns the wheel, and BeginDrag must
 * run before the first MoveBy of a gesture. Handlers may free the wheel, so a life token is
 * checked after each event.
 */
#include "controls/QuickWheel.h"

#include <algorithm>
#include <cmath>

#include "platform/Messages.h"
#include "platform/Windows.h"
#include "platform/vcl/Forms.h"
#include "uikit/QuickDispMetrics.h"
#include "uikit/TouchTools.h"

namespace controls {

using vcl::TShiftState;

namespace {

int32_t ClampToInt(int64_t V) { return int32_t(std::clamp<int64_t>(V, INT32_MIN, INT32_MAX)); }
int32_t Sign(int64_t V) { return V > 0 ? 1 : V < 0 ? -1 : 0; }

// A value from a whole number of steps: n = MoveSpeed x |c|, n div 16 when above 15, else 1.
int64_t StepSize(int32_t MoveSpeed, int64_t C) {
    // With speed 16, a count of 8 gives 128 / 16 = 8. With speed 1 it gives 8, which is below 16,
    // so the step is 1 and a slow wheel still moves.
    const int64_t n = int64_t(std::abs(int64_t(MoveSpeed))) * std::abs(C);
    return n > 15 ? n / 16 : 1;
}

// Touch points are client pixels; the system's double-click rectangle is centred on the first down.
bool InDoubleClickRect(double DX, double DY) {
    // The metrics are the full width and height, so a distance from the centre is doubled before
    // it is compared.
    return std::fabs(DX) * 2 <= platform::GetSystemMetrics(platform::SmCxDoubleClk) &&
           std::fabs(DY) * 2 <= platform::GetSystemMetrics(platform::SmCyDoubleClk);
}

}  // namespace

TCustomWheel::TCustomWheel(vcl::TComponent* AOwner) : TCustomSelector(AOwner) {
    SetBounds(Left(), Top(), 29, 29);
    SetMinMax(1, 65536);
    SetNoFlicker(true);
    SetParentColor(true);
    Touch.InteractiveGestures = {vcl::igZoom, vcl::igRotate, vcl::igTwoFingerTap};
    Touch.TabletOptionsEnabled = true;
    UpdateInverseSpan();
}

TCustomWheel::~TCustomWheel() {
    // Marks the component as being destroyed first, so that EndGesture cleans up without firing
    // OnRelease from a dying wheel.
    Destroying();
    if (Gesturing() || FPressed) EndGesture(false);
    FRepeatTimer.reset();
    FDelayTimer.reset();
    uikit::UnregisterAnimationsOf(this);
    if (FLinkedWheel) FLinkedWheel->RemoveFreeNotification(this);
}

// ---- properties ---------------------------------------------------------------------------------

void TCustomWheel::SetOptions(TWheelOptions V) {
    if (V == FOptions) return;
    const bool pauseToggled = V.Contains(wwPause) != FOptions.Contains(wwPause);
    FOptions = V;
    if (pauseToggled) ApplyPauseOption();
    // wwEndless changes the span, and the draw position below depends on it, so this comes first.
    UpdateInverseSpan();
    // Also cancels a delayed OnRelease that is still waiting.
    if (!FOptions.Contains(wwDelayedChange)) FDelayTimer.reset();
    UpdateDrawPos(false);
    Invalidate();
}

// The link is not owned. Free notification lets Notification clear the pointer when the other
// wheel is destroyed, so the registration has to move along with it.
void TCustomWheel::SetLinkedWheel(TCustomWheel* V) {
    if (V == this) V = nullptr;  // a wheel cannot drive itself
    if (V == FLinkedWheel) return;
    if (FLinkedWheel) FLinkedWheel->RemoveFreeNotification(this);
    FLinkedWheel = V;
    if (V) V->FreeNotification(this);
}

void TCustomWheel::Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) {
    TCustomSelector::Notification(AComponent, Operation);
    if (Operation == vcl::opRemove && AComponent == FLinkedWheel) FLinkedWheel = nullptr;
}

void TCustomWheel::SetMouseButton(vcl::TMouseButton V) {
    FMouseButton = V;
    // The keys and buttons that slow a drag: Ctrl, or the mouse button opposite to the one that
    // drags.
    FSlowMotionMask = V == vcl::mbLeft ? TShiftState{vcl::ssCtrl, vcl::ssRight} : TShiftState{vcl::ssCtrl, vcl::ssLeft};
}

void TCustomWheel::SetHotSideX(int32_t V) {
    FHotSideX = V;
    UpdateClientRect();
    Invalidate();
}

void TCustomWheel::SetHotSideY(int32_t V) {
    FHotSideY = V;
    UpdateClientRect();
    Invalidate();
}

void TCustomWheel::UpdateClientRect() {
    TCustomSelector::UpdateClientRect();
    FClientRect.Left -= FHotSideX;
    FClientRect.Right += FHotSideX;
    FClientRect.Top -= FHotSideY;
    FClientRect.Bottom += FHotSideY;
}

// Scales the hot margins along with the control. The product is taken in 64 bits before the
// division, which truncates: 3 at 144 / 96 becomes 4.
void TCustomWheel::ChangeScale(int32_t M, int32_t D) {
    if (D != 0) {
        FHotSideX = ClampToInt(int64_t(FHotSideX) * M / D);
        FHotSideY = ClampToInt(int64_t(FHotSideY) * M / D);
    }
    TCustomSelector::ChangeScale(M, D);
    UpdateClientRect();
}

void TCustomWheel::Loaded() {
    TCustomSelector::Loaded();
    // Only ranges with more than 32 steps gain smoothing here; in a short range each value is a
    // visible notch.
    if (int64_t(FMax) - FMin > 32) FOptions += wwSmoothing;
    UpdateDrawPos(false);
}

double TCustomWheel::TrueScale() const {
    const uikit::TDispMetrics* m = DispMetrics();
    // Falls back to 1, since callers divide by the result.
    return m && m->TrueScale > 0 ? m->TrueScale : 1.0;
}

// ---- value and display --------------------------------------------------------------------------

void TCustomWheel::UpdateInverseSpan() {
    // On an endless wheel Max and Min are neighbours, not the same spot, so the circle has one
    // more step. For 0 to 3 the value 3 sits at 3/4 when endless and at 1 otherwise.
    const int64_t span = int64_t(FMax) + (FOptions.Contains(wwEndless) ? 1 : 0) - FMin;
    FInverseSpan = span > 0 ? 1.0 / double(span) : 0.0;
}

int64_t TCustomWheel::SetMinMax(int32_t Index, int32_t V) {
    const int64_t r = TCustomSelector::SetMinMax(Index, V);
    // Has to precede UpdateDrawPos, which turns the value into a fraction with this span. A value
    // moved by the new range does not fire OnChange.
    UpdateInverseSpan();
    // The value stays inside the new range (a reversed range holds only Min).
    const int32_t v = FMax >= FMin ? std::clamp(FValue, FMin, FMax) : FMin;
    if (v != FValue) FValue = v;
    UpdateDrawPos(false);
    return r;
}

void TCustomWheel::SetDefaultValue(int32_t V) {
    TCustomSelector::SetDefaultValue(V);
    if (FOptions.Contains(wwPause)) ApplyPauseOption();
}

void TCustomWheel::ApplyPauseOption() {
    if (FOptions.Contains(wwPause) && HasDefault()) SetPauses({FDefaultValue});
    else if (!FOptions.Contains(wwPause)) SetPauses({});
}

// Keeps the list sorted and free of duplicates. JumpToPause searches it by bisection, MoveBy stops
// at the first pause not yet passed, and a duplicate would add its travel twice.
void TCustomWheel::SetPauses(const std::vector<int32_t>& Values) {
    FPauses = Values;
    std::sort(FPauses.begin(), FPauses.end());
    FPauses.erase(std::unique(FPauses.begin(), FPauses.end()), FPauses.end());
    Invalidate();
}

double TCustomWheel::TargetFraction() const { return (double(FValue) - FMin) * FInverseSpan; }

void TCustomWheel::SetValueEx(int32_t V, bool Notify) {
    V = FMax >= FMin ? std::clamp(V, FMin, FMax) : FMin;
    if (V == FValue) {
        // Even an unchanged value may be drawn elsewhere, for instance when an animation is still
        // on its way, so the knob is brought up to date too.
        UpdateDrawPos(FOptions.Contains(wwSmoothing));
        return;
    }
    FValue = V;
    UpdateDrawPos(FOptions.Contains(wwSmoothing));
    if (Notify) Fire(OnChange);
}

// The entry for user input: it wraps on an endless wheel where SetValueEx would clamp, and lets
// the caller suppress smoothing. In the range 0 to 9, 12 becomes 2 and -1 becomes 9.
void TCustomWheel::SetValueFromUser(int32_t V, bool Notify, bool Smooth) {
    if (FOptions.Contains(wwEndless) && FMax >= FMin) {
        const int64_t span = int64_t(FMax) - FMin + 1;
        int64_t r = (int64_t(V) - FMin) % span;
        if (r < 0) r += span;
        V = int32_t(FMin + r);
    }
    if (Smooth) return SetValueEx(V, Notify);
    const bool had = FOptions.Contains(wwSmoothing);
    // SetValueEx reads the option itself, so it is taken out for one call and put back only if the
    // handler left the wheel alive.
    FOptions -= wwSmoothing;
    auto life = Life();
    SetValueEx(V, Notify);
    if (!life.expired() && had) FOptions += wwSmoothing;
}

// Brings the drawn fraction to the value, by animation if allowed, else at once. A running
// animation needs no restart, because SmoothTick reads the target anew on each tick.
void TCustomWheel::UpdateDrawPos(bool Smooth) {
    const double target = TargetFraction();
    if (target == FDrawPos) return;
    if (Smooth && uikit::SmoothingFactor > 0 && CanAnimateNow()) {
        if (FSmoothingRegistered) return;
        if (uikit::RegisterAnimation(SmoothEvent(), false)) {
            FSmoothingRegistered = true;
            uikit::AnimElapsedTicks();  // the first tick counts from now
            return;
        }
    }
    // A jump must stop a running animation.
    if (FSmoothingRegistered) {
        uikit::UnregisterAnimation(SmoothEvent());
        FSmoothingRegistered = false;
    }
    SetDrawPos(target);
}

void TCustomWheel::SetDrawPos(double Fraction) {
    FDrawPos = Fraction;
    RedrawKnob();
}

// Closes a fixed share of the remaining distance per elapsed tick. Missed ticks are made up in the
// loop, so the speed does not depend on how often this is called.
void TCustomWheel::SmoothTick() {
    const int32_t ticks = std::max(1, uikit::AnimElapsedTicks());
    const double s = uikit::SmoothingFactor <= 0 ? 1.0 : uikit::AnimSmoothing;
    const double target = TargetFraction();
    double pos = FDrawPos;
    for (int32_t i = 0; i < ticks; ++i) {
        double d = target - pos;
        // From 0.9 to 0.1 the difference is -0.8; subtracting its nearest integer, -1, leaves
        // +0.2, so the knob crosses the seam instead of turning back.
        if (FOptions.Contains(wwEndless)) d -= std::nearbyint(d);  // the short way round
        if (!(std::fabs(d) >= 0.0005)) {                           // settled (or not a number)
            uikit::UnregisterAnimation(SmoothEvent());
            FSmoothingRegistered = false;
            SetDrawPos(target);
            return;
        }
        pos += d * s;
        // Folds the position into 0..1, so 1.05 becomes 0.05 and -0.05 becomes 0.95.
        pos = FOptions.Contains(wwEndless) ? pos + 1 - std::floor(pos + 1) : std::clamp(pos, 0.0, 1.0);
    }
    SetDrawPos(pos);
}

// ---- dragging -----------------------------------------------------------------------------------

double TCustomWheel::PosOf(int32_t V) const { return (double(V) - FMin) * FSlowMotionDiv * 16.0; }

// Loads the accumulator from the current value. Each pause adds PauseTravel units in which the
// value stands still, so every pause at or below the value has to be counted in.
double TCustomWheel::BeginDrag() {
    FDragStart = FValue;
    FAccumulator = PosOf(FValue);
    FOnPause = false;
    if (!FPausesIgnored) {
        const double here = PosOf(FValue);
        for (int32_t p : FPauses) {
            if (here >= PosOf(p)) {
                FAccumulator += PauseTravel();
                // The drag starts at the upper end of this pause's dead travel. MoveBy uses the
                // flag to let the first movement leave the pause at once in either direction.
                if (here == PosOf(p)) FOnPause = true;
            }
        }
    }
    return FAccumulator;
}

// Adds one movement to the accumulator, takes out the pause travel and rounds the rest to a value.
// Working from the accumulator instead of the last value keeps the fractions of slow movements.
void TCustomWheel::MoveBy(double Delta, TShiftState Shift) {
    if (Delta == 0 || !std::isfinite(Delta)) return;
    double x = Delta * FMoveSpeed;
    // Normal movement is multiplied up; with a slowing key held it is not. With speed 16 and a
    // divisor of 8, a movement of 10 adds 1280 units, or 10 steps; slowed, it adds 160, or 1.25
    // steps.
    if ((Shift * FSlowMotionMask).Empty()) x *= FSlowMotionDiv;
    FAccumulator += x;
    const size_t pauses = FPausesIgnored ? 0 : FPauses.size();
    if (FOptions.Contains(wwEndless) && FMax >= FMin) {
        // The length of one full turn, pause travel included. Whole turns are removed so that the
        // accumulator stays in 0..t however long the drag lasts.
        const double t = (double(FMax) - FMin + 1) * FSlowMotionDiv * 16.0 + PauseTravel() * double(pauses);
        if (t > 0) FAccumulator -= std::floor(FAccumulator / t) * t;
    }
    if (FOnPause) {
        // Going down from a pause, skip its dead travel. With a pause at 80 units and a travel of
        // 100, the drag stands at 180; a move of -10 gives 70, already below the pause.
        if (x < 0) FAccumulator -= PauseTravel();
        FOnPause = false;
    }
    double b = FAccumulator;
    // Goes through the pauses in rising order. One that is fully passed gives its travel back; one
    // whose dead travel holds the position pins it to the pause; the first one above ends the
    // search.
    for (size_t i = 0; i < pauses; ++i) {
        const double p = PosOf(FPauses[i]);
        if (b >= p + PauseTravel()) {
            b -= PauseTravel();
            continue;
        }
        if (b >= p) b = p;
        break;
    }
    const double v = double(FMin) + std::nearbyint(b / (FSlowMotionDiv * 16.0));
    auto life = Life();
    // Converting a double beyond the 64-bit range is undefined, so it is limited first. 4e9 still
    // lies outside 32 bits, so ClampToInt does the exact saturation.
    SetValueFromUser(ClampToInt(int64_t(std::clamp(v, -4e9, 4e9))), true,
                     Shift.Contains(vcl::ssTouch) || FOptions.Contains(wwTweakSmoothing));
    if (life.expired()) return;
    if (FOptions.Contains(wwDelayedChange)) {
        if (!FDelayTimer) {
            FDelayTimer = std::make_unique<uikit::TQuickTimer>();
            FDelayTimer->OnTimer = vcl::TNotifyEvent::Of<&TCustomWheel::DelayTick>(this);
        }
        // Each movement restarts the interval, so OnRelease comes once the drag has rested and not
        // after each change.
        FDelayTimer->SetEnabled(false);
        FDelayTimer->SetInterval(60);
        FDelayTimer->SetEnabled(true);
    }
}

void TCustomWheel::DelayTick(vcl::TObject*) {
    if (FDelayTimer) FDelayTimer->SetEnabled(false);  // one shot
    Fire(OnRelease);
}

// Goes to the nearest pause strictly above or below the value. With none left, an endless wheel
// continues at the pause on the other end and any other wheel goes to Max or Min. With pauses 10
// and 50, going up from 10 gives 50.
void TCustomWheel::JumpToPause(int32_t Direction) {
    int64_t target = Direction > 0 ? FMax : FMin;
    if (Direction > 0) {
        auto it = std::upper_bound(FPauses.begin(), FPauses.end(), FValue);
        if (it != FPauses.end()) target = *it;
        else if (FOptions.Contains(wwEndless) && !FPauses.empty()) target = FPauses.front();
    } else {
        auto it = std::lower_bound(FPauses.begin(), FPauses.end(), FValue);
        if (it != FPauses.begin()) target = *(it - 1);
        else if (FOptions.Contains(wwEndless) && !FPauses.empty()) target = FPauses.back();
    }
    SetValueFromUser(int32_t(target), true, true);
}

// ---- stepping -----------------------------------------------------------------------------------

void TCustomWheel::StepBy(int32_t Amount) {
    if (Amount == 0) return;
    int64_t target = int64_t(FValue) + Sign(Amount) * StepSize(FMoveSpeed, Amount);
    // A step that would jump over a pause stops on the nearest one. From 95 toward 105 with a
    // pause at 100 it stops at 100; the strict comparisons then let the next step leave freely.
    for (int32_t p : FPauses) {
        const bool passes = (FValue < p && p < target) || (target < p && p < FValue);
        if (passes && std::abs(int64_t(p) - FValue) < std::abs(target - FValue)) target = p;
    }
    SetValueFromUser(ClampToInt(target), true, true);
}

// A range of up to 32 steps repeats slowly, with a longer first wait, so that a short press can
// move it by a single step.
int32_t TCustomWheel::RepeatInterval(bool First) {
    if (int64_t(FMax) - FMin <= 32) return First ? 240 : 60;
    return 30;
}

// Does one step of a held button or zone. The sign of FIncZone gives the direction and its size
// the speed; Interval comes in as the base and goes out as the wait before the next step.
void TCustomWheel::RepeatStep(int32_t& Interval) {
    const int32_t z = FIncZone;
    if (z == 0) return;
    double interval = Interval;
    int64_t c = Sign(z);
    // The interval halves for each 32 scaled pixels beyond 1. At scale 1, zone 33 turns 30 into
    // 15.
    if (std::abs(int64_t(z)) > 1)
        interval = std::max(1.0, interval * std::exp2((1.0 - std::abs(double(z))) / (32.0 * TrueScale())));
    // Below 6 the timer is not driven faster; the interval and the step count double instead. Zone
    // 97 turns 30 into 3.75, which becomes 7.5 with a count of 2 and is rounded to 8.
    while (interval < 6) {
        interval *= 2;
        c *= 2;
    }
    Interval = int32_t(std::nearbyint(interval));
    int64_t target = int64_t(FValue) + Sign(c) * StepSize(FMoveSpeed, c);
    if (FDragStart != NoDefault) {
        const bool passes =
            (FValue < FDragStart && FDragStart < target) || (target < FDragStart && FDragStart < FValue);
        if (passes) target = FDragStart;
    }
    const bool tweak = FOptions.Contains(wwTweakSmoothing);
    // Without wwTweakSmoothing a smoothing already under way is finished at once, so the knob
    // shows each repeated step directly.
    if (!tweak && FSmoothingRegistered) {
        uikit::UnregisterAnimation(SmoothEvent());
        FSmoothingRegistered = false;
        SetDrawPos(TargetFraction());
    }
    SetValueFromUser(ClampToInt(target), true, tweak);
}

// Makes the first step at once and then starts the repeat timer. FGesture is set before that step
// because OnChange may end the gesture, which the check after RepeatStep detects.
void TCustomWheel::StartStepping(int32_t Gesture) {
    FPausesIgnored = true;
    FGesture = Gesture;
    // Without this style a quick second press arrives as an ordinary press, so rapid clicking
    // steps every time.
    ControlStyle -= vcl::csDoubleClicks;
    FDragStart = NoDefault;
    int32_t interval = RepeatInterval(true);
    auto life = Life();
    RepeatStep(interval);
    if (life.expired() || FGesture != Gesture) return;
    if (!FRepeatTimer) {
        FRepeatTimer = std::make_unique<uikit::TQuickTimer>();
        FRepeatTimer->OnTimer = vcl::TNotifyEvent::Of<&TCustomWheel::RepeatTick>(this);
    }
    FRepeatTimer->SetInterval(interval);
    FRepeatTimer->SetEnabled(true);
}

void TCustomWheel::RepeatTick(vcl::TObject*) {
    // A tick that arrives when no stepping gesture is active must not change the value.
    if (FGesture != gsStepButton && FGesture != gsStepZone) return;
    int32_t interval = RepeatInterval(false);
    auto life = Life();
    RepeatStep(interval);
    if (life.expired() || !FRepeatTimer) return;
    // The interval follows the zone while the button is held, and the timer is touched only when
    // it really changes.
    if (interval != FRepeatTimer->Interval()) FRepeatTimer->SetInterval(interval);
}

void TCustomWheel::UpdateZoneCursor() {
    // Remembers the cursor only when it is not one of the zone cursors; otherwise a change from
    // one zone to another would lose the original.
    if (Cursor() != crIncZoneUp && Cursor() != crIncZoneDown) FSavedCursor = Cursor();
    const vcl::TCursor want = FIncZone > 0 ? crIncZoneUp : FIncZone < 0 ? crIncZoneDown : FSavedCursor;
    if (Cursor() != want) SetCursor(want);
}

// ---- the mouse ----------------------------------------------------------------------------------

void TCustomWheel::WndProc(vcl::TMessage& Message) {
    using namespace platform;
    // The extra mouse buttons are handled here from the raw message: the low word of WParam holds
    // the keys, the high word the button number. Button 1 steps down, the other steps up.
    if (Message.Msg == MsgXButtonDown || Message.Msg == MsgXButtonDblClk || Message.Msg == MsgXButtonUp) {
        const vcl::TPoint p = Message.Pos();
        const TShiftState s = vcl::KeysToShiftState(Message.WParam & 0xFFFF);
        const int32_t button = int32_t((Message.WParam >> 16) & 0xFFFF);
        if (Message.Msg == MsgXButtonUp) {
            if (FGesture == gsStepButton) EndGesture(false);
        } else {
            FIncZone = button == 1 ? -1 : 1;
            // Shift enlarges the zone from 1 to 33 at scale 1, which makes RepeatStep halve its
            // interval.
            if (s.Contains(vcl::ssShift)) FIncZone += int32_t(std::nearbyint(FIncZone * 32 * TrueScale()));
            auto life = Life();
            if (Gesturing()) return;
            CaptureMouse(this);
            BeginMouseLock(this, ClientToScreen(p), s);
            SetPressed(true);
            if (life.expired()) return;
            StartStepping(gsStepButton);
        }
        Message.Result = 1;
        return;
    }
    TCustomSelector::WndProc(Message);
}

// Sorts a press into one of four actions: reset to the default, jump to the point, step in a zone,
// or drag. The order matters, since a reset or a jump must return before the capture and the mouse
// lock are taken.
void TCustomWheel::MouseDown(vcl::TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    auto life = Life();
    // Presses replayed from touch reach a touch control through the touch path instead.
    if (ControlStyle.Contains(vcl::csTouch) && Shift.Contains(vcl::ssTouch) && !Shift.Contains(vcl::ssCommand)) return;
    TCustomSelector::MouseDown(Button, Shift, X, Y);
    if (life.expired()) return;
    if (Gesturing()) return;
    if (Button == vcl::mbRight && PopupMenu()) return;
    if (Button == vcl::mbMiddle || Shift.Contains(vcl::ssAlt) ||
        (Button == vcl::mbLeft && Shift.Contains(vcl::ssTouch) && Shift.Contains(vcl::ssDouble))) {
        if (HasDefault()) {
            ResetToDefault();
            if (life.expired()) return;
            // ResetToDefault has already fired OnRelease. No gesture is active here, so this only
            // clears the state and gives up the capture.
            EndGesture(false);
            if (life.expired()) return;
            SetMouseCapture(false);
            return;
        }
        if (Button == vcl::mbMiddle) return;  // never drags
    }
    FPausesIgnored = Shift.Contains(vcl::ssShift) || Shift.Contains(vcl::ssCtrl);
    const bool rightCtrl = platform::GetKeyState(platform::VkRControl) < 0;
    // The right button jumps to the value under the pointer. So does Ctrl, but only over a zone or
    // with the right Ctrl key, because otherwise Ctrl starts a drag.
    if (Button == vcl::mbRight || (Shift.Contains(vcl::ssCtrl) && (FIncZone != 0 || rightCtrl))) {
        int32_t v = 0;
        if (ValueAtPoint(X, Y, v)) {
            SetValueFromUser(v, true, true);
            if (life.expired()) return;
            MouseMove(Shift, X, Y);
            if (life.expired()) return;
            // No gesture was started, so no EndGesture will clear this flag.
            FPausesIgnored = false;
            Fire(OnRelease);
            return;
        }
    }
    // The kit's capture for the left button too: a window that takes the capture mid-drag then
    // sends this wheel the release that ends the drag.
    CaptureMouse(this);
    if (FPausesIgnored && PauseMarkCount() > 0) RedrawKnob();
    SetPressed(true);
    if (life.expired()) return;
    // Shift and touch always drag, even when the press falls into a stepping zone.
    if (Shift.Contains(vcl::ssShift) || Shift.Contains(vcl::ssTouch)) FIncZone = 0;
    if (FIncZone != 0) {
        UpdateZoneCursor();
        StartStepping(gsStepZone);
        if (life.expired()) return;
    } else {
        if (!BeginMouseLock(this, ClientToScreen({X, Y}), Shift)) {
            SetPressed(false);
            return;  // another wheel drags
        }
        FTouchInput = Shift.Contains(vcl::ssTouch) || Shift.Contains(vcl::ssPen);
        FCrossTravel = 0;
        // Replaces the multiplier of 3 that the lock gives touch and pen. It must follow
        // BeginMouseLock, which resets it.
        if (FOptions.Contains(wwFixedMoveSpeed)) SetMouseLockMultiplier(1);
        FGesture = gsDrag;
        // Brings back the style that StartStepping removes, so a double press can again be
        // recognised as a reset.
        ControlStyle += vcl::csDoubleClicks;
        BeginDrag();
        // The linked wheel takes the cross axis and needs its accumulator loaded from its own
        // value first.
        if (FLinkedWheel) FLinkedWheel->BeginDrag();
    }
    if (FFXWhen == FX_OnOver) StartHighlight(true);
}

void TCustomWheel::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
    auto life = Life();
    if (FGesture == gsDrag) {
        // The lock reports up and left as positive, so X is negated below to make right positive.
        // Dividing by the scale gives the same feel on every display density.
        const vcl::TPoint m = MoveMouseLock();
        const double scale = TrueScale();
        const double up = m.Y / scale, right = -m.X / scale;
        double drive = FOptions.Contains(wwFlipOrientation) ? right : up;
        const double cross = FOptions.Contains(wwFlipOrientation) ? up : right;
        if (FTouchInput && !FLinkedWheel) {
            FCrossTravel += std::fabs(cross);
            // Sideways travel damps a touch drag, so sliding away gives finer control. The first
            // 12 units are free, then the speed halves for each 100. A travel of 336 gives 336 / 3
            // - 12 = 100, so half speed.
            const double e = FCrossTravel / (FOptions.Contains(wwFixedMoveSpeed) ? 1 : 3) - 12;
            if (e > 0) drive *= std::exp2(-0.01 * e);
        }
        TCustomWheel* linked = FLinkedWheel;
        MoveBy(drive, Shift);
        if (life.expired()) return;
        // The handler run by the first MoveBy may free or replace the linked wheel. Notification
        // clears the pointer in the first case, so comparing it with the copy covers both.
        if (linked && linked == FLinkedWheel) linked->MoveBy(cross, Shift);
        if (life.expired()) return;
    } else if (FGesture == gsIdle || FGesture == gsStepZone) {
        // Tracked while a zone is stepping as well, so moving the pointer changes speed and
        // direction. Stepping by an extra button is left out, as it sets its own zone.
        const int32_t z = IncZoneAt(FOptions.Contains(wwFlipOrientation) ? X : Y);
        if (z != FIncZone) {
            FIncZone = z;
            UpdateZoneCursor();
        }
    }
    TCustomSelector::MouseMove(Shift, X, Y);
}

// Ends mouse gestures and serves as a general reset when none is active. All gesture state is
// cleared before OnRelease, so a handler finds the wheel idle; what is needed later is copied
// first.
void TCustomWheel::EndGesture(bool FromTouch) {
    auto life = Life();
    const bool stepping = FGesture == gsStepButton || FGesture == gsStepZone;
    const bool wasGesture = Gesturing();
    if (wasGesture) {
        if (MouseLockControl() == this) EndMouseLock();
        if (stepping) {
            FIncZone = 0;
            UpdateZoneCursor();
            if (FRepeatTimer) FRepeatTimer->SetEnabled(false);
        }
        // The release below is final, so a delayed one must not follow it.
        if (FDelayTimer) FDelayTimer->SetEnabled(false);
    }
    const int32_t start = FDragStart;
    FDragStart = NoDefault;
    const bool marks = FPausesIgnored && PauseMarkCount() > 0;
    FGesture = gsIdle;
    FPausesIgnored = false;
    SetMouseButton(FMouseButton);
    // A drag that ends on the value it began with stays silent unless wwNeedRelease is set.
    // Stepping always reports.
    if (wasGesture && (stepping || FOptions.Contains(wwNeedRelease) || FValue != start) &&
        !ComponentState().Contains(vcl::csDestroying)) {
        if (!Fire(OnRelease)) return;
    }
    SetPressed(false);
    if (marks) RedrawKnob();
    // A finger leaves no pointer hovering, so after touch the highlight goes out even if FHovered
    // is set.
    if (FFXWhen == FX_OnOver && (FromTouch || !FHovered)) StartHighlight(false);
    ReleaseMouse(this);
}

void TCustomWheel::MouseUp(vcl::TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    auto life = Life();
    // A touch drag ends in DoTouch, so a mouse release arriving meanwhile must not cut it off.
    if (Gesturing() && FGesture != gsTouch) EndGesture(Shift.Contains(vcl::ssTouch));
    if (life.expired()) return;
    TCustomSelector::MouseUp(Button, Shift, X, Y);
}

bool TCustomWheel::DoMouseWheel(TShiftState Shift, int32_t WheelDelta, vcl::TPoint MousePos) {
    auto life = Life();
    if (TCustomSelector::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
    if (life.expired() || Gesturing() || platform::GetCapture()) return true;
    const int32_t d = WheelDelta >= 0 ? 1 : -1;
    if (Shift.Contains(vcl::ssAlt)) {
        JumpToPause(d);
    } else {
        // One notch counts as 8, or 4 with Ctrl and 16 with Shift; StepSize then applies the move
        // speed. Each notch also fires OnRelease, since no gesture will end later.
        int32_t amount = 8 * d;
        if (Shift.Contains(vcl::ssCtrl)) amount /= 2;
        else if (Shift.Contains(vcl::ssShift)) amount *= 2;
        StepBy(amount);
    }
    if (life.expired()) return true;
    Fire(OnRelease);
    return true;
}

// ---- highlight ----------------------------------------------------------------------------------

void TCustomWheel::SetPressed(bool P) {
    if (P == FPressed) return;
    FPressed = P;
    if (FFXWhen != FX_OnDemand && (FFXWhen == FX_OnPress || FFXBlink != FX_NoBlink)) StartHighlight(P);
    RedrawKnob();
}

// Sets the direction of the fade, and HighlightTick does the rest. If animations are off or no
// timer is available, the end state is taken at once. A wheel shown as disabled can fade out but
// not light up.
void TCustomWheel::StartHighlight(bool On) {
    if (On == FHighlightTarget) return;
    if (On && FOptions.Contains(wwShowDisabled)) return;
    FHighlightTarget = On;
    if (uikit::FancyAnimations <= 0 || !uikit::RegisterAnimation(HighlightEvent(), false)) {
        if (FHighlightRegistered) uikit::UnregisterAnimation(HighlightEvent());
        FHighlightRegistered = false;
        FHighlight = On ? 1.0f : 0.0f;
        RedrawKnob();
        return;
    }
    FHighlightRegistered = true;
}

// Fades toward the target and turns round near either end for as long as a blink condition holds.
// A blinking wheel thus swings between 1/64 and 63/64 and stays registered; otherwise the fade
// runs on to its end and stops.
void TCustomWheel::HighlightTick() {
    bool stop = false;
    if (FHighlightTarget) {
        FHighlight = float((FHighlight - 1) * uikit::DecayFactor(300) + 1);
        if (FHighlight >= 63.0f / 64) {
            // A pressed wheel stays lit instead of blinking here, unless it is driven on demand.
            // FBlinkRequest asks for a single turn and is used up by it.
            const bool turn = (FFXBlink != FX_NoBlink && (!FPressed || FFXWhen == FX_OnDemand)) || FBlinkRequest;
            if (turn) {
                FBlinkRequest = false;
                FHighlightTarget = false;
            } else if (FHighlight >= 2047.0f / 2048) {
                FHighlight = 1;
                stop = true;
            }
        }
    } else {
        FHighlight = float(FHighlight * uikit::DecayFactor(900));
        if (FHighlight <= 1.0f / 64) {
            const bool turn =
                !FOptions.Contains(wwShowDisabled) && ((FFXBlink == FX_BlinkOnOver && FHovered) ||
                                                       (FPressed && FFXWhen != FX_OnDemand && FFXBlink != FX_NoBlink));
            if (turn) FHighlightTarget = true;
            else if (FHighlight <= 1.0f / 2048) {
                FHighlight = 0;
                stop = true;
            }
        }
    }
    if (stop) {
        uikit::UnregisterAnimation(HighlightEvent());
        FHighlightRegistered = false;
    }
    RedrawKnob();
}

void TCustomWheel::CMMouseEnter(vcl::TMessage& Message) {
    TCustomSelector::CMMouseEnter(Message);
    if (FFXWhen != FX_OnOver) return;
    const platform::TWindowHandle cap = platform::GetCapture();
    // While another window holds the mouse, passing over the wheel is not hovering. The parent's
    // own capture is accepted, because a graphic control has no window and works through its
    // parent's.
    if (cap && !(Parent() && Parent()->WindowHandle() == cap)) return;
    FHovered = Enabled();
    StartHighlight(FHovered);
}

void TCustomWheel::CMMouseLeave(vcl::TMessage& Message) {
    TCustomSelector::CMMouseLeave(Message);
    // A step in progress keeps its zone until EndGesture, even if the pointer leaves the wheel.
    if (FIncZone != 0 && FGesture != gsStepButton && FGesture != gsStepZone) {
        FIncZone = 0;
        UpdateZoneCursor();
    }
    if (FFXWhen != FX_OnOver) return;
    FHovered = false;
    RedrawKnob();
    // While pressed the wheel stays lit although the pointer has left.
    StartHighlight(FPressed);
}

// ---- touch --------------------------------------------------------------------------------------

void TCustomWheel::DoTouch() {
    auto life = Life();
    TCustomSelector::DoTouch();
    if (life.expired()) return;
    const uikit::TTouchEngine& engine = uikit::TouchEngine;
    const int32_t n = engine.GroupCount();
    if (FGesture == gsTouch) {
        const uikit::TTouchPoint* finger = nullptr;
        bool another = false;
        for (int32_t i = 0; i < n; ++i) {
            const uikit::TTouchPoint* p = engine.Touch(i);
            if (p->Id == FTouchId) finger = p;
            else if (p->IsDown()) another = true;
        }
        // A lost finger or a second one ends the drag, and neither can count as the first half of
        // a double tap.
        if (!finger || another) {
            FTapPending = false;
            return TouchDragEnd();
        }
        const double dx = finger->X - FTouchX, dy = finger->Y - FTouchY;
        FTouchX = finger->X, FTouchY = finger->Y;
        FTouchSideways += std::fabs(FOptions.Contains(wwFlipOrientation) ? dy : dx) / TrueScale();
        // Only a tap, a contact that stays where it went down, can begin a double tap.
        if (!InDoubleClickRect(FTouchX - FTapX, FTouchY - FTapY)) FTapPending = false;
        if (dx != 0 || dy != 0) {
            TouchDragMove(dx, dy, FTouchSideways);
            if (life.expired()) return;
        }
        // Checked after the movement, so the distance covered by the last report still counts.
        if (finger->IsUp()) TouchDragEnd();
        return;
    }
    // Only a lone finger that went down on this wheel starts a drag.
    if (n != 1 || Gesturing()) return;
    const uikit::TTouchPoint* p = engine.Touch(0);
    if (!p->IsDown() || !p->IsNewOnTarget() || !IsEnabledInTree()) return;
    // The second contact must come within the system's double-click time and rectangle, both
    // measured from where and when the first went down.
    const bool doubleTap = FTapPending && p->Time - FTapTime <= platform::GetDoubleClickTime() &&
                           InDoubleClickRect(p->X - FTapX, p->Y - FTapY);
    FTapPending = false;
    if (doubleTap && HasDefault()) {
        ResetToDefault();
        if (life.expired()) return;
        return EndGesture(true);
    }
    TouchDragBegin(vcl::GetShiftState());
    // TouchDragBegin may have refused or a handler may have ended the gesture; then there is no
    // finger to follow.
    if (life.expired() || FGesture != gsTouch) return;
    FTouchId = p->Id;
    FTouchX = FTapX = p->X;
    FTouchY = FTapY = p->Y;
    FTouchSideways = 0;
    FTapTime = p->Time;
    FTapPending = true;  // until it proves to be a drag
}

// Starts a touch drag unless another gesture or a mouse capture is active. No mouse lock is taken,
// because the finger's own position gives the movement.
void TCustomWheel::TouchDragBegin(TShiftState Shift) {
    if (Gesturing() || platform::GetCapture()) return;
    if (Shift.Contains(vcl::ssAlt) && HasDefault()) return ResetToDefault();
    auto life = Life();
    SetPressed(true);
    if (life.expired()) return;
    FGesture = gsTouch;
    BeginDrag();
    if (FLinkedWheel) FLinkedWheel->BeginDrag();
    if (FFXWhen == FX_OnOver) StartHighlight(true);
}

void TCustomWheel::TouchDragMove(double DX, double DY, double SidewaysTravel) {
    if (FGesture != gsTouch) return;
    // Touch movement counts double. At scale 1.5, a finger moving up 15 pixels has DY = -15 and
    // gives 15 * 2 / 1.5 = 20.
    const double k = 2.0 / TrueScale();
    const double up = -DY * k, right = DX * k;
    double drive = FOptions.Contains(wwFlipOrientation) ? right : up;
    const double cross = FOptions.Contains(wwFlipOrientation) ? up : right;
    // The same idea as in MouseMove with a gentler slope: after 12 units the speed halves for each
    // 200, so a travel of 212 gives half speed.
    if (!FLinkedWheel && SidewaysTravel > 12) drive *= std::exp2(-0.005 * (SidewaysTravel - 12));
    auto life = Life();
    TCustomWheel* linked = FLinkedWheel;
    MoveBy(drive, {vcl::ssTouch});
    if (life.expired()) return;
    if (linked && linked == FLinkedWheel) linked->MoveBy(cross, {vcl::ssTouch});
}

// The touch counterpart of EndGesture, without a lock or capture to give back. The start value is
// copied before it is cleared, because it decides whether OnRelease fires.
void TCustomWheel::TouchDragEnd() {
    if (FGesture != gsTouch) return;
    auto life = Life();
    const int32_t start = FDragStart;
    FDragStart = NoDefault;
    FGesture = gsIdle;
    if (FDelayTimer) FDelayTimer->SetEnabled(false);  // the release below is the gesture's last
    if (FValue != start || FOptions.Contains(wwNeedRelease))
        if (!Fire(OnRelease)) return;
    SetPressed(false);
    if (life.expired()) return;
    if (FFXWhen == FX_OnOver) StartHighlight(false);
}

// Maps two-finger gestures onto the same accumulator as a drag. The first event only records the
// distance and angle; each later one passes on the difference from the one before.
bool TCustomWheel::DoGesture(const vcl::TGestureEventInfo& Info) {
    constexpr int32_t gfBegin = 1, gfEnd = 4;
    auto life = Life();
    if (Info.GestureID == vcl::igTwoFingerTap) {
        // Fires OnRelease itself when there is a default.
        ResetToDefault();
        return true;
    }
    if (Info.GestureID != vcl::igZoom && Info.GestureID != vcl::igRotate) return false;
    if (Info.Flags & gfBegin) {
        SetPressed(true);
        if (life.expired()) return true;
        FGestureStartValue = FValue;
        BeginDrag();
        FGestureDistance = Info.Distance;
        FGestureAngle = Info.Angle;
    } else if (Info.GestureID == vcl::igZoom) {
        MoveBy((Info.Distance - FGestureDistance) * 0.5, {vcl::ssTouch});
        FGestureDistance = Info.Distance;
    } else {
        // A growing angle lowers the value: a change of +0.5 moves by -32.
        MoveBy((FGestureAngle - Info.Angle) * 64, {vcl::ssTouch});
        FGestureAngle = Info.Angle;
    }
    if (life.expired()) return true;
    if (Info.Flags & gfEnd) {
        // Compared with the value saved at the start, so a gesture that returns to it stays silent
        // unless wwNeedRelease is set.
        if (FValue != FGestureStartValue || FOptions.Contains(wwNeedRelease))
            if (!Fire(OnRelease)) return true;
        FGestureStartValue = NoDefault;
        SetPressed(false);
    }
    return true;
}

}  // namespace controls
