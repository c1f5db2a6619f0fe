// Headless input: capture, cursor and cursors, window from point, focus and activation, key
// state, hooks, dropped files, touch, and the injection that feeds all of it.
#include <algorithm>
#include <cstring>
#include <functional>
#include <set>

#include "platform/Windows.h"
#include "platform/headless/Injection.h"
#include "platform/headless/TestHooks.h"
#include "platform/headless/WindowSystem.h"

namespace platform {

// System shapes live in a static array and carry a non-zero SystemId with no pixels. Made cursors
// live on the heap, keep SystemId at 0 and own their pixels, packed row after row at Size.X per
// row.
struct TCursor {
    int32_t SystemId = 0;
    TIntPoint Hot, Size;
    std::vector<uint32_t> Pixels;
};

// The address of a record is the handle that travels in WParam of MsgDropFiles. The record lives
// until DragFinish erases it from the handle set.
struct TDropRecord {
    std::vector<std::string> Files;
    TIntPoint Point;  // client coordinates of the window it went to
    bool InClient = false;
};

// Holds the contacts of one MsgTouch. Its address travels in LParam and is given back with
// CloseTouchInputHandle.
struct TTouchRecord {
    std::vector<TTouchInput> Inputs;
};

using namespace ws;

namespace {

// Reads a field of the window, so callers hold the window lock.
bool OwnThread(const TWin& W) { return W.Thread == std::this_thread::get_id(); }

// Handles handed out with messages; their own lock (taken after the window lock, never before).
struct THandles {
    std::mutex Lock;
    std::set<TDropRecord*> Drops;
    std::set<TTouchRecord*> Touches;
    std::set<TCursor*> Cursors;
    // Frees what was handed out and not given back by the end of the program. System cursors are
    // not in the set, so nothing from the static array is deleted here.
    ~THandles() {
        for (auto* d : Drops) delete d;
        for (auto* t : Touches) delete t;
        for (auto* c : Cursors) delete c;
    }
};

THandles& Handles() {
    static THandles h;
    return h;
}

constexpr int32_t SystemCursorIds[] = {IdcArrow,    IdcIBeam,    IdcWait,        IdcCross,  IdcUpArrow,
                                       IdcSizeNWSE, IdcSizeNESW, IdcSizeWE,      IdcSizeNS, IdcSizeAll,
                                       IdcNo,       IdcHand,     IdcAppStarting, IdcHelp};

// The array is static, so the address of a system cursor stays the same for the whole run and two
// loads of one id compare equal.
TCursor* SystemCursors() {
    static TCursor cursors[std::size(SystemCursorIds)];
    return cursors;
}

// Returns nullptr for an id that is not in the table. The index in the id table is also the index
// in the cursor array.
TCursor* SystemCursor(int32_t Id) {
    TCursor* cursors = SystemCursors();
    for (size_t i = 0; i < std::size(SystemCursorIds); ++i) {
        if (SystemCursorIds[i] != Id) continue;
        // Slots start blank, and the first request for a shape fills in its id and a size of 32 by
        // 32.
        if (!cursors[i].SystemId) {
            cursors[i].SystemId = Id;
            cursors[i].Size = {32, 32};
        }
        return &cursors[i];
    }
    return nullptr;
}

// Compares addresses and does not read through C, so a handle already destroyed may be passed.
// std::less is used because the plain operators give no dependable order for pointers into
// different objects.
bool IsSystemCursor(TCursorHandle C) {
    const TCursor* first = SystemCursors();
    return C && std::less_equal<const TCursor*>()(first, C) &&
           std::less<const TCursor*>()(C, first + std::size(SystemCursorIds));
}

// A handle that names a cursor: a system shape or one made and not destroyed; nullptr otherwise.
const TCursor* LiveCursor(TCursorHandle C) {
    // Null and system handles need no lookup. A made cursor counts as live while it is in the
    // handle set, which is tested by address before anyone reads through it.
    if (!C || IsSystemCursor(C)) return C;
    std::lock_guard<std::mutex> guard(Handles().Lock);
    return Handles().Cursors.count(C) ? C : nullptr;
}

// Builds the Mk flags of a mouse message from the injected key state. The caller holds the window
// lock. With the left button and Shift down the result is MkLButton | MkShift.
uintptr_t KeyFlagsL(const TSystem& S) {
    uintptr_t k = 0;
    const auto down = [&S](uint16_t Vk) { return (S.AsyncKeys[Vk] & 0x80) != 0; };
    if (down(VkLButton)) k |= MkLButton;
    if (down(VkRButton)) k |= MkRButton;
    if (down(VkMButton)) k |= MkMButton;
    if (down(VkXButton1)) k |= MkXButton1;
    if (down(VkXButton2)) k |= MkXButton2;
    if (down(VkShift)) k |= MkShift;
    if (down(VkControl)) k |= MkControl;
    return k;
}

// The side-neutral key follows its two sides.
void SetKey(uint8_t* Keys, uint16_t Vk, bool Down) {
    // The low bit flips on the way from up to down and not on a repeat. From 0x00 a press gives
    // 0x81, a repeat keeps 0x81, the release gives 0x01 and the next press gives 0x80.
    if (Down && !(Keys[Vk] & 0x80)) Keys[Vk] ^= 1;
    Keys[Vk] = uint8_t((Keys[Vk] & 1) | (Down ? 0x80 : 0));
    // The down bit is taken from the two sides while the generic key keeps its own toggle bit.
    // Letting go of left Shift with right Shift still held therefore leaves VkShift down.
    const auto follow = [Keys](uint16_t Generic, uint16_t L, uint16_t R) {
        Keys[Generic] = uint8_t((Keys[Generic] & 1) | ((Keys[L] | Keys[R]) & 0x80));
    };
    follow(VkShift, VkLShift, VkRShift);
    follow(VkControl, VkLControl, VkRControl);
    follow(VkMenu, VkLMenu, VkRMenu);
}

// The window the point is over (deepest, shown, enabled below the top level) and its hit code.
// Sends MsgNcHitTest, so it runs unlocked; windows answering HtTransparent are passed over.
TWindowHandle HitWindow(TIntPoint P, intptr_t* Hit) {
    TSystem& s = System();
    // Windows that answered HtTransparent. Each such answer restarts the search from the top
    // without them, and after 64 rounds the search gives up with 0.
    std::vector<TWindowHandle> skip;
    for (int round = 0; round < 64; ++round) {
        TWindowHandle found = 0;
        bool mine = false;
        {
            std::lock_guard<std::mutex> guard(s.Lock);
            // Right and bottom are exclusive: a window from 10 to 30 covers X 10 to 29. A window
            // region is tested relative to the window's own top left corner, and a point outside
            // it misses the window.
            const auto inside = [&](const TWin& W) {
                const TIntRect r = ScreenRectOf(s, W);
                if (P.X < r.Left || P.X >= r.Right || P.Y < r.Top || P.Y >= r.Bottom) return false;
                return !W.WindowRegion || W.WindowRegion->Contains(P.X - r.Left, P.Y - r.Top);
            };
            const auto skipped = [&](TWindowHandle H) { return std::find(skip.begin(), skip.end(), H) != skip.end(); };
            // TopLevels runs from front to back, so the first window that passes the tests is the
            // one on top.
            for (TWindowHandle t : s.TopLevels) {
                const TWin* w = Find(s, t);
                if (!w || !(w->Style & WsVisible) || w->Minimized || skipped(t) || !inside(*w)) continue;
                // Both styles together make the window invisible to the mouse, and it is not even
                // asked. One of them alone does not.
                if ((w->ExStyle & (WsExLayered | WsExTransparent)) == (WsExLayered | WsExTransparent)) continue;
                // Down through the children under the point, inside each parent's client area.
                for (;;) {
                    const TIntRect pr = ScreenRectOf(s, *w);
                    const TIntRect client{pr.Left + w->Client.Left, pr.Top + w->Client.Top, pr.Left + w->Client.Right,
                                          pr.Top + w->Client.Bottom};
                    // Over the frame of a window the descent stops, so its children cannot take a
                    // point that lies outside its client area.
                    if (P.X < client.Left || P.X >= client.Right || P.Y < client.Top || P.Y >= client.Bottom) break;
                    const TWin* next = nullptr;
                    for (TWindowHandle c : w->Children) {
                        const TWin* cw = Find(s, c);
                        if (cw && (cw->Style & WsVisible) && !skipped(c) && inside(*cw)) {
                            next = cw;
                            break;
                        }
                    }
                    // A disabled child ends the descent and its parent gets the hit. Siblings
                    // behind the disabled child are not tried, since it still covers them.
                    if (!next || (next->Style & WsDisabled)) break;
                    w = next;
                }
                found = w->Handle;
                mine = OwnThread(*w);
                break;
            }
        }
        if (!found) return 0;
        // Sent after the lock is released, because the handler may call functions here that take
        // the same non-recursive lock. A window of another thread is not asked and counts as
        // HtClient.
        const intptr_t hit = mine ? SendMessage(found, MsgNcHitTest, 0, MakePointParam(P.X, P.Y)) : HtClient;
        if (hit == HtTransparent) {
            skip.push_back(found);
            continue;
        }
        if (Hit) *Hit = hit;
        return found;
    }
    return 0;
}

// Queues one message together with the time, position and key change it stands for. A Key of -1
// means no key changes. On false nothing was queued, so a record passed in LParam still belongs to
// the caller.
bool PostInput(TWindowHandle Window, uint32_t Msg, uintptr_t WParam, intptr_t LParam, const TRawInput& Ev, int16_t Key,
               bool Down) {
    // A shared reference keeps the queue alive for Append even if the window goes once the lock is
    // released.
    std::shared_ptr<TQueue> q;
    {
        TSystem& s = System();
        std::lock_guard<std::mutex> guard(s.Lock);
        const TWin* w = Find(s, Window);
        if (!w || w->Destroying) return false;
        q = w->Queue;
    }
    TQueued m;
    m.M = TMessage{Window, Msg, WParam, LParam};
    m.Time = Ev.Time;
    m.Pos = Ev.Pos;
    // The key change rides with the message instead of being applied here, so the state kept in
    // SyncKeys can lag behind AsyncKeys, which injection changes at once.
    m.Key = Key;
    m.KeyDown = Down;
    m.ExtraInfo = Ev.ExtraInfo;
    Append(*q, m);
    return true;
}

// Declared early because a mouse press activates windows, while the definition stands with the
// focus functions below.
TWindowHandle Activate(TWindowHandle Window, bool Click);

// Raw input waits in the shared list and not in a queue, so a waiter has to be woken explicitly.
// The queue signalled is the one of the calling thread.
void NotifyMine() { ThisQueue()->Arrived.notify_all(); }

// Takes the window lock itself, so injectors must have left their own locked block before they
// call it.
void PushRaw(TRawInput Ev) {
    TSystem& s = System();
    {
        std::lock_guard<std::mutex> guard(s.Lock);
        // Stamped under the lock together with the append, so a later entry is not stamped before
        // an earlier one.
        Ev.Time = NowMs();
        s.Raw.push_back(std::move(Ev));
    }
    NotifyMine();
}

// These three tables share one index, the button number: 0 left, 1 right, 2 middle, 3 and 4 the X
// buttons.
constexpr uint16_t ButtonKeys[5] = {VkLButton, VkRButton, VkMButton, VkXButton1, VkXButton2};
// Delivery relies on the message numbering: down + 1 is up and down + 2 is the double click. Both
// X buttons share a message and are told apart by the high word of WParam.
constexpr uint32_t ClientDown[5] = {MsgLButtonDown, MsgRButtonDown, MsgMButtonDown, MsgXButtonDown, MsgXButtonDown};
constexpr uint32_t NcDown[5] = {MsgNcLButtonDown, MsgNcRButtonDown, MsgNcMButtonDown, MsgNcXButtonDown,
                                MsgNcXButtonDown};

// While the system moves or sizes a window, the mouse does that and nothing else.
bool Track(const TRawInput& Ev) {
    TSystem& s = System();
    TSystem::TTracking t;
    {
        std::lock_guard<std::mutex> guard(s.Lock);
        if (!s.Track) return false;
        // Works on a copy, because SetWindowPos and SendMessage below must run without the lock.
        t = *s.Track;
        // Tracking lives as long as the window holds the capture. If the window went or another
        // one took the capture, tracking ends and this event is treated as ordinary mouse input.
        if (!FindTree(s, t.Window) || s.Capture != t.Window) {
            s.Track.reset();
            return false;
        }
    }
    if (Ev.Kind == TRawInput::Move) {
        // The distance is measured from the press and applied to the rectangle of that moment, so
        // rounding or limits in one step do not add up over the next. Press at X 100, pointer at
        // 130, right edge 200: the edge goes to 230.
        const int32_t dx = Ev.Pos.X - t.Start.X, dy = Ev.Pos.Y - t.Start.Y;
        TIntRect r = t.StartRect;
        const intptr_t h = t.Hit;
        if (h == HtCaption) r = {r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
        if (h == HtLeft || h == HtTopLeft || h == HtBottomLeft) r.Left += dx;
        if (h == HtRight || h == HtTopRight || h == HtBottomRight) r.Right += dx;
        if (h == HtTop || h == HtTopLeft || h == HtTopRight) r.Top += dy;
        if (h == HtBottom || h == HtBottomLeft || h == HtBottomRight) r.Bottom += dy;
        // Sizes within the window's track limits, the dragged edge giving way.
        const auto limit = [](int32_t& Lo, int32_t& Hi, bool LoMoves, int32_t Min, int32_t Max) {
            // A Max below Min is raised to Min, so a Min of 120 with a Max of 80 gives a size of
            // 120. The edge that is not dragged stays put: left dragged to 280 with right at 300
            // and Min 120 puts left at 180.
            const int32_t size = std::clamp(Hi - Lo, std::max(0, Min), std::max(Min, Max));
            if (LoMoves) Lo = Hi - size;
            else Hi = Lo + size;
        };
        // Dragging the caption keeps the size, so the limits have no say there.
        if (h != HtCaption) {
            limit(r.Left, r.Right, h == HtLeft || h == HtTopLeft || h == HtBottomLeft, t.Limits.MinTrackSize.X,
                  t.Limits.MaxTrackSize.X);
            limit(r.Top, r.Bottom, h == HtTop || h == HtTopLeft || h == HtTopRight, t.Limits.MinTrackSize.Y,
                  t.Limits.MaxTrackSize.Y);
        }
        SetWindowPos(t.Window, 0, r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top, SwpNoZOrder | SwpNoActivate);
        return true;
    }
    // Releasing the left button ends the drag. Other presses, releases and wheel turns fall
    // through to the final return and are swallowed.
    if (Ev.Kind == TRawInput::Press && !Ev.Down && Ev.Button == 0) {
        {
            // Cleared before the messages below, so their handlers already find tracking over and
            // mouse input back to normal.
            std::lock_guard<std::mutex> guard(s.Lock);
            s.Track.reset();
        }
        ReleaseCapture();
        SendMessage(t.Window, MsgExitSizeMove, 0, 0);
    }
    return true;
}

// Delivers one mouse event: system tracking first, then the choice of a target, the leave notice
// for the previous window, activation on a press, and at last the posted message. Each stage that
// sends a message may run handlers, so later stages look the window up again.
void DeliverMouse(const TRawInput& Ev) {
    if (Track(Ev)) return;
    TSystem& s = System();
    TWindowHandle capture = 0, leave = 0;
    {
        std::lock_guard<std::mutex> guard(s.Lock);
        capture = s.Capture;
        // A capture whose window is gone is dropped here, otherwise input would keep going to a
        // handle that names nothing.
        if (capture && !FindTree(s, capture)) capture = s.Capture = 0;
    }
    intptr_t hit = HtClient;
    // With a capture no hit test is made, and hit keeps its HtClient.
    const TWindowHandle target = capture ? capture : HitWindow(Ev.Pos, &hit);
    {
        std::lock_guard<std::mutex> guard(s.Lock);
        // UnderPointer remembers the last target. The leave request is used up once, so a window
        // has to call TrackMouseLeave again for the next notice.
        if (s.UnderPointer != target) {
            if (TWin* old = FindTree(s, s.UnderPointer); old && old->TrackLeave) {
                old->TrackLeave = false;
                leave = old->Handle;
            }
            s.UnderPointer = target;
        }
    }
    // Posted before the test for a target, so a pointer that moves off every window still reports
    // that it left the last one.
    if (leave) PostInput(leave, MsgMouseLeave, 0, 0, Ev, -1, false);
    if (!target) return;
    bool enabled = true, dblClks = false;
    TWindowHandle top = 0;
    bool activeTop = true, noActivate = false;
    {
        std::lock_guard<std::mutex> guard(s.Lock);
        TWin* w = FindTree(s, target);
        if (!w) return;
        // Disabled windows get no mouse input, but the change of UnderPointer and the leave notice
        // above have already taken place.
        enabled = EnabledL(s, *w);
        dblClks = (w->ClassStyle & CsDblClks) != 0;
        const TWin* t = TopLevelOf(s, w);
        top = t ? t->Handle : 0;
        activeTop = s.Active == top;
        noActivate = t && (t->ExStyle & WsExNoActivate);
    }
    if (!enabled) return;
    // Under capture everything is reported as client input, even over a frame or outside the
    // window, where the local coordinates may be negative or beyond the client size. Without
    // capture, frame messages keep screen coordinates.
    const bool client = capture || hit == HtClient;
    const TIntPoint local = client ? ScreenToClient(target, Ev.Pos) : Ev.Pos;
    const intptr_t point = MakePointParam(local.X, local.Y);
    const uintptr_t xButton = Ev.Button == 3 ? 1 : Ev.Button == 4 ? 2 : 0;
    switch (Ev.Kind) {
    case TRawInput::Move:
        // LParam carries the hit code in the low word and the mouse message in the high word.
        // While the mouse is captured the cursor question is not asked.
        if (!capture)
            SendMessage(target, MsgSetCursor, target, intptr_t(uint16_t(int16_t(hit))) | intptr_t(MsgMouseMove) << 16);
        PostInput(target, client ? MsgMouseMove : MsgNcMouseMove, client ? Ev.Keys : uintptr_t(hit), point, Ev, -1,
                  false);
        return;
    case TRawInput::Wheel:
    case TRawInput::HWheel:
        // Wheel messages take the point in screen coordinates even for a client hit. The signed
        // delta goes into the high word, so -120 travels there as 0xFF88.
        PostInput(target, Ev.Kind == TRawInput::Wheel ? MsgMouseWheel : MsgMouseHWheel,
                  (Ev.Keys & 0xFFFF) | uintptr_t(uint16_t(int16_t(Ev.Delta))) << 16, MakePointParam(Ev.Pos.X, Ev.Pos.Y),
                  Ev, -1, false);
        return;
    case TRawInput::Press: {
        // Keeps the index inside the five-entry tables.
        const int b = std::clamp(Ev.Button, 0, 4);
        uint32_t msg = client ? ClientDown[b] : NcDown[b];
        if (Ev.Down) {
            // The window is asked about activation on a press when its top level window is not
            // active, does not refuse activation by style, and nobody holds the capture.
            if (!capture && !activeTop && !noActivate && top) {
                const intptr_t r =
                    SendMessage(target, MsgMouseActivate, top, intptr_t(uint16_t(int16_t(hit))) | intptr_t(msg) << 16);
                // The answer settles two things separately: whether to activate, and whether the
                // press is eaten. An eaten press returns before it is recorded, so it cannot serve
                // as the first half of a double click.
                if (r == MaActivate || r == MaActivateAndEat) Activate(top, true);
                if (r == MaActivateAndEat || r == MaNoActivateAndEat) return;
            }
            if (!capture)
                SendMessage(target, MsgSetCursor, target, intptr_t(uint16_t(int16_t(hit))) | intptr_t(msg) << 16);
            // The handlers of the messages sent above may have destroyed the target.
            if (!IsWindow(target)) return;
            const TScreenSettings st = ScreenSettings();
            bool dbl = false;
            {
                std::lock_guard<std::mutex> guard(s.Lock);
                // The settings give the full width and height of the area around the last press,
                // so a width of 4 allows 2 pixels to either side.
                const bool near = std::abs(Ev.Pos.X - s.LastPressPos.X) <= st.DoubleClickWidth / 2 &&
                                  std::abs(Ev.Pos.Y - s.LastPressPos.Y) <= st.DoubleClickHeight / 2;
                // A double must not count as the start of another one: four quick presses come out
                // as single, double, single, double. The comparison uses the plain down message,
                // which is why it is stored before the double-click offset is added.
                dbl = dblClks && !s.LastWasDouble && s.LastPressWindow == target && s.LastPressMsg == msg && near &&
                      Ev.Time - s.LastPressTime <= int64_t(st.DoubleClickTime);
                s.LastWasDouble = dbl;
                s.LastPressWindow = target, s.LastPressMsg = msg, s.LastPressTime = Ev.Time, s.LastPressPos = Ev.Pos;
            }
            if (dbl) msg += 2;
        } else {
            msg += 1;
        }
        // Ev.Keys was taken at injection, after the button changed, so a press includes its own
        // button and a release does not.
        const uintptr_t w = client ? (Ev.Keys | xButton << 16) : (uintptr_t(hit) | xButton << 16);
        PostInput(target, msg, w, point, Ev, int16_t(ButtonKeys[b]), Ev.Down);
        return;
    }
    default: return;
    }
}

// Keys go to the focus window, or to the active window when nothing has the focus. AltHeld and
// Repeat were recorded at injection, so the answer does not depend on how late the event is
// delivered.
void DeliverKey(const TRawInput& Ev) {
    TSystem& s = System();
    TWindowHandle target = 0;
    const bool alt = Ev.AltHeld, wasDown = Ev.Repeat;
    {
        std::lock_guard<std::mutex> guard(s.Lock);
        target = s.Focus ? s.Focus : s.Active;
        if (target && !FindTree(s, target)) target = 0;
    }
    const uint16_t vk = Ev.VirtualKey;
    // The message names the side-neutral key, while the queued key change keeps the real side, so
    // that the state of left and right stays separate.
    uint16_t sent = vk;
    if (vk == VkLShift || vk == VkRShift) sent = VkShift;
    if (vk == VkLControl || vk == VkRControl) sent = VkControl;
    if (vk == VkLMenu || vk == VkRMenu) sent = VkMenu;
    if (!target) {
        // Nobody to hear it: the key still changes the thread's key state.
        std::lock_guard<std::mutex> guard(s.Lock);
        ApplySyncKey(s, int16_t(vk), Ev.Down);
        return;
    }
    // Alt itself and F10 count as system keys even without Alt held. This also covers the release
    // of Alt, by which time AltHeld is already false.
    const bool sys = alt || sent == VkMenu || vk == VkF10;
    const uint32_t msg = Ev.Down ? (sys ? MsgSysKeyDown : MsgKeyDown) : (sys ? MsgSysKeyUp : MsgKeyUp);
    // Repeat count 1 in the low word and the key's low byte in bits 16 to 23. Bit 29 tells that
    // Alt is held, bit 30 that the key was down before, bit 31 a release. For key 0x41 a first
    // press gives 0x00410001, a repeat 0x40410001 and a release 0xC0410001.
    intptr_t lp = 1 | intptr_t(vk & 0xFF) << 16;
    if (alt) lp |= intptr_t(1) << 29;
    if (wasDown || !Ev.Down) lp |= intptr_t(1) << 30;
    if (!Ev.Down) lp |= intptr_t(1) << 31;
    PostInput(target, msg, sent, lp, Ev, int16_t(vk), Ev.Down);
}

// A contact whose window went keeps going nowhere (never to the mouse).
constexpr TWindowHandle ContactGone = 1;

// Splits a frame into one MsgTouch for each registered window and, for the primary contact over an
// unregistered one, mouse events put back into the raw list. A contact stays with the window it
// went down on, wherever it moves.
void DeliverTouch(const TRawInput& Ev) {
    TSystem& s = System();
    // The frame's inputs by the window their contact started on; the primary contact of a window
    // that is not registered moves the mouse.
    std::vector<std::pair<TWindowHandle, std::vector<TTouchInput>>> groups;
    std::vector<TRawInput> emulated;
    for (const TTouchInput& in : Ev.Touches) {
        // Touch positions are in hundredths of a pixel: 12345 becomes pixel 123.
        const TIntPoint p{in.X / 100, in.Y / 100};
        TWindowHandle target = 0;
        bool known = false;
        {
            std::lock_guard<std::mutex> guard(s.Lock);
            for (const auto& [id, w] : s.Contacts)
                if (id == in.Id) known = true, target = w;
        }
        if (!known) {
            if (!(in.Flags & TouchEventDown)) continue;  // a contact that never went down
            // The hit test sends messages and so runs between two locked blocks. The window is
            // looked up again afterwards because a handler may have destroyed it.
            const TWindowHandle under = HitWindow(p, nullptr);
            std::lock_guard<std::mutex> guard(s.Lock);
            const TWin* w = FindTree(s, under);
            target = w && w->TouchRegistered ? under : 0;
            s.Contacts.emplace_back(in.Id, target);
            // The first contact to go down is primary until it lifts. Others already down do not
            // inherit the role, but the next new contact can take it.
            if (!s.HasPrimary) s.HasPrimary = true, s.PrimaryContact = in.Id;
        }
        bool primary = false;
        {
            std::lock_guard<std::mutex> guard(s.Lock);
            primary = s.HasPrimary && s.PrimaryContact == in.Id;
            // The bookkeeping ends here, while target and primary are already copied, so the
            // release itself still gets delivered below.
            if (in.Flags & TouchEventUp) {
                std::erase_if(s.Contacts, [&in](const auto& c) { return c.first == in.Id; });
                if (primary) s.HasPrimary = false;
            }
        }
        // Tested after the release was handled, otherwise a contact of a destroyed window would
        // stay in the list for good.
        if (target == ContactGone) continue;
        if (target) {
            TTouchInput t = in;
            if (primary) t.Flags |= TouchEventPrimary;
            // Contacts on the same window join one message, in the order they have in the frame.
            auto g = std::find_if(groups.begin(), groups.end(), [target](const auto& e) { return e.first == target; });
            if (g == groups.end()) groups.push_back({target, {t}});
            else g->second.push_back(t);
        } else if (primary) {
            // The system's mouse from the primary contact, marked as coming from touch.
            TRawInput m;
            m.Pos = p;
            m.ExtraInfo = TouchMouseSignature;
            m.Time = Ev.Time;
            // A touch brings no earlier pointer movement, so a move to the spot goes before the
            // press. The release needs none.
            if (in.Flags & TouchEventDown) {
                m.Kind = TRawInput::Move;
                emulated.push_back(m);
                m.Kind = TRawInput::Press, m.Button = 0, m.Down = true;
            } else if (in.Flags & TouchEventUp) {
                m.Kind = TRawInput::Press, m.Button = 0, m.Down = false;
            } else {
                m.Kind = TRawInput::Move;
            }
            emulated.push_back(m);
        }
    }
    for (auto& [target, inputs] : groups) {
        auto* rec = new TTouchRecord{std::move(inputs)};
        {
            // Registered before posting, since the receiver looks the handle up in this set and
            // may do so as soon as the message is queued.
            std::lock_guard<std::mutex> guard(Handles().Lock);
            Handles().Touches.insert(rec);
        }
        const size_t n = rec->Inputs.size();
        // Posting fails only for a window that went meanwhile; the handle goes with it.
        if (!PostInput(target, MsgTouch, n, intptr_t(rec), Ev, -1, false)) CloseTouchInputHandle(rec);
    }
    if (!emulated.empty()) {
        std::lock_guard<std::mutex> guard(s.Lock);
        // Pushed to the front in reverse, so the events come out in their own order and ahead of
        // raw input that was injected after this frame. They bypass PushRaw and keep the time of
        // the frame.
        for (auto it = emulated.rbegin(); it != emulated.rend(); ++it) {
            TRawInput e = *it;
            if (e.Kind == TRawInput::Press) SetKey(s.AsyncKeys, VkLButton, e.Down);
            e.Keys = KeyFlagsL(s);
            s.Raw.push_front(e);
        }
    }
}

}  // namespace

namespace ws {

// The caller holds the window lock. The range test makes a Key of -1, used by messages without a
// key, do nothing.
void ApplySyncKey(TSystem& S, int16_t Key, bool Down) {
    if (Key >= 0 && Key < 256) SetKey(S.SyncKeys, uint16_t(Key), Down);
}

// Drops each reference the input state holds to a window, with the lock held by the caller and
// without sending messages.
void ForgetInputOfL(TSystem& S, TWindowHandle Window) {
    if (S.Capture == Window) S.Capture = 0;
    if (S.Focus == Window) S.Focus = 0;
    if (S.Active == Window) S.Active = 0;
    if (S.Foreground == Window) S.Foreground = 0;
    if (S.UnderPointer == Window) S.UnderPointer = 0;
    if (S.LastPressWindow == Window) S.LastPressWindow = 0;
    // The contact is marked and not erased. If it were erased, its later moves would count as an
    // unknown contact and its release could not end the primary role.
    for (auto& c : S.Contacts)
        if (c.second == Window) c.second = ContactGone;
}

namespace {

template <bool Mouse>
bool CallHooks(const TMessage& M) {
    TSystem& s = System();
    std::vector<std::shared_ptr<THookEntry>> hooks;
    {
        std::lock_guard<std::mutex> guard(s.Lock);
        if (s.Hooks.empty()) return false;
        const auto me = std::this_thread::get_id();
        // Copies shared references under the lock, so hooks can run without it and may install or
        // remove hooks while the loop goes on.
        for (const auto& h : s.Hooks)
            if (!h->Removed && h->Thread == me && h->Kind == (Mouse ? THookKind::Mouse : THookKind::CallWndProc))
                hooks.push_back(h);
    }
    bool eaten = false;
    for (const auto& h : hooks) {
        {
            std::lock_guard<std::mutex> guard(s.Lock);
            if (h->Removed) continue;  // removed by a hook called before it
        }
        // The hook is called first and its result counted afterwards, so hooks of the other kind
        // run too but cannot eat the message. A mouse hook that returns true keeps the remaining
        // ones from being called.
        if (h->Hook.Code(h->Hook.Data, M) && Mouse) eaten = true;
        if (eaten) break;
    }
    return eaten;
}

}  // namespace

bool CallMouseHooks(const TMessage& M) { return CallHooks<true>(M); }
void CallWndProcHooks(const TMessage& M) { CallHooks<false>(M); }

// Messages dropped unread still carry a record that their receiver would have given back, so it is
// given back here. Both calls ignore a handle that is no longer in the set.
void FreeDropsOf(const std::deque<TQueued>& Gone) {
    for (const TQueued& q : Gone) {
        if (q.M.Msg == MsgDropFiles) DragFinish(reinterpret_cast<TDropHandle>(q.M.WParam));
        if (q.M.Msg == MsgTouch) CloseTouchInputHandle(reinterpret_cast<TTouchInputHandle>(q.M.LParam));
    }
}

bool RawInputPending() {
    TSystem& s = System();
    std::lock_guard<std::mutex> guard(s.Lock);
    return !s.Raw.empty();
}

// Starts a move or size by the system. The limits are asked for first, then the window is told,
// then the capture is taken, and Track takes over once s.Track is set at the end.
void BeginSystemTracking(TWindowHandle Window, intptr_t Hit) {
    TSystem::TTracking t;
    t.Window = Window;
    t.Hit = Hit;
    // Defaults for a window that does not answer MsgGetMinMaxInfo: sizes from 1 by 1 up to the
    // largest extent. The handler writes into this structure through LParam.
    t.Limits.MaxSize = t.Limits.MaxTrackSize = {MaxWindowExtent, MaxWindowExtent};
    t.Limits.MinTrackSize = {1, 1};
    if (IsZoomed(Window) || IsIconic(Window)) return;
    SendMessage(Window, MsgGetMinMaxInfo, 0, intptr_t(&t.Limits));
    SendMessage(Window, MsgEnterSizeMove, 0, 0);
    SetCapture(Window);
    TSystem& s = System();
    std::lock_guard<std::mutex> guard(s.Lock);
    const TWin* w = FindTree(s, Window);
    // The messages sent above may have destroyed the window or moved the capture elsewhere.
    // Tracking without the capture would be dropped at the next mouse event anyway.
    if (!w || s.Capture != Window) return;
    int32_t x = 0, y = 0;
    GetMessagePos(x, y);  // where the press was
    t.Start = {x, y};
    t.StartRect = w->Rect;
    s.Track = t;
}

// Turns the oldest raw event into messages. True means an event was taken, not that a message came
// of it, as a press may be eaten or a key find no target.
bool ConvertRawInput() {
    TRawInput ev;
    {
        TSystem& s = System();
        std::lock_guard<std::mutex> guard(s.Lock);
        if (s.Raw.empty()) return false;
        // Taken off the list before delivery, so a handler that pumps messages while this event is
        // delivered goes on with the next one and does not meet the same event twice.
        ev = std::move(s.Raw.front());
        s.Raw.pop_front();
    }
    switch (ev.Kind) {
    case TRawInput::Key: DeliverKey(ev); break;
    case TRawInput::Touch: DeliverTouch(ev); break;
    default: DeliverMouse(ev); break;
    }
    return true;
}

}  // namespace ws

// ---- capture

TWindowHandle SetCapture(TWindowHandle Window) {
    if (!Window) {
        const TWindowHandle old = GetCapture();
        ReleaseCapture();
        return old;
    }
    TSystem& s = System();
    TWindowHandle old = 0;
    {
        std::lock_guard<std::mutex> guard(s.Lock);
        const TWin* w = FindTree(s, Window);
        if (!w || !OwnThread(*w) || w->Destroying) return 0;
        old = std::exchange(s.Capture, Window);
    }
    // Sent after the change, so GetCapture in the handler already gives the new owner. Capturing
    // the same window again sends nothing.
    if (old && old != Window) SendMessage(old, MsgCaptureChanged, 0, intptr_t(Window));
    return old;
}

bool ReleaseCapture() {
    TSystem& s = System();
    TWindowHandle old = 0;
    {
        std::lock_guard<std::mutex> guard(s.Lock);
        // Cleared before the message goes out, so a handler that calls ReleaseCapture again finds
        // 0 and does not send a second notice.
        old = std::exchange(s.Capture, 0);
    }
    if (old) SendMessage(old, MsgCaptureChanged, 0, 0);
    return true;
}

TWindowHandle GetCapture() {
    TSystem& s = System();
    std::lock_guard<std::mutex> guard(s.Lock);
    return s.Capture;
}

// ---- the cursor

TIntPoint GetCursorPos() {
    TSystem& s = System();
    std::lock_guard<std::mutex> guard(s.Lock);
    return s.Cursor;
}

// Goes through injection, so the position is held inside the clip rectangle and a mouse move is
// delivered as if the user had moved the mouse.
bool SetCursorPos(int32_t X, int32_t Y) {
    headless::InjectMouseMove(X, Y);
    return true;
}

// There is one coordinate space without scaling, so the physical and logical variants give back
// the same values.
TIntPoint GetPhysicalCursorPos() { return GetCursorPos(); }
bool SetPhysicalCursorPos(int32_t X, int32_t Y) { return SetCursorPos(X, Y); }
TIntPoint LogicalToPhysicalPoint(TWindowHandle, TIntPoint P) { return P; }
TIntPoint PhysicalToLogicalPoint(TWindowHandle, TIntPoint P) { return P; }

namespace {

// At least 1 by 1, so a clamp against it leaves a valid position even with empty screen settings.
TIntRect DesktopRect() {
    const TScreenSettings st = ScreenSettings();
    return {0, 0, std::max(1, st.DesktopWidth), std::max(1, st.DesktopHeight)};
}

}  // namespace

// Null or an empty rectangle lifts the limit. The cursor does not jump now; the rectangle takes
// effect at the next injected move.
bool ClipCursor(const TIntRect* Rect) {
    TSystem& s = System();
    std::lock_guard<std::mutex> guard(s.Lock);
    if (Rect && !Rect->Empty()) s.CursorClip = *Rect;
    else s.CursorClip.reset();
    return true;
}

TIntRect GetClipCursor() {
    const TIntRect desk = DesktopRect();
    TSystem& s = System();
    std::lock_guard<std::mutex> guard(s.Lock);
    return s.CursorClip ? *s.CursorClip : desk;
}

TCursorHandle LoadSystemCursor(int32_t Id) { return SystemCursor(Id); }

// Copies the image, so the surface may go afterwards. Returns nullptr for missing bits, an empty
// size or a depth other than 32 bits. The caller gives the cursor back with DestroyCursor.
TCursorHandle CreateCursorFromSurface(const TPixelSurface& Image, int32_t HotX, int32_t HotY) {
    if (!Image.Bits || Image.Width <= 0 || Image.Height <= 0 || Image.BitCount != 32) return nullptr;
    auto* c = new TCursor;
    c->Hot = {HotX, HotY};
    c->Size = {Image.Width, Image.Height};
    c->Pixels.resize(size_t(Image.Width) * size_t(Image.Height));
    // Source rows lie Stride bytes apart and may be padded, while the copy is packed: a cursor 32
    // wide takes 128 bytes per row.
    for (int32_t y = 0; y < Image.Height; ++y)
        std::memcpy(&c->Pixels[size_t(y) * size_t(Image.Width)], Image.Bits + y * Image.Stride,
                    size_t(Image.Width) * 4);
    std::lock_guard<std::mutex> guard(Handles().Lock);
    Handles().Cursors.insert(c);
    return c;
}

// Erasing the handle comes first and settles which caller owns the deletion, so a second call
// returns false. Then references are cleared, and the memory goes last. The two locks are taken
// one after the other, not nested, which keeps to their order.
bool DestroyCursor(TCursorHandle Cursor) {
    if (!Cursor || IsSystemCursor(Cursor)) return false;
    {
        std::lock_guard<std::mutex> guard(Handles().Lock);
        if (!Handles().Cursors.erase(Cursor)) return false;
    }
    {
        // Nothing may keep showing a cursor that is gone.
        TSystem& s = System();
        std::lock_guard<std::mutex> guard(s.Lock);
        if (s.Current == Cursor) s.Current = SystemCursor(IdcArrow);
        for (auto& [h, w] : s.Windows)
            if (w->Cursor == Cursor) w->Cursor = nullptr;
    }
    delete Cursor;
    return true;
}

// Gives 0 for null, for a destroyed handle and for a cursor made from a surface.
int32_t CursorSystemId(TCursorHandle Cursor) {
    const TCursor* c = LiveCursor(Cursor);
    return c ? c->SystemId : 0;
}

TIntPoint CursorHotSpot(TCursorHandle Cursor) {
    const TCursor* c = LiveCursor(Cursor);
    return c ? c->Hot : TIntPoint{};
}

TIntPoint CursorSize(TCursorHandle Cursor) {
    const TCursor* c = LiveCursor(Cursor);
    return c ? c->Size : TIntPoint{};
}

TCursorHandle SetCursor(TCursorHandle Cursor) {
    TSystem& s = System();
    std::lock_guard<std::mutex> guard(s.Lock);
    return std::exchange(s.Current, Cursor);
}

TCursorHandle GetCursor() {
    TSystem& s = System();
    std::lock_guard<std::mutex> guard(s.Lock);
    return s.Current;
}

// A counter and not a switch: two hides from 0 give -2 and need two shows to get back. Returns the
// new count.
int32_t ShowCursor(bool Show) {
    TSystem& s = System();
    std::lock_guard<std::mutex> guard(s.Lock);
    return s.ShowCount += Show ? 1 : -1;
}

// ---- window from point

TWindowHandle WindowFromPoint(int32_t X, int32_t Y) { return HitWindow({X, Y}, nullptr); }

// Takes P in the parent's client coordinates and looks one level down. Unlike HitWindow it sends
// no hit test, ignores window regions and returns disabled children too. A point inside without a
// child gives Parent, a point outside gives 0.
TWindowHandle ChildWindowFromPoint(TWindowHandle Parent, TIntPoint P) {
    TSystem& s = System();
    std::lock_guard<std::mutex> guard(s.Lock);
    const TWin* w = FindTree(s, Parent);
    if (!w) return 0;
    if (P.X < 0 || P.Y < 0 || P.X >= w->Client.Right - w->Client.Left || P.Y >= w->Client.Bottom - w->Client.Top)
        return 0;
    for (TWindowHandle c : w->Children) {
        const TWin* cw = Find(s, c);
        if (!cw || !(cw->Style & WsVisible)) continue;
        const TIntRect& r = cw->Rect;
        if (P.X >= r.Left && P.X < r.Right && P.Y >= r.Top && P.Y < r.Bottom) return c;
    }
    return Parent;
}

bool TrackMouseLeave(TWindowHandle Window) {
    bool now = false;
    {
        TSystem& s = System();
        std::lock_guard<std::mutex> guard(s.Lock);
        TWin* w = FindTree(s, Window);
        if (!w) return false;
        // If the last mouse event did not go to this window, the pointer counts as gone and the
        // notice is posted at once. Otherwise the flag waits for DeliverMouse to clear it.
        now = s.UnderPointer != Window;
        w->TrackLeave = !now;
    }
    if (now) PostMessage(Window, MsgMouseLeave, 0, 0);
    return true;
}

// ---- keys

int16_t GetKeyState(uint16_t VirtualKey) {
    TSystem& s = System();
    std::lock_guard<std::mutex> guard(s.Lock);
    const uint8_t k = s.SyncKeys[VirtualKey & 0xFF];
    return int16_t(((k & 0x80) ? 0x8000 : 0) | (k & 1));
}

// The same layout read from the injected state, which changes before the matching message is
// delivered.
int16_t GetAsyncKeyState(uint16_t VirtualKey) {
    TSystem& s = System();
    std::lock_guard<std::mutex> guard(s.Lock);
    const uint8_t k = s.AsyncKeys[VirtualKey & 0xFF];
    return int16_t(((k & 0x80) ? 0x8000 : 0) | (k & 1));
}

// ---- focus and activation

namespace {

// Makes the top level window of Window active, or none for 0, and returns the former one. State
// and order change in one locked step; the messages follow unlocked, first to the window that
// loses, then to the one that gains.
TWindowHandle Activate(TWindowHandle Window, bool Click) {
    TSystem& s = System();
    TWindowHandle old = 0, lostFocus = 0;
    {
        std::lock_guard<std::mutex> guard(s.Lock);
        TWin* w = Window ? TopLevelOf(s, FindTree(s, Window)) : nullptr;
        if (Window && (!w || !OwnThread(*w) || w->Destroying)) return 0;
        Window = w ? w->Handle : 0;
        old = s.Active;
        // Already active: no messages and no change of order.
        if (old == Window) return old;
        if (old && !FindTree(s, old)) old = 0;
        s.Active = Window;
        s.Foreground = Window;
        // Focus inside the window being left is taken away in the same step, so no handler sees an
        // active window with the focus still in another.
        if (s.Focus && old && InSubtree(s, old, s.Focus)) lostFocus = std::exchange(s.Focus, 0);
        if (w) {
            // The activated window comes to the top of its band.
            std::erase(s.TopLevels, Window);
            const bool topMost = (w->ExStyle & WsExTopMost) != 0;
            // A topmost window goes to the very front, another one in front of the first that is
            // not topmost. With T1 and T2 topmost, activating B in T1, T2, A, B gives T1, T2, B,
            // A.
            auto at = topMost ? s.TopLevels.begin()
                              : std::find_if(s.TopLevels.begin(), s.TopLevels.end(), [&s](TWindowHandle h) {
                                    const TWin* o = Find(s, h);
                                    return !o || !(o->ExStyle & WsExTopMost);
                                });
            s.TopLevels.insert(at, Window);
        }
    }
    if (lostFocus) SendMessage(lostFocus, MsgKillFocus, 0, 0);
    if (old) {
        SendMessage(old, MsgNcActivate, 0, intptr_t(Window));
        SendMessage(old, MsgActivate, WaInactive, intptr_t(Window));
        // All windows count as one application, so MsgActivateApp goes out when the last active
        // window gives way to none, and below when the first one follows none.
        if (!Window) SendMessage(old, MsgActivateApp, 0, 0);
    }
    if (Window) {
        if (!old) SendMessage(Window, MsgActivateApp, 1, 0);
        SendMessage(Window, MsgNcActivate, 1, intptr_t(old));
        SendMessage(Window, MsgActivate, Click ? WaClickActive : WaActive, intptr_t(old));
    }
    return old;
}

}  // namespace

// Moves the keyboard focus and returns the former owner. Hidden, disabled, dying and
// foreign-thread windows are refused with 0. A Window of 0 takes the focus away without touching
// activation.
TWindowHandle SetFocus(TWindowHandle Window) {
    TSystem& s = System();
    TWindowHandle top = 0;
    bool activate = false;
    {
        std::lock_guard<std::mutex> guard(s.Lock);
        if (Window) {
            TWin* w = FindTree(s, Window);
            if (!w || !OwnThread(*w) || w->Destroying || !VisibleL(s, *w) || !EnabledL(s, *w)) return 0;
            if (s.Focus == Window) return Window;
            TWin* t = TopLevelOf(s, w);
            top = t ? t->Handle : 0;
            activate = s.Active != top;
        }
    }
    // Comes before the focus changes, because Activate takes the focus from the window being left
    // and runs handlers of its own.
    if (activate) Activate(top, false);
    TWindowHandle old = 0;
    {
        std::lock_guard<std::mutex> guard(s.Lock);
        // Handlers that ran during activation may have destroyed the window.
        if (Window && !FindTree(s, Window)) return 0;
        old = std::exchange(s.Focus, Window);
        if (old && !FindTree(s, old)) old = 0;
    }
    // A handler may have set the focus to this window during activation; then both messages were
    // already sent.
    if (old == Window) return old;
    if (old) SendMessage(old, MsgKillFocus, Window, 0);
    if (Window) SendMessage(Window, MsgSetFocus, old, 0);
    return old;
}

TWindowHandle GetFocus() {
    TSystem& s = System();
    std::lock_guard<std::mutex> guard(s.Lock);
    return s.Focus;
}

TWindowHandle SetActiveWindow(TWindowHandle Window) { return Activate(Window, false); }

TWindowHandle GetActiveWindow() {
    TSystem& s = System();
    std::lock_guard<std::mutex> guard(s.Lock);
    return s.Active;
}

bool SetForegroundWindow(TWindowHandle Window) {
    return Window && IsWindow(Window) && (Activate(Window, false), GetActiveWindow() != 0);
}

TWindowHandle GetForegroundWindow() {
    TSystem& s = System();
    std::lock_guard<std::mutex> guard(s.Lock);
    return s.Foreground;
}

// ---- hooks

THookHandle SetWindowsHook(THookKind Kind, THook Hook) {
    if (!Hook.Code) return 0;
    TSystem& s = System();
    std::lock_guard<std::mutex> guard(s.Lock);
    auto e = std::make_shared<THookEntry>();
    e->Handle = s.NextHook++;
    e->Kind = Kind;
    e->Hook = Hook;
    e->Thread = std::this_thread::get_id();
    s.Hooks.push_back(e);
    return e->Handle;
}

bool UnhookWindowsHook(THookHandle Hook) {
    TSystem& s = System();
    std::lock_guard<std::mutex> guard(s.Lock);
    for (auto it = s.Hooks.begin(); it != s.Hooks.end(); ++it) {
        if ((*it)->Handle != Hook) continue;
        (*it)->Removed = true;  // a call in progress holds its own reference
        s.Hooks.erase(it);
        return true;
    }
    return false;
}

// ---- dropped files

bool DragAcceptFiles(TWindowHandle Window, bool Accept) {
    // The style set here is what InjectDropFiles looks for, starting at the window under the point
    // and going up through its parents.
    return WithWindow(Window, false, [&](TWin& w) {
        if (Accept) w.ExStyle |= WsExAcceptFiles;
        else w.ExStyle &= ~WsExAcceptFiles;
        return true;
    });
}

namespace {

// Looks the address up before anyone reads through it, so a finished handle gives nullptr.
TDropRecord* LiveDrop(TDropHandle Drop) {
    std::lock_guard<std::mutex> guard(Handles().Lock);
    return Handles().Drops.count(Drop) ? Drop : nullptr;
}

}  // namespace

// Index 0xFFFFFFFF asks for the number of files and a null Buffer for the length of one name. That
// length leaves out the terminator, so a buffer needs one byte more.
uint32_t DragQueryFile(TDropHandle Drop, uint32_t Index, char* Buffer, uint32_t Size) {
    const TDropRecord* d = LiveDrop(Drop);
    if (!d) return 0;
    if (Index == 0xFFFFFFFF) return uint32_t(d->Files.size());
    if (Index >= d->Files.size()) return 0;
    const std::string& f = d->Files[Index];
    if (!Buffer) return uint32_t(f.size());
    if (Size == 0) return 0;
    // Room for the terminator is kept back: a name of 8 bytes with a Size of 5 copies 4 bytes,
    // ends them with 0 and returns 4.
    const uint32_t n = std::min<uint32_t>(uint32_t(f.size()), Size - 1);
    std::memcpy(Buffer, f.data(), n);
    Buffer[n] = 0;
    return n;
}

// Point is filled in for each live drop. The result tells whether it lies in the client area, so
// false does not mean that Point was left alone.
bool DragQueryPoint(TDropHandle Drop, TIntPoint& Point) {
    const TDropRecord* d = LiveDrop(Drop);
    if (!d) return false;
    Point = d->Point;
    return d->InClient;
}

void DragFinish(TDropHandle Drop) {
    {
        std::lock_guard<std::mutex> guard(Handles().Lock);
        // Whoever erases the handle deletes the record, so a second call does nothing.
        if (!Handles().Drops.erase(Drop)) return;
    }
    delete Drop;
}

// Counts touch records as well as drops, so it returns to 0 when both kinds have been given back.
int LiveDropCount() {
    std::lock_guard<std::mutex> guard(Handles().Lock);
    return int(Handles().Drops.size() + Handles().Touches.size());
}

// ---- touch

bool RegisterTouchWindow(TWindowHandle Window, uint32_t Flags) {
    return WithWindow(Window, false, [&](TWin& w) {
        w.TouchRegistered = true;
        w.TouchFlags = Flags;
        return true;
    });
}

bool UnregisterTouchWindow(TWindowHandle Window) {
    TSystem& s = System();
    std::lock_guard<std::mutex> guard(s.Lock);
    TWin* w = FindTree(s, Window);
    if (!w || !w->TouchRegistered) return false;
    w->TouchRegistered = false;
    w->TouchFlags = 0;
    return true;
}

bool IsTouchWindow(TWindowHandle Window, uint32_t* Flags) {
    TSystem& s = System();
    std::lock_guard<std::mutex> guard(s.Lock);
    const TWin* w = FindTree(s, Window);
    if (Flags) *Flags = w ? w->TouchFlags : 0;
    return w && w->TouchRegistered;
}

bool GetTouchInputInfo(TTouchInputHandle Touch, uint32_t Count, TTouchInput* Inputs) {
    // Held through the copy, so CloseTouchInputHandle on another thread cannot free the record
    // midway.
    std::lock_guard<std::mutex> guard(Handles().Lock);
    if (!Handles().Touches.count(Touch) || !Inputs) return false;
    // A Count above the number of contacts leaves the remaining entries as they were, and the call
    // still succeeds.
    const size_t n = std::min<size_t>(Count, Touch->Inputs.size());
    std::copy_n(Touch->Inputs.begin(), n, Inputs);
    return true;
}

bool CloseTouchInputHandle(TTouchInputHandle Touch) {
    {
        std::lock_guard<std::mutex> guard(Handles().Lock);
        if (!Handles().Touches.erase(Touch)) return false;
    }
    delete Touch;
    return true;
}

// ---- injection

namespace headless {

void InjectMouseMove(int32_t X, int32_t Y) {
    const TIntRect desk = DesktopRect();
    TRawInput ev;
    {
        TSystem& s = System();
        std::lock_guard<std::mutex> guard(s.Lock);
        // The clip rectangle replaces the desktop bounds. Right and bottom are exclusive, so with
        // a clip from 0 to 100 an X of 150 becomes 99.
        const TIntRect c = s.CursorClip ? *s.CursorClip : desk;
        s.Cursor = {std::clamp(X, c.Left, std::max(c.Left, c.Right - 1)),
                    std::clamp(Y, c.Top, std::max(c.Top, c.Bottom - 1))};
        ev.Pos = s.Cursor;
        ev.Keys = KeyFlagsL(s);
    }
    ev.Kind = TRawInput::Move;
    PushRaw(ev);
}

void InjectMouseButton(TMouseButton Button, bool Down) {
    TRawInput ev;
    ev.Kind = TRawInput::Press;
    ev.Button = int(Button);
    ev.Down = Down;
    {
        TSystem& s = System();
        std::lock_guard<std::mutex> guard(s.Lock);
        const TScreenSettings st = ScreenSettings();
        int b = ev.Button;
        // Swapping exchanges 0 and 1; the middle and X buttons stay. It happens before the key
        // state is set, so state and message name the same button.
        if (st.SwapButtons && b < 2) b = 1 - b;
        ev.Button = b;
        SetKey(s.AsyncKeys, ButtonKeys[b], Down);
        ev.Pos = s.Cursor;
        ev.Keys = KeyFlagsL(s);
    }
    PushRaw(ev);
}

// Queues the presses and releases and nothing more. Whether the second press becomes a double
// click is decided at delivery, by class style, time and distance.
void InjectClick(int32_t X, int32_t Y, TMouseButton Button, bool DoubleClick) {
    InjectMouseMove(X, Y);
    for (int i = 0; i < (DoubleClick ? 2 : 1); ++i) {
        InjectMouseButton(Button, true);
        InjectMouseButton(Button, false);
    }
}

void InjectWheel(int32_t Notches, bool Horizontal) {
    // Limited before std::abs, which has no valid result for the lowest int32_t. Each notch
    // becomes an event of its own, and 0 gives none.
    const int32_t n = std::clamp(Notches, -1000, 1000);
    for (int32_t i = 0; i < std::abs(n); ++i) {
        TRawInput ev;
        ev.Kind = Horizontal ? TRawInput::HWheel : TRawInput::Wheel;
        ev.Delta = n > 0 ? WheelDelta : -WheelDelta;
        {
            TSystem& s = System();
            std::lock_guard<std::mutex> guard(s.Lock);
            ev.Pos = s.Cursor;
            ev.Keys = KeyFlagsL(s);
        }
        PushRaw(ev);
    }
}

void InjectKey(uint16_t VirtualKey, bool Down) {
    TRawInput ev;
    ev.Kind = TRawInput::Key;
    ev.VirtualKey = uint16_t(VirtualKey & 0xFF);
    ev.Down = Down;
    {
        TSystem& s = System();
        std::lock_guard<std::mutex> guard(s.Lock);
        // Read before SetKey, which would otherwise make a first press look like a repeat. AltHeld
        // is read after it, so pressing Alt counts as held and releasing it does not.
        ev.Repeat = Down && (s.AsyncKeys[ev.VirtualKey] & 0x80);
        SetKey(s.AsyncKeys, ev.VirtualKey, Down);
        ev.AltHeld = (s.AsyncKeys[VkMenu] & 0x80) != 0;
        ev.Pos = s.Cursor;
    }
    PushRaw(ev);
}

void InjectKeyPress(uint16_t VirtualKey) {
    InjectKey(VirtualKey, true);
    InjectKey(VirtualKey, false);
}

// Posts directly to the window's queue and not through the raw list, so a drop can arrive ahead of
// mouse input that is still waiting there. Returns false when no window from the point upwards
// accepts files.
bool InjectDropFiles(int32_t X, int32_t Y, const std::vector<std::string>& Files) {
    TWindowHandle target = HitWindow({X, Y}, nullptr);
    std::shared_ptr<TQueue> q;
    auto drop = std::make_unique<TDropRecord>();
    drop->Files = Files;
    {
        TSystem& s = System();
        std::lock_guard<std::mutex> guard(s.Lock);
        TWin* w = FindTree(s, target);
        while (w && !(w->ExStyle & WsExAcceptFiles)) w = w->Parent ? FindTree(s, w->Parent) : nullptr;
        if (!w || w->Destroying) return false;
        target = w->Handle;
        // The point is made relative to the client area of the accepting window, which may be a
        // parent of the window that was hit.
        const TIntPoint o = ClientOriginOnScreen(s, *w);
        drop->Point = {X - o.X, Y - o.Y};
        drop->InClient = drop->Point.X >= 0 && drop->Point.Y >= 0 && drop->Point.X < w->Client.Right - w->Client.Left &&
                         drop->Point.Y < w->Client.Bottom - w->Client.Top;
        q = w->Queue;
    }
    // Up to here an early return frees the record by itself. From now on the handle set owns it,
    // and it is entered there before the message is queued.
    TDropRecord* d = drop.release();
    {
        std::lock_guard<std::mutex> guard(Handles().Lock);
        Handles().Drops.insert(d);
    }
    TQueued m;
    m.M = TMessage{target, MsgDropFiles, uintptr_t(d), 0};
    m.Time = NowMs();
    m.Pos = {X, Y};
    Append(*q, m);
    return true;
}

// Gives an empty picture for null, destroyed and system cursors, which have no pixels. The hot
// spot comes back as the offset. The copy is made under the lock, so the cursor cannot go
// meanwhile.
TScreenPicture ReadCursorImage(TCursorHandle Cursor) {
    TScreenPicture pic;
    std::lock_guard<std::mutex> guard(Handles().Lock);
    if (!Cursor || !Handles().Cursors.count(Cursor)) return pic;
    pic.Width = Cursor->Size.X, pic.Height = Cursor->Size.Y;
    pic.OffsetX = Cursor->Hot.X, pic.OffsetY = Cursor->Hot.Y;
    pic.Pixels = Cursor->Pixels;
    return pic;
}

void InjectTouch(const std::vector<TTouchPoint>& Frame) {
    if (Frame.empty()) return;
    TRawInput ev;
    ev.Kind = TRawInput::Touch;
    const uint32_t now = uint32_t(NowMs());
    for (const TTouchPoint& p : Frame) {
        TTouchInput in;
        // Scaled to hundredths of a pixel, which DeliverTouch divides out again.
        in.X = p.X * 100, in.Y = p.Y * 100;
        in.Id = p.Id;
        in.Flags = p.Action == TTouchAction::Down   ? TouchEventDown | TouchEventInRange
                   : p.Action == TTouchAction::Move ? TouchEventMove | TouchEventInRange
                                                    : TouchEventUp;
        in.Time = now;
        // A negative width or height means the contact size is not given, and then the mask stays
        // unset.
        if (p.ContactWidth >= 0 && p.ContactHeight >= 0) {
            in.Mask |= TouchMaskContact;
            in.CX = uint32_t(p.ContactWidth) * 100, in.CY = uint32_t(p.ContactHeight) * 100;
        }
        ev.Touches.push_back(in);
    }
    {
        TSystem& s = System();
        std::lock_guard<std::mutex> guard(s.Lock);
        // The event's own position is that of the cursor; the contacts carry theirs separately.
        ev.Pos = s.Cursor;
    }
    PushRaw(std::move(ev));
}

// Destroys the windows first, while the input state still works for the messages this sends, then
// clears the state, and destroys the made cursors last.
void ResetWindowSystem() {
    TSystem& s = System();
    std::vector<TWindowHandle> tops;
    {
        std::lock_guard<std::mutex> guard(s.Lock);
        // A copy, since destroying windows changes the list and must run without the lock.
        tops = s.TopLevels;
    }
    for (TWindowHandle t : tops) DestroyWindow(t);
    std::vector<TCursor*> cursors;
    {
        std::lock_guard<std::mutex> guard(s.Lock);
        s.Capture = s.Focus = s.Active = s.Foreground = s.UnderPointer = 0;
        s.Cursor = {};
        s.CursorClip.reset();
        s.Current = SystemCursor(IdcArrow);
        s.ShowCount = 0;
        std::memset(s.AsyncKeys, 0, sizeof s.AsyncKeys);
        std::memset(s.SyncKeys, 0, sizeof s.SyncKeys);
        s.LastPressWindow = 0, s.LastPressMsg = 0, s.LastPressTime = 0, s.LastPressPos = {}, s.LastWasDouble = false;
        s.Raw.clear();
        s.Track.reset();
        s.Contacts.clear();
        s.HasPrimary = false;
        for (auto& [h, w] : s.Windows) w->Cursor = nullptr;
    }
    {
        std::lock_guard<std::mutex> guard(Handles().Lock);
        // Copied for the same reason: DestroyCursor takes this lock itself and erases from the
        // set.
        cursors.assign(Handles().Cursors.begin(), Handles().Cursors.end());
    }
    for (TCursor* c : cursors) DestroyCursor(c);
}

}  // namespace headless

}  // namespace platform
