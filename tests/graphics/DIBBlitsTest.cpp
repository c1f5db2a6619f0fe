// Blits: AlphaDraw against its per-byte definition at every opacity kind and row width (vector
// body and scalar tail), the transparent and opaque edge cases, BlendCopy with and without the
// DSP library and between depths, DrawFrame's frame choice and modes, and clipping of wild
// positions and source rectangles.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <cstring>
#include <random>

#include "DIBTestUtil.h"
#include "graphics/DIBmp.h"

namespace {

using namespace graphics;
using dibtest::RawPixel;
using dibtest::SetRawPixel;

inline int Sat(int V) { return V < 0 ? 0 : V > 255 ? 255 : V; }
// Adding 255 before dividing by 510 rounds to nearest for a V of zero or more: 127 gives 509 / 510
// = 0, and 128 gives 511 / 510 = 1.
inline int Div255(int V) { return (V * 2 + 255) / 510; }  // round(V / 255), ties up (never hit)

// A random premultiplied picture: colour bytes never above alpha.
void FillPremultiplied(TDIB& D, uint32_t Seed) {
    // The standard fixes the sequence of mt19937, so a seed gives the same picture on every
    // platform and a failing width can be run again.
    std::mt19937 rng(Seed);
    for (int y = 0; y < D.Height; ++y)
        for (int x = 0; x < D.Width; ++x) {
            const int kind = int(rng() % 4);
            // A quarter of the pixels are fully transparent and a quarter opaque, so both extremes
            // sit next to partly covered pixels within a row.
            const int a = kind == 0 ? 0 : kind == 1 ? 255 : int(rng() % 256);
            uint32_t p = uint32_t(a) << 24;
            for (int k = 0; k < 3; ++k) p |= uint32_t(a ? rng() % (a + 1) : 0) << (8 * k);
            SetRawPixel(D, x, y, p);
        }
}

// The expected value of one pixel, byte by byte. A negative Alpha cross-fades all bytes towards
// the source; otherwise the source goes over the target by its own alpha. Zero is not modelled: it
// would take the unscaled path here, while AlphaDraw is expected to draw nothing.
uint32_t AlphaDrawRef(uint32_t S, uint32_t T, int Alpha, int TargetBytes) {
    uint32_t out = 0;
    int s[4];
    for (int k = 0; k < 4; ++k) s[k] = int((S >> (8 * k)) & 255);
    // The source's alpha byte is scaled along with its colours, so s[3] below already holds the
    // reduced coverage. From 256 up the source is used as it is.
    if (Alpha > 0 && Alpha < 256)
        for (int& v : s) v = v * Alpha / 256;
    for (int k = 0; k < TargetBytes; ++k) {
        const int t = int((T >> (8 * k)) & 255);
        int v;
        // Comparing with -256 first means INT32_MIN is never negated, which would overflow. The
        // floor matters when the target is brighter: s 0, t 1 and weight 128 give -0.5, hence -1
        // and a result of 0, where integer division would leave 1.
        if (Alpha < 0) v = t + int(std::floor((s[k] - t) * (Alpha <= -256 ? 256 : -Alpha) / 256.0));
        else v = s[k] + (t * (255 - s[3]) + 255) / 256;
        out |= uint32_t(Sat(v)) << (8 * k);
    }
    return out;
}

struct TAlphaCase {
    int TargetBits, Alpha;
};
class DIBAlphaDraw : public ::testing::TestWithParam<TAlphaCase> {};

TEST_P(DIBAlphaDraw, MatchesTheDefinition) {
    const TAlphaCase c = GetParam();
    for (int w = 1; w <= 21; ++w) {
        // Drawn at (2, 1), the source leaves two columns on either side and a row above and below,
        // so a write past any edge of the rectangle shows up.
        TDIB src(w, 3, 32), dst(w + 4, 5, c.TargetBits);
        FillPremultiplied(src, uint32_t(w));
        dibtest::FillRandom(dst, uint32_t(100 + w));
        // The expected values need the target's pixels from before the draw, so this copy has to
        // be made first and must not share them with dst.
        const TDIB before(dst, true);
        src.AlphaDraw(dst, 2, 1, {0, 0, w, 3}, c.Alpha);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < w + 4; ++x) {
                const bool in = x >= 2 && x < w + 2 && y >= 1 && y < 4;
                const uint32_t want =
                    in ? AlphaDrawRef(RawPixel(src, x - 2, y - 1), RawPixel(before, x, y), c.Alpha, c.TargetBits / 8)
                       : RawPixel(before, x, y);
                ASSERT_EQ(RawPixel(dst, x, y), want) << "w " << w << " at " << x << "," << y;
            }
    }
}

// 5000 must act like 256, and INT32_MIN like -256. The values 1 and -1 are the weakest weights of
// the two kinds.
INSTANTIATE_TEST_SUITE_P(Cases, DIBAlphaDraw,
                         ::testing::Values(TAlphaCase{32, 256}, TAlphaCase{32, 5000}, TAlphaCase{32, 255},
                                           TAlphaCase{32, 128}, TAlphaCase{32, 1}, TAlphaCase{32, -1},
                                           TAlphaCase{32, -100}, TAlphaCase{32, -256}, TAlphaCase{32, INT32_MIN},
                                           TAlphaCase{24, 256}, TAlphaCase{24, 77}, TAlphaCase{24, -77}));

TEST(DIBAlphaDrawCases, ExactPixels) {
    // The wanted values are literals, so they also hold AlphaDrawRef's formula to account. In the
    // first case the target's 0x80 keeps (128 * 127 + 255) / 256 = 64, added to 0x40, 0x20 and
    // 0x10. In the last, 0x33 at weight 128 is 25.5, cut to 0x19.
    struct TCase {
        uint32_t S, T;
        int Alpha;
        uint32_t Want;
    } cases[] = {
        {0x80402010, 0xFF808080, 256, 0xFF806050},  // half-covered source over grey
        {0xFF112233, 0x80FFFFFF, 256, 0xFF112233},  // opaque source replaces
        {0x00000000, 0xFFFFFFFF, 256, 0xFFFFFFFF},  // transparent source keeps
        {0x00000000, 0x7F010203, 100, 0x7F010203}, {0xFF112233, 0xFF000000, -128, 0xFF081119},  // cross-fade half-way
    };
    for (const TCase& c : cases) {
        TDIB s(1, 1, 32), t(1, 1, 32);
        SetRawPixel(s, 0, 0, c.S), SetRawPixel(t, 0, 0, c.T);
        s.AlphaDraw(t, 0, 0, {0, 0, 1, 1}, c.Alpha);
        EXPECT_EQ(RawPixel(t, 0, 0), c.Want) << std::hex << c.S << " over " << c.T;
    }
}

TEST(DIBAlphaDrawCases, TransparentSourceLeavesTargetUnchanged) {
    for (int bits : {24, 32})
        for (int alpha : {256, 200, 1}) {
            TDIB s(9, 4, 32), t(9, 4, bits);
            std::memset(s.SharedImage->PixelBuffer, 0, size_t(s.SharedImage->ImageSize));
            dibtest::FillRandom(t, 3);
            const TDIB before(t, true);
            s.AlphaDraw(t, 0, 0, {0, 0, 9, 4}, alpha);
            // The whole buffer is compared, so any padding at the ends of the rows must be left
            // alone too.
            EXPECT_EQ(std::memcmp(t.SharedImage->PixelBuffer, before.SharedImage->PixelBuffer,
                                  size_t(t.SharedImage->ImageSize)),
                      0);
        }
}

// ---- BlendCopy

uint32_t BlendCopyRef(uint32_t S, int SB, uint32_t T, int TB, int Alpha) {
    // Alpha runs to 255 here and not 256 as in AlphaDrawRef, so 255, 256 and 300 all mean a full
    // copy.
    const int a = std::min(Alpha, 255);
    // The pixel's effective coverage: source alpha 128 at Alpha 200 gives 25600 / 255, rounded to
    // 100.
    const int sa = SB == 32 ? Div255(int(S >> 24) * a) : a;
    uint32_t out = 0;
    for (int k = 0; k < TB / 8; ++k) {
        // A 24-bit source has no alpha byte, so it counts as opaque when the target has one to
        // fill.
        const int s = k < 3 ? int((S >> (8 * k)) & 255) : (SB == 32 ? int(S >> 24) : 255);
        const int t = int((T >> (8 * k)) & 255);
        // Between equal depths every byte, alpha included, is a plain mix weighted by Alpha alone.
        // Only 32 to 24 bits lets the source's own alpha decide what is kept: with coverage 100
        // the target keeps 155, where the plain mix at Alpha 200 would keep 55.
        const int keep = SB == TB ? 255 - a : 255 - sa;
        // The two products are rounded separately, and the order matters: s 2, t 1 and Alpha 100
        // give 1 + 1 = 2, while rounding the sum 355 once would give 1.
        out |= uint32_t(Sat(Div255(s * a) + Div255(t * keep))) << (8 * k);
    }
    return out;
}

struct TBlendCase {
    int SourceBits, TargetBits, Alpha;
    bool Library;
};
class DIBBlendCopy : public ::testing::TestWithParam<TBlendCase> {};

TEST_P(DIBBlendCopy, MatchesTheComposition) {
    const TBlendCase c = GetParam();
    ASSERT_TRUE(dibtest::LoadLibraryOnce());
    // Declared outside the if so that the hiding object lives until the test ends. Both settings
    // of Library are held to the same reference, so the two paths must agree to the last bit.
    std::unique_ptr<dibtest::THideGraphicsEntries> hide;
    if (!c.Library) hide = std::make_unique<dibtest::THideGraphicsEntries>();
    TDIB src(13, 4, c.SourceBits), dst(15, 6, c.TargetBits);
    // Colours no higher than alpha keep the 32 to 24 bit sum within 255, so the comparison does
    // not hang on saturation.
    if (c.SourceBits == 32) FillPremultiplied(src, 5);
    else dibtest::FillRandom(src, 5);
    dibtest::FillRandom(dst, 6);
    const TDIB before(dst, true);
    src.BlendCopy(dst, 1, 2, {0, 0, 13, 4}, c.Alpha);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 15; ++x) {
            const bool in = x >= 1 && x < 14 && y >= 2;
            const uint32_t want = in ? BlendCopyRef(RawPixel(src, x - 1, y - 2), c.SourceBits, RawPixel(before, x, y),
                                                    c.TargetBits, c.Alpha)
                                     : RawPixel(before, x, y);
            ASSERT_EQ(RawPixel(dst, x, y), want) << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(Cases, DIBBlendCopy,
                         ::testing::Values(TBlendCase{32, 32, 128, true}, TBlendCase{32, 32, 128, false},
                                           TBlendCase{24, 24, 77, true}, TBlendCase{24, 24, 77, false},
                                           TBlendCase{32, 32, 300, true}, TBlendCase{24, 24, 256, false},
                                           TBlendCase{32, 24, 200, true}, TBlendCase{24, 32, 200, true},
                                           TBlendCase{32, 24, 1, true}));

// A negative alpha draws nothing in BlendCopy only; in AlphaDraw it selects the cross-fade, which
// is why that call is tried with 0 alone.
TEST(DIBBlits, ZeroOrNegativeAlphaDrawsNothing) {
    TDIB src(4, 4, 32), dst(4, 4, 32);
    dibtest::FillRandom(src, 1), dibtest::FillRandom(dst, 2);
    const TDIB before(dst, true);
    src.BlendCopy(dst, 0, 0, {0, 0, 4, 4}, 0);
    src.BlendCopy(dst, 0, 0, {0, 0, 4, 4}, -9);
    src.AlphaDraw(dst, 0, 0, {0, 0, 4, 4}, 0);
    EXPECT_EQ(std::memcmp(dst.SharedImage->PixelBuffer, before.SharedImage->PixelBuffer, 64), 0);
}

TEST(DIBBlits, WildPositionsAndSourceRectanglesAreClipped) {
    const int32_t lo = INT32_MIN, hi = INT32_MAX;
    // The extremes make position plus width overflow 32 bits if added carelessly. The spots (-3,
    // -2) and (6, 5) can still overlap the clip rectangle, the second in a single pixel.
    const int32_t spots[][2] = {{lo, lo}, {hi, hi}, {-3, -2}, {6, 5}, {hi - 2, 0}, {0, lo + 1}};
    // The list includes an inverted rectangle, {4, 4, 2, 2}, and some whose width, such as hi -
    // lo, does not fit in an int32_t.
    const TRect sources[] = {{0, 0, 6, 6}, {lo, 0, hi, 10}, {lo, lo, hi, hi},
                             {4, 4, 2, 2}, {-3, -3, 9, 9},  {5, 5, 99, 99}};
    for (int bits : {24, 32}) {
        TDIB src(6, 6, 32), dst(8, 7, bits);
        FillPremultiplied(src, 4);
        dibtest::FillRandom(dst, 8);
        const TDIB before(dst, true);
        // Right and Bottom are exclusive: columns 1 to 6 and rows 1 to 5 may change, which leaves
        // a border one pixel wide on all sides of the 8 by 7 target.
        const TRect clip{1, 1, 7, 6};
        dst.SetClipRect(clip);
        for (const auto& p : spots)
            for (const TRect& s : sources) {
                src.AlphaDraw(dst, p[0], p[1], s, 256);
                src.AlphaDraw(dst, p[0], p[1], s, -50);
                src.BlendCopy(dst, p[0], p[1], s, 128);
            }
        // The draws pile up on one target, so only the border is compared; what lands inside is
        // left to the other tests.
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 8; ++x)
                if (x < clip.Left || x >= clip.Right || y < clip.Top || y >= clip.Bottom) {
                    ASSERT_EQ(RawPixel(dst, x, y), RawPixel(before, x, y));
                }
    }
}

// A source rectangle reaching past its bitmap is cut, moving the destination with it.
TEST(DIBBlits, SourceRectangleIsCutToItsBitmap) {
    TDIB src(4, 4, 32), dst(8, 8, 32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) SetRawPixel(src, x, y, 0xFF000000u | uint32_t(y * 4 + x));
    std::memset(dst.SharedImage->PixelBuffer, 0, size_t(dst.SharedImage->ImageSize));
    // One column and one row of the rectangle lie before the bitmap, so source pixel (0, 0) must
    // land on (3, 3) and not on (2, 2).
    src.AlphaDraw(dst, 2, 2, {-1, -1, 3, 3}, 256);
    EXPECT_EQ(RawPixel(dst, 2, 2), 0u);
    EXPECT_EQ(RawPixel(dst, 3, 3), 0xFF000000u);
    // Source pixel (2, 2) holds 2 * 4 + 2 = 10. Pixel (3, 3) is outside the exclusive right and
    // bottom edge of 3, so (6, 6) stays clear.
    EXPECT_EQ(RawPixel(dst, 5, 5), 0xFF00000Au);
    EXPECT_EQ(RawPixel(dst, 6, 6), 0u);
}

// ---- CopyRect from 24 to 32 bits

// Every width from 1 to 70 pixels (the wide steps, the four-pixel steps and the single pixels) at
// every target column of a 16-byte period and several source columns: the colour bytes copied,
// alpha 255, nothing outside the destination touched.
TEST(DIBCopyRect24To32, EveryWidthAndAlignmentGivesTheColourOpaque) {
    // The furthest source column read is 79, and the furthest target column written is 72, so no
    // draw here is cut by clipping.
    TDIB src(80, 3, 24), dst(84, 5, 32);
    dibtest::FillRandom(src, 21);
    for (int w = 1; w <= 70; ++w)
        for (int tx = 0; tx < 4; ++tx)
            for (int sx : {0, 1, 3, 10 - w % 3}) {
                dibtest::FillRandom(dst, uint32_t(w * 16 + tx * 4 + sx));
                const TDIB before(dst, true);
                src.CopyRect(dst, tx, 1, {sx, 1, sx + w, 3});
                for (int y = 0; y < 5; ++y)
                    for (int x = 0; x < 84; ++x) {
                        const bool in = y >= 1 && y < 3 && x >= tx && x < tx + w;
                        // Source row 1 goes to target row 1, so y serves both bitmaps without an
                        // offset.
                        const uint32_t want = in ? 0xFF000000u | RawPixel(src, sx + x - tx, y) : RawPixel(before, x, y);
                        ASSERT_EQ(RawPixel(dst, x, y), want) << "width " << w << " at " << x << "," << y;
                    }
            }
}

// ---- DrawFrame

TEST(DIBDrawFrame, DrawsTheChosenFrameInItsMode) {
    TDIBmp strip;
    strip.SetSize(9, 2, 32);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 9; ++x) SetRawPixel(strip, x, y, x < 3 ? 0xFF0000FF : x < 6 ? 0x80008000 : 0x00000000);
    strip.SetFrameCount(3);
    // Each call draws on a fresh grey target, but strip is captured by reference, so mode and
    // frame changes made between calls take effect. A 3 by 2 frame at (1, 1) leaves column 0 and
    // row 0 grey.
    auto draw = [&](int Frame, int Alpha) {
        auto t = std::make_unique<TDIB>(4, 3, 32);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) SetRawPixel(*t, x, y, 0xFF404040);
        t->DrawFrame(strip, Frame, 1, 1, Alpha);
        return t;
    };
    const auto a = draw(1, 256);  // normal mode copies
    EXPECT_EQ(RawPixel(*a, 1, 1), 0x80008000u);
    EXPECT_EQ(RawPixel(*a, 3, 2), 0x80008000u);
    EXPECT_EQ(RawPixel(*a, 0, 1), 0xFF404040u);
    EXPECT_EQ(RawPixel(*a, 1, 0), 0xFF404040u);
    const auto half = draw(0, 128);  // below 256 it is blended
    // The lowest byte becomes 128 + 32 = 0xA0 and the other two colours 0x20, with alpha 128 + 127
    // = 255.
    EXPECT_EQ(RawPixel(*half, 1, 1), BlendCopyRef(0xFF0000FF, 32, 0xFF404040, 32, 128));
    for (int bad : {-1, 3, INT32_MAX, INT32_MIN}) {
        const auto n = draw(bad, 256);
        EXPECT_EQ(RawPixel(*n, 1, 1), 0xFF404040u) << bad;
    }
    strip.SetDrawMode(dmAlphaBlend);
    // In normal mode this frame would have overwritten the target with zeros, so the result shows
    // that the mode is obeyed.
    const auto clear = draw(2, 256);  // a transparent premultiplied frame leaves the target
    EXPECT_EQ(RawPixel(*clear, 2, 1), 0xFF404040u);
    const auto over = draw(1, 256);
    EXPECT_EQ(RawPixel(*over, 2, 1), AlphaDrawRef(0x80008000, 0xFF404040, 256, 4));
    // frames given by width
    strip.SetDrawMode(dmNormal);
    // A negative count gives the frame width, here two columns, so frame 4 starts at column 8 of
    // nine and only one column of it exists. Frame 5 would start at column 10 and draws nothing.
    strip.SetFrameCount(-2);
    const auto w = draw(4, 256);  // columns 8..9, cut to 8
    EXPECT_EQ(RawPixel(*w, 1, 1), 0u);
    EXPECT_EQ(RawPixel(*w, 2, 1), 0xFF404040u);
    const auto past = draw(5, 256);
    EXPECT_EQ(RawPixel(*past, 1, 1), 0xFF404040u);
}

}  // namespace
