#include "uikit/TouchTools.h"

#include <algorithm>
#include <cmath>

#include "platform/Windows.h"
#include "uikit/KitCursors.h"
#include "uikit/QuickDispMetrics.h"

namespace uikit {

bool IntegratedTouch = false, PenPresent = false, SlateMode = false, TabletPC = false, Docked = false;
int32_t DigitizerClass = 0, MaxTouches = 0;
int32_t InputDeviceType = 0;
TTouchTargetTest TouchTargetTest = nullptr;
constinit TTouchEngine TouchEngine;

void ReadPointingHardware() {
    using namespace platform;
    const int32_t digitizer = GetSystemMetrics(SmDigitizer);
    IntegratedTouch = (digitizer & DigitizerIntegratedTouch) != 0;
    PenPresent = (digitizer & (DigitizerIntegratedPen | DigitizerExternalPen)) != 0;
    SlateMode = GetSystemMetrics(SmConvertibleSlateMode) == 0;
    TabletPC = GetSystemMetrics(SmTabletPC) != 0;
    Docked = GetSystemMetrics(SmSystemDocked) != 0;
    DigitizerClass = IntegratedTouch && SlateMode ? 2 : PenPresent || TabletPC ? 1 : 0;
    MaxTouches = GetSystemMetrics(SmMaximumTouches);
    if (DigitizerClass == 2) MaxTouches = std::max(MaxTouches, 2);
}

void SetInputDeviceType(int32_t Type, bool KeepCursors) {
    if (Type != InputDeviceType) {
        InputDeviceType = Type;
        // Cursors not built yet are drawn for the new type when they are.
        if (!KeepCursors && !KitCursorsPending()) BuildKitCursors();
    }
    if (DispMetricsHooks.RefreshPopupMeasurements) DispMetricsHooks.RefreshPopupMeasurements();
}

// ---- touch points -------------------------------------------------------------------------------

void TTouchPoint::MarkStart() {
    if (!IsDown()) return;
    StartX = X, StartY = Y;
    StartTime = Time;
}

bool TTouchPoint::GetDelta(double& DX, double& DY) const {
    const double s = MainMetrics && MainMetrics->TrueScale > 0 ? MainMetrics->TrueScale : 1.0;
    DX = (double(X) - StartX) / s;
    DY = (double(Y) - StartY) / s;
    return (Flags & (tfMove | tfDown | tfUp)) != 0;
}

vcl::TControl* TouchTargetAt(vcl::TPoint ScreenPoint) {
    vcl::TWinControl* w = vcl::FindVCLWindow(ScreenPoint);
    if (!w) return nullptr;
    vcl::TControl* c = w->ControlAtPos(w->ScreenToClient(ScreenPoint), false);
    if (!c) c = w;
    if (!c->Visible() || !c->IsEnabledInTree()) return nullptr;
    const bool target = TouchTargetTest ? TouchTargetTest(c) : c->ControlStyle.Contains(vcl::csTouch);
    return target ? c : nullptr;
}

// ---- the engine ---------------------------------------------------------------------------------

// The engine's component side: it hears of the window and the targets going.
class TTouchWatcher : public vcl::TComponent {
public:
    explicit TTouchWatcher(TTouchEngine& AEngine) : Engine(AEngine) {}

protected:
    void Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) override {
        vcl::TComponent::Notification(AComponent, Operation);
        if (Operation == vcl::opRemove) Engine.Removed(AComponent);
    }

private:
    TTouchEngine& Engine;
};

TTouchEngine::~TTouchEngine() { Clear(); }

void TTouchEngine::Clear() {
    if (FWatcher) {
        for (vcl::TComponent* c : FLinks) FWatcher->RemoveFreeNotification(c);
        delete FWatcher;
        FWatcher = nullptr;
    }
    FLinks.clear();
    FPoints.clear();
    FWindow = nullptr;
}

void TTouchEngine::Watch(vcl::TComponent* C) {
    if (!C || std::find(FLinks.begin(), FLinks.end(), C) != FLinks.end()) return;
    if (!FWatcher) FWatcher = new TTouchWatcher(*this);
    FWatcher->FreeNotification(C);
    FLinks.push_back(C);
}

void TTouchEngine::Unwatch(vcl::TComponent* C) {
    if (!C || C == FWindow) return;
    if (std::any_of(FPoints.begin(), FPoints.end(), [C](const TTouchPoint& p) { return p.Target == C; })) return;
    auto it = std::find(FLinks.begin(), FLinks.end(), C);
    if (it == FLinks.end()) return;
    FLinks.erase(it);
    FWatcher->RemoveFreeNotification(C);
}

// The component is being freed (its link is gone already): its points lose their target and go
// at the next pass, or now when no pass runs.
void TTouchEngine::Removed(vcl::TComponent* C) {
    std::erase(FLinks, C);
    if (C == FWindow) FWindow = nullptr;
    for (TTouchPoint& p : FPoints)
        if (p.Target == C) p.Target = nullptr;
    if (FPassDepth == 0) std::erase_if(FPoints, [](const TTouchPoint& p) { return !p.Target; });
}

void TTouchEngine::DeliverGroup(TTouchPoint* Group, int32_t Count) {
    if (!Group || Count <= 0 || !Group->Target) return;
    // Restores the outer group also when DoTouch throws, and when a target delivers to another.
    struct TRestore {
        TTouchEngine& E;
        TTouchPoint* Group;
        int32_t Count;
        ~TRestore() { E.FGroup = Group, E.FGroupCount = Count; }
    } restore{*this, FGroup, FGroupCount};
    FGroup = Group;
    FGroupCount = Count;
    Group->Target->DoTouch();
}

void TTouchEngine::Deliver() {
    ++FPassDepth;
    struct TDepth {
        int32_t& D;
        ~TDepth() { --D; }
    } depth{FPassDepth};
    // Each group is handed over as a copy: DoTouch may free controls, pump messages (which runs
    // this engine again) or free its own target, all of which change the list.
    std::vector<vcl::TControl*> targets;
    for (const TTouchPoint& p : FPoints)
        if (p.Target && (targets.empty() || targets.back() != p.Target)) targets.push_back(p.Target);
    std::vector<TTouchPoint> group;
    for (vcl::TControl* t : targets) {
        group.clear();
        for (const TTouchPoint& p : FPoints)
            if (p.Target == t) group.push_back(p);
        if (group.empty()) continue;  // freed by an earlier group's handler
        DeliverGroup(group.data(), int32_t(group.size()));
        // What the control marked (its starts) goes back to the points that are still its own.
        for (const TTouchPoint& g : group)
            for (TTouchPoint& p : FPoints)
                if (p.Id == g.Id && p.Target == t && p.Target)
                    p.StartX = g.StartX, p.StartY = g.StartY, p.StartTime = g.StartTime;
    }
    std::vector<vcl::TComponent*> left;
    for (size_t i = FPoints.size(); i-- > 0;) {
        TTouchPoint& p = FPoints[i];
        const uint32_t events = p.Flags & (tfMove | tfDown | tfUp | tfInRange);
        if (p.Target && !p.IsUp() && events != tfInRange) {
            p.Flags |= tfDelivered;
            if (p.IsDown()) p.Flags = (p.Flags & ~tfDown) | tfMove;
            continue;
        }
        if (p.Target) left.push_back(p.Target);
        FPoints.erase(FPoints.begin() + std::ptrdiff_t(i));
    }
    for (vcl::TComponent* c : left) Unwatch(c);
}

void TTouchEngine::ApplyInput(const platform::TTouchInput& Input, vcl::TPoint Logical, float FracX, float FracY) {
    auto find = [this, &Input] {
        return std::find_if(FPoints.begin(), FPoints.end(),
                            [&Input](const TTouchPoint& p) { return p.Id == Input.Id; });
    };
    auto it = find();
    // A finger with an event not yet delivered gets that one delivered before the next.
    if (it != FPoints.end() && !(it->Flags & tfDelivered)) {
        Deliver();
        it = find();
    }
    const uint32_t events = Input.Flags & 0x1F;
    if (it == FPoints.end()) {
        // A new contact: its target is the touch target under it when it goes down or hovers.
        vcl::TControl* target = events & (tfDown | tfInRange) ? TouchTargetAt(Logical) : nullptr;
        auto last = FPoints.end();
        bool has = false;
        for (auto p = FPoints.begin(); p != FPoints.end(); ++p)
            if (p->Target == target) last = p + 1, has = true;
        TTouchPoint fresh;
        fresh.Target = target;
        fresh.Id = Input.Id;
        if (target && (events & tfDown) && !has) fresh.Flags = tfNewOnTarget;
        // Linked for as long as it has points, so that a target freed meanwhile is never called.
        if (target) Watch(target);
        it = FPoints.insert(has ? last : FPoints.begin(), fresh);
    }
    TTouchPoint& p = *it;
    vcl::TPoint client = Logical;
    if (p.Target) client = p.Target->ScreenToClient(Logical);
    const float x = float(client.X) + FracX, y = float(client.Y) + FracY;
    const bool sized = (Input.Mask & platform::TouchMaskContact) != 0;
    const float w = sized ? float(Input.CX) * 0.01f : -1, h = sized ? float(Input.CY) * 0.01f : -1;
    const bool same = (p.Flags & 0x1F) == events && p.X == x && p.Y == y && p.Width == w && p.Height == h;
    p.X = x, p.Y = y, p.Width = w, p.Height = h;
    p.Time = Input.Time;
    p.Flags = events | (p.Flags & tfNewOnTarget) | (same ? tfUnchanged : 0);
}

void TTouchEngine::ProcessTouch(vcl::TWinControl* Window, vcl::TMessage& Message) {
    Message.Result = 0;
    auto handle = reinterpret_cast<platform::TTouchInputHandle>(Message.LParam);
    try {
        if (Window != FWindow) {
            vcl::TWinControl* old = FWindow;
            FWindow = Window;
            Watch(Window);
            Unwatch(old);
        }
        const size_t n = std::min<size_t>(Message.WParam, 256);  // the system's own bound is far lower
        std::vector<platform::TTouchInput> inputs(n);
        if (n && platform::GetTouchInputInfo(handle, uint32_t(n), inputs.data()) && Window) {
            const platform::TWindowHandle top = Window->HandleAllocated() ? Window->WindowHandle() : 0;
            for (const platform::TTouchInput& in : inputs) {
                if (!(in.Flags & (tfMove | tfDown | tfUp | tfInRange))) continue;  // no event: nothing to apply
                // Hundredths of a physical pixel: whole pixels to logical ones, the fraction kept.
                const int32_t px = in.X >= 0 ? in.X / 100 : -((-in.X + 99) / 100);
                const int32_t py = in.Y >= 0 ? in.Y / 100 : -((-in.Y + 99) / 100);
                const platform::TIntPoint l = platform::PhysicalToLogicalPoint(top, {px, py});
                ApplyInput(in, {l.X, l.Y}, float(in.X - px * 100) * 0.01f, float(in.Y - py * 100) * 0.01f);
            }
            Deliver();
        }
    } catch (...) {
        // A fault in a handler ends this message's work; the points stay for the next.
    }
    platform::CloseTouchInputHandle(handle);
}

// ---- unit start and end ---------------------------------------------------------------------------

namespace {
int32_t CurrentInputDeviceType() { return InputDeviceType; }
}  // namespace

void InitTouchTools() {
    ReadPointingHardware();
    DispMetricsHooks.InputDeviceType = CurrentInputDeviceType;
    DispMetricsHooks.SetInputDeviceType = SetInputDeviceType;
}

void FinalizeTouchTools() {
    if (DispMetricsHooks.SetInputDeviceType == SetInputDeviceType) {
        DispMetricsHooks.InputDeviceType = nullptr;
        DispMetricsHooks.SetInputDeviceType = nullptr;
    }
    TouchEngine.Clear();
    InputDeviceType = 0;
}

}  // namespace uikit
