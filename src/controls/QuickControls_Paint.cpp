// Painting and invalidation through paint roots: the root paint (system paint message or nested
// for a windowed descendant; through an off-screen bitmap, or onto the window's own pixels when
// one opaque control alone paints the area), one entry's paint with its opacity, a windowless
// control's own paint, and invalidation that asks the paint list what of a control is visible.
#include <algorithm>
#include <optional>

#include "controls/QuickControls.h"
#include "platform/Windows.h"

namespace controls {

namespace {

TPaintStats Stats;

bool IsDestroying(const TControl* C) { return C->ComponentState().Contains(vcl::csDestroying); }

// Every origin and clip change of a paint here passes flag 1, so that a vector renderer attached
// to the bitmap (the root's, or a pooled one from an earlier paint) follows it: without it the
// renderer keeps the translation of the control it was made for and draws the next one there.
// Saves a bitmap's origin and clip and puts them back on every path.
class TBitmapStateGuard {
public:
    explicit TBitmapStateGuard(TDIB* B) : FBitmap(B) {
        if (B) FX = B->OriginX, FY = B->OriginY, FClip = B->ClipRect;
    }
    ~TBitmapStateGuard() {
        if (!FBitmap) return;
        FBitmap->MoveOrigin(FX - FBitmap->OriginX, FY - FBitmap->OriginY, 1);
        FBitmap->SetClipRect(FClip, 1);
    }
    TBitmapStateGuard(const TBitmapStateGuard&) = delete;
    TBitmapStateGuard& operator=(const TBitmapStateGuard&) = delete;

private:
    TDIB* FBitmap = nullptr;
    int32_t FX = 0, FY = 0;
    TRect FClip;
};

// Whether E's opaque rectangle holds all of Area (E paints every pixel there).
bool HidesAll(const TPaintEntry& E, const TRect& Area) {
    if (E.Flags & (peWindowed | peSeeThrough)) return false;
    TRect opaque{};
    E.Control->GetRect_Opacity(opaque);
    opaque = IntersectRects(MovedRect(opaque, E.Offset.X, E.Offset.Y), E.Bounds);
    return opaque.Left <= Area.Left && opaque.Top <= Area.Top && opaque.Right >= Area.Right &&
           opaque.Bottom >= Area.Bottom;
}

// The bottom-most entry that can show in Area: the one whose opaque rectangle holds all of Area
// (it, or opaque entries above it, paint every pixel there), else the list's last. Entries below
// it would be painted over: typically the root's own background under one invalidated control.
int32_t LowestShowing(const TQuickPaintList& List, const TRect& Area) {
    for (int32_t i = 0; i < List.Count(); ++i)
        if (HidesAll(List.Items(i), Area)) return i;
    return List.Count() - 1;
}

// Whether a paint of Area may draw straight onto the window: one entry alone paints there, hides
// all of it, draws only through the bitmap and at full opacity. Its pixels are then the only ones
// the off-screen bitmap would have carried to the window, so they can land there as they are
// drawn. Anything more (entries above it, windowed or translucent ones, drawing on the context,
// which the final copy would cover) keeps the off-screen bitmap.
bool PaintsAlone(const TQuickPaintList& List, const TRect& Area) {
    const int32_t i = LowestShowing(List, Area);
    if (i < 0 || !HidesAll(List.Items(i), Area)) return false;
    for (int32_t j = 0; j < i; ++j)
        if (!IntersectRects(List.Items(j).Bounds, Area).Empty()) return false;
    const TPaintEntry& e = List.Items(i);
    return !(e.Flags & peOverlay) && e.Control->PaintAlpha() > 255 && (PaintFlagsOf(e.Control) & pfNoCanvasHandle);
}

// The same for a device context's origin and clip region.
class TDCStateGuard {
public:
    explicit TDCStateGuard(platform::TDCHandle DC) : FDC(DC) {
        if (!DC) return;
        platform::GetDCOrigin(DC, FX, FY);
        FHadClip = platform::GetClipRegion(DC, FClip);
    }
    ~TDCStateGuard() {
        if (!FDC) return;
        platform::SetDCOrigin(FDC, FX, FY);
        platform::SelectClipRegion(FDC, FHadClip ? &FClip : nullptr);
    }
    TDCStateGuard(const TDCStateGuard&) = delete;
    TDCStateGuard& operator=(const TDCStateGuard&) = delete;
    int32_t X() const { return FX; }
    int32_t Y() const { return FY; }

private:
    platform::TDCHandle FDC = nullptr;
    int32_t FX = 0, FY = 0;
    bool FHadClip = false;
    TRegion FClip;
};

// A bitmap from the temporary pool covering Area (drawing coordinates = Area's), given back on
// every path. Areas up to KeptPixels borrow a pooled section, which keeps its memory between
// paints: a small control repainted every frame then costs no allocation and no fresh pages.
// Larger ones take memory-only bitmaps, whose memory goes back after each paint.
class TTempBitmap {
public:
    static constexpr int64_t KeptPixels = 512 * 512;
    explicit TTempBitmap(const TRect& Area) {
        const int32_t w = Area.Right - Area.Left, h = Area.Bottom - Area.Top;
        FBitmap = graphics::AcquireTempBitmap(w, h, int64_t(w) * h > KeptPixels);
        ++Stats.BitmapsMade;
        FBitmap->MoveOrigin(-Area.Left, -Area.Top, 1);
        FBitmap->SetClipRect(Area, 1);
    }
    ~TTempBitmap() { graphics::ReleaseTempBitmap(FBitmap); }
    TTempBitmap(const TTempBitmap&) = delete;
    TTempBitmap& operator=(const TTempBitmap&) = delete;
    TDIB* operator->() const { return FBitmap; }
    TDIB* Get() const { return FBitmap; }

private:
    TDIB* FBitmap = nullptr;
};

// The window's own pixels under DC as a bitmap covering Area (drawing coordinates = DC's logical
// ones), when DC may draw on all of Area and nothing else; the surface is held until the end.
class TDirectBitmap {
public:
    bool Begin(platform::TDCHandle DC, const TRect& Area) {
        if (!platform::BeginDirectDraw(DC, FDraw)) return false;
        if (!(FDraw.Area == Area)) {
            platform::EndDirectDraw(FDraw);
            return false;
        }
        const platform::TPixelSurface& p = FDraw.Pixels;
        FBitmap.emplace(p.Bits, p.Width, p.Height, p.Stride, 32);
        FBitmap->MoveOrigin(-Area.Left, -Area.Top, 1);
        FBitmap->SetClipRect(Area, 1);
        return true;
    }
    TDirectBitmap() = default;
    ~TDirectBitmap() {
        FBitmap.reset();
        if (FDraw.Section) platform::EndDirectDraw(FDraw);
    }
    TDirectBitmap(const TDirectBitmap&) = delete;
    TDirectBitmap& operator=(const TDirectBitmap&) = delete;
    TDIB* Get() { return FBitmap ? &*FBitmap : nullptr; }

private:
    platform::TDirectDraw FDraw;
    std::optional<TDIB> FBitmap;
};

// Copies Area of Bitmap (drawing coordinates = DC's logical ones) to DC.
void CopyToDC(TDIB& Bitmap, platform::TDCHandle DC, const TRect& Area) {
    if (!DC || !Bitmap.SharedImage) return;
    const TRect src = MovedRect(Area, Bitmap.OriginX, Bitmap.OriginY);
    platform::StretchBitsToDC(DC, Area, Bitmap.SharedImage->Surface(), src, platform::SRCCOPY);
}

// Binds Control's kit canvas to Bitmap (and DC unless pfNoCanvasHandle) for a scope.
class TCanvasBinding {
public:
    TCanvasBinding(TControl* Control, TDIB* Bitmap, platform::TDCHandle DC) : FCanvas(KitCanvas(Control)) {
        if (!FCanvas) return;
        FOldBitmap = FCanvas->Bitmap;
        FOldDC = FCanvas->Handle();
        FCanvas->Bitmap = Bitmap;
        if (!(FCanvas->PaintFlags & pfNoCanvasHandle)) FCanvas->SetHandle(DC);
        FLife = Control->Life();
    }
    ~TCanvasBinding() {
        if (!FCanvas || FLife.expired()) return;
        FCanvas->Bitmap = FOldBitmap;
        FCanvas->SetHandle(FOldDC);
    }
    TCanvasBinding(const TCanvasBinding&) = delete;
    TCanvasBinding& operator=(const TCanvasBinding&) = delete;

private:
    TQuickControlCanvasEx* FCanvas = nullptr;
    TDIB* FOldBitmap = nullptr;
    platform::TDCHandle FOldDC = nullptr;
    std::weak_ptr<void> FLife;
};

// The windowed ancestor-or-self that owns the surface Control paints on, with Control's offset in it.
TWinControl* SurfaceOf(TControl* Control, TPoint& Offset) {
    TControl* c = Control;
    while (c && !dynamic_cast<TWinControl*>(c)) {
        Offset.X += c->Left(), Offset.Y += c->Top();
        c = c->Parent();
    }
    return static_cast<TWinControl*>(c);
}

// Invalidates R (W's coordinates) of the window that paints W: the root's for a windowed kit
// control under a root, else W's own. Children are left alone.
void InvalidateWindowArea(TWinControl* W, TRect R, const TRegion* Region) {
    TPoint off;
    TControl* root = RootOf(W, off);
    auto* rw = dynamic_cast<TWinControl*>(root);
    if (!rw || !KitCanvas(W)) rw = W, off = {};
    if (!rw->HandleAllocated()) return;
    const uint32_t flags = platform::RdwInvalidate | platform::RdwNoChildren;
    if (Region) {
        TRegion r(*Region);
        r.Offset(off.X, off.Y);
        platform::RedrawWindow(rw->WindowHandle(), nullptr, &r, flags);
    } else {
        R = MovedRect(R, off.X, off.Y);
        platform::RedrawWindow(rw->WindowHandle(), &R, nullptr, flags);
    }
}

}  // namespace

TPaintStats& PaintStats() { return Stats; }

// ---- invalidation -------------------------------------------------------------------------------

void InvalidateOutside(TControl* Control) {
    if (!Control) return;
    TRect r{0, 0, Control->Width(), Control->Height()};
    Control->GetRect_Outside(r);
    if (dynamic_cast<TWinControl*>(Control)) {
        // A windowed control's outside lies in its parent's area (or its own window for a top one).
        TWinControl* p = Control->Parent();
        if (!p) return InvalidateWindowArea(static_cast<TWinControl*>(Control), r, nullptr);
        return InvalidateWindowArea(p, MovedRect(r, Control->Left(), Control->Top()), nullptr);
    }
    TPoint off;
    TWinControl* w = SurfaceOf(Control, off);
    if (w) InvalidateWindowArea(w, MovedRect(r, off.X, off.Y), nullptr);
}

void InvalidateRect(TControl* Control, TRect R) {
    if (!Control) return;
    TRect outside{0, 0, Control->Width(), Control->Height()};
    Control->GetRect_Outside(outside);
    R = IntersectRects(R, outside);
    if (R.Empty()) return;
    auto* w = dynamic_cast<TWinControl*>(Control);
    if (w && (!Control->Parent() || (PaintFlagsOf(w) & pfPaintRoot) || !KitCanvas(w))) {
        if (w->HandleAllocated())
            platform::RedrawWindow(w->WindowHandle(), &R, nullptr, platform::RdwInvalidate | platform::RdwNoChildren);
        return;
    }
    if (!Control->Parent()) return;
    InvalidateControlRect(Control->Parent(), Control, MovedRect(R, Control->Left(), Control->Top()));
}

void InvalidateControlRect(TWinControl* Parent, TControl* Control, TRect R) {
    if (!Parent || R.Empty()) return;
    TPoint off;
    auto* root = dynamic_cast<TWinControl*>(RootOf(Parent, off));
    if (!root || !root->HandleAllocated() || !platform::IsWindowVisible(root->WindowHandle())) return;
    TQuickControlCanvasEx* rootKit = KitCanvas(root);
    TQuickControlCanvasEx* kit = KitCanvas(Parent);
    const uint32_t flags = platform::RdwInvalidate | platform::RdwNoChildren;
    // A stale list is not rebuilt here: a burst of changes (a form filled with controls while it
    // is shown) would rebuild it once per change. The plain rectangle is invalidated instead, and
    // the next paint rebuilds the list once.
    if (rootKit && kit && (rootKit->PaintFlags & pfPaintRoot) && !root->ControlState.Contains(vcl::csPaintCopy) &&
        rootKit->PaintListIfAny() && rootKit->PaintListIfAny()->Usable() &&
        rootKit->PaintList().State == TQuickPaintList::plBuilt) {
        const TPaintEntry* e = kit->PaintList().Find(Control);
        if (!e) return;  // nothing of it shows
        if (!e->Region) {
            R = IntersectRects(R, e->Bounds);
            if (R.Empty()) return;
        } else {
            TRegion part(R);
            part.Combine(part, *e->Region, TRegion::rgnAnd);
            if (part.Empty()) return;
            part.Offset(off.X, off.Y);
            platform::RedrawWindow(root->WindowHandle(), nullptr, &part, flags);
            return;
        }
    }
    R = MovedRect(R, off.X, off.Y);
    platform::RedrawWindow(root->WindowHandle(), &R, nullptr, flags);
}

// ---- painting -----------------------------------------------------------------------------------

void PaintEntry(TControl* Control, int32_t EntryFlags, TDIB* Bitmap, platform::TDCHandle DC) {
    TQuickControlCanvasEx* kit = KitCanvas(Control);
    auto paint = [&](TDIB* Into) {
        if (EntryFlags & peWindowed) {
            Control->Perform(platform::MsgPaint, uintptr_t(DC), intptr_t(Into));
        } else if ((EntryFlags & peOverlay) && kit) {
            kit->OverlayPass |= 1;
            auto life = Control->Life();
            Control->Paint();
            if (!life.expired()) kit->OverlayPass &= ~1;
        } else {
            Control->Paint();
        }
    };
    const int32_t alpha = Control->PaintAlpha();
    if (alpha > 255 || (EntryFlags & peWhole)) return paint(Bitmap);
    if (alpha <= 0 || !Bitmap) return;
    // Translucent: painted over a copy of what lies below, then blended back.
    const TRect clip = Bitmap->ClipRect;
    if (clip.Empty()) return;
    TTempBitmap temp(clip);
    Bitmap->CopyRect(*temp.Get(), clip.Left, clip.Top, clip);
    {
        auto life = Control->Life();
        TDIB* old = kit ? kit->Bitmap : nullptr;
        if (kit) kit->Bitmap = temp.Get();
        paint(temp.Get());
        if (life.expired()) return;
        if (kit) kit->Bitmap = old;
    }
    temp->BlendCopy(*Bitmap, clip.Left, clip.Top, clip, alpha);
}

void PaintRootWindow(TWinControl* Self, platform::TDCHandle DC, TDIB* Bitmap) {
    using namespace platform;
    const TWindowHandle window = Self->WindowHandle();
    const uint32_t ownFlags = PaintFlagsOf(Self);
    const bool fromSystem = !DC && !Bitmap;
    TPoint rootOff;
    TControl* root = RootOf(Self, rootOff);
    if (fromSystem && root != Self) {
        // The root paints this window. What the system asks to be painted here is handed to it,
        // so an exposed part of this window is not left unpainted.
        TRegion update;
        if (GetUpdateRegion(window, update) && !update.Empty()) InvalidateWindowArea(Self, {}, &update);
        ValidateRect(window, nullptr);
        return;
    }
    const bool useBitmap = ownFlags & (pfNoFlicker | pfPaintRoot);
    TPaintStruct ps;
    bool begun = false;
    TRegion update;
    TRect area;
    TDCHandle dc = DC;
    if (Bitmap) {
        area = Bitmap->ClipRect;
    } else if (DC) {
        GetClipBox(DC, area);
    } else {
        if (useBitmap) GetUpdateRegion(window, update);
        dc = BeginPaint(window, ps);
        begun = true;
        area = ps.Paint;
    }
    const TWindowHandle h = window;
    auto finish = [&] {
        if (begun && IsWindow(h)) EndPaint(h, ps);
    };
    area = IntersectRects(area, {-PlaneExtent, -PlaneExtent, PlaneExtent, PlaneExtent});
    if (area.Empty() || IsDestroying(Self) || (begun && !dc)) return finish();

    TQuickControlCanvasEx* kit = KitCanvas(Self);
    TQuickPaintList* list = kit ? kit->PaintListIfAny() : nullptr;
    if (kit && (ownFlags & pfPaintRoot)) {
        list = &kit->PaintList();
        if (list->Usable() && list->State == TQuickPaintList::plStale) BuildPaintList(Self);
    }
    TPoint rootOffUnused;
    if (list) {
        auto* r = dynamic_cast<TWinControl*>(RootOf(Self, rootOffUnused));
        TQuickControlCanvasEx* rk = r ? KitCanvas(r) : nullptr;
        if (!rk || !rk->PaintListIfAny() || !rk->PaintListIfAny()->Usable() || list->State != TQuickPaintList::plBuilt)
            list = nullptr;
    }
    if (Self->ControlState.Contains(vcl::csPaintCopy)) list = nullptr;

    std::optional<TTempBitmap> made;
    TDirectBitmap direct;
    TDIB* target = Bitmap;
    if (!target && useBitmap) {
        if (list && list->BaseClip) CombineClipRegion(dc, list->BaseClip.get(), TRegion::rgnAnd);
        if (begun && list && PaintsAlone(*list, area) && direct.Begin(dc, area)) {
            target = direct.Get();
        } else {
            made.emplace(area);
            target = made->Get();
            if (!update.Empty()) target->SetClipRect(IntersectRects(area, update.Box()), 1);
        }
        ++Stats.RootPaints;
        Stats.RootPixels += int64_t(area.Right - area.Left) * (area.Bottom - area.Top);
    }
    auto life = Self->Life();
    {
        TBitmapStateGuard bitmapState(target);
        TCanvasBinding own(Self, target, dc);
        if (!list) {
            // The platform's order: the control's own picture, then its windowless children.
            if (!(ownFlags & pfNoPaint)) Self->PaintWindow(dc);
            if (life.expired()) return;
            for (TControl* c : WindowlessChildren(Self)) {
                if (!c->Visible() || IntersectRects(area, c->BoundsRect()).Empty()) continue;
                auto cl = c->Life();
                TBitmapStateGuard childState(target);
                TDCStateGuard dcState(dc);
                if (dc) {
                    SetDCOrigin(dc, dcState.X() + c->Left(), dcState.Y() + c->Top());
                    IntersectClipRect(dc, {0, 0, c->Width(), c->Height()});
                }
                if (target) {
                    target->MoveOrigin(c->Left(), c->Top(), 1);
                    if (!target->IntersectClipRect({0, 0, c->Width(), c->Height()}, target->ClipRect, 1)) continue;
                }
                c->Perform(MsgPaint, uintptr_t(dc), intptr_t(target));
                if (life.expired()) return;
            }
        } else {
            for (int32_t i = LowestShowing(*list, area); i >= 0 && !life.expired(); --i) {
                if (i >= list->Count()) continue;  // a paint changed the list: what is left is still valid
                const TPaintEntry e = list->Items(i);
                if (IntersectRects(e.Bounds, area).Empty()) continue;
                TBitmapStateGuard entryState(target);
                const bool useDC = dc && !(PaintFlagsOf(e.Control) & pfNoCanvasHandle);
                TDCStateGuard dcState(useDC ? dc : nullptr);
                if (useDC) {
                    SetDCOrigin(dc, dcState.X() + e.Offset.X, dcState.Y() + e.Offset.Y);
                    IntersectClipRect(dc, MovedRect(e.Bounds, -e.Offset.X, -e.Offset.Y));
                }
                target->MoveOrigin(e.Offset.X, e.Offset.Y, 1);
                const TRect bounds = MovedRect(e.Bounds, -e.Offset.X, -e.Offset.Y);
                if (!target->IntersectClipRect(bounds, target->ClipRect, 1)) continue;
                TCanvasBinding bind(e.Control, target, useDC ? dc : nullptr);
                if ((PaintFlagsOf(e.Control) & pfClipRects) && !(e.Flags & peWindowed) && e.Region) {
                    const TRect clip = target->ClipRect;
                    for (const TRect& rr : e.Region->RectsInOrder()) {
                        if (target->IntersectClipRect(MovedRect(rr, -e.Offset.X, -e.Offset.Y), clip, 1))
                            PaintEntry(e.Control, 0, target, useDC ? dc : nullptr);
                        target->SetClipRect(clip, 1);
                    }
                } else {
                    PaintEntry(e.Control, e.Flags, target, useDC ? dc : nullptr);
                }
            }
            if (life.expired()) return;
        }
    }
    if (made && IsWindow(h)) CopyToDC(*made->Get(), dc, area);
    finish();
}

void PaintRootToBitmap(TControl* Control, TDIB& Bitmap, int32_t X, int32_t Y) {
    if (!Control) return;
    TPoint off;
    auto* root = dynamic_cast<TWinControl*>(RootOf(Control, off));
    if (!root || IsDestroying(root)) return;
    TBitmapStateGuard state(&Bitmap);
    Bitmap.MoveOrigin(X - off.X, Y - off.Y, 1);
    if (!Bitmap.IntersectClipRect({0, 0, root->Width(), root->Height()}, Bitmap.ClipRect, 1)) return;
    root->Perform(platform::MsgPaint, 0, intptr_t(&Bitmap));
}

// ---- the windowless control's paint -------------------------------------------------------------

void TQuickGraphicControl::WMPaint(vcl::TMessage& Message) {
    using namespace platform;
    auto* dc = reinterpret_cast<TDCHandle>(Message.WParam);
    auto* given = reinterpret_cast<TDIB*>(Message.LParam);
    if ((!dc && !given) || IsDestroying(this)) return;
    auto life = Life();
    if (!(FPaintFlags & pfNoFlicker) && !given) {
        TCanvasBinding bind(this, nullptr, dc);
        Paint();
        return;
    }
    TRect box{0, 0, Width(), Height()};
    std::optional<TTempBitmap> made;
    TDIB* target = given;
    if (!target) {
        TRect clip;
        GetClipBox(dc, clip);
        box = IntersectRects(clip, box);
        if (box.Empty()) return;
        made.emplace(box);
        target = made->Get();
        if ((FPaintFlags & pfTransparent) && Parent()) {
            // The parent's own picture as the background, drawn in the parent's coordinates.
            TBitmapStateGuard g(target);
            target->MoveOrigin(-Left(), -Top(), 1);
            TCanvasBinding pb(Parent(), target, nullptr);
            Parent()->PaintWindow(dc);
            if (life.expired()) return;
        }
    } else {
        box = IntersectRects(box, given->ClipRect);
    }
    {
        TBitmapStateGuard g(target);
        if (!target->IntersectClipRect(box, target->ClipRect, 1) && !made) return;
        TCanvasBinding bind(this, target, dc);
        if ((FPaintFlags & pfClipRects) && dc) {
            TRegion rgn;
            if (!GetClipRegion(dc, rgn)) GetSystemRegion(dc, rgn);
            const TRect clip = target->ClipRect;
            for (const TRect& r : rgn.RectsInOrder()) {
                if (target->IntersectClipRect(r, clip, 1)) Paint();
                if (life.expired()) return;
                target->SetClipRect(clip, 1);
            }
        } else if (!target->ClipRect.Empty()) {
            Paint();
            if (life.expired()) return;
        }
    }
    if (made) CopyToDC(*made->Get(), dc, box);
}

}  // namespace controls
