// The region algebra: every combination is rebuilt in the canonical banded form, so equal pixel
// sets compare equal rectangle by rectangle.
#include <algorithm>
#include <limits>
#include <utility>

#include "platform/Region.h"

namespace platform {

namespace {

using TSpans = std::vector<std::pair<int32_t, int32_t>>;

// The rectangles of one operand swept from the top down, one elementary band at a time: the cost
// of a band is that of the rectangles crossing it, so combining regions of thousands of
// rectangles stays near linear.
class TSweep {
public:
    explicit TSweep(const std::vector<TIntRect>& Rects) {
        for (const TIntRect& r : Rects)
            if (!r.Empty()) FSorted.push_back(r);
        std::stable_sort(FSorted.begin(), FSorted.end(),
                         [](const TIntRect& A, const TIntRect& B) { return A.Top < B.Top; });
    }
    // The merged spans over the band starting at Y0; bands come in increasing order and no
    // rectangle edge lies inside one.
    void SpansAt(int32_t Y0, TSpans& Out) {
        while (FNext < FSorted.size() && FSorted[FNext].Top <= Y0) FActive.push_back(FSorted[FNext++]);
        std::erase_if(FActive, [Y0](const TIntRect& R) { return R.Bottom <= Y0; });
        FRaw.clear();
        for (const TIntRect& r : FActive) FRaw.emplace_back(r.Left, r.Right);
        std::sort(FRaw.begin(), FRaw.end());
        Out.clear();
        for (const auto& p : FRaw) {
            if (!Out.empty() && p.first <= Out.back().second) Out.back().second = std::max(Out.back().second, p.second);
            else Out.push_back(p);
        }
    }

private:
    std::vector<TIntRect> FSorted, FActive;
    TSpans FRaw;
    size_t FNext = 0;
};

bool Apply(bool A, bool B, TRegion::TCombineMode Mode) {
    switch (Mode) {
    case TRegion::rgnAnd: return A && B;
    case TRegion::rgnOr: return A || B;
    case TRegion::rgnXor: return A != B;
    case TRegion::rgnDiff: return A && !B;
    case TRegion::rgnCopy: return A;
    }
    return false;
}

// A op B of two sorted lists of disjoint spans, touching spans of the result joined. Xs is a
// buffer the caller keeps between calls.
void CombineSpans(const TSpans& A, const TSpans& B, TRegion::TCombineMode Mode, std::vector<int32_t>& Xs, TSpans& Out) {
    Xs.clear();
    for (const auto& p : A) Xs.insert(Xs.end(), {p.first, p.second});
    const size_t half = Xs.size();
    for (const auto& p : B) Xs.insert(Xs.end(), {p.first, p.second});
    std::inplace_merge(Xs.begin(), Xs.begin() + std::ptrdiff_t(half), Xs.end());
    Xs.erase(std::unique(Xs.begin(), Xs.end()), Xs.end());
    Out.clear();
    size_t ia = 0, ib = 0;
    for (size_t i = 0; i + 1 < Xs.size(); ++i) {
        const int32_t x = Xs[i];
        while (ia < A.size() && A[ia].second <= x) ++ia;
        while (ib < B.size() && B[ib].second <= x) ++ib;
        const bool inA = ia < A.size() && A[ia].first <= x, inB = ib < B.size() && B[ib].first <= x;
        if (!Apply(inA, inB, Mode)) continue;
        if (!Out.empty() && Out.back().second == x) Out.back().second = Xs[i + 1];
        else Out.emplace_back(x, Xs[i + 1]);
    }
}

// The banded form: elementary bands from every edge, identical neighbouring bands merged.
std::vector<TIntRect> Banded(const std::vector<TIntRect>& A, const std::vector<TIntRect>& B,
                             TRegion::TCombineMode Mode) {
    std::vector<int32_t> ys;
    for (const auto* set : {&A, &B})
        for (const TIntRect& r : *set)
            if (!r.Empty()) ys.insert(ys.end(), {r.Top, r.Bottom});
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    std::vector<TIntRect> out;
    TSweep sa(A), sb(B);
    TSpans spansA, spansB, s, last;
    std::vector<int32_t> xs;
    int32_t lastBottom = std::numeric_limits<int32_t>::min();
    size_t bandStart = 0;
    for (size_t i = 0; i + 1 < ys.size(); ++i) {
        sa.SpansAt(ys[i], spansA);
        sb.SpansAt(ys[i], spansB);
        CombineSpans(spansA, spansB, Mode, xs, s);
        if (s.empty()) continue;
        if (s == last && lastBottom == ys[i]) {
            for (size_t k = bandStart; k < out.size(); ++k) out[k].Bottom = ys[i + 1];
        } else {
            bandStart = out.size();
            for (const auto& p : s) out.push_back({p.first, ys[i], p.second, ys[i + 1]});
            last = s;
        }
        lastBottom = ys[i + 1];
    }
    return out;
}

// The first rectangle of the banded list whose band ends below Y (bands are sorted and disjoint,
// so their bottoms rise with them).
std::vector<TIntRect>::const_iterator FirstBandBelow(const std::vector<TIntRect>& Rects, int32_t Y) {
    return std::upper_bound(Rects.begin(), Rects.end(), Y, [](int32_t V, const TIntRect& R) { return V < R.Bottom; });
}

// Appends the banded rectangles [First, Last), which lie below Out's, to Out, joining the two
// bands at the seam when they touch and hold the same spans, so the result is banded too.
void AppendBanded(std::vector<TIntRect>& Out, std::vector<TIntRect>::const_iterator First,
                  std::vector<TIntRect>::const_iterator Last) {
    if (First == Last) return;
    if (!Out.empty()) {
        size_t outBand = Out.size();
        while (outBand > 0 && Out[outBand - 1].Top == Out.back().Top) --outBand;
        auto addEnd = First;
        while (addEnd != Last && addEnd->Top == First->Top) ++addEnd;
        bool same = Out.back().Bottom == First->Top && size_t(addEnd - First) == Out.size() - outBand;
        for (size_t k = 0; same && k < Out.size() - outBand; ++k)
            same = Out[outBand + k].Left == First[std::ptrdiff_t(k)].Left &&
                   Out[outBand + k].Right == First[std::ptrdiff_t(k)].Right;
        if (same) {
            for (size_t k = outBand; k < Out.size(); ++k) Out[k].Bottom = First->Bottom;
            First = addEnd;
        }
    }
    Out.insert(Out.end(), First, Last);
}

}  // namespace

TRegion::TRegion(const TIntRect& R) {
    if (!R.Empty()) Rects.push_back(R);
}

TRegion TRegion::FromRects(const std::vector<TIntRect>& Rects) {
    TRegion r;
    r.Rects = Banded(Rects, {}, rgnOr);
    return r;
}

void TRegion::Combine(const TRegion& A, const TRegion& B, TCombineMode Mode) {
    // Operands are in banded form already: the cases that leave one of them as it is are copies.
    if (Mode == rgnCopy || (B.Empty() && Mode != rgnAnd) ||
        (Mode == rgnDiff && !A.Box().Empty() && !B.Overlaps(A.Box()))) {
        if (this != &A) Rects = A.Rects;
        return;
    }
    if (A.Empty() && (Mode == rgnOr || Mode == rgnXor)) {
        if (this != &B) Rects = B.Rects;
        return;
    }
    if (Mode == rgnAnd && (A.Empty() || B.Empty())) {
        Rects.clear();
        return;
    }
    // Two rectangles (a window's visible area and a clip, the common case of every paint): their
    // common part is one rectangle or none, already in banded form.
    if (Mode == rgnAnd && A.Rects.size() == 1 && B.Rects.size() == 1) {
        const TIntRect &a = A.Rects[0], &b = B.Rects[0];
        const TIntRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                         std::min(a.Bottom, b.Bottom)};
        if (r.Empty()) Rects.clear();
        else Rects.assign(1, r);
        return;
    }
    // Only A's bands within B's height can change: the ones above and below are kept as they are
    // (and, for an intersection, dropped), so taking one rectangle out of a large region costs
    // little more than copying it.
    const TIntRect bb = B.Box();
    const auto middle = FirstBandBelow(A.Rects, bb.Top);
    const auto below =
        std::lower_bound(middle, A.Rects.end(), bb.Bottom, [](const TIntRect& R, int32_t V) { return R.Top < V; });
    std::vector<TIntRect> changed = Banded(std::vector<TIntRect>(middle, below), B.Rects, Mode);
    if (Mode == rgnAnd) {
        Rects = std::move(changed);
        return;
    }
    std::vector<TIntRect> out(A.Rects.cbegin(), middle);
    AppendBanded(out, changed.cbegin(), changed.cend());
    AppendBanded(out, below, A.Rects.cend());
    Rects = std::move(out);
}

TRegion TRegion::Combined(const TRegion& B, TCombineMode Mode) const {
    TRegion r;
    r.Combine(*this, B, Mode);
    return r;
}

TIntRect TRegion::Box() const {
    if (Rects.empty()) return {};
    TIntRect b = Rects.front();
    for (const TIntRect& r : Rects) {
        b.Left = std::min(b.Left, r.Left), b.Top = std::min(b.Top, r.Top);
        b.Right = std::max(b.Right, r.Right), b.Bottom = std::max(b.Bottom, r.Bottom);
    }
    return b;
}

void TRegion::Offset(int32_t DX, int32_t DY) {
    for (TIntRect& r : Rects) r.Left += DX, r.Right += DX, r.Top += DY, r.Bottom += DY;
}

bool TRegion::Contains(int32_t X, int32_t Y) const {
    for (auto it = FirstBandBelow(Rects, Y); it != Rects.end() && it->Top <= Y; ++it)
        if (X >= it->Left && X < it->Right) return true;
    return false;
}

bool TRegion::Overlaps(const TIntRect& R) const {
    if (R.Empty()) return false;
    for (auto it = FirstBandBelow(Rects, R.Top); it != Rects.end() && it->Top < R.Bottom; ++it)
        if (it->Left < R.Right && R.Left < it->Right) return true;
    return false;
}

}  // namespace platform
