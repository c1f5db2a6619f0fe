// The bitmap's round shapes and rounded rectangles: the float vector entries of the DSP library
// against their definitions, Disc, Glow, EllipseGlow and RadialFade against per-pixel formulas
// (with the library's entries and with the plain fallbacks, 24 and 32 bits), the shapes whose
// rasterisation is our own against reviewed golden images, the rounded rectangles' structure, and
// bad input that must draw nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "DIBTestUtil.h"
#include "dsp/DSP_IPP.h"
#include "graphics/DIBFiles.h"
#include "graphics/DIBmp.h"
#include "support/DIBImage.h"
#include "support/Golden.h"

namespace {

using namespace graphics;
using dibtest::RawPixel;
using dibtest::SetRawPixel;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

// While alive, every vector entry of the binding is empty, so the shapes take their plain loops.
class THideVectorEntries {
public:
    // The list macro DSP_IPP_ENTRIES_VECTOR applies SAVE to each vector entry, so the pointer is
    // first copied into its Saved_ field and then cleared. The order matters: clearing first would
    // save a null and lose the entry for good.
    THideVectorEntries() {
#define SAVE(name, result, params) Saved_##name = dsp::name, dsp::name = nullptr;
        DSP_IPP_ENTRIES_VECTOR(SAVE)
#undef SAVE
    }
    // The entries are global, so they have to be put back when the object leaves scope. Otherwise
    // each later test would see null entries, and the DSPVector tests would fail in SetUp.
    ~THideVectorEntries() {
#define RESTORE(name, result, params) dsp::name = Saved_##name;
        DSP_IPP_ENTRIES_VECTOR(RESTORE)
#undef RESTORE
    }

private:
// One field per entry, typed by the binding's own T_ alias. Because the fields, the constructor
// and the destructor expand the same list, an entry added to that list is hidden and restored
// without a change here.
#define FIELD(name, result, params) dsp::T_##name Saved_##name = nullptr;
    DSP_IPP_ENTRIES_VECTOR(FIELD)
#undef FIELD
};

// Compares stored pixels exactly, without any tolerance.
bool SameBytes(const TDIB& A, const TDIB& B) {
    // The sizes must agree before the loops start, because B is read at coordinates taken from A.
    if (A.Width != B.Width || A.Height != B.Height || A.BitCount != B.BitCount) return false;
    for (int y = 0; y < A.Height; ++y)
        for (int x = 0; x < A.Width; ++x)
            if (RawPixel(A, x, y) != RawPixel(B, x, y)) return false;
    return true;
}

// Random content makes a blend depend on what lay below, so a wrong opacity or a stray write shows
// up far better than on a flat background. The same seed gives the same picture on both passes of
// BothPaths. The caller owns the result.
std::unique_ptr<TDIB> Canvas(int W, int H, int BitCount, uint32_t Seed) {
    auto d = std::make_unique<TDIB>(W, H, BitCount);
    dibtest::FillRandom(*d, Seed);
    return d;
}

// ---- vector entries

class DSPVector : public ::testing::Test {
protected:
    // A fatal assertion in SetUp keeps the test body from running, so no test of this fixture ever
    // calls through a null entry. #name puts the name of the absent entry into the failure text.
    void SetUp() override {
        ASSERT_TRUE(dibtest::LoadLibraryOnce());
#define PRESENT(name, result, params) ASSERT_NE(dsp::name, nullptr) << #name;
        DSP_IPP_ENTRIES_VECTOR(PRESENT)
#undef PRESENT
    }
    // A fixed seed makes a failing input repeatable. Values lie from Lo up to, but not including,
    // Hi.
    std::vector<float> Random(int N, float Lo, float Hi, uint32_t Seed) {
        std::mt19937 rng(Seed);
        std::uniform_real_distribution<float> u(Lo, Hi);
        std::vector<float> v(static_cast<size_t>(N));
        for (float& x : v) x = u(rng);
        return v;
    }
};

// Lengths 1 to 19 go through every remainder of a four-lane loop several times, for example 19 = 4
// x 4 + 3. Results are compared with EXPECT_EQ because each entry is a single float operation,
// which IEEE arithmetic rounds in just one way.
TEST_F(DSPVector, ElementwiseEntriesMatchTheirDefinitionsAtEveryLength) {
    for (int n = 1; n <= 19; ++n) {
        const std::vector<float> a = Random(n, -50, 50, 1u + n), b = Random(n, -3, 3, 100u + n);
        // The output starts at -1, and d is then reused by the following calls, so each check
        // reads what the latest call wrote.
        std::vector<float> d(static_cast<size_t>(n), -1.0f);
        ASSERT_EQ(dsp::ippsSqr_32f(a.data(), d.data(), n), ippStsNoErr);
        for (int i = 0; i < n; ++i) EXPECT_EQ(d[i], a[i] * a[i]);
        dsp::ippsMulC_32f(a.data(), 0.37f, d.data(), n);
        for (int i = 0; i < n; ++i) EXPECT_EQ(d[i], a[i] * 0.37f);
        dsp::ippsAddC_32f(a.data(), -2.5f, d.data(), n);
        for (int i = 0; i < n; ++i) EXPECT_EQ(d[i], a[i] + -2.5f);
        dsp::ippsSubCRev_32f(a.data(), 7.0f, d.data(), n);
        for (int i = 0; i < n; ++i) EXPECT_EQ(d[i], 7.0f - a[i]);
        dsp::ippsMul_32f(a.data(), b.data(), d.data(), n);
        for (int i = 0; i < n; ++i) EXPECT_EQ(d[i], a[i] * b[i]);
        // The threshold works in place, so it gets a copy and a stays available as the reference
        // for the expected values.
        std::vector<float> t = a;
        dsp::ippsThreshold_GT_32f_I(t.data(), n, 10.0f);
        for (int i = 0; i < n; ++i) EXPECT_EQ(t[i], a[i] > 10.0f ? 10.0f : a[i]);
        std::vector<float> sq(static_cast<size_t>(n));
        // Absolute values keep NaN out of the comparison: the root of a negative number is NaN,
        // and NaN never compares equal, not even to itself. Negative input has its own test.
        for (int i = 0; i < n; ++i) sq[i] = std::fabs(a[i]);
        dsp::ippsSqrt_32f_A11(sq.data(), d.data(), n);
        for (int i = 0; i < n; ++i) EXPECT_EQ(d[i], std::sqrt(sq[i]));
        // Start and step are doubles. With -3.25 and 0.5 every term is a multiple of 0.25 that a
        // float holds exactly (-3.25, -2.75, -2.25, ...), so neither summing nor multiplying may
        // show a rounding difference.
        dsp::ippsVectorSlope_32f(d.data(), n, -3.25, 0.5);
        for (int i = 0; i < n; ++i) EXPECT_EQ(d[i], float(-3.25 + 0.5 * i));
    }
}

TEST_F(DSPVector, ExpIsAccurateAndIndependentOfPosition) {
    // 1003 = 4 x 250 + 3, so the last three values fall into the tail of a four-lane loop.
    const std::vector<float> a = Random(1003, -20, 20, 7);
    std::vector<float> d(a.size());
    dsp::ippsExp_32f_A11(a.data(), d.data(), int(a.size()));
    for (size_t i = 0; i < a.size(); ++i) {
        const double e = std::exp(double(a[i]));
        // The tolerance is relative, since results run from about 2e-9 to 5e8. 3e-7 is roughly two
        // and a half float epsilons.
        EXPECT_NEAR(d[i], e, e * 3e-7) << a[i];
        float one;
        dsp::ippsExp_32f_A11(&a[i], &one, 1);  // the scalar tail computes the same as the lanes
        EXPECT_EQ(one, d[i]);
    }
    // These are the limits of the range. e^100 is about 2.7e43, above the largest float (3.4e38),
    // so it must become infinity; e^-200 lies far below the smallest denormal and must become 0.
    // NaN has to pass through.
    const float special[8] = {0.0f, 1.0f, -Inf, Inf, 100.0f, -200.0f, NaN, std::log(6.0f)};
    float out[8];
    dsp::ippsExp_32f_A11(special, out, 8);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_NEAR(out[1], 2.7182817f, 3e-7f);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_EQ(out[3], Inf);
    EXPECT_EQ(out[4], Inf);
    EXPECT_EQ(out[5], 0.0f);
    EXPECT_TRUE(std::isnan(out[6]));
    // The tolerance is wider here because log(6) was already rounded to a float before it went in,
    // and that error is scaled by the result.
    EXPECT_NEAR(out[7], 6.0f, 6e-6f);
}

// Checks the values for which a vector instruction and a scalar comparison could easily disagree.
// For the threshold only values greater than the level change: NaN fails that comparison and
// stays, as do -Inf and the value equal to the level.
TEST_F(DSPVector, SqrtOfNegativeIsNaNAndThresholdKeepsNaN) {
    const float a[5] = {-1.0f, 4.0f, NaN, 0.0f, 9.0f};
    float d[5];
    dsp::ippsSqrt_32f_A11(a, d, 5);
    EXPECT_TRUE(std::isnan(d[0]));
    EXPECT_EQ(d[1], 2.0f);
    float t[5] = {NaN, 5.0f, Inf, -Inf, 1.0f};
    dsp::ippsThreshold_GT_32f_I(t, 5, 1.0f);
    EXPECT_TRUE(std::isnan(t[0]));
    EXPECT_EQ(t[1], 1.0f);
    EXPECT_EQ(t[2], 1.0f);
    EXPECT_EQ(t[3], -Inf);
    EXPECT_EQ(t[4], 1.0f);
}

// Out is In x 2^-Scale, rounded by Mode and limited to the int32 range. A positive scale therefore
// divides: 10 at scale 2 is 2.5, which rounds to 2. A negative one multiplies: 3 at scale -3 is
// 24.
struct TConvertCase {
    float In;
    IppRoundMode Mode;
    int Scale;
    int32_t Out;
};
TEST_F(DSPVector, ConvertRoundsByModeSaturatesAndZeroesNaN) {
    // ippRndNear sends ties to the even neighbour (0.5 to 0, 1.5 and 2.5 to 2), ippRndFinancial
    // sends them away from zero (2.5 to 3), and ippRndZero truncates. 2147483648 is one more than
    // int32 holds and must saturate, while -2147483648 just fits. 1e9 at scale -8 overflows only
    // after scaling, so the limit has to apply to the scaled value.
    const TConvertCase cases[] = {
        {0.5f, ippRndNear, 0, 0},
        {1.5f, ippRndNear, 0, 2},
        {2.5f, ippRndNear, 0, 2},
        {-2.5f, ippRndNear, 0, -2},
        {-0.5f, ippRndNear, 0, 0},
        {255.49998f, ippRndNear, 0, 255},
        {2.5f, ippRndFinancial, 0, 3},
        {-2.5f, ippRndFinancial, 0, -3},
        {2.9f, ippRndZero, 0, 2},
        {-2.9f, ippRndZero, 0, -2},
        {3e9f, ippRndNear, 0, 2147483647},
        {-3e9f, ippRndNear, 0, INT32_MIN},
        {Inf, ippRndNear, 0, 2147483647},
        {-Inf, ippRndNear, 0, INT32_MIN},
        {NaN, ippRndNear, 0, 0},
        {2147483648.0f, ippRndNear, 0, 2147483647},
        {-2147483648.0f, ippRndNear, 0, INT32_MIN},
        {10.0f, ippRndNear, 2, 2},
        {6.0f, ippRndNear, 2, 2},
        {3.0f, ippRndNear, -3, 24},
        {1e9f, ippRndNear, -8, 2147483647},
    };
    // Every case at every lane position: four-lane body and tail must agree.
    for (const TConvertCase& c : cases)
        for (int pos = 0; pos < 6; ++pos) {
            // The other five inputs are zero, so only the position under test carries the case.
            // The output is prefilled with 77, which no case expects, so a slot that was never
            // written fails.
            std::vector<float> in(6, 0.0f);
            in[size_t(pos)] = c.In;
            std::vector<int32_t> out(6, 77);
            ASSERT_EQ(dsp::ippsConvert_32f32s_Sfs(in.data(), out.data(), 6, c.Mode, c.Scale), ippStsNoErr);
            EXPECT_EQ(out[size_t(pos)], c.Out) << c.In << " mode " << c.Mode << " scale " << c.Scale;
        }
}

// Null pointers and lengths of zero or less must come back as a status code. The last check makes
// sure that the refused calls with v as their destination left its first element alone.
TEST_F(DSPVector, BadArgumentsAreRefused) {
    float v[4] = {1, 2, 3, 4};
    int32_t o[4];
    EXPECT_EQ(dsp::ippsSqr_32f(nullptr, v, 4), ippStsNullPtrErr);
    EXPECT_EQ(dsp::ippsSqr_32f(v, nullptr, 4), ippStsNullPtrErr);
    EXPECT_EQ(dsp::ippsExp_32f_A11(v, v, 0), ippStsSizeErr);
    EXPECT_EQ(dsp::ippsMul_32f(v, nullptr, v, 4), ippStsNullPtrErr);
    EXPECT_EQ(dsp::ippsVectorSlope_32f(v, -1, 0, 1), ippStsSizeErr);
    EXPECT_EQ(dsp::ippsThreshold_GT_32f_I(nullptr, 4, 1), ippStsNullPtrErr);
    EXPECT_EQ(dsp::ippsConvert_32f32s_Sfs(v, o, 0, ippRndNear, 0), ippStsSizeErr);
    EXPECT_EQ(v[0], 1.0f);
}

// ---- shapes against per-pixel formulas

// Opacity (0..256 before rounding, 0 or less: untouched) of the pixel at drawing coordinates.
using TOpacity = std::function<double(double X, double Y)>;

// Draws the expected picture on a copy of Before with BlendPixel (SetPixel at 256 and more when
// SetFull) and compares. Where the exact opacity lies within Tol of a rounding boundary, float
// row arithmetic may round the other way: there each byte may differ by one.
void ExpectShape(const TDIB& Got, const TDIB& Before, uint32_t Color, const TOpacity& Opacity, double Tol,
                 bool SetFull = false) {
    // The reference is drawn on a copy so that Before stays intact for the caller. Blend mode and
    // channel index come from Got, because the test sets them there and BlendPixel's result
    // depends on both.
    TDIB ref(Before, true);
    ref.SetBlendMode(Got.BlendMode);
    ref.SetChannelIndex(Got.ChannelIndex);
    // One flag per pixel in bitmap coordinates, row by row. The drawing loop below runs in drawing
    // coordinates and must add the origin before indexing.
    std::vector<bool> loose(size_t(ref.Width * ref.Height), false);
    // The clip is in drawing coordinates, so the bitmap's own rectangle is shifted by minus the
    // origin before the two are intersected. That keeps every x and y below on a real pixel, and
    // so every index into loose in range.
    TRect clip = Got.ClipRect;
    IntersectRectInPlace(clip, {-Got.OriginX, -Got.OriginY, Got.Width - Got.OriginX, Got.Height - Got.OriginY});
    ref.MoveOrigin(Got.OriginX, Got.OriginY);
    for (int y = clip.Top; y < clip.Bottom; ++y)
        for (int x = clip.Left; x < clip.Right; ++x) {
            const double v = Opacity(x, y);
            // Written as a negated comparison so that NaN is skipped as well. Values just below
            // zero go on, because float arithmetic may still lift them to a drawable opacity and
            // they need the loose mark.
            if (!(v > -Tol)) continue;
            // The rounding boundaries lie at n + 0.5. With Tol 1e-3 an opacity of 127.4995 is
            // marked: the exact value rounds to 127, while a float computation may land on 128.
            // Values near zero are marked as well.
            const double f = v - std::floor(v);
            if (std::fabs(f - 0.5) < Tol || v < Tol)
                loose[size_t((y + Got.OriginY) * ref.Width + x + Got.OriginX)] = true;
            const int a = Round(v);
            if (a <= 0) continue;
            // At an opacity of 256 or more RadialFade stores the colour instead of blending it,
            // and the two can differ by one step. Without SetFull the opacity is capped at 256 and
            // always blended.
            if (SetFull && a >= 256) ref.SetPixel(x, y, Color);
            else ref.BlendPixel(x, y, Color, std::min(a, 256));
        }
    // Reporting stops after five wrong pixels, so a shape that is wrong everywhere doesn't flood
    // the log.
    int bad = 0;
    for (int y = 0; y < ref.Height && bad < 5; ++y)
        for (int x = 0; x < ref.Width && bad < 5; ++x) {
            const uint32_t g = RawPixel(Got, x, y), e = RawPixel(ref, x, y);
            if (g == e) continue;
            bool ok = loose[size_t(y * ref.Width + x)];
            // The tolerance applies to each byte on its own. Comparing whole pixel values would
            // let a carry from one channel into the next look like a large or a tiny difference.
            for (int k = 0; ok && k < 4; ++k) ok = std::abs(int((g >> (8 * k)) & 255) - int((e >> (8 * k)) & 255)) <= 1;
            if (!ok) {
                ++bad;
                // The opacity is computed again for the message, with the origin subtracted, since
                // this loop runs in bitmap coordinates.
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << g << ", expected " << e
                              << std::dec << ", opacity " << Opacity(x - Got.OriginX, y - Got.OriginY);
            }
        }
}

// The rim term (R^2 - d^2) / 2R approximates the distance R - d near the edge without a square
// root. For R = 9 and d = 8 it gives 17 / 18 = 0.94; it reaches 0 at d = R and is capped at 1
// further in.
double DiscOpacity(double X, double Y, double CX, double CY, double C, double R, double Opacity) {
    const double d2 = (X - CX) * (X - CX) + (Y - CY) * (Y - CY);
    double cov = std::min(1.0, (R * R - d2) * 0.5 / R);
    if (cov <= 0) return 0;
    if (C > 0) {
        // The inner edge uses the same formula with radius C - 1. The floor of 1 / 1024 keeps the
        // division defined for C up to 1. With C = 4.6 the hole ends at d = 3.6, and full cover
        // begins near d = 4.49, where d^2 = 12.96 + 7.2.
        const double c1 = std::max(C - 1, 1.0 / 1024);
        const double in = std::min(1.0, (d2 - c1 * c1) * 0.5 / c1);
        if (in <= 0) return 0;
        // The factors are multiplied, not the smaller one taken, so in a thin ring a pixel partly
        // covered at both edges is dimmed twice.
        cov *= in;
    }
    return cov * Opacity * 256;
}

// Outside the box of the shape nothing may change, even where the formula is positive.
bool InBox(double X, double Y, double CX, double CY, double RX, double RY) {
    // The bounds are half-open. For CX = 10.3 and RX = 8.2 the left bound is Round(1.6) + 1 = 3
    // and the right one Round(19.0) = 19, so columns 3 to 18 belong to the box.
    return X >= Round(CX - (RX + 0.5)) + 1 && X < Round(CX + RX + 0.5) && Y >= Round(CY - (RY + 0.5)) + 1 &&
           Y < Round(CY + RY + 0.5);
}

double GlowOpacity(double X, double Y, double CX, double CY, double C, double R, double Ratio, double I, double F) {
    if (!InBox(X, Y, CX, CY, R, R * Ratio)) return 0;
    // Dividing dy by Ratio turns the ellipse back into a circle, so one distance serves both Glow
    // (Ratio 1) and EllipseGlow.
    const double dx = X - CX, dy = (Y - CY) / Ratio, d = std::sqrt(dx * dx + dy * dy);
    // With t = (R - d) / (R - C), the outer factor (e^(k t) - 1) / F is 0 at the rim and exactly 1
    // at d = C, since e^k = F + 1. For F = 2 and t = 0.5 it is (1.732 - 1) / 2 = 0.37. F must not
    // be 0 here, and R must differ from C.
    const double k = std::log(F + 1);
    // The inner factor is a linear ramp one pixel wide, from d = C - 1 to d = C. With C = 0 it is
    // 1 everywhere.
    const double outer = std::min(1.0, (std::exp(k * (R - d) / (R - C)) - 1) / F), inner = std::min(1.0, d + 1 - C);
    if (outer <= 0 || inner <= 0) return 0;
    return 256 * I * outer * inner;
}

// One set of values serves all four shapes: Opacity is also passed as the glow's intensity, and
// EllipseGlow ignores C because it has no inner radius.
struct TRoundCase {
    float CX, CY, C, R, Opacity;
    int BitCount;
    uint8_t Mode;
};

class DIBRoundShapes : public ::testing::TestWithParam<TRoundCase> {
protected:
    void SetUp() override { ASSERT_TRUE(dibtest::LoadLibraryOnce()); }
    // Runs Draw twice, with the library's vector entries and with the fallbacks.
    template <class F>
    void BothPaths(F&& Check) {
        Check();
        // Declared between the two calls so that only the second one runs without entries. Its
        // destructor restores them when this function returns.
        THideVectorEntries hide;
        Check();
    }
};

TEST_P(DIBRoundShapes, DiscFollowsCoverageRule) {
    const TRoundCase c = GetParam();
    BothPaths([&] {
        auto before = Canvas(40, 36, c.BitCount, 11);
        TDIB d(*before, true);
        d.SetBlendMode(c.Mode);
        // The channel index only matters for the bmSingleChannel case; ExpectShape copies it to
        // the reference.
        d.SetChannelIndex(1);
        const uint32_t color = 0xC0306090;
        d.Disc(c.CX, c.CY, c.C, c.R, color, c.Opacity);
        ExpectShape(
            d, *before, color,
            [&](double x, double y) {
                return InBox(x, y, c.CX, c.CY, c.R, c.R) ? DiscOpacity(x, y, c.CX, c.CY, c.C, c.R, c.Opacity) : 0;
            },
            1e-3);
    });
}

// The tolerance is ten times that of Disc, because the opacity passes through a square root and an
// exponential before it is scaled by 256, and each step adds float error.
TEST_P(DIBRoundShapes, GlowFollowsExponentialRule) {
    const TRoundCase c = GetParam();
    BothPaths([&] {
        auto before = Canvas(40, 36, c.BitCount, 12);
        TDIB d(*before, true);
        d.SetBlendMode(c.Mode);
        const uint32_t color = 0xFF52634B;
        const float intensity = c.Opacity, falloff = 5.0f;
        d.Glow(c.CX, c.CY, c.C, c.R, color, intensity, falloff);
        ExpectShape(
            d, *before, color,
            [&](double x, double y) { return GlowOpacity(x, y, c.CX, c.CY, c.C, c.R, 1.0, intensity, falloff); }, 1e-2);
    });
}

TEST_P(DIBRoundShapes, EllipseGlowScalesVerticalDistances) {
    const TRoundCase c = GetParam();
    BothPaths([&] {
        auto before = Canvas(40, 36, c.BitCount, 13);
        // The copy is drawn on, while before stays as the starting point from which ExpectShape
        // builds the reference.
        TDIB d(*before, true);
        d.SetBlendMode(c.Mode);
        const uint32_t color = 0x80FFFFFF;
        d.EllipseGlow(c.CX, c.CY, c.R, 0.6f, color, c.Opacity, 2.0f);
        // C is passed as 0 because the shape has no hole. Ratio is the literal 0.6f in both
        // places: a double 0.6 would describe a slightly different ellipse.
        ExpectShape(
            d, *before, color,
            [&](double x, double y) { return GlowOpacity(x, y, c.CX, c.CY, 0, c.R, 0.6f, c.Opacity, 2.0); }, 1e-2);
    });
}

TEST_P(DIBRoundShapes, RadialFadeSetsFullPixelsAndBlendsTheFade) {
    const TRoundCase c = GetParam();
    for (bool squared : {false, true})
        BothPaths([&] {
            auto before = Canvas(40, 36, c.BitCount, 14);
            TDIB d(*before, true);
            d.SetBlendMode(c.Mode);
            d.SetChannelIndex(2);
            const uint32_t color = 0xFF20E040;
            // The same picture is checked with the fade taken linearly and squared, each time with
            // and without the vector entries.
            d.RadialFade(c.CX, c.CY, c.C, c.R, color, c.Opacity, squared);
            ExpectShape(
                d, *before, color,
                [&](double x, double y) {
                    if (!InBox(x, y, c.CX, c.CY, c.R, c.R)) return 0.0;
                    const double dd = std::hypot(x - c.CX, y - c.CY);
                    // The rim is antialiased by the same term as the disc's, and it multiplies the
                    // fade rather than replacing it.
                    const double rim = std::min(1.0, (double(c.R) * c.R - dd * dd) * 0.5 / c.R);
                    // The fade is 1 up to C and falls linearly to 0 at R. For C = 4.6, R = 8.2 and
                    // d = 6.4 it is 0.5, or 0.25 when squared. If the radii coincide the quotient
                    // is undefined, so the shape counts as solid.
                    double f = c.R - c.C > 1e-6 ? std::clamp((c.R - dd) / (c.R - c.C), 0.0, 1.0) : 1.0;
                    if (squared) f *= f;
                    return rim <= 0 ? 0.0 : 256.0 * c.Opacity * f * rim;
                },
                1e-3, true);
        });
}

// Each row runs through all four tests above. C has to stay below R in every row, since the glow's
// reference divides by R - C.
INSTANTIATE_TEST_SUITE_P(Cases, DIBRoundShapes,
                         ::testing::Values(TRoundCase{20, 18, 0, 9, 1, 32, bmBlend},
                                           TRoundCase{20, 18, 0, 9, 1, 24, bmBlend},
                                           TRoundCase{19.5f, 17.5f, 0, 6.3f, 0.7f, 32, bmBlend},
                                           TRoundCase{10.3f, 12.8f, 4.6f, 8.2f, 1, 24, bmBlend},
                                           TRoundCase{20, 18, 12, 14, 0.9f, 32, bmBlend},  // thin ring
                                           TRoundCase{3, 2, 0, 12, 1, 32, bmBlend},        // cut by the bitmap's edge
                                           TRoundCase{20, 18, 0, 0.6f, 1, 24, bmBlend},    // smaller than a pixel
                                           TRoundCase{20, 18, 2.5f, 11, 0.5f, 32, bmAdd},
                                           TRoundCase{20, 18, 0, 10, 1, 24, bmSubtract},
                                           TRoundCase{21, 15, 3, 10, 1, 32, bmSingleChannel}));

// ---- exact values the rules fix

TEST(DIBDisc, EdgeValuesOfASmallDisc) {
    // White on black, radius 3 around (10, 10): opacity = min(1, (9 - d^2) / 6) x 256 and the
    // mode-0 blend from 0 to 255 gives floor(opacity x 255 / 256).
    struct TCell {
        int DX, DY, Byte;
    };
    // For (2, 0) the rule gives 5 / 6 x 256 = 213.3, rounded to 213, and 213 x 255 / 256 = 212.
    // For (2, 2) it gives 1 / 6 x 256 = 42.7, rounded to 43, and byte 42. (3, 0) lies exactly on
    // the rim and gets nothing.
    const TCell cells[] = {{0, 0, 255}, {2, 0, 212}, {0, -2, 212}, {1, 2, 170}, {2, 2, 42}, {3, 0, 0}, {-3, 1, 0}};
    for (int bits : {24, 32}) {
        TDIB d(21, 21, bits);
        d.FillRect({0, 0, 21, 21}, 0, 256);
        d.Disc(10, 10, 0, 3, 0xFFFFFFFF, 1);
        for (const TCell& c : cells)
            EXPECT_EQ(RawPixel(d, 10 + c.DX, 10 + c.DY) & 0xFF, uint32_t(c.Byte))
                << c.DX << ", " << c.DY << " " << bits;
        // Checks the whole pixel: at 32 bits the fourth byte is written along with the colour, at
        // 24 bits RawPixel returns only three bytes.
        EXPECT_EQ(RawPixel(d, 10, 10), bits == 32 ? 0xFFFFFFFFu : 0xFFFFFFu);
    }
}

TEST(DIBDisc, RingLeavesItsHole) {
    TDIB d(21, 21, 32);
    d.FillRect({0, 0, 21, 21}, 0, 256);
    // At d = 2 the inner term is (4 - 1) / 2 = 1.5 and the outer one (16 - 4) / 8 = 1.5. Both are
    // capped at 1, which makes that the one fully covered distance among the pixels checked.
    d.Disc(10, 10, 2, 4, 0xFFFFFFFF, 1);  // C' = 1
    EXPECT_EQ(RawPixel(d, 10, 10), 0u);
    EXPECT_EQ(RawPixel(d, 11, 10), 0u);           // d = C': no inner coverage
    EXPECT_EQ(RawPixel(d, 12, 10), 0xFFFFFFFFu);  // both factors reach 1
    EXPECT_EQ(RawPixel(d, 13, 10) & 0xFF, 223u);  // (16 - 9) / 8 = 0.875: opacity 224
}

TEST(DIBGlow, FullAtTheCentreAndAbout29PercentHalfWayOut) {
    // Falloff 5, intensity 1: (e^(ln 6 / 2) - 1) / 5 = 0.2899, opacity 74 at half the radius.
    for (int bits : {24, 32}) {
        // An odd size puts (100, 100) in the exact middle, and column 200 is then exactly R away
        // from it.
        TDIB d(201, 201, bits);
        d.FillRect({0, 0, 201, 201}, 0, 256);
        d.Glow(100, 100, 0, 100, 0xFFFFFFFF, 1, 5);
        EXPECT_EQ(RawPixel(d, 100, 100) & 0xFF, 255u);
        EXPECT_EQ(RawPixel(d, 150, 100) & 0xFF, 73u);  // MoveToward(0, 255, 74)
        EXPECT_EQ(RawPixel(d, 100, 50) & 0xFF, 73u);
        EXPECT_EQ(RawPixel(d, 200, 100), 0u);         // vanishes at R
        EXPECT_EQ(RawPixel(d, 100, 199) & 0xFF, 0u);  // 1 pixel in: 256 x 0.0036 = 0.9 rounds to 1 -> byte 0
    }
}

TEST(DIBGlow, OpacityTwoSeenThroughAddMode) {
    // In add mode a byte gains colour x opacity / 256, so a colour byte of 255 shows the opacity
    // (minus the truncation): at half the radius 255 x 74 / 256 = 73.
    TDIB d(101, 101, 32);
    d.FillRect({0, 0, 101, 101}, 0, 256);
    // The mode is changed only after the black fill, so the background is laid down in the default
    // mode.
    d.SetBlendMode(bmAdd);
    d.Glow(50, 50, 0, 50, 0xFFFFFFFF, 1, 5);
    EXPECT_EQ(RawPixel(d, 75, 50) & 0xFF, 73u);
    EXPECT_EQ(RawPixel(d, 50, 50) & 0xFF, 255u);
}

// As the falloff goes to 0, (e^(t ln(1 + F)) - 1) / F tends to t, but at F = 0 the formula itself
// is 0 / 0. 1e-9 is just as degenerate in float arithmetic, because 1 + 1e-9f rounds to 1 and its
// logarithm to 0.
TEST(DIBGlow, ZeroFalloffIsTheLinearLimit) {
    TDIB a(61, 61, 32), b(61, 61, 32);
    a.FillRect({0, 0, 61, 61}, 0, 256);
    b.FillRect({0, 0, 61, 61}, 0, 256);
    a.Glow(30, 30, 0, 30, 0xFFFFFFFF, 1, 0);
    b.Glow(30, 30, 0, 30, 0xFFFFFFFF, 1, 1e-9f);
    EXPECT_TRUE(SameBytes(a, b));
    // Column 45 is 15 of 30 pixels out, and 128 x 255 / 256 = 127.5 is cut to 127.
    EXPECT_EQ(RawPixel(a, 45, 30) & 0xFF, 127u);  // t = 0.5: opacity 128
}

TEST(DIBRadialFade, FullPixelsAreSetNotBlended) {
    // Single-channel mode: a blend at 256 toward a larger byte stops one short, a set stores it.
    TDIB d(31, 31, 32);
    d.FillRect({0, 0, 31, 31}, 0x0A0A0A0A, 256);
    d.SetBlendMode(bmSingleChannel);
    d.SetChannelIndex(0);
    // The pixels at distance 0 and 4 lie within C = 5, so fade and rim are both 1 and the byte
    // must be 0x14 exactly; a blend would leave 0x13. At distance 12 the rim term is 0. The other
    // three bytes must keep 0x0A.
    d.RadialFade(15, 15, 5, 12, 0x14, 1, false);
    EXPECT_EQ(RawPixel(d, 15, 15), 0x0A0A0A14u);
    EXPECT_EQ(RawPixel(d, 19, 15), 0x0A0A0A14u);
    EXPECT_EQ(RawPixel(d, 15, 27), 0x0A0A0A0Au);
}

// ---- clip, origin and bad input

TEST(DIBShapesClip, DrawingStaysInsideTheClipAndFollowsTheOrigin) {
    auto before = Canvas(40, 40, 32, 21);
    TDIB d(*before, true);
    d.MoveOrigin(5, 3);
    // The clip is given after the origin moved and counts in drawing coordinates: columns 2 to 19
    // and rows 4 to 17 become bitmap columns 7 to 24 and rows 7 to 20.
    d.SetClipRect({2, 4, 20, 18});
    d.Disc(12, 12, 0, 10, 0xFF00FF00, 1);
    d.Glow(12, 12, 0, 10, 0xFF0000FF, 1, 5);
    d.WideLine(0, 0, 30, 30, 3, 0xFFFFFFFF, 0);
    d.AngularRing(12, 12, 4, 10, 0xFFFF0000, 1, 1, 6, 0);
    d.RadialFade(12, 12, 2, 10, 0xFF808080, 1, true);
    bool changedInside = false;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool inside = x >= 7 && x < 25 && y >= 7 && y < 21;
            if (!inside) EXPECT_EQ(RawPixel(d, x, y), RawPixel(*before, x, y)) << x << ", " << y;
            else changedInside |= RawPixel(d, x, y) != RawPixel(*before, x, y);
        }
    // Without this check the test would also pass if none of the shapes drew anything.
    EXPECT_TRUE(changedInside);
}

// Name appears in the failure message, because the calls can't be told apart by the line that
// reports them.
struct TBadCase {
    const char* Name;
    std::function<void(TDIB&)> Draw;
};
TEST(DIBShapesBadInput, NothingIsDrawn) {
    // The disc near the int limit reaches 2.1e9 + 1e8 = 2.2e9, beyond int32, so its box can't
    // simply be cast. The line that is shortened away is 10 long and loses 255 / 64 x 2 = 7.97 at
    // each end, so its ends would pass each other.
    const TBadCase cases[] = {
        {"disc r 0", [](TDIB& d) { d.Disc(10, 10, 0, 0, ~0u, 1); }},
        {"disc r -3", [](TDIB& d) { d.Disc(10, 10, 0, -3, ~0u, 1); }},
        {"disc r NaN", [](TDIB& d) { d.Disc(10, 10, 0, NaN, ~0u, 1); }},
        {"disc opacity 0", [](TDIB& d) { d.Disc(10, 10, 0, 5, ~0u, 0); }},
        {"disc opacity -1", [](TDIB& d) { d.Disc(10, 10, 0, 5, ~0u, -1); }},
        {"disc opacity NaN", [](TDIB& d) { d.Disc(10, 10, 0, 5, ~0u, NaN); }},
        {"disc cx NaN", [](TDIB& d) { d.Disc(NaN, 10, 0, 5, ~0u, 1); }},
        {"disc cy inf", [](TDIB& d) { d.Disc(10, Inf, 0, 5, ~0u, 1); }},
        {"disc far away", [](TDIB& d) { d.Disc(1e30f, -1e30f, 0, 5, ~0u, 1); }},
        {"disc near int limit", [](TDIB& d) { d.Disc(2.1e9f, 2.1e9f, 0, 1e8f, ~0u, 1); }},
        {"ring inside out", [](TDIB& d) { d.Disc(10, 10, 9, 5, ~0u, 1); }},
        {"glow r = c", [](TDIB& d) { d.Glow(10, 10, 5, 5, ~0u, 1, 5); }},
        {"glow intensity 0", [](TDIB& d) { d.Glow(10, 10, 0, 5, ~0u, 0, 5); }},
        {"glow falloff -1", [](TDIB& d) { d.Glow(10, 10, 0, 5, ~0u, 1, -1); }},
        {"glow falloff NaN", [](TDIB& d) { d.Glow(10, 10, 0, 5, ~0u, 1, NaN); }},
        {"glow cx -inf", [](TDIB& d) { d.Glow(-Inf, 10, 0, 5, ~0u, 1, 5); }},
        {"ellipse ratio 0", [](TDIB& d) { d.EllipseGlow(10, 10, 5, 0, ~0u, 1, 5); }},
        {"ellipse ratio NaN", [](TDIB& d) { d.EllipseGlow(10, 10, 5, NaN, ~0u, 1, 5); }},
        {"ellipse r -1", [](TDIB& d) { d.EllipseGlow(10, 10, -1, 1, ~0u, 1, 5); }},
        {"fade r 0", [](TDIB& d) { d.RadialFade(10, 10, 0, 0, ~0u, 1, false); }},
        {"fade opacity 0", [](TDIB& d) { d.RadialFade(10, 10, 0, 5, ~0u, 0, true); }},
        {"angular r NaN", [](TDIB& d) { d.AngularRing(10, 10, 0, NaN, ~0u, 1, 0, 5, 0); }},
        {"angular start NaN", [](TDIB& d) { d.AngularRing(10, 10, 0, 5, ~0u, 1, 0, 5, NaN); }},
        {"angular opacity -1", [](TDIB& d) { d.AngularRing(10, 10, 0, 5, ~0u, -1, 0, 5, 0); }},
        {"line width 0", [](TDIB& d) { d.WideLine(1, 1, 15, 15, 0, ~0u, 0); }},
        {"line width NaN", [](TDIB& d) { d.WideLine(1, 1, 15, 15, NaN, ~0u, 0); }},
        {"line end NaN", [](TDIB& d) { d.WideLine(1, 1, NaN, 15, 2, ~0u, 0); }},
        {"line point", [](TDIB& d) { d.WideLine(5, 5, 5, 5, 2, ~0u, 0); }},
        {"line shortened away", [](TDIB& d) { d.WideLine(2, 5, 12, 5, 2, ~0u, 0xFF00FF00); }},
        {"line far away", [](TDIB& d) { d.WideLine(1e30f, 1e30f, 2e30f, 1e30f, 2, ~0u, 0); }},
        {"roundfill alpha 0",
         [](TDIB& d) {
             d.RoundFillRect({2, 2, 15, 15}, 3, ~0u, 0, true, true, true, true);
         }},
        {"roundfill empty",
         [](TDIB& d) {
             // Right lies left of Left, so the rectangle is inverted rather than just zero wide.
             d.RoundFillRect({15, 2, 2, 15}, 3, ~0u, 256, true, true, true, true);
         }},
        {"roundframe width 0",
         [](TDIB& d) {
             d.RoundFrameRect({2, 2, 15, 15}, 3, 0, ~0u, 256, true, true, true, true);
         }},
        {"roundframe alpha -5",
         [](TDIB& d) {
             d.RoundFrameRect({2, 2, 15, 15}, 3, 1, ~0u, -5, true, true, true, true);
         }},
        {"bevel empty",
         [](TDIB& d) {
             // Top and Bottom are both 9: the rectangle has a width but no rows.
             d.BevelFrame({2, 9, 15, 9}, 3, 2, ~0u, 0, 256);
         }},
        {"bevel alpha 0",
         [](TDIB& d) {
             d.BevelFrame({2, 2, 15, 15}, 3, 2, ~0u, 0, 0);
         }},
        {"gradient rect alpha 0",
         [](TDIB& d) {
             d.RoundGradientRect({2, 2, 15, 15}, 3, ~0u, 0, 0, true, true, true, true);
         }},
        {"huge rect alpha 0",
         [](TDIB& d) {
             // Right - Left would be 2^32 - 1 here, which doesn't fit in an int, so this call must
             // end on its alpha before the size can do harm.
             d.RoundFillRect({INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, INT32_MAX, ~0u, 0, true, true, true, true);
         }},
    };
    for (int bits : {24, 32})
        for (const TBadCase& c : cases) {
            // Each case gets a fresh canvas, so a case that wrongly draws can't spoil the ones
            // after it.
            auto before = Canvas(20, 20, bits, 31);
            TDIB d(*before, true);
            c.Draw(d);
            EXPECT_TRUE(SameBytes(d, *before)) << c.Name << " at " << bits << " bits";
        }
}

// Most of these calls only have to return. The squares of 1e30 and 1e20 overflow a float to
// infinity, and 3e38 is close to the largest float.
TEST(DIBShapesBadInput, HugeShapesFillTheClipWithoutTrouble) {
    for (int bits : {24, 32}) {
        TDIB d(16, 12, bits);
        d.FillRect({0, 0, 16, 12}, 0, 256);
        d.Disc(8, 6, 0, 1e30f, 0xFFFFFFFF, 1);
        d.Glow(8, 6, 0, 1e20f, 0xFFFFFFFF, 1, 5);
        d.RadialFade(8, 6, 0, 3e38f, 0xFFFFFFFF, 1, false);
        d.AngularRing(8, 6, 0, 1e9f, 0xFFFFFFFF, 1, 1, INT32_MAX, 0);
        d.WideLine(-1e30f, 6, 1e30f, 6, 4, 0xFFFFFFFF, 0);
        d.RoundFillRect({INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, INT32_MAX, 0xFF102030, 256, true, true, true,
                        true);
        // The bitmap lies deep inside this frame, far from its edges and corners, so the frame
        // must not touch it. The colour checked next therefore comes from the RoundFillRect before
        // it.
        d.RoundFrameRect({-5000000, -5000000, 5000000, 5000000}, 4000000, 3, 0xFF102030, 256, true, false, true, false);
        EXPECT_EQ(RawPixel(d, 8, 6) & 0xFFFFFF, 0x102030u);
        // A default-constructed bitmap has no pixels, so these calls have to stop before they
        // reach any row.
        TDIB empty;
        empty.Disc(1, 1, 0, 5, ~0u, 1);  // no pixels at all
        empty.WideLine(0, 0, 5, 5, 2, ~0u, 0);
        empty.RoundFillRect({0, 0, 5, 5}, 2, ~0u, 256, true, true, true, true);
    }
}

// ---- WideLine

TEST(DIBWideLine, HorizontalLineCoverage) {
    // Width 2 from (2, 5) to (12, 5): rows 4 and 6 half covered, the end columns half covered.
    struct TCell {
        int X, Y, Alpha;
    };
    // The opacity is the product of the cover across the line and along it. The cell (2, 4) is
    // half covered in both directions: 0.5 x 0.5 x 256 = 64.
    const TCell cells[] = {{2, 5, 128}, {3, 5, 256}, {11, 5, 256}, {12, 5, 128}, {13, 5, 0},
                           {7, 4, 128}, {7, 6, 128}, {2, 4, 64},   {7, 3, 0},    {1, 5, 0}};
    TDIB d(16, 10, 32);
    d.FillRect({0, 0, 16, 10}, 0, 256);
    d.SetBlendMode(bmAdd);  // add mode shows opacity x 255 / 256 directly
    d.WideLine(2, 5, 12, 5, 2, 0xFFFFFFFF, 0);
    for (const TCell& c : cells)
        EXPECT_EQ(RawPixel(d, c.X, c.Y) & 0xFF, uint32_t(255 * c.Alpha / 256)) << c.X << ", " << c.Y;
}

TEST(DIBWideLine, ShorteningMovesTheEndsByWidthSixtyFourths) {
    TDIB a(20, 10, 32), b(20, 10, 32);
    a.FillRect({0, 0, 20, 10}, 0, 256);
    b.FillRect({0, 0, 20, 10}, 0, 256);
    // Bits 8 to 15 shorten the start and bits 24 to 31 the end, in units of width / 64. With width
    // 2 the value 64 gives 2 pixels and 32 gives 1, so the line runs from 4 to 15.
    a.WideLine(2, 5, 16, 5, 2, 0xFFFFFFFF, (64 << 8) | (32 << 24));  // start +2, end -1
    b.WideLine(4, 5, 15, 5, 2, 0xFFFFFFFF, 0);
    EXPECT_TRUE(SameBytes(a, b));
}

TEST(DIBWideLine, DirectionDoesNotMatter) {
    // A general slope, an exact diagonal, a vertical on a half-pixel column and a nearly
    // horizontal line.
    const float lines[][4] = {{3.2f, 4.7f, 27.9f, 19.1f}, {5, 25, 25, 5}, {15.5f, 2, 15.5f, 28}, {2, 10.25f, 28, 12}};
    for (const auto& l : lines)
        for (int caps : {0, 0x00010001}) {
            TDIB a(32, 32, 32), b(32, 32, 32);
            a.FillRect({0, 0, 32, 32}, 0, 256);
            b.FillRect({0, 0, 32, 32}, 0, 256);
            a.WideLine(l[0], l[1], l[2], l[3], 2.6f, 0xFFFFFFFF, caps);
            b.WideLine(l[2], l[3], l[0], l[1], 2.6f, 0xFFFFFFFF, caps);
            int differ = 0;  // mirrored arithmetic may round a few pixels apart by one step
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x) {
                    const int pa = int(RawPixel(a, x, y) & 0xFF), pb = int(RawPixel(b, x, y) & 0xFF);
                    EXPECT_LE(std::abs(pa - pb), 1);
                    differ += pa != pb;
                }
            EXPECT_LE(differ, 4);
        }
}

// ---- AngularRing

TEST(DIBAngularRing, CountZeroIsAPlainRing) {
    // Starting both copies from the same random picture compares the blending too, not just the
    // covered area.
    auto before = Canvas(40, 40, 32, 41);
    TDIB a(*before, true), b(*before, true);
    a.AngularRing(20, 20, 6, 15, 0xFF336699, 0.8f, 1, 0, 1);
    b.Disc(20, 20, 6, 15, 0xFF336699, 0.8f);
    EXPECT_TRUE(SameBytes(a, b));
}

// Four teeth make a period of 90 degrees with 45 degrees lit, centred on the start angle. Straight
// up and straight right are therefore middles of teeth, and the diagonal between them is the
// middle of a gap.
TEST(DIBAngularRing, TeethSitOnTheStartAngleAndInvertingSwapsThem) {
    // Four teeth, half of each period lit, the first one pointing up (pi / 2).
    const float up = float(M_PI / 2);
    TDIB t(41, 41, 32), inv(41, 41, 32);
    t.FillRect({0, 0, 41, 41}, 0, 256);
    inv.FillRect({0, 0, 41, 41}, 0, 256);
    t.AngularRing(20, 20, 8, 18, 0xFFFFFFFF, 1, 1, 4, up);
    // Flag 4 inverts the profile; flag 1 still chooses the teeth.
    inv.AngularRing(20, 20, 8, 18, 0xFFFFFFFF, 1, 1 | 4, 4, up);
    EXPECT_EQ(RawPixel(t, 20, 7), 0xFFFFFFFFu);   // up, in the band
    EXPECT_EQ(RawPixel(t, 33, 20), 0xFFFFFFFFu);  // right: the next tooth
    EXPECT_EQ(RawPixel(inv, 20, 7), 0u);
    // 13 x cos(45 degrees) = 9.19 rounds to 9, which gives pixel (29, 11) at a distance of 12.7,
    // well inside the band from 8 to 18. The sine is subtracted because rows count downwards.
    const int g = 20 + int(std::lround(13 * std::cos(M_PI / 4))), h = 20 - int(std::lround(13 * std::sin(M_PI / 4)));
    EXPECT_EQ(RawPixel(t, g, h), 0u);  // between two teeth
    EXPECT_EQ(RawPixel(inv, g, h), 0xFFFFFFFFu);
    // The inner radius applies whatever the angular profile says.
    EXPECT_EQ(RawPixel(t, 20, 20), 0u);  // the hole
}

// ---- golden images of the rasterisations that are our own

void ExpectGolden(const TDIB& D, const std::string& Name) {
    // Going through one helper keeps the folder and the exact comparison the same for all golden
    // tests.
    testsupport::ExpectMatchesGolden(testsupport::ImageOf(D), "graphics", Name, testsupport::TGoldenKind::Exact);
}

TEST(DIBShapesGolden, AngularRingProfiles) {
    // The golden tests insist on the library, so the picture is always made with the vector
    // entries present. The plain loops may round single pixels differently, which an exact
    // comparison would not forgive.
    ASSERT_TRUE(dibtest::LoadLibraryOnce());
    TDIB d(144, 48, 24);
    d.FillRect({0, 0, 144, 48}, 0x202830, 256);
    // The low flag bits choose the profile: 1 for teeth, 0 for cosine lobes, 2 for triangles, with
    // 4 added to invert. A centre at 23.5 is the middle of a cell of 48 pixels, whose columns run
    // from 0 to 47.
    d.AngularRing(23.5f, 23.5f, 12, 22, 0xFFE0A040, 1, 1 | (96 << 8), 7, float(M_PI / 2));  // gear teeth
    d.AngularRing(71.5f, 23.5f, 0, 20, 0xFF80C0FF, 1, 0, 5, 0);                             // cosine lobes
    d.AngularRing(119.5f, 23.5f, 14, 21, 0xFFFFFFFF, 0.9f, 2 | 4 | (64 << 8), 12, 0.3f);    // inverted triangles
    ExpectGolden(d, "angular_ring");
}

TEST(DIBShapesGolden, WideLineAnglesCapsAndShortening) {
    ASSERT_TRUE(dibtest::LoadLibraryOnce());
    TDIB d(96, 48, 24);
    d.FillRect({0, 0, 96, 48}, 0x202830, 256);
    for (int k = 0; k < 9; ++k) {  // a wheel's ticks: butt ends, shortened towards the centre
        // Nine angles from 225 degrees down to -45 in steps of 33.75, which leaves the gap at the
        // bottom of the wheel.
        const double a = M_PI * 1.25 - k * M_PI * 1.5 / 8;
        // The end lies at the centre and is pulled back by 200 / 64 x 1.75 = 5.47 pixels, so the
        // ticks don't run together in the middle.
        d.WideLine(float(23.5 + 22 * std::cos(a)), float(23.5 - 22 * std::sin(a)), 23.5f, 23.5f, 1.75f, 0xFFF0F0F0,
                   200 << 24);
    }
    d.WideLine(23.5f, 23.5f, 23.5f + 9, 23.5f - 12, 2.5f, 0xFF30A8FF, 0);  // a pointer
    d.WideLine(52, 8, 90, 14, 5, 0xFFE04040, 0x00010001);                  // round ends
    d.WideLine(52, 24, 90, 40, 3.2f, 0xFF40E040, 0);                       // butt ends
    d.WideLine(60, 44, 62, 30, 0.6f, 0xFFFFFFFF, 0);                       // hairline
    ExpectGolden(d, "wide_line");
}

TEST(DIBShapesGolden, RoundedRectangles) {
    ASSERT_TRUE(dibtest::LoadLibraryOnce());
    TDIB d(120, 40, 24);
    d.FillRect({0, 0, 120, 40}, 0x778085, 256);
    // The fill and the frame each leave a different corner square, so the picture also records
    // which flag belongs to which corner.
    d.RoundFillRect({4, 4, 36, 36}, 6, 0x151E23, 256, true, true, true, false);
    d.RoundFrameRect({42, 4, 78, 36}, 5, 2, 0x283035, 256, true, false, true, true);
    d.BevelFrame({84, 4, 116, 36}, 4, 5, 0x2F3438, 0xC0C4C8, 256);
    ExpectGolden(d, "rounded_rects");
}

// ---- rounded rectangles

class DIBRoundRects : public ::testing::TestWithParam<int> {};

// Mirrors a bitmap's pixels left-right within columns L..R-1 and compares with itself.
bool MirrorSymmetric(const TDIB& D, const TRect& R, bool Horizontal) {
    // With Horizontal false the rows are mirrored instead, top to bottom. The partner is counted
    // from the exclusive far edge: in a rectangle from 3 to 27, column 3 is compared with 27 - 1 -
    // 0 = 26.
    for (int y = R.Top; y < R.Bottom; ++y)
        for (int x = R.Left; x < R.Right; ++x) {
            const int mx = Horizontal ? R.Right - 1 - (x - R.Left) : x,
                      my = Horizontal ? y : R.Bottom - 1 - (y - R.Top);
            if (RawPixel(D, x, y) != RawPixel(D, mx, my)) return false;
        }
    return true;
}

TEST_P(DIBRoundRects, FillIsSymmetricAndRoundsOnlyFlaggedCorners) {
    const int bits = GetParam();
    TDIB d(30, 24, bits);
    d.FillRect({0, 0, 30, 24}, 0, 256);
    const TRect r{3, 2, 27, 22};
    d.RoundFillRect(r, 5, 0xFFFFFFFF, 256, true, true, true, true);
    EXPECT_TRUE(MirrorSymmetric(d, r, true));
    EXPECT_TRUE(MirrorSymmetric(d, r, false));
    EXPECT_EQ(RawPixel(d, 3, 2), 0u);            // corner pixel cut away
    EXPECT_EQ(RawPixel(d, 3, 12) & 0xFF, 255u);  // middle band
    EXPECT_EQ(RawPixel(d, 15, 2) & 0xFF, 255u);  // top band
    EXPECT_EQ(RawPixel(d, 2, 12), 0u);           // outside
    // A corner pixel follows the disc of radius r + 1 at the inner corner: (3, 3) is 5 and 4 away
    // from (8, 7): (36 - 41) < 0, untouched; (4, 4): 4 and 3 away: (36 - 25) / 12 x 256 = 234.7
    // -> 235 -> byte 234.
    EXPECT_EQ(RawPixel(d, 3, 3), 0u);
    EXPECT_EQ(RawPixel(d, 4, 4) & 0xFF, 234u);
    // (5, 2): 3 and 5 away: (36 - 34) / 12 x 256 = 42.67 -> 43 -> byte 42.
    EXPECT_EQ(RawPixel(d, 5, 2) & 0xFF, 42u);
    TDIB sq(30, 24, bits);
    sq.FillRect({0, 0, 30, 24}, 0, 256);
    sq.RoundFillRect(r, 5, 0xFFFFFFFF, 256, false, true, true, true);
    // The first flag belongs to the top left corner: it is now filled, while the top right one is
    // still cut.
    EXPECT_EQ(RawPixel(sq, 3, 2) & 0xFF, 255u);  // square corner
    EXPECT_EQ(RawPixel(sq, 26, 2), 0u);
}

TEST_P(DIBRoundRects, RadiusAboveHalfTheSmallerSideUsesHalf) {
    const int bits = GetParam();
    TDIB a(30, 24, bits), b(30, 24, bits);
    dibtest::FillRandom(a, 5);
    // b starts with a's random content and gets pixels of its own before either is drawn on. If
    // the two shared storage, both shapes would land in one picture and the comparison would prove
    // nothing.
    b.Assign(&a);
    b.MakeUnique(true);
    a.RoundFillRect({3, 2, 27, 13}, 100, 0xFF405060, 200, true, true, true, true);
    b.RoundFillRect({3, 2, 27, 13}, 5, 0xFF405060, 200, true, true, true, true);  // 11 div 2
    EXPECT_TRUE(SameBytes(a, b));
}

TEST_P(DIBRoundRects, FrameLeavesTheInsideAndIsSymmetric) {
    const int bits = GetParam();
    // Widths 1, 2 and 4 are below the corner radius of 5, while 7 is above it, where the frame is
    // thicker than its corners are round.
    for (int width : {1, 2, 4, 7}) {
        TDIB d(34, 28, bits);
        d.FillRect({0, 0, 34, 28}, 0, 256);
        const TRect r{2, 2, 32, 26};
        d.RoundFrameRect(r, 5, width, 0xFFFFFFFF, 256, true, true, true, true);
        EXPECT_TRUE(MirrorSymmetric(d, r, true)) << width;
        EXPECT_TRUE(MirrorSymmetric(d, r, false)) << width;
        // Columns within 5 of the sides are left out, because there the curved inner edge of a
        // corner may reach past the straight frame width.
        for (int y = r.Top + width; y < r.Bottom - width; ++y)
            for (int x = r.Left + width; x < r.Right - width; ++x)
                if (x >= r.Left + 5 && x < r.Right - 5) {
                    EXPECT_EQ(RawPixel(d, x, y), 0u) << x << ", " << y << " w " << width;
                }
        // Column 16 crosses only the top band: its last frame row must be fully white and the row
        // after it untouched. The last check does the same for the left band at row 14.
        EXPECT_EQ(RawPixel(d, 16, r.Top + width - 1) & 0xFF, 255u);
        EXPECT_EQ(RawPixel(d, 16, r.Top + width), 0u);
        EXPECT_EQ(RawPixel(d, r.Left + width - 1, 14) & 0xFF, 255u);
    }
}

TEST_P(DIBRoundRects, FrameCornersNeverBlendTwice) {
    // At a translucent alpha any pixel drawn twice would come out brighter than a single blend.
    const int bits = GetParam();
    for (int width : {1, 3, 6})
        for (bool round : {false, true}) {
            TDIB d(30, 30, bits);
            d.FillRect({0, 0, 30, 30}, 0, 256);
            d.RoundFrameRect({1, 1, 29, 29}, 4, width, 0xFFFFFFFF, 128, round, round, round, round);
            // The brightness of a single blend is measured on a one-pixel bitmap instead of being
            // assumed. One blend at 128 gives 127, a second one would lift that to about 191, so
            // any overlap of bands and corners is plain to see.
            TDIB once(1, 1, bits);
            once.FillRect({0, 0, 1, 1}, 0, 256);
            once.FillRect({0, 0, 1, 1}, 0xFFFFFFFF, 128);
            const uint32_t single = RawPixel(once, 0, 0) & 0xFF;
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 30; ++x) EXPECT_LE(RawPixel(d, x, y) & 0xFF, single) << x << ", " << y;
        }
}

TEST_P(DIBRoundRects, ThickFrameIsAFilledShape) {
    const int bits = GetParam();
    TDIB a(30, 24, bits), b(30, 24, bits);
    a.FillRect({0, 0, 30, 24}, 0, 256);
    b.FillRect({0, 0, 30, 24}, 0, 256);
    // The rectangle is 20 rows high, so a frame of width 10 meets itself in the middle and leaves
    // no inside. Two flags patterns that agree, with one square corner, check that thick frames
    // honour the corner flags as a fill does.
    a.RoundFrameRect({2, 2, 28, 22}, 4, 10, 0xFFFFFFFF, 256, true, false, true, true);
    b.RoundFillRect({2, 2, 28, 22}, 4, 0xFFFFFFFF, 256, true, false, true, true);
    EXPECT_TRUE(SameBytes(a, b));
}

TEST_P(DIBRoundRects, BevelSidesRunFromTopToBottomColour) {
    const int bits = GetParam();
    TDIB d(30, 40, bits);
    d.FillRect({0, 0, 30, 40}, 0, 256);
    const TRect r{2, 2, 28, 38};
    d.BevelFrame(r, 4, 3, 0x00202020, 0x00E0E0E0, 256);
    EXPECT_EQ(RawPixel(d, 15, 2) & 0xFFFFFF, 0x202020u);   // top band
    EXPECT_EQ(RawPixel(d, 15, 37) & 0xFFFFFF, 0xE0E0E0u);  // bottom band
    EXPECT_EQ(RawPixel(d, 15, 20), 0u);                    // inside
    int last = -1;
    // Rows 6 to 33 are the straight part of the sides, between corners of radius 4.
    for (int y = 6; y < 34; ++y) {  // left side grows brighter downwards
        const int v = int(RawPixel(d, 2, y) & 0xFF);
        // Dithering may drop a value by one step. Since last is the running maximum, such drops
        // can't add up to a slow decline.
        EXPECT_GE(v, last - 1) << y;
        last = std::max(last, v);
        // The same gradient on both sides; the ordered dither may differ by one step per column.
        EXPECT_LE(std::abs(v - int(RawPixel(d, 27, y) & 0xFF)), 1) << y;
    }
    // The colours are 192 levels apart. A rise of more than 100 over these 27 rows shows a real
    // gradient, where the checks above would also accept a constant colour.
    EXPECT_GT(int(RawPixel(d, 2, 33) & 0xFF), int(RawPixel(d, 2, 6) & 0xFF) + 100);
    EXPECT_EQ(RawPixel(d, 2, 2), 0u);  // rounded corner
}

TEST_P(DIBRoundRects, GradientRectBandsContinueOneGradient) {
    const int bits = GetParam();
    TDIB a(30, 40, bits), b(30, 40, bits);
    a.FillRect({0, 0, 30, 40}, 0, 256);
    b.FillRect({0, 0, 30, 40}, 0, 256);
    const TRect r{2, 2, 28, 38};
    a.RoundGradientRect(r, 5, 0xFF103050, 0xFFD0B090, 256, false, false, false, false);
    b.GradientFill(r, 0xFF103050, 0xFFD0B090, 256, 0);
    EXPECT_TRUE(SameBytes(a, b));  // square corners: exactly the plain gradient
    TDIB c(30, 40, bits);
    c.FillRect({0, 0, 30, 40}, 0, 256);
    c.RoundGradientRect(r, 5, 0xFF103050, 0xFFD0B090, 256, true, true, true, true);
    EXPECT_EQ(RawPixel(c, 2, 2), 0u);
    // Rows 7 to 32 lie between the corners of radius 5. Rounding the corners must not restart or
    // stretch the gradient there.
    for (int y = 7; y < 33; ++y) EXPECT_EQ(RawPixel(c, 2, y), RawPixel(b, 2, y)) << y;  // bands as the plain gradient
    // The corner disc's fully covered pixels carry the gradient's colour at the disc centre's row
    // (row 7, t = 5 / 35): red 0x10 + (0xD0 - 0x10) x 5 / 35 = 43.4 -> 43.
    const uint32_t p = RawPixel(c, 5, 5);
    // Pixel (5, 5) is 2 and 2 away from the disc centre (7, 7), and (36 - 8) / 12 = 2.3 is capped
    // at 1, so no background is mixed into the colour. The rectangle has 36 rows and so 35 steps
    // from first to last.
    EXPECT_EQ((p >> 16) & 0xFF, uint32_t(Round(0x10 + (0xD0 - 0x10) * 5.0 / 35)));
}

INSTANTIATE_TEST_SUITE_P(Depths, DIBRoundRects, ::testing::Values(24, 32));

}  // namespace
