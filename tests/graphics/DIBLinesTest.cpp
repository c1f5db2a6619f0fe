// Lines and spans: the fixed-point lines and the fading column record every blend they make
// through a recording pixel routine and are checked against hand-computed opacity tables; real
// 24- and 32-bit bitmaps check the stored colours, clipping and wild coordinates.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <tuple>
#include <vector>

#include "DIBTestUtil.h"
#include "graphics/DIBmp.h"

namespace {

using namespace graphics;
using dibtest::RawPixel;

// (x, y) -> opacity of every BlendPixel call; a pixel blended twice is a fault of its own.
struct TBlend {
    int X, Y, Alpha;
    // Lets gtest compare single blends and whole recorded lists with ==, including their order.
    bool operator==(const TBlend&) const = default;
};
// A pixel routine receives no pointer to the test, so this variable leads it to the list of the
// test now running. It is null outside the fixture's SetUp and TearDown.
std::vector<TBlend>* Recorded = nullptr;

// The call is noted and no pixel is written, so the bitmap stays as it was. The colour is ignored,
// which is why these tests can pass any colour.
void RecordBlend(TDIB*, int32_t X, int32_t Y, uint32_t, int32_t Alpha) { Recorded->push_back({X, Y, Alpha}); }

// Drawing calls on Dib end up as entries in Blends, in the order they were made. A test that draws
// twice and compares has to clear Blends in between.
class DIBLineRecord : public ::testing::Test {
protected:
    void SetUp() override {
        Dib.SetSize(16, 16, 32);
        Dib.BlendPixelProc = RecordBlend;
        Recorded = &Blends;
    }
    // The list dies with the fixture, so the global pointer must not outlive it.
    void TearDown() override { Recorded = nullptr; }
    // Blends with opacity above 0, as a map for order-free comparison.
    std::map<std::pair<int, int>, int> Drawn() const {
        std::map<std::pair<int, int>, int> m;
        for (const TBlend& b : Blends) {
            // A second blend of the same pixel is reported even when its opacity is 0. Across a
            // translucent line it would leave a darker or brighter spot.
            EXPECT_EQ(m.count({b.X, b.Y}), 0u) << "pixel blended twice: " << b.X << "," << b.Y;
            // A blend with opacity 0 has no effect, so the expected tables do not list it.
            if (b.Alpha > 0) m[{b.X, b.Y}] = b.Alpha;
        }
        return m;
    }
    TDIB Dib;
    std::vector<TBlend> Blends;
};

using TPixelMap = std::map<std::pair<int, int>, int>;
// Half a pixel is 2048 and a quarter is 1024.
constexpr int32_t P = 4096;  // one pixel in line coordinates

// The ends are fixed-point values. Expected maps (column, row) to opacity, where 256 is full, and
// pixels missing from it must not be drawn.
struct TLineCase {
    const char* Name;
    bool Thick;
    int32_t X1, Y1, X2, Y2;
    TPixelMap Expected;
};

class DIBFxLine : public DIBLineRecord, public ::testing::WithParamInterface<TLineCase> {};

// Comparing maps leaves the order of the blends free, while Drawn still catches repeated pixels.
TEST_P(DIBFxLine, BlendsTheStatedOpacities) {
    const TLineCase& c = GetParam();
    if (c.Thick) Dib.ThickLineFx(c.X1, c.Y1, c.X2, c.Y2, 0xFFFFFFFF);
    else Dib.ThinLineFx(c.X1, c.Y1, c.X2, c.Y2, 0xFFFFFFFF);
    EXPECT_EQ(Drawn(), c.Expected) << c.Name;
}

// A thin line splits 256 between two neighbouring pixels by the fraction of its position: at row
// fraction 1/4 they get 192 and 64. A start column that is half covered turns these into 96 and
// 32, and a quarter-covered end column into 48 and 16. The steep case is the slope 1/2 table with
// x and y exchanged, since a steep line steps along rows and splits between columns.
INSTANTIATE_TEST_SUITE_P(
    Cases, DIBFxLine,
    ::testing::Values(
        // exact rows: one row at full opacity, nothing below; the end column (fraction 0) is not drawn
        TLineCase{"thin horizontal exact",
                  false,
                  2 * P,
                  5 * P,
                  10 * P,
                  5 * P,
                  {{{2, 5}, 256},
                   {{3, 5}, 256},
                   {{4, 5}, 256},
                   {{5, 5}, 256},
                   {{6, 5}, 256},
                   {{7, 5}, 256},
                   {{8, 5}, 256},
                   {{9, 5}, 256}}},
        // partial start (half) and end (quarter) columns at row fraction 1/4
        TLineCase{"thin fractional",
                  false,
                  P + 2048,
                  3 * P + 1024,
                  4 * P + 1024,
                  3 * P + 1024,
                  {{{1, 3}, 96},
                   {{1, 4}, 32},
                   {{2, 3}, 192},
                   {{2, 4}, 64},
                   {{3, 3}, 192},
                   {{3, 4}, 64},
                   {{4, 3}, 48},
                   {{4, 4}, 16}}},
        // the same ends given right to left: exchanged and moved one pixel right
        TLineCase{"thin reversed",
                  false,
                  4 * P + 1024,
                  3 * P + 1024,
                  P + 2048,
                  3 * P + 1024,
                  {{{2, 3}, 96},
                   {{2, 4}, 32},
                   {{3, 3}, 192},
                   {{3, 4}, 64},
                   {{4, 3}, 192},
                   {{4, 4}, 64},
                   {{5, 3}, 48},
                   {{5, 4}, 16}}},
        TLineCase{"thin slope 1/2",
                  false,
                  0,
                  0,
                  4 * P,
                  2 * P,
                  {{{0, 0}, 256}, {{1, 0}, 128}, {{1, 1}, 128}, {{2, 1}, 256}, {{3, 1}, 128}, {{3, 2}, 128}}},
        TLineCase{"thin steep",
                  false,
                  0,
                  0,
                  2 * P,
                  4 * P,
                  {{{0, 0}, 256}, {{0, 1}, 128}, {{1, 1}, 128}, {{1, 2}, 256}, {{1, 3}, 128}, {{2, 3}, 128}}},
        TLineCase{"thin inside one column", false, 2 * P + 512, 5 * P, 2 * P + 2560, 5 * P, {{{2, 5}, 128}}},
        TLineCase{"thin zero length", false, 3 * P, 3 * P, 3 * P, 3 * P, {}},
        TLineCase{"thick zero length", true, 3 * P, 3 * P, 3 * P, 3 * P, {}},
        // the centre row at fraction 2048 after the half-pixel lift: 85, 256, 85
        TLineCase{"thick horizontal",
                  true,
                  2 * P,
                  11 * P,
                  6 * P,
                  11 * P,
                  {{{2, 10}, 85},
                   {{2, 11}, 256},
                   {{2, 12}, 85},
                   {{3, 10}, 85},
                   {{3, 11}, 256},
                   {{3, 12}, 85},
                   {{4, 10}, 85},
                   {{4, 11}, 256},
                   {{4, 12}, 85},
                   {{5, 10}, 85},
                   {{5, 11}, 256},
                   {{5, 12}, 85}}},
        // a half-covered start column scales all three by 2048 / 4096
        TLineCase{"thick partial start",
                  true,
                  2 * P + 2048,
                  11 * P,
                  4 * P,
                  11 * P,
                  {{{2, 10}, 42}, {{2, 11}, 128}, {{2, 12}, 42}, {{3, 10}, 85}, {{3, 11}, 256}, {{3, 12}, 85}}},
        // 45 degrees: r = Round(2730.67 / sqrt 2) = 1931, weights 135, 256, 135; column -1 is clipped
        TLineCase{"thick diagonal",
                  true,
                  0,
                  0,
                  4 * P,
                  4 * P,
                  {{{0, 0}, 256},
                   {{1, 0}, 135},
                   {{0, 1}, 135},
                   {{1, 1}, 256},
                   {{2, 1}, 135},
                   {{1, 2}, 135},
                   {{2, 2}, 256},
                   {{3, 2}, 135},
                   {{2, 3}, 135},
                   {{3, 3}, 256},
                   {{4, 3}, 135}}}),
    [](const auto& Info) {
        std::string n = Info.param.Name;
        // The case names hold blanks and slashes, which gtest does not take, so "thin slope 1/2"
        // becomes thin_slope_1_2. Names must still differ after this.
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// The line passes y = 1 at x = 2, so the picture must be the slope 1/2 table without its first two
// columns. Starting again at y = 0 on the clip edge would shift the whole line.
TEST_F(DIBLineRecord, StartLeftOfClipContinuesAlongTheSlope) {
    Dib.SetClipRect({2, 0, 16, 16});
    Dib.ThinLineFx(0, 0, 4 * P, 2 * P, 0xFFFFFFFF);
    EXPECT_EQ(Drawn(), (TPixelMap{{{2, 1}, 256}, {{3, 1}, 128}, {{3, 2}, 128}}));
}

// The clip's right edge is exclusive, so column 2 is the last one drawn, with the same opacity as
// in the unclipped line.
TEST_F(DIBLineRecord, EndRightOfClipStopsAtTheClip) {
    Dib.SetClipRect({0, 0, 3, 16});
    Dib.ThinLineFx(0, 0, 4 * P, 2 * P, 0xFFFFFFFF);
    EXPECT_EQ(Drawn(), (TPixelMap{{{0, 0}, 256}, {{1, 0}, 128}, {{1, 1}, 128}, {{2, 1}, 256}}));
}

// All three lines are drawn before the single check, as none of them may leave a visible blend.
TEST_F(DIBLineRecord, LinesOutsideTheClipDrawNothing) {
    Dib.SetClipRect({4, 4, 8, 8});
    Dib.ThinLineFx(0, 0, 3 * P, P, 0xFFFFFFFF);               // ends left of the clip
    Dib.ThinLineFx(9 * P, 5 * P, 15 * P, 6 * P, 0xFFFFFFFF);  // starts right of it
    Dib.ThickLineFx(0, 12 * P, 15 * P, 13 * P, 0xFFFFFFFF);   // below it
    EXPECT_TRUE(Drawn().empty());
}

TEST_F(DIBLineRecord, DrawLineRoundsToFixedPointAndPicksTheStyle) {
    // 1.5 becomes 6144 and 3.25 becomes 13312, the same values as in the fixed-point call below,
    // so both lists must agree.
    Dib.DrawLine(1.5f, 3.25f, 4.25f, 3.25f, 1, 0xFFFFFFFF);
    const TPixelMap thin = Drawn();
    // Without clearing, Drawn would report each pixel of the second line as blended twice.
    Blends.clear();
    Dib.ThinLineFx(P + 2048, 3 * P + 1024, 4 * P + 1024, 3 * P + 1024, 0xFFFFFFFF);
    EXPECT_EQ(Drawn(), thin);
    Blends.clear();
    // Width 2 selects the thick line. Its rows 10 and 11 carry 85 and 256, as in the thick
    // horizontal case.
    Dib.DrawLine(2, 11, 6, 11, 2, 0xFFFFFFFF);
    EXPECT_EQ(Drawn().at({3, 10}), 85);
    EXPECT_EQ(Drawn().at({3, 11}), 256);
}

// Random lines, some far outside: every blend lands inside the clip with an opacity of 1..256.
TEST_F(DIBLineRecord, RandomLinesStayInsideTheClip) {
    std::mt19937 rng(7);
    const TRect clip{3, 2, 13, 11};
    Dib.SetClipRect(clip);
    // The ends reach four pixels beyond the 16 x 16 bitmap on each side, so many lines cross the
    // clip's edges.
    std::uniform_int_distribution<int32_t> near(-4 * P, 20 * P);
    // The blends of all 400 lines pile up in one list, where different lines may share pixels. The
    // check therefore reads Blends directly and not through Drawn.
    for (int i = 0; i < 400; ++i) {
        const int32_t a = near(rng), b = near(rng), c = near(rng), d = near(rng);
        if (i & 1) Dib.ThickLineFx(a, b, c, d, 0xFFFFFFFF);
        else Dib.ThinLineFx(a, b, c, d, 0xFFFFFFFF);
    }
    // The loop below would pass on an empty list, so this makes sure that something was drawn.
    ASSERT_FALSE(Blends.empty());
    for (const TBlend& b : Blends) {
        EXPECT_TRUE(b.X >= clip.Left && b.X < clip.Right && b.Y >= clip.Top && b.Y < clip.Bottom) << b.X << "," << b.Y;
        // An opacity of 0 is accepted here, as it changes no pixel.
        EXPECT_GE(b.Alpha, 0);
        EXPECT_LE(b.Alpha, 256);
    }
}

TEST_F(DIBLineRecord, WildCoordinatesNeverLeaveTheBitmap) {
    const int32_t lo = INT32_MIN, hi = INT32_MAX;
    // The difference between such ends does not fit in 32 bits, and a line may start or stop
    // billions of units from the bitmap. The fifth row is a very short line at the far right end
    // of the range.
    const int32_t ends[][4] = {{lo, lo, hi, hi},
                               {hi, hi, lo, lo},
                               {lo, 0, hi, 0},
                               {0, lo, 0, hi},
                               {hi, 5 * P, hi - 3, 5 * P},
                               {lo, hi, hi, lo},
                               {lo, 3 * P, 8 * P, 3 * P + 1}};
    for (const auto& e : ends) {
        Dib.ThinLineFx(e[0], e[1], e[2], e[3], 0xFFFFFFFF);
        Dib.ThickLineFx(e[0], e[1], e[2], e[3], 0xFFFFFFFF);
    }
    // These floats have no fixed-point counterpart: two are far beyond the int32 range, and the
    // calls after it pass NaN and infinities.
    Dib.DrawLine(-1e30f, 0, 1e30f, 5, 1, 0xFFFFFFFF);
    Dib.DrawLine(NAN, 0, 5, NAN, 2, 0xFFFFFFFF);
    Dib.DrawLine(INFINITY, -INFINITY, 3, 3, 2, 0xFFFFFFFF);
    // Lines with such ends may draw something or nothing, so just the position and the upper limit
    // of the opacity are checked.
    for (const TBlend& b : Blends) {
        EXPECT_TRUE(b.X >= 0 && b.X < 16 && b.Y >= 0 && b.Y < 16);
        EXPECT_LE(b.Alpha, 256);
    }
}

// ---- on real pixels

class DIBLinePixels : public ::testing::TestWithParam<int> {};

// At row fraction 0 the full opacity goes to row 4 and none to row 5, so row 5 must keep its
// random bytes. Column 9 is the exclusive end.
TEST_P(DIBLinePixels, ExactRowTakesTheColourAndLeavesTheRowBelow) {
    TDIB d(12, 8, GetParam());
    dibtest::FillRandom(d, 5);
    const TDIB before(d, true);
    d.ThinLineFx(2 * P, 4 * P, 9 * P, 4 * P, 0x80336699);
    // The colour is stored with its top byte 0x80 as given, without being made translucent by it.
    // A 24-bit pixel has no room for that byte.
    const uint32_t mask = GetParam() == 32 ? 0xFFFFFFFF : 0x00FFFFFF;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x) {
            const bool on = y == 4 && x >= 2 && x < 9;
            EXPECT_EQ(RawPixel(d, x, y), on ? 0x80336699 & mask : RawPixel(before, x, y)) << x << "," << y;
        }
}

TEST_P(DIBLinePixels, PutPixelSetsOnlyInsideTheClip) {
    TDIB d(6, 6, GetParam());
    dibtest::FillRandom(d, 9);
    const TDIB before(d, true);
    d.SetClipRect({1, 1, 4, 4});
    d.SetBlendMode(bmBlend);
    // The first two points are the inner corners of the clip. The next two lie on its exclusive
    // right and bottom edges, and the rest are farther out, up to the limits of int.
    const int pts[][2] = {{1, 1}, {3, 3}, {4, 3}, {3, 4}, {0, 2}, {-1, -1}, {INT32_MAX, 0}, {0, INT32_MIN}};
    for (const auto& p : pts) d.PutPixel(p[0], p[1], 0xFF102030);
    const uint32_t c = GetParam() == 32 ? 0xFF102030 : 0x102030;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            const bool set = (x == 1 && y == 1) || (x == 3 && y == 3);
            EXPECT_EQ(RawPixel(d, x, y), set ? c : RawPixel(before, x, y));
        }
}

// Runs each pixel test at both depths.
INSTANTIATE_TEST_SUITE_P(Depths, DIBLinePixels, ::testing::Values(24, 32));

// ---- edge curves and EdgeColumn

TEST(DIBEdgeCurves, EntriesFollowThePowers) {
    // Fills the tables that the checks below read.
    InitEdgeCurves();
    // Entry 64 is a quarter of the way along each curve. The values fit the powers 1, 5/6, 2/3 and
    // 1/2 of 0.25, scaled to 256 and rounded: 0.25 to the 5/6 is 0.315, or 80.6, stored as 81.
    const int p64[4] = {64, 81, 102, 128};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(EdgeCurves[k][0], 0);
        EXPECT_EQ(EdgeCurves[k][256], 256);
        EXPECT_EQ(EdgeCurves[k][64], p64[k]) << k;
        // The entries never fall, so a fade cannot get weaker on its way down.
        for (int j = 1; j <= 256; ++j) EXPECT_LE(EdgeCurves[k][j - 1], EdgeCurves[k][j]);
    }
    // Curve 0 is the straight line and gives back its index.
    for (int j = 0; j <= 256; ++j) EXPECT_EQ(EdgeCurves[0][j], j);
}

// Y1 and Y2 are the two ends of the fade in either order, Bottom is the last row drawn, and Curve
// selects the power table.
struct TEdgeCase {
    const char* Name;
    float Y1, Y2;
    int32_t Bottom, Curve, Alpha;
    TRect Clip;
    std::map<int, int> Rows;  // row -> opacity in column 5
};

// Takes the recording bitmap from the line fixture and adds the parameters.
class DIBEdgeColumn : public DIBLineRecord, public ::testing::WithParamInterface<TEdgeCase> {};

TEST_P(DIBEdgeColumn, FadesAlongTheCurve) {
    const TEdgeCase& c = GetParam();
    Dib.SetClipRect(c.Clip);
    Dib.EdgeColumn(5, c.Y1, c.Y2, c.Bottom, 0xFFFFFFFF, c.Curve, c.Alpha);
    std::map<int, int> rows;
    // The column is fixed at 5, so the pairs are reduced to row and opacity after checking that no
    // blend strayed sideways.
    for (const auto& [p, a] : Drawn()) {
        EXPECT_EQ(p.first, 5);
        rows[p.second] = a;
    }
    EXPECT_EQ(rows, c.Rows) << c.Name;
}

// The same size as the fixture's bitmap, so it cuts nothing that the bitmap would not cut anyway.
const TRect WholeClip{0, 0, 16, 16};

// A fade from row 10 to row 14 covers five rows, so the linear case rises by fifths of 256: 51,
// 102, 154, 205, 256. Rows below it down to Bottom stay at full strength. With the square-root
// curve and Alpha 200, row 13 takes 205 to entry 229, and 229 * 200 / 256 gives 178. Bottom itself
// is drawn, while the clip's lower edge is exclusive.
INSTANTIATE_TEST_SUITE_P(
    Cases, DIBEdgeColumn,
    ::testing::Values(
        TEdgeCase{"flat top", 10, 10, 14, 2, 180, WholeClip, {{10, 180}, {11, 180}, {12, 180}, {13, 180}, {14, 180}}},
        TEdgeCase{"linear fade",
                  10,
                  14,
                  16,
                  0,
                  256,
                  WholeClip,
                  {{10, 51}, {11, 102}, {12, 154}, {13, 205}, {14, 256}, {15, 256}}},
        TEdgeCase{"ends given bottom first",
                  14,
                  10,
                  15,
                  0,
                  256,
                  WholeClip,
                  {{10, 51}, {11, 102}, {12, 154}, {13, 205}, {14, 256}, {15, 256}}},
        TEdgeCase{
            "square-root fade", 10, 14, 14, 3, 200, WholeClip, {{10, 89}, {11, 126}, {12, 155}, {13, 178}, {14, 200}}},
        TEdgeCase{
            "clipped top keeps the fade", 10, 14, 20, 0, 256, TRect{0, 12, 16, 15}, {{12, 154}, {13, 205}, {14, 256}}},
        TEdgeCase{"top below bottom", 25, 30, 20, 0, 256, WholeClip, {}},
        TEdgeCase{"top below the clip", 16, 16, 40, 0, 256, WholeClip, {}},
        TEdgeCase{"bottom above the clip", -9, -5, -1, 0, 256, WholeClip, {}},
        TEdgeCase{"zero alpha", 10, 10, 14, 0, 0, WholeClip, {}},
        TEdgeCase{"negative alpha", 10, 10, 14, 0, -50, WholeClip, {}}),
    [](const auto& Info) {
        std::string n = Info.param.Name;
        // Same replacement as for the line cases, so that "square-root fade" is a valid test name.
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST_F(DIBLineRecord, EdgeColumnWithLevelTopBlendsTopRowThroughBottomRow) {
    // A separate bitmap of 24 rows is used because rows 10 to 20 would not fit in the fixture's
    // 16. The recording routine has to be set on it as well.
    TDIB d(4, 24, 32);
    d.BlendPixelProc = RecordBlend;
    d.EdgeColumn(1, 10.0f, 10.0f, 20, 0xFFFFFFFF, 1, 77);
    // Bottom is inclusive, so rows 10 to 20 make 11 blends.
    ASSERT_EQ(Blends.size(), 11u);
    // The list is compared by index, which also fixes the order from top to bottom.
    for (size_t i = 0; i < Blends.size(); ++i) EXPECT_EQ(Blends[i], (TBlend{1, int(10 + i), 77}));
}

TEST_F(DIBLineRecord, EdgeColumnOutsideOrWildDrawsNothingOutside) {
    // Columns -1 and 16 are the first ones outside on either side.
    Dib.EdgeColumn(-1, 0, 4, 8, 0xFFFFFFFF, 0, 256);
    Dib.EdgeColumn(16, 0, 4, 8, 0xFFFFFFFF, 0, 256);
    EXPECT_TRUE(Blends.empty());
    // A top that is NaN or infinite leaves no usable fade, and the column must not be drawn at
    // all.
    Dib.EdgeColumn(3, NAN, 4, 8, 0xFFFFFFFF, 0, 256);
    Dib.EdgeColumn(3, INFINITY, 4, 8, 0xFFFFFFFF, 0, 256);
    EXPECT_TRUE(Blends.empty());
    // Fades over some 1e30 rows: the visible rows lie in the middle of the fade.
    Dib.EdgeColumn(3, -1e30f, 1e30f, INT32_MAX, 0xFFFFFFFF, 7, 256);
    // The distance between these ends is 6e38, more than a float can hold. Curve numbers outside 0
    // to 3 and a huge Alpha are passed at the same time and must still give opacities of at most
    // 256.
    Dib.EdgeColumn(4, -3e38f, 3e38f, INT32_MAX, 0xFFFFFFFF, -7, INT32_MAX);
    // Two columns of 16 visible rows each.
    ASSERT_EQ(Blends.size(), 32u);
    for (const TBlend& b : Blends) {
        EXPECT_TRUE(b.X == 3 || b.X == 4);
        EXPECT_TRUE(b.Y >= 0 && b.Y < 16);
        EXPECT_GT(b.Alpha, 0);
        EXPECT_LE(b.Alpha, 256);
    }
    Blends.clear();
    // A top far above: the whole clipped column at full opacity, whatever the Alpha's size.
    Dib.EdgeColumn(6, -1e30f, -1e30f, INT32_MAX, 0xFFFFFFFF, 9, INT32_MAX);
    // Both ends lie above the picture, so no part of the fade is visible and all 16 rows are
    // solid.
    ASSERT_EQ(Blends.size(), 16u);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(Blends[i], (TBlend{6, i, 256}));
}

// ---- EdgeColumns: the batch gives the bytes of one EdgeColumn per span

struct TBatchScene {
    // Everything that one batch call needs apart from the colour. The spans hold a column and its
    // two fade ends, and the other three values apply to all of them.
    std::vector<TDIB::TEdgeSpan> Spans;
    int32_t Bottom, Curve, Alpha;
};

// Spectrum-like runs: neighbouring columns with tops that wander, some gaps, some columns outside
// the clip, tops above the picture and below Bottom.
TBatchScene RandomBatch(std::mt19937& Rng, int Width, int Height) {
    TBatchScene s;
    std::uniform_real_distribution<float> top(-8.0f, float(Height) + 4.0f);
    float y = top(Rng);
    // Columns start between -3 and 0 and run past the right edge, always rising, so both sides of
    // the bitmap get spans that must be cut off.
    for (int x = -3 + int(Rng() % 4); x < Width + 3; ++x) {
        if (Rng() % 23 == 0) x += int(Rng() % 5);  // a gap
        const float previous = y;
        // About one column in nine jumps to a new height. The others move by at most 6 * 0.7 = 4.2
        // rows and are kept within the range of the first draw.
        y = Rng() % 9 == 0 ? top(Rng) : std::clamp(y + float(int(Rng() % 13) - 6) * 0.7f, -8.0f, float(Height) + 4);
        // The second end is the previous column's top, so neighbouring columns join into a
        // continuous edge.
        s.Spans.push_back({x, y, previous});
    }
    const int32_t alphas[] = {256, 180, 1, 255, 300, 64};
    // One scene in four puts Bottom five rows below the last row but one of the picture's outer
    // limit, at Height + 5, and the others put it within the last six rows.
    s.Bottom = int32_t(Rng() % 4 == 0 ? Height + 5 : Height - 1 - int(Rng() % 6));
    s.Curve = int32_t(Rng() % 4);
    s.Alpha = alphas[Rng() % 6];
    return s;
}

// Two equal bitmaps are drawn, one with a single batch call and one span by span, and must end up
// with identical bytes. Five widths, two depths and twelve rounds make 120 scenes.
TEST(DIBEdgeColumns, MatchEdgeColumnByteForByte) {
    std::mt19937 rng(11);
    int scenes = 0;
    for (const int bits : {32, 24})
        for (const int width : {5, 16, 17, 40, 83})
            for (int round = 0; round < 12; ++round, ++scenes) {
                const int height = 6 + int(rng() % 40);
                TDIB batch(width, height, bits);
                dibtest::FillRandom(batch, uint32_t(scenes));
                // Some rounds draw through a moved origin and a narrowed clip.
                if (round % 3 == 1) batch.MoveOrigin(2, -1);
                if (round % 3 == 2) batch.SetClipRect({1, 2, width - 2, height - 1});
                // The copy is made before anything is drawn, so both start from the same random
                // pixels. Origin and clip are then set on it explicitly to match.
                TDIB single(batch, true);
                single.MoveOrigin(batch.OriginX, batch.OriginY);
                single.SetClipRect(batch.ClipRect);
                const TBatchScene s = RandomBatch(rng, width, height);
                batch.EdgeColumns(s.Spans.data(), int32_t(s.Spans.size()), s.Bottom, 0xC0546F1B, s.Curve, s.Alpha);
                for (const auto& c : s.Spans)
                    single.EdgeColumn(c.X, c.Y1, c.Y2, s.Bottom, 0xC0546F1B, s.Curve, s.Alpha);
                // The whole buffer is compared, so a batch that writes outside its columns fails
                // as well.
                ASSERT_EQ(std::memcmp(batch.SharedImage->PixelBuffer, single.SharedImage->PixelBuffer,
                                      size_t(batch.SharedImage->ImageSize)),
                          0)
                    << bits << " bits, width " << width << ", round " << round;
            }
}

// Spans that are not in rising X order, another blend mode and a caller's pixel routine all go
// column by column, in the given order.
TEST_F(DIBLineRecord, EdgeColumnsOutOfOrderOrHookedGoColumnByColumn) {
    // Column 3 appears twice and column 1 comes after it, so the spans neither rise nor stay
    // unique.
    const std::vector<TDIB::TEdgeSpan> spans = {{3, 2, 4}, {3, 6, 6}, {1, 1, 1}};
    Dib.EdgeColumns(spans.data(), 3, 8, 0xFFFFFFFF, 0, 200);
    std::vector<TBlend> expected;
    // The swap stores the batch's blends and leaves Blends empty for the run with single calls.
    std::swap(expected, Blends);
    for (const auto& c : spans) Dib.EdgeColumn(c.X, c.Y1, c.Y2, 8, 0xFFFFFFFF, 0, 200);
    EXPECT_EQ(expected, Blends);
    // Rising spans with the recording routine still see every blend.
    Blends.clear();
    const std::vector<TDIB::TEdgeSpan> rising = {{0, 3, 3}, {1, 3, 3}, {2, 3, 3}};
    Dib.EdgeColumns(rising.data(), 3, 9, 0xFFFFFFFF, 0, 256);
    // Three columns with rows 3 to 9 make 3 * 7 blends. A batch that wrote pixels directly would
    // bypass the routine and leave the list short.
    EXPECT_EQ(Blends.size(), 21u);

    // Both bitmaps start at 0x30 in every byte and use the adding mode, so the batch has to follow
    // the blend mode and not just the default mixing.
    TDIB added(24, 8, 32), single(24, 8, 32);
    std::memset(added.SharedImage->PixelBuffer, 0x30, size_t(added.SharedImage->ImageSize));
    std::memset(single.SharedImage->PixelBuffer, 0x30, size_t(single.SharedImage->ImageSize));
    added.SetBlendMode(bmAdd), single.SetBlendMode(bmAdd);
    std::vector<TDIB::TEdgeSpan> wide;
    for (int x = 0; x < 24; ++x) wide.push_back({x, float(x % 5), float(x % 3)});
    added.EdgeColumns(wide.data(), 24, 7, 0x40404040, 1, 256);
    for (const auto& c : wide) single.EdgeColumn(c.X, c.Y1, c.Y2, 7, 0x40404040, 1, 256);
    EXPECT_EQ(std::memcmp(added.SharedImage->PixelBuffer, single.SharedImage->PixelBuffer,
                          size_t(added.SharedImage->ImageSize)),
              0);
    // A null pointer with a count of 3 and a valid pointer with a count of 0 must both simply
    // return.
    Dib.EdgeColumns(nullptr, 3, 8, 0xFFFFFFFF, 0, 200);
    Dib.EdgeColumns(spans.data(), 0, 8, 0xFFFFFFFF, 0, 200);
}

}  // namespace
