// lumetra editor with the kit's popup menu: a right click over a wheel opens the menu, the script
// goes on inside the menu's own loop, the screen shows the menu, and a key chooses from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "ToolRun.h"
#include "support/Png.h"

namespace {

using namespace tooltest;

TEST(LumetraEditorMenu, ARightClickOverAWheelShowsTheMenuAndRChoosesReset) {
    const std::string before = TempDir() + "/before.png", open = TempDir() + "/open.png";
    // The amplification wheel's centre at 1x is (225, 101) of the editor; host automation moves it
    // to its top first, so that Reset reports a change.
    const TRun r = Lumetra("editor --host-menu \"Automate,Learn\" --script " + Script("menu.jsonl",
                                                                                      "{\"automate\":[1,65536]}\n"
                                                                                      "{\"move\":[225,101]}\n"
                                                                                      "{\"screen\":\"" +
                                                                                          before +
                                                                                          "\"}\n"
                                                                                          "{\"click\":\"right\"}\n"
                                                                                          "{\"screen\":\"" +
                                                                                          open +
                                                                                          "\"}\n"
                                                                                          "{\"key\":\"R\"}\n"
                                                                                          "{\"print\":\"params\"}\n"));
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Out.find("\"paramChanged\":[1,64]"), std::string::npos) << r.Out;
    TPng a, b;
    ASSERT_TRUE(ReadPngFile(before, a));
    ASSERT_TRUE(ReadPngFile(open, b));
    ASSERT_EQ(a.Width, b.Width);
    ASSERT_EQ(a.Height, b.Height);
    // The menu is one translucent rectangle that was not on the screen before: the changed pixels
    // fill their bounding box, which is a menu's size.
    int left = a.Width, top = a.Height, right = -1, bottom = -1, changed = 0;
    for (int y = 0; y < a.Height; ++y)
        for (int x = 0; x < a.Width; ++x) {
            if (a.Argb(x, y) == b.Argb(x, y)) continue;
            ++changed;
            left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
        }
    ASSERT_GT(changed, 0);
    const int w = right - left + 1, h = bottom - top + 1;
    EXPECT_GE(w, 50);
    EXPECT_GE(h, 80);
    EXPECT_LT(w, 400);
    EXPECT_GE(changed, w * h * 9 / 10);
}

// A script that ends while the menu is open closes it and ends normally.
TEST(LumetraEditorMenu, AScriptEndingWithTheMenuOpenEnds) {
    const TRun r = Lumetra("editor --script " + Script("open.jsonl", "{\"move\":[225,101]}\n{\"click\":\"right\"}\n"));
    EXPECT_EQ(r.Status, 0) << r.Err;
}

}  // namespace
