// Whole-area operations: DimRect's byte formulas for both depths and many factors, BoxBlur
// against a direct sum (through the DSP library and through the fallback) and its fit rule,
// premultiplying, unpremultiplying and making opaque, each confined to its rectangle and clip.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>

#include "DIBTestUtil.h"
#include "dsp/DSP_IPP.h"
#include "graphics/DIBmp.h"

namespace {

using namespace graphics;
using dibtest::RawPixel;
using dibtest::SetRawPixel;

// While alive, the area entries of the binding are empty, so the plain fallbacks run.
class THideAreaEntries {
public:
    // The entry list is expanded here, in the destructor and in the fields, so an entry added to
    // it is saved, cleared and restored without an edit to this class. The comma expression saves
    // each pointer before clearing it; in the other order the saved value would be null and the
    // binding would stay empty for later tests.
    THideAreaEntries() {
#define AREA_SAVE(name, result, params) Saved_##name = dsp::name, dsp::name = nullptr;
        DSP_IPP_ENTRIES_AREA(AREA_SAVE)
#undef AREA_SAVE
    }
    // Runs also when a fatal assertion returns early from a test, so a failing fallback case does
    // not leave later library cases on the fallback.
    ~THideAreaEntries() {
#define AREA_RESTORE(name, result, params) dsp::name = Saved_##name;
        DSP_IPP_ENTRIES_AREA(AREA_RESTORE)
#undef AREA_RESTORE
    }

private:
#define AREA_FIELD(name, result, params) dsp::T_##name Saved_##name = nullptr;
    DSP_IPP_ENTRIES_AREA(AREA_FIELD)
#undef AREA_FIELD
};

class DIBArea : public ::testing::Test {
protected:
    // The library has to be loaded before a THideAreaEntries is made, because that object saves
    // whatever pointers it finds. A fatal failure here keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(dibtest::LoadLibraryOnce()); }
};

// With a null entry the library cases could run through the fallback and still pass. The cast
// brings the entries' differing function pointer types to one type that can be compared.
TEST_F(DIBArea, EveryAreaEntryResolves) {
#define AREA_CHECK(name, result, params) EXPECT_NE(reinterpret_cast<void*>(dsp::name), nullptr) << #name;
    DSP_IPP_ENTRIES_AREA(AREA_CHECK)
#undef AREA_CHECK
}

// ---- DimRect

int DimByte(int B, float Factor, int BitCount) {
    // The factor in steps of 1/256, with negative factors held at 0. It is 64 bits wide because
    // 255 times a value near the int limit does not fit in 32.
    int64_t a = std::max(0, Round(double(Factor) * 256));
    if (BitCount == 32) return int(std::min<int64_t>(255, B * a / 256));
    // At 24 bits a is halved until it is below 256, and each halving may drop a bit, so the two
    // depths can differ. Factor 3.7 gives a = 947, then 473 and 236 with h = 2: byte 65 becomes
    // (65 x 236) shr 6 = 239, while 32 bits give 65 x 947 / 256 = 240.
    int h = 0;
    while (a >= 256) a /= 2, ++h;
    // Past 8 halvings the shift has to turn left, as a negative shift count is undefined. Factor
    // 1000 gives a = 256000, which ends as 250 with h = 10, so byte 1 becomes 250 shl 2 = 1000 and
    // is capped at 255.
    const int64_t v = h <= 8 ? (B * a) >> (8 - h) : (B * a) << (h - 8);
    return int(std::min<int64_t>(255, v));
}

TEST_F(DIBArea, DimRectMultipliesEveryByte) {
    // 1e9, NAN and INFINITY have no int value once multiplied by 256, so for them the expected
    // bytes rest on what Round returns.
    const float factors[] = {0.0f, 0.25f,  0.5f,    0.3f, 0.999f, 1.0f, 1.001f,  1.5f,
                             3.7f, 255.0f, 1000.0f, 1e9f, -1.0f,  NAN,  INFINITY};
    for (int bits : {24, 32})
        for (float f : factors) {
            TDIB d(21, 4, bits);
            dibtest::FillRandom(d, 12);
            const TDIB before(d, true);
            // Row 0 lies in the rectangle but outside the clip, so only rows 1 and 2 of columns 1
            // to 19 may change.
            d.SetClipRect({0, 1, 21, 4});
            d.DimRect({1, 0, 20, 3}, f);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 21; ++x) {
                    const uint32_t old = RawPixel(before, x, y);
                    uint32_t want = old;
                    if (x >= 1 && x < 20 && y >= 1 && y < 3) {
                        want = 0;
                        for (int k = 0; k < bits / 8; ++k)
                            want |= uint32_t(DimByte(int((old >> (8 * k)) & 255), f, bits)) << (8 * k);
                    }
                    ASSERT_EQ(RawPixel(d, x, y), want) << bits << " bits, factor " << f << " at " << x << "," << y;
                }
        }
}

TEST_F(DIBArea, DimRectExactBytes) {
    TDIB d(1, 1, 32);
    SetRawPixel(d, 0, 0, 0xFF804001);
    d.DimRect({0, 0, 1, 1}, 0.5f);  // a = 128: every byte halved, alpha too
    // Products are truncated: 255 x 128 / 256 = 127.5 gives 0x7F, and byte 1 gives 0.
    EXPECT_EQ(RawPixel(d, 0, 0), 0x7F402000u);
    TDIB e(1, 1, 24);
    SetRawPixel(e, 0, 0, 0x804001);
    e.DimRect({0, 0, 1, 1}, 1.5f);  // a = 384 -> 192 after one halving: (b x 192) shr 7
    EXPECT_EQ(RawPixel(e, 0, 0), 0xC06001u);
}

// ---- BoxBlur

void BoxRef(const TDIB& Before, TDIB& Want, const TRect& R, int MW, int MH, int AX, int AY) {
    const int n = Before.BitCount / 8;
    for (int y = R.Top; y < R.Bottom; ++y)
        for (int x = R.Left; x < R.Right; ++x) {
            uint32_t p = RawPixel(Before, x, y) & (n == 4 ? 0 : 0);
            for (int k = 0; k < n; ++k) {
                int64_t sum = 0;
                // The mask's top-left cell lies at (x - AX, y - AY). Sums read Before, not Want,
                // so pixels already blurred do not feed into their neighbours. The caller picks R
                // so that the mask stays inside the bitmap.
                for (int j = 0; j < MH; ++j)
                    for (int i = 0; i < MW; ++i) sum += (RawPixel(Before, x - AX + i, y - AY + j) >> (8 * k)) & 255;
                const int64_t cnt = int64_t(MW) * MH;
                int64_t q = sum / cnt;
                const int64_t r2 = 2 * (sum % cnt);
                // Rounds to nearest with ties to even. In a 2 x 2 mask a sum of 10 is 2.5 and
                // stays 2, while 14 is 3.5 and becomes 4. An odd cell count such as 3 x 3 cannot
                // tie.
                if (r2 > cnt || (r2 == cnt && (q & 1))) ++q;
                p |= uint32_t(q) << (8 * k);
            }
            SetRawPixel(Want, x, y, p);
        }
}

struct TBoxCase {
    int BitCount;
    TRect R;
    int MW, MH, AX, AY;
    bool Library;
};
class DIBBoxBlur : public ::testing::TestWithParam<TBoxCase> {
protected:
    void SetUp() override { ASSERT_TRUE(dibtest::LoadLibraryOnce()); }
};

TEST_P(DIBBoxBlur, MatchesTheDirectMean) {
    const TBoxCase c = GetParam();
    std::unique_ptr<THideAreaEntries> hide;
    // Made after SetUp has loaded the library and kept until the test ends, so the BoxBlur call
    // below finds the entries empty.
    if (!c.Library) hide = std::make_unique<THideAreaEntries>();
    TDIB d(17, 13, c.BitCount);
    dibtest::FillRandom(d, 21);
    const TDIB before(d, true);
    TDIB want(before, true);
    BoxRef(before, want, c.R, c.MW, c.MH, c.AX, c.AY);
    d.BoxBlur(c.R, c.MW, c.MH, c.AX, c.AY);
    // The whole buffer is compared, so a write outside the rectangle fails as well.
    EXPECT_EQ(std::memcmp(d.SharedImage->PixelBuffer, want.SharedImage->PixelBuffer, size_t(d.SharedImage->ImageSize)),
              0);
}

// The 3 x 3 cases fit exactly: columns 1 to 15 with one pixel around them use all of 0 to 16. The
// even-sized masks can produce ties, and the off-centre anchors tell AX from AY.
INSTANTIATE_TEST_SUITE_P(
    Cases, DIBBoxBlur,
    ::testing::Values(TBoxCase{32, {1, 1, 16, 12}, 3, 3, 1, 1, true}, TBoxCase{32, {1, 1, 16, 12}, 3, 3, 1, 1, false},
                      TBoxCase{24, {1, 1, 16, 12}, 3, 3, 1, 1, true}, TBoxCase{24, {1, 1, 16, 12}, 3, 3, 1, 1, false},
                      TBoxCase{32, {0, 0, 12, 9}, 5, 4, 0, 0, true}, TBoxCase{24, {4, 5, 17, 13}, 4, 2, 3, 1, true},
                      TBoxCase{32, {3, 2, 9, 9}, 1, 6, 0, 2, false}, TBoxCase{24, {3, 2, 9, 9}, 2, 2, 1, 1, true}));

TEST_F(DIBArea, BoxBlurExactMean) {
    TDIB d(3, 3, 32);
    for (int i = 0; i < 9; ++i) SetRawPixel(d, i % 3, i / 3, 0x01010101u * uint32_t(i * 10));
    d.BoxBlur({1, 1, 2, 2}, 3, 3, 1, 1);  // mean of 0, 10, ... 80 = 40
    EXPECT_EQ(RawPixel(d, 1, 1), 0x28282828u);
    EXPECT_EQ(RawPixel(d, 0, 0), 0u);
}

TEST_F(DIBArea, BoxBlurNeedsTheMaskInsideTheBitmap) {
    for (bool library : {true, false}) {
        std::unique_ptr<THideAreaEntries> hide;
        if (!library) hide = std::make_unique<THideAreaEntries>();
        TDIB d(8, 8, 32);
        dibtest::FillRandom(d, 2);
        const TDIB before(d, true);
        d.BoxBlur({0, 0, 8, 8}, 3, 3, 1, 1);  // whole bitmap: the mask reaches one pixel out
        // Anchored at its top-left cell, the mask at column 6 reads columns 6 to 8, one past the
        // last.
        d.BoxBlur({1, 1, 7, 7}, 3, 3, 0, 0);
        d.BoxBlur({1, 1, 7, 7}, 0, 3, 0, 0);
        d.BoxBlur({1, 1, 7, 7}, 3, -3, 1, 1);
        // The cell count here, and x - AX in the next call, exceed the 32-bit range, so a fit test
        // done in int could wrap and let them through.
        d.BoxBlur({1, 1, 7, 7}, INT32_MAX, INT32_MAX, 1, 1);
        d.BoxBlur({1, 1, 7, 7}, 3, 3, INT32_MIN, INT32_MAX);
        d.BoxBlur({INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, 3, 3, 1, 1);
        EXPECT_EQ(
            std::memcmp(d.SharedImage->PixelBuffer, before.SharedImage->PixelBuffer, size_t(d.SharedImage->ImageSize)),
            0);
    }
}

// ---- alpha

TEST_F(DIBArea, PremultiplyRoundsColourTimesAlpha) {
    for (bool library : {true, false}) {
        std::unique_ptr<dibtest::THideGraphicsEntries> hide;
        if (!library) hide = std::make_unique<dibtest::THideGraphicsEntries>();
        TDIB d(11, 3, 32);
        dibtest::FillRandom(d, 4);
        const TDIB before(d, true);
        d.Premultiply({1, 1, 10, 3});
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 11; ++x) {
                const uint32_t o = RawPixel(before, x, y);
                uint32_t want = o;
                if (x >= 1 && x < 10 && y >= 1) {
                    const uint32_t a = o >> 24;
                    want = a << 24;
                    // The exact quotient is never halfway between integers, because 255 is odd, so
                    // rounding to nearest has a single answer for both routes. Colour 200 at alpha
                    // 128 is 100.39 and gives 100.
                    for (int k = 0; k < 3; ++k)
                        want |= uint32_t(std::lround(((o >> (8 * k)) & 255) * a / 255.0)) << (8 * k);
                }
                ASSERT_EQ(RawPixel(d, x, y), want) << library << " " << x << "," << y;
            }
    }
}

TEST_F(DIBArea, UnpremultiplyDividesTranslucentPixelsOnly) {
    // The division truncates where Premultiply rounds, so the two do not undo each other exactly.
    // Alpha 0 has to be left out, as it would be the divisor.
    struct TCase {
        uint32_t In, Out;
    } cases[] = {
        {0x80402010, 0x807F3F1F},  // 64 x 255 div 128 = 127, 32 -> 63, 16 -> 31
        {0x00FFFFFF, 0x00FFFFFF},  // alpha 0: left alone
        {0xFF123456, 0xFF123456},  // alpha 255: left alone
        {0x01010203, 0x01FFFFFF},  // capped at 255
        {0xFE000000, 0xFE000000},
    };
    TDIB d(5, 1, 32);
    for (int i = 0; i < 5; ++i) SetRawPixel(d, i, 0, cases[i].In);
    d.Unpremultiply({0, 0, 5, 1});
    for (int i = 0; i < 5; ++i) EXPECT_EQ(RawPixel(d, i, 0), cases[i].Out) << i;
    // 24 bits have no alpha: nothing changes
    TDIB e(3, 1, 24);
    dibtest::FillRandom(e, 1);
    const TDIB before(e, true);
    e.Unpremultiply({0, 0, 3, 1});
    e.Premultiply({0, 0, 3, 1});
    e.MakeOpaque({0, 0, 3, 1});
    EXPECT_EQ(
        std::memcmp(e.SharedImage->PixelBuffer, before.SharedImage->PixelBuffer, size_t(e.SharedImage->ImageSize)), 0);
}

TEST_F(DIBArea, MakeOpaqueSetsAlphaOnly) {
    for (bool library : {true, false}) {
        std::unique_ptr<dibtest::THideGraphicsEntries> hide;
        if (!library) hide = std::make_unique<dibtest::THideGraphicsEntries>();
        TDIB d(6, 3, 32);
        dibtest::FillRandom(d, 7);
        const TDIB before(d, true);
        d.MakeOpaque({1, 1, 5, 2});
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 6; ++x) {
                const bool in = x >= 1 && x < 5 && y == 1;
                // Or-ing in the top byte gives alpha 255 whatever it was and keeps the colour
                // bits.
                EXPECT_EQ(RawPixel(d, x, y), RawPixel(before, x, y) | (in ? 0xFF000000u : 0u));
            }
    }
}

TEST_F(DIBArea, WildRectanglesStayInsideTheClip) {
    const std::function<void(TDIB&, const TRect&)> ops[] = {
        [](TDIB& d, const TRect& r) { d.DimRect(r, 0.5f); },       [](TDIB& d, const TRect& r) { d.DimRect(r, 7.0f); },
        [](TDIB& d, const TRect& r) { d.BoxBlur(r, 3, 3, 1, 1); }, [](TDIB& d, const TRect& r) { d.Premultiply(r); },
        [](TDIB& d, const TRect& r) { d.Unpremultiply(r); },       [](TDIB& d, const TRect& r) { d.MakeOpaque(r); },
    };
    // In order: too wide for an int width, too large both ways, inverted, of zero width, and
    // wholly right of the bitmap.
    const TRect rects[] = {{INT32_MIN, 0, INT32_MAX, 10},
                           {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
                           {10, 10, 0, 0},
                           {4, 4, 4, 9},
                           {INT32_MAX - 1, 0, INT32_MAX, 5}};
    for (int bits : {24, 32})
        for (const auto& op : ops)
            for (const TRect& r : rects) {
                TDIB d(12, 12, bits);
                dibtest::FillRandom(d, 17);
                const TDIB before(d, true);
                // Trimmed to this clip, a rectangle still leaves the 3 x 3 mask room, as it reads
                // columns 1 to 9 and rows 2 to 8. Only pixels outside the clip are checked.
                const TRect clip{2, 3, 9, 8};
                d.SetClipRect(clip);
                op(d, r);
                for (int y = 0; y < 12; ++y)
                    for (int x = 0; x < 12; ++x)
                        if (x < clip.Left || x >= clip.Right || y < clip.Top || y >= clip.Bottom) {
                            ASSERT_EQ(RawPixel(d, x, y), RawPixel(before, x, y));
                        }
            }
}

}  // namespace
