#pragma once
// lumetra's host: a host object with real processing locks, a memory-backed IStream and an
// instance wrapper that drives everything through the plugin's operation table.
// The tool's user-interface thread owns the instance; render calls may come from another thread.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "plugsdk/QP_Def.h"

namespace lumetra {

struct TToolHost {
    plugsdk::THostObject Object{};  // must stay first: the plugin gets &Object
    std::recursive_mutex Processing;
    bool Verbose = false;
    std::vector<std::string> Hints;  // every hint the plugin showed
    int LockDepth = 0;

    TToolHost();
    static TToolHost* Of(plugsdk::THostObject* Host) { return reinterpret_cast<TToolHost*>(Host); }
};

// A growable byte stream: Read, Write and Seek as COM defines them.
struct TMemoryStream {
    plugsdk::IStream Object{};  // first: the plugin gets &Object
    std::vector<uint8_t> Data;
    size_t Position = 0;

    TMemoryStream();
    explicit TMemoryStream(std::vector<uint8_t> Bytes);
};

// One plugin instance created through CreatePlugInstance.
class TInstance {
public:
    explicit TInstance(TToolHost& Host, intptr_t Tag = 1);
    ~TInstance();
    TInstance(const TInstance&) = delete;
    TInstance& operator=(const TInstance&) = delete;

    plugsdk::TPlugObject* Object() const { return Plug; }
    intptr_t Message(int32_t Id, intptr_t Index, intptr_t Value);
    int32_t Param(int32_t Index, int32_t Value, int32_t Flags);
    void Render(const float* Source, float* Destination, int32_t Length);
    std::vector<uint8_t> SaveState();
    void LoadState(const std::vector<uint8_t>& Bytes);
    // Sets the three switches the way a host can: by loading a state that differs only in them.
    void SetSwitches(int Windowing, int ShowPeaks, int Stereo);
    // Runs the user-interface thread's message loop until its queue is empty (the editor's and
    // the timers' window messages).
    void ProcessUIMessages();

private:
    plugsdk::TPlugObject* Plug = nullptr;
};

// Shown as the editor's parent: a stand-in handle until the platform layer has windows.
inline constexpr intptr_t ToolParentWindow = 0x10001;

}  // namespace lumetra
