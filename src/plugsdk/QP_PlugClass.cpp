/*
 * Carries calls both ways between the host's function table and the C++ plugin object. An incoming
 * call reaches a thunk, which finds the object through the block's Owner pointer and runs the
 * matching virtual operation; a missing object or a caught exception yields a neutral result.
 * Outgoing calls test the host, its table and the slot before passing on the host pointer.
 * Instances share one base table until a derived class installs its own.
 */
#include "plugsdk/QP_PlugClass.h"

namespace plugsdk {

namespace {

TQueltPlug* Owner(TPlugObject* Self) { return Self ? Self->Owner : nullptr; }

void SlotDestroyPlugin(TPlugObject* Self) {
    if (TQueltPlug* p = Owner(Self)) Guarded([&] { p->DestroyPlugin(); });
}
intptr_t SlotHandleMessage(TPlugObject* Self, int32_t Id, intptr_t Index, intptr_t Value) {
    TQueltPlug* p = Owner(Self);
    return p ? Guarded<intptr_t>(0, [&] { return p->HandleMessage(Id, Index, Value); }) : 0;
}
void SlotHostIdle(TPlugObject* Self) {
    if (TQueltPlug* p = Owner(Self)) Guarded([&] { p->HostIdle(); });
}
void SlotSaveLoadState(TPlugObject* Self, IStream* Stream, int32_t Save) {
    // Any nonzero Save means saving; only 0 means loading.
    if (TQueltPlug* p = Owner(Self)) Guarded([&] { p->SaveLoadState(Stream, Save != 0); });
}
void SlotGetItemText(TPlugObject* Self, int32_t Kind, int32_t Index, intptr_t Value, char* Destination) {
    if (TQueltPlug* p = Owner(Self)) Guarded([&] { p->GetItemText(Kind, Index, Value, Destination); });
}
int32_t SlotHandleEvent(TPlugObject* Self, int32_t Kind, int32_t Value) {
    TQueltPlug* p = Owner(Self);
    return p ? Guarded<int32_t>(0, [&] { return p->HandleEvent(Kind, Value); }) : 0;
}
int32_t SlotAccessParam(TPlugObject* Self, int32_t Index, int32_t Value, int32_t Flags) {
    TQueltPlug* p = Owner(Self);
    // The fallback is the incoming Value, as in the base AccessParam, not 0: a call with 70 that
    // throws still answers 70.
    return p ? Guarded<int32_t>(Value, [&] { return p->AccessParam(Index, Value, Flags); }) : Value;
}
void SlotRenderEffect(TPlugObject* Self, const float* Source, float* Destination, int32_t Length) {
    // Guarded would not help here: overrides must be noexcept too, so an exception escaping one
    // terminates the process before this thunk could catch it.
    if (TQueltPlug* p = Owner(Self)) p->RenderEffect(Source, Destination, Length);  // noexcept
}
intptr_t SlotReserved(TPlugObject*) { return 0; }

TPlugTable MakeBaseTable() {
    TPlugTable t{};
    t.DestroyPlugin = SlotDestroyPlugin;
    t.HandleMessage = SlotHandleMessage;
    t.HostIdle = SlotHostIdle;
    t.SaveLoadState = SlotSaveLoadState;
    t.GetItemText = SlotGetItemText;
    t.HandleEvent = SlotHandleEvent;
    t.AccessParam = SlotAccessParam;
    t.RenderEffect = SlotRenderEffect;
    // Reserved slots get a callable function, so a host that calls one receives 0 instead of
    // jumping through null.
    for (auto& r : t.Reserved) r = SlotReserved;
    return t;
}

}  // namespace

const TPlugTable& TQueltPlug::BaseTable() {
    // Built once on first use and kept at a fixed address, because every block stores a pointer to
    // it, not a copy.
    static const TPlugTable table = MakeBaseTable();
    return table;
}

TQueltPlug::TQueltPlug(intptr_t Tag, THostObject* Host) {
    Object.Table = &BaseTable();
    Object.InstanceTag = Tag;
    Object.Host = Host;
    Object.Owner = this;
}

// The block is a member of this object, so its address dies with it; the cleared Owner only serves
// calls made before the memory is freed.
TQueltPlug::~TQueltPlug() { Object.Owner = nullptr; }

// Requires an object made with new; the caller must not touch it or its block afterwards.
void TQueltPlug::DestroyPlugin() { delete this; }

intptr_t TQueltPlug::HostDispatch(int32_t Id, intptr_t Index, intptr_t Value) const {
    const THostObject* h = Object.Host;
    if (!h || !h->Table || !h->Table->HostDispatch) return 0;
    return h->Table->HostDispatch(Object.Host, Object.InstanceTag, Id, Index, Value);
}

void TQueltPlug::EditorParamChanged(int32_t Index, int32_t Value) const {
    const THostObject* h = Object.Host;
    if (h && h->Table && h->Table->EditorParamChanged)
        h->Table->EditorParamChanged(Object.Host, Object.InstanceTag, Index, Value);
}

void TQueltPlug::HostShowHint(const char* Text) const {
    const THostObject* h = Object.Host;
    if (h && h->Table && h->Table->HostShowHint) h->Table->HostShowHint(Object.Host, Object.InstanceTag, Text);
}

void TQueltPlug::LockProcessing() const {
    const THostObject* h = Object.Host;
    if (h && h->Table && h->Table->LockProcessing) h->Table->LockProcessing(Object.Host);
}

void TQueltPlug::UnlockProcessing() const {
    const THostObject* h = Object.Host;
    if (h && h->Table && h->Table->UnlockProcessing) h->Table->UnlockProcessing(Object.Host);
}

}  // namespace plugsdk
