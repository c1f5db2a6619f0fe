// The headless graphics objects the bitmap relies on: regions against a pixel-set reference,
// device contexts with clip region and origin, format conversion in blits, palettes.
#include "platform/Graphics.h"
#include "platform/headless/TestHooks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <vector>

namespace {

using namespace platform;
using TPixels = std::set<std::pair<int, int>>;

// Expands half-open rectangles into single pixels. The set swallows duplicates, so overlapping
// rectangles count a shared pixel once and an empty rectangle adds nothing; the set's size is the
// area of the union.
TPixels PixelsOf(const std::vector<TIntRect>& Rects) {
    TPixels p;
    for (const TIntRect& r : Rects)
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x) p.insert({x, y});
    return p;
}

// Left and top lie in 0..19 and each side in 0..8, so empty rectangles do turn up and no edge
// passes 27.
TIntRect RandomRect(std::mt19937& rng) {
    const int l = int(rng() % 20), t = int(rng() % 20);
    return {l, t, l + int(rng() % 9), t + int(rng() % 9)};
}

TEST(DIBRegion, CombineMatchesPixelSets) {
    std::mt19937 rng(42);
    for (int round = 0; round < 300; ++round) {
        std::vector<TIntRect> ra, rb;
        // The loop runs down to and including 0, so each region gets one to four rectangles.
        for (int k = int(rng() % 4); k >= 0; --k) ra.push_back(RandomRect(rng));
        for (int k = int(rng() % 4); k >= 0; --k) rb.push_back(RandomRect(rng));
        const TRegion a = TRegion::FromRects(ra), b = TRegion::FromRects(rb);
        const TPixels pa = PixelsOf(ra), pb = PixelsOf(rb);
        // Checks FromRects by itself first, so that a mismatch further down points at Combined.
        ASSERT_EQ(PixelsOf(a.RectsInOrder()), pa);
        for (auto mode : {TRegion::rgnAnd, TRegion::rgnOr, TRegion::rgnXor, TRegion::rgnDiff, TRegion::rgnCopy}) {
            TPixels want;
            // A 30 x 30 grid holds every possible pixel, since the random rectangles end at 27 at
            // the latest.
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 30; ++x) {
                    const bool ia = pa.count({x, y}), ib = pb.count({x, y});
                    // The last branch stands for rgnCopy, which takes a as it is and ignores b.
                    const bool in = mode == TRegion::rgnAnd    ? ia && ib
                                    : mode == TRegion::rgnOr   ? ia || ib
                                    : mode == TRegion::rgnXor  ? ia != ib
                                    : mode == TRegion::rgnDiff ? ia && !ib
                                                               : ia;
                    if (in) want.insert({x, y});
                }
            const TRegion c = a.Combined(b, mode);
            ASSERT_EQ(PixelsOf(c.RectsInOrder()), want) << "mode " << mode;
            // Disjoint rectangles in band order: top, then left.
            const auto& rs = c.RectsInOrder();
            // The summed areas equal the number of distinct pixels only if no two rectangles
            // overlap; a shared pixel would be counted twice here but once in want.
            size_t total = 0;
            for (size_t i = 0; i < rs.size(); ++i) {
                total += size_t(rs[i].Right - rs[i].Left) * size_t(rs[i].Bottom - rs[i].Top);
                if (i) {
                    ASSERT_TRUE(rs[i - 1].Top < rs[i].Top ||
                                (rs[i - 1].Top == rs[i].Top && rs[i - 1].Right <= rs[i].Left));
                }
            }
            ASSERT_EQ(total, want.size());
            // Feeding the same rectangles in reverse order must give an equal region, so equality
            // depends on the pixels and not on how the region was built.
            ASSERT_EQ(c, TRegion::FromRects(std::vector<TIntRect>(rs.rbegin(), rs.rend())));  // canonical
        }
    }
}

TEST(DIBRegion, BoxOffsetAndEquality) {
    // Two 4 x 2 halves stacked on each other have to merge into one 4 x 4 rectangle.
    TRegion r = TRegion::FromRects({{0, 0, 4, 2}, {0, 2, 4, 4}});
    EXPECT_EQ(r, TRegion({0, 0, 4, 4}));  // the same pixels, the same rectangles
    EXPECT_EQ(r.RectsInOrder().size(), 1u);
    // r is both the first operand and the target, so Combine must not overwrite its input while it
    // still reads it.
    r.Combine(r, TRegion({6, 1, 8, 3}), TRegion::rgnOr);
    EXPECT_EQ(r.Box(), (TIntRect{0, 0, 8, 4}));
    // The rectangles are now (10, -1)-(14, 3) and (16, 0)-(18, 2). Column 15 falls in the gap
    // between them, and (13, 2) is the last pixel of the first.
    r.Offset(10, -1);
    EXPECT_TRUE(r.Contains(16, 0));
    EXPECT_FALSE(r.Contains(15, 0));
    EXPECT_TRUE(r.Overlaps({13, 2, 14, 3}));
    EXPECT_EQ(TRegion().Box(), TIntRect{});
    EXPECT_TRUE(TRegion({3, 3, 3, 9}).Empty());
}

TEST(DIBContext, ClipRegionAndOriginLimitBlits) {
    TBitmapInfoHeader h;
    // The negative height makes the rows run top-down, which lets px below find row y at bits + y
    // * 24.
    h.Width = 6, h.Height = -4, h.BitCount = 32;
    uint8_t* bits = nullptr;
    TSectionHandle s = CreateBitmapSection(&h, &bits);
    ASSERT_NE(s, nullptr);
    std::memset(bits, 0, 6 * 4 * 4);
    TDCHandle dc = CreateMemoryDC();
    EXPECT_EQ(SelectSection(dc, s), nullptr);
    // The clip stays in device coordinates: with the origin at (1, 1) it still ends before column
    // 3. Had it moved along, pixel (3, 1) would have been painted.
    const TRegion clip = TRegion::FromRects({{0, 0, 3, 4}});
    SelectClipRegion(dc, &clip);
    SetDCOrigin(dc, 1, 1);
    uint32_t src[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
    TPixelSurface from;
    from.Bits = reinterpret_cast<uint8_t*>(src), from.Width = 2, from.Height = 2, from.Stride = 8, from.BitCount = 32;
    // The target lands on device (1, 1)-(5, 3) and each source pixel fills two columns. The clip
    // leaves columns 1 and 2, both from the first source column.
    ASSERT_TRUE(StretchBitsToDC(dc, {0, 0, 4, 2}, from, {0, 0, 2, 2}, SRCCOPY));
    auto px = [&](int x, int y) {
        uint32_t v;
        std::memcpy(&v, bits + y * 24 + 4 * x, 4);
        return v;
    };
    EXPECT_EQ(px(0, 0), 0u);           // left of the origin
    EXPECT_EQ(px(1, 1), 0x11111111u);  // logical (0, 0)
    EXPECT_EQ(px(2, 1), 0x11111111u);  // stretched twice as wide
    EXPECT_EQ(px(3, 1), 0u);           // outside the clip region
    EXPECT_EQ(px(2, 2), 0x33333333u);
    EXPECT_FALSE(StretchBitsToDC(dc, {0, 0, 4, 2}, from, {0, 0, 2, 2}, 0x12345678));  // unknown raster op
    // The section is taken out of the context before either of them is deleted.
    SelectSection(dc, nullptr);
    DeleteDC(dc);
    DeleteBitmapSection(s);
}

// Unscaled 32-bit copies take a row-copying path; it must give what the pixel rule gives: the
// source pixel at the offset inside clip, target and source, the old pixel everywhere else.
TEST(DIBContext, UnscaledClippedCopiesMatchThePixelRule) {
    std::mt19937 rng(7);
    TBitmapInfoHeader h;
    h.Width = 23, h.Height = -17, h.BitCount = 32;
    uint8_t* bits = nullptr;
    TSectionHandle s = CreateBitmapSection(&h, &bits);
    ASSERT_NE(s, nullptr);
    TDCHandle dc = CreateMemoryDC();
    SelectSection(dc, s);
    std::vector<uint32_t> src(13 * 11), before(23 * 17);
    for (int round = 0; round < 200; ++round) {
        for (uint32_t& v : src) v = rng();
        for (uint32_t& v : before) v = rng();
        std::memcpy(bits, before.data(), before.size() * 4);
        std::vector<TIntRect> rects;
        // Zero to five rectangles; an empty list is passed as a null region below and means no
        // clipping. A list of only empty rectangles is a different case: that region clips
        // everything away.
        for (int i = int(rng() % 6); i > 0; --i) rects.push_back(RandomRect(rng));
        const TRegion clip = TRegion::FromRects(rects);
        SelectClipRegion(dc, rects.empty() ? nullptr : &clip);
        TPixelSurface from;
        from.Bits = reinterpret_cast<uint8_t*>(src.data()), from.Width = 13, from.Height = 11, from.Stride = 13 * 4,
        from.BitCount = 32;
        // Offsets of -8..21 and -8..17 let the target hang over each edge of the 23 x 17 bitmap.
        const int dx = int(rng() % 30) - 8, dy = int(rng() % 26) - 8;
        const TIntRect sr{int(rng() % 16) - 2, int(rng() % 14) - 2, 0, 0};
        // The source rectangle may start up to 2 pixels before the 13 x 11 source and end beyond
        // it, so source clipping is exercised as well.
        const TIntRect srcRect{sr.Left, sr.Top, sr.Left + 1 + int(rng() % 14), sr.Top + 1 + int(rng() % 12)};
        // Same size as srcRect, which keeps the copy unscaled.
        const TIntRect dst{dx, dy, dx + srcRect.Right - srcRect.Left, dy + srcRect.Bottom - srcRect.Top};
        ASSERT_TRUE(StretchBitsToDC(dc, dst, from, srcRect, SRCCOPY));
        const TPixels inClip = PixelsOf(rects);
        for (int y = 0; y < 17; ++y)
            for (int x = 0; x < 23; ++x) {
                // Maps a target pixel back to its source. With dx = 5 and srcRect.Left = -2, x = 5
                // gives sx = -2 and keeps its old value; copying begins at x = 7.
                const int sx = x - dx + srcRect.Left, sy = y - dy + srcRect.Top;
                const bool copied = x >= dst.Left && x < dst.Right && y >= dst.Top && y < dst.Bottom && sx >= 0 &&
                                    sx < 13 && sy >= 0 && sy < 11 && (rects.empty() || inClip.count({x, y}));
                uint32_t got;
                std::memcpy(&got, bits + (y * 23 + x) * 4, 4);
                ASSERT_EQ(got, copied ? src[sy * 13 + sx] : before[y * 23 + x]) << round << " at " << x << "," << y;
            }
    }
    SelectSection(dc, nullptr);
    DeleteDC(dc);
    DeleteBitmapSection(s);
}

TEST(DIBContext, ConversionThroughColours) {
    // An 8-bit picture onto 24 bits, and 24 bits onto a palette by nearest entry.
    uint8_t table[4 * 3] = {0, 0, 0, 0, 255, 255, 255, 0, 0, 0, 200, 0};
    // Three pixels and one byte of padding, since the stride is 4.
    uint8_t idx[4] = {0, 1, 2, 0};
    TPixelSurface pal;
    pal.Bits = idx, pal.Width = 3, pal.Height = 1, pal.Stride = 4, pal.BitCount = 8, pal.ColorTable = table,
    pal.ColorCount = 3;
    uint8_t rgb[12] = {};
    TPixelSurface tc;
    tc.Bits = rgb, tc.Width = 3, tc.Height = 1, tc.Stride = 12, tc.BitCount = 24;
    ConvertSurface(tc, {0, 0, 3, 1}, pal, {0, 0, 3, 1});
    EXPECT_EQ(SurfacePixelColor(tc, 1, 0), 0xFFFFFFu);
    EXPECT_EQ(SurfacePixelColor(tc, 2, 0), 0xC80000u);
    // Differs from entry 2 by 10, 10 and 20, but from black by 10, 10 and 180. Pixel 1 is still
    // white from the first conversion and so maps to entry 1.
    rgb[0] = 10, rgb[1] = 10, rgb[2] = 180;  // reddish: nearest is entry 2
    // 9 lies outside the three-entry table, so a pixel that was not written shows up.
    std::memset(idx, 9, 3);
    ConvertSurface(pal, {0, 0, 3, 1}, tc, {0, 0, 3, 1});
    EXPECT_EQ(idx[0], 2);
    EXPECT_EQ(idx[1], 1);
}

TEST(DIBContext, PalettesAndObjectCounts) {
    // Counts are compared with this starting value, so objects alive before the test do not
    // matter.
    const int live = LiveGraphicsObjects();
    uint8_t entries[8] = {1, 2, 3, 0, 4, 5, 6, 0};
    TPaletteHandle p = CreateLogicalPalette(entries, 2);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(PaletteEntryCount(p), 2);
    EXPECT_EQ(CreateLogicalPalette(entries, 0), nullptr);
    TDCHandle dc = CreateMemoryDC();
    EXPECT_EQ(SelectPalette(dc, p), nullptr);
    EXPECT_EQ(RealizePalette(dc), 2);
    // The call returns the previous mode, here the default of a new context.
    EXPECT_EQ(SetStretchMode(dc, COLORONCOLOR), BLACKONWHITE);
    // The palette and the context; the refused empty palette must not be counted.
    EXPECT_EQ(LiveGraphicsObjects(), live + 2);
    DeleteDC(dc);
    DeletePalette(p);
    EXPECT_EQ(LiveGraphicsObjects(), live);
    TBitmapInfoHeader bad;
    bad.Width = 4, bad.Height = 4, bad.BitCount = 7;
    EXPECT_EQ(CreateBitmapSection(&bad, nullptr), nullptr);
}

}  // namespace
