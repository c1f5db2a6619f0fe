#include "uikit/TouchTools.h"

namespace uikit {

constinit TTouchEngine TouchEngine;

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

}  // namespace uikit
