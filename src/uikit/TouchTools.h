#pragma once
// Touch points as the touch engine hands them to the controls: one record per contact, grouped by
// the control the contact started on, and the engine's delivery of a group to that control's
// DoTouch. During DoTouch the control reads its group through GroupCount and Touch. Records and
// the engine are process-wide; user-interface thread only.
#include <cstdint>

#include "platform/vcl/Controls.h"

namespace uikit {

// Event flags of a touch point: the system's low bits, then the engine's own.
inline constexpr uint32_t tfMove = 0x1, tfDown = 0x2, tfUp = 0x4, tfInRange = 0x8;
inline constexpr uint32_t tfNewOnTarget = 1u << 29;  // went down on a target that had no contact yet
inline constexpr uint32_t tfDelivered = 1u << 30;    // delivered once
inline constexpr uint32_t tfUnchanged = 1u << 31;    // nothing changed since the previous message

struct TTouchPoint {
    vcl::TControl* Target = nullptr;   // not owned: the control the contact started on
    float StartX = 0, StartY = 0;      // logical pixels
    uint32_t StartTime = 0, Time = 0;  // ms
    uint32_t Id = 0;                   // the system's input id, stable for the contact's life
    uint32_t Flags = 0;
    float X = 0, Y = 0;             // client pixels of Target, with the sub-pixel fraction
    float Width = -1, Height = -1;  // contact size in pixels; -1 when not reported

    bool IsNewOnTarget() const { return (Flags & tfNewOnTarget) != 0; }
    bool IsDown() const { return (Flags & tfDown) != 0; }
    bool IsUp() const { return (Flags & tfUp) != 0; }
};

class TTouchEngine {
public:
    // The group being delivered: its size, and its Index-th point (nullptr outside 0 … GroupCount − 1).
    int32_t GroupCount() const { return FGroupCount; }
    TTouchPoint* Touch(int32_t Index) const { return Index >= 0 && Index < FGroupCount ? FGroup + Index : nullptr; }
    // Calls the DoTouch of the group's target (Group[0].Target) with Group as the group being
    // delivered; the group in force before is restored afterwards. The caller keeps Group alive.
    void DeliverGroup(TTouchPoint* Group, int32_t Count);

private:
    TTouchPoint* FGroup = nullptr;  // not owned: the caller's records, only during DeliverGroup
    int32_t FGroupCount = 0;
};

// The process's engine. Constant-initialised: it holds no resources.
extern TTouchEngine TouchEngine;

}  // namespace uikit
