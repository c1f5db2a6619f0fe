#pragma once
// The vector-drawn wheels: TBaseVectorWheel carries the ruler and rail look and the geometric
// answers (the value at a point, the increment zones, the pause marks), TVectorWheel the knob's
// whole look. Both describe themselves to the drawing unit in a TVectorWheelState for each paint
// and hit test; the measured outside rectangle is where the knob may paint. Owner: the form; UI
// thread.
#include <cstdint>

#include "controls/QuickWheel.h"
#include "controls/VectorWheelDraw.h"

namespace controls {

class TBaseVectorWheel : public TCustomWheel {
public:
    explicit TBaseVectorWheel(vcl::TComponent* AOwner = nullptr);

    // The look; after changing fields directly call LookChanged.
    TVectorWheelLook& Look() { return FLook; }
    const TVectorWheelLook& Look() const { return FLook; }
    void LookChanged();  // pause points from the ruler, the measured outside, a repaint
    TVectorWheelState State() const;

    bool PreciseHitTest() const { return FPaintFlags & pfPreciseHitTest; }
    void SetPreciseHitTest(bool V) { SetFlag(pfPreciseHitTest, V); }

    void GetRect_Outside(TRect& R) override;
    void SetOptions(TWheelOptions V) override;
    int64_t SetMinMax(int32_t Index, int32_t V) override;
    int32_t PauseMarkCount() override;
    int32_t IncZoneAt(int32_t Coordinate) override;
    bool ValueAtPoint(int32_t X, int32_t Y, int32_t& Value) override;
    void RedrawKnob() override;
    void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) override;

protected:
    void Loaded() override;
    void CMHitTest(vcl::TMessage& Message) override;
    void CMParentColorChanged(vcl::TMessage& Message) override;
    bool Relayout();  // true when the outside rectangle changed

    TVectorWheelLook FLook;
};

class TVectorWheel : public TBaseVectorWheel {
public:
    explicit TVectorWheel(vcl::TComponent* AOwner = nullptr) : TBaseVectorWheel(AOwner) {}
    void Paint() override;
};

}  // namespace controls
