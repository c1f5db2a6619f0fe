#pragma once
// Windows and messages as the units use them: a window is a handle with a class name and a
// replaceable window procedure; a message is (window, id, two pointer-sized parameters). Every
// thread that makes a window gets its own message queue; posting works from any thread, while
// peeking, removing and dispatching act on the calling thread's queue, as on the original system.
// So far the backend holds message-only windows (no surface, never shown): the tick windows.
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

using TWindowHandle = uintptr_t;   // 0 = none; handles are never reused within a process

// Message numbers that the system's own parts rely on.
inline constexpr uint32_t MsgNull = 0x0000;
inline constexpr uint32_t MsgQuit = 0x0012;    // thread message: ends the message loop
inline constexpr uint32_t MsgUser = 0x0400;    // first number free for private messages

struct TMessage {
    TWindowHandle Window = 0;      // 0 for thread messages (the quit message)
    uint32_t Msg = MsgNull;
    uintptr_t WParam = 0;
    intptr_t LParam = 0;
};

// A window procedure bound to its object; two are equal when code and object match, so a
// subclass can check that it is still the one installed before it puts the old one back.
struct TWindowProc {
    void* Data = nullptr;                                   // the bound object; not owned
    intptr_t (*Code)(void* Data, const TMessage& M) = nullptr;
    explicit operator bool() const { return Code != nullptr; }
    bool operator==(const TWindowProc&) const = default;
};

// What a window procedure returns for a message it does not handle.
intptr_t DefWindowProc(const TMessage& M);

// A message-only window owned by the calling thread (the message-only parent's child). Its
// messages go to this thread's queue. Returns 0 when Proc has no code.
TWindowHandle CreateMessageWindow(const std::string& ClassName, TWindowProc Proc);
// Removes the window and every message still queued for it. False for an unknown handle.
bool DestroyWindow(TWindowHandle Window);
bool IsWindow(TWindowHandle Window);
std::string WindowClassName(TWindowHandle Window);          // "" for an unknown handle
// Installs Proc and returns the previous procedure (empty for an unknown handle or empty Proc).
TWindowProc SetWindowProc(TWindowHandle Window, TWindowProc Proc);
TWindowProc WindowProcOf(TWindowHandle Window);

// Any thread. Appends to the queue of the window's thread; false for an unknown window.
bool PostMessage(TWindowHandle Window, uint32_t Msg, uintptr_t WParam, intptr_t LParam);
// Appends a quit message with ExitCode to the calling thread's queue.
void PostQuitMessage(int32_t ExitCode);
// Calls the window's procedure at once. Only the window's own thread may send; from any other
// thread, and for an unknown window, nothing happens and the result is 0.
intptr_t SendMessage(TWindowHandle Window, uint32_t Msg, uintptr_t WParam, intptr_t LParam);

// The first queued message of the calling thread that matches the filter, removed when Remove is
// set. Window 0 matches every window; First = Last = 0 matches every number. A quit message
// matches every filter, so a loop that removes a range of messages meets it and must put it back.
bool PeekMessage(TMessage& Out, TWindowHandle Window, uint32_t First, uint32_t Last, bool Remove);
// Calls the procedure of M's window on the calling thread. Messages for a window that is gone, of
// another thread, or for no window, are dropped (result 0).
intptr_t DispatchMessage(const TMessage& M);
// Waits until the calling thread's queue holds a message or TimeoutMs (of real time) passed;
// TimeoutMs < 0 waits without end. True when a message is there.
bool WaitMessage(int32_t TimeoutMs);
size_t QueuedMessageCount();                                 // of the calling thread

struct TLoopResult {
    bool Quit = false;          // a quit message ended the loop (and was removed)
    bool TimedOut = false;      // the time allowed ran out first
    int32_t ExitCode = 0;       // the quit message's code
    int64_t Dispatched = 0;     // messages dispatched
};

// The calling thread's message loop: dispatches until a quit message. Whenever the queue runs
// empty, Idle (when set) runs once before the loop waits. TimeoutMs >= 0 bounds the real time the
// loop may take, for tests that wait for a real timer.
TLoopResult RunMessageLoop(const std::function<void()>& Idle = {}, int32_t TimeoutMs = -1);
// Dispatches what is queued, and what the handlers post meanwhile, until the queue is empty or a
// quit message is met; never waits and never idles.
TLoopResult ProcessMessages();

}  // namespace platform
