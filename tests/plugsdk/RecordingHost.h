#pragma once
// A host object for the editor-base tests: it answers the start-up messages and message 18 and
// records every dispatch and hint with the tag it came with.
#include <cstdint>
#include <string>
#include <vector>

#include "plugsdk/QP_EditorPlug.h"

namespace plugsdk {

// Answers the start-up messages and records every call with the tag it came with.
struct TRecordingHost {
    struct TCall {
        intptr_t Tag;
        int32_t Id;
        bool operator==(const TCall&) const = default;
    };
    struct THint {
        intptr_t Tag;
        std::string Text;
        bool operator==(const THint&) const = default;
    };

    THostObject Object{};
    std::vector<TCall> Calls;
    std::vector<THint> Hints;
    intptr_t MainWindow = 0x4600, PathManager = 0x7100;
    std::vector<THostMenuEntry> MenuEntries;  // message 18's answers, for any parameter
    std::vector<intptr_t> MenuAsks;           // the parameter of each message 18
    char Text[32] = "host text";
    bool NullText = false;

    TRecordingHost() {
        static const THostTable table = {
            [](THostObject* h, intptr_t tag, int32_t id, intptr_t index, intptr_t value) -> intptr_t {
                TRecordingHost* self = Of(h);
                self->Calls.push_back({tag, id});
                switch (id) {
                case dmMenuEntry:
                    self->MenuAsks.push_back(index);
                    return size_t(value) < self->MenuEntries.size()
                               ? reinterpret_cast<intptr_t>(&self->MenuEntries[value])
                               : 0;
                case dmMainWindow: return self->MainWindow;
                case dmPathManager: return self->PathManager;
                case dmHostText: return self->NullText ? 0 : reinterpret_cast<intptr_t>(self->Text);
                default: return 0;
                }
            },
            nullptr,
            [](THostObject* h, intptr_t tag, const char* text) {
                Of(h)->Hints.push_back({tag, text});
            },
            nullptr,
            nullptr,
            nullptr,
            nullptr,
            nullptr,
            nullptr};
        Object.Table = &table;
    }
    static TRecordingHost* Of(THostObject* h) { return reinterpret_cast<TRecordingHost*>(h); }
};

}  // namespace plugsdk
