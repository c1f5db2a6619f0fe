// The library's start-up leaves the system's fonts unread (reading them takes longer than a host
// should wait for a plugin); the first instance's editor reads them once, for its controls' fonts,
// and the audio thread never reads them.
#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "PlugHost.h"
#include "uikit/QuickFont.h"

using testhost::TPlug;

TEST(StartUpFonts, FirstInstanceAndItsAudioReadNoFonts) {
    plugin::FinalizePlugLibrary();  // a fresh start-up, whatever ran before in this process
    const uint32_t before = uikit::QuickFontResolutions();
    plugin::InitPlugLibrary();
    ASSERT_TRUE(uikit::QuickFontsInitialized());
    EXPECT_EQ(uikit::QuickFontResolutions(), before);
    TPlug plug;  // an instance through CreatePlugInstance, with its editor's controls
    EXPECT_EQ(uikit::QuickFontResolutions(), before + 1);
    plug.Message(plugsdk::hmSampleRate, 0, 48000);
    plug.Activate();  // the user-interface thread may read them here, for drawing
    const uint32_t shown = uikit::QuickFontResolutions();

    std::mt19937 rng(3);
    std::uniform_real_distribution<float> d(-1, 1);
    std::vector<float> in(2 * 8192);
    for (float& x : in) x = d(rng);
    const int32_t fill = plug.P().FillPosition.load();
    std::thread audio([&] { plug.Render(in); });  // several analysed frames
    audio.join();
    EXPECT_NE(plug.P().FillPosition.load(), fill);  // the analysis ran
    EXPECT_EQ(uikit::QuickFontResolutions(), shown);

    EXPECT_GE(uikit::FindAlias("P_Normal"), 0);            // the first look-up still finds the table
    EXPECT_EQ(uikit::QuickFontResolutions(), before + 1);  // read once, by whichever came first
}
