#pragma once
// lumetra's host: a host object with real processing locks and a top-level window on the headless
// screen for the editor, a memory-backed IStream and an instance wrapper that drives everything
// through the plugin's operation table.
// The tool's user-interface thread owns the instance and the window; render calls may come from
// another thread.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Messages.h"
#include "platform/Rect.h"
#include "plugsdk/QP_Def.h"

namespace lumetra {

// A host menu entry as message 18 answers it: the caption stays with the host.
struct THostMenuItem {
    const char* Caption;
    int32_t Flags;  // bit 0 disabled, bit 1 checked
};

inline constexpr int32_t HostWindowMargin = 32;

struct TToolHost {
    plugsdk::THostObject Object{};  // must stay first: the plugin gets &Object
    std::recursive_mutex Processing;
    bool Verbose = false;
    std::vector<std::string> Hints;  // every hint the plugin showed
    int LockDepth = 0;

    // What the host sees, as the JSON members of one output line ("\"hint\":\"...\""); set by
    // lumetra editor. Dispatches are reported only once ReportDispatch is set (after construction).
    std::function<void(const std::string& Members)> Report;
    bool ReportDispatch = false;
    // Message 18's answers, the same for every parameter.
    std::vector<std::string> MenuCaptions;
    std::vector<THostMenuItem> MenuItems;
    void SetHostMenu(const std::string& List);  // "A,!B,*C": ! disabled, * checked

    // The host's window: top-level, on the headless screen; the editor is shown in it and its
    // key messages are reported. Also the main window (message 46) and the application window.
    platform::TWindowHandle Window = 0;
    void OpenWindow(int32_t X, int32_t Y, int32_t Width, int32_t Height);
    // The window the commands use: the desktop less HostWindowMargin on every side, so that a
    // popup menu may open beyond the editor and still lie on the screen.
    void OpenDesktopWindow();

    TToolHost();
    ~TToolHost();
    TToolHost(const TToolHost&) = delete;
    TToolHost& operator=(const TToolHost&) = delete;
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
    // the timers' window messages), then the application's idle pass.
    void ProcessUIMessages();
    // Message 0 with the host's window, the messages that follow processed.
    void ShowEditor(TToolHost& Host);
    // The editor's picture through message 35, at most MaxW x MaxH: W x H x 3 bytes, bottom row
    // first. Empty (W = H = 0) when the plugin gave none.
    struct TPicture {
        int32_t Width = 0, Height = 0;
        std::vector<uint8_t> Bytes;
    };
    TPicture Snapshot(int32_t MaxW, int32_t MaxH);
    // The editor's size: its window's, 0 x 0 without one.
    platform::TIntRect EditorRect() const;

private:
    plugsdk::TPlugObject* Plug = nullptr;
};

// Writes a message 35 picture as a 24-bit PNG; false when the file cannot be written.
bool WritePicturePng(const TInstance::TPicture& Picture, const std::string& Path);

}  // namespace lumetra
