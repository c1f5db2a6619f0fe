#pragma once
// Regions: plain values, any thread.
#include <cstdint>
#include <vector>

#include "platform/Module.h"
#include "platform/Rect.h"

namespace platform {

// A region: a set of pixels kept as disjoint rectangles in bands, top to bottom and, within a
// band, left to right; two regions with the same pixels have the same rectangles.
class LUMETRA_PLATFORM_API TRegion {
public:
    enum TCombineMode { rgnAnd = 1, rgnOr = 2, rgnXor = 3, rgnDiff = 4, rgnCopy = 5 };
    TRegion() = default;
    explicit TRegion(const TIntRect& R);
    static TRegion FromRects(const std::vector<TIntRect>& Rects);  // union of any rectangles

    // this = A op B (rgnCopy: A). Either operand may be this region.
    void Combine(const TRegion& A, const TRegion& B, TCombineMode Mode);
    TRegion Combined(const TRegion& B, TCombineMode Mode) const;
    TIntRect Box() const;  // all zeros when empty
    void Offset(int32_t DX, int32_t DY);
    bool Empty() const { return Rects.empty(); }
    bool Contains(int32_t X, int32_t Y) const;
    bool Overlaps(const TIntRect& R) const;
    const std::vector<TIntRect>& RectsInOrder() const { return Rects; }
    bool operator==(const TRegion& B) const { return Rects == B.Rects; }

private:
    std::vector<TIntRect> Rects;  // canonical banded form
};

}  // namespace platform
