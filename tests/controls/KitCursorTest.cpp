// The kit's cursors on the screen: the pointer over a kit window shows the kit's default cursor
// (built at that first query), a control's own cursor shows the kit's shape for its slot, and a
// change of the input device type or the end of the cursors changes what shows at once.
#include <gtest/gtest.h>

#include "KitFixture.h"
#include "platform/headless/Injection.h"
#include "uikit/KitCursors.h"
#include "uikit/QuickFont.h"
#include "uikit/TouchTools.h"

namespace controls::test {
namespace {

class KitCursorTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        uikit::InitQuickFonts();
        if (!uikit::FontCacheLoaded()) GTEST_SKIP() << "the font cache library was not built";
        MakeRoot(300, 200);
        Hand = new TBox(Root, vcl::Bounds(200, 20, 40, 40), 0xFF808080);
        Hand->SetCursor(vcl::crHandPoint);
        uikit::InitKitCursors();
    }
    void TearDown() override {
        uikit::FinalizeKitCursors();
        uikit::SetInputDeviceType(0, true);
        KitTest::TearDown();
        uikit::FinalizeQuickFonts();
    }
    void MoveTo(int32_t X, int32_t Y) {
        platform::headless::InjectMouseMove(100 + X, 100 + Y);
        Pump();
    }
    TBox* Hand = nullptr;
};

TEST_F(KitCursorTest, KitWindowsShowTheKitsCursors) {
    EXPECT_TRUE(uikit::KitCursorsPending());
    MoveTo(50, 50);
    EXPECT_FALSE(uikit::KitCursorsPending());  // built by the first query
    ASSERT_NE(uikit::KitDefaultCursor(), nullptr);
    EXPECT_EQ(platform::GetCursor(), uikit::KitDefaultCursor());
    EXPECT_EQ(platform::CursorSystemId(platform::GetCursor()), 0);
    MoveTo(210, 30);
    EXPECT_EQ(platform::GetCursor(), vcl::Screen->Cursors(vcl::crHandPoint));
    EXPECT_EQ(platform::CursorSystemId(platform::GetCursor()), 0);

    // The touch device type: the default cursor under the pointer changes at once.
    MoveTo(50, 50);
    const auto mouse = platform::headless::ReadCursorImage(platform::GetCursor());
    uikit::SetInputDeviceType(2, false);
    EXPECT_EQ(platform::GetCursor(), uikit::KitDefaultCursor());
    EXPECT_NE(platform::headless::ReadCursorImage(platform::GetCursor()).Pixels, mouse.Pixels);

    uikit::FinalizeKitCursors();
    EXPECT_EQ(platform::CursorSystemId(platform::GetCursor()), platform::IdcArrow);
    MoveTo(210, 30);
    EXPECT_EQ(platform::CursorSystemId(platform::GetCursor()), platform::IdcHand);
}

}  // namespace
}  // namespace controls::test
