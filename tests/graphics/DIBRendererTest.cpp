// The vector renderer on bitmaps: exact pixels where the arithmetic is fixed (pixel-aligned fills
// and strokes, premultiplied blending, clip, origin and transforms, gradient entries), coverage
// sums against exact areas, hostile input, the missing factory, and small golden pictures of
// fills, strokes and a wheel-like knob.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "DIBTestUtil.h"
#include "graphics/DIBFiles.h"
#include "graphics/DIBmp.h"
#include "graphics/VectorDraw.h"
#include "platform/SharedLibrary.h"
#include "support/DIBImage.h"
#include "support/Golden.h"

namespace {

using namespace graphics;
using dibtest::RawPixel;
using dibtest::SetRawPixel;
using namespace dspipp;

constexpr double Pi = 3.14159265358979323846;

// Sets each pixel as a raw word without blending, so tests start from exactly known contents.
std::unique_ptr<TDIB> MakeBitmap(int W, int H, uint32_t Fill) {
    auto d = std::make_unique<TDIB>(W, H, 32);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) SetRawPixel(*d, x, y, Fill);
    return d;
}

// Row by row from the top, so a result can be compared with another bitmap or with a vector of one
// repeated value.
std::vector<uint32_t> PixelsOf(const TDIB& D) {
    std::vector<uint32_t> v;
    for (int y = 0; y < D.Height; ++y)
        for (int x = 0; x < D.Width; ++x) v.push_back(RawPixel(D, x, y));
    return v;
}

// Sum of the alpha bytes / 255: the covered area when opaque paint falls on transparent pixels.
double CoveredArea(const TDIB& D) {
    double s = 0;
    for (int y = 0; y < D.Height; ++y)
        for (int x = 0; x < D.Width; ++x) s += (RawPixel(D, x, y) >> 24) / 255.0;
    return s;
}

// The lens of two mirrored cubics (4, 20) (14, 0) (26, 0) (36, 20) and back, by the shoelace
// formula over a fine sampling.
double CubicLensArea() {
    // Both inner control points of a curve share the height cy: 0 for the upper curve, 40 for the
    // lower.
    auto point = [](double t, double cy) {
        const double u = 1 - t;
        // Bernstein form with the constants multiplied out: the inner x values 14 and 26 appear as
        // 3 * 14 = 42 and 3 * 26 = 78.
        return std::pair{4 * u * u * u + 42 * u * u * t + 78 * u * t * t + 36 * t * t * t,
                         20 * u * u * u + 3 * cy * u * u * t + 3 * cy * u * t * t + 20 * t * t * t};
    };
    std::vector<std::pair<double, double>> pts;
    const int n = 20000;
    // t = 1 is left out because the next curve begins at that same point, (36, 20).
    for (int i = 0; i < n; ++i) pts.push_back(point(double(i) / n, 0));
    for (int i = 0; i < n; ++i) {
        // The x control values mirror around 20 (4 + 36 = 14 + 26 = 40), so 40 - x traces the same
        // curve backwards and the outline goes round in one direction.
        auto [x, y] = point(double(i) / n, 40);
        pts.push_back({40 - x, y});  // the lower curve runs back from x = 36 to 4
    }
    double a = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        const auto& p = pts[i];
        // The modulo joins the last point to the first, closing the polygon.
        const auto& q = pts[(i + 1) % pts.size()];
        a += p.first * q.second - q.first * p.second;
    }
    // The sum is twice the area, and its sign depends on the direction of travel, hence the
    // absolute value.
    return std::fabs(a) / 2;
}

// A = B = 128 gives 33023 / 510 = 64 (exactly 64.25), and a factor of 255 returns the other one
// unchanged.
int Mul255(int A, int B) { return (2 * A * B + 255) / 510; }  // round(A x B / 255)

// Installs the renderer factory anew before each test, so a test that removes it does not affect
// the next. A failed assertion in SetUp keeps the test body from running.
class VectorRenderer : public ::testing::Test {
protected:
    void SetUp() override {
        // The library has to come first: the factory is a symbol looked up in its module.
        ASSERT_TRUE(dibtest::LoadLibraryOnce());
        ASSERT_TRUE(InitVectorRenderer());
    }
};

// ---- exact fills and strokes

struct TRectCase {
    const char* Name;
    double X1, Y1, X2, Y2;
    int32_t Rule;
    bool AsPolygon;  // MoveTo/LineTo instead of Rect
    // The pixels expected after cutting to the 24 x 16 bitmap; an empty rectangle means nothing is
    // painted.
    TRect Expected;
};

class VectorRendererRect : public VectorRenderer, public ::testing::WithParamInterface<TRectCase> {};

TEST_P(VectorRendererRect, PixelAlignedRectangleIsExact) {
    const TRectCase c = GetParam();
    auto d = MakeBitmap(24, 16, 0xFF102030);
    IVectorRenderer& v = VectorOf(*d);
    v.NewPath();
    if (c.AsPolygon) {
        v.MoveTo(c.X1, c.Y1);
        v.LineTo(c.X2, c.Y1);
        v.LineTo(c.X2, c.Y2);
        v.LineTo(c.X1, c.Y2);  // left open: filling closes it
    } else {
        v.Rect(c.X1, c.Y1, c.X2, c.Y2);
    }
    // Opacity counts in 256ths, so 256 with an alpha of 255 replaces the background outright and
    // fully covered pixels can be compared for equality.
    FillPath(*d, 0xFF336699, 256, c.Rule);
    for (int y = 0; y < d->Height; ++y)
        for (int x = 0; x < d->Width; ++x) {
            const bool inside =
                x >= c.Expected.Left && x < c.Expected.Right && y >= c.Expected.Top && y < c.Expected.Bottom;
            ASSERT_EQ(RawPixel(*d, x, y), inside ? 0xFF336699u : 0xFF102030u) << c.Name << " at " << x << "," << y;
        }
}

// Swapped corners reverse the winding but must fill the same pixels. The rectangle (-5, -5)-(30,
// 4) is cut to 24 x 4, and a width of zero paints nothing.
INSTANTIATE_TEST_SUITE_P(Cases, VectorRendererRect,
                         ::testing::Values(TRectCase{"rect", 2, 3, 10, 8, VR_NonZero, false, {2, 3, 10, 8}},
                                           TRectCase{"reversed corners", 10, 8, 2, 3, VR_NonZero, false, {2, 3, 10, 8}},
                                           TRectCase{"even-odd", 2, 3, 10, 8, VR_EvenOdd, false, {2, 3, 10, 8}},
                                           TRectCase{"open polygon", 0, 0, 5, 16, VR_NonZero, true, {0, 0, 5, 16}},
                                           TRectCase{
                                               "beyond the bitmap", -5, -5, 30, 4, VR_NonZero, false, {0, 0, 24, 4}},
                                           TRectCase{"empty", 4, 4, 4, 9, VR_NonZero, false, {0, 0, 0, 0}}),
                         [](const auto& Info) {
                             // Test names may hold only letters, digits and underscores, so
                             // "reversed corners" becomes reversed_corners. The cast to unsigned
                             // char avoids passing a negative value to isalnum.
                             std::string n = Info.param.Name;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

// A horizontal segment of width 2 centred on a pixel boundary: full rows, the caps decide the
// extent beyond the ends (round caps only partly cover the extra pixels).
struct TCapCase {
    int32_t Cap;
    int FullLeft, FullRight;    // fully covered columns [FullLeft, FullRight)
    int TouchLeft, TouchRight;  // columns touched at all
};
class VectorRendererCap : public VectorRenderer, public ::testing::WithParamInterface<TCapCase> {};

TEST_P(VectorRendererCap, StrokeOfPixelAlignedSegment) {
    const TCapCase c = GetParam();
    // On zeroed pixels, opaque white leaves an alpha equal to the coverage.
    auto d = MakeBitmap(20, 10, 0);
    IVectorRenderer& v = VectorOf(*d);
    v.NewPath();
    v.MoveTo(4, 5);
    v.LineTo(14, 5);
    StrokePath(*d, 2.0, 0xFFFFFFFF, 256, c.Cap);
    for (int y = 0; y < d->Height; ++y)
        for (int x = 0; x < d->Width; ++x) {
            const uint32_t a = RawPixel(*d, x, y) >> 24;
            // Width 2 around y = 5 reaches from 4 to 6, which is exactly rows 4 and 5.
            const bool row = y == 4 || y == 5;
            const bool full = row && x >= c.FullLeft && x < c.FullRight;
            const bool touched = row && x >= c.TouchLeft && x < c.TouchRight;
            // Full columns are tested first because the touched range contains them; only the
            // columns in one range and not the other must be partly covered.
            if (full) {
                ASSERT_EQ(a, 255u) << x << "," << y;
            } else if (touched) {
                ASSERT_GT(a, 0u) << x << "," << y;
                ASSERT_LT(a, 255u) << x << "," << y;
            } else {
                ASSERT_EQ(a, 0u) << x << "," << y;
            }
        }
}

// Square and round caps reach half the width, one pixel, past the ends at 4 and 14. The square
// fills columns 3 and 14 completely, the round cap only in part.
INSTANTIATE_TEST_SUITE_P(Caps, VectorRendererCap,
                         ::testing::Values(TCapCase{VR_ButtCap, 4, 14, 4, 14}, TCapCase{VR_SquareCap, 3, 15, 3, 15},
                                           TCapCase{VR_RoundCap, 4, 14, 3, 15}));

TEST_F(VectorRenderer, HalfOpaqueColourBlendsPremultipliedExactly) {
    struct TCase {
        uint32_t Color;
        int32_t Opacity;
    };
    // The cases mix alpha in the colour, alpha through the opacity, and both. The smallest opacity
    // still counts: (255 * 1 + 128) >> 8 = 1.
    const TCase cases[] = {{0xFF8040C0, 128}, {0x80FF2001, 256}, {0xC0123456, 200}, {0xFFFFFFFF, 1}, {0xFF000000, 255}};
    std::mt19937 rng(7);
    for (const TCase& c : cases) {
        auto d = std::make_unique<TDIB>(8, 4, 32);
        std::vector<uint32_t> before;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x) {
                // Valid premultiplied pixels: no colour byte above alpha.
                const uint32_t a = rng() & 255;
                uint32_t p = a << 24;
                // The modulus a + 1 keeps each colour byte within 0..a, and a transparent pixel
                // gets zero colour.
                for (int k = 0; k < 3; ++k) p |= (a ? rng() % (a + 1) : 0) << (8 * k);
                SetRawPixel(*d, x, y, p);
                before.push_back(p);
            }
        VectorOf(*d).NewPath();
        VectorOf(*d).Rect(0, 0, 8, 4);
        FillPath(*d, c.Color, c.Opacity);
        // Combines the colour's alpha with the opacity, rounded: 0xC0 at 200 gives (192 * 200 +
        // 128) >> 8 = 150.
        const int sa = ((c.Color >> 24) * c.Opacity + 128) >> 8;
        for (int i = 0; i < 32; ++i) {
            uint32_t want = 0;
            for (int k = 0; k < 4; ++k) {
                // The alpha byte takes sa itself while the colour bytes are multiplied by it: 0x80
                // at sa = 128 becomes 64.
                const int s = k == 3 ? sa : Mul255((c.Color >> (8 * k)) & 255, sa);
                const int t = (before[i] >> (8 * k)) & 255;
                // Source over target, with the two products rounded separately; rounding the sum
                // once could differ by one. As s never exceeds sa, the result fits in a byte and
                // cannot spill into its neighbour.
                want |= uint32_t(s + t - Mul255(t, sa)) << (8 * k);
            }
            ASSERT_EQ(RawPixel(*d, i % 8, i / 8), want) << std::hex << c.Color << " " << std::dec << c.Opacity;
        }
    }
}

TEST_F(VectorRenderer, TransparentPaintChangesNothing) {
    auto d = MakeBitmap(8, 8, 0xFF405060);
    // Three ways to be invisible: alpha 0 in the colour, opacity 0, and a negative opacity, which
    // must count as none rather than wrap round.
    for (auto [color, opacity] : {std::pair{0x00FFFFFFu, 256}, std::pair{0xFFFFFFFFu, 0}, std::pair{0xFFFFFFFFu, -5}}) {
        VectorOf(*d).NewPath();
        VectorOf(*d).Ellipse(4, 4, 3, 3, false);
        FillPath(*d, color, opacity);
        // Filling keeps the path, so the stroke runs along the same ellipse.
        StrokePath(*d, 2, color, opacity);
    }
    EXPECT_EQ(PixelsOf(*d), std::vector<uint32_t>(64, 0xFF405060));
}

// ---- coverage

// Each pixel along an outline may come out one or two 255ths high or low (the rasteriser
// truncates its area in 1/256), so the sums are checked to Outline / 85 (2/255 on up to 1.5 pixels
// per unit of outline length).
TEST_F(VectorRenderer, CoverageSumsToTheArea) {
    struct TShape {
        const char* Name;
        // A plain function pointer takes only lambdas without captures, which is why the triangle
        // repeats its coordinates instead of reading tri. Change both together.
        void (*Build)(IVectorRenderer&);
        int32_t Rule;
        double Area;
        // The length of the edges, or an upper bound for it; it sets the tolerance.
        double Outline;
    };
    const double tri[3][2] = {{3.3, 4.1}, {40.7, 9.9}, {12.2, 30.6}};
    const double triOutline = std::hypot(tri[1][0] - tri[0][0], tri[1][1] - tri[0][1]) +
                              std::hypot(tri[2][0] - tri[1][0], tri[2][1] - tri[1][1]) +
                              std::hypot(tri[0][0] - tri[2][0], tri[0][1] - tri[2][1]);
    // The two rectangles overlap in 10.25 x 7.125. Non-zero counts that part once, so it is
    // subtracted once from the sum of areas; even-odd leaves it empty, so it is subtracted twice.
    // The sector is r * r * angle / 2 with an angle of 2.2 - 0.3 = 1.9, and the rounded corners
    // cost (4 - Pi) * 6 * 6 together.
    const TShape shapes[] = {
        {"triangle", [](IVectorRenderer& v) { v.MoveTo(3.3, 4.1), v.LineTo(40.7, 9.9), v.LineTo(12.2, 30.6); },
         VR_NonZero, 0.5 * std::fabs((40.7 - 3.3) * (30.6 - 4.1) - (12.2 - 3.3) * (9.9 - 4.1)), triOutline},
        {"overlapping rects non-zero",
         [](IVectorRenderer& v) { v.Rect(2.25, 3.5, 20.75, 15.25), v.Rect(10.5, 8.125, 30.5, 25.0); }, VR_NonZero,
         18.5 * 11.75 + 20 * 16.875 - 10.25 * 7.125, 2 * (18.5 + 11.75 + 20 + 16.875)},
        {"overlapping rects even-odd",
         [](IVectorRenderer& v) { v.Rect(2.25, 3.5, 20.75, 15.25), v.Rect(10.5, 8.125, 30.5, 25.0); }, VR_EvenOdd,
         18.5 * 11.75 + 20 * 16.875 - 2 * 10.25 * 7.125, 2 * (18.5 + 11.75 + 20 + 16.875)},
        {"disc", [](IVectorRenderer& v) { v.Ellipse(20.4, 17.7, 10.3, 10.3, false); }, VR_NonZero, Pi * 10.3 * 10.3,
         2 * Pi * 10.3},
        {"small disc", [](IVectorRenderer& v) { v.Ellipse(5.5, 5.2, 1.7, 1.7, false); }, VR_NonZero, Pi * 1.7 * 1.7,
         2 * Pi * 1.7},
        {"ellipse", [](IVectorRenderer& v) { v.Ellipse(22, 18, 17.5, 6.25, true); }, VR_NonZero, Pi * 17.5 * 6.25,
         2 * Pi * 17.5},
        {"ring non-zero", [](IVectorRenderer& v) { AddRing(v, 20, 20, 7.5, 15.2); }, VR_NonZero,
         Pi * (15.2 * 15.2 - 7.5 * 7.5), 2 * Pi * (15.2 + 7.5)},
        {"ring even-odd", [](IVectorRenderer& v) { AddRing(v, 20, 20, 7.5, 15.2); }, VR_EvenOdd,
         Pi * (15.2 * 15.2 - 7.5 * 7.5), 2 * Pi * (15.2 + 7.5)},
        {"sector", [](IVectorRenderer& v) { AddSector(v, 20, 20, 12, 0.3, 2.2); }, VR_NonZero, 0.5 * 144 * 1.9,
         24 + 12 * 1.9},
        {"annular segment", [](IVectorRenderer& v) { AddAnnularSegment(v, 20, 20, 8, 14, -0.5, 3.5); }, VR_NonZero,
         0.5 * (196 - 64) * 4.0, 12 + 22 * 4.0},
        {"rounded rect", [](IVectorRenderer& v) { v.RoundedRect(4, 5, 36, 29, 6); }, VR_NonZero,
         32 * 24 - (4 - Pi) * 36, 2 * (32 + 24)},
    };
    for (const TShape& s : shapes) {
        // The shapes fit inside 44 x 40, so no area is lost to clipping.
        auto d = MakeBitmap(44, 40, 0);
        IVectorRenderer& v = VectorOf(*d);
        v.NewPath();
        s.Build(v);
        FillPath(*d, 0xFFFFFFFF, 256, s.Rule);
        // For the disc of radius 10.3 the outline is about 64.7, which allows an error of 0.76 on
        // an area of 333.
        EXPECT_NEAR(CoveredArea(*d), s.Area, s.Outline / 85) << s.Name;
    }
    // Cubics are flattened by chords within 1/32 pixel, which loses up to 2/3 of that along the
    // outline (about 90 pixels here).
    auto d = MakeBitmap(44, 40, 0);
    IVectorRenderer& v = VectorOf(*d);
    // A new renderer starts with an empty path, so no NewPath is needed here.
    v.MoveTo(4, 20), v.CurveTo(14, 0, 26, 0, 36, 20), v.CurveTo(26, 40, 14, 40, 4, 20);
    FillPath(*d, 0xFFFFFFFF);
    // The first term is the rasteriser's error, the second the flattening: 90 * 2/3 * 1/32 = 90 /
    // 48, about 1.9 pixels.
    EXPECT_NEAR(CoveredArea(*d), CubicLensArea(), 90 / 85.0 + 90 / 48.0);
}

TEST_F(VectorRenderer, StrokeCoverageIsWidthTimesLength) {
    auto d = MakeBitmap(64, 64, 0);
    IVectorRenderer& v = VectorOf(*d);
    v.NewPath();
    v.MoveTo(8.3, 10.1);
    v.LineTo(55.9, 48.6);
    StrokePath(*d, 3.5, 0xFFFFFFFF);
    const double length = std::hypot(55.9 - 8.3, 48.6 - 10.1);
    // The length is about 61.2, so some 214 pixels are covered. This holds only if the default
    // caps add nothing at the ends; the outline for the tolerance is the perimeter of a length x
    // 3.5 rectangle.
    EXPECT_NEAR(CoveredArea(*d), 3.5 * length, 2 * (length + 3.5) / 85);
    // A closed circle of radius r stroked with width w covers 2 pi r w.
    auto e = MakeBitmap(64, 64, 0);
    VectorOf(*e).NewPath();
    VectorOf(*e).Ellipse(32.2, 31.7, 20, 20, false);
    StrokePath(*e, 2.5, 0xFFFFFFFF, 256, VR_ButtCap, VR_RoundJoin);
    // The inner and outer edges have radii 18.75 and 21.25, together 4 Pi * 20 of outline.
    EXPECT_NEAR(CoveredArea(*e), 2 * Pi * 20 * 2.5, 4 * Pi * 20 / 85);
}

// ---- clip, origin and transforms

void DrawSample(TDIB& D) {
    // Fractional coordinates give partly covered edge pixels, so the tests that reuse this drawing
    // compare antialiased values and not just solid ones.
    IVectorRenderer& v = VectorOf(D);
    v.NewPath();
    v.Ellipse(13.3, 11.6, 9.2, 6.1, false);
    // The triangle is left open for the fill to close, and even-odd empties the part it shares
    // with the ellipse.
    v.MoveTo(2.5, 20.25), v.LineTo(25.75, 3.5), v.LineTo(27.1, 22.2);
    FillPath(D, 0xFFE08030, 200, VR_EvenOdd);
    v.NewPath();
    AddWheelArc(v, 16, 14, 10, 4.2, -1.1);
    StrokePath(D, 1.75, 0xFF30C0F0, 256, VR_RoundCap);
}

TEST_F(VectorRenderer, ClipBoxIsHonoured) {
    auto full = MakeBitmap(32, 28, 0xFF202020);
    DrawSample(*full);
    // A box inside the picture, a single row, one hanging over the left and bottom edges, one with
    // only 2 x 1 pixels on the bitmap, and one of zero width that lets nothing through.
    const TRect clips[] = {{5, 4, 19, 17}, {0, 0, 32, 1}, {-10, 10, 12, 50}, {30, 27, 40, 40}, {8, 8, 8, 20}};
    for (const TRect& clip : clips) {
        auto d = MakeBitmap(32, 28, 0xFF202020);
        // Asks for the renderer before the clip is set, so the new clip has to reach a renderer
        // that already exists.
        d->RendererOf();
        d->SetClipRect(clip, 1);
        DrawSample(*d);
        for (int y = 0; y < 28; ++y)
            for (int x = 0; x < 32; ++x) {
                const bool in = x >= clip.Left && x < clip.Right && y >= clip.Top && y < clip.Bottom;
                // Inside the box the bytes must equal the unclipped drawing: clipping may drop
                // pixels but not change their coverage.
                ASSERT_EQ(RawPixel(*d, x, y), in ? RawPixel(*full, x, y) : 0xFF202020u)
                    << clip.Left << "," << clip.Top << " at " << x << "," << y;
            }
    }
}

TEST_F(VectorRenderer, OriginMovesShapesByWholePixels) {
    auto ref = MakeBitmap(48, 40, 0xFF000000);
    DrawSample(*ref);
    // The negative shift pushes part of the sample off the left edge.
    for (auto [dx, dy] : {std::pair{7, 3}, std::pair{-4, 9}, std::pair{16, 12}}) {
        auto d = MakeBitmap(48, 40, 0xFF000000);
        d->RendererOf();
        d->MoveOrigin(dx, dy, 1);
        DrawSample(*d);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 48; ++x) {
                const int sx = x - dx, sy = y - dy;
                // The whole sample lies inside the reference bitmap, so a pixel that maps outside
                // it can only be background.
                const uint32_t want = sx >= 0 && sy >= 0 && sx < 48 && sy < 40 ? RawPixel(*ref, sx, sy) : 0xFF000000u;
                ASSERT_EQ(RawPixel(*d, x, y), want) << dx << "," << dy << " at " << x << "," << y;
            }
    }
}

TEST_F(VectorRenderer, TransformsMoveShapesExactly) {
    auto ref = MakeBitmap(48, 40, 0xFF000000);
    DrawSample(*ref);
    // ScaleAround at scale 1 is a translation by (DX, DY).
    auto d = MakeBitmap(48, 40, 0xFF000000);
    // With scale 1 the pivot cancels out: 10.5 + (x - 10.5) + 5 = x + 5. The fractional pivot
    // checks that no rounding error from this shows in the pixels.
    d->ScaleAround(10.5, 3.25, 1, 1, 5, 7);
    DrawSample(*d);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 48; ++x) {
            const int sx = x - 5, sy = y - 7;
            // No upper bound is needed, because x - 5 and y - 7 stay below the reference's size.
            const uint32_t want = sx >= 0 && sy >= 0 ? RawPixel(*ref, sx, sy) : 0xFF000000u;
            ASSERT_EQ(RawPixel(*d, x, y), want) << x << "," << y;
        }
    // ResetTransform brings back the untransformed drawing.
    auto e = MakeBitmap(48, 40, 0xFF000000);
    // Leaves a scale and a shift behind that would be plain to see if the reset missed either.
    e->ScaleAround(3, 3, 2.5, 0.5, 1, 1);
    VectorOf(*e).ResetTransform();
    DrawSample(*e);
    EXPECT_EQ(PixelsOf(*e), PixelsOf(*ref));
}

struct TTransformCase {
    const char* Name;
    void (*Apply)(TDIB&);
    TRect Expected;  // where the rectangle (4, 2)-(8, 5) lands
};
class VectorRendererTransform : public VectorRenderer, public ::testing::WithParamInterface<TTransformCase> {};

TEST_P(VectorRendererTransform, RectangleLandsOnPixels) {
    const TTransformCase c = GetParam();
    auto d = MakeBitmap(24, 24, 0xFF000000);
    c.Apply(*d);
    VectorOf(*d).NewPath();
    VectorOf(*d).Rect(4, 2, 8, 5);
    FillPath(*d, 0xFFFFFFFF);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            const bool in =
                x >= c.Expected.Left && x < c.Expected.Right && y >= c.Expected.Top && y < c.Expected.Bottom;
            // cos(Pi / 2) evaluates to about 6e-17 instead of 0, so the turned rectangles match
            // exactly only if the rasteriser absorbs such tiny errors.
            ASSERT_EQ(RawPixel(*d, x, y), in ? 0xFFFFFFFFu : 0xFF000000u) << c.Name << " at " << x << "," << y;
        }
}

// Worked corners: "scale" takes (8, 5) to (4 + 4 * 2, 2 + 3 * 3) = (12, 11). "quarter turn" takes
// the offset (4, 3) from the pivot to (-3, 4), and with the pivot and the shift of 6 to (7, 12).
// "half turn" sends (4, 2) to (12, 8).
INSTANTIATE_TEST_SUITE_P(
    Cases, VectorRendererTransform,
    ::testing::Values(
        TTransformCase{"scale", [](TDIB& D) { D.ScaleAround(4, 2, 2, 3, 0, 0); }, {4, 2, 12, 11}},
        TTransformCase{"scale and move", [](TDIB& D) { D.ScaleAround(0, 0, 2, 2, 1, 3); }, {9, 7, 17, 13}},
        // A positive angle turns +x towards +y: the rectangle right of (4, 2) ends up below it.
        TTransformCase{"quarter turn", [](TDIB& D) { D.RotateAround(4, 2, Pi / 2, 6, 6); }, {7, 8, 10, 12}},
        TTransformCase{"half turn", [](TDIB& D) { D.RotateAround(8, 5, Pi, 0, 0); }, {8, 5, 12, 8}},
        TTransformCase{"origin then scale",
                       [](TDIB& D) {
                           D.RendererOf();
                           // The origin is added after the transform, although it is set first:
                           // scaling gives (4, 2)-(12, 8), and the shift by (3, 1) then gives (7,
                           // 3)-(15, 9).
                           D.MoveOrigin(3, 1, 1);
                           D.ScaleAround(4, 2, 2, 2, 0, 0);
                       },
                       {7, 3, 15, 9}}),
    [](const auto& Info) {
        std::string n = Info.param.Name;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST_F(VectorRenderer, TransformScalesStrokeWidth) {
    auto d = MakeBitmap(24, 24, 0);
    d->ScaleAround(0, 0, 2, 2, 0, 0);
    VectorOf(*d).NewPath();
    VectorOf(*d).MoveTo(2, 5);
    VectorOf(*d).LineTo(9, 5);
    StrokePath(*d, 1, 0xFFFFFFFF);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            // The segment lands on (4, 10)-(18, 10) and its width of 1 becomes 2, which fills rows
            // 9 and 10.
            const bool in = x >= 4 && x < 18 && (y == 9 || y == 10);
            ASSERT_EQ(RawPixel(*d, x, y), in ? 0xFFFFFFFFu : 0u) << x << "," << y;
        }
}

// ---- gradients

TEST_F(VectorRenderer, LinearGradientPicksEntryAtPixelCentres) {
    auto d = MakeBitmap(256, 3, 0xFF000000);
    // 256 entries over 256 pixels: the centre of column x, at x + 0.5, falls inside entry x, whose
    // grey level is x.
    d->LinearGradientSpan(0, 0, 256, 0, 0xFF000000, 0xFFFFFFFF);
    VectorOf(*d).NewPath();
    VectorOf(*d).Rect(0, 0, 256, 3);
    VectorOf(*d).Fill(VR_NonZero);
    for (int x = 0; x < 256; ++x) {
        const uint32_t g = uint32_t(x);
        ASSERT_EQ(RawPixel(*d, x, 1), 0xFF000000u | g << 16 | g << 8 | g) << x;
    }
    // Used once: the next fill is solid again.
    VectorOf(*d).SetColor(0xFF00FF00, 256);
    // The gradient takes precedence over the colour for the first fill only. If it stayed, pixel
    // 10 would end as 0xFF0A0A0A instead of green.
    d->LinearGradientSpan(0, 0, 256, 0, 0xFF000000, 0xFFFFFFFF);
    VectorOf(*d).Fill(VR_NonZero);
    VectorOf(*d).Fill(VR_NonZero);
    EXPECT_EQ(RawPixel(*d, 10, 0), 0xFF00FF00u);
}

TEST_F(VectorRenderer, GradientSpanSplitAndFalloff) {
    auto d = MakeBitmap(256, 2, 0);
    // Vertical rows are all alike; along x the entries run 0..255.
    d->LinearGradientSpan(0, 0, 256, 0, 0xFF0000FF, 0xFFFF0000, 256, 64, 0xFF00FF00);
    VectorOf(*d).NewPath();
    VectorOf(*d).Rect(0, 0, 256, 1);
    VectorOf(*d).Fill(VR_NonZero);
    EXPECT_EQ(RawPixel(*d, 0, 0), 0xFF0000FFu);
    EXPECT_EQ(RawPixel(*d, 32, 0), 0xFF008080u);  // half way to the split: Round(127.5) = 128
    EXPECT_EQ(RawPixel(*d, 64, 0), 0xFF00FF00u);
    EXPECT_EQ(RawPixel(*d, 255, 0), 0xFFFF0000u);
    // An exponential fade of the alpha with Falloff 5: full, about 29 % half way, gone at the end.
    d->LinearGradientSpan(0, 0, 256, 0, 0xFFFFFFFF, 0xFFFFFFFF, 256, 0, 0, 5.0f);
    VectorOf(*d).NewPath();
    VectorOf(*d).Rect(0, 1, 256, 2);
    VectorOf(*d).Fill(VR_NonZero);
    EXPECT_EQ(RawPixel(*d, 0, 1), 0xFFFFFFFFu);
    // The fade is (6^(1 - t) - 1) / 5 with t = entry / 255, which is 1 at the start and 0 at the
    // end. Entry 128 gives about 0.288, an alpha of 73.
    const double half = (std::exp(std::log(6.0) * (1 - 128 / 255.0)) - 1) / 5;
    EXPECT_EQ(RawPixel(*d, 128, 1) >> 24, uint32_t(std::nearbyint(255 * half)));
    EXPECT_EQ(RawPixel(*d, 255, 1), 0u);
    // The fade may stay level between neighbours but must not rise.
    for (int x = 1; x < 256; ++x) ASSERT_LE(RawPixel(*d, x, 1) >> 24, RawPixel(*d, x - 1, 1) >> 24);
}

TEST_F(VectorRenderer, RadialGradientFollowsTheDistance) {
    auto d = MakeBitmap(64, 64, 0xFF000000);
    d->RadialGradientSpan(32, 32, 25.3, 0xFFFFFFFF, 0xFF000000, 256);
    VectorOf(*d).NewPath();
    VectorOf(*d).Rect(0, 0, 64, 64);
    VectorOf(*d).Fill(VR_NonZero);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const double t = std::hypot(x + 0.5 - 32, y + 0.5 - 32) / 25.3;
            // Beyond the radius the last entry continues. Below it t * 256 stays under 256, so the
            // index does not exceed 255.
            const int entry = t >= 1 ? 255 : int(t * 256);
            // The ramp runs from 255 down to 0; an entry boundary may fall either way.
            ASSERT_NEAR(int(RawPixel(*d, x, y) & 0xFF), 255 - entry, 1) << x << "," << y;
        }
}

TEST_F(VectorRenderer, GradientUnderTransformAndOrigin) {
    // A horizontal ramp rotated a quarter turn runs downwards.
    auto d = MakeBitmap(16, 256, 0xFF000000);
    d->RendererOf();
    d->MoveOrigin(0, 10, 1);
    // A point (u, v) goes to (8 - v, u - 10), and the origin adds 10 rows: row y shows entry y.
    // The rectangle with v from -8 to 8 therefore covers all 16 columns.
    d->RotateAround(0, 0, Pi / 2, 8, -10);
    d->LinearGradientSpan(0, 0, 256, 0, 0xFF000000, 0xFFFFFFFF);
    VectorOf(*d).NewPath();
    VectorOf(*d).Rect(0, -8, 256, 8);
    VectorOf(*d).Fill(VR_NonZero);
    for (int y = 0; y < 256; ++y) ASSERT_EQ(RawPixel(*d, 3, y) & 0xFF, uint32_t(y)) << y;
}

// ---- hostile input and missing pieces

TEST_F(VectorRenderer, HostileInputDrawsNothingAndNeverCrashes) {
    auto d = MakeBitmap(32, 32, 0xFF112233);
    IVectorRenderer& v = VectorOf(*d);
    const double nan = std::nan(""), inf = INFINITY;
    auto expectUntouched = [&](const char* What) {
        EXPECT_EQ(PixelsOf(*d), std::vector<uint32_t>(32 * 32, 0xFF112233)) << What;
    };
    // (1, 1) and (20, 20) are valid points, yet neither the fill nor the stroke may draw anything
    // from a path with a NaN vertex between them.
    v.NewPath(), v.MoveTo(1, 1), v.LineTo(nan, 5), v.LineTo(20, 20);
    FillPath(*d, 0xFFFFFFFF);
    StrokePath(*d, 3, 0xFFFFFFFF);
    expectUntouched("NaN vertex");
    v.NewPath(), v.Ellipse(10, 10, inf, 3, false), v.Arc(1, 1, 2, 2, 0, nan), v.CurveTo(1, 2, 3, 4, inf, 5);
    FillPath(*d, 0xFFFFFFFF);
    expectUntouched("infinite radius");
    // Spans every column but lies far below the bitmap, with coordinates that no integer type
    // could hold.
    v.NewPath(), v.Rect(1e300, 1e300, -1e300, 2e300);
    FillPath(*d, 0xFFFFFFFF);
    expectUntouched("far away rectangle");
    v.NewPath(), v.Rect(1, 1, 9, 9);
    // The rectangle was added before the transform and would be visible without it. That nothing
    // appears shows that the transform is applied to the stored path when it is filled.
    v.SetTransform(1e300, 0, 0, 1e300, 0, 0);
    FillPath(*d, 0xFFFFFFFF);
    v.SetTransform(nan, 0, 0, 1, 0, 0);
    FillPath(*d, 0xFFFFFFFF);
    d->RotateAround(0, 0, inf, 0, 0);
    FillPath(*d, 0xFFFFFFFF);
    expectUntouched("runaway transform");
    // Back to the identity with the path (1, 1)-(9, 9) still in place, so a stroke of any accepted
    // width would leave a mark.
    v.ResetTransform();
    StrokePath(*d, -1, 0xFFFFFFFF), StrokePath(*d, 0, 0xFFFFFFFF), StrokePath(*d, nan, 0xFFFFFFFF);
    expectUntouched("bad stroke widths");
    // Huge but finite shapes are bounded in work and clipped.
    v.NewPath(), v.Ellipse(16, 1e9 + 16, 1e9, 1e9, false);
    // The circle's top passes through (16, 16), and the enormous width turns the bitmap green,
    // which is the background for the checks at the end.
    StrokePath(*d, 1e12, 0xFF00FF00, 256, VR_RoundCap, VR_RoundJoin);
    EXPECT_EQ(RawPixel(*d, 16, 16), 0xFF00FF00u);
    // Up to the final stroke the calls only have to return; no pixel is checked in between.
    v.NewPath(), v.Arc(0, 0, 1e15, 1e15, 0, 1e6), v.CurveTo(-1e15, 1e15, 1e15, -1e15, 3, 3);
    FillPath(*d, 0xFF00FF00);
    v.NewPath(), v.RoundedRect(0, 0, 32, 32, nan);
    v.SetGradientSpan(nullptr), v.SetLinearGradient(nan, 0, 1, 1), v.SetRadialGradient(0, 0, 0);
    v.Fill(12345);
    v.SetResolutionFactor(nan), v.SetResolutionFactor(-1), v.SetResolutionFactor(1e300);
    v.ClosePath(), v.ClosePath(), v.LineTo(5, 5), v.Fill(VR_NonZero);
    // Unknown caps and joins and a bad miter limit fall back to butt, miter and 4.
    v.NewPath(), v.MoveTo(2, 30), v.LineTo(30, 30);
    v.SetColor(0xFF0000FF, 256);
    v.Stroke(2, 99, -7, nan);
    // Width 2 around y = 30 covers rows 29 and 30 from x = 2 on. Column 1 staying green rules out
    // a square or round cap.
    EXPECT_EQ(RawPixel(*d, 16, 29), 0xFF0000FFu);
    EXPECT_EQ(RawPixel(*d, 1, 29), 0xFF00FF00u);
}

TEST_F(VectorRenderer, DegenerateGradientsPaintTheLastEntry) {
    auto d = MakeBitmap(8, 8, 0xFF000000);
    // Start and end coincide, so there is no direction to measure along. The left half must come
    // out in the end colour, green, and the right half, with a radius of 0, in red.
    d->LinearGradientSpan(3, 3, 3, 3, 0xFF0000FF, 0xFF00FF00);
    VectorOf(*d).NewPath();
    VectorOf(*d).Rect(0, 0, 4, 8);
    VectorOf(*d).Fill(VR_NonZero);
    d->RadialGradientSpan(3, 3, 0, 0xFF0000FF, 0xFFFF0000);
    VectorOf(*d).NewPath();
    VectorOf(*d).Rect(4, 0, 8, 8);
    VectorOf(*d).Fill(VR_NonZero);
    EXPECT_EQ(RawPixel(*d, 1, 1), 0xFF00FF00u);
    EXPECT_EQ(RawPixel(*d, 6, 6), 0xFFFF0000u);
}

TEST_F(VectorRenderer, DetachedAndOddTargetsDrawNothing) {
    // 24-bit bitmaps get no renderer; an empty bitmap has nothing to draw on.
    TDIB rgb(8, 8, 24);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) SetRawPixel(rgb, x, y, 0x123456);
    EXPECT_FALSE(HasVectorRenderer(rgb));
    // VectorOf returns a usable object even without a renderer, so callers can draw without asking
    // first; the calls have no effect.
    VectorOf(rgb).Rect(0, 0, 8, 8);
    FillPath(rgb, 0xFFFFFFFF);
    rgb.ScaleAround(0, 0, 2, 2, 0, 0);
    rgb.LinearGradientSpan(0, 0, 1, 1, 0, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(RawPixel(rgb, x, y), 0x123456u);
    TDIB empty;
    VectorOf(empty).Rect(0, 0, 8, 8);
    FillPath(empty, 0xFFFFFFFF);
    // A renderer created directly and never attached.
    auto factory =
        reinterpret_cast<TAggCreateInstance>(platform::LibrarySymbol(dsp::DSPLibraryModule(), AggCreateInstanceName));
    ASSERT_NE(factory, nullptr);
    // A raw pointer owned by the test, handed back through Release at the end.
    IVectorRenderer* r = factory();
    ASSERT_NE(r, nullptr);
    r->Rect(0, 0, 5, 5);
    r->Fill(VR_NonZero);
    uint32_t pixels[4] = {1, 2, 3, 4};
    // Four pixels of 4 bytes need a stride of 16.
    r->Attach(reinterpret_cast<uint8_t*>(pixels), 4, 1, 8);  // stride too short: stays detached
    r->Fill(VR_NonZero);
    EXPECT_EQ(pixels[3], 4u);
    r->Attach(reinterpret_cast<uint8_t*>(pixels), 4, 1, 16);
    // The rectangle added before any target was attached is still the current path and is painted
    // now.
    r->Fill(VR_NonZero);
    EXPECT_EQ(pixels[3], 0xFF000000u);  // the default paint: opaque black
    r->Release();
}

TEST_F(VectorRenderer, RenderedBitmapSurvivesResizeAndReattaches) {
    auto d = MakeBitmap(8, 8, 0);
    // Draws once so that the renderer is bound to the old pixel memory before the resize replaces
    // it.
    VectorOf(*d).Rect(0, 0, 8, 8);
    FillPath(*d, 0xFFFFFFFF);
    d->SetSize(20, 12, 32);  // new pixel memory: the renderer follows it
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x) SetRawPixel(*d, x, y, 0);
    VectorOf(*d).NewPath();
    VectorOf(*d).Rect(0, 0, 20, 12);
    FillPath(*d, 0xFFFFFFFF);
    EXPECT_EQ(PixelsOf(*d), std::vector<uint32_t>(240, 0xFFFFFFFF));
}

// Restores the real factory however the test ends.
struct TFactoryGuard {
    // Runs on a failed assertion too, since that leaves the test by a normal return.
    ~TFactoryGuard() { InitVectorRenderer(); }
};

TEST_F(VectorRenderer, MissingFactoryDrawsNothing) {
    auto held = MakeBitmap(8, 8, 0xFF000000);
    auto d = MakeBitmap(8, 8, 0xFF000000);
    ASSERT_TRUE(HasVectorRenderer(*held));  // made while the factory was there
    TFactoryGuard guard;                    // restores before the bitmaps go
    EXPECT_FALSE(InitVectorRendererFrom(nullptr));
    EXPECT_EQ(d->RendererOf(), nullptr);
    // d has not had a renderer yet, while held has one from before. Both must behave as if there
    // were none.
    for (TDIB* b : {d.get(), held.get()}) {
        EXPECT_FALSE(HasVectorRenderer(*b));
        IVectorRenderer& v = VectorOf(*b);
        v.NewPath();
        v.Rect(0, 0, 8, 8);
        FillPath(*b, 0xFFFFFFFF);
        StrokePath(*b, 2, 0xFFFFFFFF);
        b->ScaleAround(0, 0, 2, 2, 0, 0);
        b->RotateAround(0, 0, 1, 0, 0);
        b->LinearGradientSpan(0, 0, 8, 8, 0xFFFFFFFF, 0xFFFFFFFF);
        b->RadialGradientSpan(4, 4, 4, 0xFFFFFFFF, 0xFFFFFFFF);
        v.Fill(VR_NonZero);
        EXPECT_EQ(PixelsOf(*b), std::vector<uint32_t>(64, 0xFF000000));
    }
    EXPECT_TRUE(InitVectorRenderer());
    // The failed attempt is not remembered: d gets its renderer once the factory is back.
    EXPECT_TRUE(HasVectorRenderer(*d));
    EXPECT_TRUE(HasVectorRenderer(*held));  // its renderer was kept, and is live again
}

TEST_F(VectorRenderer, FinalizeStopsNewRenderers) {
    TFactoryGuard guard;
    FinalizeVectorRenderer();
    // Created after the shutdown, it gets no renderer, and the same bitmap gets one after the next
    // InitVectorRenderer.
    auto d = MakeBitmap(4, 4, 0);
    EXPECT_FALSE(HasVectorRenderer(*d));
    EXPECT_TRUE(InitVectorRenderer());
    EXPECT_TRUE(HasVectorRenderer(*d));
}

// Hooks installed by someone else make renderers this unit never calls.
TEST_F(VectorRenderer, ForeignRenderersAreNeverCalled) {
    // Declared before the bitmap and so destroyed after it: the bitmap goes while the foreign
    // hooks are still installed.
    TFactoryGuard guard;
    // Static, so that the lambda can reach it without a capture. Its address is no renderer
    // object, and a call through it would be undefined behaviour.
    static int token = 0;
    TRendererHooks foreign;
    foreign.Create = [] { return static_cast<void*>(&token); };
    SetRendererHooks(foreign);
    auto d = MakeBitmap(4, 4, 0xFF000000);
    EXPECT_EQ(d->RendererOf(), &token);
    // The bitmap does hold a non-null pointer, so the check must go by who made it and not just by
    // its presence.
    EXPECT_FALSE(HasVectorRenderer(*d));
    VectorOf(*d).Rect(0, 0, 4, 4);
    FillPath(*d, 0xFFFFFFFF);
    d->ScaleAround(0, 0, 2, 2, 0, 0);
    d->RadialGradientSpan(1, 1, 1, 0, 0);
    EXPECT_EQ(PixelsOf(*d), std::vector<uint32_t>(16, 0xFF000000));
}

// ---- golden pictures

// Compares with the stored picture as vector geometry: the last bits of the system's
// trigonometry may differ.
void ExpectGolden(const TDIB& D, const std::string& Name) {
    // A failed assertion returns from this function, so a picture with transparent pixels is not
    // compared at all.
    for (int y = 0; y < D.Height; ++y)
        for (int x = 0; x < D.Width; ++x) ASSERT_EQ(RawPixel(D, x, y) >> 24, 255u) << "opaque at " << x << "," << y;
    testsupport::ExpectMatchesGolden(testsupport::ImageOf(D), "graphics", Name, testsupport::TGoldenKind::Vector);
}

void DrawFills(TDIB& D) {
    IVectorRenderer& v = VectorOf(D);
    v.NewPath();  // a five-pointed star: the centre is filled under non-zero only
    for (int i = 0; i < 5; ++i) {
        // Steps of 4 Pi / 5, or 144 degrees, visit every second tip, which makes the edges cross
        // and wind twice around the centre.
        const double a = -Pi / 2 + i * 4 * Pi / 5;
        if (i == 0) v.MoveTo(16 + 13 * std::cos(a), 16 + 13 * std::sin(a));
        else v.LineTo(16 + 13 * std::cos(a), 16 + 13 * std::sin(a));
    }
    v.ClosePath();
    FillPath(D, 0xFFF0C040, 256, VR_NonZero);
    v.NewPath();
    // The same star 32 pixels to the right, left open for the fill to close; even-odd leaves its
    // centre empty.
    for (int i = 0; i < 5; ++i) {
        const double a = -Pi / 2 + i * 4 * Pi / 5;
        if (i == 0) v.MoveTo(48 + 13 * std::cos(a), 16 + 13 * std::sin(a));
        else v.LineTo(48 + 13 * std::cos(a), 16 + 13 * std::sin(a));
    }
    FillPath(D, 0xFFF0C040, 256, VR_EvenOdd);
    v.NewPath();
    v.RoundedRect(4.5, 33.5, 30.5, 58.5, 6);
    // The ramp covers exactly the height of the rectangle, from 33.5 to 58.5.
    D.LinearGradientSpan(0, 33.5, 0, 58.5, 0xFF5080E0, 0xFF102060);
    v.Fill(VR_NonZero);
    v.NewPath();
    v.Ellipse(48, 46, 12, 9, false);
    // The centre sits 4 pixels up and left of the ellipse's own, giving an off-centre highlight.
    // The split at entry 96 of 256 lies 96 / 256 * 14 = 5.25 pixels out.
    D.RadialGradientSpan(44, 42, 14, 0xFFFFFFFF, 0xFF208040, 256, 96, 0xFF60C080);
    v.Fill(VR_NonZero);
    v.NewPath();
    v.MoveTo(36, 60), v.CurveTo(44, 50, 52, 64, 62, 54), v.LineTo(62, 62), v.LineTo(36, 62);
    FillPath(D, 0xFFD04060, 160);
}

void DrawStrokes(TDIB& D) {
    IVectorRenderer& v = VectorOf(D);
    const int32_t caps[] = {VR_ButtCap, VR_SquareCap, VR_RoundCap};
    const int32_t joins[] = {VR_MiterJoin, VR_RoundJoin, VR_BevelJoin};
    for (int i = 0; i < 3; ++i) {
        v.NewPath();
        // Three copies of one open corner, 20 pixels apart; copy i pairs cap i with join i.
        v.MoveTo(6 + 20 * i, 26), v.LineTo(12 + 20 * i, 8), v.LineTo(20 + 20 * i, 24);
        v.SetColor(0xFFE0E0E0, 256);
        v.Stroke(4.5, caps[i], joins[i], 4);
    }
    v.NewPath();
    AddWheelArc(v, 32, 46, 14, 1.25 * Pi, -0.25 * Pi);
    StrokePath(D, 3, 0xFF30A8FF, 256, VR_RoundCap);
    v.NewPath();
    v.MoveTo(3, 60), v.CurveTo(20, 30, 44, 70, 61, 40);
    StrokePath(D, 1.25, 0xFFFF6040, 220);
    v.NewPath();
    v.Ellipse(32, 46, 6, 6, false);
    // Thinner than a pixel, so no pixel is fully covered.
    StrokePath(D, 0.75, 0xFFFFFFFF, 256, VR_ButtCap, VR_RoundJoin);
}

// A knob the way the kit's wheels are drawn: ruler ticks with faint gaps, a value arc, a shaded
// cap with its shadow and rim, and a long pointer. Size is the bitmap's side; everything scales.
void DrawKnob(TDIB& D, double Size) {
    IVectorRenderer& v = VectorOf(D);
    const double k = Size / 48, c = Size / 2, r = Size / 2;  // pixel x covers [x, x + 1)
    // start and end lie Pi / 7 to either side of 1.5 Pi. The sweep between them is 12 Pi / 7,
    // about 309 degrees, and angles decrease from start as the value grows.
    const double start = (1.5 - 1.0 / 7) * Pi, end = (1.5 + 1.0 / 7) * Pi, sweep = 2 * Pi - end + start;
    const double value = 0.62, pointer = start - value * sweep;
    // At size 48, k is 1 and the ticks run from radius 18 to 22.5.
    const double ro = r - 1.5 * k, rt = r - 6 * k;
    for (int i = 0; i <= 8; ++i) {
        const double a = start - i * sweep / 8;
        v.NewPath();
        AddRadialLine(v, c, c, a, rt, ro);
        // Ticks 0 to 4 are lit because 0.62 * 8 = 4.96. The 4 does not follow value, so change the
        // two together.
        StrokePath(D, 1.25 * k, i <= 4 ? 0xFFFFA830 : 0xFF17150F);
        if (i < 8) {
            v.NewPath();
            // Leaves 0.09 radians free beside each tick. There are nine ticks but only eight gaps,
            // hence the test above.
            AddAnnularSegment(v, c, c, rt, ro, a - 0.09, a - sweep / 8 + 0.09);
            FillPath(D, 0x3817150F);
        }
    }
    const double rc = rt - 3 * k;
    v.NewPath();
    // Painted before the cap, which hides most of it. At size 48 it reaches down to y = 42.3,
    // while the cap ends at 39.
    v.Ellipse(c, c + 1.5 * k, rc - k, (rc - k) * 1.2, false);
    FillPath(D, 0x48000000);
    v.NewPath();
    v.Ellipse(c, c, rc, rc, false);
    // The next Fill uses this gradient up, so the rim after it is painted in its own solid colour.
    D.LinearGradientSpan(0, c - rc, 0, c + rc, 0xFF6A655C, 0xFF2E2A24);
    v.Fill(VR_NonZero);
    v.NewPath();
    AddRing(v, c, c, rc - 1.2 * k, rc);
    FillPath(D, 0xFF0F0D0A, 200);
    v.NewPath();
    AddRadialLine(v, c, c, pointer, 0.31 * rc, rc - 2 * k);
    StrokePath(D, 1.6 * k, 0xFFFFA830, 256, VR_RoundCap);
    v.NewPath();
    // The centre line lies half the stroke width inside r, so the arc's outer edge just touches
    // the border of the bitmap. It ends at the pointer's angle.
    AddWheelArc(v, c, c, r - 0.75 * k, start, pointer);
    StrokePath(D, 1.5 * k, 0xFFFFA830, 128, VR_RoundCap);
}

TEST_F(VectorRenderer, GoldenFills) {
    // An opaque background keeps the blended pixels opaque, as ExpectGolden demands.
    auto d = MakeBitmap(64, 64, 0xFF202428);
    DrawFills(*d);
    ExpectGolden(*d, "fills");
}

TEST_F(VectorRenderer, GoldenStrokes) {
    auto d = MakeBitmap(64, 64, 0xFF202428);
    DrawStrokes(*d);
    ExpectGolden(*d, "strokes");
}

TEST_F(VectorRenderer, GoldenKnobAtOneAndFourTimes) {
    auto d1 = MakeBitmap(48, 48, 0xFF4E575C);
    DrawKnob(*d1, 48);
    ExpectGolden(*d1, "knob_1x");
    auto d4 = MakeBitmap(192, 192, 0xFF4E575C);
    DrawKnob(*d4, 192);
    ExpectGolden(*d4, "knob_4x");
    // The 4x knob drawn through ScaleAround matches the one drawn at 4x sizes, up to flattening.
    auto s4 = MakeBitmap(192, 192, 0xFF4E575C);
    // Scale 4 on a size of 48 also multiplies the stroke widths and gradient coordinates, so the
    // result should agree with sizes computed for 192.
    s4->ScaleAround(0, 0, 4, 4, 0, 0);
    DrawKnob(*s4, 48);
    s4->ScaleAround(0, 0, 1, 1, 0, 0);
    double diff = 0;
    for (int y = 0; y < 192; ++y)
        for (int x = 0; x < 192; ++x)
            for (int k = 0; k < 3; ++k)
                diff +=
                    std::abs(int((RawPixel(*s4, x, y) >> (8 * k)) & 255) - int((RawPixel(*d4, x, y) >> (8 * k)) & 255));
    // The mean difference per colour byte has to stay below one level of 255, which leaves room
    // for single edge pixels that differ by more.
    EXPECT_LT(diff / (192 * 192 * 3), 1.0);
}

}  // namespace
