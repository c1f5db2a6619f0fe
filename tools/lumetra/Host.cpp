#include "Host.h"

#include "platform/Messages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace lumetra {

namespace {

using plugsdk::IStream;
using plugsdk::THostObject;

intptr_t HostDispatch(THostObject*, intptr_t, int32_t Id, intptr_t, intptr_t) {
    static const char hostText[] = "lumetra";
    switch (Id) {
    case plugsdk::dmHostText: return reinterpret_cast<intptr_t>(hostText);
    default: return 0;  // no main window, no path manager, no menu entries
    }
}

void EditorParamChanged(THostObject*, intptr_t, int32_t, int32_t) {}

void HostShowHint(THostObject* Host, intptr_t, const char* Text) {
    TToolHost* h = TToolHost::Of(Host);
    h->Hints.emplace_back(Text ? Text : "");
    if (h->Verbose) std::fprintf(stderr, "hint: %s\n", Text ? Text : "");
}

void LockProcessing(THostObject* Host) {
    TToolHost* h = TToolHost::Of(Host);
    h->Processing.lock();
    ++h->LockDepth;
}

void UnlockProcessing(THostObject* Host) {
    TToolHost* h = TToolHost::Of(Host);
    --h->LockDepth;
    h->Processing.unlock();
}

const plugsdk::THostTable HostTable = {HostDispatch, EditorParamChanged, HostShowHint,    nullptr, nullptr, nullptr,
                                       nullptr,      LockProcessing,     UnlockProcessing};

TMemoryStream* StreamOf(IStream* This) { return reinterpret_cast<TMemoryStream*>(This); }

int32_t StreamQueryInterface(IStream*, const void*, void** Object) {
    if (Object) *Object = nullptr;
    return int32_t(0x80004002u);  // E_NOINTERFACE
}
uint32_t StreamAddRef(IStream*) { return 1; }
uint32_t StreamRelease(IStream*) { return 1; }

int32_t StreamRead(IStream* This, void* Data, uint32_t Count, uint32_t* CountRead) {
    TMemoryStream* s = StreamOf(This);
    const size_t available = s->Position < s->Data.size() ? s->Data.size() - s->Position : 0;
    const size_t n = std::min<size_t>(Count, available);
    if (n) std::memcpy(Data, s->Data.data() + s->Position, n);
    s->Position += n;
    if (CountRead) *CountRead = uint32_t(n);
    return n == Count ? 0 : 1;  // S_OK, or S_FALSE at the end
}

int32_t StreamWrite(IStream* This, const void* Data, uint32_t Count, uint32_t* CountWritten) {
    TMemoryStream* s = StreamOf(This);
    if (s->Position + Count > s->Data.size()) s->Data.resize(s->Position + Count);
    if (Count) std::memcpy(s->Data.data() + s->Position, Data, Count);
    s->Position += Count;
    if (CountWritten) *CountWritten = Count;
    return 0;
}

int32_t StreamSeek(IStream* This, int64_t Move, uint32_t Origin, uint64_t* NewPosition) {
    TMemoryStream* s = StreamOf(This);
    int64_t base = 0;
    switch (Origin) {
    case plugsdk::STREAM_SEEK_SET: base = 0; break;
    case plugsdk::STREAM_SEEK_CUR: base = int64_t(s->Position); break;
    case plugsdk::STREAM_SEEK_END: base = int64_t(s->Data.size()); break;
    default: return int32_t(0x80030001u);  // STG_E_INVALIDFUNCTION
    }
    if (base + Move < 0) return int32_t(0x80030019u);  // STG_E_SEEKERROR
    s->Position = size_t(base + Move);
    if (NewPosition) *NewPosition = s->Position;
    return 0;
}

const plugsdk::IStreamTable StreamTable = {
    StreamQueryInterface, StreamAddRef, StreamRelease, StreamRead, StreamWrite, StreamSeek, {}};

}  // namespace

TToolHost::TToolHost() { Object.Table = &HostTable; }

TMemoryStream::TMemoryStream() { Object.Table = &StreamTable; }
TMemoryStream::TMemoryStream(std::vector<uint8_t> Bytes) : Data(std::move(Bytes)) { Object.Table = &StreamTable; }

TInstance::TInstance(TToolHost& Host, intptr_t Tag) {
    Plug = CreatePlugInstance(&Host.Object, Tag);
    if (!Plug) throw std::runtime_error("the plugin could not create an instance");
}

TInstance::~TInstance() {
    if (Plug) Plug->Table->DestroyPlugin(Plug);
}

intptr_t TInstance::Message(int32_t Id, intptr_t Index, intptr_t Value) {
    return Plug->Table->HandleMessage(Plug, Id, Index, Value);
}

int32_t TInstance::Param(int32_t Index, int32_t Value, int32_t Flags) {
    return Plug->Table->AccessParam(Plug, Index, Value, Flags);
}

void TInstance::Render(const float* Source, float* Destination, int32_t Length) {
    Plug->Table->RenderEffect(Plug, Source, Destination, Length);
}

std::vector<uint8_t> TInstance::SaveState() {
    TMemoryStream stream;
    Plug->Table->SaveLoadState(Plug, &stream.Object, 1);
    return stream.Data;
}

void TInstance::LoadState(const std::vector<uint8_t>& Bytes) {
    TMemoryStream stream(Bytes);
    Plug->Table->SaveLoadState(Plug, &stream.Object, 0);
}

void TInstance::ProcessUIMessages() { platform::ProcessMessages(); }

void TInstance::SetSwitches(int Windowing, int ShowPeaks, int Stereo) {
    std::vector<uint8_t> state = SaveState();
    if (state.size() < 19) return;
    if (Windowing >= 0) state[16] = uint8_t(Windowing);
    if (ShowPeaks >= 0) state[17] = uint8_t(ShowPeaks);
    if (Stereo >= 0) state[18] = uint8_t(Stereo);
    LoadState(state);
}

}  // namespace lumetra
