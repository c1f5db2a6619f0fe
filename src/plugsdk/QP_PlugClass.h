#pragma once
// TQueltPlug: the base of every plugin object. It owns the host-visible block (TPlugObject) that the
// host holds a pointer to, fills its operation table with thunks that call the C++ object, and wraps
// the host's table for calls back. Created by CreatePlugInstance on the host's user-interface thread;
// RenderEffect alone runs on the audio thread.
#include <cstdint>
#include <string_view>

#include "plugsdk/QP_Def.h"

namespace plugsdk {

// Host entry points. Nothing may unwind into the host's frames; a failure ends this operation only.
template <class R, class F>
R Guarded(R Failed, F&& Body) noexcept {
    try {
        return Body();
    } catch (...) {
        return Failed;
    }
}
template <class F>
void Guarded(F&& Body) noexcept {
    try {
        Body();
    } catch (...) {}
}

class TQueltPlug {
public:
    TQueltPlug(intptr_t Tag, THostObject* Host);
    virtual ~TQueltPlug();
    TQueltPlug(const TQueltPlug&) = delete;
    TQueltPlug& operator=(const TQueltPlug&) = delete;

    // What the host sees; CreatePlugInstance returns its address.
    TPlugObject Object;

    static TQueltPlug* FromObject(TPlugObject* Object) { return Object ? Object->Owner : nullptr; }
    intptr_t InstanceTag() const { return Object.InstanceTag; }
    THostObject* Host() const { return Object.Host; }

    // The operations of slots 0 to 7.
    virtual void DestroyPlugin();  // frees the object
    virtual intptr_t HandleMessage(int32_t Id, intptr_t Index, intptr_t Value) { return 0; }
    virtual void HostIdle() {}
    virtual void SaveLoadState(IStream* Stream, bool Save) {}
    virtual void GetItemText(int32_t Kind, int32_t Index, intptr_t Value, char* Destination) {}
    virtual int32_t HandleEvent(int32_t Kind, int32_t Value) { return 0; }
    virtual int32_t AccessParam(int32_t Index, int32_t Value, int32_t Flags) { return Value; }
    // Audio thread.
    virtual void RenderEffect(const float* Source, float* Destination, int32_t Length) noexcept {}

    // Calls into the host. A host table or slot that is missing makes the call a no-op with result 0.
    intptr_t HostDispatch(int32_t Id, intptr_t Index, intptr_t Value) const;
    void EditorParamChanged(int32_t Index, int32_t Value) const;
    void HostShowHint(const char* Text) const;
    void LockProcessing() const;
    void UnlockProcessing() const;

    // The table every instance starts with: thunks into the virtual operations above.
    static const TPlugTable& BaseTable();

protected:
    // A derived class may install a table whose slot 7 calls its RenderEffect without the virtual hop.
    void UseTable(const TPlugTable* Table) { Object.Table = Table; }
};

// Holds the host's processing lock for a scope. Pairs nest, as the host allows.
class TProcessingLock {
public:
    explicit TProcessingLock(const TQueltPlug& Plug) : Plug(Plug) { Plug.LockProcessing(); }
    ~TProcessingLock() { Plug.UnlockProcessing(); }
    TProcessingLock(const TProcessingLock&) = delete;
    TProcessingLock& operator=(const TProcessingLock&) = delete;

private:
    const TQueltPlug& Plug;
};

// Builds an operation table like the base one, with slot 7 calling Plug::RenderEffect directly.
template <class Plug>
TPlugTable TableWithDirectRender() {
    TPlugTable t = TQueltPlug::BaseTable();
    t.RenderEffect = [](TPlugObject* Self, const float* Source, float* Destination, int32_t Length) {
        if (Self && Self->Owner) static_cast<Plug*>(Self->Owner)->Plug::RenderEffect(Source, Destination, Length);
    };
    return t;
}

}  // namespace plugsdk
