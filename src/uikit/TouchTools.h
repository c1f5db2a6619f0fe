#pragma once
// Touch input: what pointing hardware the machine has, the process's input device type (which
// the kit sizes its grips by and picks the default cursor by), and the touch engine, which turns
// the system's raw touch messages into touch points grouped by the control each contact started
// on and hands each group to that control's DoTouch. During DoTouch the control reads its group
// through GroupCount and Touch. Everything here is process-wide; user-interface thread only.
#include <cstdint>
#include <vector>

#include "platform/vcl/Controls.h"

namespace uikit {

// ---- pointing hardware and the input device type ------------------------------------------------

// Read from the system by ReadPointingHardware (InitTouchTools reads them once).
extern bool IntegratedTouch;    // the digitizer reports an integrated touch screen
extern bool PenPresent;         // an integrated or external pen
extern bool SlateMode;          // a convertible in slate mode
extern bool TabletPC;           // the system is a tablet PC
extern bool Docked;             // the system reports being docked
extern int32_t DigitizerClass;  // 2 touch slate, 1 pen or tablet PC, 0 neither
extern int32_t MaxTouches;      // simultaneous touches; at least 2 for a touch slate
void ReadPointingHardware();

// 0 until the shared settings set it ("Input device type"); 2 is touch (wider grips).
extern int32_t InputDeviceType;
// Stores a new type and, unless KeepCursors, rebuilds the kit's cursors (the default cursor
// depends on it); the popup menus' measurements are recomputed either way.
void SetInputDeviceType(int32_t Type, bool KeepCursors);

// ---- touch points -------------------------------------------------------------------------------

// Event flags of a touch point: the system's low bits, then the engine's own.
inline constexpr uint32_t tfMove = 0x1, tfDown = 0x2, tfUp = 0x4, tfInRange = 0x8, tfPrimary = 0x10;
inline constexpr uint32_t tfNewOnTarget = 1u << 29;  // went down on a target that had no contact yet
inline constexpr uint32_t tfDelivered = 1u << 30;    // delivered once
inline constexpr uint32_t tfUnchanged = 1u << 31;    // nothing changed since the previous message

struct TTouchPoint {
    vcl::TControl* Target = nullptr;   // not owned: the control the contact started on
    float StartX = 0, StartY = 0;      // set by MarkStart, client pixels of Target
    uint32_t StartTime = 0, Time = 0;  // ms
    uint32_t Id = 0;                   // the system's input id, stable for the contact's life
    uint32_t Flags = 0;
    float X = 0, Y = 0;             // client pixels of Target, with the sub-pixel fraction
    float Width = -1, Height = -1;  // contact size in pixels; -1 when not reported

    bool IsNewOnTarget() const { return (Flags & tfNewOnTarget) != 0; }
    bool IsDown() const { return (Flags & tfDown) != 0; }
    bool IsUp() const { return (Flags & tfUp) != 0; }
    // On a down: the start becomes the current position and time.
    void MarkStart();
    // Whether the event is a move, down or up; DX, DY = (current - start) in design pixels.
    bool GetDelta(double& DX, double& DY) const;
};

// ---- the engine ---------------------------------------------------------------------------------

class TTouchWatcher;

// Whether a control counts as a touch target (it must also be visible and enabled). Without a
// test, controls with csTouch do; the kit's controls unit installs its own.
using TTouchTargetTest = bool (*)(const vcl::TControl* Control);
extern TTouchTargetTest TouchTargetTest;
// The touch target under ScreenPoint, or none.
vcl::TControl* TouchTargetAt(vcl::TPoint ScreenPoint);

class TTouchEngine {
public:
    constexpr TTouchEngine() = default;
    ~TTouchEngine();
    TTouchEngine(const TTouchEngine&) = delete;
    TTouchEngine& operator=(const TTouchEngine&) = delete;

    // The raw touch message of Window: reads its inputs, updates the points and delivers them.
    // Closes the message's input handle whatever happens; Message.Result becomes 0.
    void ProcessTouch(vcl::TWinControl* Window, vcl::TMessage& Message);

    // The group being delivered: its size, and its Index-th point (nullptr outside 0 … GroupCount − 1).
    int32_t GroupCount() const { return FGroupCount; }
    TTouchPoint* Touch(int32_t Index) const { return Index >= 0 && Index < FGroupCount ? FGroup + Index : nullptr; }
    // Calls the DoTouch of the group's target (Group[0].Target) with Group as the group being
    // delivered; the group in force before is restored afterwards. The caller keeps Group alive.
    void DeliverGroup(TTouchPoint* Group, int32_t Count);

    // The points held between messages, in list order (grouped by target, in order of arrival).
    const std::vector<TTouchPoint>& Points() const { return FPoints; }
    vcl::TWinControl* Window() const { return FWindow; }
    // Forgets every point and link (unit end).
    void Clear();

private:
    friend class TTouchWatcher;
    void Deliver();  // the delivery pass
    void ApplyInput(const platform::TTouchInput& Input, vcl::TPoint Logical, float FracX, float FracY);
    void Watch(vcl::TComponent* C);
    void Unwatch(vcl::TComponent* C);  // unless it is the window or still has points
    void Removed(vcl::TComponent* C);

    std::vector<TTouchPoint> FPoints;
    vcl::TWinControl* FWindow = nullptr;   // not owned: the window whose message is handled
    TTouchWatcher* FWatcher = nullptr;     // owned: holds the free notifications
    std::vector<vcl::TComponent*> FLinks;  // not owned: components the watcher is linked to
    TTouchPoint* FGroup = nullptr;         // not owned: the records of the group being delivered
    int32_t FGroupCount = 0;
    int32_t FPassDepth = 0;  // delivery passes running (DoTouch may pump messages)
};

// The process's engine. Constant-initialised; its links go at FinalizeTouchTools.
extern TTouchEngine TouchEngine;

// Unit start and end: reads the pointing hardware and hands the input device type to the
// display-metrics unit (which reads it from the shared settings); the end drops every point.
void InitTouchTools();
void FinalizeTouchTools();

}  // namespace uikit
