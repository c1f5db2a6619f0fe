// Headless windows: the tree, creation and destruction, positions and the position messages,
// showing, styles and attributes, and the default window procedure.
#include "platform/Windows.h"

#include <algorithm>
#include <cstring>

#include "platform/Screen.h"
#include "platform/headless/WindowSystem.h"

namespace platform {

using namespace ws;

namespace ws {

// Rect is relative to the parent's client area, so each step up adds the ancestor's window
// position and its client offset. A child at 10,10 in a top-level window at 100,50 whose client
// area starts at 8,30 comes out at 118,90.
TIntRect ScreenRectOf(TSystem& S, const TWin& W) {
    TIntRect r = W.Rect;
    for (const TWin* p = W.Parent ? Find(S, W.Parent) : nullptr; p; p = p->Parent ? Find(S, p->Parent) : nullptr) {
        const int32_t dx = p->Rect.Left + p->Client.Left, dy = p->Rect.Top + p->Client.Top;
        r.Left += dx, r.Right += dx, r.Top += dy, r.Bottom += dy;
    }
    return r;
}

TIntPoint ClientOriginOnScreen(TSystem& S, const TWin& W) {
    const TIntRect r = ScreenRectOf(S, W);
    return {r.Left + W.Client.Left, r.Top + W.Client.Top};
}

// Accepts null and passes it through, which CreateWindow and GetTopLevel rely on. It follows
// Parent links and never Owner links, so an owned dialog is its own top-level window.
TWin* TopLevelOf(TSystem& S, TWin* W) {
    while (W && W->Parent) W = Find(S, W->Parent);
    return W;
}

// One hidden ancestor is enough to hide the window, even when its own WsVisible bit is set.
bool VisibleL(TSystem& S, const TWin& W) {
    for (const TWin* p = &W; p; p = p->Parent ? Find(S, p->Parent) : nullptr)
        if (!(p->Style & WsVisible)) return false;
    return true;
}

bool OnScreenL(TSystem& S, const TWin& W) {
    if (!VisibleL(S, W)) return false;
    // The cast serves only the signature of TopLevelOf; nothing is written through the pointer.
    const TWin* top = TopLevelOf(S, const_cast<TWin*>(&W));
    return top && !top->Minimized;
}

bool EnabledL(TSystem& S, const TWin& W) {
    for (const TWin* p = &W; p; p = p->Parent ? Find(S, p->Parent) : nullptr)
        if (p->Style & WsDisabled) return false;
    return true;
}

// A window counts as part of its own subtree. Callers that want strict descendants, such as
// IsChild, rule out equality themselves.
bool InSubtree(TSystem& S, TWindowHandle Root, TWindowHandle W) {
    for (const TWin* p = Find(S, W); p; p = p->Parent ? Find(S, p->Parent) : nullptr)
        if (p->Handle == Root) return true;
    return false;
}

}  // namespace ws

namespace {

bool OwnThread(const TWin& W) { return W.Thread == std::this_thread::get_id(); }

TIntRect Offset(TIntRect R, int32_t DX, int32_t DY) { return {R.Left + DX, R.Top + DY, R.Right + DX, R.Bottom + DY}; }

// Bounds position and extent, so a negative width or height gives an empty rectangle and never an
// inverted one.
TIntRect MakeRect(int32_t X, int32_t Y, int32_t W, int32_t H) {
    X = std::clamp(X, -MaxWindowCoordinate, MaxWindowCoordinate);
    Y = std::clamp(Y, -MaxWindowCoordinate, MaxWindowCoordinate);
    W = std::clamp(W, 0, MaxWindowExtent);
    H = std::clamp(H, 0, MaxWindowExtent);
    return {X, Y, X + W, Y + H};
}

// Reads the record in S.Windows, so a window must be in the map with its final WsExTopMost bit
// before it is placed. A handle without a record counts as not topmost.
bool IsTopMost(const TSystem& S, TWindowHandle H) {
    const auto it = S.Windows.find(H);
    return it != S.Windows.end() && (it->second->ExStyle & WsExTopMost);
}

// Puts a top-level window at the top of its band, or right below After.
void PlaceTopLevelL(TSystem& S, TWindowHandle H, TWindowHandle After) {
    // Taken out first, so the iterators found below stay valid and a window already listed does
    // not appear twice.
    std::erase(S.TopLevels, H);
    const bool topMost = IsTopMost(S, H);
    auto at = S.TopLevels.begin();
    // After counts only when it lies in the same band. Otherwise the window goes to the top of its
    // own band, so the topmost windows stay together at the front of the list.
    if (After && After != InsertTop && IsTopMost(S, After) == topMost) {
        const auto a = std::find(S.TopLevels.begin(), S.TopLevels.end(), After);
        if (a != S.TopLevels.end()) {
            S.TopLevels.insert(a + 1, H);
            return;
        }
    }
    if (After == InsertBottom) {
        // The bottom of the topmost band is just before the first ordinary window; the bottom of
        // the ordinary band is the end of the list.
        at = topMost ? std::find_if(S.TopLevels.begin(), S.TopLevels.end(),
                                    [&S](TWindowHandle h) { return !IsTopMost(S, h); })
                     : S.TopLevels.end();
    } else if (!topMost) {
        // The top of the ordinary band lies below all topmost windows. With 1 and 2 topmost and 3
        // and 4 ordinary, an ordinary 5 gives 1, 2, 5, 3, 4.
        at = std::find_if(S.TopLevels.begin(), S.TopLevels.end(), [&S](TWindowHandle h) { return !IsTopMost(S, h); });
    }
    S.TopLevels.insert(at, H);
}

// Children are listed top first, so right below After means one place later. An After that is not
// a sibling, or is H itself, puts the window on top, because H is erased before the search.
void PlaceChildL(TWin& Parent, TWindowHandle H, TWindowHandle After) {
    auto& c = Parent.Children;
    std::erase(c, H);
    if (After == InsertBottom) c.push_back(H);
    else if (After != InsertTop && After != InsertTopMost && After != InsertNoTopMost &&
             std::find(c.begin(), c.end(), After) != c.end())
        c.insert(std::find(c.begin(), c.end(), After) + 1, H);
    else c.insert(c.begin(), H);
}

// Uses W.Parent to choose the list, so it has to run before Parent is changed.
void UnlinkL(TSystem& S, TWin& W) {
    if (TWin* p = W.Parent ? Find(S, W.Parent) : nullptr) std::erase(p->Children, W.Handle);
    else std::erase(S.TopLevels, W.Handle);
}

// The region in W's parent's client coordinates that W covers (with its window region).
TRegion CoveredInParentL(const TWin& W) {
    TRegion r(W.Rect);
    if (W.WindowRegion) {
        TRegion wr = *W.WindowRegion;
        // The window region is kept in window coordinates and is shifted by the window's position
        // before the two are intersected. A region starting at 5,5 in a window at 20,30 starts at
        // 25,35.
        wr.Offset(W.Rect.Left, W.Rect.Top);
        r.Combine(r, wr, TRegion::rgnAnd);
    }
    return r;
}

// The parent's area W covered goes to be repainted (W hidden, moved or gone).
void ExposeParentL(TSystem& S, const TWin& W, const TRegion& Area) {
    if (Area.Empty()) return;
    // A top-level window has no parent here to repaint, so nothing happens for it.
    if (TWin* p = W.Parent ? Find(S, W.Parent) : nullptr) {
        TRegion a = Area;
        a.Offset(-p->Client.Left, -p->Client.Top);
        InvalidateL(S, *p, a, RdwInvalidate | RdwErase | RdwAllChildren);
    }
}

bool SiblingAboveOverlapsL(TSystem& S, const TWin& W, const TIntRect& R) {
    const TWin* p = W.Parent ? Find(S, W.Parent) : nullptr;
    if (!p) return false;
    // The list runs from the top down, so reaching W ends the search: what follows lies below it.
    for (TWindowHandle c : p->Children) {
        if (c == W.Handle) break;
        const TWin* cw = Find(S, c);
        // R is in the parent's client coordinates, like Rect. The comparisons are strict, so
        // siblings that merely share an edge, such as 0..10 and 10..20, do not overlap.
        if (cw && (cw->Style & WsVisible) && cw->Rect.Left < R.Right && R.Left < cw->Rect.Right &&
            cw->Rect.Top < R.Bottom && R.Top < cw->Rect.Bottom)
            return true;
    }
    return false;
}

// Moves the surface pixels of Area (screen) by DX, DY within Top's surface.
void MovePixelsL(TWin& Top, const TIntRect& Area, int32_t DX, int32_t DY) {
    if ((!DX && !DY) || !Top.Surface) return;
    const TPixelSurface surf = SectionSurface(Top.Surface);
    // The screen position of the surface's first pixel, which turns Area into surface coordinates.
    const int32_t ox = Top.Rect.Left + Top.SurfaceRect.Left, oy = Top.Rect.Top + Top.SurfaceRect.Top;
    const TIntRect src{std::max(Area.Left - ox, 0), std::max(Area.Top - oy, 0), std::min(Area.Right - ox, surf.Width),
                       std::min(Area.Bottom - oy, surf.Height)};
    if (src.Empty()) return;
    const int32_t w = src.Right - src.Left;
    // The pixels go through a copy because source and target usually overlap, and a direct row by
    // row move could read rows it had already overwritten.
    std::vector<uint32_t> copy(size_t(w) * size_t(src.Bottom - src.Top));
    for (int32_t y = src.Top; y < src.Bottom; ++y)
        std::memcpy(&copy[size_t(y - src.Top) * size_t(w)], surf.Bits + y * surf.Stride + 4 * int64_t(src.Left),
                    size_t(w) * 4);
    for (int32_t y = src.Top; y < src.Bottom; ++y) {
        const int32_t ty = y + DY;
        // The target is cut to the surface on both sides, and rows or columns that fall outside
        // are dropped.
        const int32_t x0 = std::max(src.Left + DX, 0), x1 = std::min(src.Right + DX, surf.Width);
        if (ty < 0 || ty >= surf.Height || x0 >= x1) continue;
        // The index skips the source columns cut off on the left. With src.Left 5 and DX -8, x0 is
        // 0 and the row is read from column 0 + 8 - 5 = 3 of the copy.
        std::memcpy(surf.Bits + ty * surf.Stride + 4 * int64_t(x0),
                    &copy[size_t(y - src.Top) * size_t(w) + size_t(x0 - DX - src.Left)], size_t(x1 - x0) * 4);
    }
}

// Marks the whole subtree at once, so DestroyWindow on a descendant returns false from now on and
// SetParent refuses it. Owned windows are not marked here.
void MarkDestroyingL(TSystem& S, TWin& W) {
    W.Destroying = true;
    for (TWindowHandle c : W.Children)
        if (TWin* cw = Find(S, c)) MarkDestroyingL(S, *cw);
}

// Takes the window out of everything: the tree, its contexts, its surface, the input state and
// its queue. Returns the removed queued messages so the caller can finish them unlocked.
std::deque<TQueued> RemoveL(TSystem& S, TWindowHandle H) {
    std::deque<TQueued> gone;
    TWin* w = Find(S, H);
    if (!w) return gone;
    // Iterates over a copy, because each recursive call unlinks its window from w->Children.
    for (TWindowHandle c : std::vector<TWindowHandle>(w->Children)) {
        std::deque<TQueued> more = RemoveL(S, c);
        gone.insert(gone.end(), more.begin(), more.end());
    }
    UnlinkL(S, *w);
    DetachContextsL(*w);
    FreeSurfaceL(*w);
    ForgetInputOfL(S, H);
    {
        // The queue's lock is taken while the system lock is held. Code that needs both must keep
        // this order, or two threads can deadlock.
        std::lock_guard<std::mutex> guard(w->Queue->Lock);
        auto& q = w->Queue->Messages;
        for (auto it = q.begin(); it != q.end();) {
            if (it->M.Window == H) {
                gone.push_back(*it);
                it = q.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Windows that outlive their owner must not keep a handle to a record that is gone.
    for (auto& [h, other] : S.Windows)
        if (other->Owner == H) other->Owner = 0;
    // Frees the record, so w dangles from here on.
    S.Windows.erase(H);
    return gone;
}

// Sends MsgDestroy from the parent down and MsgNcDestroy from the children up: a procedure still
// has its children at the first message and has seen them go at the second. The record stays until
// both have been handled.
void DestroyTree(TWindowHandle H) {
    SendMessage(H, MsgDestroy, 0, 0);
    std::vector<TWindowHandle> children;
    {
        TSystem& s = System();
        std::lock_guard<std::mutex> guard(s.Lock);
        if (const TWin* w = Find(s, H)) children = w->Children;
    }
    for (TWindowHandle c : children) {
        bool still = false;
        {
            TSystem& s = System();
            std::lock_guard<std::mutex> guard(s.Lock);
            const TWin* cw = Find(s, c);
            // An earlier procedure may have destroyed this child or moved it to another parent, in
            // which case it is no longer this tree's to take down.
            still = cw && cw->Parent == H;
        }
        if (still) DestroyTree(c);
    }
    SendMessage(H, MsgNcDestroy, 0, 0);
    std::deque<TQueued> gone;
    {
        TSystem& s = System();
        std::lock_guard<std::mutex> guard(s.Lock);
        gone = RemoveL(s, H);
    }
    // Done after the lock is released, as RemoveL hands the messages back for that purpose.
    FreeDropsOf(gone);
}

// Asks the procedure for the client rectangle of the window rectangle R (parent coordinates).
void CalcClient(TWindowHandle H, const TIntRect& R) {
    // The procedure edits this rectangle in place. One that leaves it alone gets a client area as
    // large as the window.
    TIntRect c = R;
    SendMessage(H, MsgNcCalcSize, 1, intptr_t(&c));
    TSystem& s = System();
    std::lock_guard<std::mutex> guard(s.Lock);
    // Looked up afresh, since the procedure may have destroyed the window while answering.
    TWin* w = FindTree(s, H);
    if (!w) return;
    // Keeps the answer inside the window and never inverted. For a window from 100 to 300, an
    // answer of 90 to 280 becomes 100 to 280 and is stored as 0 to 180.
    c.Left = std::clamp(c.Left, R.Left, R.Right), c.Right = std::clamp(c.Right, c.Left, R.Right);
    c.Top = std::clamp(c.Top, R.Top, R.Bottom), c.Bottom = std::clamp(c.Bottom, c.Top, R.Bottom);
    w->Client = Offset(c, -R.Left, -R.Top);
}

// Width goes in the low 16 bits and height in the high 16: 300 by 200 gives 200 * 65536 + 300 =
// 13107500. Larger values lose their upper bits.
intptr_t PackSize(const TIntRect& R) {
    return intptr_t(uint32_t(uint16_t(R.Right - R.Left)) | uint32_t(uint16_t(R.Bottom - R.Top)) << 16);
}

}  // namespace

TWindowHandle CreateWindow(const TCreateParams& P) {
    if (!P.Proc) return 0;
    std::shared_ptr<TQueue> q = ThisQueue();
    TSystem& s = System();
    TWindowHandle h = 0;
    const bool child = (P.Style & WsChild) != 0;
    {
        std::lock_guard<std::mutex> guard(s.Lock);
        TWin* parent = P.Parent ? FindTree(s, P.Parent) : nullptr;
        // A child needs a living parent. Without WsChild, P.Parent merely leads to the owner, and
        // an unknown handle there gives a window with no owner.
        if (child && (!parent || parent->Destroying)) return 0;
        h = s.Next++;
        auto w = std::make_unique<TWin>();
        w->Handle = h;
        w->ClassName = P.ClassName;
        w->Text = P.Text;
        w->Proc = P.Proc;
        w->Thread = std::this_thread::get_id();
        w->Queue = std::move(q);
        // The show, minimise and maximise bits are held back and applied through ShowWindow at the
        // end, so the window changes state with the usual messages.
        w->Style = P.Style & ~(WsVisible | WsMinimize | WsMaximize);
        w->ExStyle = P.ExStyle;
        w->ClassStyle = P.ClassStyle;
        w->Rect = MakeRect(P.X, P.Y, P.Width, P.Height);
        w->Restored = w->Rect;
        // Stands in until CalcClient asks the procedure: the client area is the whole window.
        w->Client = Offset(w->Rect, -w->Rect.Left, -w->Rect.Top);
        if (child) {
            w->Parent = P.Parent;
            parent->Children.insert(parent->Children.begin(), h);
        } else {
            // The owner is the top-level window above the given one, so passing a child control
            // still makes its main window the owner.
            TWin* owner = TopLevelOf(s, parent);
            w->Owner = owner ? owner->Handle : 0;
        }
        s.Windows.emplace(h, std::move(w));
        // Must follow the emplace, because the placing reads the topmost bit from the stored
        // record.
        if (!child) PlaceTopLevelL(s, h, InsertTop);
    }
    TMinMaxInfo mm;
    mm.MaxSize = mm.MaxTrackSize = {MaxWindowExtent, MaxWindowExtent};
    if (!child) SendMessage(h, MsgGetMinMaxInfo, 0, intptr_t(&mm));
    // The procedure can refuse creation by answering 0 here or -1 to MsgCreate. It then still
    // receives the destroy messages, so its cleanup has to cope with a half-built window.
    bool ok = SendMessage(h, MsgNcCreate, 0, intptr_t(&P)) != 0;
    if (ok) {
        CalcClient(h, MakeRect(P.X, P.Y, P.Width, P.Height));
        ok = SendMessage(h, MsgCreate, 0, intptr_t(&P)) != -1;
    }
    if (!ok) {
        DestroyWindow(h);
        return 0;
    }
    TIntRect r, c;
    {
        std::lock_guard<std::mutex> guard(s.Lock);
        const TWin* w = FindTree(s, h);
        // The handlers above may already have destroyed the window.
        if (!w) return 0;
        r = w->Rect, c = w->Client;
    }
    // Creation does not go through SetWindowPos, so the first size and position are announced by
    // hand, with the client origin in the parent's client coordinates.
    SendMessage(h, MsgSize, SizeRestored, PackSize(c));
    SendMessage(h, MsgMove, 0, MakePointParam(r.Left + c.Left, r.Top + c.Top));
    // Children and no-activate windows are shown without taking activation.
    if (P.Style & WsVisible) ShowWindow(h, child || (P.ExStyle & WsExNoActivate) ? SwShowNA : SwShow);
    if (P.Style & WsMaximize) ShowWindow(h, SwShowMaximized);
    else if (P.Style & WsMinimize) ShowWindow(h, SwShowMinimized);
    // Showing the window runs its procedure again, so the handle is returned only if the window
    // survived.
    return IsWindow(h) ? h : 0;
}

bool DestroyWindow(TWindowHandle Window) {
    TSystem& s = System();
    std::vector<TWindowHandle> owned;
    bool visible = false;
    // Engaged means the window was already removed without messages, even when no queued messages
    // came back.
    std::optional<std::deque<TQueued>> silent;
    {
        std::lock_guard<std::mutex> guard(s.Lock);
        TWin* w = Find(s, Window);
        // Stops re-entry: a procedure that calls DestroyWindow again while handling its own
        // destruction gets false.
        if (!w || w->Destroying) return false;
        MarkDestroyingL(s, *w);
        if (w->MessageOnly || !OwnThread(*w)) {
            // Message-only windows get no messages; a window of another thread is taken down
            // silently (its procedure may not run here).
            silent = RemoveL(s, Window);
        } else {
            visible = (w->Style & WsVisible) != 0;
            // Handles are only collected here. Destroying them takes the same non-recursive mutex
            // and changes the map being walked.
            for (const auto& [h, other] : s.Windows)
                if (other->Owner == Window && !other->Destroying) owned.push_back(h);
        }
    }
    if (silent) {
        FreeDropsOf(*silent);
        return true;
    }
    // Owned windows go before their owner. One that an earlier handler has already destroyed just
    // answers false.
    for (TWindowHandle o : owned) DestroyWindow(o);
    // Hidden while the record is still whole, so the parent's area is exposed and the usual
    // position messages are sent.
    if (visible)
        SetWindowPos(Window, 0, 0, 0, 0, 0, SwpHideWindow | SwpNoMove | SwpNoSize | SwpNoZOrder | SwpNoActivate);
    // The input state lets go of the subtree: capture and focus with their messages, activation.
    TWindowHandle capture = 0, focus = 0, active = 0;
    {
        std::lock_guard<std::mutex> guard(s.Lock);
        // Read after the hiding, which may have released the capture already. The calls that let
        // go are made below with the lock released, because they can reach window procedures.
        if (s.Capture && InSubtree(s, Window, s.Capture)) capture = s.Capture;
        if (s.Focus && InSubtree(s, Window, s.Focus)) focus = s.Focus;
        if (s.Active == Window) active = Window;
    }
    if (capture) ReleaseCapture();
    if (focus) SetFocus(0);
    if (active) SetActiveWindow(0);
    DestroyTree(Window);
    return true;
}

bool IsBeingDestroyed(TWindowHandle Window) {
    TSystem& s = System();
    std::lock_guard<std::mutex> guard(s.Lock);
    const TWin* w = Find(s, Window);
    // False both for a living window and for one whose record has already gone.
    return w && w->Destroying;
}

size_t LiveWindowCount() {
    TSystem& s = System();
    std::lock_guard<std::mutex> guard(s.Lock);
    // Counts hidden windows and those still being destroyed; only message-only windows are left
    // out.
    return size_t(
        std::count_if(s.Windows.begin(), s.Windows.end(), [](const auto& e) { return !e.second->MessageOnly; }));
}

// ---- the tree

TWindowHandle GetParent(TWindowHandle Window) {
    return WithWindow(Window, 0, [&](TWin& w) { return w.Parent; });
}

TWindowHandle GetOwner(TWindowHandle Window) {
    return WithWindow(Window, 0, [&](TWin& w) { return w.Owner; });
}

TWindowHandle SetParent(TWindowHandle Window, TWindowHandle NewParent) {
    TSystem& s = System();
    std::lock_guard<std::mutex> guard(s.Lock);
    TWin* w = FindTree(s, Window);
    TWin* np = NewParent ? FindTree(s, NewParent) : nullptr;
    // Refuses cycles as well as dying windows: InSubtree also catches a window given itself as
    // parent. A return of 0 is ambiguous, since a former top-level window answers 0 on success
    // too.
    if (!w || w->Destroying || (NewParent && (!np || np->Destroying || InSubtree(s, Window, NewParent)))) return 0;
    const TWindowHandle old = w->Parent;
    TWin* oldTop = TopLevelOf(s, w);
    // Has to come before the unlinking, while W still knows which parent it covered.
    if (VisibleL(s, *w)) ExposeParentL(s, *w, CoveredInParentL(*w));
    UnlinkL(s, *w);
    if (np) {
        np->Children.insert(np->Children.begin(), Window);
        w->Parent = NewParent;
        w->Owner = 0;
        w->Style = (w->Style | WsChild) & ~WsPopup;
        // A former top-level window gives up its own surface, as children are drawn on that of
        // their top-level window.
        if (!old) FreeSurfaceL(*w);
    } else {
        w->Parent = 0;
        w->Style &= ~WsChild;
        PlaceTopLevelL(s, Window, InsertTop);
    }
    TWin* newTop = TopLevelOf(s, w);
    if (!np) UpdateSurfaceL(s, *w);
    if (VisibleL(s, *w)) InvalidateAllL(s, *w);
    // Contexts in the tree it left and in the tree it joined point at geometry that has changed,
    // so both are re-targeted.
    if (oldTop && oldTop != newTop) RefreshContextsL(s, *oldTop);
    if (newTop) RefreshContextsL(s, *newTop);
    return old;
}

bool IsChild(TWindowHandle Parent, TWindowHandle Window) {
    TSystem& s = System();
    std::lock_guard<std::mutex> guard(s.Lock);
    // Any depth counts, grandchildren included, but a window is not its own child.
    return Parent != Window && FindTree(s, Parent) && FindTree(s, Window) && InSubtree(s, Parent, Window);
}

TWindowHandle GetTopLevel(TWindowHandle Window) {
    TSystem& s = System();
    std::lock_guard<std::mutex> guard(s.Lock);
    const TWin* t = TopLevelOf(s, FindTree(s, Window));
    return t ? t->Handle : 0;
}

std::vector<TWindowHandle> ChildWindows(TWindowHandle Window) {
    TSystem& s = System();
    std::lock_guard<std::mutex> guard(s.Lock);
    // Zero asks for the top-level windows. The list is a copy, top first, so the caller may walk
    // it while windows come and go.
    if (!Window) return s.TopLevels;
    const TWin* w = FindTree(s, Window);
    return w ? w->Children : std::vector<TWindowHandle>{};
}

// ---- bounds

TIntRect GetWindowRect(TWindowHandle Window) {
    TSystem& s = System();
    std::lock_guard<std::mutex> guard(s.Lock);
    const TWin* w = FindTree(s, Window);
    return w ? ScreenRectOf(s, *w) : TIntRect{};
}

TIntRect GetWindowBounds(TWindowHandle Window) {
    // Relative to the parent's client area, where GetWindowRect answers in screen coordinates. The
    // two agree for a top-level window.
    return WithWindow(Window, TIntRect{}, [&](TWin& w) { return w.Rect; });
}

TIntRect GetClientRect(TWindowHandle Window) {
    return WithWindow(Window, TIntRect{}, [&](TWin& w) {
        return TIntRect{0, 0, w.Client.Right - w.Client.Left, w.Client.Bottom - w.Client.Top};
    });
}

TIntPoint ClientToScreen(TWindowHandle Window, TIntPoint P) { return MapWindowPoint(Window, 0, P); }
TIntPoint ScreenToClient(TWindowHandle Window, TIntPoint P) { return MapWindowPoint(0, Window, P); }

// Goes through screen coordinates, and 0 on either side stands for the screen. An unknown handle
// is treated like 0 and leaves its half of the mapping out.
TIntPoint MapWindowPoint(TWindowHandle From, TWindowHandle To, TIntPoint P) {
    TSystem& s = System();
    std::lock_guard<std::mutex> guard(s.Lock);
    if (const TWin* f = From ? FindTree(s, From) : nullptr) {
        const TIntPoint o = ClientOriginOnScreen(s, *f);
        P.X += o.X, P.Y += o.Y;
    }
    if (const TWin* t = To ? FindTree(s, To) : nullptr) {
        const TIntPoint o = ClientOriginOnScreen(s, *t);
        P.X -= o.X, P.Y -= o.Y;
    }
    return P;
}

// ---- positions

bool SetWindowPos(TWindowHandle Window, TWindowHandle InsertAfter, int32_t X, int32_t Y, int32_t Width, int32_t Height,
                  uint32_t Flags) {
    // Works in locked stretches with messages sent between them, and finds the record again after
    // each message because a handler may destroy the window. Only the owning thread may call it.
    TSystem& s = System();
    TWindowPos pos;
    {
        std::lock_guard<std::mutex> guard(s.Lock);
        const TWin* w = FindTree(s, Window);
        if (!w || !OwnThread(*w)) return false;
        pos.Window = Window;
        pos.InsertAfter = InsertAfter;
        // Under SwpNoMove or SwpNoSize the current values are filled in, so a handler of
        // MsgWindowPosChanging sees a complete rectangle.
        pos.X = (Flags & SwpNoMove) ? w->Rect.Left : X;
        pos.Y = (Flags & SwpNoMove) ? w->Rect.Top : Y;
        pos.Width = (Flags & SwpNoSize) ? w->Rect.Right - w->Rect.Left : Width;
        pos.Height = (Flags & SwpNoSize) ? w->Rect.Bottom - w->Rect.Top : Height;
        pos.Flags = Flags;
    }
    // The handler may edit position, size and flags through the pointer, which is why both are
    // read back from pos below.
    if (!(Flags & SwpNoSendChanging)) SendMessage(Window, MsgWindowPosChanging, 0, intptr_t(&pos));
    const TIntRect next = MakeRect(pos.X, pos.Y, pos.Width, pos.Height);
    Flags = pos.Flags;
    bool sized = false, moved = false;
    {
        std::lock_guard<std::mutex> guard(s.Lock);
        const TWin* w = FindTree(s, Window);
        if (!w) return false;
        // Compared with the rectangle as it stands now, since the handler may itself have moved
        // the window.
        sized = next.Right - next.Left != w->Rect.Right - w->Rect.Left ||
                next.Bottom - next.Top != w->Rect.Bottom - w->Rect.Top;
        moved = next.Left != w->Rect.Left || next.Top != w->Rect.Top;
    }
    // The client rectangle of the new window rectangle, relative to the window.
    if (sized || (Flags & SwpFrameChanged)) CalcClient(Window, next);
    bool activate = false;
    {
        std::lock_guard<std::mutex> guard(s.Lock);
        TWin* w = FindTree(s, Window);
        if (!w) return false;
        const TIntRect client = w->Client;
        TWin* top = TopLevelOf(s, w);
        const bool wasVisible = VisibleL(s, *w);
        // Taken before Rect changes, as the area to expose in the parent is worked out from the
        // old position.
        const TRegion oldCover = CoveredInParentL(*w);
        const TIntRect oldRect = w->Rect;
        // What of the window could be seen before, to keep its pixels (window coordinates).
        const TIntRect oldScreen = ScreenRectOf(s, *w);
        const TIntRect oldVisible = VisibleClientBoxL(s, *w, true);
        w->Rect = next;
        if (!(Flags & SwpNoZOrder)) {
            if (!w->Parent) {
                // The topmost bit is changed before the placing, which uses it to choose the band.
                if (InsertAfter == InsertTopMost) w->ExStyle |= WsExTopMost;
                else if (InsertAfter == InsertNoTopMost) w->ExStyle &= ~WsExTopMost;
                PlaceTopLevelL(
                    s, Window,
                    InsertAfter == InsertTopMost || InsertAfter == InsertNoTopMost ? InsertTop : InsertAfter);
            } else if (TWin* p = Find(s, w->Parent)) {
                PlaceChildL(*p, Window, InsertAfter);
            }
        }
        if (Flags & SwpShowWindow) w->Style |= WsVisible;
        if (Flags & SwpHideWindow) w->Style &= ~WsVisible;
        const bool nowVisible = VisibleL(s, *w);
        if (!w->Parent) {
            UpdateSurfaceL(s, *w);
            // A window that has just appeared has no pixels worth keeping and is painted whole.
            if (nowVisible && !wasVisible && !(Flags & SwpNoRedraw)) InvalidateAllL(s, *w);
            else if (nowVisible && (Flags & SwpNoCopyBits)) InvalidateAllL(s, *w);
            else if (nowVisible && sized) {
                // The window keeps what it had; what the new size adds is painted.
                TRegion add(TIntRect{0, 0, next.Right - next.Left, next.Bottom - next.Top});
                // Both rectangles start at 0,0, so the difference is the strip gained at the right
                // and bottom. Growing from 200 to 250 wide leaves 200..250; shrinking leaves
                // nothing.
                add.Combine(add, TRegion(TIntRect{0, 0, oldRect.Right - oldRect.Left, oldRect.Bottom - oldRect.Top}),
                            TRegion::rgnDiff);
                // From window to client coordinates, which InvalidateL expects.
                add.Offset(-client.Left, -client.Top);
                InvalidateL(s, *w, add, RdwInvalidate | RdwErase | RdwAllChildren | RdwFrame);
            }
        } else if (!(Flags & SwpNoRedraw)) {
            const TRegion newCover = CoveredInParentL(*w);
            // Still visible, the window exposes only the part it no longer covers; hidden, it
            // exposes everything it covered.
            if (wasVisible) ExposeParentL(s, *w, nowVisible ? oldCover.Combined(newCover, TRegion::rgnDiff) : oldCover);
            // Re-ordered, the siblings it now lies above or below repaint where they meet it.
            if (wasVisible && nowVisible && !(Flags & SwpNoZOrder)) ExposeParentL(s, *w, newCover);
            if (nowVisible) {
                // The old pixels move with the window (within the surface) when nothing else
                // could have been on them: same size, same z-order, no sibling above it.
                const bool keep = wasVisible && !(Flags & SwpNoCopyBits) && !sized && (Flags & SwpNoZOrder) && top &&
                                  top->Surface && !SiblingAboveOverlapsL(s, *w, oldRect) &&
                                  !SiblingAboveOverlapsL(s, *w, next);
                TRegion kept;
                if (keep) {
                    const TIntRect nowScreen = ScreenRectOf(s, *w);
                    // oldVisible is in window coordinates and is shifted to the screen position
                    // the window had before the move. The distance is the difference of the two
                    // screen positions, so it holds at any nesting depth.
                    MovePixelsL(*top, Offset(oldVisible, oldScreen.Left, oldScreen.Top),
                                nowScreen.Left - oldScreen.Left, nowScreen.Top - oldScreen.Top);
                    kept = TRegion(oldVisible);
                }
                // Everything of the window not carried along is painted.
                TRegion all(keep ? VisibleClientBoxL(s, *w, true)
                                 : TIntRect{0, 0, next.Right - next.Left, next.Bottom - next.Top});
                all.Combine(all, kept, TRegion::rgnDiff);
                all.Offset(-client.Left, -client.Top);
                InvalidateL(s, *w, all, RdwInvalidate | RdwErase | RdwAllChildren | RdwFrame);
                if (!keep) w->FramePending = true;
            }
        }
        // Last of the geometry changes, so contexts are aimed at the final rectangles and surface.
        if (top) RefreshContextsL(s, *top);
        // Decided under the lock but carried out after MsgWindowPosChanged, because activation
        // sends messages of its own.
        activate = !(Flags & SwpNoActivate) && !w->Parent && nowVisible && !(w->ExStyle & WsExNoActivate) &&
                   ((Flags & SwpShowWindow) || !(Flags & SwpNoZOrder)) && s.Active != Window;
        // Tells the handler what really changed. A call that asks for the position the window
        // already has gets SwpNoMove added, and the default procedure then sends no MsgMove.
        if (!moved) pos.Flags |= SwpNoMove;
        if (!sized) pos.Flags |= SwpNoSize;
        pos.X = next.Left, pos.Y = next.Top, pos.Width = next.Right - next.Left, pos.Height = next.Bottom - next.Top;
    }
    // MsgSize and MsgMove come from the default procedure's answer to this message. A procedure
    // that keeps it to itself does not get them from here.
    SendMessage(Window, MsgWindowPosChanged, 0, intptr_t(&pos));
    if (activate) SetActiveWindow(Window);
    if (Flags & SwpHideWindow) {
        TWindowHandle active = 0;
        bool capture = false;
        {
            // Read again after the message, whose handler may have passed on activation or
            // capture.
            std::lock_guard<std::mutex> guard(s.Lock);
            if (s.Active == Window) active = Window;
            capture = s.Capture && InSubtree(s, Window, s.Capture);
        }
        if (capture) ReleaseCapture();  // a hidden window holds no capture
        if (active) SetActiveWindow(0);
    }
    return true;
}

bool MoveWindow(TWindowHandle Window, int32_t X, int32_t Y, int32_t Width, int32_t Height, bool Repaint) {
    return SetWindowPos(Window, 0, X, Y, Width, Height, SwpNoZOrder | SwpNoActivate | (Repaint ? 0 : SwpNoRedraw));
}

// Returns whether the window's own WsVisible bit was set before, not whether the command worked;
// an unknown window or another thread's also gives false.
bool ShowWindow(TWindowHandle Window, int32_t Command) {
    TSystem& s = System();
    bool was = false, minimized = false, maximized = false, child = false;
    TIntRect restored, maxRect;
    {
        std::lock_guard<std::mutex> guard(s.Lock);
        const TWin* w = FindTree(s, Window);
        if (!w || !OwnThread(*w)) return false;
        was = (w->Style & WsVisible) != 0;
        minimized = w->Minimized, maximized = w->Maximized;
        child = w->Parent != 0;
        // Read before the state changes, for the restore case below.
        restored = w->Restored;
        if (child) {
            const TWin* p = Find(s, w->Parent);
            // A child is maximised to its parent's client area, a top-level window to the work
            // area of its monitor.
            maxRect =
                p ? TIntRect{0, 0, p->Client.Right - p->Client.Left, p->Client.Bottom - p->Client.Top} : TIntRect{};
        }
    }
    if (!child) {
        TMonitorInfo mi;
        // A negative monitor index, meaning none was found, falls back to the first monitor.
        GetMonitorInfo(std::max(0, MonitorFromWindow(Window)), mi);
        maxRect = mi.WorkArea;
    }
    const auto setState = [&](bool Min, bool Max) {
        std::lock_guard<std::mutex> guard(s.Lock);
        TWin* w = FindTree(s, Window);
        if (!w) return;
        // Saved only on leaving the normal state. Going from maximised to minimised keeps the
        // first rectangle, so a later restore returns to the normal size and not to the maximised
        // one.
        if (!w->Minimized && !w->Maximized && (Min || Max)) w->Restored = w->Rect;
        w->Minimized = Min, w->Maximized = Max;
        w->Style = (w->Style & ~(WsMinimize | WsMaximize)) | (Min ? WsMinimize : 0) | (Max ? WsMaximize : 0);
        if (!Min) UpdateSurfaceL(s, *w);
        if (!Min && TopLevelOf(s, w) == w) InvalidateAllL(s, *w);
    };
    const uint32_t noAct =
        (Command == SwShowNA || Command == SwShowNoActivate || Command == SwShowMinimized || Command == SwMinimize)
            ? SwpNoActivate
            : 0;
    switch (Command) {
    case SwHide:
        // Hiding a hidden window sends no messages.
        if (!was) return false;
        SendMessage(Window, MsgShowWindow, 0, 0);
        SetWindowPos(Window, 0, 0, 0, 0, 0, SwpHideWindow | SwpNoMove | SwpNoSize | SwpNoZOrder | SwpNoActivate);
        return true;
    case SwMinimize:
    case SwShowMinimized:
        // The state is set before any message, so handlers that ask IsIconic get the new answer.
        setState(true, false);
        if (!was) SendMessage(Window, MsgShowWindow, 1, 0);
        SetWindowPos(Window, 0, 0, 0, 0, 0, SwpShowWindow | SwpNoMove | SwpNoSize | SwpNoZOrder | SwpNoActivate);
        // Sent by hand: the rectangle stays as it was, and the default procedure sends no MsgSize
        // when SwpNoSize is set.
        SendMessage(Window, MsgSize, SizeMinimized, 0);
        if (GetActiveWindow() == Window) SetActiveWindow(0);
        return was;
    case SwShowMaximized:
        setState(false, true);
        if (!was) SendMessage(Window, MsgShowWindow, 1, 0);
        // SwpFrameChanged has the client area recalculated and MsgSize sent even if the window
        // already has the maximised rectangle.
        SetWindowPos(Window, 0, maxRect.Left, maxRect.Top, maxRect.Right - maxRect.Left, maxRect.Bottom - maxRect.Top,
                     SwpShowWindow | SwpFrameChanged | (child ? SwpNoZOrder | SwpNoActivate : 0));
        return was;
    case SwRestore:
    case SwShowNormal:
        if (minimized || maximized) {
            // The state is cleared first, so the MsgSize that follows from the position change
            // reports SizeRestored.
            setState(false, false);
            if (!was) SendMessage(Window, MsgShowWindow, 1, 0);
            SetWindowPos(Window, 0, restored.Left, restored.Top, restored.Right - restored.Left,
                         restored.Bottom - restored.Top,
                         SwpShowWindow | SwpFrameChanged | (child ? SwpNoZOrder | SwpNoActivate : 0));
            return was;
        }
        // Neither minimised nor maximised: there is nothing to restore, and the window is simply
        // shown.
        [[fallthrough]];
    default:
        if (!was) SendMessage(Window, MsgShowWindow, 1, 0);
        // Position and size stay. Children and the commands that do not activate also keep their
        // place in the z-order.
        SetWindowPos(Window, 0, 0, 0, 0, 0,
                     SwpShowWindow | SwpNoMove | SwpNoSize | noAct | (child || noAct ? SwpNoZOrder : 0));
        return was;
    }
}

bool IsWindowVisible(TWindowHandle Window) {
    TSystem& s = System();
    std::lock_guard<std::mutex> guard(s.Lock);
    const TWin* w = FindTree(s, Window);
    // Takes the ancestors into account, unlike the value ShowWindow returns.
    return w && VisibleL(s, *w);
}

bool IsIconic(TWindowHandle Window) {
    return WithWindow(Window, false, [&](TWin& w) { return w.Minimized; });
}

bool IsZoomed(TWindowHandle Window) {
    return WithWindow(Window, false, [&](TWin& w) { return w.Maximized; });
}

TIntRect GetRestoredBounds(TWindowHandle Window) {
    TSystem& s = System();
    std::lock_guard<std::mutex> guard(s.Lock);
    const TWin* w = FindTree(s, Window);
    // The saved rectangle counts only while minimised or maximised; in the normal state the
    // current one is the restored one.
    return !w ? TIntRect{} : (w->Minimized || w->Maximized) ? w->Restored : w->Rect;
}

bool EnableWindow(TWindowHandle Window, bool Enable) {
    TSystem& s = System();
    bool wasDisabled = false, loseCapture = false, loseFocus = false;
    {
        std::lock_guard<std::mutex> guard(s.Lock);
        TWin* w = FindTree(s, Window);
        if (!w) return false;
        wasDisabled = (w->Style & WsDisabled) != 0;
        // The window is already in the state asked for, so no message is sent. A disabled window
        // with Enable false compares true with true and returns here.
        if (wasDisabled == !Enable) return wasDisabled;
        if (Enable) w->Style &= ~WsDisabled;
        else w->Style |= WsDisabled;
        // A disabled subtree may hold neither capture nor focus. Both are noted under the lock and
        // given up after it is released, before MsgEnable is sent.
        loseCapture = !Enable && s.Capture && InSubtree(s, Window, s.Capture);
        loseFocus = !Enable && s.Focus && InSubtree(s, Window, s.Focus);
    }
    if (loseCapture) ReleaseCapture();
    if (loseFocus) SetFocus(0);
    SendMessage(Window, MsgEnable, Enable ? 1 : 0, 0);
    return wasDisabled;
}

bool IsWindowEnabled(TWindowHandle Window) {
    // Looks at the window's own bit only, so a child of a disabled parent can still answer true.
    // EnabledL is the check that includes the ancestors.
    return WithWindow(Window, false, [&](TWin& w) { return !(w.Style & WsDisabled); });
}

// ---- attributes

uint32_t GetWindowStyle(TWindowHandle Window) {
    return WithWindow(Window, 0, [&](TWin& w) { return w.Style; });
}

uint32_t GetWindowExStyle(TWindowHandle Window) {
    return WithWindow(Window, 0, [&](TWin& w) { return w.ExStyle; });
}

uint32_t SetWindowStyle(TWindowHandle Window, uint32_t Style) {
    // These bits mirror state that other calls maintain, such as ShowWindow, EnableWindow and
    // SetParent, so they are carried over from the old style whatever the caller passes.
    constexpr uint32_t fixed = WsVisible | WsDisabled | WsChild | WsMinimize | WsMaximize;
    uint32_t old = 0;
    {
        TSystem& s = System();
        std::lock_guard<std::mutex> guard(s.Lock);
        TWin* w = FindTree(s, Window);
        if (!w) return 0;
        old = w->Style;
        w->Style = (old & fixed) | (Style & ~fixed);
        if (TWin* top = TopLevelOf(s, w)) RefreshContextsL(s, *top);
    }
    SendMessage(Window, MsgStyleChanged, StyleIndex, 0);
    return old;
}

uint32_t SetWindowExStyle(TWindowHandle Window, uint32_t ExStyle) {
    uint32_t old = 0;
    {
        TSystem& s = System();
        std::lock_guard<std::mutex> guard(s.Lock);
        TWin* w = FindTree(s, Window);
        if (!w) return 0;
        old = w->ExStyle;
        // The topmost bit must agree with the window's place in TopLevels, so it is kept here and
        // changed through SetWindowPos, which also moves the window.
        w->ExStyle = (old & WsExTopMost) | (ExStyle & ~WsExTopMost);
        // Without the layered style, the record no longer counts as holding pixels from
        // UpdateLayeredWindow.
        if (!(w->ExStyle & WsExLayered)) w->LayeredUpdated = false;
    }
    SendMessage(Window, MsgStyleChanged, ExStyleIndex, 0);
    return old;
}

uint32_t GetClassStyle(TWindowHandle Window) {
    return WithWindow(Window, 0, [&](TWin& w) { return w.ClassStyle; });
}

std::string GetWindowText(TWindowHandle Window) {
    TSystem& s = System();
    std::lock_guard<std::mutex> guard(s.Lock);
    // Find instead of FindTree, so message-only windows have a text as well. The user data calls
    // below do the same.
    const TWin* w = Find(s, Window);
    return w ? w->Text : std::string();
}

bool SetWindowText(TWindowHandle Window, const std::string& Text) {
    {
        TSystem& s = System();
        std::lock_guard<std::mutex> guard(s.Lock);
        TWin* w = Find(s, Window);
        if (!w) return false;
        w->Text = Text;
    }
    // The new text is stored before the message, so a handler calling GetWindowText reads it. The
    // pointer belongs to the caller's string and is good only during the call.
    SendMessage(Window, MsgSetText, 0, intptr_t(Text.c_str()));
    return true;
}

uintptr_t GetWindowUserData(TWindowHandle Window) {
    TSystem& s = System();
    std::lock_guard<std::mutex> guard(s.Lock);
    const TWin* w = Find(s, Window);
    return w ? w->UserData : 0;
}

uintptr_t SetWindowUserData(TWindowHandle Window, uintptr_t Value) {
    TSystem& s = System();
    std::lock_guard<std::mutex> guard(s.Lock);
    TWin* w = Find(s, Window);
    // Returns the previous value; 0 can also mean that there is no such window.
    return w ? std::exchange(w->UserData, Value) : 0;
}

// Calls the procedure directly on the caller's thread, without looking up the window or taking the
// lock. An empty procedure answers 0.
intptr_t CallWindowProc(TWindowProc Proc, const TMessage& M) { return Proc ? Proc.Code(Proc.Data, M) : 0; }

bool SetWindowRegion(TWindowHandle Window, const TRegion* Region, bool Redraw) {
    TSystem& s = System();
    std::lock_guard<std::mutex> guard(s.Lock);
    TWin* w = FindTree(s, Window);
    if (!w) return false;
    const bool visible = VisibleL(s, *w);
    // The parent's area is exposed with the old region still in force, as the new one may cover
    // less. This happens even when Redraw is false.
    if (visible && w->Parent) ExposeParentL(s, *w, CoveredInParentL(*w));
    if (Region) w->WindowRegion = *Region;
    else w->WindowRegion.reset();
    if (visible && Redraw) InvalidateAllL(s, *w);
    if (TWin* top = TopLevelOf(s, w)) RefreshContextsL(s, *top);
    return true;
}

bool GetWindowRegion(TWindowHandle Window, TRegion& Region) {
    TSystem& s = System();
    std::lock_guard<std::mutex> guard(s.Lock);
    const TWin* w = FindTree(s, Window);
    // False for an unknown window and for one without a region; Region is left untouched in both
    // cases.
    if (!w || !w->WindowRegion) return false;
    Region = *w->WindowRegion;
    return true;
}

bool SetWindowBackground(TWindowHandle Window, uint32_t Color) {
    return WithWindow(Window, false, [&](TWin& w) {
        // Nothing is repainted here. The colour takes effect when MsgEraseBkgnd next reaches the
        // default procedure.
        w.Background = Color;
        return true;
    });
}

bool SetWindowCursor(TWindowHandle Window, TCursorHandle Cursor) {
    return WithWindow(Window, false, [&](TWin& w) {
        w.Cursor = Cursor;
        return true;
    });
}

TCursorHandle GetWindowCursor(TWindowHandle Window) {
    return WithWindow(Window, nullptr, [&](TWin& w) { return w.Cursor; });
}

// ---- the default procedure

namespace {

// Opposite edges and corners share a cursor. Any other code, the caption included, gets the arrow.
TCursorHandle CursorForHit(intptr_t Hit) {
    switch (Hit) {
    case HtLeft:
    case HtRight: return LoadSystemCursor(IdcSizeWE);
    case HtTop:
    case HtBottom: return LoadSystemCursor(IdcSizeNS);
    case HtTopLeft:
    case HtBottomRight: return LoadSystemCursor(IdcSizeNWSE);
    case HtTopRight:
    case HtBottomLeft: return LoadSystemCursor(IdcSizeNESW);
    default: return LoadSystemCursor(IdcArrow);
    }
}

}  // namespace

intptr_t DefWindowProc(const TMessage& M) {
    TSystem& s = System();
    switch (M.Msg) {
    // CreateWindow takes 0 as a refusal, so the default has to be non-zero.
    case MsgNcCreate: return 1;
    case MsgNcActivate: return 1;
    case MsgClose: DestroyWindow(M.Window); return 0;
    case MsgSetRedraw: SetRedraw(M.Window, M.WParam != 0); return 0;
    case MsgWindowPosChanged: {
        const auto* p = reinterpret_cast<const TWindowPos*>(M.LParam);
        if (!p) return 0;
        TIntRect r, c;
        bool min = false, max = false;
        {
            std::lock_guard<std::mutex> guard(s.Lock);
            const TWin* w = FindTree(s, M.Window);
            if (!w) return 0;
            // The state is copied out so that the messages below go out with the lock released.
            r = w->Rect, c = w->Client, min = w->Minimized, max = w->Maximized;
        }
        // SetWindowPos adds SwpNoSize when the size did not change, so MsgSize is sent for a real
        // change or a forced frame calculation. Size goes before position.
        if (!(p->Flags & SwpNoSize) || (p->Flags & SwpFrameChanged))
            SendMessage(M.Window, MsgSize, min ? SizeMinimized : max ? SizeMaximized : SizeRestored, PackSize(c));
        if (!(p->Flags & SwpNoMove)) SendMessage(M.Window, MsgMove, 0, MakePointParam(r.Left + c.Left, r.Top + c.Top));
        return 0;
    }
    case MsgPaint: {
        TPaintStruct ps;
        // Nothing is drawn between the two calls; the pair is there to consume the pending update
        // for a procedure that does not paint.
        BeginPaint(M.Window, ps);
        EndPaint(M.Window, ps);
        return 0;
    }
    case MsgEraseBkgnd: {
        uint32_t color = NoBackground;
        {
            std::lock_guard<std::mutex> guard(s.Lock);
            if (const TWin* w = FindTree(s, M.Window)) color = w->Background;
        }
        // No background colour set: 0 tells the sender that nothing was erased.
        if (color == NoBackground) return 0;
        auto* dc = reinterpret_cast<TDCHandle>(M.WParam);
        TIntRect box;
        // Only the clipped part is filled, and without a usable clip box the erase is reported as
        // not done.
        if (GetClipBox(dc, box) == RegionError) return 0;
        FillSolidRect(dc, box, color);
        return 1;
    }
    case MsgNcHitTest: {
        const TIntPoint p{PointParamX(M.LParam), PointParamY(M.LParam)};
        std::lock_guard<std::mutex> guard(s.Lock);
        const TWin* w = FindTree(s, M.Window);
        if (!w) return HtNowhere;
        const TIntRect r = ScreenRectOf(s, *w);
        const TIntRect c{r.Left + w->Client.Left, r.Top + w->Client.Top, r.Left + w->Client.Right,
                         r.Top + w->Client.Bottom};
        // The client area lies inside the window, so it is tested first. Right and bottom edges
        // are exclusive: for a client area from 100 to 300, x = 299 hits it and x = 300 does not.
        if (p.X >= c.Left && p.X < c.Right && p.Y >= c.Top && p.Y < c.Bottom) return HtClient;
        if (p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom) return HtBorder;
        return HtNowhere;
    }
    case MsgSetCursor: {
        TWindowHandle parent = 0;
        TCursorHandle own = nullptr;
        {
            std::lock_guard<std::mutex> guard(s.Lock);
            const TWin* w = FindTree(s, M.Window);
            if (!w) return 0;
            parent = w->Parent;
            own = w->Cursor;
        }
        // The parent decides first, as on the original system.
        if (parent && SendMessage(parent, MsgSetCursor, M.WParam, M.LParam)) return 1;
        // The hit code sits in the low word and is sign-extended, so 0xFFFF becomes -1 and
        // negative codes compare correctly.
        const intptr_t hit = int16_t(uint16_t(M.LParam & 0xFFFF));
        if (hit == HtClient) {
            if (own) {
                SetCursor(own);
                return 1;
            }
            // Just the top-level window falls back to the arrow. A child without a cursor leaves
            // what its ancestors have set.
            if (!parent) SetCursor(LoadSystemCursor(IdcArrow));
            return 0;
        }
        if (hit == HtError) return 0;
        SetCursor(CursorForHit(hit));
        return 0;
    }
    // The range test counts on the hit codes from HtLeft to HtBottomRight being consecutive.
    case MsgNcLButtonDown:
        // A press on the caption or a border: the system moves or sizes the window.
        if (M.WParam == uintptr_t(HtCaption) || (M.WParam >= uintptr_t(HtLeft) && M.WParam <= uintptr_t(HtBottomRight)))
            BeginSystemTracking(M.Window, intptr_t(M.WParam));
        return 0;
    case MsgMouseActivate: {
        TWindowHandle parent = GetParent(M.Window);
        if (parent) {
            const intptr_t r = SendMessage(parent, MsgMouseActivate, M.WParam, M.LParam);
            // A non-zero answer from an ancestor wins, so a parent can keep a click on its child
            // from activating the window.
            if (r) return r;
        }
        return MaActivate;
    }
    case MsgActivate:
        // The low word carries the activation state, so the rest of the parameter is masked off
        // before comparing.
        if ((M.WParam & 0xFFFF) != WaInactive) {
            bool focusInside = false, min = false;
            {
                std::lock_guard<std::mutex> guard(s.Lock);
                focusInside = s.Focus && InSubtree(s, M.Window, s.Focus);
                const TWin* w = FindTree(s, M.Window);
                min = w && w->Minimized;
            }
            // Focus that is already on the window or one of its descendants stays there, and a
            // minimised window does not take it.
            if (!focusInside && !min) SetFocus(M.Window);
        }
        return 0;
    // Each parent that also leaves the message to this procedure passes it one level further,
    // until a top-level window ends the climb with 0.
    case MsgMouseWheel:
    case MsgMouseHWheel:
    case MsgContextMenu: {
        // Unhandled, they go up to the parent.
        const TWindowHandle parent = GetParent(M.Window);
        return parent ? SendMessage(parent, M.Msg, M.Msg == MsgContextMenu ? M.WParam : M.WParam, M.LParam) : 0;
    }
    default: return 0;
    }
}

}  // namespace platform
