#pragma once
// A recording host for the analyser's tests: counts locks, keeps every dispatch and hint, and
// drives the instance only through the operation table, as a host does.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "analyser/TestPlug.h"
#include "plugsdk/QP_Def.h"
#include "plugsdk/QP_EditorPlug.h"
#include "platform/vcl/Forms.h"
#include "plugin/PlugLibrary.h"

namespace testhost {

struct TDispatch {
    int32_t Id;
    intptr_t Index, Value;
};

struct TParamChange {
    int32_t Index, Value;
    bool operator==(const TParamChange&) const = default;
};

struct THost {
    plugsdk::THostObject Object{};
    std::vector<TDispatch> Dispatches;
    std::vector<std::string> Hints;
    std::vector<TParamChange> ParamChanges;
    // The answers to message 18 (a parameter's menu entries), the same for every parameter.
    std::vector<plugsdk::THostMenuEntry> MenuEntries;
    // Thrown from the dispatch with this id (a host whose answer fails the construction).
    int32_t ThrowOn = -1;
    std::recursive_mutex Processing;
    int LockDepth = 0, Locks = 0;

    THost() {
        static const plugsdk::THostTable table = {
            [](plugsdk::THostObject* h, intptr_t, int32_t id, intptr_t index, intptr_t value) -> intptr_t {
                THost* t = Of(h);
                t->Dispatches.push_back({id, index, value});
                if (id == t->ThrowOn) throw std::runtime_error("host refuses");
                if (id == plugsdk::dmMenuEntry && value >= 0 && size_t(value) < t->MenuEntries.size())
                    return intptr_t(&t->MenuEntries[size_t(value)]);
                return 0;
            },
            [](plugsdk::THostObject* h, intptr_t, int32_t index, int32_t value) {
                Of(h)->ParamChanges.push_back({index, value});
            },
            [](plugsdk::THostObject* h, intptr_t, const char* text) { Of(h)->Hints.emplace_back(text); },
            nullptr,
            nullptr,
            nullptr,
            nullptr,
            [](plugsdk::THostObject* h) {
                Of(h)->Processing.lock();
                ++Of(h)->LockDepth;
                ++Of(h)->Locks;
            },
            [](plugsdk::THostObject* h) {
                --Of(h)->LockDepth;
                Of(h)->Processing.unlock();
            }};
        Object.Table = &table;
    }
    static THost* Of(plugsdk::THostObject* h) { return reinterpret_cast<THost*>(h); }
};

// An in-memory IStream. Limit caps what one Read delivers in all (a short stream); Overreport
// makes Read claim more bytes than asked for.
struct TStream {
    plugsdk::IStream Object{};
    std::vector<uint8_t> Data;
    size_t Position = 0;
    size_t Limit = SIZE_MAX;
    bool Overreport = false;
    bool CanSeek = true;

    explicit TStream(std::vector<uint8_t> Bytes = {}) : Data(std::move(Bytes)) {
        static const plugsdk::IStreamTable table = {
            nullptr,
            nullptr,
            nullptr,
            [](plugsdk::IStream* s, void* data, uint32_t count, uint32_t* got) -> int32_t {
                TStream* t = Of(s);
                size_t n = std::min<size_t>(count, t->Position < t->Data.size() ? t->Data.size() - t->Position : 0);
                n = std::min(n, t->Limit > t->Position ? t->Limit - t->Position : 0);
                if (n) std::memcpy(data, t->Data.data() + t->Position, n);
                t->Position += n;
                if (got) *got = t->Overreport ? count + 100 : uint32_t(n);
                return 0;
            },
            [](plugsdk::IStream* s, const void* data, uint32_t count, uint32_t* written) -> int32_t {
                TStream* t = Of(s);
                const auto* p = static_cast<const uint8_t*>(data);
                t->Data.insert(t->Data.end(), p, p + count);
                if (written) *written = count;
                return 0;
            },
            [](plugsdk::IStream* s, int64_t move, uint32_t origin, uint64_t* pos) -> int32_t {
                TStream* t = Of(s);
                if (!t->CanSeek || origin != plugsdk::STREAM_SEEK_CUR || int64_t(t->Position) + move < 0) return -1;
                t->Position = size_t(int64_t(t->Position) + move);
                if (pos) *pos = t->Position;
                return 0;
            },
            {}};
        Object.Table = &table;
    }
    static TStream* Of(plugsdk::IStream* s) { return reinterpret_cast<TStream*>(s); }
};

// The library shuts down when the test program ends, as it does when a host unloads it, while the
// main thread's message queue still exists for the timers it stops.
struct TLibraryEnvironment : ::testing::Environment {
    void TearDown() override { plugin::FinalizePlugLibrary(); }
};
inline ::testing::Environment* const LibraryEnvironment = ::testing::AddGlobalTestEnvironment(new TLibraryEnvironment);

// One instance made through CreatePlugInstance and freed through slot 0.
struct TPlug {
    THost Host;
    plugsdk::TPlugObject* Object = nullptr;

    TPlug() {
        plugin::InitPlugLibrary();
        Object = CreatePlugInstance(&Host.Object, 77);
    }
    ~TPlug() {
        if (Object) Object->Table->DestroyPlugin(Object);
    }
    analyser::TTestPlug& P() const {
        return *static_cast<analyser::TTestPlug*>(plugsdk::TQueltPlug::FromObject(Object));
    }
    intptr_t Message(int32_t Id, intptr_t Index = 0, intptr_t Value = 0) {
        return Object->Table->HandleMessage(Object, Id, Index, Value);
    }
    int32_t Param(int32_t Index, int32_t Value, int32_t Flags) {
        return Object->Table->AccessParam(Object, Index, Value, Flags);
    }
    void Render(const float* In, float* Out, int32_t N) { Object->Table->RenderEffect(Object, In, Out, N); }
    void Render(const std::vector<float>& In) {
        std::vector<float> out(In.size());
        Render(In.data(), out.data(), int32_t(In.size() / 2));
    }
    std::vector<uint8_t> Save() {
        TStream s;
        Object->Table->SaveLoadState(Object, &s.Object, 1);
        return s.Data;
    }
    void Load(TStream& S) { Object->Table->SaveLoadState(Object, &S.Object, 0); }
    void Load(std::vector<uint8_t> Bytes) {
        TStream s(std::move(Bytes));
        Load(s);
    }
    // Runs the user-interface thread's pending messages (a new output mode among them).
    static void Pump() {
        if (vcl::Application) vcl::Application->ProcessMessages();
    }
    // Editor shown, spectrum view, analysis reset: the state a host is in before it plays.
    void Activate() {
        Message(plugsdk::hmEditorShow, 0, 0x1234);
        Message(plugsdk::hmReset, 0, 0);
    }
};

}  // namespace testhost
