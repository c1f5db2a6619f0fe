// The paint list: its records and the pass that fills the lists of a root and of every windowed
// kit control below it, top-most control first, each control given only what no opaque control
// above it covers.
#include "controls/QuickControls.h"

#include <algorithm>
#include <optional>

namespace controls {

// What is still uncovered while lists are built: the root's area kept tile by tile, each tile
// with the opaque rectangles that cover parts of it, so that each step touches only the tiles
// near its rectangle and region arithmetic runs only where covered parts meet it. Building thus
// stays linear in the number of controls. Coordinates are those of the control being built;
// Shift moves them into the root's.
class TPaintCoverage {
public:
    explicit TPaintCoverage(const TRect& Area) : FArea(Area) {
        const int64_t w = std::max(0, Area.Right - Area.Left), h = std::max(0, Area.Bottom - Area.Top);
        FTile = int32_t(std::max<int64_t>(64, (std::max(w, h) + 127) / 128));  // at most 128 x 128 tiles
        FCols = int32_t((w + FTile - 1) / FTile), FRows = int32_t((h + FTile - 1) / FTile);
        FCovered.resize(size_t(FCols) * size_t(FRows));
    }
    TPoint Shift;  // the current control's top-left in the root

    // The uncovered part of R, in the current control's coordinates. Pieces of several tiles
    // are joined pairwise, so a part spanning many tiles costs about its size times a log.
    TRegion Part(const TRect& R) const {
        std::vector<TRect> plain;
        std::vector<TRegion> pieces;
        std::vector<TRect> hits;
        ForTiles(R, [&](size_t i, const TRect& Part) {
            hits.clear();
            for (const TRect& c : FCovered[i]) {
                const TRect h = IntersectRects(c, Part);
                if (!h.Empty()) hits.push_back(h);
            }
            if (hits.empty()) return plain.push_back(Part);
            TRegion piece(Part);
            piece.Combine(piece, TRegion::FromRects(hits), TRegion::rgnDiff);
            if (!piece.Empty()) pieces.push_back(std::move(piece));
        });
        if (!plain.empty()) pieces.push_back(plain.size() == 1 ? TRegion(plain[0]) : TRegion::FromRects(plain));
        if (pieces.empty()) return {};
        for (size_t step = 1; step < pieces.size(); step *= 2)
            for (size_t i = 0; i + step < pieces.size(); i += 2 * step)
                pieces[i].Combine(pieces[i], pieces[i + step], TRegion::rgnOr);
        TRegion r = std::move(pieces[0]);
        r.Offset(-Shift.X, -Shift.Y);
        return r;
    }
    // Whether nothing covers any of R (R within the root): then the part is R itself.
    bool Untouched(const TRect& R) const {
        bool touched = false;
        ForTiles(R, [&](size_t i, const TRect& Part) {
            for (const TRect& c : FCovered[i])
                if (!touched && !IntersectRects(c, Part).Empty()) touched = true;
        });
        return !touched;
    }
    // Whether any pixel of R is uncovered; tiles nothing covers answer at once.
    bool AnyUncovered(const TRect& R) const {
        bool any = false;
        std::vector<TRect> hits;
        ForTiles(R, [&](size_t i, const TRect& Part) {
            if (any) return;
            hits.clear();
            for (const TRect& c : FCovered[i]) {
                const TRect h = IntersectRects(c, Part);
                if (!h.Empty()) hits.push_back(h);
            }
            if (hits.empty()) return void(any = true);
            TRegion piece(Part);
            piece.Combine(piece, TRegion::FromRects(hits), TRegion::rgnDiff);
            any = !piece.Empty();
        });
        return any;
    }
    void Subtract(const TRect& R) {
        ForTiles(R, [&](size_t i, const TRect& Part) { FCovered[i].push_back(Part); });
    }

private:
    // F(index, R within the tile) for each tile R touches, R in the current coordinates.
    template <class F>
    void ForTiles(const TRect& R, F&& Fn) const {
        const TRect r = IntersectRects(MovedRect(R, Shift.X, Shift.Y), FArea);
        if (r.Empty()) return;
        const int32_t c0 = (r.Left - FArea.Left) / FTile, c1 = (r.Right - 1 - FArea.Left) / FTile;
        const int32_t r0 = (r.Top - FArea.Top) / FTile, r1 = (r.Bottom - 1 - FArea.Top) / FTile;
        for (int32_t y = r0; y <= r1; ++y)
            for (int32_t x = c0; x <= c1; ++x) {
                const TRect tile{FArea.Left + x * FTile, FArea.Top + y * FTile, FArea.Left + (x + 1) * FTile,
                                 FArea.Top + (y + 1) * FTile};
                Fn(size_t(y) * size_t(FCols) + size_t(x), IntersectRects(tile, r));
            }
    }
    TRect FArea;
    int32_t FTile = 64, FCols = 0, FRows = 0;
    std::vector<std::vector<TRect>> FCovered;  // per tile: the covered rectangles within it
};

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
void Build(TWinControl* C, TRegion* BaseClip, int32_t RootDX, int32_t RootDY, TPaintCoverage& Remaining, TRect Area) {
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
    if (flags & pfOverlay)
        list.Enter(C, {0, 0}, peWhole | peOverlay | peSeeThrough, IntersectRects(OutsideOf(C), Area), Remaining);

    std::vector<TWinControl*> windowed = WindowedChildren(C);
    for (auto it = windowed.rbegin(); it != windowed.rend(); ++it) {
        TWinControl* w = *it;
        const TRect r = IntersectRects(MovedRect(OutsideOf(w), w->Left(), w->Top()), Area);
        if (KitCanvas(w) && !IsRoot(w)) {
            if (w->HandleAllocated() && w->Visible()) list.Enter(w, {w->Left(), w->Top()}, peWindowed, r, Remaining);
            // An opaque child's opaque parts hide what lies below it here too: it works on
            // Remaining itself, a translucent one on a copy.
            const bool opaque = w->PaintAlpha() > 255;
            std::optional<TPaintCoverage> copy;
            if (!opaque) copy.emplace(Remaining);
            TPaintCoverage& rem = opaque ? Remaining : *copy;
            const TPoint shift = rem.Shift;
            rem.Shift = {shift.X + w->Left(), shift.Y + w->Top()};
            Build(w, BaseClip, RootDX + w->Left(), RootDY + w->Top(), rem, MovedRect(r, -w->Left(), -w->Top()));
            rem.Shift = shift;
        } else if (w->Visible() && BaseClip) {
            Remaining.Subtract(w->BoundsRect());
            TRegion rb(MovedRect(w->BoundsRect(), RootDX, RootDY));
            BaseClip->Combine(*BaseClip, rb, TRegion::rgnDiff);
        }
    }
    std::vector<TControl*> windowless = WindowlessChildren(C);
    for (auto it = windowless.rbegin(); it != windowless.rend(); ++it) {
        TControl* c = *it;
        if (!c->Visible() || (PaintFlagsOf(c) & pfNoPaint)) continue;
        list.Enter(c, {c->Left(), c->Top()}, 0, IntersectRects(MovedRect(OutsideOf(c), c->Left(), c->Top()), Area),
                   Remaining);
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

bool TQuickPaintList::Enter(TControl* Control, TPoint Offset, int32_t Flags, const TRect& R,
                            TPaintCoverage& Remaining) {
    if (R.Empty()) return false;
    TPaintEntry e;
    e.Control = Control;
    e.Offset = Offset;
    e.Flags = Flags;
    if (Flags & peWhole) {
        // Painted whole anyway: its bounds are the candidate, no region is kept.
        if (!Remaining.AnyUncovered(R)) return false;
        e.Bounds = R;
    } else if (Remaining.Untouched(R)) {
        e.Bounds = R;  // the common case: nothing above overlaps it
    } else {
        TRegion part = Remaining.Part(R);
        if (part.Empty()) return false;
        e.Bounds = part.Box();
        if (part.RectsInOrder().size() > 1) e.Region = new TRegion(std::move(part));
    }
    Entries.push_back(e);
    if (Flags & (peWindowed | peSeeThrough)) return true;
    TRect opaque{};
    Control->GetRect_Opacity(opaque);
    opaque = IntersectRects(MovedRect(opaque, Offset.X, Offset.Y), R);
    if (!opaque.Empty()) Remaining.Subtract(opaque);
    return true;
}

void BuildPaintList(TWinControl* Root) {
    if (!Root || !KitCanvas(Root)) return;
    ++BuildCount;
    // Every entry lies within the root's rectangle, so that is all the coverage needs to hold.
    TPaintCoverage remaining({0, 0, Root->Width(), Root->Height()});
    Build(Root, nullptr, 0, 0, remaining, {0, 0, Root->Width(), Root->Height()});
}

int64_t PaintListBuildCount() { return BuildCount; }

}  // namespace controls
