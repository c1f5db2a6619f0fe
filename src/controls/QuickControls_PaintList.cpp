// The paint list: its records and the pass that fills the lists of a root and of every windowed
// kit control below it, top-most control first, each control given only what no opaque control
// above it covers.
#include "controls/QuickControls.h"

#include <algorithm>

namespace controls {

namespace {

int64_t BuildCount = 0;

TRect OutsideOf(TControl* C) {
    TRect r{0, 0, C->Width(), C->Height()};
    C->GetRect_Outside(r);
    return r;
}

bool IsRoot(const TControl* C) { return PaintFlagsOf(C) & pfPaintRoot; }

// Step 2: the lists below an invisible control say nothing is shown.
void ClearBelow(TWinControl* C) {
    for (TWinControl* w : WindowedChildren(C)) {
        TQuickControlCanvasEx* k = KitCanvas(w);
        if (!k || IsRoot(w)) continue;
        k->PaintList().Clear();
        k->PaintList().State = TQuickPaintList::plBuilt;
        ClearBelow(w);
    }
}

// Control's coordinates throughout; RootDX/RootDY move them into the root's (the base clip's).
void Build(TWinControl* C, TRegion* BaseClip, int32_t RootDX, int32_t RootDY, TRegion& Remaining, TRect Area) {
    TQuickControlCanvasEx* kit = KitCanvas(C);
    if (!kit || C->ComponentState().Contains(vcl::csDestroying)) return;
    TQuickPaintList& list = kit->PaintList();
    list.Clear();
    list.State = TQuickPaintList::plBuilt;
    if (!C->Visible()) {
        ClearBelow(C);
        return;
    }
    const uint32_t flags = kit->PaintFlags;
    bool madeBase = false;
    if (!BaseClip && (flags & pfPaintRoot)) {
        list.BaseClip = C->GetRgn_BaseClip();
        BaseClip = list.BaseClip.get();
        madeBase = BaseClip != nullptr;
    }
    const TRect own{0, 0, C->Width(), C->Height()};
    Area = IntersectRects(Area, own);
    if (flags & pfOverlay) list.Enter(C, {0, 0}, peWhole | peOverlay | peSeeThrough, IntersectRects(OutsideOf(C), Area), Remaining);

    std::vector<TWinControl*> windowed = WindowedChildren(C);
    for (auto it = windowed.rbegin(); it != windowed.rend(); ++it) {
        TWinControl* w = *it;
        const TRect r = IntersectRects(MovedRect(OutsideOf(w), w->Left(), w->Top()), Area);
        if (KitCanvas(w) && !IsRoot(w)) {
            if (w->HandleAllocated() && w->Visible()) list.Enter(w, {w->Left(), w->Top()}, peWindowed, r, Remaining);
            // An opaque child's opaque parts hide what lies below it here too: it works on
            // Remaining itself, a translucent one on a copy.
            const bool opaque = w->PaintAlpha() > 255;
            TRegion copy;
            TRegion& rem = opaque ? Remaining : (copy = Remaining, copy);
            rem.Offset(-w->Left(), -w->Top());
            Build(w, BaseClip, RootDX + w->Left(), RootDY + w->Top(), rem, MovedRect(r, -w->Left(), -w->Top()));
            if (opaque) rem.Offset(w->Left(), w->Top());
        } else if (w->Visible() && BaseClip) {
            const TRegion b(w->BoundsRect());
            Remaining.Combine(Remaining, b, TRegion::rgnDiff);
            TRegion rb(MovedRect(w->BoundsRect(), RootDX, RootDY));
            BaseClip->Combine(*BaseClip, rb, TRegion::rgnDiff);
        }
    }
    std::vector<TControl*> windowless = WindowlessChildren(C);
    for (auto it = windowless.rbegin(); it != windowless.rend(); ++it) {
        TControl* c = *it;
        if (!c->Visible() || (PaintFlagsOf(c) & pfNoPaint)) continue;
        list.Enter(c, {c->Left(), c->Top()}, 0, IntersectRects(MovedRect(OutsideOf(c), c->Left(), c->Top()), Area), Remaining);
    }
    if (!(flags & pfNoPaint)) list.Enter(C, {0, 0}, peWhole, Area, Remaining);
    if (madeBase && *list.BaseClip == TRegion(own)) list.BaseClip.reset();
}

}  // namespace

TRect IntersectRects(const TRect& A, const TRect& B) {
    TRect r{std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right), std::min(A.Bottom, B.Bottom)};
    return r.Empty() ? TRect{} : r;
}

TRect MovedRect(TRect R, int32_t DX, int32_t DY) {
    auto add = [](int32_t V, int32_t D) {
        return int32_t(std::clamp<int64_t>(int64_t(V) + D, -PlaneExtent, PlaneExtent));
    };
    return {add(R.Left, DX), add(R.Top, DY), add(R.Right, DX), add(R.Bottom, DY)};
}

void TQuickPaintList::Clear() {
    for (TPaintEntry& e : Entries) delete e.Region;
    Entries.clear();
}

const TPaintEntry* TQuickPaintList::Find(const TControl* Control) const {
    for (const TPaintEntry& e : Entries)
        if (e.Control == Control) return &e;
    return nullptr;
}

bool TQuickPaintList::Enter(TControl* Control, TPoint Offset, int32_t Flags, const TRect& R, TRegion& Remaining) {
    if (R.Empty() || !Remaining.Overlaps(R)) return false;
    TRegion part(R);
    part.Combine(part, Remaining, TRegion::rgnAnd);
    if (part.Empty()) return false;
    TPaintEntry e;
    e.Control = Control;
    e.Offset = Offset;
    e.Bounds = part.Box();
    e.Flags = Flags;
    if (part.RectsInOrder().size() > 1) e.Region = new TRegion(std::move(part));
    Entries.push_back(e);
    if (Flags & (peWindowed | peSeeThrough)) return true;
    TRect opaque{};
    Control->GetRect_Opacity(opaque);
    opaque = IntersectRects(MovedRect(opaque, Offset.X, Offset.Y), R);
    if (!opaque.Empty()) Remaining.Combine(Remaining, TRegion(opaque), TRegion::rgnDiff);
    return true;
}

void BuildPaintList(TWinControl* Root) {
    if (!Root || !KitCanvas(Root)) return;
    ++BuildCount;
    // Not the whole 32-bit plane: the region is moved into each windowed descendant's coordinates.
    constexpr int32_t Far = 1 << 29;
    TRegion remaining(TRect{-Far, -Far, Far, Far});
    Build(Root, nullptr, 0, 0, remaining, {0, 0, Root->Width(), Root->Height()});
}

int64_t PaintListBuildCount() { return BuildCount; }

}  // namespace controls
