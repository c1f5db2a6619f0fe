#pragma once
// Windows and messages as the units use them: a window is a handle with a class name and a
// replaceable window procedure; a message is (window, id, two pointer-sized parameters). Every
// thread that makes a window gets its own message queue; posting works from any thread, while
// peeking, removing and dispatching act on the calling thread's queue, as on the original system.
// Message-only windows (no surface, never shown: the tick windows) are made here; windows that
// show, paint and take input are made and handled through platform/Windows.h.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/Module.h"

namespace platform {

using TWindowHandle = uintptr_t;  // 0 = none; handles are never reused within a process

// The system's message numbers: the one list of them (the published values, so a backend on the
// original system passes them through). Parameters as the system defines them; where a parameter
// points at a record, the record is declared in platform/Windows.h. "Point" parameters pack a
// position as two signed 16-bit halves, x low and y high (MakePointParam below).
inline constexpr uint32_t MsgNull = 0x0000;
inline constexpr uint32_t MsgCreate = 0x0001;     // LParam: const TCreateParams*; -1 refuses
inline constexpr uint32_t MsgDestroy = 0x0002;    // the window, before its children go
inline constexpr uint32_t MsgMove = 0x0003;       // LParam: point, client origin in the parent
inline constexpr uint32_t MsgSize = 0x0005;       // WParam: SizeRestored..; LParam: width | height << 16
inline constexpr uint32_t MsgActivate = 0x0006;   // WParam: WaInactive/WaActive/WaClickActive; LParam: the other window
inline constexpr uint32_t MsgSetFocus = 0x0007;   // WParam: the window that lost the focus
inline constexpr uint32_t MsgKillFocus = 0x0008;  // WParam: the window that gets the focus
inline constexpr uint32_t MsgEnable = 0x000A;     // WParam: 1 enabled, 0 disabled
inline constexpr uint32_t MsgSetRedraw = 0x000B;  // WParam: 0 stops redrawing, 1 resumes
inline constexpr uint32_t MsgSetText = 0x000C;    // LParam: const char* (UTF-8)
inline constexpr uint32_t MsgPaint = 0x000F;      // generated while the update region is not empty
inline constexpr uint32_t MsgClose = 0x0010;      // default: DestroyWindow
inline constexpr uint32_t MsgQuit = 0x0012;       // thread message: ends the message loop
inline constexpr uint32_t MsgEraseBkgnd = 0x0014;   // WParam: TDCHandle; nonzero result = erased
inline constexpr uint32_t MsgShowWindow = 0x0018;   // WParam: 1 shown, 0 hidden
inline constexpr uint32_t MsgActivateApp = 0x001C;  // WParam: 1 the application becomes active
inline constexpr uint32_t MsgCancelMode = 0x001F;
inline constexpr uint32_t MsgSetCursor = 0x0020;  // WParam: window under the pointer; LParam: hit code | message << 16
inline constexpr uint32_t MsgMouseActivate =
    0x0021;  // WParam: top-level; LParam: hit code | message << 16; result Ma...
inline constexpr uint32_t MsgGetMinMaxInfo = 0x0024;      // LParam: TMinMaxInfo*
inline constexpr uint32_t MsgWindowPosChanging = 0x0046;  // LParam: TWindowPos*, which the handler may change
inline constexpr uint32_t MsgWindowPosChanged = 0x0047;   // LParam: const TWindowPos*; default sends MsgMove/MsgSize
inline constexpr uint32_t MsgContextMenu = 0x007B;   // WParam: window; LParam: screen point (-1, -1 from the keyboard)
inline constexpr uint32_t MsgStyleChanged = 0x007D;  // WParam: StyleIndex/ExStyleIndex
inline constexpr uint32_t MsgNcCreate = 0x0081;      // before MsgCreate; 0 refuses
inline constexpr uint32_t MsgNcDestroy = 0x0082;     // the last message a window gets, after its children went
inline constexpr uint32_t MsgNcCalcSize =
    0x0083;  // LParam: TIntRect* window rectangle (parent client), shrunk to the client rectangle
inline constexpr uint32_t MsgNcHitTest = 0x0084;    // LParam: screen point; result Ht...
inline constexpr uint32_t MsgNcPaint = 0x0085;      // WParam: const TRegion* to repaint (screen), or 1 for all
inline constexpr uint32_t MsgNcActivate = 0x0086;   // WParam: 1 active
inline constexpr uint32_t MsgNcMouseMove = 0x00A0;  // non-client mouse: WParam hit code, LParam screen point
inline constexpr uint32_t MsgNcLButtonDown = 0x00A1;
inline constexpr uint32_t MsgNcLButtonUp = 0x00A2;
inline constexpr uint32_t MsgNcLButtonDblClk = 0x00A3;
inline constexpr uint32_t MsgNcRButtonDown = 0x00A4;
inline constexpr uint32_t MsgNcRButtonUp = 0x00A5;
inline constexpr uint32_t MsgNcRButtonDblClk = 0x00A6;
inline constexpr uint32_t MsgNcMButtonDown = 0x00A7;
inline constexpr uint32_t MsgNcMButtonUp = 0x00A8;
inline constexpr uint32_t MsgNcMButtonDblClk = 0x00A9;
inline constexpr uint32_t MsgNcXButtonDown = 0x00AB;
inline constexpr uint32_t MsgNcXButtonUp = 0x00AC;
inline constexpr uint32_t MsgNcXButtonDblClk = 0x00AD;
inline constexpr uint32_t MsgKeyDown = 0x0100;  // WParam: virtual key; LParam: repeat count | scan << 16 | flags
inline constexpr uint32_t MsgKeyUp = 0x0101;
inline constexpr uint32_t MsgChar = 0x0102;        // WParam: UTF-16 code unit (made by TranslateMessage)
inline constexpr uint32_t MsgSysKeyDown = 0x0104;  // keys pressed with Alt held, and F10
inline constexpr uint32_t MsgSysKeyUp = 0x0105;
inline constexpr uint32_t MsgSysChar = 0x0106;
inline constexpr uint32_t MsgCommand = 0x0111;
inline constexpr uint32_t MsgSysCommand = 0x0112;
inline constexpr uint32_t MsgTimer = 0x0113;
inline constexpr uint32_t MsgGesture = 0x0119;
inline constexpr uint32_t MsgGestureNotify = 0x011A;
inline constexpr uint32_t MsgEnterIdle = 0x0121;
inline constexpr uint32_t MsgMouseFirst = 0x0200;
inline constexpr uint32_t MsgMouseMove = 0x0200;  // client mouse: WParam Mk... keys, LParam client point
inline constexpr uint32_t MsgLButtonDown = 0x0201;
inline constexpr uint32_t MsgLButtonUp = 0x0202;
inline constexpr uint32_t MsgLButtonDblClk = 0x0203;  // replaces the second press (class style CsDblClks)
inline constexpr uint32_t MsgRButtonDown = 0x0204;
inline constexpr uint32_t MsgRButtonUp = 0x0205;
inline constexpr uint32_t MsgRButtonDblClk = 0x0206;
inline constexpr uint32_t MsgMButtonDown = 0x0207;
inline constexpr uint32_t MsgMButtonUp = 0x0208;
inline constexpr uint32_t MsgMButtonDblClk = 0x0209;
inline constexpr uint32_t MsgMouseWheel =
    0x020A;  // WParam: keys | delta << 16 (120 a notch, + away from the user); LParam: screen point
inline constexpr uint32_t MsgXButtonDown = 0x020B;  // WParam: keys | button (1 or 2) << 16
inline constexpr uint32_t MsgXButtonUp = 0x020C;
inline constexpr uint32_t MsgXButtonDblClk = 0x020D;
inline constexpr uint32_t MsgMouseHWheel = 0x020E;  // as MsgMouseWheel, + to the right
inline constexpr uint32_t MsgMouseLast = 0x020E;
inline constexpr uint32_t MsgParentNotify = 0x0210;
inline constexpr uint32_t MsgCaptureChanged = 0x0215;  // to the window losing the capture; LParam: the new capture
inline constexpr uint32_t MsgEnterSizeMove = 0x0231;
inline constexpr uint32_t MsgExitSizeMove = 0x0232;
inline constexpr uint32_t MsgDropFiles = 0x0233;  // WParam: TDropHandle, freed by DragFinish
inline constexpr uint32_t MsgTouch = 0x0240;      // WParam: count of inputs; LParam: TTouchInputHandle
inline constexpr uint32_t MsgTouchHitTesting = 0x024D;
// LParam: screen point where a pen or touch press-and-hold or flick begins; the answer's bits
// TabletDisable... refuse those system gestures there (0 allows them).
inline constexpr uint32_t MsgTabletQuerySystemGestureStatus = 0x02CC;
inline constexpr intptr_t TabletDisablePressAndHold = 0x00000001, TabletDisableFlicks = 0x00010000;
inline constexpr uint32_t MsgMouseHover = 0x02A1;
inline constexpr uint32_t MsgMouseLeave = 0x02A3;  // after TrackMouseLeave, when the pointer left the window
inline constexpr uint32_t MsgDpiChanged = 0x02E0;
inline constexpr uint32_t MsgPrintClient = 0x0318;
inline constexpr uint32_t MsgCompositionChanged = 0x031E;
inline constexpr uint32_t MsgUser = 0x0400;  // first number free for a window class's private messages
inline constexpr uint32_t MsgApp = 0x8000;   // first number free for an application's private messages

// The point parameter: signed 16-bit x and y, as the system packs them (so coordinates beyond
// +-32767 wrap, as they do there).
inline constexpr intptr_t MakePointParam(int32_t X, int32_t Y) {
    return intptr_t(uint32_t(uint16_t(int16_t(X))) | uint32_t(uint16_t(int16_t(Y))) << 16);
}
inline constexpr int32_t PointParamX(intptr_t P) { return int16_t(uint16_t(uintptr_t(P) & 0xFFFF)); }
inline constexpr int32_t PointParamY(intptr_t P) { return int16_t(uint16_t((uintptr_t(P) >> 16) & 0xFFFF)); }
// The wheel messages' signed delta (high half of the low 32 bits of WParam).
inline constexpr int32_t WheelDeltaOf(uintptr_t WParam) { return int16_t(uint16_t((WParam >> 16) & 0xFFFF)); }
inline constexpr int32_t WheelDelta = 120;  // one notch

struct TMessage {
    TWindowHandle Window = 0;  // 0 for thread messages (the quit message)
    uint32_t Msg = MsgNull;
    uintptr_t WParam = 0;
    intptr_t LParam = 0;
};

// A window procedure bound to its object; two are equal when code and object match, so a
// subclass can check that it is still the one installed before it puts the old one back.
struct TWindowProc {
    void* Data = nullptr;  // the bound object; not owned
    intptr_t (*Code)(void* Data, const TMessage& M) = nullptr;
    explicit operator bool() const { return Code != nullptr; }
    bool operator==(const TWindowProc&) const = default;
};

// What a window procedure returns for a message it does not handle.
LUMETRA_PLATFORM_API intptr_t DefWindowProc(const TMessage& M);

// A message-only window owned by the calling thread (the message-only parent's child). Its
// messages go to this thread's queue. Returns 0 when Proc has no code.
LUMETRA_PLATFORM_API TWindowHandle CreateMessageWindow(const std::string& ClassName, TWindowProc Proc);
// Removes the window and every message still queued for it. False for an unknown handle.
LUMETRA_PLATFORM_API bool DestroyWindow(TWindowHandle Window);
LUMETRA_PLATFORM_API bool IsWindow(TWindowHandle Window);
LUMETRA_PLATFORM_API std::string WindowClassName(TWindowHandle Window);  // "" for an unknown handle
// Installs Proc and returns the previous procedure (empty for an unknown handle or empty Proc).
LUMETRA_PLATFORM_API TWindowProc SetWindowProc(TWindowHandle Window, TWindowProc Proc);
LUMETRA_PLATFORM_API TWindowProc WindowProcOf(TWindowHandle Window);

// Any thread. Appends to the queue of the window's thread; false for an unknown window.
LUMETRA_PLATFORM_API bool PostMessage(TWindowHandle Window, uint32_t Msg, uintptr_t WParam, intptr_t LParam);
// Appends a quit message with ExitCode to the calling thread's queue.
LUMETRA_PLATFORM_API void PostQuitMessage(int32_t ExitCode);
// Calls the window's procedure at once, also from inside another procedure (sends nest). Only the
// window's own thread may send; from any other thread, and for an unknown or destroyed window,
// nothing happens and the result is 0.
LUMETRA_PLATFORM_API intptr_t SendMessage(TWindowHandle Window, uint32_t Msg, uintptr_t WParam, intptr_t LParam);

// The first queued message of the calling thread that matches the filter, removed when Remove is
// set. Window 0 matches every window; First = Last = 0 matches every number. A quit message
// matches every filter, so a loop that removes a range of messages meets it and must put it back.
// When no queued message matches, a MsgPaint is generated for a window of this thread that needs
// painting and matches the filter (platform/Windows.h); it stays until the window is validated.
LUMETRA_PLATFORM_API bool PeekMessage(TMessage& Out, TWindowHandle Window, uint32_t First, uint32_t Last, bool Remove);
// Calls the procedure of M's window on the calling thread. Messages for a window that is gone, of
// another thread, or for no window, are dropped (result 0).
LUMETRA_PLATFORM_API intptr_t DispatchMessage(const TMessage& M);
// Waits until the calling thread's queue holds a message or TimeoutMs (of real time) passed;
// TimeoutMs < 0 waits without end. True when a message is there.
LUMETRA_PLATFORM_API bool WaitMessage(int32_t TimeoutMs);
LUMETRA_PLATFORM_API size_t
QueuedMessageCount();  // posted and input messages of the calling thread (paint not counted)

// Posts MsgChar (MsgSysChar for a system key) for a key-down message of a key that types a
// character (letters, digits, space, Enter, Escape, Back, Tab; the shift and caps-lock state
// decide letter case), right behind the messages queued now. True when it posted. The loops below
// call it for every key-down they dispatch.
LUMETRA_PLATFORM_API bool TranslateMessage(const TMessage& M);
// The time (ms of the clock in force) and cursor position (screen) at which the message last
// taken from the calling thread's queue was made.
LUMETRA_PLATFORM_API int64_t GetMessageTime();
// What the system stamped on that message: for mouse messages it made from touch or a pen, the
// signature PenSignature in the bits of PenSignatureMask (0x80 set for touch); 0 otherwise.
inline constexpr uintptr_t PenSignatureMask = 0xFFFFFF00, PenSignature = 0xFF515700;
inline constexpr uintptr_t TouchMouseSignature = 0xFF515780;
LUMETRA_PLATFORM_API uintptr_t GetMessageExtraInfo();
LUMETRA_PLATFORM_API void GetMessagePos(int32_t& X, int32_t& Y);

struct TLoopResult {
    bool Quit = false;       // a quit message ended the loop (and was removed)
    bool TimedOut = false;   // the time allowed ran out first
    int32_t ExitCode = 0;    // the quit message's code
    int64_t Dispatched = 0;  // messages dispatched
};

// The calling thread's message loop: takes, translates and dispatches until a quit message.
// Whenever the queue runs empty (paint messages included), Idle (when set) runs once before the
// loop waits. TimeoutMs >= 0 bounds the real time the
// loop may take, for tests that wait for a real timer.
LUMETRA_PLATFORM_API TLoopResult RunMessageLoop(const std::function<void()>& Idle = {}, int32_t TimeoutMs = -1);
// Dispatches what is queued, and what the handlers post meanwhile, paint messages included,
// until the queue is empty or a quit message is met; never waits and never idles.
LUMETRA_PLATFORM_API TLoopResult ProcessMessages();

}  // namespace platform
