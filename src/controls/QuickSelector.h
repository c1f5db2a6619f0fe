#pragma once
// The value model every value control of the kit shares (TCustomSelector: an integer Value kept in
// Min..Max, an optional DefaultValue, change and release events), the cell selectors built on it
// (TNoPaintSelector lays the range out as a grid of cells and handles the mouse; TPaintBoxSelector
// lets its owner paint each cell), the process-wide High Visibility setting and the wheels' mouse
// lock (one per process: the hidden, wrapping cursor of a drag). Controls belong to their owners;
// everything runs on the user-interface thread.
//
// Sections: High Visibility; mouse lock; TCustomSelector; TNoPaintSelector; TPaintBoxSelector.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controls/QuickControls.h"
#include "platform/vcl/Classes.h"
#include "uikit/QuickTimers.h"

namespace controls {

// DefaultValue's "no default", and CellAt's "no cell".
inline constexpr int32_t NoDefault = 2147483647;
inline constexpr int32_t NoCell = 2147483647;

// ---- High Visibility ----------------------------------------------------------------------------

enum THighVisibilityMode : uint8_t { HV_Off, HV_Always, HV_OnDown };

// "High Visibility" under the current user's "Software\Ormwell\Shared\General"; false until read.
extern bool HighVisibility;
inline constexpr const char* GeneralSettingsKey = "Software\\Ormwell\\Shared\\General";
// Reads the setting (keeping the current value when it is absent) and puts the mouse lock idle.
void InitQuickSelector();

// ---- mouse lock ---------------------------------------------------------------------------------

// The cursor of a drag: hidden while the lock is held, carried to the opposite side of the wrap
// area (the monitor cut to the cursor clip, 32 pixels in from every edge) when it leaves it, and
// put back at the start when the lock ends. Touch and pen input only measure (multiplier 3).
// False while a lock is held (by any control).
bool BeginMouseLock(vcl::TControl* Control, vcl::TPoint ScreenPoint, vcl::TShiftState Shift);
// The movement since the previous call, (last - current) x multiplier per axis: positive up and left.
vcl::TPoint MoveMouseLock();
void EndMouseLock();
bool MouseLockActive();
vcl::TControl* MouseLockControl();  // the control that holds it; nullptr when idle
void SetMouseLockMultiplier(int32_t Value);
platform::TIntRect MouseLockWrapArea();

// ---- TCustomSelector ----------------------------------------------------------------------------

// The value model: Value always in Min..Max after any set; SetValueEx is the one way a value is set
// and decides by Notify whether OnChange fires. Owner: the control's owner; UI thread.
class TCustomSelector : public TQuickGraphicControl {
public:
    explicit TCustomSelector(vcl::TComponent* AOwner = nullptr);
    ~TCustomSelector() override;

    int32_t Min() const { return FMin; }
    int32_t Max() const { return FMax; }
    void SetMin(int32_t V) { SetMinMax(0, V); }
    void SetMax(int32_t V) { SetMinMax(1, V); }
    int32_t Value() const { return FValue; }
    void SetValue(int32_t V) { SetValueEx(V, false); }  // from code: never fires OnChange
    int32_t DefaultValue() const { return FDefaultValue; }
    bool HasDefault() const { return FDefaultValue != NoDefault; }
    THighVisibilityMode HighVisibilityMode() const { return FHighVisibility; }
    float InverseRange() const { return FInverseRange; }

    virtual void SetDefaultValue(int32_t V) { FDefaultValue = V; }
    // Index 0: Min, 1: Max. Returns Max - Min (64-bit: the ends of the 32-bit range do not overflow).
    virtual int64_t SetMinMax(int32_t Index, int32_t V);
    virtual void SetHighVisibility(THighVisibilityMode V) { FHighVisibility = V; }
    virtual void SetValueEx(int32_t V, bool Notify) = 0;
    // SetValueEx (DefaultValue, true) and OnRelease; nothing without a default.
    virtual void ResetToDefault();

    // Not being loaded, has a shown parent window and is visible: animations may run.
    bool CanAnimateNow() const;

    vcl::TNotifyEvent OnChange, OnRelease;

protected:
    // Fires an event; false when the handler freed this control (touch nothing more then).
    bool Fire(const vcl::TNotifyEvent& Event);

    int32_t FMin = 0;
    int32_t FMax = 0;
    int32_t FValue = 0;
    int32_t FDefaultValue = NoDefault;
    THighVisibilityMode FHighVisibility = HV_OnDown;
    float FInverseRange = 0;
};

// ---- TNoPaintSelector ---------------------------------------------------------------------------

enum TSelectorOption : uint8_t {
    seCanSlide,
    seNoAutoMax,
    seAnimate,
    seEndless,
    seAltOrder,
    seMustFit,
    seCacheCellRect,
    seMultiImage
};
using TSelectorOptions = vcl::TSet<TSelectorOption>;

struct TSelectorCell {
    TRect R;
    float Highlight = 0;  // 0..1; 1 for the selected cell when settled
};

// A grid of NumCols x NumRows cells, one per value 0..Max; clicks, right-drags and the wheel
// select. Paints nothing itself. Owner: the control's owner; UI thread.
class TNoPaintSelector : public TCustomSelector {
public:
    explicit TNoPaintSelector(vcl::TComponent* AOwner = nullptr);
    ~TNoPaintSelector() override;

    int32_t NumCols() const { return FNumCols; }
    int32_t NumRows() const { return FNumRows; }
    void SetNumCols(int32_t V);  // at least 1
    void SetNumRows(int32_t V);
    TSelectorOptions Options() const { return FOptions; }
    virtual void SetOptions(TSelectorOptions V) { FOptions = V; }
    vcl::TStringList& Hints() { return *FHints; }
    int32_t CellWidth() const { return FCellWidth; }
    int32_t CellHeight() const { return FCellHeight; }
    bool HasCellCache() const { return !FCells.empty(); }

    void SetValueEx(int32_t V, bool Notify) override;
    virtual void UpdateCells();

    int32_t CellAt(int32_t X, int32_t Y) const;  // NoCell when none
    TRect CellRect(int32_t Cell) const;
    TSelectorCell CellInfo(int32_t Cell) const;
    void InvalidateCell(int32_t Cell);
    void HandleMouseAt(int32_t X, int32_t Y, bool Select);

    vcl::TNotifyEvent OnPaint;  // never fired by this class

protected:
    void MouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int32_t X, int32_t Y) override;
    void MouseMove(vcl::TShiftState Shift, int32_t X, int32_t Y) override;
    void MouseUp(vcl::TMouseButton Button, vcl::TShiftState Shift, int32_t X, int32_t Y) override;
    bool DoMouseWheel(vcl::TShiftState Shift, int32_t WheelDelta, vcl::TPoint MousePos) override;
    void SetWideValue(int64_t V, bool Notify);
    void AnimationTick();
    uikit::TAnimEvent TickEvent() { return uikit::TAnimEvent::Of<&TNoPaintSelector::AnimationTick>(this); }
    bool SelectingDrag(vcl::TShiftState Shift) const;

    int32_t FNumCols = 3;
    int32_t FNumRows = 3;
    int32_t FCellWidth = 1;
    int32_t FCellHeight = 1;
    TSelectorOptions FOptions;
    std::unique_ptr<vcl::TStringList> FHints;  // owned
    std::vector<TSelectorCell> FCells;         // the cell cache: one per value 0..Max
    bool FRightDown = false;
};

// ---- TPaintBoxSelector --------------------------------------------------------------------------

using TOnPaintCell_PaintBoxSelector =
    vcl::TEvent<vcl::TObject* /*Sender*/, int32_t /*CellNum*/, float /*CellValue*/, TRect /*R*/>;

// A cell selector whose owner paints: OnPaint first, then OnPaintCell for every cell, the selected
// one last. Owner: the form; UI thread.
class TPaintBoxSelector : public TNoPaintSelector {
public:
    explicit TPaintBoxSelector(vcl::TComponent* AOwner = nullptr);
    void Paint() override;

    TOnPaintCell_PaintBoxSelector OnPaintCell;

protected:
    void Resize() override;
};

}  // namespace controls
