// The region algebra: every combination is rebuilt in the canonical banded form, so equal pixel
// sets compare equal rectangle by rectangle.
#include <algorithm>
#include <limits>
#include <utility>

#include "platform/Region.h"

namespace platform {

namespace {

using TSpans = std::vector<std::pair<int32_t, int32_t>>;

// Spans of Rects over the band [Y0, Y1), which no rectangle edge crosses.
TSpans SpansIn(const std::vector<TIntRect>& Rects, int32_t Y0, int32_t Y1) {
    TSpans s;
    for (const TIntRect& r : Rects)
        if (r.Top <= Y0 && r.Bottom >= Y1 && r.Left < r.Right) s.emplace_back(r.Left, r.Right);
    std::sort(s.begin(), s.end());
    TSpans merged;
    for (const auto& p : s) {
        if (!merged.empty() && p.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, p.second);
        else
            merged.push_back(p);
    }
    return merged;
}

bool Covered(const TSpans& S, int32_t X) {
    for (const auto& p : S)
        if (X >= p.first && X < p.second) return true;
    return false;
}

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

TSpans CombineSpans(const TSpans& A, const TSpans& B, TRegion::TCombineMode Mode) {
    std::vector<int32_t> xs;
    for (const auto& p : A) xs.insert(xs.end(), {p.first, p.second});
    for (const auto& p : B) xs.insert(xs.end(), {p.first, p.second});
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    TSpans out;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
        if (!Apply(Covered(A, xs[i]), Covered(B, xs[i]), Mode)) continue;
        if (!out.empty() && out.back().second == xs[i])
            out.back().second = xs[i + 1];
        else
            out.emplace_back(xs[i], xs[i + 1]);
    }
    return out;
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
    TSpans last;
    int32_t lastBottom = std::numeric_limits<int32_t>::min();
    size_t bandStart = 0;
    for (size_t i = 0; i + 1 < ys.size(); ++i) {
        const TSpans s = CombineSpans(SpansIn(A, ys[i], ys[i + 1]), SpansIn(B, ys[i], ys[i + 1]), Mode);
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
    Rects = Banded(A.Rects, Mode == rgnCopy ? std::vector<TIntRect>{} : B.Rects, Mode);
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
    for (const TIntRect& r : Rects)
        if (X >= r.Left && X < r.Right && Y >= r.Top && Y < r.Bottom) return true;
    return false;
}

bool TRegion::Overlaps(const TIntRect& R) const {
    for (const TIntRect& r : Rects)
        if (r.Left < R.Right && R.Left < r.Right && r.Top < R.Bottom && R.Top < r.Bottom) return true;
    return false;
}

}  // namespace platform
