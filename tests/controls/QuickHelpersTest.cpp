// The kit's process-wide helpers: button flags, message draining and pumping, forwarded clicks,
// the timer period and the start-up choices.
#include "controls/QuickHelpers.h"

#include "KitFixture.h"
#include "platform/Timers.h"

namespace controls::test {
namespace {

TEST(ButtonDownFlag, KeepsTheHighByteAndReducesThePressedBit) {
    struct TCase {
        uint16_t State, Flag;
    };
    // The high byte passes unchanged and bit 0x80 of the low byte becomes 1; the other low bits
    // are dropped. So 0x12FF gives 0x1201, and 0xAB01 gives 0xAB00.
    for (TCase c : {TCase{0x0000, 0x0000}, TCase{0x0080, 0x0001}, TCase{0x007F, 0x0000}, TCase{0xFF80, 0xFF01},
                    TCase{0x12FF, 0x1201}, TCase{0xAB01, 0xAB00}})
        EXPECT_EQ(ButtonDownFlag(c.State), c.Flag) << std::hex << c.State;
}

TEST_F(KitTest, DrainMouseMovesRemovesOneAndKeepsAQuitRequest) {
    MakeRoot();
    const platform::TWindowHandle h = Root->Handle();
    platform::PostMessage(h, platform::MsgMouseMove, 0, 0);
    // The two moves differ in LParam, so the one that is left can be recognised: 1 means the older
    // was removed.
    platform::PostMessage(h, platform::MsgMouseMove, 0, 1);
    DrainMouseMoves(h);
    platform::TMessage m;
    ASSERT_TRUE(platform::PeekMessage(m, h, platform::MsgMouseMove, platform::MsgMouseMove, true));
    EXPECT_EQ(m.LParam, 1);
    platform::PostQuitMessage(7);
    // No move is queued now, just the quit. On Windows a filtered peek can still return a quit, so
    // the drain must put it back with its exit code.
    DrainMouseMoves(h);
    // Taking the quit out here also keeps it from ending a later test's message loop.
    ASSERT_TRUE(platform::PeekMessage(m, 0, 0, 0, true));
    EXPECT_EQ(m.Msg, platform::MsgQuit);
    EXPECT_EQ(m.WParam, 7u);
}

TEST_F(KitTest, PumpPaintMessagesPaintsAndDispatchesNothingElse) {
    MakeRoot();
    auto* a = new TBox(Root, vcl::Bounds(10, 10, 20, 20), 0xFFFF0000);
    Pump();
    const int before = a->Paints;
    platform::PostMessage(Root->Handle(), platform::MsgMouseMove, 0, 0);
    a->Invalidate();
    // One invalid window gives one paint message; the mouse move posted before it must stay
    // queued.
    EXPECT_EQ(PumpPaintMessages(5), 1);
    EXPECT_EQ(a->Paints, before + 1);
    platform::TMessage m;
    EXPECT_TRUE(platform::PeekMessage(m, Root->Handle(), platform::MsgMouseMove, platform::MsgMouseMove, true));
}

TEST_F(KitTest, ForwardClickReleasesOnOneControlAndPressesTheOther) {
    MakeRoot();
    auto* a = new TPanelBox(Root, vcl::Bounds(10, 10, 40, 40), 0xFFFF0000, false, &L, "a");
    auto* b = new TPanelBox(Root, vcl::Bounds(60, 10, 40, 40), 0xFF00FF00, false, &L, "b");
    Pump();
    // a's (55, 5) is root point (65, 15), and b starts at (60, 10). The release has to come first,
    // so that a's press is over before b's begins.
    ForwardClick(a, b, fbLeft, {}, 55, 5);  // a's (55, 5) is b's (5, 5)
    EXPECT_EQ(L, (Log{"a up 55,5", "b down 5,5"}));
    // Ends the press that was forwarded to b, so no button state is left behind.
    b->Perform(platform::MsgLButtonUp, 0, 0);
}

TEST(TimerResolution, EachRequestEndsThePreviousOne) {
    // -1 withdraws a request that may remain from earlier code, so the test starts with none.
    SetTimerResolution(-1);
    const platform::TTimerPeriodCaps caps = platform::TimerPeriodCaps();
    SetTimerResolution(0);
    EXPECT_EQ(TimerResolution(), caps.PeriodMin);
    // Values out of range are clamped to the device's limits: 0 became PeriodMin and this one
    // becomes PeriodMax.
    SetTimerResolution(caps.PeriodMax + 5);
    EXPECT_EQ(TimerResolution(), caps.PeriodMax);
    // Ending a period that is not in force fails, which shows that the second request had already
    // ended the first.
    EXPECT_FALSE(platform::EndTimerPeriod(caps.PeriodMin));  // the first request was ended
    SetTimerResolution(-1);
    EXPECT_EQ(TimerResolution(), -1);
    EXPECT_FALSE(platform::EndTimerPeriod(caps.PeriodMax));
}

TEST(QuickHelpersStart, FixesTheNumberFormatAndChoosesTheInterfaceFonts) {
    InitQuickHelpers();
    EXPECT_EQ(NumberFormat.DecimalSeparator, '.');
    EXPECT_EQ(NumberFormat.ThousandSeparator, 0);
    EXPECT_NE(UpdateLayeredWindowEntry, nullptr);
    std::string file;
    uint8_t style = 0;
    // The result depends on the fonts of the machine, so each branch checks the whole set of names
    // that belongs to its case.
    if (uikit::LookupInstalledFont("Segoe UI", 0, file, style) == 1) {
        EXPECT_EQ(MainFontName, "Segoe UI");
        EXPECT_EQ(FontFileName, "segoeui");
        EXPECT_EQ(InterfaceEllipsis, u"\u22EF");
    } else {
        EXPECT_EQ(MainFontName, "Arial");
        EXPECT_EQ(AltFontName, "Tahoma");
        EXPECT_EQ(FontFileName, "arial");
        EXPECT_EQ(InterfaceEllipsis, u"-");
    }
    FinalizeQuickHelpers();
}

TEST(Folders, EndWithASlashAndFallBackToTheTemporaryFolder) {
    EXPECT_EQ(TempFolder().back(), '/');
    // An unknown folder id yields the temporary folder rather than an empty path.
    EXPECT_EQ(SpecialFolder(0x7777), TempFolder());
    EXPECT_EQ(SpecialFolder(sfPersonal).back(), '/');
    EXPECT_FALSE(FileExistsQuiet(""));
    EXPECT_FALSE(FileExistsQuiet(TempFolder()));  // a folder is not a file
}

}  // namespace
}  // namespace controls::test
