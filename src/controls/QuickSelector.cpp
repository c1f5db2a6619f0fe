/*
 * Turns mouse, wheel and program input into a clamped or wrapped integer value, and keeps the
 * cursor of a drag inside one area of the screen. Presses and moves run through HandleMouseAt and
 * CellAt to SetWideValue, which stores the value, fires OnChange and has the affected cells
 * repainted or animated. The drag state is one process-wide record, so a second BeginMouseLock
 * fails until EndMouseLock has run. Event handlers may free the control, so callers hold a life
 * token and stop once it has expired. UpdateCells must follow a change of grid or size, because
 * cell sizes and cached rectangles are derived there.
 */
#include "controls/QuickSelector.h"

#include <algorithm>
#include <cmath>

#include "platform/Registry.h"
#include "platform/Windows.h"
#include "platform/vcl/Forms.h"
#include "uikit/QuickDispMetrics.h"
#include "uikit/QuickTimers.h"

namespace controls {

using vcl::TShiftState;

// ---- High Visibility ----------------------------------------------------------------------------

bool HighVisibility = false;

namespace {

// State of the one drag lock. Start, Last and Wrap are all compared with or passed to the physical
// cursor functions, so they must stay in physical pixels. A default-constructed record means idle.
struct TMouseLock {
    vcl::TControl* Control = nullptr;  // not owned; only compared and cleared
    platform::TIntPoint Start, Last;
    platform::TIntRect Wrap;
    int32_t Multiplier = 1;
    bool Active = false;
    bool Mouse = true;  // not touch or pen: the cursor is hidden and wrapped
};
TMouseLock Lock;

// Climbs to the outermost parent window, whose handle BeginMouseLock needs to convert its point.
// Returns 0 for a null or unparented control and for a window without a handle; the point is then
// taken as already physical.
platform::TWindowHandle TopWindowOf(vcl::TControl* Control) {
    vcl::TWinControl* w = Control ? Control->Parent() : nullptr;
    while (w && w->Parent()) w = w->Parent();
    return w && w->HandleAllocated() ? w->WindowHandle() : 0;
}

}  // namespace

void InitQuickSelector() {
    HighVisibility = platform::RegReadInteger(platform::THive::CurrentUser, GeneralSettingsKey, "High Visibility")
                         .value_or(HighVisibility ? 1 : 0) != 0;
    // Drops the record without showing a hidden cursor again, so call this before any drag begins
    // and not during one.
    Lock = TMouseLock{};
}

// ---- mouse lock ---------------------------------------------------------------------------------

bool BeginMouseLock(vcl::TControl* Control, vcl::TPoint ScreenPoint, TShiftState Shift) {
    if (Lock.Active) return false;
    platform::TIntPoint p{ScreenPoint.X, ScreenPoint.Y};
    if (const platform::TWindowHandle w = TopWindowOf(Control)) p = platform::LogicalToPhysicalPoint(w, p);
    Lock = TMouseLock{};
    Lock.Control = Control;
    Lock.Active = true;
    Lock.Mouse = !Shift.Contains(vcl::ssTouch) && !Shift.Contains(vcl::ssPen);
    Lock.Multiplier = Lock.Mouse ? 1 : 3;
    Lock.Start = Lock.Last = p;
    platform::TIntRect area = platform::GetClipCursor();
    const int32_t m = platform::MonitorFromPoint(p, false);
    platform::TMonitorInfo info;
    // The wrap area is the overlap of the cursor clip and the monitor. If no monitor is found, the
    // clip alone limits it.
    if (m >= 0 && platform::GetMonitorInfo(m, info)) {
        area.Left = std::max(area.Left, info.Bounds.Left);
        area.Top = std::max(area.Top, info.Bounds.Top);
        area.Right = std::min(area.Right, info.Bounds.Right);
        area.Bottom = std::min(area.Bottom, info.Bounds.Bottom);
    }
    // A cursor stops at the screen edge, so the area ends 32 pixels earlier and a crossing can
    // still be measured. A monitor spanning 0 to 1920 wraps between 32 and 1888.
    Lock.Wrap = {area.Left + 32, area.Top + 32, area.Right - 32, area.Bottom - 32};
    platform::ShowCursor(false);
    return true;
}

// Measures first and wraps afterwards, so the returned movement holds only what the user did. It
// returns zero movement while idle.
vcl::TPoint MoveMouseLock() {
    if (!Lock.Active) return {0, 0};
    platform::TIntPoint c = platform::GetPhysicalCursorPos();
    const vcl::TPoint d{(Lock.Last.X - c.X) * Lock.Multiplier, (Lock.Last.Y - c.Y) * Lock.Multiplier};
    const platform::TIntRect& w = Lock.Wrap;
    // A wrap area too small to wrap in (a tiny monitor or clip) only measures.
    if (Lock.Mouse && w.Right > w.Left && w.Bottom > w.Top) {
        platform::TIntPoint n = c;
        // The overshoot is carried to the other side. With limits 32 and 1888, a cursor at 20 lies
        // 12 outside and lands at 1888 - 12 = 1876.
        if (n.X < w.Left) n.X = w.Right - (w.Left - n.X);
        else if (n.X > w.Right) n.X = w.Left + (n.X - w.Right);
        if (n.Y < w.Top) n.Y = w.Bottom - (w.Top - n.Y);
        else if (n.Y > w.Bottom) n.Y = w.Top + (n.Y - w.Bottom);
        // An overshoot wider than the area itself would land outside on the far side; the clamp
        // keeps it in.
        n.X = std::clamp(n.X, w.Left, w.Right);
        n.Y = std::clamp(n.Y, w.Top, w.Bottom);
        if (n.X != c.X || n.Y != c.Y) {
            platform::SetPhysicalCursorPos(n.X, n.Y);
            // The position is read back instead of assumed, and becomes Last below. Otherwise the
            // next call would count the jump itself as movement.
            c = platform::GetPhysicalCursorPos();
        }
    }
    Lock.Last = c;
    return d;
}

// Does nothing when idle, which keeps the ShowCursor calls paired: one hide per successful
// BeginMouseLock, one show here.
void EndMouseLock() {
    if (!Lock.Active) return;
    if (Lock.Mouse) platform::SetPhysicalCursorPos(Lock.Start.X, Lock.Start.Y);
    platform::ShowCursor(true);
    Lock = TMouseLock{};
}

bool MouseLockActive() { return Lock.Active; }
vcl::TControl* MouseLockControl() { return Lock.Active ? Lock.Control : nullptr; }
// Ignored while idle, and BeginMouseLock resets the multiplier, so set it after the lock has been
// taken.
void SetMouseLockMultiplier(int32_t Value) {
    if (Lock.Active) Lock.Multiplier = Value;
}
platform::TIntRect MouseLockWrapArea() { return Lock.Wrap; }

// ---- TCustomSelector ----------------------------------------------------------------------------

TCustomSelector::TCustomSelector(vcl::TComponent* AOwner) : TQuickGraphicControl(AOwner) {}

TCustomSelector::~TCustomSelector() {
    uikit::UnregisterAnimationsOf(this);
    // A lock left by a control that goes must not keep the cursor hidden.
    if (MouseLockControl() == this) EndMouseLock();
}

int64_t TCustomSelector::SetMinMax(int32_t Index, int32_t V) {
    (Index == 0 ? FMin : FMax) = V;
    const int64_t span = int64_t(FMax) - FMin;
    // An empty or reversed range gives 0 instead of a division by zero.
    FInverseRange = span > 0 ? float(1.0 / double(span)) : 0.0f;
    return span;
}

void TCustomSelector::ResetToDefault() {
    if (!HasDefault()) return;
    auto life = Life();
    SetValueEx(FDefaultValue, true);
    if (life.expired()) return;
    Fire(OnRelease);
}

// A control that is still loading, hidden or without a shown parent window gets its end state at
// once instead of an animation nobody would see.
bool TCustomSelector::CanAnimateNow() const {
    if (ComponentState().Contains(vcl::csLoading) || ComponentState().Contains(vcl::csReading)) return false;
    const vcl::TWinControl* p = Parent();
    return p && Visible() && p->HandleAllocated() && p->Showing();
}

// An unset event counts as success. The life token is taken before the call, since the handler may
// delete this object and its members cannot be read afterwards.
bool TCustomSelector::Fire(const vcl::TNotifyEvent& Event) {
    if (!Event) return true;
    auto life = Life();
    Event(this);
    return !life.expired();
}

// ---- TNoPaintSelector ---------------------------------------------------------------------------

TNoPaintSelector::TNoPaintSelector(vcl::TComponent* AOwner)
    : TCustomSelector(AOwner), FHints(std::make_unique<vcl::TStringList>()) {
    UpdateCells();
}

TNoPaintSelector::~TNoPaintSelector() { uikit::UnregisterAnimationsOf(this); }

// At least one column, because UpdateCells, CellRect and CellAt divide by the count.
void TNoPaintSelector::SetNumCols(int32_t V) {
    FNumCols = std::max(1, V);
    UpdateCells();
}

void TNoPaintSelector::SetNumRows(int32_t V) {
    FNumRows = std::max(1, V);
    UpdateCells();
}

// Derives Max, the cell size and the cache from the grid, in that order, since the cache has one
// entry for each value up to Max. A 3 x 3 grid gives Max = 8. A value above the new Max is lowered
// without firing OnChange.
void TNoPaintSelector::UpdateCells() {
    if (!FOptions.Contains(seNoAutoMax)) {
        // The grid may hold more cells than a 32-bit value counts; the range stops at its end.
        const int64_t n = int64_t(FNumCols) * FNumRows - 1;
        SetMinMax(1, int32_t(std::min<int64_t>(n, 2147483646)));
        if (FValue > FMax) FValue = FMax;
    }
    // A control narrower than its column count still gets cells one pixel wide, so CellAt never
    // divides by zero.
    FCellWidth = std::max(1, Width() / FNumCols);
    FCellHeight = std::max(1, Height() / FNumRows);
    FCells.clear();
    // A cache per value 0..Max; a range beyond what a grid on screen can show keeps none.
    if ((FOptions.Contains(seAnimate) || FOptions.Contains(seCacheCellRect)) && FMax >= 0 && FMax < 65536) {
        FCells.resize(size_t(FMax) + 1);
        for (int32_t i = 0; i <= FMax; ++i) {
            FCells[size_t(i)].Highlight = i == FValue ? 1.0f : 0.0f;
            FCells[size_t(i)].R = {};
        }
        std::vector<TSelectorCell> cells;
        cells.swap(FCells);  // CellRect must compute, not read the cache being built
        for (int32_t i = 0; i <= FMax; ++i) cells[size_t(i)].R = CellRect(i);
        FCells.swap(cells);
    }
}

// Reads the cache when it covers the cell and computes otherwise. The computed path also serves
// cells outside the grid.
TRect TNoPaintSelector::CellRect(int32_t Cell) const {
    if (Cell >= 0 && size_t(Cell) < FCells.size()) return FCells[size_t(Cell)].R;
    int64_t n = Cell;
    // Converts a number counted down the columns into one counted along the rows. With 3 columns
    // and 2 rows, cell 3 becomes 3 / 2 + (3 % 2) * 3 = 4, which is row 1, column 1.
    if (FOptions.Contains(seAltOrder)) n = n / FNumRows + (n % FNumRows) * int64_t(FNumCols);
    const int64_t row = n / FNumCols, col = n % FNumCols;
    // Each edge is rounded from the exact fraction, so neighbours share an edge and the last cell
    // ends at the control's border. With width 100 and 3 columns the edges are 0, 33, 67 and 100.
    if (FOptions.Contains(seMustFit)) {
        const double w = double(Width()) / FNumCols, h = double(Height()) / FNumRows;
        return {int32_t(std::nearbyint(double(col) * w)), int32_t(std::nearbyint(double(row) * h)),
                int32_t(std::nearbyint(double(col + 1) * w)), int32_t(std::nearbyint(double(row + 1) * h))};
    }
    const int64_t l = col * FCellWidth, t = row * FCellHeight;
    // Far cells of a huge grid would overflow 32-bit coordinates, so the edges are computed in 64
    // bits and limited to the plane.
    auto c = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, -PlaneExtent, PlaneExtent)); };
    return {c(l), c(t), c(l + FCellWidth), c(t + FCellHeight)};
}

TSelectorCell TNoPaintSelector::CellInfo(int32_t Cell) const {
    if (Cell >= 0 && size_t(Cell) < FCells.size()) return FCells[size_t(Cell)];
    return {CellRect(Cell), Cell == FValue ? 1.0f : 0.0f};
}

// The inverse of CellRect. With a cache it searches the stored rectangles and may return NoCell
// for a gap; without one it divides, and points outside are pulled to the nearest cell.
int32_t TNoPaintSelector::CellAt(int32_t X, int32_t Y) const {
    if (!FCells.empty()) {
        X = std::clamp(X, 0, std::max(0, Width() - 1));
        Y = std::clamp(Y, 0, std::max(0, Height() - 1));
        for (size_t i = 0; i < FCells.size(); ++i) {
            const TRect& r = FCells[i].R;
            if (r.Left <= X && X < r.Right && r.Top <= Y && Y < r.Bottom) return int32_t(i);
        }
        return NoCell;
    }
    int64_t col, row;
    if (FOptions.Contains(seMustFit) && Width() > 0 && Height() > 0) {
        col = int64_t(std::floor(double(X) * FNumCols / Width()));
        row = int64_t(std::floor(double(Y) * FNumRows / Height()));
    } else {
        col = int64_t(std::floor(double(X) / FCellWidth));
        row = int64_t(std::floor(double(Y) / FCellHeight));
    }
    col = std::clamp<int64_t>(col, 0, FNumCols - 1);
    row = std::clamp<int64_t>(row, 0, FNumRows - 1);
    int64_t n = col + row * FNumCols;
    // Undoes the reordering in CellRect: with 3 columns and 2 rows, 4 goes back to 4 / 3 + (4 % 3)
    // * 2 = 3.
    if (FOptions.Contains(seAltOrder)) n = n / FNumCols + (n % FNumCols) * int64_t(FNumRows);
    return n > 2147483646 ? NoCell : int32_t(n);
}

void TNoPaintSelector::InvalidateCell(int32_t Cell) {
    if (FOptions.Contains(seMultiImage)) Invalidate();
    else InvalidateRect(this, CellRect(Cell));
}

void TNoPaintSelector::SetValueEx(int32_t V, bool Notify) { SetWideValue(V, Notify); }

// 64-bit, so that a step past either end of the 32-bit range still wraps or clamps.
void TNoPaintSelector::SetWideValue(int64_t W, bool Notify) {
    int32_t V;
    if (FOptions.Contains(seEndless) && FMax >= FMin) {
        const int64_t span = int64_t(FMax) - FMin + 1;
        // The remainder of a negative number is negative in C++, hence the correction below. In
        // the range 0 to 8, stepping to -1 gives -1 % 9 = -1, then -1 + 9 = 8.
        int64_t r = (W - FMin) % span;
        if (r < 0) r += span;
        V = int32_t(FMin + r);
    } else if (FMax >= FMin) {
        V = int32_t(std::clamp<int64_t>(W, FMin, FMax));
    } else {
        V = FMin;  // a reversed range holds only Min
    }
    if (V == FValue) return;
    // Decided once, before OnChange runs, so that the steps before and after the event follow the
    // same path.
    const bool animated =
        FOptions.Contains(seAnimate) && !FCells.empty() && CanAnimateNow() && uikit::FancyAnimations >= 1;
    const int32_t old = FValue;
    if (!animated) {
        if (old >= 0 && size_t(old) < FCells.size()) FCells[size_t(old)].Highlight = 0;
        InvalidateCell(old);
    }
    FValue = V;
    // The value is stored before the event, so the handler reads the new one. False means the
    // control is gone and the cells must not be touched.
    if (Notify && !Fire(OnChange)) return;
    if (animated) {
        if (!uikit::RegisterAnimation(TickEvent(), false)) {
            // No animation timer: the cells take their end looks at once.
            for (size_t i = 0; i < FCells.size(); ++i) FCells[i].Highlight = int32_t(i) == FValue ? 1.0f : 0.0f;
            InvalidateCell(old);
            InvalidateCell(FValue);
        }
    } else {
        if (FValue >= 0 && size_t(FValue) < FCells.size()) FCells[size_t(FValue)].Highlight = 1;
        InvalidateCell(FValue);
    }
}

// Moves every highlight a step toward its end state, 1 for the selected cell and 0 for the rest.
// The target is looked up on each tick, so a value that changes midway simply redirects the fades.
void TNoPaintSelector::AnimationTick() {
    const double kUp = uikit::DecayFactor(150), kDown = uikit::DecayFactor(450);
    bool moved = false;
    for (size_t i = 0; i < FCells.size(); ++i) {
        float& h = FCells[i].Highlight;
        const bool selected = int32_t(i) == FValue;
        if (h == (selected ? 1.0f : 0.0f)) continue;
        moved = true;
        if (selected) {
            h = float((h - 1) * kUp + 1);
            // The decay approaches its end without reaching it; within 1/2048 it snaps, so the
            // comparison above can succeed and the animation can stop.
            if (h >= 2047.0f / 2048) h = 1;
        } else {
            h = float(h * kDown);
            if (h <= 1.0f / 2048) h = 0;
        }
        InvalidateCell(int32_t(i));
    }
    if (!moved) uikit::UnregisterAnimation(TickEvent());
}

// Shows the hint of the cell under the point and, if Select is set, selects it. Cells outside
// Min..Max are ignored, not clamped.
void TNoPaintSelector::HandleMouseAt(int32_t X, int32_t Y, bool Select) {
    int32_t n = CellAt(X, Y);
    if (n == NoCell) return;
    if (n >= 0 && n < FHints->Count()) {
        const int32_t i = std::clamp(std::clamp(n, FMin, std::max(FMin, FMax)), 0, FHints->Count() - 1);
        std::string text = Hint();
        if (!text.empty()) text += ": ";
        text += FHints->Get(i);
        if (vcl::Application) vcl::Application->DirectHint(this, vcl::GetLongHint(text));
    }
    if (!Select) return;
    // With just two values a press anywhere acts as a toggle, whichever cell was hit, unless
    // sliding is allowed.
    if (int64_t(FMax) == int64_t(FMin) + 1 && !FOptions.Contains(seCanSlide)) n = FValue == FMin ? FMax : FMin;
    if (FMin <= n && n <= FMax) SetValueEx(n, true);
}

void TNoPaintSelector::MouseDown(vcl::TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    auto life = Life();
    TCustomSelector::MouseDown(Button, Shift, X, Y);
    if (life.expired()) return;
    if (Button == vcl::mbRight && PopupMenu()) return;
    if ((Button == vcl::mbMiddle || Shift.Contains(vcl::ssAlt)) && HasDefault()) {
        ResetToDefault();
        if (life.expired()) return;
        // The press has been used up by the reset, so the release is handled here at once to drop
        // the capture and the right-button flag.
        MouseUp(Button, Shift, X, Y);
        if (life.expired()) return;
        SetMouseCapture(false);
        return;
    }
    if (Button == vcl::mbRight) FRightDown = true;
    HandleMouseAt(X, Y, true);
    if (life.expired()) return;
    if (Button != vcl::mbLeft) CaptureMouse(this);
}

// Tells whether moves after a press go on selecting: the mouse must be captured, and either the
// right button is held or seCanSlide is set. A plain left drag selects only where it was pressed.
bool TNoPaintSelector::SelectingDrag(TShiftState Shift) const {
    return KitCaptureControl() == this || MouseCapture()
               ? (Shift.Contains(vcl::ssRight) || FRightDown || FOptions.Contains(seCanSlide))
               : false;
}

void TNoPaintSelector::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
    auto life = Life();
    // A two-value selector toggles on each selection, so following the moves would flip it back
    // and forth.
    if (int64_t(FMax) - FMin > 1 || FOptions.Contains(seCanSlide)) {
        HandleMouseAt(X, Y, SelectingDrag(Shift));
        if (life.expired()) return;
    }
    TCustomSelector::MouseMove(Shift, X, Y);
}

void TNoPaintSelector::MouseUp(vcl::TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    if (Button == vcl::mbRight) FRightDown = false;
    ReleaseMouse(this);
    TCustomSelector::MouseUp(Button, Shift, X, Y);
}

bool TNoPaintSelector::DoMouseWheel(TShiftState Shift, int32_t WheelDelta, vcl::TPoint MousePos) {
    auto life = Life();
    if (TCustomSelector::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
    if (life.expired()) return true;
    if (platform::GetCapture()) return true;
    int32_t step = WheelDelta >= 0 ? 1 : -1;
    if (Shift.Contains(vcl::ssShift)) step *= 2;
    // Turning the wheel up lowers the value, toward the first cell. The 64-bit step lets
    // SetWideValue wrap or clamp even at the ends of the 32-bit range.
    SetWideValue(int64_t(FValue) - step, true);
    if (life.expired()) return true;
    Fire(OnRelease);
    return true;
}

// ---- TPaintBoxSelector --------------------------------------------------------------------------

TPaintBoxSelector::TPaintBoxSelector(vcl::TComponent* AOwner) : TNoPaintSelector(AOwner) {
    SetPaintFlags(PaintFlags() | pfNoFlicker | pfClipRects | pfNoCanvasHandle);
    QuickFont();
}

void TPaintBoxSelector::Resize() {
    // The cells must fit the new size before the inherited handler runs.
    UpdateCells();
    TNoPaintSelector::Resize();
}

void TPaintBoxSelector::Paint() {
    if (!Bitmap()) return;
    auto life = Life();
    if (OnPaint) {
        OnPaint(this);
        if (life.expired()) return;
    }
    if (!OnPaintCell || FMax < FMin) return;
    auto paintCell = [&](int32_t n) {
        // The cell is copied, so a handler that changes the grid and rebuilds the cache cannot
        // invalidate what is being passed.
        const TSelectorCell c = CellInfo(n);
        OnPaintCell(this, n, c.Highlight, c.R);
        return !life.expired();
    };
    // A range far beyond what a grid can show paints only the cells that exist on screen.
    const int64_t last = std::min<int64_t>(FMax, int64_t(FMin) + 65535);
    for (int64_t n = FMin; n <= last; ++n)
        if (n != FValue && !paintCell(int32_t(n))) return;
    // Painted last so that a highlight reaching over its neighbours is not covered by them.
    paintCell(FValue);
}

}  // namespace controls
