#pragma once
// Input injection and screen read-back of the headless window system, for tests and the lumetra
// tool: input made as a person makes it (the pointer moved to screen coordinates, buttons, wheel
// notches, keys, files dropped, touch points) and delivered through the message queues as the
// original system delivers it: mouse messages to the capture window or the window under the
// pointer (after its hit test: client or non-client messages, MsgSetCursor, MsgMouseActivate and
// activation on a press, double clicks by the system's time and distance rule), keys to the focus
// window (system keys while Alt is held). Time comes from the clock in force (platform/Clock.h).
// Call on the windows' thread: hit testing sends messages to their procedures. The messages are
// queued, not dispatched; run the thread's loop (ProcessMessages) to deliver them.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Module.h"
#include "platform/Windows.h"

namespace platform::headless {

enum class TMouseButton { Left, Right, Middle, X1, X2 };

// The pointer moves to (X, Y), screen pixels (cut to the cursor's confinement): a mouse move for
// the window under it or the capture, and MsgMouseLeave for a window that asked and was left.
LUMETRA_PLATFORM_API void InjectMouseMove(int32_t X, int32_t Y);
// A button goes down or up at the pointer.
LUMETRA_PLATFORM_API void InjectMouseButton(TMouseButton Button, bool Down);
// Move, press and release (twice with DoubleClick, at once: a double click by the rule).
LUMETRA_PLATFORM_API void InjectClick(int32_t X, int32_t Y, TMouseButton Button = TMouseButton::Left,
                                      bool DoubleClick = false);
// Notches of the wheel, each its own message of WheelDelta: positive away from the user (or to
// the right with Horizontal).
LUMETRA_PLATFORM_API void InjectWheel(int32_t Notches, bool Horizontal = false);
// A key goes down (a repeat when it is down already) or up. Holding VkLShift, VkLControl or
// VkLMenu holds the modifier for what follows.
LUMETRA_PLATFORM_API void InjectKey(uint16_t VirtualKey, bool Down);
LUMETRA_PLATFORM_API void InjectKeyPress(uint16_t VirtualKey);  // down, then up
// Files dropped at (X, Y), screen: MsgDropFiles to the window under the point or the nearest
// ancestor that accepts files. False when none accepts them.
LUMETRA_PLATFORM_API bool InjectDropFiles(int32_t X, int32_t Y, const std::vector<std::string>& Files);

// Touch points at screen coordinates (whole pixels; the inputs carry hundredths). A frame is the
// set of points that changed at once; a down starts a contact, an up ends it. Registered windows
// under a contact's first point get MsgTouch with all of the frame's points that started on them;
// other windows get the mouse messages the system makes from the primary contact.
enum class TTouchAction { Down, Move, Up };
struct TTouchPoint {
    uint32_t Id = 0;
    TTouchAction Action = TTouchAction::Down;
    int32_t X = 0, Y = 0;
    int32_t ContactWidth = -1, ContactHeight = -1;  // pixels; -1: not reported
};
LUMETRA_PLATFORM_API void InjectTouch(const std::vector<TTouchPoint>& Frame);

// Forgets every input state (keys up, no capture, no focus, no active window, pointer at 0, 0, no
// confinement, cursor shown with the arrow, no touch contacts), destroys every window that is
// left (the calling thread's through its procedures, others silently) and every cursor made.
// For tests' tear-down.
LUMETRA_PLATFORM_API void ResetWindowSystem();

// The screen picture: the virtual desktop in the desktop colour with every shown top-level window
// composed on it from the bottom of the z-order up (layered and glass windows blended by their
// alpha). Pixels are 0xAARRGGBB with alpha 0xFF, rows top-down.
struct TScreenPicture {
    int32_t Width = 0, Height = 0;
    int32_t OffsetX = 0, OffsetY = 0;  // where the picture's top-left lies (ReadWindowSurface)
    std::vector<uint32_t> Pixels;
    uint32_t At(int32_t X, int32_t Y) const {
        return X >= 0 && Y >= 0 && X < Width && Y < Height ? Pixels[size_t(Y) * size_t(Width) + size_t(X)] : 0;
    }
};
LUMETRA_PLATFORM_API TScreenPicture ReadScreen();
// Only Rect of it (screen pixels, cut to the desktop).
LUMETRA_PLATFORM_API TScreenPicture ReadScreenRect(const TIntRect& Rect);
// A top-level window's own surface as its paint left it (premultiplied pixels, the alpha as
// drawn): the part of the window its surface keeps, which starts at (OffsetX, OffsetY) of the
// window; empty for other windows and windows without a surface.
LUMETRA_PLATFORM_API TScreenPicture ReadWindowSurface(TWindowHandle Window);
// A cursor's picture as it was made (premultiplied pixels, the alpha as drawn; OffsetX, OffsetY
// hold the hot spot); empty for a system shape or an unknown handle.
LUMETRA_PLATFORM_API TScreenPicture ReadCursorImage(TCursorHandle Cursor);
// Bytes of surface memory held by all windows now (the surface caps' tests).
LUMETRA_PLATFORM_API int64_t SurfaceBytes();

}  // namespace platform::headless
