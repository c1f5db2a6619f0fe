// The kit's cursors, drawn from the cursor font with the real font-cache library: which slots
// they fill, their size by the shared settings and the system's cursor size, their hot spots,
// the default cursor by the input device type, their removal, and golden sheets of every cursor
// at 1x and 2x (hot spots marked).
#include "uikit/KitCursors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Registry.h"
#include "platform/headless/Injection.h"
#include "platform/headless/TestHooks.h"
#include "platform/vcl/Forms.h"
#include "support/Golden.h"
#include "uikit/QuickDispMetrics.h"
#include "uikit/QuickFont.h"
#include "uikit/TouchTools.h"

namespace {

using namespace uikit;
using platform::headless::ReadCursorImage;
using platform::headless::TScreenPicture;

// Every slot the kit draws, in build order.
std::vector<int32_t> KitSlots() {
    std::vector<int32_t> slots;
    for (int32_t s = 200; s <= 213; ++s)
        if (KitCursorGlyph(s)) slots.push_back(s);
    for (int32_t s = -22; s <= 0; ++s)
        if (KitCursorGlyph(s)) slots.push_back(s);
    return slots;
}

// The inked box of a cursor picture (alpha above 0).
struct TInk {
    int32_t Left = INT32_MAX, Top = INT32_MAX, Right = -1, Bottom = -1;
};
TInk InkOf(const TScreenPicture& P) {
    TInk k;
    for (int32_t y = 0; y < P.Height; ++y)
        for (int32_t x = 0; x < P.Width; ++x)
            if (P.At(x, y) >> 24) {
                k.Left = std::min(k.Left, x), k.Top = std::min(k.Top, y);
                k.Right = std::max(k.Right, x + 1), k.Bottom = std::max(k.Bottom, y + 1);
            }
    return k;
}

class KitCursors : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitQuickFonts(); }
    static void TearDownTestSuite() { FinalizeQuickFonts(); }
    void SetUp() override {
        if (!FontCacheLoaded()) GTEST_SKIP() << "the font cache library was not built";
        platform::headless::ResetWindowSystem();
        vcl::InitVcl();
        InitTouchTools();
        InitDispMetrics();
    }
    void TearDown() override {
        FinalizeKitCursors();
        CursorsPPISetting = 0;
        FinalizeDispMetrics();
        FinalizeTouchTools();
        vcl::FinalizeVcl();
        platform::headless::ResetWindowSystem();
        platform::ResetScreen();
    }
    // The unit started on the screen as set, its cursors built.
    void Build(int32_t CursorsPPI = 0) {
        CursorsPPISetting = CursorsPPI;
        InitKitCursors();
        ASSERT_TRUE(KitCursorsPending());  // asked for, drawn at the first need
        EnsureKitCursors();
        ASSERT_FALSE(KitCursorsPending());
    }
    static TScreenPicture Slot(int32_t S) { return ReadCursorImage(vcl::Screen->Cursors(S)); }
    // Every kit cursor side by side over the selector's cell grey, its hot spot in red.
    static testsupport::TImage Sheet() {
        const std::vector<int32_t> slots = KitSlots();
        int32_t cell = 0;
        for (int32_t s : slots) cell = std::max(cell, Slot(s).Width);
        testsupport::TImage sheet(int(cell * int32_t(slots.size())), int(cell), 0xFF545D62);
        for (size_t i = 0; i < slots.size(); ++i) {
            const TScreenPicture p = Slot(slots[i]);
            for (int32_t y = 0; y < p.Height; ++y)
                for (int32_t x = 0; x < p.Width; ++x) {
                    const uint32_t c = p.At(x, y), a = c >> 24;
                    uint8_t* d = sheet.At(int(int32_t(i) * cell + x), int(y));
                    // Premultiplied over opaque: d = c + d (1 - a).
                    for (int k = 0; k < 3; ++k)
                        d[k] = uint8_t(std::min<uint32_t>(255, (c >> (16 - 8 * k) & 255) + d[k] * (255 - a) / 255));
                }
            sheet.SetArgb(int(int32_t(i) * cell + p.OffsetX), int(p.OffsetY), 0xFFFF0000);
        }
        return sheet;
    }
};

// The slots with a glyph hold kit shapes; the others keep the platform's.
TEST_F(KitCursors, FillTheSlotsThatHaveAGlyph) {
    Build();
    for (int32_t s : KitSlots()) {
        SCOPED_TRACE(s);
        const platform::TCursorHandle c = vcl::Screen->Cursors(s);
        EXPECT_EQ(platform::CursorSystemId(c), 0);
        EXPECT_GT(ReadCursorImage(c).Width, 0);
    }
    struct TKept {
        int32_t Slot, SystemId;
    };
    using namespace platform;
    for (const TKept k : {TKept{vcl::crIBeam, IdcIBeam}, TKept{vcl::crHourGlass, IdcWait},
                          TKept{vcl::crAppStart, IdcAppStarting}, TKept{vcl::crSQLWait, IdcWait}, TKept{204, IdcArrow}})
        EXPECT_EQ(CursorSystemId(vcl::Screen->Cursors(k.Slot)), k.SystemId) << k.Slot;
    EXPECT_EQ(vcl::Screen->Cursors(vcl::crNone), nullptr);
    // The default cursor is the arrow's glyph while the device type is 0.
    EXPECT_EQ(Slot(vcl::crDefault).Pixels, Slot(vcl::crArrow).Pixels);
}

// The size: the system's cursor size, or "Cursors PPI" above 95 as PPI x 32 / 96; each picture
// square, a multiple of 16 and holding all its ink; the glyphs grow with the size.
TEST_F(KitCursors, SizeFollowsTheSettingsOrTheSystem) {
    struct TCase {
        int32_t SystemSize, CursorsPPI;
        bool Shadow;
        int32_t Size;
    };
    std::vector<int32_t> arrowHeights;
    for (const TCase c : {TCase{32, 0, true, 32}, TCase{32, 95, true, 32}, TCase{48, 0, true, 48},
                          TCase{32, 144, true, 48}, TCase{32, 192, false, 64}, TCase{32, 192, true, 64}}) {
        SCOPED_TRACE(testing::Message() << c.SystemSize << " " << c.CursorsPPI << " " << c.Shadow);
        platform::TScreenSettings st;
        st.CursorWidth = st.CursorHeight = c.SystemSize;
        st.CursorShadow = c.Shadow;
        platform::SetScreenSettings(st);
        Build(c.CursorsPPI);
        EXPECT_EQ(KitCursorSize(), c.Size);
        for (int32_t s : KitSlots()) {
            const TScreenPicture p = Slot(s);
            EXPECT_EQ(p.Width, p.Height) << s;
            EXPECT_EQ(p.Width % 16, 0) << s;
            // The ink starts at the picture's corner (one pixel in with the shadow) and the
            // picture is its box rounded up to a multiple of 16 (with the shadow's room).
            const TInk k = InkOf(p);
            EXPECT_LE(std::min(k.Left, k.Top), c.Shadow ? 3 : 2) << s;
            EXPECT_LT(p.Width, std::max(k.Right, k.Bottom) + 16 + (c.Shadow ? 4 : 0)) << s;
        }
        const TInk arrow = InkOf(Slot(vcl::crArrow));
        arrowHeights.push_back(arrow.Bottom - arrow.Top);
        FinalizeKitCursors();
    }
    // Glyphs 16, 16, 24, 24 and 32 pixels high: the arrow's ink grows in step.
    EXPECT_EQ(arrowHeights[0], arrowHeights[1]);
    EXPECT_NEAR(arrowHeights[2], arrowHeights[0] * 1.5, 3);
    EXPECT_EQ(arrowHeights[2], arrowHeights[3]);
    EXPECT_NEAR(arrowHeights[5], arrowHeights[0] * 2, 4);
}

// Every hot spot lies inside its picture, on the cursor's ink or next to it; the arrow's lies in
// the white of its tip.
TEST_F(KitCursors, HotSpotsLieOnTheInk) {
    for (int32_t ppi : {0, 192}) {
        SCOPED_TRACE(ppi);
        Build(ppi);
        for (int32_t s : KitSlots()) {
            const TScreenPicture p = Slot(s);
            ASSERT_GE(p.OffsetX, 0) << s;
            ASSERT_LT(p.OffsetX, p.Width) << s;
            ASSERT_LT(p.OffsetY, p.Height) << s;
            uint32_t near = 0;
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx) near = std::max(near, p.At(p.OffsetX + dx, p.OffsetY + dy) >> 24);
            EXPECT_GE(near, 0x80u) << "slot " << s;
        }
        const TScreenPicture arrow = Slot(vcl::crArrow);
        const uint32_t tip = arrow.At(arrow.OffsetX, arrow.OffsetY);
        EXPECT_GE(tip >> 24, 0xC0u);
        EXPECT_GE(tip >> 16 & 255, 0xA0u);  // white, not the outline
        const TInk k = InkOf(arrow);        // up and left of it only the outline
        EXPECT_LE(arrow.OffsetX - k.Left, ppi ? 5 : 3);
        EXPECT_LE(arrow.OffsetY - k.Top, ppi ? 6 : 4);
        FinalizeKitCursors();
    }
}

// Switching the device type from 0 to 2 rebuilds the cursors: the default one shows "u" instead
// of "Z"; kept cursors stay as they are.
TEST_F(KitCursors, DefaultCursorFollowsTheInputDeviceType) {
    Build();
    const TScreenPicture arrow = Slot(vcl::crDefault);
    const platform::TCursorHandle u = BuildCursor(u'u', NoCursorSlot, 0xFFFFFFFF, nullptr);
    const TScreenPicture touch = ReadCursorImage(u);
    platform::DestroyCursor(u);
    ASSERT_NE(touch.Pixels, arrow.Pixels);
    SetInputDeviceType(2, true);
    EXPECT_EQ(Slot(vcl::crDefault).Pixels, arrow.Pixels);
    SetInputDeviceType(0, true);
    SetInputDeviceType(2, false);
    EXPECT_EQ(Slot(vcl::crDefault).Pixels, touch.Pixels);
    EXPECT_EQ(Slot(vcl::crArrow).Pixels, arrow.Pixels);
    SetInputDeviceType(0, false);
    EXPECT_EQ(Slot(vcl::crDefault).Pixels, arrow.Pixels);
}

// The shared settings at start-up: "Input device type" 2 and "Cursors PPI" 144 give 48-pixel
// cursors whose default is the touch glyph.
TEST_F(KitCursors, SharedSettingsChooseTheSizeAndTheDefault) {
    FinalizeDispMetrics();
    platform::RegClear();
    platform::RegWriteInteger(platform::THive::CurrentUser, SharedSettingsKey, "Input device type", 2);
    platform::RegWriteInteger(platform::THive::CurrentUser, SharedSettingsKey, "Cursors PPI", 144);
    InitDispMetrics();
    platform::RegClear();
    EXPECT_EQ(InputDeviceType, 2);
    InitKitCursors();
    EnsureKitCursors();
    EXPECT_EQ(KitCursorSize(), 48);
    const platform::TCursorHandle u = BuildCursor(u'u', NoCursorSlot, 0xFFFFFFFF, nullptr);
    EXPECT_EQ(Slot(vcl::crDefault).Pixels, ReadCursorImage(u).Pixels);
    EXPECT_NE(Slot(vcl::crDefault).Pixels, Slot(vcl::crArrow).Pixels);
    platform::DestroyCursor(u);
}

// Removing them gives every slot back to the platform and frees the kit's shapes; a unit that
// never built them changes nothing.
TEST_F(KitCursors, RemovalBringsThePlatformsCursorsBack) {
    Build();
    std::vector<platform::TCursorHandle> made;
    for (int32_t s : KitSlots()) made.push_back(vcl::Screen->Cursors(s));
    FinalizeKitCursors();
    for (int32_t s : KitSlots()) EXPECT_NE(platform::CursorSystemId(vcl::Screen->Cursors(s)), 0) << s;
    for (platform::TCursorHandle c : made) EXPECT_TRUE(ReadCursorImage(c).Pixels.empty());
    EXPECT_EQ(KitCursorSize(), 0);
    EXPECT_EQ(KitDefaultCursor(), nullptr);
    BuildKitCursors();  // the unit is down: nothing
    EXPECT_NE(platform::CursorSystemId(vcl::Screen->Cursors(vcl::crArrow)), 0);
}

TEST_F(KitCursors, GoldenSheets) {
    struct TCase {
        int32_t CursorsPPI;
        const char* Name;
    };
    for (const TCase c : {TCase{0, "cursors_1x"}, TCase{192, "cursors_2x"}}) {
        Build(c.CursorsPPI);
        testsupport::ExpectMatchesGolden(Sheet(), "uikit", c.Name, testsupport::TGoldenKind::Text);
        FinalizeKitCursors();
    }
}

}  // namespace
