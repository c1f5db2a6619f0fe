#pragma once
// Inside the headless backend: the window table, the message queues and the input state that
// Messages.cpp, Windows.cpp, WindowsPaint.cpp, WindowsInput.cpp and Screen.cpp share. One mutex
// guards all of it; window procedures and hooks are always called with it released, so they may
// call back into anything. Records are found again by handle after every call out.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Windows.h"

namespace platform::ws {

// A queued message with what the system stamps on it.
struct TQueued {
    TMessage M;
    int64_t Time = 0;  // ms of the clock in force
    TIntPoint Pos;     // cursor, screen
    int16_t Key = -1;  // a key or button whose synchronous state changes when taken
    bool KeyDown = false;
    uintptr_t ExtraInfo = 0;  // what GetMessageExtraInfo answers for it
};

// Input not yet turned into messages: the system decides where it goes (hit test, capture,
// focus) only when a queue is read, one event at a time, as the original system does.
struct TRawInput {
    enum TKind { Move, Press, Wheel, HWheel, Key, Touch } Kind = Move;
    TIntPoint Pos;
    int Button = 0;  // 0 left, 1 right, 2 middle, 3 and 4 the X buttons
    bool Down = false;
    int32_t Delta = 0;
    uint16_t VirtualKey = 0;
    bool Repeat = false;
    bool AltHeld = false;  // Alt was down when the key changed
    uintptr_t Keys = 0;    // Mk... flags when it happened
    int64_t Time = 0;
    uintptr_t ExtraInfo = 0;
    std::vector<TTouchInput> Touches;
};

struct TQueue {
    std::mutex Lock;
    std::condition_variable Arrived;
    std::deque<TQueued> Messages;
};

struct TWin {
    TWin() = default;
    TWin(const TWin&) = delete;
    TWin& operator=(const TWin&) = delete;
    ~TWin();  // frees the surface
    TWindowHandle Handle = 0;
    bool MessageOnly = false;
    std::string ClassName, Text;
    TWindowProc Proc;
    std::thread::id Thread;
    std::shared_ptr<TQueue> Queue;  // shared with the owning thread, which may end first
    uint32_t Style = 0, ExStyle = 0, ClassStyle = 0;
    TWindowHandle Parent = 0, Owner = 0;
    std::vector<TWindowHandle> Children;  // top of the z-order first
    TIntRect Rect;                        // window rectangle, parent client (screen for top-level)
    TIntRect Client;                      // client rectangle in window coordinates
    TIntRect Restored;
    bool Minimized = false, Maximized = false;
    uintptr_t UserData = 0;
    TCursorHandle Cursor = nullptr;
    uint32_t Background = NoBackground;
    std::optional<TRegion> WindowRegion;  // window coordinates
    bool Redraw = true;
    bool Destroying = false;
    // Paint state.
    TRegion Update;  // client coordinates, cut to the visible box
    bool ErasePending = false, FramePending = false, InternalPaint = false;
    int Painting = 0;            // BeginPaint depth
    int PaintCalls = 0;          // BeginPaint calls so far (a MsgPaint answered without one)
    TRegion Fresh;               // invalidated since the paint message being handled came
    std::vector<TDCHandle> DCs;  // live window contexts on it
    // Top-level composition.
    TSectionHandle Surface = nullptr;  // 32-bit; covers SurfaceRect (window coordinates)
    TIntRect SurfaceRect;
    bool LayeredUpdated = false;   // pixels from UpdateLayeredWindow
    bool LayeredPerPixel = false;  // ... composed by their own alpha
    uint8_t Alpha = 255;
    std::optional<TIntRect> Glass;
    uint32_t TouchFlags = 0;
    bool TouchRegistered = false;
    bool TrackLeave = false;
};

struct THookEntry {
    THookHandle Handle = 0;
    THookKind Kind = THookKind::CallWndProc;
    THook Hook;
    std::thread::id Thread;
    bool Removed = false;
};

struct TSystem {
    std::mutex Lock;
    std::unordered_map<TWindowHandle, std::unique_ptr<TWin>> Windows;
    std::vector<TWindowHandle> TopLevels;  // top of the screen first (the stay-on-top band first)
    TWindowHandle Next = 0x10000;
    // Input.
    TWindowHandle Capture = 0, Focus = 0, Active = 0, Foreground = 0;
    TWindowHandle UnderPointer = 0;  // the window the last mouse message went to
    TIntPoint Cursor;
    std::optional<TIntRect> CursorClip;
    TCursorHandle Current = nullptr;
    int32_t ShowCount = 0;
    uint8_t AsyncKeys[256] = {};  // bit 7 pressed, bit 0 toggled
    uint8_t SyncKeys[256] = {};
    // Double clicks: the last press.
    TWindowHandle LastPressWindow = 0;
    uint32_t LastPressMsg = 0;
    int64_t LastPressTime = 0;
    TIntPoint LastPressPos;
    bool LastWasDouble = false;
    std::deque<TRawInput> Raw;
    // The system moving or sizing a window after a press on its caption or border.
    struct TTracking {
        TWindowHandle Window = 0;
        intptr_t Hit = 0;
        TIntPoint Start;
        TIntRect StartRect;
        TMinMaxInfo Limits;
    };
    std::optional<TTracking> Track;
    // Touch contacts down: id -> the window they started on (0: the mouse is emulated from it).
    std::vector<std::pair<uint32_t, TWindowHandle>> Contacts;
    uint32_t PrimaryContact = 0;
    bool HasPrimary = false;
    // Hooks, in the order set.
    std::vector<std::shared_ptr<THookEntry>> Hooks;
    THookHandle NextHook = 1;
};

TSystem& System();
TWin* Find(TSystem& S, TWindowHandle Window);      // locked; nullptr for message-only windows too when Tree
TWin* FindTree(TSystem& S, TWindowHandle Window);  // locked; windows of the tree only
std::shared_ptr<TQueue> ThisQueue();
void Append(TQueue& Q, const TQueued& M);
int64_t NowMs();

// Runs Body on the record of a window of the tree, under the lock; Default for no such window.
template <class D, class F>
auto WithWindow(TWindowHandle Window, D Default, F&& Body) -> decltype(Body(std::declval<TWin&>())) {
    using R = decltype(Body(std::declval<TWin&>()));
    TSystem& s = System();
    std::lock_guard<std::mutex> guard(s.Lock);
    TWin* w = FindTree(s, Window);
    return w ? Body(*w) : R(Default);
}

// Locked helpers (Windows.cpp).
TIntRect ScreenRectOf(TSystem& S, const TWin& W);  // window rectangle, screen
TIntPoint ClientOriginOnScreen(TSystem& S, const TWin& W);
TWin* TopLevelOf(TSystem& S, TWin* W);
bool VisibleL(TSystem& S, const TWin& W);   // itself and every ancestor shown
bool OnScreenL(TSystem& S, const TWin& W);  // visible, not minimised top-level
bool EnabledL(TSystem& S, const TWin& W);
bool InSubtree(TSystem& S, TWindowHandle Root, TWindowHandle W);

// Paint (WindowsPaint.cpp), locked.
// Adds (Invalidate) or removes Region (client coordinates of W) and follows the children rule.
void InvalidateL(TSystem& S, TWin& W, const TRegion& Region, uint32_t Flags);
void InvalidateAllL(TSystem& S, TWin& W);  // whole window and subtree, erase and frame
// The visible box of W's client area (client coordinates): inside its ancestors' client areas
// and its top-level's surface.
TIntRect VisibleClientBoxL(TSystem& S, const TWin& W, bool WholeWindow);
// Re-targets every window context on the windows of Top's tree (after any change of geometry).
void RefreshContextsL(TSystem& S, TWin& Top);
// Makes, resizes or frees Top's surface after a change; keeps the pixels that stay, invalidates
// what it could not keep.
void UpdateSurfaceL(TSystem& S, TWin& Top);
void FreeSurfaceL(TWin& Top);
// The window needing a paint message first, of this thread, for the filter; 0 when none.
TWindowHandle FindPaintL(TSystem& S, TWindowHandle Filter);
void DetachContextsL(TWin& W);
// A paint message is about to be handled: start collecting what is invalidated meanwhile.
void PaintDispatchStartsL(TSystem& S, TWindowHandle Window);
// After a dispatched MsgPaint the procedure answered without BeginPaint: drop Before, keep what
// was invalidated meanwhile.
void ValidateLeftOverL(TSystem& S, TWindowHandle Window, const TRegion& Before, int PaintCallsBefore);

// Input (WindowsInput.cpp).
void ForgetInputOfL(TSystem& S, TWindowHandle Window);  // a window going: drop it from the input state
void ApplySyncKey(TSystem& S, int16_t Key, bool Down);
// Calls the mouse hooks of this thread for M; true when one ate it. Not locked.
bool CallMouseHooks(const TMessage& M);
void CallWndProcHooks(const TMessage& M);
void FreeDropsOf(const std::deque<TQueued>& Gone);  // finishes the drops and touch handles in removed messages
// Turns the first raw input event into messages (not locked; may call window procedures). False
// when there was none.
bool ConvertRawInput();
// The default handling of a non-client press with a caption or border code: the system moves or
// sizes the window with the mouse until the button goes up (not locked).
void BeginSystemTracking(TWindowHandle Window, intptr_t Hit);
bool RawInputPending();

}  // namespace platform::ws
