/*
 * Checks colour, HSL, rectangle, integer and string helpers against hand-worked values, simple
 * reference formulas and random input from fixed seeds. Table-driven parts share one path: a case
 * struct holds the inputs and expected results, a fixture derived from TestWithParam carries it,
 * the TEST_P body calls the helper, and INSTANTIATE_TEST_SUITE_P supplies the rows. Tests on the
 * GraphUtilsTest fixture run InitGraphUtils first, because the constants and the saturation table
 * are filled there. Colours are 32-bit values with red in the lowest byte, then green, then blue;
 * what becomes of the top byte differs from helper to helper, so many cases put a non-zero value
 * in it.
 */
#include "graphics/GraphUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

using namespace graphics;

namespace {

// GoogleTest builds a new fixture object for each TEST_F, so InitGraphUtils runs many times in one
// process and has to give the same tables and constants on each call.
class GraphUtilsTest : public ::testing::Test {
protected:
    void SetUp() override { InitGraphUtils(); }
};

// Byte 0 is the lowest: for C = 0x00112233, k = 1 shifts by 8 and gives 0x22. Returning int lets
// MixReference subtract two bytes and get a negative result.
int ByteAt(uint32_t C, int k) { return int((C >> (8 * k)) & 0xFF); }

// ---- rounding -------------------------------------------------------------------------------------

struct TRoundCase {
    double V;
    int Expected;
};
class GraphUtilsRound : public ::testing::TestWithParam<TRoundCase> {};

TEST_P(GraphUtilsRound, NearestWithTiesToEven) { EXPECT_EQ(Round(GetParam().V), GetParam().Expected) << GetParam().V; }

// Exact halves go to the even neighbour: 0.5 gives 0, 1.5 gives 2 and 2.5 gives 2 again. The
// values just beside 2.5 show that only a true tie gets this treatment. 0.49999997 would become 1
// if 0.5 were added in single precision and the sum truncated. Values outside the int range
// saturate, and NaN gives 0.
INSTANTIATE_TEST_SUITE_P(Values, GraphUtilsRound,
                         ::testing::Values(TRoundCase{0.5, 0}, TRoundCase{1.5, 2}, TRoundCase{2.5, 2},
                                           TRoundCase{3.5, 4}, TRoundCase{-0.5, 0}, TRoundCase{-1.5, -2},
                                           TRoundCase{-2.5, -2}, TRoundCase{2.4999999, 2}, TRoundCase{2.5000001, 3},
                                           TRoundCase{-2.5000001, -3}, TRoundCase{7.0, 7}, TRoundCase{0.49999997, 0},
                                           TRoundCase{1e12, INT_MAX}, TRoundCase{-1e12, INT_MIN},
                                           TRoundCase{std::nan(""), 0}));

TEST(GraphUtilsRoundMode, AgreesWithNearbyintOnRandomHalves) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> dist(-1000000, 1000000);
    // The doubled range of one million keeps v within 500000 either way, so the cast of the
    // nearbyint result to int cannot overflow. The reference depends on the floating-point
    // rounding mode, which is to nearest even by default.
    for (int i = 0; i < 10000; ++i) {
        const double v = dist(rng) * 0.5;  // every other value is a tie
        EXPECT_EQ(Round(v), int(std::nearbyint(v))) << v;
    }
}

// ---- constants and saturation table ---------------------------------------------------------------

TEST_F(GraphUtilsTest, ConstantsAreComputedAtInit) {
    // EXPECT_DOUBLE_EQ accepts a difference of up to four units in the last place, so the
    // constants may be computed by different formulas. Three of the four names hold the same
    // value, one over the square root of two.
    EXPECT_DOUBLE_EQ(InvSqrt2, 0.70710678118654752);
    EXPECT_DOUBLE_EQ(InvSqrt3, 0.57735026918962576);
    EXPECT_DOUBLE_EQ(InvTwoSqrtHalf, 0.70710678118654752);
    EXPECT_DOUBLE_EQ(SqrtHalf, 0.70710678118654752);
}

TEST_F(GraphUtilsTest, SaturationTableClampsEveryIndex) {
    // The table is indexed directly with values outside 0 to 255, including negative ones, so
    // SaturationTable has to refer to an element inside its storage and not to the first one.
    EXPECT_EQ(SaturationTable[300], 255);
    EXPECT_EQ(SaturationTable[-5], 0);
    // Both bounds are valid indices, hence the inclusive loop. ASSERT stops at the first wrong
    // entry; a table shifted by one would otherwise report a failure for nearly every byte value.
    for (int i = SaturationTableLow; i <= SaturationTableHigh; ++i)
        ASSERT_EQ(SaturationTable[i], i < 0 ? 0 : i > 255 ? 255 : i) << i;
    // The sum of two bytes indexes it directly.
    EXPECT_EQ(SaturationTable[200 + 100], 255);
    // The difference of two bytes works as an index too: 10 - 255 is -245, which reads 0.
    EXPECT_EQ(SaturationTable[10 - 255], 0);
}

// ---- colour arithmetic ----------------------------------------------------------------------------

struct TAdjustCase {
    // C is the colour and N the signed amount added to each of its three low bytes.
    uint32_t C;
    int N;
    uint32_t Expected;
};
class GraphUtilsAdjustColor : public ::testing::TestWithParam<TAdjustCase> {};

// The same N goes to each colour byte independently, and the top byte passes through unchanged.
TEST_P(GraphUtilsAdjustColor, AddsToThreeLowBytesWithSaturation) {
    const TAdjustCase c = GetParam();
    EXPECT_EQ(AdjustColor(c.C, c.N), c.Expected);
}

// 0x80FF00FF plus 1 gives 0x80FF01FF: the full bytes stay at 255 and no carry reaches a neighbour.
// Amounts such as 100000 and INT_MIN lie far outside any byte sum, so N cannot serve as a table
// index without being limited first.
INSTANTIATE_TEST_SUITE_P(
    Cases, GraphUtilsAdjustColor,
    ::testing::Values(TAdjustCase{0x00F0F0F0, 32, 0x00FFFFFF}, TAdjustCase{0x00101010, -32, 0},
                      TAdjustCase{0xAB102030, 16, 0xAB203040}, TAdjustCase{0x80FF00FF, -1, 0x80FE00FE},
                      TAdjustCase{0x80FF00FF, 1, 0x80FF01FF}, TAdjustCase{0xFF123456, 0, 0xFF123456},
                      TAdjustCase{0x00123456, 300, 0x00FFFFFF}, TAdjustCase{0x7F123456, -300, 0x7F000000},
                      TAdjustCase{0x00808080, 100000, 0x00FFFFFF}, TAdjustCase{0x01808080, INT_MIN, 0x01000000}));

// Reference: B + floor((A - B) x T / 256) per low byte, clamped; the 16-bit fixed point with both
// operands shifted by 4 is exactly this.
uint32_t MixReference(uint32_t A, uint32_t B, int T) {
    // The top byte comes from B whatever T is, so the loop below covers only the three colour
    // bytes.
    uint32_t r = B & 0xFF000000u;
    for (int k = 0; k < 3; ++k) {
        const int b = ByteAt(B, k);
        // The product is signed: it is negative when A's byte is below B's with a positive T, or
        // above it with a negative T.
        const int p = (ByteAt(A, k) - b) * T;
        // Integer division in C++ truncates toward zero, so negative products need their own
        // branch. For p = -128 it gives -((128 + 255) / 256) = -1, where plain division would give
        // 0; for p = -256 it still gives exactly -1.
        const int q = p >= 0 ? p / 256 : -((-p + 255) / 256);  // floor
        // For T from 0 to 256 the sum already lies between the two bytes. The clamp matters when T
        // is outside that range and the mix extrapolates.
        r |= uint32_t(std::clamp(b + q, 0, 255)) << (8 * k);
    }
    return r;
}

// T is the weight of the first colour in 256ths: 0 returns the second colour whole, 256 returns
// the first colour's three low bytes. The second colour's top byte stays in both cases, so the end
// at 256 is not simply a.
TEST_F(GraphUtilsTest, MixColorEndsAreTheTwoColours) {
    std::mt19937 rng(11);
    for (int i = 0; i < 2000; ++i) {
        const uint32_t a = rng(), b = rng();
        EXPECT_EQ(MixColor(a, b, 0), b);
        EXPECT_EQ(MixColor(a, b, 256), (a & 0x00FFFFFF) | (b & 0xFF000000));
    }
}

TEST_F(GraphUtilsTest, MixColorMatchesFloorReferenceIncludingExtrapolation) {
    std::mt19937 rng(12);
    // The weights include the neighbours of one half, values above 256 and a negative one, where
    // the result passes beyond one of the colours. 2047 is the largest weight used without being
    // cut.
    for (int t : {1, 32, 64, 110, 127, 128, 129, 200, 255, 272, 352, 512, -64, 2047})
        for (int i = 0; i < 2000; ++i) {
            const uint32_t a = rng(), b = rng();
            // ASSERT ends the test at the first mismatch, and the message prints the colours in
            // hex and T in decimal so the case can be repeated alone.
            ASSERT_EQ(MixColor(a, b, t), MixReference(a, b, t)) << std::hex << a << " " << b << std::dec << " T=" << t;
        }
    // 255 x 128 / 256 is 127.5, which floors to 127, or 0x7F. Rounding to nearest would give 0x80.
    EXPECT_EQ(MixColor(0x00FF0000, 0x00000000, 128), 0x007F0000u);
    EXPECT_EQ(MixColor(0x00000000, 0x00000001, 128), 0x00000000u);  // -0.5 floors to -1
    // 352 pushes a grey further from white than black is: saturates at 0.
    EXPECT_EQ(MixColor(0x00000000, 0x00FFFFFF, 352), 0x00000000u);
}

TEST_F(GraphUtilsTest, MixColorClampsTToItsSixteenBitRange) {
    // T is cut to -2048..2047, so that T shifted left by 4 still fits a signed 16-bit value. With
    // a byte difference of 1, 2047 gives floor(2047 / 256) = 7, while an uncut 100000 would give
    // 390 and saturate at 255, so this pair tells the two apart.
    EXPECT_EQ(MixColor(0x00000001, 0x00000000, 100000), MixColor(0x00000001, 0x00000000, 2047));
    EXPECT_EQ(MixColor(0x00000001, 0x00000000, -100000), MixColor(0x00000001, 0x00000000, -2048));
}

// One input is checked in four forms. RGB keeps the top byte, All scales it as well, and the two
// lane results hold the same products in four 16-bit lanes, one for each byte.
struct TScaleCase {
    uint32_t C;
    int F;
    uint32_t RGB, All;
    uint64_t RGBLanes, AllLanes;
};
class GraphUtilsScaleColor : public ::testing::TestWithParam<TScaleCase> {};

TEST_P(GraphUtilsScaleColor, MultipliesBytesByFOver256) {
    const TScaleCase c = GetParam();
    EXPECT_EQ(ScaleColorRGB(c.C, c.F), c.RGB);
    EXPECT_EQ(ScaleColor(c.C, c.F), c.All);
    EXPECT_EQ(ScaleColorRGBLanes(c.C, c.F), c.RGBLanes);
    EXPECT_EQ(ScaleColorLanes(c.C, c.F), c.AllLanes);
}

// Products are truncated: 255 x 128 / 256 is 127.5 and gives 0x7F. At F = 512 the packed byte
// saturates at 0xFF while the lane keeps the full 0x1FE, so lane results must be saturated when
// they are packed. A negative F acts as 0. F = 255 turns 255 into 254; only 256 leaves a colour
// unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, GraphUtilsScaleColor,
    ::testing::Values(TScaleCase{0x80FF4020, 128, 0x807F2010, 0x407F2010, 0x0080'007F'0020'0010, 0x0040'007F'0020'0010},
                      TScaleCase{0x80FF4020, 256, 0x80FF4020, 0x80FF4020, 0x0080'00FF'0040'0020, 0x0080'00FF'0040'0020},
                      TScaleCase{0x80FF4020, 0, 0x80000000, 0x00000000, 0x0080'0000'0000'0000, 0},
                      TScaleCase{0x80FF4020, 512, 0x80FF8040, 0xFFFF8040, 0x0080'01FE'0080'0040, 0x0100'01FE'0080'0040},
                      TScaleCase{0x80FF4020, -64, 0x80000000, 0x00000000, 0x0080'0000'0000'0000, 0},
                      TScaleCase{0xFFFFFFFF, 255, 0xFFFEFEFE, 0xFEFEFEFE, 0x00FF'00FE'00FE'00FE,
                                 0x00FE'00FE'00FE'00FE}));

struct TLumaCase {
    uint32_t C;
    int Expected;
};
class GraphUtilsLuminance : public ::testing::TestWithParam<TLumaCase> {};
// 0x000000FF is pure red and gives 76, while 0x00FF0000 is pure blue and gives 29. Swapping the
// two channels would exchange these results.
TEST_P(GraphUtilsLuminance, WeighsRedInTheLowByte) { EXPECT_EQ(Luminance(GetParam().C), GetParam().Expected); }
// The single-channel results 76, 149 and 29 add up to 254, yet white gives 255, so the weighted
// channels must be summed before the fraction is dropped. The 0xFF000000 row shows that the top
// byte has no weight.
INSTANTIATE_TEST_SUITE_P(Colours, GraphUtilsLuminance,
                         ::testing::Values(TLumaCase{0x00000000, 0}, TLumaCase{0x00FFFFFF, 255},
                                           TLumaCase{0xFF000000, 0}, TLumaCase{0x000000FF, 76},
                                           TLumaCase{0x0000FF00, 149}, TLumaCase{0x00FF0000, 29},
                                           TLumaCase{0x00808080, 128}));

TEST_F(GraphUtilsTest, ShadePairMovesByLuminanceTimesAmount) {
    // Grey 128 has y = 0.5: 48 down, 30 up.
    TShadePair p = ShadePair(0x00808080, 96, 60);
    // 96 x 0.5 is 48, or 0x30, and 0x80 - 0x30 is 0x50. The light side adds 60 x 0.5 = 30, or
    // 0x1E, giving 0x9E.
    EXPECT_EQ(p.Dark, 0x00505050u);
    EXPECT_EQ(p.Light, 0x009E9E9Eu);
    // White: y = 255/256, 95.625 rounds to 96 and 59.77 to 60 (saturating).
    p = ShadePair(0x00FFFFFF, 96, 60);
    EXPECT_EQ(p.Dark, 0x009F9F9Fu);
    EXPECT_EQ(p.Light, 0x00FFFFFFu);
    // 0.5 x 5 = 2.5 rounds to even.
    p = ShadePair(0xAA808080, 5, 5);
    // Both shades move by 2, not 3, and both keep the top byte 0xAA of the input.
    EXPECT_EQ(p.Dark, 0xAA7E7E7Eu);
    EXPECT_EQ(p.Light, 0xAA828282u);
    // Black has no luminance to shade by.
    p = ShadePair(0x00000000, 96, 60);
    EXPECT_EQ(p.Dark, 0u);
    EXPECT_EQ(p.Light, 0u);
}

TEST_F(GraphUtilsTest, InitShadesAndShadeAtSpanDarkToLight) {
    ColorShades s;
    // Grey 128 has a luminance factor of 0.5, so 86 becomes a step of 43, or 0x2B: 0x80 - 0x2B is
    // 0x55 and 0x80 + 0x2B is 0xAB.
    InitShades(s, 0x00808080, 86);
    EXPECT_EQ(s.Base, 0x00808080u);
    EXPECT_EQ(s.Dark, 0x00555555u);
    EXPECT_EQ(s.Light, 0x00ABABABu);
    // Amount holds the step already scaled by luminance, as a float. ShadeAt multiplies it by the
    // position and rounds afterwards, so no luminance is computed for each shade.
    EXPECT_FLOAT_EQ(s.Amount, 43.0f);
    // Positions run from -1 for Dark through 0 for Base to 1 for Light, and both ends must
    // reproduce the stored colours exactly.
    EXPECT_EQ(ShadeAt(s, -1.0), s.Dark);
    EXPECT_EQ(ShadeAt(s, 1.0), s.Light);
    EXPECT_EQ(ShadeAt(s, 0.0), s.Base);
    EXPECT_EQ(ShadeAt(s, 0.5), 0x00969696u);  // 21.5 rounds to 22
    // The position itself is not limited to 1, or this would equal Light. 43 x 10 = 430 is added
    // and the bytes saturate.
    EXPECT_EQ(ShadeAt(s, 10.0), 0x00FFFFFFu);
}

struct TShadeAgainstCase {
    uint32_t A, X;
    int P, Q;
    uint32_t Expected;
};
class GraphUtilsShadeAgainst : public ::testing::TestWithParam<TShadeAgainstCase> {};
// A is darkened by a part of its own luminance that depends on X, P and Q; P and Q are weights in
// 256ths.
TEST_P(GraphUtilsShadeAgainst, DarkensByTheLuminanceRule) {
    const TShadeAgainstCase c = GetParam();
    EXPECT_EQ(ShadeAgainst(c.A, c.X, c.P, c.Q), c.Expected);
}
// Each expected value has 0xFF as its top byte, even for A = 0x12000000, so this helper sets that
// byte where AdjustColor and ShadePair keep it.
INSTANTIATE_TEST_SUITE_P(Cases, GraphUtilsShadeAgainst,
                         ::testing::Values(
                             // against black the whole luminance goes: 128 down
                             TShadeAgainstCase{0x00808080, 0x00000000, 64, 0, 0xFF000000},
                             // against white only P's share: 128 x 64 / 256 = 32 down
                             TShadeAgainstCase{0x00808080, 0x00FFFFFF, 64, 0, 0xFF606060},
                             TShadeAgainstCase{0x00808080, 0x00FFFFFF, 0, 0, 0xFF808080},
                             // Q = 256 takes X out: the full luminance again
                             TShadeAgainstCase{0x00808080, 0x00FFFFFF, 0, 256, 0xFF000000},
                             TShadeAgainstCase{0x12000000, 0x00FFFFFF, 64, 0, 0xFF000000}));

// ---- HSL ------------------------------------------------------------------------------------------

struct THSLCase {
    uint32_t C;
    // The order is hue, lightness, saturation, the same as the arguments of HSLToRGB. Hue is a
    // fraction of a full turn: 0 is red, a third is green, two thirds is blue.
    double H, L, S;
};
class GraphUtilsHSL : public ::testing::TestWithParam<THSLCase> {};

TEST_P(GraphUtilsHSL, ConvertsKnownColoursBothWays) {
    const THSLCase c = GetParam();
    const THSL hsl = RGBToHSL(c.C);
    EXPECT_NEAR(hsl.H, c.H, 1e-9);
    EXPECT_NEAR(hsl.L, c.L, 1e-9);
    EXPECT_NEAR(hsl.S, c.S, 1e-9);
    // The way back starts from the table's values and not from the converted ones, so an error in
    // one direction cannot hide an error in the other. The result has a zero top byte, hence the
    // mask.
    EXPECT_EQ(HSLToRGB(c.H, c.L, c.S), c.C & 0x00FFFFFF);
}

// The saturated colours step through sixths of the hue circle. Greys, black and white have no hue
// of their own and report hue and saturation as 0. Grey 128 has lightness 128 / 255, slightly
// above one half.
INSTANTIATE_TEST_SUITE_P(
    Colours, GraphUtilsHSL,
    ::testing::Values(THSLCase{0x000000FF, 0.0, 0.5, 1.0}, THSLCase{0x0000FF00, 1.0 / 3, 0.5, 1.0},
                      THSLCase{0x00FF0000, 2.0 / 3, 0.5, 1.0}, THSLCase{0x0000FFFF, 1.0 / 6, 0.5, 1.0},
                      THSLCase{0x00FF00FF, 5.0 / 6, 0.5, 1.0}, THSLCase{0x00FFFFFF, 0.0, 1.0, 0.0},
                      THSLCase{0x00000000, 0.0, 0.0, 0.0}, THSLCase{0x00808080, 0.0, 128.0 / 255, 0.0},
                      // dark red: L < 0.5 uses (max - min) / (max + min)
                      THSLCase{0x00000080, 0.0, 64.0 / 255, 1.0},
                      // pale blue: L > 0.5 uses (max - min) / (2 - max - min)
                      THSLCase{0x00FF8080, 2.0 / 3, 191.5 / 255, (127.0 / 255) / (2 - 383.0 / 255)}));

TEST_F(GraphUtilsTest, HSLRoundTripsEveryColourOnAGrid) {
    // The steps of 3, 5 and 2 give 86 x 52 x 128 = 572416 colours. Red and green reach 255, blue
    // ends at 254.
    for (int r = 0; r < 256; r += 3)
        for (int g = 0; g < 256; g += 5)
            for (int b = 0; b < 256; b += 2) {
                const uint32_t c = uint32_t(r | g << 8 | b << 16);
                const THSL hsl = RGBToHSL(c);
                ASSERT_GE(hsl.H, 0.0);
                ASSERT_LE(hsl.H, 1.0);
                // The comparison is exact, so the error of both conversions together has to stay
                // below what would move any byte to its neighbour.
                ASSERT_EQ(HSLToRGB(hsl.H, hsl.L, hsl.S), c) << std::hex << c;
            }
}

TEST_F(GraphUtilsTest, HSLToRGBTreatsNoSaturationAsGrey) {
    // Lightness 0.5 is 127.5 in bytes and comes out as 128, or 0x80. The hue 0.4 has no influence
    // when saturation is zero or negative.
    EXPECT_EQ(HSLToRGB(0.4, 0.5, 0.0), 0x00808080u);
    EXPECT_EQ(HSLToRGB(0.4, 0.5, -1.0), 0x00808080u);
    EXPECT_EQ(HSLToRGB(0.4, 2.0, 0.0), 0x00FFFFFFu);  // out-of-range lightness saturates
}

TEST_F(GraphUtilsTest, TintColorTakesHueAndCappedSaturationFromTint) {
    std::mt19937 rng(21);
    for (int i = 0; i < 500; ++i) {
        const uint32_t base = rng() & 0xFFFFFF, tint = rng() & 0xFFFFFF;
        // The cap runs from 0.00 to 1.00 in steps of a hundredth, with both ends possible.
        const double cap = (rng() % 101) / 100.0;
        const THSL t = RGBToHSL(tint), b = RGBToHSL(base);
        const THSL got = RGBToHSL(TintColor(base, tint, cap));
        // The tint's saturation is used as it is when it lies below the cap, so the cap only ever
        // lowers it.
        const double s = std::min(t.S, cap);
        EXPECT_NEAR(got.L, b.L, 1.0 / 255);  // within one byte step
        // Byte rounding blurs hue and saturation near grey, black and white; judge the rest.
        if (s > 0.3 && b.L > 0.2 && b.L < 0.8) {
            // Hue is circular, so 0.99 and 0.01 are only 0.02 apart although their difference is
            // 0.98. Taking the smaller of dh and 1 - dh measures the short way round.
            const double dh = std::fabs(got.H - t.H);
            EXPECT_LT(std::min(dh, 1.0 - dh), 0.02) << std::hex << base << " " << tint << " cap " << cap;
            EXPECT_NEAR(got.S, s, 0.03) << std::hex << base << " " << tint << " cap " << cap;
        }
    }
    EXPECT_EQ(TintColor(0x00808080, 0x000000FF, 0.0), 0x00808080u);  // no saturation allowed: grey
}

// ---- geometry -------------------------------------------------------------------------------------

TEST(GraphUtilsAngle, TurnsAtan2ByThreeQuartersIntoZeroToTwoPi) {
    constexpr double pi = std::numbers::pi;
    // The expected values equal atan2(first, second) plus 1.5 pi, less a full turn where the sum
    // leaves the range. With y growing downward, angles therefore run counter-clockwise from the
    // positive x axis: (0, 1) points down and gives 1.5 pi.
    EXPECT_NEAR(AngleOf(0, 1), 1.5 * pi, 1e-12);
    EXPECT_NEAR(AngleOf(-1, 0), pi, 1e-12);
    // Here the sum is 2.5 pi and a turn is taken off. The constant 6.2831853 is about 7e-9 short
    // of 2 pi, so the result is off by that much and the tolerance has to be wider than 1e-12.
    EXPECT_NEAR(AngleOf(0, -1), 0.5 * pi, 1e-8);
    EXPECT_NEAR(AngleOf(1, 0), 0.0, 1e-7);  // 2 pi reduced by 6.2831853
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> dist(-10, 10);
    for (int i = 0; i < 1000; ++i) {
        // C++ does not fix the order in which the two arguments are drawn, so the pairs may differ
        // between compilers. The range checks hold for either order.
        const double a = AngleOf(dist(rng), dist(rng));
        EXPECT_GE(a, 0.0);
        EXPECT_LE(a, 2 * pi);
    }
}

// The steps build on each other: each call changes the r left by the one before, so an early
// failure also shows in the later comparisons.
TEST(GraphUtilsRect, SetZeroOffsetInflate) {
    TRect r;
    SetRect(r, 1, 2, 30, 40);
    EXPECT_EQ(r, (TRect{1, 2, 30, 40}));
    OffsetRect(r, 5, -2);
    EXPECT_EQ(r, (TRect{6, 0, 35, 38}));
    // The first amount moves left and right outward, the second top and bottom: (6, 0, 35, 38)
    // becomes (4, -3, 37, 41).
    InflateRect(r, 2, 3);
    EXPECT_EQ(r, (TRect{4, -3, 37, 41}));
    // A negative amount shrinks all four sides, here by 4 each.
    InflateRectBy(r, -4);
    EXPECT_EQ(r, (TRect{8, 1, 33, 37}));
    ZeroRect(r);
    EXPECT_EQ(r, TRect{});
}

struct TIntersectCase {
    TRect A, B, Expected;
    bool NonEmpty;
};
class GraphUtilsIntersect : public ::testing::TestWithParam<TIntersectCase> {};

TEST_P(GraphUtilsIntersect, CollapsesEmptyResults) {
    const TIntersectCase c = GetParam();
    // The intersection overwrites its first argument, so it works on a copy and c.A stays intact
    // for the overlap checks below.
    TRect r = c.A;
    EXPECT_EQ(IntersectRectInPlace(r, c.B), c.NonEmpty);
    EXPECT_EQ(r, c.Expected);
    EXPECT_EQ(IsRectEmpty(r), !c.NonEmpty);
    // RectsOverlap has to agree with the return value of the intersection, and in either argument
    // order.
    EXPECT_EQ(RectsOverlap(c.A, c.B), c.NonEmpty);
    EXPECT_EQ(RectsOverlap(c.B, c.A), c.NonEmpty);
}

// An empty result collapses on both axes to its left and top, even if only one axis has no
// overlap. {0, 0, 10, 10} with {5, 12, 15, 20} shares 5 to 10 horizontally, yet gives {5, 12, 5,
// 12}. Rectangles that only touch count as empty.
INSTANTIATE_TEST_SUITE_P(Cases, GraphUtilsIntersect,
                         ::testing::Values(TIntersectCase{{0, 0, 10, 10}, {5, 5, 20, 20}, {5, 5, 10, 10}, true},
                                           TIntersectCase{{0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}, true},
                                           // disjoint: right meets left, bottom meets top
                                           TIntersectCase{{0, 0, 10, 10}, {20, 30, 40, 50}, {20, 30, 20, 30}, false},
                                           // touching edges only
                                           TIntersectCase{{0, 0, 10, 10}, {10, 0, 20, 10}, {10, 0, 10, 0}, false},
                                           // overlapping horizontally, apart vertically
                                           TIntersectCase{{0, 0, 10, 10}, {5, 12, 15, 20}, {5, 12, 5, 12}, false},
                                           TIntersectCase{{-10, -10, 0, 0}, {-5, -20, 5, -5}, {-5, -10, 0, -5}, true}));

// For this rectangle x runs from 10 to 29 and y from 20 to 39. Two rectangles that share an edge
// therefore never both contain a point on it.
TEST(GraphUtilsRect, PointInRectIncludesLeftAndTopOnly) {
    const TRect r{10, 20, 30, 40};
    EXPECT_TRUE(PointInRect(r, {10, 20}));
    EXPECT_TRUE(PointInRect(r, {29, 39}));
    EXPECT_FALSE(PointInRect(r, {30, 25}));
    EXPECT_FALSE(PointInRect(r, {15, 40}));
    EXPECT_FALSE(PointInRect(r, {9, 25}));
    // A rectangle of zero width contains nothing, not even a point on its left edge.
    EXPECT_FALSE(PointInRect(TRect{5, 5, 5, 9}, {5, 6}));
}

TEST(GraphUtilsRect, EmptyTransposeScale) {
    EXPECT_TRUE(IsRectEmpty(TRect{5, 0, 5, 10}));
    // A bottom above the top counts as empty too, not only equal edges.
    EXPECT_TRUE(IsRectEmpty(TRect{0, 7, 10, 3}));
    EXPECT_FALSE(IsRectEmpty(TRect{0, 0, 1, 1}));

    // Left swaps with top and right with bottom, which exchanges width and height and mirrors the
    // position across the diagonal.
    TRect r{1, 2, 3, 4};
    TransposeRect(r);
    EXPECT_EQ(r, (TRect{2, 1, 4, 3}));

    r = {-5, 3, 10, 2000000000};
    // -5 x 3 / 2 is -7.5 and gives -7. 2000000000 x 3 / 2 is 3000000000, too large for 32 bits,
    // and saturates at INT32_MAX.
    ScaleRect(r, 3, 2);  // truncation toward zero; 64-bit product
    EXPECT_EQ(r, (TRect{-7, 4, 15, INT32_MAX}));
    r = {10, 20, 30, 40};
    // A zero divisor leaves the rectangle as it was.
    ScaleRect(r, 1, 0);
    EXPECT_EQ(r, (TRect{10, 20, 30, 40}));
    // A negative factor gives right below left and bottom above top; the edges are not put back in
    // order.
    ScaleRect(r, -1, 4);
    EXPECT_EQ(r, (TRect{-2, -5, -7, -10}));
}

struct TSnapCase {
    // The instantiation uses this string as the test's name suffix, so it must be unique within
    // the table and hold only characters GoogleTest accepts in names.
    const char* Name;
    TRect Moving, Probe;
    // DX and DY work in both directions: on entry they are the distances within which an edge may
    // snap, on return the distance of the edge that snapped. An axis without a snap keeps its
    // value.
    int32_t DX, DY;
    TRect ExpectedMoving;
    int32_t ExpectedDX, ExpectedDY;
    bool Vertical;
};
class GraphUtilsSnap : public ::testing::TestWithParam<TSnapCase> {};

const TRect kTarget{100, 100, 200, 200};

// The return value is true when the top or bottom edge met the target and false for a left or
// right snap, but also false when nothing snapped. Callers can tell these apart by dx and dy.
TEST_P(GraphUtilsSnap, MeetsTheNearEdge) {
    const TSnapCase c = GetParam();
    TRect moving = c.Moving;
    int32_t dx = c.DX, dy = c.DY;
    EXPECT_EQ(SnapRect(moving, c.Probe, kTarget, dx, dy), c.Vertical);
    EXPECT_EQ(moving, c.ExpectedMoving);
    EXPECT_EQ(dx, c.ExpectedDX);
    EXPECT_EQ(dy, c.ExpectedDY);
}

// In LeftToRightEdge the probe's left edge, 205, is 5 from the target's right edge, 200, and 5 <
// 10, so the rectangle moves left by 5 and dx becomes 5. The tops are 50 apart, so dy stays 10.
// The cases with Aligns in their names also line up the other axis when it is near enough.
INSTANTIATE_TEST_SUITE_P(
    Cases, GraphUtilsSnap,
    ::testing::Values(
        TSnapCase{"FarAway", {300, 300, 350, 350}, {300, 300, 350, 350}, 10, 10, {300, 300, 350, 350}, 10, 10, false},
        TSnapCase{
            "LeftToRightEdge", {205, 150, 255, 180}, {205, 150, 255, 180}, 10, 10, {200, 150, 250, 180}, 5, 10, false},
        TSnapCase{"RightToLeftEdge", {40, 150, 96, 180}, {40, 150, 96, 180}, 10, 10, {44, 150, 100, 180}, 4, 10, false},
        TSnapCase{"LeftSnapAlignsTops",
                  {205, 103, 255, 153},
                  {205, 103, 255, 153},
                  10,
                  10,
                  {200, 100, 250, 150},
                  5,
                  3,
                  false},
        TSnapCase{"LeftSnapAlignsBottoms",
                  {195, 154, 245, 198},
                  {195, 154, 245, 198},
                  10,
                  10,
                  {200, 156, 250, 200},
                  5,
                  2,
                  false},
        TSnapCase{
            "TopToBottomEdge", {120, 204, 170, 254}, {120, 204, 170, 254}, 10, 10, {120, 200, 170, 250}, 10, 4, true},
        TSnapCase{"BottomToTopEdgeAlignsLefts",
                  {97, 40, 147, 93},
                  {97, 40, 147, 93},
                  10,
                  10,
                  {100, 47, 150, 100},
                  3,
                  7,
                  true},
        TSnapCase{"TopSnapAlignsRights",
                  {150, 205, 198, 230},
                  {150, 205, 198, 230},
                  10,
                  10,
                  {152, 200, 200, 225},
                  2,
                  5,
                  true},
        // Outside the inflated target: nothing, however close one coordinate is.
        TSnapCase{"CornerOutsideZone",
                  {205, 215, 255, 265},
                  {205, 215, 255, 265},
                  10,
                  10,
                  {205, 215, 255, 265},
                  10,
                  10,
                  false},
        // The moving rectangle's own edge is placed; the probe only decides.
        TSnapCase{"MovingDiffersFromProbe",
                  {202, 150, 258, 180},
                  {205, 150, 255, 180},
                  10,
                  10,
                  {200, 150, 256, 180},
                  5,
                  10,
                  false},
        // Exactly at the distance is not near enough.
        TSnapCase{"DistanceIsExclusive",
                  {190, 150, 240, 180},
                  {190, 150, 240, 180},
                  10,
                  10,
                  {190, 150, 240, 180},
                  10,
                  10,
                  false}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(GraphUtilsSnapRect, RepeatedCallsKeepTheNearestEdge) {
    const TRect nearTarget{100, 100, 203, 200}, farTarget{100, 300, 200, 400};
    for (bool nearFirst : {true, false}) {
        TRect moving{205, 150, 255, 180};
        // The probe stays at the original position while moving changes, so each target is
        // measured from the same place and not from an earlier snap.
        const TRect probe = moving;
        int32_t dx = 10, dy = 10;
        const TRect first = nearFirst ? nearTarget : kTarget, second = nearFirst ? kTarget : nearTarget;
        SnapRect(moving, probe, first, dx, dy);
        // dx carries the best distance so far. With the near target first it is 2, and kTarget at
        // distance 5 no longer qualifies. In the other order it is 5, and the near target at 2
        // replaces the earlier snap.
        SnapRect(moving, probe, second, dx, dy);
        SnapRect(moving, probe, farTarget, dx, dy);
        EXPECT_EQ(moving.Left, 203) << nearFirst;
        EXPECT_EQ(dx, 2) << nearFirst;
    }
}

// ---- integers and strings -------------------------------------------------------------------------

TEST(GraphUtilsIntegers, MinAndClamp) {
    EXPECT_EQ(Min(3, -4), -4);
    EXPECT_EQ(Clamp(5, 0, 10), 5);
    EXPECT_EQ(Clamp(-5, 0, 10), 0);
    EXPECT_EQ(Clamp(15, 0, 10), 10);
    EXPECT_EQ(Clamp(5, 10, 0), 0);  // min(max(V, Lo), Hi): Hi wins
    EXPECT_DOUBLE_EQ(Clamp(0.5, 0.0, 1.0), 0.5);
    EXPECT_DOUBLE_EQ(Clamp(1.5, 0.0, 1.0), 1.0);
}

struct TMulDivCase {
    int64_t A, B, C, Expected;
};
class GraphUtilsMulDiv : public ::testing::TestWithParam<TMulDivCase> {};
TEST_P(GraphUtilsMulDiv, UsesAWideIntermediate) {
    const TMulDivCase c = GetParam();
    EXPECT_EQ(MulDiv64(c.A, c.B, c.C), c.Expected);
}
// Quotients truncate toward zero: -21 / 2 gives -10. The product of 2^62 and 2^40 needs 102 bits
// although the result, 2^52, fits easily. Results beyond the 64-bit range saturate, and a zero
// divisor gives 0.
INSTANTIATE_TEST_SUITE_P(Cases, GraphUtilsMulDiv,
                         ::testing::Values(TMulDivCase{6, 7, 3, 14}, TMulDivCase{-7, 3, 2, -10},
                                           TMulDivCase{7, -3, -2, 10},
                                           TMulDivCase{INT64_MAX, 4, 8, 4611686018427387903},
                                           TMulDivCase{1LL << 62, 1LL << 40, 1LL << 50, 1LL << 52},
                                           TMulDivCase{INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX},
                                           TMulDivCase{INT64_MAX, 3, 1, INT64_MAX},
                                           TMulDivCase{INT64_MIN, 3, 1, INT64_MIN}, TMulDivCase{5, 5, 0, 0}));

TEST(GraphUtilsIntegers, DivModTruncates) {
    struct TCase {
        int32_t Dividend, Divisor, Q, R;
    };
    // The remainder takes the sign of the dividend: -7 / 2 is -3 with -1 left over. Dividing by
    // zero gives quotient 0 and returns the dividend as remainder. INT32_MIN / -1 would be 2^31,
    // which does not fit, so the quotient saturates.
    for (const TCase c : {TCase{7, 2, 3, 1}, TCase{-7, 2, -3, -1}, TCase{7, -2, -3, 1}, TCase{6, 3, 2, 0},
                          TCase{7, 0, 0, 7}, TCase{INT32_MIN, -1, INT32_MAX, 0}}) {
        // -99 is not an expected result in any row, so an output that DivMod fails to write shows
        // up.
        int32_t q = -99, r = -99;
        DivMod(c.Dividend, c.Divisor, q, r);
        EXPECT_EQ(q, c.Q) << c.Dividend << " / " << c.Divisor;
        EXPECT_EQ(r, c.R) << c.Dividend << " / " << c.Divisor;
    }
}

// The smallest and the largest value each appear once in first, second and third place, so a
// comparison that skips an argument fails.
TEST(GraphUtilsIntegers, Min3Max3) {
    EXPECT_DOUBLE_EQ(Min3(3, 1, 2), 1);
    EXPECT_DOUBLE_EQ(Min3(1, 3, 2), 1);
    EXPECT_DOUBLE_EQ(Min3(3, 2, -1), -1);
    EXPECT_DOUBLE_EQ(Max3(3, 1, 2), 3);
    EXPECT_DOUBLE_EQ(Max3(1, 3, 2), 3);
    EXPECT_DOUBLE_EQ(Max3(1, 2, 3.5), 3.5);
}

TEST(GraphUtilsStrings, IndexOfStringSearchesUpToLastIndex) {
    // "alpha" appears twice, so the first lookup also shows that the lowest index wins.
    const std::vector<std::string> list{"alpha", "beta", "alpha", "gamma"};
    EXPECT_EQ(IndexOfString("alpha", list, 3), 0);
    EXPECT_EQ(IndexOfString("gamma", list, 3), 3);
    // The third argument is the last index searched, not a count: with 2 the search ends before
    // "gamma" at 3.
    EXPECT_EQ(IndexOfString("gamma", list, 2), -1);
    EXPECT_EQ(IndexOfString("beta", list, 0), -1);
    EXPECT_EQ(IndexOfString("delta", list, 3), -1);
    EXPECT_EQ(IndexOfString("gamma", list, 100), 3);  // bounded by the list
    EXPECT_EQ(IndexOfString("alpha", list, -1), -1);
    EXPECT_EQ(IndexOfString("Alpha", list, 3), -1);  // exact match
    const std::vector<std::u16string> wide{u"x", u"\u00e9t\u00e9"};
    EXPECT_EQ(IndexOfString(u"\u00e9t\u00e9", wide, 1), 1);
    EXPECT_EQ(IndexOfString(u"y", wide, 1), -1);
}

TEST(GraphUtilsStrings, IncludeTrailingBackslash) {
    struct TCase {
        std::string In, Out;
    };
    // An empty string stays empty, so no path is turned into a root by accident. Only a backslash
    // counts as already present; "a/" still receives one.
    for (const TCase& c :
         {TCase{"", ""}, TCase{"C:", "C:\\"}, TCase{"C:\\", "C:\\"}, TCase{"a\\b", "a\\b\\"}, TCase{"a/", "a/\\"}}) {
        std::string s = c.In;
        IncludeTrailingBackslash(s);
        EXPECT_EQ(s, c.Out) << c.In;
        // Copying char by char into UTF-16 is correct here because the strings are plain ASCII.
        std::u16string w(c.In.begin(), c.In.end());
        IncludeTrailingBackslash(w);
        EXPECT_EQ(w, std::u16string(c.Out.begin(), c.Out.end())) << c.In;
    }
}

}  // namespace
