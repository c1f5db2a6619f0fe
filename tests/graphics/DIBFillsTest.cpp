// Fills and frames: the dithered gradient against a per-pixel evaluation of its definition (every
// flag, opacity and blend mode, 24 and 32 bits), hand-computed dither rows, frames, bevels,
// fractional rectangles and patterns as exact pixel maps, and wild rectangles that must stay
// inside the clip.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "DIBTestUtil.h"
#include "graphics/DIBmp.h"

namespace {

using namespace graphics;
using dibtest::RawPixel;
using dibtest::SetRawPixel;

// K counts bytes from the low end of the packed colour, so 0xFF8040C8 gives 200 for K = 0 and 255
// for K = 3.
inline int ByteOf(uint32_t C, int K) { return int((C >> (8 * K)) & 255); }
inline int Sat(int V) { return V < 0 ? 0 : V > 255 ? 255 : V; }

// The gradient's definition, one pixel at a time: the dithered value of channel c at (x, y) and the
// row writer's rule applied to the old byte.
uint8_t GradientByte(const TRect& R, uint32_t A, uint32_t B, int Alpha, int Flags, int DX, int DY, int X, int Y, int C,
                     int Mode, uint8_t Old) {
    // The height is taken in double, so a rectangle spanning the whole int range cannot overflow
    // here.
    const double h = double(R.Bottom) - R.Top;
    // With flag 1 the ramp starts one row above the rectangle and ends one row below its last row,
    // so neither end colour is reached: a height of 4 gives t = 1/5, 2/5, 3/5, 4/5. Without it the
    // same rows give 0, 1/3, 2/3, 1.
    const double ref = (Flags & 1) ? double(R.Top) - 1 : R.Top;
    // The floor of 1 matters for a single row without flag 1, where h - 1 is 0. The row then gets
    // t = 0, the top colour.
    const double div = std::max(1.0, (Flags & 1) ? h + 1 : h - 1);
    double t = (Y - ref) / div;
    // Squaring keeps both ends in place and holds the middle nearer the top colour: t = 0.5
    // becomes 0.25.
    if (Flags & 2) t = t * t;
    const int alpha = std::min(Alpha, 256);
    const double colour = ByteOf(A, C) + (ByteOf(B, C) - ByteOf(A, C)) * t;
    // The remainder is made non-negative because C++ keeps the sign of the dividend, and Y - DY
    // can be negative. Adding the channel number gives each channel another dither row, so the
    // channels do not step up in the same pixels.
    const int e = (((C + Y - DY) % 4) + 4) % 4;
    const double dither[4] = {0.25, 0, 0.75, 0.5};
    const int phase = (((X + 2 * e - DX) % 4) + 4) % 4;
    // The offset added to the colour lies between just above -0.5 and 0.4375, so a whole number
    // always rounds back to itself and flat colours stay flat. The constant is a little under 0.5
    // so that the lowest offset does not land on a rounding tie: 100 becomes 99.50000003 and
    // rounds to 100.
    const double v = colour * alpha / 256 + e / 16.0 - 0.49999997 + dither[phase];
    // The value is bounded before the conversion to int, then rounded to the nearest whole number.
    const int p = v <= 0 ? 0 : v >= 255 ? 255 : int(std::nearbyint(v));
    switch (Mode) {
    // The new byte p already carries the opacity, so just the old byte is scaled here. An old 200
    // at opacity 100 keeps (200 * 156) >> 8 = 121, and p is added to that. At 256 the old byte has
    // no part in the result.
    case bmBlend: return uint8_t(alpha >= 256 ? p : Sat(((Old * (256 - alpha)) >> 8) + p));
    case bmAdd: return uint8_t(Sat(Old + p));
    case bmSubtract: return uint8_t(Sat(Old - p));
    // A mode without a rule above must leave the target byte as it was, which is how the
    // single-channel cases are checked.
    default: return Old;
    }
}

// One parameter set. Flags is a bit mask: 1 moves the ramp's ends outside the rectangle, 2 squares
// the position, 4 takes the dither origin from the bitmap instead of the rectangle's corner.
struct TGradientCase {
    int BitCount, Flags, Alpha, Mode;
};

class DIBGradient : public ::testing::TestWithParam<TGradientCase> {};

// Each round draws one random gradient and then checks the whole bitmap: pixels in both the
// rectangle and the clip must equal GradientByte, and the others must keep their old value.
TEST_P(DIBGradient, MatchesTheDefinitionPixelByPixel) {
    const TGradientCase c = GetParam();
    // The seed comes from the parameters, so a failing case repeats with the same pictures and
    // rectangles.
    std::mt19937 rng(uint32_t(c.Flags * 131 + c.Alpha * 7 + c.Mode + c.BitCount));
    const int n = c.BitCount / 8;
    for (int round = 0; round < 6; ++round) {
        TDIB d(23, 19, c.BitCount);
        dibtest::FillRandom(d, rng());
        d.SetBlendMode(uint8_t(c.Mode));
        // Odd rounds narrow the clip. The expected value is still computed from the full
        // rectangle, so clipping must not restart the ramp.
        if (round & 1) d.SetClipRect({2, 1, 20, 17});
        // The left edge runs from -3 to 8 and the top from -3 to 6, with widths of 1 to 22 and
        // heights of 1 to 18. Rectangles can therefore stick out on any side of the 23 x 19 bitmap
        // but are never empty.
        const int l = int(rng() % 12) - 3, t = int(rng() % 10) - 3;
        const TRect r{l, t, l + 1 + int(rng() % 22), t + 1 + int(rng() % 18)};
        const uint32_t a = rng(), b = rng();
        int dx = 0, dy = 0;
        if (c.Flags & 4) {
            dx = int(rng() & 255), dy = int(rng() & 255);
            d.SetDitherOrigin(dx, dy);
        } else {
            // Keeping the low 8 bits does not disturb the phase, because 256 is a multiple of 4: a
            // left edge of -3 becomes 253, and both leave remainder 1.
            dx = r.Left & 255, dy = r.Top & 255;
        }
        // The old pixels are kept because the blend rules need them as input and the pixels
        // outside must still equal them.
        const TDIB before(d, true);
        d.GradientFill(r, a, b, c.Alpha, c.Flags);
        TRect inside = r;
        IntersectRectInPlace(inside, d.ClipRect);
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x) {
                // Right and bottom edges are exclusive.
                const bool in = x >= inside.Left && x < inside.Right && y >= inside.Top && y < inside.Bottom;
                const uint32_t old = RawPixel(before, x, y);
                uint32_t want = 0;
                for (int k = 0; k < n; ++k) {
                    const uint8_t ob = uint8_t(old >> (8 * k));
                    want |= uint32_t(in ? GradientByte(r, a, b, c.Alpha, c.Flags, dx, dy, x, y, k, c.Mode, ob) : ob)
                            << (8 * k);
                }
                ASSERT_EQ(RawPixel(d, x, y), want) << "round " << round << " at " << x << "," << y;
            }
        // An origin set by the caller has to survive the call.
        if (c.Flags & 4) EXPECT_EQ(d.DitherX, dx);
        else EXPECT_EQ(d.DitherX | d.DitherY, 0);  // the call's own origin is cleared again
    }
}

// There are 80 blend cases, from two depths, eight flag masks and five opacities, plus 12 for the
// other modes. Opacity 1000 checks the cap at 256, and 255 is the highest value that still mixes
// in the old byte.
std::vector<TGradientCase> GradientCases() {
    std::vector<TGradientCase> v;
    for (int bits : {24, 32})
        for (int flags = 0; flags < 8; ++flags)
            for (int alpha : {256, 1000, 255, 100, 1}) v.push_back({bits, flags, alpha, bmBlend});
    for (int bits : {24, 32})
        for (int mode : {bmAdd, bmSubtract, bmSingleChannel})
            for (int alpha : {256, 90}) v.push_back({bits, 1, alpha, mode});
    return v;
}

// gtest wants unique names made of letters, digits and underscores, so the name joins all four
// numbers of the case.
INSTANTIATE_TEST_SUITE_P(Cases, DIBGradient, ::testing::ValuesIn(GradientCases()), [](const auto& Info) {
    const TGradientCase& c = Info.param;
    return "Bits" + std::to_string(c.BitCount) + "_Flags" + std::to_string(c.Flags) + "_Alpha" +
           std::to_string(c.Alpha) + "_Mode" + std::to_string(c.Mode);
});

// The parameter is the bit count, 24 or 32.
class DIBGradientRows : public ::testing::TestWithParam<int> {};

// A height of 1 would make the divisor 0, so this pins the result: the top colour, flat, with no
// trace of the bottom colour.
TEST_P(DIBGradientRows, OneRowUsesTopColourWithoutFlag1) {
    TDIB d(9, 3, GetParam());
    dibtest::FillRandom(d, 3);
    d.GradientFill({0, 1, 9, 2}, 0xFF8040C8, 0x00000000, 256, 0);
    // A 24-bit pixel has no fourth byte, so the expected value loses its top byte there.
    const uint32_t want = GetParam() == 32 ? 0xFF8040C8 : 0x8040C8;
    for (int x = 0; x < 9; ++x) EXPECT_EQ(RawPixel(d, x, 1), want);
}

TEST_P(DIBGradientRows, OneRowIsHalfWayWithFlag1) {
    TDIB d(9, 3, GetParam());
    // Half-way colour: blue 100.5 and green 32.5 dither between neighbours; red 0, alpha 255.
    d.GradientFill({1, 1, 9, 2}, 0xFF0041C9, 0xFF000000, 256, 1);
    // The row is row 1 and the dither origin is also 1, so blue uses dither row 0: 100.5 goes to
    // 100.25, 100.0, 100.75 and 100.5, each a hair higher, and rounds to 100, 100, 101, 101. Green
    // uses dither row 1, which shifts the phase by two columns: 32.5 gives 33, 33, 32, 32.
    const uint32_t row[4] = {0xFF002164, 0xFF002164, 0xFF002065, 0xFF002065};
    const uint32_t mask = GetParam() == 32 ? 0xFFFFFFFF : 0xFFFFFF;
    // The pattern counts from the rectangle's left edge, which is 1, hence x - 1.
    for (int x = 1; x < 9; ++x) EXPECT_EQ(RawPixel(d, x, 1), row[(x - 1) % 4] & mask) << x;
    // Exact half-way colours come out flat.
    d.GradientFill({1, 1, 9, 2}, 0xFF8040C8, 0xFF000000, 256, 1);
    for (int x = 1; x < 9; ++x) EXPECT_EQ(RawPixel(d, x, 1), 0xFF402064 & mask) << x;
}

// The same gradient is drawn whole and through a clip whose corner differs from the rectangle's.
// Where both draw, the pixels must agree, otherwise repainting part of a picture would leave a
// visible seam.
TEST_P(DIBGradientRows, ClippingDoesNotShiftTheDither) {
    TDIB whole(16, 12, GetParam()), clipped(16, 12, GetParam());
    const TRect r{1, 1, 15, 11};
    whole.GradientFill(r, 0x10203040, 0xF0E0D0C0, 256, 0);
    clipped.SetClipRect({4, 3, 13, 9});
    clipped.GradientFill(r, 0x10203040, 0xF0E0D0C0, 256, 0);
    for (int y = 3; y < 9; ++y)
        for (int x = 4; x < 13; ++x) EXPECT_EQ(RawPixel(clipped, x, y), RawPixel(whole, x, y)) << x << "," << y;
}

// Five calls that must all draw nothing run one after another on the same bitmap, and a single
// comparison at the end covers them: zero opacity, negative opacity, an inverted rectangle, one
// without height, and the single-channel mode.
TEST_P(DIBGradientRows, NothingForZeroAlphaEmptyOrSingleChannelRows) {
    TDIB d(8, 8, GetParam());
    dibtest::FillRandom(d, 11);
    const TDIB before(d, true);
    d.GradientFill({0, 0, 8, 8}, 0xFFFFFFFF, 0xFF000000, 0, 0);
    d.GradientFill({0, 0, 8, 8}, 0xFFFFFFFF, 0xFF000000, -5, 1);
    d.GradientFill({6, 6, 2, 2}, 0xFFFFFFFF, 0xFF000000, 256, 0);
    d.GradientFill({0, 3, 8, 3}, 0xFFFFFFFF, 0xFF000000, 256, 0);
    // The mode is changed last, so the four calls before it are refused for their own arguments
    // and not because of the mode.
    d.SetBlendMode(bmSingleChannel);
    d.GradientFill({0, 0, 8, 8}, 0xFFFFFFFF, 0xFF000000, 256, 0);
    EXPECT_EQ(
        std::memcmp(d.SharedImage->PixelBuffer, before.SharedImage->PixelBuffer, size_t(d.SharedImage->ImageSize)), 0);
}

// Rows long enough for the wide stores, starting at every byte offset of a 16-byte period.
TEST_P(DIBGradientRows, WideRowsMatchTheDefinitionAtEveryStart) {
    const int bits = GetParam(), n = bits / 8;
    // Opacity 256 exercises the overwriting path and 100 the one that reads the old pixels.
    for (int alpha : {256, 100})
        for (int left = 0; left < 16; ++left) {
            // At 24 bits the row starts 3 * left bytes in, and since 3 and 16 share no factor the
            // sixteen lefts reach all sixteen remainders. At 32 bits they reach 0, 4, 8 and 12.
            TDIB d(260, 6, bits);
            dibtest::FillRandom(d, uint32_t(left + alpha));
            const TDIB before(d, true);
            // The right edge moves in from 260 to 255 as left grows, so the length of the leftover
            // at the row's end varies too.
            const TRect r{left, 1, 260 - left / 3, 5};
            d.GradientFill(r, 0xF0103050, 0x20D0B090, alpha, 1);
            for (int y = 0; y < d.Height; ++y)
                for (int x = 0; x < d.Width; ++x) {
                    const bool in = x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
                    const uint32_t old = RawPixel(before, x, y);
                    uint32_t want = 0;
                    for (int k = 0; k < n; ++k) {
                        const uint8_t ob = uint8_t(old >> (8 * k));
                        // Flag 4 is not set, so the dither origin is the rectangle's own corner.
                        want |= uint32_t(in ? GradientByte(r, 0xF0103050, 0x20D0B090, alpha, 1, r.Left, r.Top, x, y, k,
                                                           bmBlend, ob)
                                            : ob)
                                << (8 * k);
                    }
                    ASSERT_EQ(RawPixel(d, x, y), want)
                        << "left " << left << " alpha " << alpha << " at " << x << "," << y;
                }
        }
}

INSTANTIATE_TEST_SUITE_P(Depths, DIBGradientRows, ::testing::Values(24, 32));

// ---- frames, bevels, fractional rectangles, patterns (exact maps on black 32-bit bitmaps)

// One character per pixel: '.' untouched (0), else the key of the colour found.
std::string MapOf(const TDIB& D, const std::vector<std::pair<uint32_t, char>>& Keys) {
    std::string s;
    for (int y = 0; y < D.Height; ++y) {
        for (int x = 0; x < D.Width; ++x) {
            const uint32_t p = RawPixel(D, x, y);
            // A colour that no key names shows up as '?', so a stray shade fails the comparison
            // instead of passing as untouched.
            char ch = p == 0 ? '.' : '?';
            for (const auto& [c, k] : Keys)
                if (p == c) ch = k;
            s += ch;
        }
        // The slash closes each row, the last one included, so a row takes Width + 1 characters.
        s += '/';
    }
    return s;
}

// Maps need this first, since MapOf reads a pixel value of 0 as untouched.
void Zero(TDIB& D) { std::memset(D.SharedImage->PixelBuffer, 0, size_t(D.SharedImage->ImageSize)); }

// The rectangle's right and bottom are exclusive: {1, 1, 6, 5} puts the frame on columns 1 and 5
// and rows 1 and 4. The second bitmap has bands two pixels thick and a hollow of 3 x 2.
TEST(DIBFrameRects, FrameRectDrawsFourBands) {
    TDIB d(7, 6, 32);
    Zero(d);
    d.FrameRect({1, 1, 6, 5}, 0xFF0000FF, 256, 1);
    EXPECT_EQ(MapOf(d, {{0xFF0000FF, 'F'}}), "......./.FFFFF./.F...F./.F...F./.FFFFF./......./");
    TDIB w(7, 6, 32);
    Zero(w);
    w.FrameRect({0, 0, 7, 6}, 0xFF0000FF, 256, 2);
    EXPECT_EQ(MapOf(w, {{0xFF0000FF, 'F'}}), "FFFFFFF/FFFFFFF/FF...FF/FF...FF/FFFFFFF/FFFFFFF/");
}

// A translucent frame wider than half the rectangle must still blend each pixel once.
TEST(DIBFrameRects, WideTranslucentFrameBlendsEveryPixelOnce) {
    // At width 3 the top and bottom bands just meet in the 6 rows. At 4 they would overlap in rows
    // 2 and 3, and INT32_MAX would overflow if it were added to an edge unchecked.
    for (int width : {3, 4, 100, INT32_MAX}) {
        TDIB d(7, 6, 32), ref(7, 6, 32);
        Zero(d), Zero(ref);
        d.FrameRect({0, 0, 7, 6}, 0xFFFFFFFF, 100, width);
        ref.FillRect({0, 0, 7, 6}, 0xFFFFFFFF, 100);
        // The key is the shade left by one translucent fill. A pixel blended twice would be
        // brighter and appear as '?'.
        EXPECT_EQ(MapOf(d, {{RawPixel(ref, 0, 0), 'x'}}), MapOf(ref, {{RawPixel(ref, 0, 0), 'x'}})) << width;
    }
}

// The frame takes the outer ring and the fill takes what lies within it, so the two colours never
// share a pixel in the map.
TEST(DIBFrameRects, FillFramedRectFramesThenFills) {
    TDIB d(6, 5, 32);
    Zero(d);
    d.FillFramedRect({0, 0, 6, 5}, 0xFF0000FF, 0xFF00FF00, 256, 1);
    EXPECT_EQ(MapOf(d, {{0xFF0000FF, 'F'}, {0xFF00FF00, 'i'}}), "FFFFFF/FiiiiF/FiiiiF/FiiiiF/FFFFFF/");
    TDIB z(3, 2, 32);
    Zero(z);
    z.FillFramedRect({0, 0, 3, 2}, 0xFF0000FF, 0xFF00FF00, 256, 0);  // no frame: all fill
    EXPECT_EQ(MapOf(z, {{0xFF0000FF, 'F'}, {0xFF00FF00, 'i'}}), "iii/iii/");
}

// The two corners where light and dark meet, top right and bottom left, belong to the dark edges.
TEST(DIBFrameRects, BevelRectLightTopLeftDarkBottomRight) {
    const std::vector<std::pair<uint32_t, char>> keys{{0xFFFFFFFF, 'L'}, {0xFF202020, 'D'}};
    TDIB d(6, 5, 32);
    Zero(d);
    d.BevelRect({1, 1, 5, 4}, 0xFFFFFFFF, 0xFF202020, 256);
    EXPECT_EQ(MapOf(d, keys), "....../.LLLD./.L..D./.DDDD./....../");
    TDIB row(4, 1, 32);
    Zero(row);
    row.BevelRect({0, 0, 4, 1}, 0xFFFFFFFF, 0xFF202020, 256);  // one row high: the dark row wins
    EXPECT_EQ(MapOf(row, keys), "DDDD/");
    TDIB col(1, 3, 32);
    Zero(col);
    // In a single column the left and right edges coincide, and again the dark one is what
    // remains.
    col.BevelRect({0, 0, 1, 3}, 0xFFFFFFFF, 0xFF202020, 256);
    EXPECT_EQ(MapOf(col, keys), "D/D/D/");
}

TEST(DIBFills, FillRectFracBlendsEdgesByCoverage) {
    TDIB d(5, 4, 32);
    Zero(d);
    d.SetBlendMode(bmAdd);  // adds 255 x opacity / 256 per byte: the opacity can be read back
    // x 1.25 .. 3.5, y 1.5 .. 3.0
    d.FillRectFrac({4096 + 1024, 4096 + 2048, 3 * 4096 + 2048, 3 * 4096}, 0xFFFFFFFF, 256);
    // Coordinates count 4096 to a pixel. Columns 1 to 3 are covered by 0.75, 1 and 0.5, rows 1 and
    // 2 by 0.5 and 1. Pixel (1, 1) thus has opacity 256 * 0.75 * 0.5 = 96 and reads 255 * 96 / 256
    // = 95, cut to a whole number.
    const int want[4][5] = {{0, 0, 0, 0, 0}, {0, 95, 127, 63, 0}, {0, 191, 255, 127, 0}, {0, 0, 0, 0, 0}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(RawPixel(d, x, y) & 255, uint32_t(want[y][x])) << x << "," << y;
    TDIB one(3, 3, 32);
    Zero(one);
    one.SetBlendMode(bmAdd);
    // Both axes run from 1.25 to 1.75 inside a single pixel, so the coverage is 0.5 * 0.5, the
    // opacity 64 and the byte 63, or 0x3F.
    one.FillRectFrac({4096 + 1024, 4096 + 1024, 4096 + 3072, 4096 + 3072}, 0xFFFFFFFF, 256);  // a quarter
    EXPECT_EQ(RawPixel(one, 1, 1), 0x3F3F3F3Fu);
    EXPECT_EQ(RawPixel(one, 0, 0) | RawPixel(one, 2, 2) | RawPixel(one, 2, 1), 0u);
}

TEST(DIBFills, PatternFillKindsFollowDrawingCoordinates) {
    const std::vector<std::pair<uint32_t, char>> keys{{0xFF0000FF, '1'}, {0xFF00FF00, '2'}, {0xFFFF0000, '3'}};
    // Kind 0 alternates two colours like a chessboard, kind 1 makes vertical bands two pixels
    // wide, kind 2 repeats 1232 and moves it one pixel left on the next row, and kind 3 changes
    // colour from row to row.
    const char* want[4] = {"1212/2121/", "1122/1122/", "1232/2321/", "1111/2222/"};
    for (int kind = 0; kind < 4; ++kind) {
        TDIB d(4, 2, 32);
        Zero(d);
        d.PatternFill({0, 0, 4, 2}, 0xFF0000FF, 0xFF00FF00, 0xFFFF0000, kind);
        EXPECT_EQ(MapOf(d, keys), want[kind]) << kind;
        // clipped on the left: the remaining pixels keep their phase
        TDIB c(4, 2, 32);
        Zero(c);
        c.SetClipRect({1, 0, 4, 2});
        c.PatternFill({0, 0, 4, 2}, 0xFF0000FF, 0xFF00FF00, 0xFFFF0000, kind);
        std::string w = want[kind];
        // A row of the map has four characters and a slash, so indexes 0 and 5 are the first
        // pixels of the two rows, which the clip leaves out.
        w[0] = w[5] = '.';
        EXPECT_EQ(MapOf(c, keys), w) << kind;
    }
    // Kinds just past either end of the range 0 to 3 must draw nothing.
    TDIB none(4, 2, 32);
    Zero(none);
    none.PatternFill({0, 0, 4, 2}, 0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 4);
    none.PatternFill({0, 0, 4, 2}, 0xFF0000FF, 0xFF00FF00, 0xFFFF0000, -1);
    EXPECT_EQ(MapOf(none, keys), "..../..../");
}

TEST(DIBFills, PatternFillOn24BitsAndInAddMode) {
    TDIB d(5, 1, 24);
    std::memset(d.SharedImage->PixelBuffer, 0x10, size_t(d.SharedImage->ImageSize));
    d.SetBlendMode(bmAdd);
    d.PatternFill({0, 0, 5, 1}, 0x000000F8, 0x00010203, 0, 0);
    // Each byte is added separately and stops at 255: 0x10 + 0xF8 gives 0xFF with no carry into
    // green, while 0x010203 gives 0x111213.
    const uint32_t want[5] = {0x1010FF, 0x111213, 0x1010FF, 0x111213, 0x1010FF};
    for (int x = 0; x < 5; ++x) EXPECT_EQ(RawPixel(d, x, 0), want[x]) << x;
}

// ---- wild rectangles: every operation stays inside the clip and never overflows

using TFillOp = std::function<void(TDIB&, const TRect&)>;

// Every operation meets every rectangle at both depths, and the pixels outside the clip must be
// unchanged. What is drawn inside is not checked.
TEST(DIBFills, WildRectanglesStayInsideTheClip) {
    const TFillOp ops[] = {
        [](TDIB& d, const TRect& r) { d.GradientFill(r, 0xFF00FF00, 0xFFFF00FF, 256, 0); },
        [](TDIB& d, const TRect& r) { d.GradientFill(r, 0xFF00FF00, 0xFFFF00FF, 77, 3); },
        [](TDIB& d, const TRect& r) { d.FrameRect(r, 0xFFFFFFFF, 256, 2); },
        [](TDIB& d, const TRect& r) { d.FrameRect(r, 0xFFFFFFFF, 256, INT32_MAX); },
        [](TDIB& d, const TRect& r) { d.FillFramedRect(r, 0xFFFFFFFF, 0xFF123456, 256, 3); },
        [](TDIB& d, const TRect& r) { d.BevelRect(r, 0xFFFFFFFF, 0xFF123456, 256); },
        [](TDIB& d, const TRect& r) { d.FillRectFrac(r, 0xFFFFFFFF, 200); },
        [](TDIB& d, const TRect& r) { d.PatternFill(r, 0xFFFFFFFF, 0xFF123456, 0xFF654321, 2); },
    };
    // The first three have a width or height that does not fit in 32 bits. Then come an inverted
    // and an empty rectangle, and two single cells at the extreme corners. FillRectFrac reads the
    // same numbers as 4096ths of a pixel.
    const TRect rects[] = {{INT32_MIN, 0, INT32_MAX, 10},
                           {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
                           {0, INT32_MIN, 10, INT32_MAX},
                           {10, 10, 0, 0},
                           {3, 3, 3, 9},
                           {INT32_MAX - 1, INT32_MAX - 1, INT32_MAX, INT32_MAX},
                           {INT32_MIN, INT32_MIN, INT32_MIN + 1, INT32_MIN + 1}};
    for (int bits : {24, 32}) {
        int opIndex = 0;
        for (const TFillOp& op : ops) {
            for (const TRect& r : rects) {
                // Each pair gets a fresh bitmap, so damage done by one rectangle cannot be blamed
                // on the next.
                TDIB d(12, 12, bits);
                dibtest::FillRandom(d, 17);
                const TDIB before(d, true);
                const TRect clip{2, 3, 9, 8};
                d.SetClipRect(clip);
                op(d, r);
                for (int y = 0; y < 12; ++y)
                    for (int x = 0; x < 12; ++x)
                        if (x < clip.Left || x >= clip.Right || y < clip.Top || y >= clip.Bottom) {
                            ASSERT_EQ(RawPixel(d, x, y), RawPixel(before, x, y)) << "op " << opIndex;
                        }
            }
            // The index names the operation in the failure text, since the lambdas have no names
            // of their own.
            ++opIndex;
        }
    }
}

}  // namespace
