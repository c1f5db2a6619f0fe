// Headless paint cycle: update regions, paint messages, window contexts and their system regions,
// the top-level surfaces, and layered windows.
#include <algorithm>
#include <cstring>

#include "platform/Windows.h"
#include "platform/headless/DeviceContexts.h"
#include "platform/headless/TestHooks.h"
#include "platform/headless/WindowSystem.h"

namespace platform {

using namespace ws;

namespace {

// Half-extent of the region InvalidateAllL uses to mean everything. It leaves as much room again
// before int32_t overflows, so the edges can still be shifted.
constexpr int32_t Plane = 1 << 30;

TIntRect Offset(TIntRect R, int32_t DX, int32_t DY) { return {R.Left + DX, R.Top + DY, R.Right + DX, R.Bottom + DY}; }

TIntRect Intersect(const TIntRect& A, const TIntRect& B) {
    TIntRect r{std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right),
               std::min(A.Bottom, B.Bottom)};
    return r.Empty() ? TIntRect{} : r;
}

TIntRect DesktopRect() {
    const TScreenSettings s = ScreenSettings();
    return {0, 0, std::max(0, s.DesktopWidth), std::max(0, s.DesktopHeight)};
}

// One window with redraw off silences its whole subtree. Like the other functions ending in L,
// this takes no lock itself: the public functions hold s.Lock around such calls, and since
// std::mutex is not recursive, nothing called under it may lock again.
bool RedrawOnL(TSystem& S, const TWin& W) {
    for (const TWin* p = &W; p; p = p->Parent ? Find(S, p->Parent) : nullptr)
        if (!p->Redraw) return false;
    return true;
}

// The screen origin of W's device coordinates (client area, or whole window).
TIntPoint OriginOf(TSystem& S, const TWin& W, bool Whole) {
    const TIntRect r = ScreenRectOf(S, W);
    // Client is relative to the window's own corner: a window at (100, 50) with Client starting at
    // (4, 20) has its client origin at (104, 70).
    return Whole ? TIntPoint{r.Left, r.Top} : TIntPoint{r.Left + W.Client.Left, r.Top + W.Client.Top};
}

// The region W covers on the screen (its window region applied).
TRegion CoverOnScreenL(TSystem& S, const TWin& W) {
    const TIntRect r = ScreenRectOf(S, W);
    TRegion c(r);
    if (W.WindowRegion) {
        // A copy is shifted, because Offset works in place and the stored region must stay
        // relative to the window.
        TRegion wr = *W.WindowRegion;
        wr.Offset(r.Left, r.Top);
        c.Combine(c, wr, TRegion::rgnAnd);
    }
    return c;
}

// What of W a context can draw on, in W's device coordinates.
TRegion SystemRegionL(TSystem& S, const TWin& W, bool Whole) {
    // Starts from the box already cut by the ancestors' client areas and the surface. The steps
    // below can only take more away.
    TRegion r(VisibleClientBoxL(S, W, Whole));
    if (r.Empty()) return r;
    const TIntPoint o = OriginOf(S, W, Whole);
    r.Offset(o.X, o.Y);  // screen from here on
    for (const TWin* p = &W; p; p = p->Parent ? Find(S, p->Parent) : nullptr) {
        // An ancestor's window region cuts its descendants too, so this is tested at each level on
        // the way up.
        if (p->WindowRegion) r.Combine(r, CoverOnScreenL(S, *p), TRegion::rgnAnd);
        // Siblings above a window that clips its siblings are left out.
        if (p->Parent && (p->Style & WsClipSiblings)) {
            if (const TWin* parent = Find(S, p->Parent)) {
                for (TWindowHandle sib : parent->Children) {
                    // Children are listed from the top of the z-order down, so only siblings
                    // listed before this window lie above it. At the ancestor levels this also
                    // removes what covers a parent.
                    if (sib == p->Handle) break;
                    const TWin* sw = Find(S, sib);
                    if (sw && (sw->Style & WsVisible)) r.Combine(r, CoverOnScreenL(S, *sw), TRegion::rgnDiff);
                }
            }
        }
    }
    if (W.Style & WsClipChildren)
        for (TWindowHandle c : W.Children)
            if (const TWin* cw = Find(S, c); cw && (cw->Style & WsVisible))
                r.Combine(r, CoverOnScreenL(S, *cw), TRegion::rgnDiff);
    r.Offset(-o.X, -o.Y);
    return r;
}

// Rebuilds the drawing target of each context in W's subtree. Without a surface, or with W off the
// screen, a context gets the default target, which replaces any pointer to an earlier surface.
void RetargetL(TSystem& S, TWin& W, TWin& Top) {
    for (TDCHandle dc : W.DCs) {
        TWindowTarget t;
        const bool whole = WindowDCWhole(dc);
        if (Top.Surface && OnScreenL(S, W)) {
            t.Surface = Top.Surface;
            const TIntPoint o = OriginOf(S, W, whole);
            t.ScreenOrigin = o;
            // Turns the screen origin into a surface position. With a window at x = -20,
            // SurfaceRect.Left = 20 and Client.Left = 4, the origin is -16 and DeviceX is -16 + 20
            // - 20 = -16, so client column 16 lands on surface column 0.
            t.DeviceX = o.X - Top.Rect.Left - Top.SurfaceRect.Left;
            t.DeviceY = o.Y - Top.Rect.Top - Top.SurfaceRect.Top;
            t.System = SystemRegionL(S, W, whole);
            // The system region was just rebuilt from scratch, so the limit of a BeginPaint
            // context has to be applied again on each refresh.
            if (const TRegion* a = WindowDCPaintArea(dc)) t.System.Combine(t.System, *a, TRegion::rgnAnd);
        }
        SetWindowDCTarget(dc, t);
    }
    for (TWindowHandle c : W.Children)
        if (TWin* cw = Find(S, c)) RetargetL(S, *cw, Top);
}

// A pending frame counts only when the client area does not fill the window; a 200x100 window with
// Client {0, 0, 200, 100} has no frame to paint.
bool NeedsPaint(const TWin& W) {
    const bool frame =
        W.FramePending && !(W.Client == TIntRect{0, 0, W.Rect.Right - W.Rect.Left, W.Rect.Bottom - W.Rect.Top});
    return !W.Update.Empty() || W.InternalPaint || frame;
}

TWindowHandle FindPaintIn(TSystem& S, const TWin& W, TWindowHandle Filter) {
    // Any of these states hides the whole subtree from the search, even when Filter names a window
    // inside it.
    if (!(W.Style & WsVisible) || !W.Redraw || W.LayeredUpdated || W.Minimized) return 0;
    // The parent is reported before its children, so its pixels are laid down first.
    if ((Filter == 0 || Filter == W.Handle) && NeedsPaint(W)) return W.Handle;
    // Children from the bottom of the z-order up, so that siblings that do not clip each other
    // end with the top one's pixels.
    for (auto it = W.Children.rbegin(); it != W.Children.rend(); ++it)
        if (const TWin* cw = Find(S, *it))
            if (const TWindowHandle h = FindPaintIn(S, *cw, Filter)) return h;
    return 0;
}

}  // namespace

namespace ws {

TWin::~TWin() { FreeSurfaceSection(Surface); }

// Works in screen coordinates, cutting by each ancestor's client area and then by the top-level
// surface, and returns device coordinates of W. A client area at screen 90..150 under a parent
// whose client area ends at 120 gives 0..30.
TIntRect VisibleClientBoxL(TSystem& S, const TWin& W, bool WholeWindow) {
    const TIntRect wr = ScreenRectOf(S, W);
    const TIntPoint o =
        WholeWindow ? TIntPoint{wr.Left, wr.Top} : TIntPoint{wr.Left + W.Client.Left, wr.Top + W.Client.Top};
    TIntRect r = WholeWindow ? wr : Offset(W.Client, wr.Left, wr.Top);
    const TWin* top = &W;
    for (const TWin* p = W.Parent ? Find(S, W.Parent) : nullptr; p; p = p->Parent ? Find(S, p->Parent) : nullptr) {
        const TIntRect pr = ScreenRectOf(S, *p);
        r = Intersect(r, Offset(p->Client, pr.Left, pr.Top));
        top = p;
    }
    // UpdateSurfaceL keeps no surface for a hidden, minimized or fully off-desktop window, so
    // nothing in its tree counts as visible.
    if (!top->Surface) return {};
    r = Intersect(r, Offset(top->SurfaceRect, top->Rect.Left, top->Rect.Top));
    return r.Empty() ? TIntRect{} : Offset(r, -o.X, -o.Y);
}

// Region is in W's client coordinates. If both flags are given, invalidation wins over validation.
// The children are visited afterwards, whatever happened to W itself.
void InvalidateL(TSystem& S, TWin& W, const TRegion& Region, uint32_t Flags) {
    if (Flags & RdwInvalidate) {
        if (VisibleL(S, W) && RedrawOnL(S, W) && !W.LayeredUpdated) {
            TRegion add = Region;
            // Only the part visible now is recorded. Areas uncovered later have to be invalidated
            // again, as UpdateSurfaceL does for new surface pixels.
            add.Combine(add, TRegion(VisibleClientBoxL(S, W, false)), TRegion::rgnAnd);
            if (!add.Empty()) {
                W.Update.Combine(W.Update, add, TRegion::rgnOr);
                // Fresh gathers the same area separately, so that ValidateLeftOverL can tell what
                // was invalidated while a paint message was being handled.
                W.Fresh.Combine(W.Fresh, add, TRegion::rgnOr);
                if (Flags & RdwErase) W.ErasePending = true;
            }
            if (Flags & RdwFrame) W.FramePending = true;
            if (Flags & RdwInternalPaint) W.InternalPaint = true;
        }
    } else if (Flags & RdwValidate) {
        W.Update.Combine(W.Update, Region, TRegion::rgnDiff);
        if (W.Update.Empty() || (Flags & RdwNoErase)) W.ErasePending = false;
        if (Flags & RdwNoFrame) W.FramePending = false;
        if (Flags & RdwNoInternalPaint) W.InternalPaint = false;
    }
    // RdwAllChildren takes precedence over RdwNoChildren. With neither flag, children are included
    // only if W does not clip them, because then drawing on W may overwrite their pixels.
    const bool children = (Flags & RdwAllChildren) || (!(Flags & RdwNoChildren) && !(W.Style & WsClipChildren));
    if (!children) return;
    for (TWindowHandle c : std::vector<TWindowHandle>(W.Children)) {
        TWin* cw = Find(S, c);
        if (!cw || !(cw->Style & WsVisible)) continue;
        TRegion part = Region;
        part.Combine(part, TRegion(cw->Rect), TRegion::rgnAnd);
        if (part.Empty()) continue;
        // Moves the part from the parent's client coordinates to the child's: with Rect.Left 30
        // and Client.Left 2, parent x = 40 becomes 8. Parts over the child's frame fall outside
        // its client box and are cut when invalidating.
        part.Offset(-cw->Rect.Left - cw->Client.Left, -cw->Rect.Top - cw->Client.Top);
        InvalidateL(S, *cw, part, Flags & ~RdwFrame);
    }
}

void InvalidateAllL(TSystem& S, TWin& W) {
    InvalidateL(S, W, TRegion(TIntRect{-Plane, -Plane, Plane, Plane}),
                RdwInvalidate | RdwErase | RdwFrame | RdwAllChildren);
    // InvalidateL skips the frame flag for a window that is not visible; setting it here keeps the
    // frame due until the window can paint.
    W.FramePending = true;
}

// Top is both the root of the walk and the owner of the surface. Run this after a surface is
// replaced or a context is added, or contexts keep stale targets.
void RefreshContextsL(TSystem& S, TWin& Top) { RetargetL(S, Top, Top); }

// Contexts may still point to the freed section, so callers must follow this with RefreshContextsL
// before anyone draws.
void FreeSurfaceL(TWin& Top) {
    FreeSurfaceSection(Top.Surface);
    Top.Surface = nullptr;
    Top.SurfaceRect = {};
}

// Only the on-desktop part of a top-level window gets pixels, and SurfaceRect holds that part in
// window coordinates. On a desktop 1024 wide, a window spanning 1000..1200 gets columns 0..24.
void UpdateSurfaceL(TSystem& S, TWin& Top) {
    if (Top.Parent) return;
    TIntRect want;
    if ((Top.Style & WsVisible) && !Top.Minimized)
        want = Intersect(Offset(DesktopRect(), -Top.Rect.Left, -Top.Rect.Top),
                         {0, 0, Top.Rect.Right - Top.Rect.Left, Top.Rect.Bottom - Top.Rect.Top});
    if (want.Empty()) {
        FreeSurfaceL(Top);
        RefreshContextsL(S, Top);
        return;
    }
    // A move that stays wholly on the desktop gives the same rectangle, so the pixels are kept and
    // nothing is invalidated.
    if (Top.Surface && want == Top.SurfaceRect) return;
    TSectionHandle fresh = NewSurfaceSection(want.Right - want.Left, want.Bottom - want.Top);
    // Everything counts as lost until old pixels are copied: growing from columns 0..24 to 0..50
    // leaves only 24..50 to repaint.
    TRegion lost(want);
    if (fresh && Top.Surface) {
        // Pixels of the window that stay on the desktop are kept.
        const TIntRect keep = Intersect(want, Top.SurfaceRect);
        const TPixelSurface from = SectionSurface(Top.Surface), to = SectionSurface(fresh);
        // The two surfaces start at different window positions, so each row is addressed from its
        // own rectangle, at 4 bytes per pixel.
        for (int32_t y = keep.Top; y < keep.Bottom; ++y)
            std::memcpy(to.Bits + int64_t(y - want.Top) * to.Stride + 4 * int64_t(keep.Left - want.Left),
                        from.Bits + int64_t(y - Top.SurfaceRect.Top) * from.Stride +
                            4 * int64_t(keep.Left - Top.SurfaceRect.Left),
                        size_t(keep.Right - keep.Left) * 4);
        lost.Combine(lost, TRegion(keep), TRegion::rgnDiff);
    }
    FreeSurfaceL(Top);
    Top.Surface = fresh;
    Top.SurfaceRect = fresh ? want : TIntRect{};
    RefreshContextsL(S, Top);
    if (!lost.Empty()) {
        lost.Offset(-Top.Client.Left, -Top.Client.Top);
        // This must follow the surface swap, since InvalidateL clips to the current SurfaceRect
        // and would drop the new area if the old one were still set.
        InvalidateL(S, Top, lost, RdwInvalidate | RdwErase | RdwAllChildren);
        Top.FramePending = true;
    }
}

// Looks only at windows of the calling thread and returns 0 when none of them needs painting.
TWindowHandle FindPaintL(TSystem& S, TWindowHandle Filter) {
    const auto me = std::this_thread::get_id();
    for (TWindowHandle t : S.TopLevels) {
        const TWin* w = Find(S, t);
        if (!w || w->Thread != me) continue;
        if (const TWindowHandle h = FindPaintIn(S, *w, Filter)) return h;
    }
    return 0;
}

// The contexts are detached but not freed; their holders still free them through ReleaseDC.
void DetachContextsL(TWin& W) {
    for (TDCHandle dc : W.DCs) DetachWindowDC(dc);
    W.DCs.clear();
}

// Empties Fresh before the paint handler runs, so that it then holds only what the handler
// invalidates.
void PaintDispatchStartsL(TSystem& S, TWindowHandle Window) {
    if (TWin* w = FindTree(S, Window)) w->Fresh = TRegion();
}

// Without this, a handler that never calls BeginPaint would leave its window due for painting
// forever. Before is removed and Fresh put back: with Before 0..100 and 20..30 invalidated by the
// handler, 20..30 remains. A changed PaintCalls means BeginPaint already did the work.
void ValidateLeftOverL(TSystem& S, TWindowHandle Window, const TRegion& Before, int PaintCallsBefore) {
    TWin* w = FindTree(S, Window);
    if (!w || w->PaintCalls != PaintCallsBefore) return;
    w->Update.Combine(w->Update, Before, TRegion::rgnDiff);
    w->Update.Combine(w->Update, w->Fresh, TRegion::rgnOr);
    if (w->Update.Empty()) w->ErasePending = false;
    w->InternalPaint = false;
    w->FramePending = false;
}

}  // namespace ws

// ---- the public paint cycle

bool RedrawWindow(TWindowHandle Window, const TIntRect* Rect, const TRegion* Region, uint32_t Flags) {
    TSystem& s = System();
    {
        std::lock_guard<std::mutex> guard(s.Lock);
        TWin* w = FindTree(s, Window);
        if (!w) return false;
        // Region takes precedence over Rect; with neither, the whole client area is meant.
        const TRegion area =
            Region ? *Region
            : Rect ? TRegion(*Rect)
                   : TRegion(TIntRect{0, 0, w->Client.Right - w->Client.Left, w->Client.Bottom - w->Client.Top});
        if (Flags & (RdwInvalidate | RdwValidate)) InvalidateL(s, *w, area, Flags);
        else if (Flags & RdwFrame) w->FramePending = true;
        if ((Flags & RdwInternalPaint) && !(Flags & RdwInvalidate)) w->InternalPaint = true;
    }
    // Must stay outside the guarded block: UpdateWindow takes the lock itself and runs window
    // procedures.
    if (Flags & (RdwUpdateNow | RdwEraseNow)) UpdateWindow(Window);
    return true;
}

bool InvalidateRect(TWindowHandle Window, const TIntRect* Rect, bool Erase) {
    return RedrawWindow(Window, Rect, nullptr, RdwInvalidate | (Erase ? RdwErase : 0));
}

bool InvalidateRegion(TWindowHandle Window, const TRegion* Region, bool Erase) {
    if (!Region) return InvalidateRect(Window, nullptr, Erase);
    return RedrawWindow(Window, nullptr, Region, RdwInvalidate | (Erase ? RdwErase : 0));
}

// Children keep their update regions. A pending erase on the window is dropped only once its
// update region is empty.
bool ValidateRect(TWindowHandle Window, const TIntRect* Rect) {
    return RedrawWindow(Window, Rect, nullptr, RdwValidate | RdwNoChildren);
}

bool ValidateRegion(TWindowHandle Window, const TRegion* Region) {
    if (!Region) return ValidateRect(Window, nullptr);
    return RedrawWindow(Window, nullptr, Region, RdwValidate | RdwNoChildren);
}

bool GetUpdateRegion(TWindowHandle Window, TRegion& Region) {
    return WithWindow(Window, false, [&](TWin& w) {
        Region = w.Update;
        return true;
    });
}

bool GetUpdateRect(TWindowHandle Window, TIntRect* Rect, bool Erase) {
    bool erase = false;
    TIntRect box;
    {
        TSystem& s = System();
        std::lock_guard<std::mutex> guard(s.Lock);
        TWin* w = FindTree(s, Window);
        if (!w) return false;
        box = w->Update.Box();
        erase = Erase && w->ErasePending && !w->Update.Empty();
        // Cleared before the message goes out, so the same erase is not requested twice. The
        // update region itself stays.
        if (erase) w->ErasePending = false;
    }
    if (Rect) *Rect = box;
    if (erase) {
        TDCHandle dc = GetDC(Window);
        if (dc) {
            TRegion u;
            GetUpdateRegion(Window, u);
            // Limits the erase to the invalid area, as a context from GetDC is not restricted to
            // it.
            CombineClipRegion(dc, &u, TRegion::rgnCopy);
            SendMessage(Window, MsgEraseBkgnd, uintptr_t(dc), 0);
            ReleaseDC(Window, dc);
        }
    }
    return !box.Empty();
}

bool UpdateWindow(TWindowHandle Window) {
    bool paint = false;
    std::vector<TWindowHandle> children;
    {
        TSystem& s = System();
        std::lock_guard<std::mutex> guard(s.Lock);
        const TWin* w = FindTree(s, Window);
        if (!w || w->Thread != std::this_thread::get_id()) return false;
        if (!(w->Style & WsVisible)) return true;
        paint = NeedsPaint(*w) && !w->Painting && !w->LayeredUpdated;
        // Copied because the paint handler runs without the lock and may change the list. A child
        // destroyed meanwhile is not found by the recursive call, which then returns false.
        children = w->Children;
    }
    if (paint) DispatchMessage(TMessage{Window, MsgPaint, 0, 0});
    for (TWindowHandle c : children) UpdateWindow(c);
    return true;
}

TDCHandle BeginPaint(TWindowHandle Window, TPaintStruct& PS) {
    PS = TPaintStruct{};
    TSystem& s = System();
    bool frame = false;
    {
        std::lock_guard<std::mutex> guard(s.Lock);
        TWin* w = FindTree(s, Window);
        if (!w || w->Thread != std::this_thread::get_id()) return nullptr;
        frame = w->FramePending && !w->Painting &&
                !(w->Client == TIntRect{0, 0, w->Rect.Right - w->Rect.Left, w->Rect.Bottom - w->Rect.Top});
        w->FramePending = false;
    }
    // Sent with the lock released, since the handler may call back into this API. It may even
    // destroy the window, hence the second lookup below.
    if (frame) SendMessage(Window, MsgNcPaint, 1, 0);
    bool erase = false;
    TDCHandle dc = nullptr;
    {
        std::lock_guard<std::mutex> guard(s.Lock);
        TWin* w = FindTree(s, Window);
        if (!w) return nullptr;
        TRegion area;
        // A nested BeginPaint leaves the area empty, so its context can draw nothing and no second
        // erase is sent.
        if (!w->Painting) {
            area = w->Update;
            area.Combine(area, TRegion(VisibleClientBoxL(s, *w, false)), TRegion::rgnAnd);
            erase = w->ErasePending && !area.Empty();
        }
        // Cleared before the erase and the drawing, so anything invalidated during the paint stays
        // due for the next one.
        w->Update = TRegion();
        w->ErasePending = false;
        w->InternalPaint = false;
        ++w->Painting;
        ++w->PaintCalls;
        dc = NewWindowDC(Window, false, &area);
        w->DCs.push_back(dc);
        // The refresh reaches only contexts already listed in DCs, and GetClipBox needs the
        // resulting target, so these steps must keep their order.
        if (TWin* top = TopLevelOf(s, w)) RefreshContextsL(s, *top);
        TIntRect box;
        GetClipBox(dc, box);
        PS.Paint = box;
    }
    PS.DC = dc;
    // A zero answer means the handler did not erase, which leaves the background to the painter.
    if (erase) PS.Erase = SendMessage(Window, MsgEraseBkgnd, uintptr_t(dc), 0) == 0;
    return dc;
}

bool EndPaint(TWindowHandle Window, const TPaintStruct& PS) {
    {
        TSystem& s = System();
        std::lock_guard<std::mutex> guard(s.Lock);
        // The count never drops below zero, even if EndPaint is called without a matching
        // BeginPaint.
        if (TWin* w = FindTree(s, Window); w && w->Painting > 0) --w->Painting;
    }
    return PS.DC ? ReleaseDC(Window, PS.DC) : false;
}

bool IsPainting(TWindowHandle Window) {
    return WithWindow(Window, false, [&](TWin& w) { return w.Painting > 0; });
}

bool SetRedraw(TWindowHandle Window, bool On) {
    return WithWindow(Window, false, [&](TWin& w) {
        // Turning redraw on repaints nothing: InvalidateL dropped what was invalidated meanwhile,
        // so the caller has to invalidate again.
        w.Redraw = On;
        return true;
    });
}

// ---- window contexts

namespace {

// The null paint area leaves the context limited only by the system region. It stays in the
// window's list, and is retargeted with it, until ReleaseDC.
TDCHandle MakeDC(TWindowHandle Window, bool Whole) {
    TSystem& s = System();
    std::lock_guard<std::mutex> guard(s.Lock);
    TWin* w = FindTree(s, Window);
    if (!w || w->Thread != std::this_thread::get_id()) return nullptr;
    TDCHandle dc = NewWindowDC(Window, Whole, nullptr);
    w->DCs.push_back(dc);
    if (TWin* top = TopLevelOf(s, w)) RefreshContextsL(s, *top);
    return dc;
}

}  // namespace

TDCHandle GetDC(TWindowHandle Window) { return MakeDC(Window, false); }
TDCHandle GetWindowDC(TWindowHandle Window) { return MakeDC(Window, true); }

bool ReleaseDC(TWindowHandle Window, TDCHandle DC) {
    if (!IsWindowDC(DC)) return false;
    TSystem& s = System();
    std::lock_guard<std::mutex> guard(s.Lock);
    // The context may outlive its window (then it was detached); it is freed either way.
    const TWindowHandle owner = WindowDCWindow(DC);
    // The owner comes from the context, not from Window. It must leave the list before being
    // freed, or the next refresh would use a dead handle.
    if (TWin* w = owner ? FindTree(s, owner) : nullptr) std::erase(w->DCs, DC);
    (void)Window;
    FreeWindowDC(DC);
    return true;
}

TWindowHandle WindowOfDC(TDCHandle DC) { return WindowDCWindow(DC); }

// ---- layered windows and composition

bool UpdateLayeredWindow(TWindowHandle Window, const TIntPoint* Dst, const TIntPoint* Size, TDCHandle Source,
                         TIntPoint SrcPos, uint8_t ConstantAlpha, uint32_t Flags) {
    {
        TSystem& s = System();
        std::lock_guard<std::mutex> guard(s.Lock);
        const TWin* w = FindTree(s, Window);
        if (!w || w->Parent || !(w->ExStyle & WsExLayered)) return false;
    }
    // A null Dst or Size keeps the current value. The lock is released around the move, so the
    // window is looked up again afterwards.
    if (Dst || Size) {
        const TIntRect r = GetWindowBounds(Window);
        SetWindowPos(Window, 0, Dst ? Dst->X : r.Left, Dst ? Dst->Y : r.Top, Size ? Size->X : r.Right - r.Left,
                     Size ? Size->Y : r.Bottom - r.Top, SwpNoZOrder | SwpNoActivate | SwpNoRedraw);
    }
    TSystem& s = System();
    std::lock_guard<std::mutex> guard(s.Lock);
    TWin* w = FindTree(s, Window);
    if (!w) return false;
    // From here on the window gets its pixels from this call: InvalidateL, FindPaintIn and
    // UpdateWindow all pass over it.
    w->LayeredUpdated = true;
    w->Alpha = ConstantAlpha;
    w->Update = TRegion();
    w->LayeredPerPixel = (Flags & UlwAlpha) != 0;
    // With no surface or no source the call still succeeds; the alpha and flags are recorded but
    // no pixels are copied.
    if (!w->Surface || !Source) return true;
    const TPixelSurface src = SectionSurface(SelectedSection(Source));
    const TPixelSurface dst = SectionSurface(w->Surface);
    if (!src.Bits) return true;
    TPixelSurface view = dst;  // the surface seen from the window's own top-left
    const TIntRect sr = w->SurfaceRect;
    // The source is shifted by the surface's place in the window: with 50 columns off the left
    // edge, sr.Left is 50 and source column SrcPos.X + 50 fills surface column 0.
    ConvertSurface(view, {0, 0, sr.Right - sr.Left, sr.Bottom - sr.Top}, src,
                   {SrcPos.X + sr.Left, SrcPos.Y + sr.Top, SrcPos.X + sr.Right, SrcPos.Y + sr.Bottom});
    return true;  // between 32-bit surfaces the conversion keeps the alpha
}

bool SetLayeredWindowAlpha(TWindowHandle Window, uint8_t Alpha) {
    TSystem& s = System();
    std::lock_guard<std::mutex> guard(s.Lock);
    TWin* w = FindTree(s, Window);
    if (!w || w->Parent || !(w->ExStyle & WsExLayered)) return false;
    // LayeredUpdated is left alone, so a window that only sets its alpha still paints through
    // messages.
    w->Alpha = Alpha;
    return true;
}

bool ExtendFrameIntoClientArea(TWindowHandle Window, const TIntRect& Margins) {
    TSystem& s = System();
    std::lock_guard<std::mutex> guard(s.Lock);
    TWin* w = FindTree(s, Window);
    if (!w || w->Parent) return false;
    // All-zero margins remove the extension instead of storing an empty one.
    if (Margins == TIntRect{}) w->Glass.reset();
    else w->Glass = Margins;
    return true;
}

}  // namespace platform
