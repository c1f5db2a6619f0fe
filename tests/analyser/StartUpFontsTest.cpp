// The library's start-up and the first instance, its editor's controls and their fonts made, leave
// the system's fonts unread (reading them takes longer than a host should wait for a plugin); the
// editor's first drawing reads them once, and the audio thread never reads them.
#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "PlugHost.h"
#include "uikit/QuickFont.h"

using testhost::TPlug;

TEST(StartUpFonts, FirstInstanceReadsNoFontsItsFirstDrawingReadsThemOnce) {
    plugin::FinalizePlugLibrary();  // a fresh start-up, whatever ran before in this process
    const uint32_t before = uikit::QuickFontResolutions();
    plugin::InitPlugLibrary();
    ASSERT_TRUE(uikit::QuickFontsInitialized());
    EXPECT_EQ(uikit::QuickFontResolutions(), before);
    TPlug plug;  // an instance through CreatePlugInstance, with its editor's controls
    ASSERT_TRUE(plug.P().Form);
    EXPECT_EQ(uikit::QuickFontResolutions(), before);
    plug.Message(plugsdk::hmSampleRate, 0, 48000);
    EXPECT_EQ(uikit::QuickFontResolutions(), before);
    plug.Activate();  // the editor shown: drawn, its text measured
    TPlug::Pump();
    EXPECT_EQ(uikit::QuickFontResolutions(), before + 1);

    std::mt19937 rng(3);
    std::uniform_real_distribution<float> d(-1, 1);
    std::vector<float> in(2 * 8192);
    for (float& x : in) x = d(rng);
    const int32_t fill = plug.P().FillPosition.load();
    std::thread audio([&] { plug.Render(in); });  // several analysed frames
    audio.join();
    EXPECT_NE(plug.P().FillPosition.load(), fill);  // the analysis ran
    plug.Activate();                                // drawn again
    TPlug::Pump();

    EXPECT_GE(uikit::FindAlias("P_Normal"), 0);            // the table is the one read
    EXPECT_EQ(uikit::QuickFontResolutions(), before + 1);  // read once, by the first drawing
}
