/*
 * Connects the wheel control to its vector look. For a paint, a measurement or a hit test, State
 * gathers the control's fields and the snapshot goes to the drawing functions, with FLook where
 * they need it. The overrides let the inherited method store new bounds, options or range before a
 * snapshot is taken. After a resize or a change of look, Relayout measures the outside rectangle
 * again, and a changed one marks the paint list stale and repaints the control.
 */
#include "controls/VectorWheel.h"

namespace controls {

TBaseVectorWheel::TBaseVectorWheel(vcl::TComponent* AOwner) : TCustomWheel(AOwner) { Relayout(); }

TVectorWheelState TBaseVectorWheel::State() const {
    TVectorWheelState s;
    s.Width = Width();
    s.Height = Height();
    s.Min = FMin;
    s.Max = FMax;
    s.Value = FValue;
    s.DrawPos = FDrawPos;
    // A span, not a copy: the snapshot is good for the one call it is made for and must not
    // outlive a change of FPauses.
    s.Pauses = FPauses;
    s.PausesIgnored = FPausesIgnored;
    s.Highlight = FHighlight;
    s.Pressed = FPressed;
    s.Gesture = Gesturing();
    s.Centered = FOptions.Contains(wwCentered);
    s.Right = FOptions.Contains(wwRight);
    s.Endless = FOptions.Contains(wwEndless);
    s.ShowDisabled = FOptions.Contains(wwShowDisabled) || !IsEnabledInTree();
    s.IncMode = FOptions.Contains(wwIncMode);
    s.NoRightClick = FOptions.Contains(wwNoRightClick);
    s.RulerPauses = FOptions.Contains(wwRulerPauses);
    s.RulerPausesSmall = FOptions.Contains(wwRulerPauses_Small);
    s.HotSideX = FHotSideX;
    s.HotSideY = FHotSideY;
    s.Metrics = DispMetrics();
    return s;
}

bool TBaseVectorWheel::Relayout() {
    const TRect old = FLook.Outside;
    controls::Relayout(FLook, State());
    return !(old == FLook.Outside);
}

void TBaseVectorWheel::LookChanged() {
    // The ruler comes before the measuring: RulerChanged moves ticks and yields the pause points,
    // whose marks lie outside the knob's circle.
    if (FOptions.Contains(wwRulerPauses) || FOptions.Contains(wwRulerPauses_Small))
        SetPauses(RulerChanged(FLook, State()));
    // The old outside is repainted before the new one is measured, so nothing is left behind.
    Invalidate();
    if (Relayout()) {
        MarkPaintListStale(this);
        Invalidate();
    }
}

void TBaseVectorWheel::Loaded() {
    TCustomWheel::Loaded();
    LookChanged();
}

void TBaseVectorWheel::SetOptions(TWheelOptions V) {
    // Compared before the inherited call, which replaces the old options.
    const bool ruler = V.Contains(wwRulerPauses) != FOptions.Contains(wwRulerPauses) ||
                       V.Contains(wwRulerPauses_Small) != FOptions.Contains(wwRulerPauses_Small);
    TCustomWheel::SetOptions(V);
    if (ruler) LookChanged();
}

int64_t TBaseVectorWheel::SetMinMax(int32_t Index, int32_t V) {
    const int64_t r = TCustomWheel::SetMinMax(Index, V);
    // Pause values are tick positions times the range, so a new Min or Max gives new ones.
    if (FOptions.Contains(wwRulerPauses) || FOptions.Contains(wwRulerPauses_Small))
        SetPauses(RulerChanged(FLook, State()));
    return r;
}

void TBaseVectorWheel::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
    const bool resized = AWidth != Width() || AHeight != Height();
    TCustomWheel::SetBounds(ALeft, ATop, AWidth, AHeight);
    if (!resized) return;
    // Done before Relayout, because with vwRaiseCap the new width changes DentSize and so the
    // measured cap.
    FLook.Resized(Width());
    if (Relayout()) {
        MarkPaintListStale(this);
        Invalidate();
    }
}

void TBaseVectorWheel::GetRect_Outside(TRect& R) {
    R = FLook.Outside;
    if (R.Right <= R.Left || R.Bottom <= R.Top) R = {0, 0, Width(), Height()};
}

int32_t TBaseVectorWheel::PauseMarkCount() { return controls::PauseMarkCount(FLook, State()); }

int32_t TBaseVectorWheel::IncZoneAt(int32_t Coordinate) { return controls::IncZoneAt(State(), Coordinate); }

bool TBaseVectorWheel::ValueAtPoint(int32_t X, int32_t Y, int32_t& Value) {
    return controls::ValueAtPoint(FLook, State(), X, Y, Value);
}

void TBaseVectorWheel::RedrawKnob() { InvalidateOutside(this); }

void TBaseVectorWheel::CMHitTest(vcl::TMessage& Message) {
    TCustomWheel::CMHitTest(Message);
    // The disc test can only turn a hit into a miss; a point the inherited test rejected stays
    // rejected.
    if (Message.Result && PreciseHitTest()) {
        const vcl::TPoint p = Message.Pos();
        Message.Result = PreciseHit(State(), p.X, p.Y) ? 1 : 0;
    }
}

void TBaseVectorWheel::CMParentColorChanged(vcl::TMessage& Message) {
    TCustomWheel::CMParentColorChanged(Message);
    if (Parent()) FLook.ParentColorChanged(int32_t(Parent()->GetBackColor()));
    Invalidate();
}

void TVectorWheel::Paint() {
    if (TDIB* b = Bitmap()) PaintVectorWheel(*b, FLook, State());
}

}  // namespace controls
