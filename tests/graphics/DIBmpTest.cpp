// The bitmap object: geometry, life cycle, copy on write, clip and origin, pixel routines and
// FillRect against per-pixel formulas (with the DSP library and with the plain fallbacks),
// CopyRect between depths, Draw, DrawText's render record, depth conversion, frames, the
// temporary pool, the palette manager and the error classes.
#include "graphics/DIBmp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "DIBTestUtil.h"
#include "platform/Graphics.h"
#include "platform/headless/TestHooks.h"

namespace {

using namespace graphics;
using dibtest::RawPixel;
using dibtest::SetRawPixel;

// ---- geometry and life cycle

struct TStrideCase {
    // Stride is the expected bytes per row, rounded up to a multiple of four. Three pixels at 24
    // bits take 9 bytes and give 12; nine pixels at 1 bit take 2 bytes and give 4; nine at 4 bits
    // take 5 and give 8.
    int Width, BitCount, Stride;
};
class DIBStride : public ::testing::TestWithParam<TStrideCase> {};
TEST_P(DIBStride, RowsAreWholeWords) {
    const TStrideCase c = GetParam();
    TDIB dib;
    dib.SetSize(c.Width, 2, c.BitCount);
    EXPECT_EQ(dib.Stride, c.Stride);
    // Integer division makes this 0 for the 1-bit and 4-bit cases, so BytesPerPixel cannot serve
    // as a step between pixels at those depths.
    EXPECT_EQ(dib.BytesPerPixel, c.BitCount / 8);
    EXPECT_EQ(dib.SharedImage->ImageSize, c.Stride * 2);
}
INSTANTIATE_TEST_SUITE_P(Sizes, DIBStride,
                         ::testing::Values(TStrideCase{3, 24, 12}, TStrideCase{3, 32, 12}, TStrideCase{5, 24, 16},
                                           TStrideCase{1, 24, 4}, TStrideCase{5, 32, 20}, TStrideCase{9, 1, 4},
                                           TStrideCase{33, 1, 8}, TStrideCase{9, 4, 8}, TStrideCase{5, 8, 8},
                                           TStrideCase{3, 16, 8}));

TEST(DIBLifeCycle, NewBitmapIsEmptyAndShared) {
    TDIB a, b;
    EXPECT_TRUE(a.Empty());
    EXPECT_EQ(a.Width, 0);
    EXPECT_EQ(a.Resolution, 96);
    EXPECT_TRUE(a.PremultiplyOnLoad);
    EXPECT_EQ(a.BlendMode, bmBlend);
    EXPECT_EQ(a.SharedImage, b.SharedImage);  // the one process-wide empty image
    EXPECT_EQ(a.Bits, nullptr);
}

// Calling SetSize with the present width, height and depth is a no-op that keeps the image object.
// A real change swaps in another image and resets the clip to the new bounds, and a zero width
// empties the bitmap.
TEST(DIBLifeCycle, SetSizeKeepsPixelsOnlyWhenNothingChanges) {
    TDIB d(4, 3, 32);
    SetRawPixel(d, 1, 1, 0x11223344);
    TDIBSharedImage* image = d.SharedImage;
    d.SetSize(4, 3, 32);
    EXPECT_EQ(d.SharedImage, image);
    EXPECT_EQ(RawPixel(d, 1, 1), 0x11223344u);
    d.SetSize(5, 3, 32);
    EXPECT_NE(d.SharedImage, image);
    EXPECT_EQ(d.Width, 5);
    EXPECT_EQ(d.ClipRect, (TRect{0, 0, 5, 3}));
    d.SetSize(0, 3, 32);
    EXPECT_TRUE(d.Empty());
}

TEST(DIBLifeCycle, ResizeKeepsTopLeftPart) {
    TDIB d(4, 3, 24);
    // The factor runs from 1 to 12, so the largest byte is 3 * 12 = 36 and nothing carries into
    // the next byte. Each pixel gets a value of its own, which shows up any pixel that lands in
    // the wrong place.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) SetRawPixel(d, x, y, uint32_t(0x010203 * (1 + x + 4 * y)));
    // The row step shrinks from 12 bytes to 8 here, so the pixels have to be moved row by row; one
    // block copy would shift each row after the first. Rows 3 and 4 are new and their content is
    // not checked.
    d.Resize(2, 5);
    ASSERT_EQ(d.Width, 2);
    ASSERT_EQ(d.Height, 5);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(RawPixel(d, x, y), uint32_t(0x010203 * (1 + x + 4 * y))) << x << "," << y;
}

TEST(DIBLifeCycle, WidthAloneKeepsHeightAndDepth) {
    TDIB d(4, 3, 24);
    d.SetWidth(7);
    EXPECT_EQ(d.Width, 7);
    EXPECT_EQ(d.Height, 3);
    EXPECT_EQ(d.BitCount, 24);
    TDIB e;
    e.SetBitCount(32);  // empty becomes 1 x 1
    EXPECT_EQ(e.Width, 1);
    EXPECT_EQ(e.Height, 1);
    EXPECT_EQ(e.BitCount, 32);
    e.SetBitCount(0);
    EXPECT_TRUE(e.Empty());
}

TEST(DIBLifeCycle, CreateSizeIsAtLeastOnePixel) {
    // The constructor raises zero or negative sizes to one pixel, unlike SetSize, where a zero
    // width gives an empty bitmap.
    TDIB d(0, -5, 32);
    EXPECT_EQ(d.Width, 1);
    EXPECT_EQ(d.Height, 1);
    std::unique_ptr<TDIB> c = d.CreateSize(3, 2, 24, true);
    EXPECT_EQ(c->Width, 3);
    EXPECT_EQ(c->BitCount, 24);
}

TEST(DIBLifeCycle, CreateCopyCopiesPixelsWhenAsked) {
    TDIB d(3, 2, 32);
    dibtest::FillRandom(d, 5);
    // Both copies take size and depth from d. With false the pixels are not promised, so the
    // checks on blank stop at its geometry.
    TDIB same(d, true), blank(d, false);
    EXPECT_NE(same.SharedImage, d.SharedImage);
    EXPECT_EQ(0,
              std::memcmp(same.SharedImage->PixelBuffer, d.SharedImage->PixelBuffer, size_t(d.SharedImage->ImageSize)));
    EXPECT_EQ(blank.Width, 3);
    EXPECT_EQ(blank.BitCount, 32);
}

TEST(DIBLifeCycle, ExternalBitsAreUsedInPlace) {
    // Four rows of 16 bytes, while three 32-bit pixels fill just 12, leaving 4 bytes of padding
    // per row. The vector is declared before the bitmap that writes into it and so outlives it.
    std::vector<uint8_t> mem(4 * 16, 0);
    TDIB d(mem.data(), 3, 4, 16, 32);
    EXPECT_TRUE(d.HasExternalBits);
    d.FillRect({0, 0, 3, 4}, 0xAABBCCDD);
    uint32_t v;
    // Byte 16 * 2 + 4 * 2 = 40 is pixel (2, 2), the last one filled. Reading it through the vector
    // proves that FillRect wrote straight into the caller's memory.
    std::memcpy(&v, mem.data() + 16 * 2 + 4 * 2, 4);
    EXPECT_EQ(v, 0xAABBCCDDu);
    EXPECT_EQ(mem[12], 0);  // the padding past the row is not touched
}

TEST(DIBLifeCycle, ExternalBitsWithLongRowsBecomePrivate) {
    std::vector<uint8_t> mem(64 * 3, 0x5A);
    TDIB d(mem.data(), 2, 3, 64, 32);  // rows far longer than two pixels
    // ToMemory packs the rows into a buffer of the bitmap's own: the step drops from 64 to 2 * 4 =
    // 8 bytes. Pixel (1, 2) must then be read at the new step and still hold the bytes copied from
    // the caller.
    d.ToMemory();
    EXPECT_FALSE(d.HasExternalBits);
    EXPECT_EQ(d.Stride, 8);
    EXPECT_EQ(RawPixel(d, 1, 2), 0x5A5A5A5Au);
    d.FillRect({0, 0, 2, 3}, 0);
    EXPECT_EQ(mem[64 * 2 + 4], 0x5A);  // the caller's memory is no longer written
}

TEST(DIBLifeCycle, ChangeEventFires) {
    struct TCounter {
        int Count = 0;
        void Hit(vcl::TObject*) { ++Count; }
    } counter;
    TDIB d;
    // The event is bound to a counter declared before the bitmap, so the counter is still alive
    // when the bitmap is destroyed. Of the three calls below, the second SetSize changes nothing
    // and adds no event, which leaves a count of 2.
    d.OnChange = vcl::TNotifyEvent::Of<&TCounter::Hit>(&counter);
    d.SetSize(2, 2, 32);
    d.SetSize(2, 2, 32);
    d.Clear();
    EXPECT_EQ(counter.Count, 2);
}

// ---- sharing

TEST(DIBShare, AssignSharesUntilCanvasWrites) {
    TDIB a(4, 4, 32), b;
    dibtest::FillRandom(a, 1);
    b.Assign(&a);
    EXPECT_EQ(a.SharedImage, b.SharedImage);
    EXPECT_EQ(a.SharedImage->References(), 2);
    // Asking for the canvas is what ends the sharing: b gets a private copy of the pixels, held in
    // a section because a canvas needs a device context. Bitmap a keeps the old image and stays
    // memory-only.
    vcl::TCanvas& canvas = b.CanvasOf();
    EXPECT_NE(a.SharedImage, b.SharedImage);
    EXPECT_TRUE(b.IsSection());
    EXPECT_FALSE(a.IsSection());
    EXPECT_NE(canvas.Handle(), nullptr);
    EXPECT_EQ(0, std::memcmp(a.SharedImage->PixelBuffer, b.SharedImage->PixelBuffer, size_t(a.SharedImage->ImageSize)));
    // A second sharer and a canvas change: the canvas's owner gets a private image again.
    TDIB c;
    c.Assign(&b);
    // Changing announces a write through the canvas. As c now shares b's image, b must split off
    // first, and the canvas must move to the device context of the new image; with the old handle
    // its drawing would show up in c.
    canvas.Changing();
    EXPECT_NE(b.SharedImage, c.SharedImage);
    EXPECT_EQ(canvas.Handle(), b.SharedImage->MemoryDC);
}

// Assign rejects a source of an unrelated class before it alters the target, so the width is still
// 2 after the exception. A null source is accepted and empties the bitmap.
TEST(DIBShare, AssignFromOtherPersistentRaises) {
    TDIB d(2, 2, 32);
    vcl::TPersistent other;
    EXPECT_THROW(d.Assign(&other), vcl::EConvertError);
    EXPECT_EQ(d.Width, 2);
    d.Assign(nullptr);
    EXPECT_TRUE(d.Empty());
}

TEST(DIBShare, SectionAndMemoryModesMovePixels) {
    const int before = platform::LiveGraphicsObjects();
    {
        TDIB d(5, 3, 24);
        dibtest::FillRandom(d, 2);
        // The pixels are copied out because ToSection and ToMemory each replace the buffer; a
        // pointer kept from before would not show whether the bytes survived the round trip.
        std::vector<uint8_t> copy(d.SharedImage->PixelBuffer, d.SharedImage->PixelBuffer + d.SharedImage->ImageSize);
        EXPECT_EQ(platform::LiveGraphicsObjects(), before);  // memory-only costs no system objects
        d.ToSection();
        EXPECT_TRUE(d.IsSection());
        EXPECT_EQ(platform::LiveGraphicsObjects(), before + 2);  // section + context
        d.ToMemory();
        EXPECT_FALSE(d.IsSection());
        EXPECT_EQ(0, std::memcmp(copy.data(), d.SharedImage->PixelBuffer, copy.size()));
    }
    // The inner scope has ended, so the bitmap's destructor has run. A count equal to the starting
    // one shows that the section and its context were both given back.
    EXPECT_EQ(platform::LiveGraphicsObjects(), before);
}

TEST(DIBErrors, SectionFailureRaisesAndKeepsImage) {
    TDIB d(3, 3, 32);
    dibtest::FillRandom(d, 3);
    TDIBSharedImage* image = d.SharedImage;
    const int before = platform::LiveGraphicsObjects();
    // Makes the next section request fail. ToSection has to get the new section before it lets go
    // of the old image, so that a failure leaves the pointer, the mode and the object count as
    // they were.
    platform::FailNextSections(1);
    try {
        d.ToSection();
        FAIL() << "no exception";
    } catch (const EOutOfResources& e) {
        EXPECT_STREQ(e.what(), "DIB cannot be made");
    }
    EXPECT_EQ(d.SharedImage, image);
    EXPECT_FALSE(d.IsSection());
    EXPECT_EQ(platform::LiveGraphicsObjects(), before);
    platform::FailNextSections(1);
    // The last argument asks for a section instead of plain memory, so the constructor meets the
    // injected failure and throws as well.
    EXPECT_THROW(TDIB(2, 2, 32, false), EOutOfResources);
    // Clears the failure counter, so that the next exception can come from the size alone. At 32
    // bits a 70000 x 70000 picture needs 19,600,000,000 bytes.
    platform::FailNextSections(0);
    EXPECT_THROW(TDIB(70000, 70000, 32), EOutOfResources);  // more than a row step can address
}

TEST(DIBErrors, MessagesAreTheSystemsOwn) {
    EXPECT_STREQ(SCannotBeMade, "%s cannot be made");
    try {
        RaiseInvalidDIB();
    } catch (const EInvalidGraphic& e) {
        EXPECT_STREQ(e.what(), "DIB is invalid");
    }
}

// ---- clip and origin

TEST(DIBClip, MoveOriginKeepsClipOnSamePixels) {
    TDIB d(20, 10, 32);
    d.FillRect({0, 0, 20, 10}, 0);
    // MoveOrigin puts coordinate (0, 0) at pixel (10, 5) and shifts the clip by the same amount
    // the other way. The clip still covers the same pixels, now named -10..10 by -5..5, with right
    // and bottom exclusive.
    d.MoveOrigin(10, 5);
    EXPECT_EQ(d.ClipRect, (TRect{-10, -5, 10, 5}));
    d.FillRect({0, 0, 1, 1}, 0xFF123456);
    EXPECT_EQ(RawPixel(d, 10, 5), 0xFF123456u);
    EXPECT_EQ(RawPixel(d, 0, 0), 0u);
    // Ten pixels of four bytes give the 40, added to five whole rows. PixelPtr takes coordinates
    // relative to the origin, whereas RawPixel counts from the bitmap's corner.
    EXPECT_EQ(d.PixelPtr(0, 0), d.SharedImage->PixelBuffer + 5 * d.Stride + 40);
    d.ResetClipRect();
    EXPECT_EQ(d.ClipRect, (TRect{-10, -5, 10, 5}));
    // The offsets add to the present origin, so moving by the negated amounts restores both the
    // origin and the clip.
    d.MoveOrigin(-10, -5);
    EXPECT_EQ(d.ClipRect, (TRect{0, 0, 20, 10}));
}

TEST(DIBClip, IntersectAndTests) {
    TDIB d(10, 10, 24);
    // The clip becomes the intersection of the two rectangles, and the result tells whether
    // anything is left. The right edge 20 is cut to the bitmap's 10, while the bottom 5 stays.
    EXPECT_TRUE(d.IntersectClipRect({2, 2, 20, 5}, d.ClipRect));
    EXPECT_EQ(d.ClipRect, (TRect{2, 2, 10, 5}));
    TRect r{0, 0, 4, 4};
    EXPECT_TRUE(d.ClipToRect(r));
    EXPECT_EQ(r, (TRect{2, 2, 4, 4}));
    // This rectangle starts at x = 10, which is the clip's exclusive right edge. Touching edges
    // share no pixel, so this does not count as an overlap.
    EXPECT_FALSE(d.ClipOverlaps({10, 2, 12, 4}));
    EXPECT_FALSE(d.IntersectClipRect({20, 20, 30, 30}, {0, 0, 10, 10}));
}

// ---- pixel routines and FillRect: exact values

struct TPixelCase {
    // Alpha runs from 0 to 256 rather than 255, and values above 256 act as 256. Filled and
    // Blended are kept apart because FillRect and BlendPixel may round differently in blend mode.
    int BitCount;
    uint8_t Mode;
    int Alpha;
    uint32_t Pixel, Color;
    uint32_t Filled;   // after FillRect
    uint32_t Blended;  // after BlendPixel
};

class DIBPixelTable : public ::testing::TestWithParam<TPixelCase> {};

TEST_P(DIBPixelTable, FillRectAndBlendPixelGiveExactBytes) {
    const TPixelCase c = GetParam();
    // The library must be loaded before the guard is made. The guard saves the entry pointers when
    // constructed and puts them back when destroyed, so a load in between would be overwritten
    // with the older values.
    dibtest::LoadLibraryOnce();
    for (int fallback = 0; fallback < 2; ++fallback) {
        // The guard lives for one pass of the loop. The first pass runs with the entries as
        // loaded, the second with them empty, and both must give the same bytes.
        std::unique_ptr<dibtest::THideGraphicsEntries> hide;
        if (fallback) hide = std::make_unique<dibtest::THideGraphicsEntries>();
        TDIB d(3, 1, c.BitCount);
        d.SetBlendMode(c.Mode);
        // Index 2 is the red byte, since pixels are stored blue, green, red. The setting matters
        // to the single-channel cases and is ignored in the other modes.
        d.SetChannelIndex(2);
        for (int x = 0; x < 3; ++x) SetRawPixel(d, x, 0, c.Pixel);
        // The fill covers pixels 0 and 1, and pixel 2 is left for BlendPixel. One row thus tests
        // both routines from the same starting value.
        d.FillRect({0, 0, 2, 1}, c.Color, c.Alpha);
        d.BlendPixel(2, 0, c.Color, c.Alpha);
        EXPECT_EQ(RawPixel(d, 0, 0), c.Filled) << std::hex << "fallback " << fallback;
        EXPECT_EQ(RawPixel(d, 1, 0), c.Filled);
        EXPECT_EQ(RawPixel(d, 2, 0), c.Blended);
    }
}

// The single-channel rows show the rounding of negative values. Going down, (100 * 224 + 255) /
// 256 is 88 and 240 - 88 = 152, or 0x98. Going up, (-22400 + 255) / 256 is cut towards zero to
// -86, and 16 + 86 = 102, or 0x66; rounding down would give 0x67.
INSTANTIATE_TEST_SUITE_P(
    Modes, DIBPixelTable,
    ::testing::Values(
        // blend, opaque: the colour, alpha byte included
        TPixelCase{32, bmBlend, 256, 0x10203040, 0x80F0E0D0, 0x80F0E0D0, 0x80F0E0D0},
        TPixelCase{24, bmBlend, 300, 0x203040, 0x80F0E0D0, 0xF0E0D0, 0xF0E0D0},
        // blend at 128: fill (p(128))>>8 + (c·128)>>8; BlendPixel p + floor((c − p)·128/256)
        TPixelCase{32, bmBlend, 128, 0x10101010, 0xF0F0F0F0, 0x80808080, 0x80808080},
        // blend at 100, downwards: fill 146 + 6 = 152; BlendPixel 240 − 88 = 152
        TPixelCase{24, bmBlend, 100, 0xF0F0F0, 0x101010, 0x989898, 0x989898},
        // blend at 1 rounds both ways down: fill (255·255)>>8 = 254; BlendPixel 255 + floor(−255/256) = 254
        TPixelCase{32, bmBlend, 1, 0xFFFFFFFF, 0x00000000, 0xFEFEFEFE, 0xFEFEFEFE},
        // add, saturating
        TPixelCase{32, bmAdd, 256, 0x20202020, 0x00F0F0F0, 0x20FFFFFF, 0x20FFFFFF},
        TPixelCase{24, bmAdd, 256, 0x202020, 0xF0F0F0, 0xFFFFFF, 0xFFFFFF},
        TPixelCase{24, bmAdd, 128, 0x102030, 0x204060, 0x204060, 0x204060},
        // subtract, saturating at 0
        TPixelCase{32, bmSubtract, 256, 0x40404040, 0x10508010, 0x30000030, 0x30000030},
        TPixelCase{24, bmSubtract, 64, 0x404040, 0x804020, 0x203038, 0x203038},
        // single channel (red, index 2): p − ((A(p − c)) + 255) div 256
        TPixelCase{32, bmSingleChannel, 100, 0x11F02233, 0x00100000, 0x11982233, 0x11982233},
        TPixelCase{24, bmSingleChannel, 100, 0x102030, 0xF00000, 0x662030, 0x662030}));

// Mode 0 blends every byte as p + floor((c - p) a / 256): all pixel and colour bytes at every
// opacity, each channel with values of its own.
TEST(DIBPixelRoutine, BlendByteRuleHoldsForEveryByteAndOpacity) {
    for (const int bits : {24, 32}) {
        const int n = bits / 8;
        TDIB d(256, 1, bits);
        // Each of the four formulas maps 0..255 onto 0..255 without repeats (7 is odd, so P * 7
        // modulo 256 is a permutation). The 256 pixels of the row therefore show each byte value
        // once in each channel, and channels mixed up with one another are noticed.
        auto pixelByte = [](int P, int K) {
            return (K == 0 ? P : K == 1 ? 255 - P : K == 2 ? P ^ 0x5A : (P * 7) & 255);
        };
        int faults = 0;
        for (int c = 0; c < 256; ++c)
            for (int a = 1; a <= 256; ++a) {
                // BlendPixel overwrites the row, so the starting bytes are written again for each
                // pair of colour and opacity.
                for (int x = 0; x < 256; ++x)
                    for (int k = 0; k < n; ++k) d.PixelPtr(x, 0)[k] = uint8_t(pixelByte(x, k));
                const uint32_t color =
                    uint32_t(c) | uint32_t(c) << 8 | uint32_t(255 - c) << 16 | uint32_t(c ^ 0x33) << 24;
                for (int x = 0; x < 256; ++x) d.BlendPixel(x, 0, color, a);
                for (int x = 0; x < 256; ++x)
                    for (int k = 0; k < n; ++k) {
                        const int p = pixelByte(x, k), ck = int((color >> (8 * k)) & 255);
                        // The division must round down for negative differences too. With p = 255,
                        // c = 0 and a = 1 the floor of -255 / 256 is -1 and the result 254;
                        // integer division would give 0 and leave 255. Dividing by 256.0 is exact,
                        // so no rounding noise enters.
                        const int expected = p + int(std::floor((ck - p) * a / 256.0));
                        // The counter goes up for each mismatch, but a message is printed just for
                        // the first four, so a broken rule does not flood the log. The check after
                        // the loops still fails on the total.
                        if (d.PixelPtr(x, 0)[k] != expected && ++faults < 5)
                            ADD_FAILURE() << bits << " bits p " << p << " c " << ck << " a " << a;
                    }
            }
        EXPECT_EQ(faults, 0) << bits;
    }
}

// FillRect over random pictures and rectangles against the per-pixel definition.
uint32_t RefFill(uint32_t P, uint32_t C, int A, uint8_t Mode, int N, int Channel) {
    // Opacities above 256 are treated as opaque, which the test reaches with 400.
    A = std::min(A, 256);
    uint32_t out = 0;
    for (int k = 0; k < N; ++k) {
        const int p = int((P >> (8 * k)) & 255), c = int((C >> (8 * k)) & 255);
        int v = p;
        switch (Mode) {
        // The two products are rounded down separately, so blending a colour with itself can lose
        // one step: p = c = 255 at A = 128 gives 127 + 127 = 254. BlendPixel's formula, which
        // scales the difference, would keep 255 there.
        case bmBlend: v = A >= 256 ? c : std::min(255, (p * (256 - A)) / 256 + (c * A) / 256); break;
        case bmAdd: v = std::min(255, p + (c * A) / 256); break;
        case bmSubtract: v = std::max(0, p - (c * A) / 256); break;
        case bmSingleChannel:
            // Just the selected byte changes. With N = 3 and channel 3 no byte matches, and the
            // pixel comes back as it was. The division cuts towards zero, which gives differences
            // below zero another rounding than a floor would.
            if (k == Channel) v = std::clamp(p - (A * (p - c) + 255) / 256, 0, 255);
            break;
        }
        out |= uint32_t(v) << (8 * k);
    }
    return out;
}

class DIBFillRandom : public ::testing::TestWithParam<int> {};  // 0 library, 1 fallback

TEST_P(DIBFillRandom, MatchesPerPixelDefinition) {
    dibtest::LoadLibraryOnce();
    std::unique_ptr<dibtest::THideGraphicsEntries> hide;
    if (GetParam()) hide = std::make_unique<dibtest::THideGraphicsEntries>();
    // The fixed seed gives the library run and the fallback run the same pictures, rectangles and
    // colours, and makes a failure repeatable.
    std::mt19937 rng(1234);
    const int alphas[] = {1, 17, 128, 255, 256, 400};
    for (int bits : {24, 32})
        for (uint8_t mode = 0; mode < 4; ++mode)
            for (int alpha : alphas) {
                TDIB d(37, 9, bits);
                dibtest::FillRandom(d, rng());
                // The copy is taken before the fill, because each expected value is computed from
                // the pixel as it was.
                TDIB before(d, true);
                d.SetBlendMode(mode);
                d.SetChannelIndex(int(rng() % 4));
                // The left edge lies in 0..4, the right edge in 33..37, and the rows are 1 to 7.
                // Rows 0 and 8 are therefore outside the clip in each round and must stay
                // unchanged.
                d.SetClipRect({int(rng() % 5), 1, 37 - int(rng() % 5), 8});
                const TRect clip = d.ClipRect;
                // The edges are drawn independently, so the rectangle may stick out of the bitmap,
                // be empty or have its right edge left of its left edge. In the last two cases no
                // pixel counts as inside and the fill must do nothing.
                const TRect r{int(rng() % 40) - 3, int(rng() % 12) - 3, int(rng() % 45), int(rng() % 12)};
                const uint32_t color = rng();
                d.FillRect(r, color, alpha);
                for (int y = 0; y < 9; ++y)
                    for (int x = 0; x < 37; ++x) {
                        const bool inside = x >= std::max(r.Left, clip.Left) && x < std::min(r.Right, clip.Right) &&
                                            y >= std::max(r.Top, clip.Top) && y < std::min(r.Bottom, clip.Bottom);
                        const uint32_t p = RawPixel(before, x, y);
                        // The channel is read back from the bitmap instead of remembering the
                        // number passed in, so the reference follows whatever index the object
                        // holds.
                        const uint32_t want = inside ? RefFill(p, color, alpha, mode, bits / 8, d.ChannelIndex) : p;
                        ASSERT_EQ(RawPixel(d, x, y), want) << "bits " << bits << " mode " << int(mode) << " alpha "
                                                           << alpha << " at " << x << "," << y;
                    }
            }
}
INSTANTIATE_TEST_SUITE_P(Paths, DIBFillRandom, ::testing::Values(0, 1));

// The four calls cover zero opacity, negative opacity, a rectangle that starts at the exclusive
// right edge, and one of zero width. The comparison spans the whole pixel buffer.
TEST(DIBFill, NothingForZeroAlphaOrOutsideClip) {
    TDIB d(4, 4, 32);
    dibtest::FillRandom(d, 9);
    TDIB before(d, true);
    d.FillRect({0, 0, 4, 4}, 0xFFFFFFFF, 0);
    d.FillRect({0, 0, 4, 4}, 0xFFFFFFFF, -5);
    d.FillRect({4, 0, 8, 4}, 0xFFFFFFFF);
    d.FillRect({2, 2, 2, 4}, 0xFFFFFFFF);
    EXPECT_EQ(
        0, std::memcmp(before.SharedImage->PixelBuffer, d.SharedImage->PixelBuffer, size_t(d.SharedImage->ImageSize)));
}

TEST(DIBPixels, GetPixelReadsBothDepths) {
    TDIB a(2, 1, 32), b(2, 1, 24);
    SetRawPixel(a, 1, 0, 0x80112233);
    SetRawPixel(b, 1, 0, 0x112233);
    EXPECT_EQ(a.GetPixel(1, 0), 0x80112233u);
    EXPECT_EQ(b.GetPixel(1, 0), 0x112233u);
    // At 24 bits the store has to be exactly three bytes long. A four-byte store would drop the
    // colour's top byte, 0xFF, into the blue byte of pixel 1.
    b.SetPixel(0, 0, 0xFFABCDEF);
    EXPECT_EQ(RawPixel(b, 0, 0), 0xABCDEFu);
    EXPECT_EQ(RawPixel(b, 1, 0), 0x112233u);  // the neighbour's bytes are untouched
}

// ---- CopyRect

TEST(DIBCopyRect, BetweenDepths) {
    dibtest::LoadLibraryOnce();
    for (int fallback = 0; fallback < 2; ++fallback) {
        std::unique_ptr<dibtest::THideGraphicsEntries> hide;
        if (fallback) hide = std::make_unique<dibtest::THideGraphicsEntries>();
        for (int sb : {24, 32})
            for (int tb : {24, 32}) {
                TDIB s(13, 5, sb), t(11, 6, tb);
                dibtest::FillRandom(s, 11);
                dibtest::FillRandom(t, 12);
                TDIB before(t, true);
                s.CopyRect(t, 2, 1, {1, 0, 12, 4});  // 11 wide: cut to 9 by the target
                for (int y = 0; y < 6; ++y)
                    for (int x = 0; x < 11; ++x) {
                        uint32_t want = RawPixel(before, x, y);
                        // No upper limit for x is needed: the copy is cut at the target's last
                        // column, so columns 2 to 10 are all written. Four source rows starting at
                        // y = 1 end before row 5.
                        if (x >= 2 && y >= 1 && y < 5) {
                            // The source rectangle starts at column 1 and lands at column 2, so
                            // target x reads source x - 1, and target y reads source y - 1.
                            const uint32_t src = RawPixel(s, x - 2 + 1, y - 1) & 0xFFFFFF;
                            // A 24-bit target drops the alpha byte, a 24-bit source has none and
                            // gets 255, and between two 32-bit bitmaps the alpha byte travels with
                            // the pixel.
                            if (tb == 24) want = src;
                            else if (sb == 24) want = src | 0xFF000000u;
                            else want = RawPixel(s, x - 1, y - 1);
                        }
                        ASSERT_EQ(RawPixel(t, x, y), want) << sb << "->" << tb << " at " << x << "," << y;
                    }
            }
    }
}

TEST(DIBCopyRect, ClipMovesSourceWithDestination) {
    TDIB s(4, 4, 32), t(4, 4, 32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) SetRawPixel(s, x, y, uint32_t(16 * y + x));
    t.FillRect({0, 0, 4, 4}, 0xFFFFFFFF);
    t.SetClipRect({1, 1, 4, 4});
    // The target starts at x = -1, so target x takes source x + 1. When the clip cuts columns and
    // rows off the destination, the source start must advance by the same number. Target (1, 1)
    // thus receives source (2, 1), which is 16 + 2 = 18.
    s.CopyRect(t, -1, 0, {0, 0, 4, 4});
    EXPECT_EQ(RawPixel(t, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(RawPixel(t, 1, 1), uint32_t(16 * 1 + 2));
    EXPECT_EQ(RawPixel(t, 2, 3), uint32_t(16 * 3 + 3));
    EXPECT_EQ(RawPixel(t, 3, 3), 0xFFFFFFFFu);  // beyond the source's last column
}

TEST(DIBCopyRect, PaletteSourceIsLookedUpAndOpaque) {
    TDIB s(2, 1, 8), t(2, 1, 32);
    uint8_t table[256 * 4] = {};
    // Table entries are stored blue, green, red and a fourth byte. Entry 3 becomes 0x102030, and
    // the copy sets alpha to 255 although the fourth byte is 0.
    table[4 * 3 + 0] = 0x30, table[4 * 3 + 1] = 0x20, table[4 * 3 + 2] = 0x10;
    s.SetColorTable(table, 256);
    s.SharedImage->PixelBuffer[0] = 3;
    s.SharedImage->PixelBuffer[1] = 0;
    s.CopyRect(t, 0, 0, {0, 0, 2, 1});
    EXPECT_EQ(RawPixel(t, 0, 0), 0xFF102030u);
    EXPECT_EQ(RawPixel(t, 1, 0), 0xFF000000u);
    TDIB u(2, 1, 8);
    s.CopyRect(u, 0, 0, {0, 0, 2, 1});  // indices travel as they are
    EXPECT_EQ(u.SharedImage->PixelBuffer[0], 3);
}

// ---- Draw onto a canvas

TEST(DIBDraw, StretchesIntoCanvasAndRestoresMode) {
    // Runs once with a memory-only source and once with a section, as Draw must give the same
    // picture from either kind.
    for (bool section : {false, true}) {
        TDIB target(4, 4, 32);
        target.FillRect({0, 0, 4, 4}, 0);
        vcl::TCanvas& canvas = target.CanvasOf();
        // The canvas is put into a known stretch mode first, so that the check after Draw can tell
        // whether Draw put the caller's setting back.
        platform::SetStretchMode(canvas.Handle(), platform::HALFTONE);
        TDIB source(2, 2, 24);
        SetRawPixel(source, 0, 0, 0x010203);
        SetRawPixel(source, 1, 0, 0x040506);
        SetRawPixel(source, 0, 1, 0x070809);
        SetRawPixel(source, 1, 1, 0x0A0B0C);
        if (section) source.ToSection();
        source.Draw(canvas, {0, 0, 4, 4});
        EXPECT_EQ(platform::GetStretchMode(canvas.Handle()), platform::HALFTONE);
        // Stretching 2 x 2 to 4 x 4 turns each source pixel into a 2 x 2 block, so target (1, 1)
        // still shows source (0, 0) and target (2, 1) shows source (1, 0). The alpha byte is
        // masked off because the source has none.
        EXPECT_EQ(RawPixel(target, 1, 1) & 0xFFFFFF, 0x010203u);
        EXPECT_EQ(RawPixel(target, 2, 1) & 0xFFFFFF, 0x040506u);
        EXPECT_EQ(RawPixel(target, 3, 3) & 0xFFFFFF, 0x0A0B0Cu);
        TDIB empty;
        empty.Draw(canvas, {0, 0, 4, 4});  // nothing to draw
    }
}

// ---- DrawText

// The render record's fields, unpacked so that the checks can bind references to them.
struct TRecordView {
    int32_t Mode = 0;
    uint8_t* Bits = nullptr;
    int32_t Pitch = 0, ClipWidth = 0, ClipHeight = 0;
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
    uint32_t Color = 0;
    int32_t Opacity = 0;
    uint32_t Flags = 0;
    double XSpacing = 0, YSpacing = 0, MaxXSpacing = 0;
};

struct TTextSpy {
    // The hooks are plain functions without a context argument, so the spy keeps its results in
    // statics. SetUp resets Calls alone; Last and Text hold the values of an earlier call until
    // the next Render, so check Calls before trusting them.
    static inline int Calls = 0;
    static inline TRecordView Last;
    static inline std::u16string Text;
    static void Describe(uikit::TQuickFont*, double& YOffset, double& XS, double& YS, double& MXS) {
        YOffset = 2, XS = 0.5, YS = 1.25, MXS = 4;
    }
    static void Render(uikit::TQuickFont*, TTextRenderRecord& R) {
        ++Calls;
        // The values are matched by position with the fields of TRecordView. Many neighbours share
        // a type, so a swapped pair would compile and give wrong checks.
        Last = {R.Mode,   R.Bits,  R.Pitch,   R.ClipWidth, R.ClipHeight, R.Left,     R.Top,        R.Right,
                R.Bottom, R.Color, R.Opacity, R.Flags,     R.XSpacing,   R.YSpacing, R.MaxXSpacing};
        Text = R.Text;
        // When measuring, the spy reports a fixed rectangle with fractions, among them two exact
        // halves, so that the callers' rounding can be checked.
        if (R.Flags & dtMeasureMask) R.Left = 1.4, R.Top = 3.5, R.Right = 20.6, R.Bottom = 12.5;
    }
};

class DIBDrawText : public ::testing::Test {
protected:
    void SetUp() override {
        TTextSpy::Calls = 0;
        SetTextHooks({TTextSpy::Describe, TTextSpy::Render});
    }
    void TearDown() override { SetTextHooks({}); }
    // The spy ignores the font it receives, so the address of an int is enough to stand for one.
    // It must not be dereferenced.
    uikit::TQuickFont* Font = reinterpret_cast<uikit::TQuickFont*>(&FontStandIn);
    int FontStandIn = 0;
};

// The record is expressed relative to the clip: Bits points at the clip's top-left pixel, and the
// clip's left edge 5 is taken off both x values, giving 5 and 25. Vertically the font's offset of
// 2 is added back: the bottom is 20 - (4 - 2) = 18. The pitch is that of the full bitmap, 40 * 4 =
// 160.
TEST_F(DIBDrawText, FillsRenderRecordRelativeToClip) {
    TDIB d(40, 30, 32);
    d.SetClipRect({5, 4, 35, 24});
    TRect r{10, 8, 30, 20};
    d.DrawText(Font, u"Lumetra", r, 0x1A, 0xFF102030, 200);
    ASSERT_EQ(TTextSpy::Calls, 1);
    const TRecordView& rec = TTextSpy::Last;
    EXPECT_EQ(rec.Mode, 0);
    EXPECT_EQ(rec.Bits, d.PixelPtr(5, 4));
    EXPECT_EQ(rec.Pitch, 160);
    EXPECT_EQ(rec.ClipWidth, 30);
    EXPECT_EQ(rec.ClipHeight, 20);
    EXPECT_EQ(rec.Left, 5);
    EXPECT_EQ(rec.Top, 6);  // 8 − (4 − 2)
    EXPECT_EQ(rec.Right, 25);
    EXPECT_EQ(rec.Bottom, 18);
    EXPECT_EQ(TTextSpy::Text, u"Lumetra");
    EXPECT_EQ(rec.Color, 0xFF102030u);
    EXPECT_EQ(rec.Opacity, 200);
    EXPECT_EQ(rec.Flags, 0x1Au);
    EXPECT_EQ(rec.XSpacing, 0.5);
    EXPECT_EQ(rec.YSpacing, 1.25);
    EXPECT_EQ(rec.MaxXSpacing, 4);
    EXPECT_EQ(r, (TRect{10, 8, 30, 20}));  // not measuring: R stays
}

TEST_F(DIBDrawText, ZeroAlphaDrawsNothingButMeasures) {
    TDIB d(40, 30, 32);
    TRect r{10, 8, 30, 20};
    d.DrawText(Font, u"x", r, 0, 0xFFFFFFFF, 0);
    EXPECT_EQ(TTextSpy::Calls, 0);
    // With a report flag the renderer is called even at opacity 0, but DrawText adds
    // dtMeasureOnly. A caller can so measure text it does not show.
    d.DrawText(Font, u"x", r, dtReportRect, 0xFFFFFFFF, 0);
    ASSERT_EQ(TTextSpy::Calls, 1);
    EXPECT_TRUE(TTextSpy::Last.Flags & dtMeasureOnly);
    // Back in bitmap coordinates: x + clip left, y + clip top − YOffset, rounded to even.
    EXPECT_EQ(r, (TRect{1, 2, 21, 10}));
    TRect r2{10, 8, 30, 20};
    d.DrawText(Font, u"x", r2, dtReportRectClipTop, 0xFFFFFFFF, 256);
    // Here the font's offset is not taken off: 3.5 rounds to 4 and 12.5 to 12, both to the even
    // neighbour. In the case above the offset of 2 makes them 1.5 and 10.5, which become 2 and 10.
    EXPECT_EQ(r2, (TRect{1, 4, 21, 12}));  // relative to the clip's top alone
}

TEST_F(DIBDrawText, ClipToRectNarrowsAndRestores) {
    TDIB d(40, 30, 32);
    TRect r{10, 8, 30, 20};
    // The clip is narrowed to the text rectangle for the duration of the call, so the record's
    // origin and size come from the rectangle. The bitmap's own clip must be back afterwards.
    d.DrawText(Font, u"x", r, dtClipToRect, 0xFFFFFFFF, 256);
    EXPECT_EQ(TTextSpy::Last.ClipWidth, 20);
    EXPECT_EQ(TTextSpy::Last.Bits, d.PixelPtr(10, 8));
    EXPECT_EQ(d.ClipRect, (TRect{0, 0, 40, 30}));
    TRect outside{50, 50, 60, 60};
    // The rectangle misses the bitmap, so nothing is left to draw in. DrawText returns without
    // calling the renderer, reports an empty rectangle and still restores the clip.
    d.DrawText(Font, u"x", outside, dtClipToRect | dtReportRect, 0xFFFFFFFF, 256);
    EXPECT_EQ(TTextSpy::Calls, 1);
    EXPECT_EQ(outside, TRect{});
    EXPECT_EQ(d.ClipRect, (TRect{0, 0, 40, 30}));
}

TEST_F(DIBDrawText, WithoutFontLayerBitmapStaysAndMeasureReturnsRect) {
    // Removes the spy that SetUp installed. Without hooks both drawing and measuring must leave
    // the pixels and the rectangle alone.
    SetTextHooks({});
    TDIB d(8, 8, 32);
    dibtest::FillRandom(d, 4);
    TDIB before(d, true);
    TRect r{1, 2, 7, 6};
    d.DrawText(Font, u"abc", r, 0, 0xFFFFFFFF, 256);
    d.DrawText(Font, u"abc", r, dtReportRect, 0xFFFFFFFF, 256);
    EXPECT_EQ(r, (TRect{1, 2, 7, 6}));
    EXPECT_EQ(
        0, std::memcmp(before.SharedImage->PixelBuffer, d.SharedImage->PixelBuffer, size_t(d.SharedImage->ImageSize)));
}

TEST_F(DIBDrawText, TwentyFourBitsAreOnlyMeasured) {
    TDIB d(8, 8, 24);
    TRect r{0, 0, 8, 8};
    // The renderer is not called for drawing on a 24-bit bitmap. Measuring writes no pixels, so it
    // still works at this depth.
    d.DrawText(Font, u"a", r, 0, 0xFFFFFFFF, 256);
    EXPECT_EQ(TTextSpy::Calls, 0);
    d.DrawText(Font, u"a", r, dtReportRect, 0xFFFFFFFF, 256);
    EXPECT_EQ(TTextSpy::Calls, 1);
    EXPECT_TRUE(TTextSpy::Last.Flags & dtMeasureOnly);
}

// ---- depth conversion

TEST(DIBBitCount, TrueColourToPaletteAndBack) {
    TDIB d(3, 1, 24);
    SetRawPixel(d, 0, 0, 0xFF0000);
    SetRawPixel(d, 1, 0, 0x00FF00);
    SetRawPixel(d, 2, 0, 0xFFFFFF);
    d.SetBitCount(8);
    ASSERT_EQ(d.BitCount, 8);
    d.SetBitCount(32);
    EXPECT_EQ(RawPixel(d, 0, 0), 0xFFFF0000u);  // uniform table holds pure red, green and white
    EXPECT_EQ(RawPixel(d, 1, 0), 0xFF00FF00u);
    EXPECT_EQ(RawPixel(d, 2, 0), 0xFFFFFFFFu);
    // The 1-bit step keeps just black and white. Red differs from black in one channel and from
    // white in two, so it falls to black, while white survives the trip.
    d.SetBitCount(1);
    d.SetBitCount(24);
    EXPECT_EQ(RawPixel(d, 2, 0), 0xFFFFFFu);
    EXPECT_EQ(RawPixel(d, 0, 0), 0x000000u);  // red is nearer black than white
}

TEST(DIBBitCount, SixteenBitsThroughChannelFormat) {
    TDIB d(2, 1, 32);
    SetRawPixel(d, 0, 0, 0x12FFFFFF);
    SetRawPixel(d, 1, 0, 0x34000000);
    d.SetBitCount(16);
    EXPECT_EQ(d.ChannelFormat.RedBits, 5);
    EXPECT_EQ(d.ChannelFormat.RedShift, 10);
    uint16_t p;
    std::memcpy(&p, d.SharedImage->PixelBuffer, 2);
    // Each channel keeps five bits: 31 << 10 | 31 << 5 | 31 is 0x7FFF. The top bit stays 0, so the
    // source's alpha 0x12 is dropped. On the way back 31 must widen to 255, not to 248.
    EXPECT_EQ(p, 0x7FFF);
    d.SetBitCount(24);
    EXPECT_EQ(RawPixel(d, 0, 0), 0xFFFFFFu);
    EXPECT_EQ(RawPixel(d, 1, 0), 0u);
}

TEST(DIBBitCount, IndicesCopiedBetweenPaletteDepths) {
    TDIB d(3, 1, 8);
    d.SharedImage->PixelBuffer[0] = 1, d.SharedImage->PixelBuffer[1] = 0, d.SharedImage->PixelBuffer[2] = 1;
    d.SetBitCount(1);
    // Indices 1, 0, 1 are packed from the highest bit down, giving binary 101 at the top of the
    // byte, 0xA0. The mask leaves out the five bits that belong to no pixel.
    EXPECT_EQ(d.SharedImage->PixelBuffer[0] & 0xE0, 0xA0);
    d.SetBitCount(4);
    // At 4 bits the first pixel of a byte is in the high half: indices 1 and 0 make 0x10, and the
    // third pixel starts the next byte.
    EXPECT_EQ(d.SharedImage->PixelBuffer[0], 0x10);
    EXPECT_EQ(d.SharedImage->PixelBuffer[1] & 0xF0, 0x10);
}

// ---- frames

struct TFrameCase {
    // A positive FrameCount divides the strip, with frame starts rounded up: 10 pixels in 3 frames
    // start at 0, 4 and 7, so the frames are 4, 3 and 3 wide and FrameWidth reports the widest. A
    // negative one gives the frame width itself, so -4 means frames of 4 pixels.
    int Width, FrameCount, FrameWidth, Left1, Left2;
};
class DIBFrames : public ::testing::TestWithParam<TFrameCase> {};
TEST_P(DIBFrames, FrameGeometry) {
    const TFrameCase c = GetParam();
    TDIBmp b(c.Width, 2, 32);
    b.SetFrameCount(c.FrameCount);
    EXPECT_EQ(b.FrameWidth(), c.FrameWidth);
    EXPECT_EQ(b.FrameLeft(0), 0);
    EXPECT_EQ(b.FrameLeft(1), c.Left1);
    EXPECT_EQ(b.FrameLeft(2), c.Left2);
}
INSTANTIATE_TEST_SUITE_P(Strips, DIBFrames,
                         ::testing::Values(TFrameCase{10, 3, 4, 4, 7}, TFrameCase{9, 3, 3, 3, 6},
                                           TFrameCase{30, 1, 30, 30, 60}, TFrameCase{20, -4, 4, 4, 8},
                                           TFrameCase{11, 2, 6, 6, 11}));

TEST(DIBFrames, AssignCopiesFrameCountAndDrawMode) {
    TDIBmp a(12, 2, 32), b;
    a.SetFrameCount(3);
    a.SetDrawMode(dmAlphaBlend);
    b.Assign(&a);
    EXPECT_EQ(b.FrameCount(), 3);
    EXPECT_EQ(b.DrawMode(), dmAlphaBlend);
    EXPECT_EQ(b.SharedImage, a.SharedImage);
    std::unique_ptr<TDIB> c = a.CreateCopy(true);
    // CreateCopy returns a pointer to the base class, so the cast checks that the object made is a
    // TDIBmp and that its frame count came along.
    auto* strip = dynamic_cast<TDIBmp*>(c.get());
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->FrameCount(), 3);
}

TEST(DIBFrames, ListFollowsGlyph) {
    TDIBmpList list;
    TDIBmp strip(30, 10, 32);
    strip.SetFrameCount(3);
    list.SetGlyph(&strip);
    EXPECT_EQ(list.DefaultWidth, 10);
    EXPECT_EQ(list.DefaultHeight, 10);
    // Changing the list's own glyph must reach the list: the default width is worked out again as
    // 30 / 5 = 6. The strip passed to SetGlyph is not touched here.
    list.Glyph().SetFrameCount(5);
    EXPECT_EQ(list.DefaultWidth, 6);
    list.Glyph().Clear();  // empty glyph: the defaults stay
    EXPECT_EQ(list.DefaultWidth, 6);
}

TEST(DIBFrames, SetResolutionResamples) {
    dibtest::LoadLibraryOnce();
    for (int fallback = 0; fallback < 2; ++fallback) {
        std::unique_ptr<dibtest::THideGraphicsEntries> hide;
        if (fallback) hide = std::make_unique<dibtest::THideGraphicsEntries>();
        TDIBmp b(5, 3, 32);
        dibtest::FillRandom(b, 8);
        TDIB before(b, true);
        b.SetResolution(192, 1);  // nearest: each pixel becomes a 2 x 2 block
        // The factor is 192 / 96 = 2. Integer division by 2 in the check below then maps each
        // target pixel back to the source pixel it came from.
        ASSERT_EQ(b.Width, 10);
        ASSERT_EQ(b.Height, 6);
        EXPECT_EQ(b.Resolution, 192);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 10; ++x) ASSERT_EQ(RawPixel(b, x, y), RawPixel(before, x / 2, y / 2));
        b.SetResolution(72);  // below 96 counts as 96: back to the first size, once
        EXPECT_EQ(b.Width, 5);
        EXPECT_EQ(b.Resolution, 96);
        b.SetResolution(72);
        EXPECT_EQ(b.Width, 5);
    }
}

TEST(DIBFrames, SmoothResamplingKeepsFlatColour) {
    dibtest::LoadLibraryOnce();
    // Flags 0 scales to 144, a factor of 1.5, the others to 300, a factor of 3.125. At both sizes
    // the filter weights must add up to one, also at the borders, or the flat colour would darken
    // or shift.
    for (int flags : {0, 2, 0x10000, 0x20000}) {
        TDIBmp b(8, 8, 24);
        b.FillRect({0, 0, 8, 8}, 0x336699);
        b.SetResolution(flags == 0 ? 72 * 2 : 300, flags);
        for (int y = 0; y < b.Height; ++y)
            for (int x = 0; x < b.Width; ++x) ASSERT_EQ(RawPixel(b, x, y), 0x336699u) << flags;
    }
    TDIBmp p(4, 4, 8);
    p.SetResolution(192);  // palette pictures go to 24 bits unless nearest
    EXPECT_EQ(p.BitCount, 24);
    TDIBmp q(4, 4, 8);
    q.SetResolution(192, 1);
    EXPECT_EQ(q.BitCount, 8);
    EXPECT_EQ(q.Width, 8);
}

// ---- temporary bitmap pool

TEST(DIBTempPool, LendsAndTakesBack) {
    // The pool is shared by the whole process, so it is emptied first; otherwise the entry counts
    // below would depend on earlier users.
    EmptyTempBitmaps();
    TDIB* a = AcquireTempBitmap(10, 8, true);
    EXPECT_EQ(a->BitCount, 32);
    EXPECT_EQ(a->ClipRect, (TRect{0, 0, 10, 8}));
    TDIB* b = AcquireTempBitmap(0, -3, true);  // in use: a second one, 1 x 1
    EXPECT_NE(a, b);
    EXPECT_EQ(b->Width, 1);
    // The pool keeps ownership: a caller returns a bitmap here and must not delete it. The object
    // stays in the pool, marked as free through its clip rectangle, and the next matching request
    // gets the same pointer.
    ReleaseTempBitmap(a);
    EXPECT_EQ(a->Bits, nullptr);  // memory-only entries give their pixels back
    EXPECT_EQ(a->ClipRect.Left, TempBitmapFreeMarker);
    TDIB* c = AcquireTempBitmap(4, 4, true);
    EXPECT_EQ(c, a);
    EXPECT_EQ(c->Width, 4);
    EXPECT_EQ(TempBitmapCount(), 2);
    // A section request skips memory-only entries; a released section keeps its larger pixels.
    ReleaseTempBitmap(c);
    TDIB* s = AcquireTempBitmap(6, 6, false);
    EXPECT_NE(s, a);
    EXPECT_TRUE(s->IsSection());
    // Moves the origin on purpose, so that the next loan can show that a reused entry comes back
    // with its origin at zero.
    s->MoveOrigin(2, 2);
    ReleaseTempBitmap(s);
    EXPECT_NE(s->Bits, nullptr);
    TDIB* again = AcquireTempBitmap(3, 3, false);
    EXPECT_EQ(again, s);
    // A reused section may be larger than requested: its width is still 6 for a 3 x 3 request.
    // Callers must take the usable area from ClipRect, not from Width and Height.
    EXPECT_EQ(again->Width, 6);
    EXPECT_EQ(again->OriginX, 0);
    EXPECT_EQ(again->ClipRect, (TRect{0, 0, 3, 3}));
    ReleaseTempBitmap(nullptr);
    TDIB stranger(2, 2, 32);
    ReleaseTempBitmap(&stranger);  // not pooled: ignored
    EXPECT_EQ(stranger.ClipRect, (TRect{0, 0, 2, 2}));
    const int live = platform::LiveGraphicsObjects();
    // Emptying also removes entries that are still on loan, as b and again are here, so their
    // pointers must not be used afterwards. The two system objects given back are the section and
    // its context.
    EmptyTempBitmaps();
    EXPECT_EQ(TempBitmapCount(), 0);
    EXPECT_EQ(platform::LiveGraphicsObjects(), live - 2);
}

// ---- palette manager

TEST(DIBPalette, EqualTablesShareOneLogicalPalette) {
    // The counts are compared with their values at the start, since the manager is shared by the
    // process and may already hold entries.
    const int items = TPaletteManager::Instance().ItemCount();
    const int live = platform::LiveGraphicsObjects();
    {
        TDIB a(2, 2, 8), b(3, 3, 8), c(2, 2, 4);
        uint8_t table[256 * 4] = {};
        table[4] = 200;
        a.SetColorTable(table, 256);
        b.SetColorTable(table, 256);
        platform::TPaletteHandle pa = a.Palette(), pb = b.Palette();
        EXPECT_NE(pa, nullptr);
        EXPECT_EQ(pa, pb);
        EXPECT_EQ(platform::PaletteEntryCount(pa), 256);
        // Two bitmaps with equal tables add just one item to the manager. Each holds a reference,
        // so the palette lives until the last of them lets go.
        EXPECT_EQ(TPaletteManager::Instance().ItemCount(), items + 1);
        EXPECT_NE(c.Palette(), pa);
        EXPECT_EQ(platform::PaletteEntryCount(c.Palette()), 16);
        table[8] = 1;
        b.SetColorTable(table, 256);  // re-asked after the change
        // Bitmap a still holds the first palette, so the handle b gets for its changed table has
        // to be a different one.
        EXPECT_NE(b.Palette(), pa);
        TDIB t(2, 2, 24);
        EXPECT_EQ(t.Palette(), nullptr);
    }
    EXPECT_EQ(TPaletteManager::Instance().ItemCount(), items);
    EXPECT_EQ(platform::LiveGraphicsObjects(), live);
}

TEST(DIBPalette, SetPaletteTakesEntries) {
    uint8_t entries[3 * 4] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0};
    platform::TPaletteHandle p = platform::CreateLogicalPalette(entries, 3);
    TDIB d(2, 2, 8);
    d.SetPalette(p);
    // Just the three entries of the palette are compared; what follows them in the table is not
    // checked. The test deletes the palette itself, so SetPalette copies its entries and does not
    // take over the handle.
    EXPECT_EQ(0, std::memcmp(d.ColorTablePtr, entries, sizeof entries));
    platform::DeletePalette(p);
}

TEST(DIBPalette, ReleaseClearsHandle) {
    uint8_t table[16 * 4] = {};
    platform::TPaletteHandle h = TPaletteManager::Instance().Acquire(table, 16);
    platform::TPaletteHandle h2 = TPaletteManager::Instance().Acquire(table, 16);
    EXPECT_EQ(h, h2);
    // Release takes the handle by reference and clears it, so the holder cannot use it again by
    // mistake. The palette itself stays until the second reference is released.
    TPaletteManager::Instance().Release(h);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(platform::PaletteEntryCount(h2), 16);  // one reference left
    TPaletteManager::Instance().Release(h2);
}

// ---- vector renderer hand-off

struct TRendererSpy {
    // As with the text hooks, the callbacks carry no context for the test, so their last arguments
    // are kept in statics. Create returns the address of Token, a non-null value that is
    // recognisable when it comes back.
    static inline int Created = 0, Released = 0;
    static inline double Factor = 0, TX = 0, TY = 0;
    static inline uint8_t* Bits = nullptr;
    static inline int32_t W = 0, H = 0;
    static inline int64_t S = 0;
    static inline TRect Clip;
    static inline int Token = 0;
    static void* Create() {
        ++Created;
        return &Token;
    }
    static void Release(void*) { ++Released; }
    static void SetFactor(void*, double F) { Factor = F; }
    static void Attach(void*, uint8_t* B, int32_t w, int32_t h, int64_t s) { Bits = B, W = w, H = h, S = s; }
    static void ClipBox(void*, int32_t l, int32_t t, int32_t r, int32_t b) { Clip = {l, t, r, b}; }
    static void Translate(void*, double x, double y) { TX = x, TY = y; }
    static double PPI() { return 192; }
};

TEST(DIBRenderer, AttachedOnFirstUseAndFollowsOrigin) {
    // The hooks are given by position, so their order must match the fields of the hook structure.
    SetRendererHooks({TRendererSpy::Create, TRendererSpy::Release, TRendererSpy::SetFactor, TRendererSpy::Attach,
                      TRendererSpy::ClipBox, TRendererSpy::Translate, TRendererSpy::PPI});
    TRendererSpy::Created = TRendererSpy::Released = 0;
    {
        TDIB d(10, 6, 32);
        // The origin is moved before a renderer exists. The first RendererOf call must therefore
        // pass on the present origin as well as the pixels, which the check for TX = 2 confirms.
        d.MoveOrigin(2, 1);
        EXPECT_EQ(d.RendererOf(), &TRendererSpy::Token);
        EXPECT_EQ(d.RendererOf(), &TRendererSpy::Token);
        EXPECT_EQ(TRendererSpy::Created, 1);
        EXPECT_DOUBLE_EQ(TRendererSpy::Factor, 1.5);  // 192 / (192 × 2/3)
        EXPECT_EQ(TRendererSpy::Bits, d.SharedImage->PixelBuffer);
        EXPECT_EQ(TRendererSpy::W, 10);
        EXPECT_EQ(TRendererSpy::S, 40);
        EXPECT_EQ(TRendererSpy::Clip, (TRect{0, 0, 10, 6}));  // clip box in pixels
        EXPECT_EQ(TRendererSpy::TX, 2);
        d.MoveOrigin(3, 4, 1);
        // The offsets add up to 2 + 3 and 1 + 4, and the attached renderer hears of the new origin
        // without another RendererOf call.
        EXPECT_EQ(TRendererSpy::TX, 5);
        EXPECT_EQ(TRendererSpy::TY, 5);
        d.SetClipRect({0, 0, 2, 2}, 1);
        // In pixels the rectangle is {5, 5, 7, 7} after adding the origin (5, 5).
        EXPECT_EQ(TRendererSpy::Clip, (TRect{5, 5, 7, 6}));  // cut to the bitmap's 6 rows
        d.SetSize(4, 4, 32);                                 // a new image is attached again
        EXPECT_EQ(TRendererSpy::W, 4);
    }
    EXPECT_EQ(TRendererSpy::Released, 1);
    // The hooks are removed after the inner scope has ended, so that the bitmap's destructor can
    // still give its renderer back through Release.
    SetRendererHooks({});
    TDIB e(2, 2, 32);
    EXPECT_EQ(e.RendererOf(), nullptr);  // no renderer unit: nothing attached
}

// A clip larger than the bitmap, or origins near the ends of the 32-bit range, never let a
// primitive reach past the pixels (the sanitizer build checks every byte).
TEST(DIBClip, IsAlwaysCutToTheBitmap) {
    for (int bits : {24, 32}) {
        TDIB d(8, 4, bits);
        d.SetClipRect({-1000, -1000, 1000, 1000});
        EXPECT_EQ(d.ClipRect, (TRect{0, 0, 8, 4}));
        d.FillRect({-5, -5, 50, 50}, 0xFF123456, 256);
        d.MoveOrigin(INT32_MAX, INT32_MIN);
        d.SetClipRect({INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX});
        // The width of this rectangle is 2^32 - 1 and does not fit in 32 bits, and adding the
        // origin to its edges would overflow too. The limits have to be computed in a wider type
        // or cut before they are added.
        d.FillRect({INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, 0xFF654321, 256);
        TDIB small(2, 2, bits);
        small.CopyRect(d, INT32_MAX - 1, INT32_MAX - 1, {0, 0, 2, 2});
        d.CopyRect(small, 0, 0, {INT32_MAX - 1, INT32_MAX - 1, INT32_MAX, INT32_MAX});
        d.ResetClipRect();
        EXPECT_FALSE(IsRectEmpty(d.ClipRect));
    }
}

// ---- unit start

TEST(DIBUnit, StartTables) {
    InitDIBmp();
    // The value equals 1 - 4/3 * (sqrt(2) - 1), and the next one is 1 / sin(pi / 4), the square
    // root of 2.
    EXPECT_NEAR(CircleKappa, 0.44771525, 1e-8);
    EXPECT_NEAR(InvSinQuarterPi, 1.41421356, 1e-8);
    EXPECT_FLOAT_EQ(GammaTable[0], 0);
    EXPECT_FLOAT_EQ(GammaTable[255], 255);
    // The two tables use the exponents 1.4 and 1 / 1.4 on a scale of 0 to 255, so one undoes the
    // other. Entry 128 is about 97, and entry 64 of the inverse about 95.
    EXPECT_NEAR(GammaTable[128], 255 * std::pow(128 / 255.0, 1.4), 1e-3);
    EXPECT_NEAR(InvGammaTable[64], 255 * std::pow(64 / 255.0, 1 / 1.4), 1e-3);
    // The table goes on past 255, so index 256 is valid and its value continues the curve instead
    // of stopping at 255.
    EXPECT_GT(GammaTable[256], 255);
}

}  // namespace

// 24 to 32 bits in one pass per row: colours copied, alpha opaque, at every width that ends a
// vector step differently (the sanitizer build checks the last row reads nothing past the pixels).
TEST(DIBCopyRect, TwentyFourToThirtyTwoIsOpaqueAtEveryWidth) {
    for (int w = 1; w <= 21; ++w) {
        // The target is two columns wider, which leaves one column on each side of the copy to
        // show a write that goes too far. When w is 4 the source row is exactly 12 bytes without
        // padding, so reading the last pixel of the last row as four bytes would pass the end of
        // the image.
        TDIB s(w, 2, 24), t(w + 2, 2, 32);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* p = s.PixelPtr(x, y);
                // The three bytes follow different formulas, so swapped channels or a wrong column
                // are noticed. The second one passes 255 at x = 20 (261) and wraps to 5, which
                // does no harm because the check reads the stored byte.
                p[0] = uint8_t(x * 7 + y), p[1] = uint8_t(x * 13 + 1), p[2] = uint8_t(200 - x);
            }
        t.FillRect({0, 0, w + 2, 2}, 0x11223344, 256);
        s.CopyRect(t, 1, 0, {0, 0, w, 2});
        for (int y = 0; y < 2; ++y) {
            EXPECT_EQ(t.GetPixel(0, y), 0x11223344u) << w;
            EXPECT_EQ(t.GetPixel(w + 1, y), 0x11223344u) << w;
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = s.PixelPtr(x, y);
                EXPECT_EQ(t.GetPixel(x + 1, y), 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]) << w;
            }
        }
    }
}
