#pragma once
// The window system: a tree of windows (handles, parent and children in z-order, bounds, styles,
// a replaceable window procedure), the paint cycle (update regions, paint messages, window device
// contexts clipped to what is visible), the mouse and keyboard state (capture, cursor, focus,
// activation, key state), dropped files, touch input and the screen's windows. The operations and
// their rules are the original system's, under our own names and types, so that a backend on that
// system is a pass-through and one on another system reproduces its observable behaviour.
//
// Coordinates: screen pixels for top-level windows, the parent's client pixels for child windows,
// client pixels (origin at the client area's top-left) for the paint cycle and window contexts.
// Threads: a window belongs to the thread that made it; its messages go to that thread's queue
// (platform/Messages.h). Everything here is meant for the windows' own (user-interface) thread;
// calls from another thread on a window are refused (0, false, empty) except where noted.
// A call naming a handle that is not (or no longer) a window does nothing and answers 0 / false.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Module.h"
#include "platform/Graphics.h"
#include "platform/Messages.h"

namespace platform {

struct TIntPoint {
    int32_t X = 0, Y = 0;
    bool operator==(const TIntPoint&) const = default;
};

// ---- styles (the published bit values)

inline constexpr uint32_t WsPopup = 0x80000000;  // a top-level window without a frame
inline constexpr uint32_t WsChild = 0x40000000;  // lives in its parent's client area
inline constexpr uint32_t WsMinimize = 0x20000000;
inline constexpr uint32_t WsVisible = 0x10000000;
inline constexpr uint32_t WsDisabled = 0x08000000;
inline constexpr uint32_t WsClipSiblings = 0x04000000;  // siblings above are left out of its contexts
inline constexpr uint32_t WsClipChildren = 0x02000000;  // its children are left out of its contexts
inline constexpr uint32_t WsMaximize = 0x01000000;
inline constexpr uint32_t WsTabStop = 0x00010000;

inline constexpr uint32_t WsExTopMost = 0x00000008;      // stay-on-top band of the top-level z-order
inline constexpr uint32_t WsExAcceptFiles = 0x00000010;  // receives MsgDropFiles
inline constexpr uint32_t WsExTransparent = 0x00000020;  // layered: the pointer goes through it
inline constexpr uint32_t WsExToolWindow = 0x00000080;
inline constexpr uint32_t WsExLayered = 0x00080000;     // composed from UpdateLayeredWindow's pixels
inline constexpr uint32_t WsExNoActivate = 0x08000000;  // clicks and showing never activate it

// Class styles (TCreateParams::ClassStyle).
inline constexpr uint32_t CsDblClks = 0x0008;  // a second press in time and place is a double click

// ---- creation and destruction

struct TCreateParams {
    std::string ClassName;
    std::string Text;  // caption, UTF-8
    uint32_t Style = 0, ExStyle = 0, ClassStyle = 0;
    int32_t X = 0, Y = 0;           // screen for top-level windows, parent client for children
    int32_t Width = 0, Height = 0;  // negative sizes become 0
    TWindowHandle Parent = 0;       // the parent of a WsChild window (required); else the owner (0: none)
    TWindowProc Proc;               // required
    void* Param = nullptr;          // handed through to MsgCreate for the procedure
};

// Makes the window on the calling thread: MsgGetMinMaxInfo, MsgNcCreate, MsgNcCalcSize, MsgCreate
// (each to the new window's procedure), then with WsVisible the show sequence of ShowWindow. A
// child is inserted at the top of its siblings' z-order, a top-level window at the top of its band
// (WsExTopMost or not). 0 when the procedure is empty, a child's parent is not a window, or the
// procedure refuses creation (MsgNcCreate answers 0 or MsgCreate answers -1; the window then gets
// MsgDestroy and MsgNcDestroy).
LUMETRA_PLATFORM_API TWindowHandle CreateWindow(const TCreateParams& Params);

// Destroys the window, the top-level windows it owns and its children: the window is hidden (what
// lay below it is invalidated), gives up the capture (MsgCaptureChanged), the focus (MsgKillFocus)
// and the activation; it gets MsgDestroy, then each child is destroyed the same way (top of the
// z-order first, each child's subtree wholly before the next one), and last the window gets
// MsgNcDestroy. Messages sent to it while it is being destroyed still reach it; posted ones are
// dropped. After MsgNcDestroy the handle is dead: IsWindow answers false, its queued messages are
// gone (dropped-file handles among them finished), sends and dispatches to it answer 0, and the
// handle is never reused. DestroyWindow on a window already being destroyed does nothing and
// answers false. (Declared in platform/Messages.h; the rules hold for every window.)
//   bool DestroyWindow(TWindowHandle Window);
//   bool IsWindow(TWindowHandle Window);        true from creation until MsgNcDestroy was sent
LUMETRA_PLATFORM_API bool IsBeingDestroyed(TWindowHandle Window);  // between MsgDestroy and the end of DestroyWindow

// Windows of the process (message-only windows excluded), for leak tests and the screen.
LUMETRA_PLATFORM_API size_t LiveWindowCount();

// ---- the tree and the z-order

LUMETRA_PLATFORM_API TWindowHandle GetParent(TWindowHandle Window);  // the parent of a child, 0 for a top-level
LUMETRA_PLATFORM_API TWindowHandle GetOwner(TWindowHandle Window);   // the owner of a top-level, 0 for a child
// Makes Window a child of NewParent (its style gains WsChild, loses WsPopup), or a top-level
// window for NewParent 0 (loses WsChild), keeping its position's numbers, now in the new parent's
// client coordinates (or the screen's), as the original system does. The parent
// may belong to any module or thread of the process (the host's window). The window goes to the
// top of its new siblings; the old parent's area it covered and the window itself are
// invalidated. Returns the old parent; 0 and nothing done when NewParent is Window, one of its
// descendants, or not a window.
LUMETRA_PLATFORM_API TWindowHandle SetParent(TWindowHandle Window, TWindowHandle NewParent);
LUMETRA_PLATFORM_API bool IsChild(TWindowHandle Parent, TWindowHandle Window);  // Window is a descendant of Parent
LUMETRA_PLATFORM_API TWindowHandle
GetTopLevel(TWindowHandle Window);  // the top-level ancestor (itself for a top-level)
// The children of Window, top of the z-order first; Window 0 lists the top-level windows from the
// top of the screen down (the stay-on-top band first).
LUMETRA_PLATFORM_API std::vector<TWindowHandle> ChildWindows(TWindowHandle Window);

// ---- bounds and positions

// The window's rectangle in screen coordinates (all of it, non-client area included).
LUMETRA_PLATFORM_API TIntRect GetWindowRect(TWindowHandle Window);
// The window's rectangle in its parent's client coordinates (screen for a top-level window).
LUMETRA_PLATFORM_API TIntRect GetWindowBounds(TWindowHandle Window);
// (0, 0, client width, client height). The client area is what MsgNcCalcSize left of the window.
LUMETRA_PLATFORM_API TIntRect GetClientRect(TWindowHandle Window);
LUMETRA_PLATFORM_API TIntPoint ClientToScreen(TWindowHandle Window, TIntPoint P);
LUMETRA_PLATFORM_API TIntPoint ScreenToClient(TWindowHandle Window, TIntPoint P);
// From From's client coordinates to To's (0 = screen on either side).
LUMETRA_PLATFORM_API TIntPoint MapWindowPoint(TWindowHandle From, TWindowHandle To, TIntPoint P);

// SetWindowPos flags (the published values).
inline constexpr uint32_t SwpNoSize = 0x0001;
inline constexpr uint32_t SwpNoMove = 0x0002;
inline constexpr uint32_t SwpNoZOrder = 0x0004;
inline constexpr uint32_t SwpNoRedraw = 0x0008;  // nothing is invalidated
inline constexpr uint32_t SwpNoActivate = 0x0010;
inline constexpr uint32_t SwpFrameChanged = 0x0020;  // MsgNcCalcSize is sent even without a size change
inline constexpr uint32_t SwpShowWindow = 0x0040;
inline constexpr uint32_t SwpHideWindow = 0x0080;
inline constexpr uint32_t SwpNoCopyBits = 0x0100;  // discard the old pixels: the whole window repaints
inline constexpr uint32_t SwpNoOwnerZOrder = 0x0200;
inline constexpr uint32_t SwpNoSendChanging = 0x0400;  // no MsgWindowPosChanging

// The InsertAfter values of SetWindowPos besides a sibling's handle.
inline constexpr TWindowHandle InsertTop = 0;
inline constexpr TWindowHandle InsertBottom = 1;
inline constexpr TWindowHandle InsertTopMost = TWindowHandle(-1);    // top-level: into the stay-on-top band
inline constexpr TWindowHandle InsertNoTopMost = TWindowHandle(-2);  // top-level: out of it

// The record of MsgWindowPosChanging (which may change X .. Flags) and MsgWindowPosChanged.
struct TWindowPos {
    TWindowHandle Window = 0;
    TWindowHandle InsertAfter = 0;
    int32_t X = 0, Y = 0, Width = 0, Height = 0;  // the new window rectangle, parent client coordinates
    uint32_t Flags = 0;
};

// Moves, sizes, re-orders, shows or hides Window. Sends MsgWindowPosChanging (unless
// SwpNoSendChanging; the handler may change the record), MsgNcCalcSize when the size changes or
// with SwpFrameChanged, applies the change and sends MsgWindowPosChanged, whose default handling
// sends MsgMove and MsgSize (the record then has SwpNoMove / SwpNoSize set for what did not
// change). Repainting: the uncovered parts of what lay below are invalidated. A top-level window
// keeps its pixels (each has its own surface) and paints only what a larger size or the desktop
// newly shows. A child moved without a size or z-order change and with no sibling above it keeps
// the pixels that were visible (they move with it) and paints the rest; otherwise, and always
// with SwpNoCopyBits, all of it repaints, and a re-ordered child has what lies under it repainted
// too. Without SwpNoActivate a top-level window that is shown or re-ordered is activated.
LUMETRA_PLATFORM_API bool SetWindowPos(TWindowHandle Window, TWindowHandle InsertAfter, int32_t X, int32_t Y,
                                       int32_t Width, int32_t Height, uint32_t Flags);
LUMETRA_PLATFORM_API bool MoveWindow(TWindowHandle Window, int32_t X, int32_t Y, int32_t Width, int32_t Height,
                                     bool Repaint);
// Largest window width and height (larger requests are cut to it), and the largest distance of a
// window position from 0 (positions are clamped to it), so no coordinate sum overflows. What a
// window's pixels cost is bounded otherwise: see "the screen" below.
inline constexpr int32_t MaxWindowExtent = 1 << 20;
inline constexpr int32_t MaxWindowCoordinate = 1 << 28;

// The record of MsgGetMinMaxInfo.
struct TMinMaxInfo {
    TIntPoint MaxSize;       // maximised size
    TIntPoint MaxPosition;   // maximised position
    TIntPoint MinTrackSize;  // smallest size the user can drag
    TIntPoint MaxTrackSize;  // largest
};

// ShowWindow commands (the published values).
inline constexpr int32_t SwHide = 0;
inline constexpr int32_t SwShowNormal = 1;
inline constexpr int32_t SwShowMinimized = 2;
inline constexpr int32_t SwShowMaximized = 3;
inline constexpr int32_t SwShowNoActivate = 4;
inline constexpr int32_t SwShow = 5;
inline constexpr int32_t SwMinimize = 6;
inline constexpr int32_t SwShowNA = 8;
inline constexpr int32_t SwRestore = 9;

// MsgSize's WParam.
inline constexpr uintptr_t SizeRestored = 0, SizeMinimized = 1, SizeMaximized = 2;

// Shows or hides (MsgShowWindow, then the SetWindowPos sequence with SwpShowWindow /
// SwpHideWindow), minimises, maximises (to the work area of the window's monitor, or the
// parent's client area) or restores. Returns whether the window was visible before.
LUMETRA_PLATFORM_API bool ShowWindow(TWindowHandle Window, int32_t Command);
LUMETRA_PLATFORM_API bool IsWindowVisible(TWindowHandle Window);  // its WsVisible and every ancestor's
LUMETRA_PLATFORM_API bool IsIconic(TWindowHandle Window);         // minimised
LUMETRA_PLATFORM_API bool IsZoomed(TWindowHandle Window);         // maximised
// The position a minimised or maximised window returns to on restore (parent client coordinates).
LUMETRA_PLATFORM_API TIntRect GetRestoredBounds(TWindowHandle Window);

// Sends MsgEnable when the state changes; a window losing its enabled state loses the focus and
// the capture. Disabled windows get no mouse or key input. Returns whether it was disabled before.
LUMETRA_PLATFORM_API bool EnableWindow(TWindowHandle Window, bool Enable);
LUMETRA_PLATFORM_API bool IsWindowEnabled(TWindowHandle Window);

// ---- attributes

LUMETRA_PLATFORM_API uint32_t GetWindowStyle(TWindowHandle Window);
LUMETRA_PLATFORM_API uint32_t GetWindowExStyle(TWindowHandle Window);
// Replace the style bits (MsgStyleChanged follows). WsVisible, WsDisabled, WsChild and the
// minimise and maximise bits are not changed here (ShowWindow, EnableWindow, SetParent do that);
// WsExTopMost is changed through SetWindowPos with InsertTopMost / InsertNoTopMost. Return the
// previous value.
inline constexpr uintptr_t StyleIndex = uintptr_t(-16), ExStyleIndex = uintptr_t(-20);
LUMETRA_PLATFORM_API uint32_t SetWindowStyle(TWindowHandle Window, uint32_t Style);
LUMETRA_PLATFORM_API uint32_t SetWindowExStyle(TWindowHandle Window, uint32_t ExStyle);
LUMETRA_PLATFORM_API uint32_t GetClassStyle(TWindowHandle Window);
// std::string WindowClassName(TWindowHandle Window);   (platform/Messages.h)
LUMETRA_PLATFORM_API std::string GetWindowText(TWindowHandle Window);
LUMETRA_PLATFORM_API bool SetWindowText(TWindowHandle Window, const std::string& Text);  // sends MsgSetText
// One pointer-sized value per window for its owner (the toolkit's object), 0 at first.
LUMETRA_PLATFORM_API uintptr_t GetWindowUserData(TWindowHandle Window);
LUMETRA_PLATFORM_API uintptr_t SetWindowUserData(TWindowHandle Window, uintptr_t Value);  // returns the previous
// Window procedures: SetWindowProc / WindowProcOf (platform/Messages.h). A procedure replaced or
// removed while it runs finishes its current message; the next message goes to the new one.
// Calls Proc with M (a subclass's way of passing a message on); 0 for an empty procedure.
LUMETRA_PLATFORM_API intptr_t CallWindowProc(TWindowProc Proc, const TMessage& M);

// The window region: only its pixels belong to the window (painting, composing, hit testing);
// nullptr restores the whole window. Window coordinates (the window rectangle's top-left is 0, 0).
LUMETRA_PLATFORM_API bool SetWindowRegion(TWindowHandle Window, const TRegion* Region, bool Redraw);
LUMETRA_PLATFORM_API bool GetWindowRegion(TWindowHandle Window, TRegion& Region);  // false when it has none

// ---- the paint cycle

// RedrawWindow flags (the published values).
inline constexpr uint32_t RdwInvalidate = 0x0001;
inline constexpr uint32_t RdwInternalPaint = 0x0002;  // a paint message even with an empty update region
inline constexpr uint32_t RdwErase = 0x0004;          // the next BeginPaint sends MsgEraseBkgnd
inline constexpr uint32_t RdwValidate = 0x0008;
inline constexpr uint32_t RdwNoInternalPaint = 0x0010;
inline constexpr uint32_t RdwNoErase = 0x0020;
inline constexpr uint32_t RdwNoChildren = 0x0040;
inline constexpr uint32_t RdwAllChildren = 0x0080;
inline constexpr uint32_t RdwUpdateNow = 0x0100;  // paint the affected windows before returning
inline constexpr uint32_t RdwEraseNow = 0x0200;
inline constexpr uint32_t RdwFrame = 0x0400;  // the non-client area too (MsgNcPaint)
inline constexpr uint32_t RdwNoFrame = 0x0800;

// Adds to (RdwInvalidate) or removes from (RdwValidate) the update region the client rectangle
// Rect, or Region, or with neither the whole client area (client coordinates). Children are
// included with RdwAllChildren, excluded with RdwNoChildren, and otherwise included when Window
// has no WsClipChildren. Hidden windows and windows with redrawing off (MsgSetRedraw 0) are left
// alone. An invalidation made while the window paints stays for the next paint message.
LUMETRA_PLATFORM_API bool RedrawWindow(TWindowHandle Window, const TIntRect* Rect, const TRegion* Region,
                                       uint32_t Flags);
// RedrawWindow with RdwInvalidate (and RdwErase when Erase): a null Rect is the whole client area.
LUMETRA_PLATFORM_API bool InvalidateRect(TWindowHandle Window, const TIntRect* Rect, bool Erase);
LUMETRA_PLATFORM_API bool InvalidateRegion(TWindowHandle Window, const TRegion* Region, bool Erase);
LUMETRA_PLATFORM_API bool ValidateRect(TWindowHandle Window, const TIntRect* Rect);
LUMETRA_PLATFORM_API bool ValidateRegion(TWindowHandle Window, const TRegion* Region);
// The update region in client coordinates (empty when none); false for no window.
LUMETRA_PLATFORM_API bool GetUpdateRegion(TWindowHandle Window, TRegion& Region);
// Its bounding box; false when the update region is empty. Erase: a pending erase is done first.
LUMETRA_PLATFORM_API bool GetUpdateRect(TWindowHandle Window, TIntRect* Rect, bool Erase);
// Sends MsgPaint at once to the window when its update region is not empty, then to its children
// likewise (unless it is painting already).
LUMETRA_PLATFORM_API bool UpdateWindow(TWindowHandle Window);

// Paint messages are not posted: PeekMessage generates MsgPaint for a window of the calling thread
// whose update region is not empty (or that has an internal paint pending) whenever no posted
// message matches the filter, parents before their children (siblings from the bottom of the
// z-order up), top-level windows from the top of the screen down. Input waiting to be placed is
// placed first (headless/Injection.h). A window procedure that answers MsgPaint without BeginPaint keeps the region
// only for what was invalidated during the call; the rest is validated after it (so a procedure
// that ignores the message cannot keep the loop busy for ever).

struct TPaintStruct {
    TDCHandle DC = nullptr;
    bool Erase = false;  // MsgEraseBkgnd answered 0 (the background is still to be drawn)
    TIntRect Paint;      // box of the area to paint, client coordinates
};
// Starts the paint cycle: sends MsgNcPaint when the frame is pending and MsgEraseBkgnd when an
// erase is pending, hands out a window context whose system region is the visible part of the
// update region, and validates the update region. PS.Paint is the box of that area. A nested
// BeginPaint on a window already painting hands out a context with an empty system region.
LUMETRA_PLATFORM_API TDCHandle BeginPaint(TWindowHandle Window, TPaintStruct& PS);
LUMETRA_PLATFORM_API bool EndPaint(TWindowHandle Window, const TPaintStruct& PS);
LUMETRA_PLATFORM_API bool IsPainting(TWindowHandle Window);  // between BeginPaint and EndPaint

// Redrawing switched off (MsgSetRedraw with 0, whose default handling calls this) keeps the
// window from being invalidated and painted; on again, nothing is repainted by itself.
LUMETRA_PLATFORM_API bool SetRedraw(TWindowHandle Window, bool On);

// ---- window device contexts (drawing as in platform/Graphics.h)

// A context on the window's client area (GetWindowDC: on the whole window, non-client area
// included, origin at the window rectangle's top-left). Device coordinates are client (window)
// pixels; drawing lands in the top-level window's surface at the window's offset and is clipped
// to the system region: the part of the window that is visible (inside every ancestor's client
// area and window region, not under a sibling above it that clips it, without its children when
// it has WsClipChildren) and, from BeginPaint, inside the update region. The clip region selected
// with SelectClipRegion is intersected with the system region. Released with ReleaseDC (or
// EndPaint); the window's destruction makes its contexts draw nothing, and they are freed at
// ReleaseDC as usual. Blits from bitmap sections and memory contexts into window contexts, and
// from window contexts into memory contexts (reading the surface), work as between memory ones.
LUMETRA_PLATFORM_API TDCHandle GetDC(TWindowHandle Window);
LUMETRA_PLATFORM_API TDCHandle GetWindowDC(TWindowHandle Window);
LUMETRA_PLATFORM_API bool ReleaseDC(TWindowHandle Window, TDCHandle DC);
LUMETRA_PLATFORM_API TWindowHandle WindowOfDC(TDCHandle DC);  // 0 for a memory context

// Drawing on a window context's own pixels, without a blit: when all that DC may draw on (its
// system region and clip) is one rectangle of a 32-bit surface, Target receives that rectangle
// (Area, DC's logical coordinates) and the surface's pixels there (Pixels, Area's top-left at
// Bits), and the surface stays allocated until EndDirectDraw, even if the window is resized or
// destroyed meanwhile (what is drawn then shows nowhere). False, and nothing to end, otherwise.
// The caller draws only inside Area.
struct TDirectDraw {
    TPixelSurface Pixels;
    TIntRect Area;
    TSectionHandle Section = nullptr;  // the surface, held
};
LUMETRA_PLATFORM_API bool BeginDirectDraw(TDCHandle DC, TDirectDraw& Target);
LUMETRA_PLATFORM_API void EndDirectDraw(TDirectDraw& Target);

// Region kinds answered by the clip queries.
inline constexpr int RegionError = 0, NullRegion = 1, SimpleRegion = 2, ComplexRegion = 3;
// Clip changes in logical coordinates (the context's origin applies); they combine with the
// selected clip region (none yet: the whole surface or window). Return the resulting kind.
LUMETRA_PLATFORM_API int IntersectClipRect(TDCHandle DC, const TIntRect& Rect);
LUMETRA_PLATFORM_API int ExcludeClipRect(TDCHandle DC, const TIntRect& Rect);
// Combines Region (device coordinates) with the clip region by Mode (TRegion's rgnAnd .. rgnCopy;
// rgnCopy with a null Region removes the clip region).
LUMETRA_PLATFORM_API int CombineClipRegion(TDCHandle DC, const TRegion* Region, TRegion::TCombineMode Mode);
// The box of what can be drawn (clip region within system region within the surface), logical
// coordinates; returns its kind.
LUMETRA_PLATFORM_API int GetClipBox(TDCHandle DC, TIntRect& Box);
// The system region of a window context in screen coordinates, as the original system answers it
// (empty for a memory context or a destroyed window). False when DC is not a context.
LUMETRA_PLATFORM_API bool GetSystemRegion(TDCHandle DC, TRegion& Region);
// Fills Rect (logical coordinates) with Color (0x00RRGGBB; 32-bit targets get alpha 0xFF), within
// the clip. What the default erase-background handling uses.
LUMETRA_PLATFORM_API bool FillSolidRect(TDCHandle DC, const TIntRect& Rect, uint32_t Color);
// The window's background colour for the default MsgEraseBkgnd handling; NoBackground (the
// default) erases nothing and answers 0.
inline constexpr uint32_t NoBackground = 0xFFFFFFFF;
LUMETRA_PLATFORM_API bool SetWindowBackground(TWindowHandle Window, uint32_t Color);

// ---- layered windows and composition

inline constexpr uint32_t UlwAlpha = 0x2;  // per-pixel alpha of the source (premultiplied)
// Replaces the pixels of a WsExLayered top-level window with Size pixels of Source from SrcPos
// (a 32-bit section with premultiplied alpha when UlwAlpha), moves it to Dst and sets its constant
// opacity ConstantAlpha (0..255, applied on top). Null Dst / Size keep position / size. Such a
// window gets no paint messages and is composed from these pixels alone.
LUMETRA_PLATFORM_API bool UpdateLayeredWindow(TWindowHandle Window, const TIntPoint* Dst, const TIntPoint* Size,
                                              TDCHandle Source, TIntPoint SrcPos, uint8_t ConstantAlpha,
                                              uint32_t Flags);
// A layered window painted through the usual paint cycle, composed with a constant opacity.
LUMETRA_PLATFORM_API bool SetLayeredWindowAlpha(TWindowHandle Window, uint8_t Alpha);
// The compositor's glass frame: margins (left, top, right, bottom) of the client area composed
// with the surface's own per-pixel alpha (premultiplied); any margin -1 makes the whole window a
// sheet of glass; all 0 switches it off. With composition off (the screen settings) the glass is
// composed opaque; layered windows keep their alpha either way.
LUMETRA_PLATFORM_API bool ExtendFrameIntoClientArea(TWindowHandle Window, const TIntRect& Margins);

// ---- input state

// Mouse capture, process-wide: every mouse message goes to the capture window. Taking the capture
// sends MsgCaptureChanged to the window that held it (LParam: the new one); so does releasing it
// (LParam 0), a capture window being hidden, disabled or destroyed. Return the previous holder.
LUMETRA_PLATFORM_API TWindowHandle SetCapture(TWindowHandle Window);
LUMETRA_PLATFORM_API bool ReleaseCapture();
LUMETRA_PLATFORM_API TWindowHandle GetCapture();

// The cursor position in screen pixels. Setting it moves the pointer as a person would: the
// window under the new position (or the capture) gets a mouse move, through the queue.
LUMETRA_PLATFORM_API TIntPoint GetCursorPos();
LUMETRA_PLATFORM_API bool SetCursorPos(int32_t X, int32_t Y);
// The physical-pixel forms and the conversion for a top-level window: the headless screen is
// DPI-aware, so they equal the logical ones.
LUMETRA_PLATFORM_API TIntPoint GetPhysicalCursorPos();
LUMETRA_PLATFORM_API bool SetPhysicalCursorPos(int32_t X, int32_t Y);
LUMETRA_PLATFORM_API TIntPoint LogicalToPhysicalPoint(TWindowHandle Window, TIntPoint P);
LUMETRA_PLATFORM_API TIntPoint PhysicalToLogicalPoint(TWindowHandle Window, TIntPoint P);
// Confines the cursor to Rect (screen); nullptr frees it. The current confinement (the desktop
// when none).
LUMETRA_PLATFORM_API bool ClipCursor(const TIntRect* Rect);
LUMETRA_PLATFORM_API TIntRect GetClipCursor();

// Cursors: shapes with a hot spot. The system's shapes are shared and never destroyed.
struct TCursor;
using TCursorHandle = TCursor*;
inline constexpr int32_t IdcArrow = 32512, IdcIBeam = 32513, IdcWait = 32514, IdcCross = 32515, IdcUpArrow = 32516,
                         IdcSizeNWSE = 32642, IdcSizeNESW = 32643, IdcSizeWE = 32644, IdcSizeNS = 32645,
                         IdcSizeAll = 32646, IdcNo = 32648, IdcHand = 32649, IdcAppStarting = 32650, IdcHelp = 32651;
LUMETRA_PLATFORM_API TCursorHandle LoadSystemCursor(int32_t Id);  // nullptr for an unknown id
// A cursor from a 32-bit image with premultiplied alpha (copied); nullptr for an empty image.
LUMETRA_PLATFORM_API TCursorHandle CreateCursorFromSurface(const TPixelSurface& Image, int32_t HotX, int32_t HotY);
LUMETRA_PLATFORM_API bool DestroyCursor(TCursorHandle Cursor);      // false for a system shape or nullptr
LUMETRA_PLATFORM_API int32_t CursorSystemId(TCursorHandle Cursor);  // the Idc... of a system shape, else 0
LUMETRA_PLATFORM_API TIntPoint CursorHotSpot(TCursorHandle Cursor);
LUMETRA_PLATFORM_API TIntPoint CursorSize(TCursorHandle Cursor);
// The shape shown now (nullptr: none); returns the previous one.
LUMETRA_PLATFORM_API TCursorHandle SetCursor(TCursorHandle Cursor);
LUMETRA_PLATFORM_API TCursorHandle GetCursor();
// The display counter: the cursor shows while it is >= 0 (starts at 0). Returns the new count.
LUMETRA_PLATFORM_API int32_t ShowCursor(bool Show);
// The window's class cursor: the default MsgSetCursor handling shows it over the client area
// (nullptr: the arrow is shown there only when the parent did not set one; the default).
LUMETRA_PLATFORM_API bool SetWindowCursor(TWindowHandle Window, TCursorHandle Cursor);
LUMETRA_PLATFORM_API TCursorHandle GetWindowCursor(TWindowHandle Window);

// Hit-test codes (MsgNcHitTest results, the published values).
inline constexpr intptr_t HtError = -2, HtTransparent = -1, HtNowhere = 0, HtClient = 1, HtCaption = 2, HtSysMenu = 3,
                          HtGrowBox = 4, HtMinButton = 8, HtMaxButton = 9, HtLeft = 10, HtRight = 11, HtTop = 12,
                          HtTopLeft = 13, HtTopRight = 14, HtBottom = 15, HtBottomLeft = 16, HtBottomRight = 17,
                          HtBorder = 18, HtClose = 20, HtHelp = 21;

// The deepest visible, enabled window under the screen point, top-level windows from the top of
// the z-order down, skipping windows whose MsgNcHitTest answers HtTransparent, layered windows
// with WsExTransparent and points outside window regions; 0 over the bare desktop.
LUMETRA_PLATFORM_API TWindowHandle WindowFromPoint(int32_t X, int32_t Y);
// The child of Parent (one level) under the client point, or Parent itself, or 0 outside it.
LUMETRA_PLATFORM_API TWindowHandle ChildWindowFromPoint(TWindowHandle Parent, TIntPoint P);

// Mouse-tracking: MsgMouseLeave is posted once when the pointer leaves Window (or at once when it
// is not over it).
LUMETRA_PLATFORM_API bool TrackMouseLeave(TWindowHandle Window);

// Virtual-key codes (the published values).
inline constexpr uint16_t VkLButton = 0x01, VkRButton = 0x02, VkCancel = 0x03, VkMButton = 0x04, VkXButton1 = 0x05,
                          VkXButton2 = 0x06, VkBack = 0x08, VkTab = 0x09, VkReturn = 0x0D, VkShift = 0x10,
                          VkControl = 0x11, VkMenu = 0x12, VkPause = 0x13, VkCapital = 0x14, VkEscape = 0x1B,
                          VkSpace = 0x20, VkPrior = 0x21, VkNext = 0x22, VkEnd = 0x23, VkHome = 0x24, VkLeft = 0x25,
                          VkUp = 0x26, VkRight = 0x27, VkDown = 0x28, VkInsert = 0x2D, VkDelete = 0x2E, Vk0 = 0x30,
                          VkA = 0x41, VkLWin = 0x5B, VkRWin = 0x5C, VkApps = 0x5D, VkNumpad0 = 0x60, VkMultiply = 0x6A,
                          VkAdd = 0x6B, VkSubtract = 0x6D, VkDecimal = 0x6E, VkDivide = 0x6F, VkF1 = 0x70, VkF3 = 0x72,
                          VkF10 = 0x79, VkNumLock = 0x90, VkScroll = 0x91, VkLShift = 0xA0, VkRShift = 0xA1,
                          VkLControl = 0xA2, VkRControl = 0xA3, VkLMenu = 0xA4, VkRMenu = 0xA5;

// Key flags of the mouse messages' WParam (the published values).
inline constexpr uintptr_t MkLButton = 0x0001, MkRButton = 0x0002, MkShift = 0x0004, MkControl = 0x0008,
                           MkMButton = 0x0010, MkXButton1 = 0x0020, MkXButton2 = 0x0040;

// Key state: bit 15 (the sign of the 16-bit result) pressed, bit 0 toggled (Caps Lock and the
// like). GetKeyState answers as of the input messages the calling thread has taken from its queue
// so far; GetAsyncKeyState answers the state at this moment (input injected, not yet taken). The
// side-neutral codes (VkShift, VkControl, VkMenu) are pressed when either side is; the mouse
// buttons are keys too.
LUMETRA_PLATFORM_API int16_t GetKeyState(uint16_t VirtualKey);
LUMETRA_PLATFORM_API int16_t GetAsyncKeyState(uint16_t VirtualKey);

// Keyboard focus, process-wide: key messages go to the focus window. SetFocus sends
// MsgKillFocus to the old and MsgSetFocus to the new window and activates the new one's top-level
// window when it is not active; 0 takes the focus away. Refused (0) for a hidden or disabled
// window. Returns the previous focus.
LUMETRA_PLATFORM_API TWindowHandle SetFocus(TWindowHandle Window);
LUMETRA_PLATFORM_API TWindowHandle GetFocus();

// Activation of top-level windows (MsgNcActivate, MsgActivate to the old and new one, MsgActivateApp
// when the application goes from no active window to one and back). A press on a window of an
// inactive top-level sends MsgMouseActivate up the parents (Ma... results) before the press.
inline constexpr uintptr_t WaInactive = 0, WaActive = 1, WaClickActive = 2;
inline constexpr intptr_t MaActivate = 1, MaActivateAndEat = 2, MaNoActivate = 3, MaNoActivateAndEat = 4;
LUMETRA_PLATFORM_API TWindowHandle SetActiveWindow(TWindowHandle Window);  // returns the previous active window
LUMETRA_PLATFORM_API TWindowHandle GetActiveWindow();
LUMETRA_PLATFORM_API bool SetForegroundWindow(TWindowHandle Window);
LUMETRA_PLATFORM_API TWindowHandle GetForegroundWindow();

// ---- dropped files

struct TDropRecord;
using TDropHandle = TDropRecord*;
// Accepting files sets WsExAcceptFiles. A drop goes to the window under the point, or the nearest
// ancestor accepting files; none accepting, nothing is dropped.
LUMETRA_PLATFORM_API bool DragAcceptFiles(TWindowHandle Window, bool Accept);
// As the 8-bit query of the original: Index 0xFFFFFFFF answers the number of files; Buffer null
// answers the length of file Index (bytes, without the terminator); otherwise copies at most
// Size - 1 bytes and a terminator and answers the bytes copied. 0 for a bad handle or index.
LUMETRA_PLATFORM_API uint32_t DragQueryFile(TDropHandle Drop, uint32_t Index, char* Buffer, uint32_t Size);
// The drop point in the client coordinates of the window it was delivered to; true when it lies
// in the client area.
LUMETRA_PLATFORM_API bool DragQueryPoint(TDropHandle Drop, TIntPoint& Point);
LUMETRA_PLATFORM_API void DragFinish(TDropHandle Drop);  // frees the drop; nullptr and unknown handles are ignored
LUMETRA_PLATFORM_API int LiveDropCount();                // drops not finished (leak tests)

// ---- touch

struct TTouchRecord;
using TTouchInputHandle = TTouchRecord*;
// One touch input, as the system's record (48 bytes): coordinates in hundredths of a physical
// pixel, screen relative.
inline constexpr uint32_t TouchEventMove = 0x1, TouchEventDown = 0x2, TouchEventUp = 0x4, TouchEventInRange = 0x8,
                          TouchEventPrimary = 0x10;
inline constexpr uint32_t TouchMaskContact = 0x4;  // CX and CY hold the contact size
// Digitizer capability bits (GetSystemMetrics(SmDigitizer)).
inline constexpr int32_t DigitizerIntegratedTouch = 0x01, DigitizerExternalTouch = 0x02, DigitizerIntegratedPen = 0x04,
                         DigitizerExternalPen = 0x08, DigitizerMultiInput = 0x40, DigitizerReady = 0x80;
struct TTouchInput {
    int32_t X = 0, Y = 0;  // 1/100 physical pixel
    uintptr_t Source = 0;
    uint32_t Id = 0;
    uint32_t Flags = 0;  // TouchEvent...
    uint32_t Mask = 0;   // TouchMask...
    uint32_t Time = 0;   // ms
    uintptr_t ExtraInfo = 0;
    uint32_t CX = 0, CY = 0;  // contact size, 1/100 physical pixel
};
static_assert(sizeof(TTouchInput) == 48);
// A window registered for touch gets MsgTouch for touch points that start on it; other windows get
// the mouse messages the system makes from the primary touch point.
LUMETRA_PLATFORM_API bool RegisterTouchWindow(TWindowHandle Window, uint32_t Flags);
LUMETRA_PLATFORM_API bool UnregisterTouchWindow(TWindowHandle Window);
LUMETRA_PLATFORM_API bool IsTouchWindow(TWindowHandle Window, uint32_t* Flags = nullptr);
// Copies up to Count inputs of the message; false for a bad or closed handle.
LUMETRA_PLATFORM_API bool GetTouchInputInfo(TTouchInputHandle Touch, uint32_t Count, TTouchInput* Inputs);
LUMETRA_PLATFORM_API bool CloseTouchInputHandle(TTouchInputHandle Touch);

// ---- thread hooks (the menus' watchers)

// A hook sees the messages of the calling thread before their window procedures do. Kinds:
// HookCallWndProc: every message sent or dispatched to a window, to watch (the answer is ignored);
// HookMouse: every mouse message (client and non-client) about to be delivered; a true answer eats
// it. A hook removed while it runs finishes; hooks added or removed during a call take effect for
// the next message.
enum class THookKind { CallWndProc, Mouse };
using THookHandle = uintptr_t;  // 0 = none
struct THook {
    void* Data = nullptr;
    bool (*Code)(void* Data, const TMessage& M) = nullptr;
};
LUMETRA_PLATFORM_API THookHandle SetWindowsHook(THookKind Kind, THook Hook);  // 0 when Hook has no code
LUMETRA_PLATFORM_API bool UnhookWindowsHook(THookHandle Hook);

// ---- the screen

// A shown top-level window's pixels live in its surface, which holds only the part of the window
// that lies on the virtual desktop (the rest is not kept, as on a screen without composition).
// Update regions are likewise cut to that part of each window, so a paint never asks for more
// than a desktop's worth of pixels however large the window. A window leaving the desktop loses
// the pixels that leave; coming back, that part is invalidated. Hidden windows hold no surface;
// showing a window invalidates it whole.
// Monitor geometry (screen pixels) as the screen settings give it: index 0 is the primary.
struct TMonitorInfo {
    TIntRect Bounds;
    TIntRect WorkArea;  // Bounds less the task bar
    bool Primary = false;
};
LUMETRA_PLATFORM_API int32_t MonitorFromPoint(TIntPoint P, bool Nearest);  // index, -1 when none and not Nearest
LUMETRA_PLATFORM_API int32_t
MonitorFromWindow(TWindowHandle Window);  // the monitor with the most of the window (nearest)
LUMETRA_PLATFORM_API bool GetMonitorInfo(int32_t Monitor, TMonitorInfo& Info);

// System metrics (the published indices) and parameters, from the screen settings.
inline constexpr int32_t SmCxScreen = 0, SmCyScreen = 1, SmCxVScroll = 2, SmCyHScroll = 3, SmCyCaption = 4,
                         SmCxBorder = 5, SmCyBorder = 6, SmCxCursor = 13, SmCyCursor = 14, SmSwapButton = 23,
                         SmCxDoubleClk = 36, SmCyDoubleClk = 37, SmCxDrag = 68, SmCyDrag = 69, SmMouseWheelPresent = 75,
                         SmXVirtualScreen = 76, SmYVirtualScreen = 77, SmCxVirtualScreen = 78, SmCyVirtualScreen = 79,
                         SmCMonitors = 80, SmTabletPC = 86, SmDigitizer = 94, SmMaximumTouches = 95,
                         SmConvertibleSlateMode = 0x2003, SmSystemDocked = 0x2004;
LUMETRA_PLATFORM_API int32_t GetSystemMetrics(int32_t Index);  // 0 for an index not listed above
LUMETRA_PLATFORM_API uint32_t GetDoubleClickTime();            // ms
LUMETRA_PLATFORM_API uint32_t GetWheelScrollLines();
LUMETRA_PLATFORM_API bool GetCursorShadow();
// The minimise-and-restore window animation (a system setting).
LUMETRA_PLATFORM_API bool GetMinimizeAnimation();
LUMETRA_PLATFORM_API void SetMinimizeAnimation(bool On);
// The system's reported version (the one an application without a version manifest is told).
struct TSystemVersion {
    uint32_t Major = 0, Minor = 0;
};
LUMETRA_PLATFORM_API TSystemVersion GetSystemVersion();

}  // namespace platform
