// The wallpaper panel (fill, tiling, the editor's colour), the editor panel's key forwarding and
// wheel routing, and the form family's hit testing and placement.
#include "controls/WPControl.h"

#include "KitFixture.h"
#include "platform/Windows.h"

namespace controls::test {
namespace {

using platform::headless::InjectKeyPress;

TEST(TileBands, FixedEndsAndARepeatedMiddle) {
    using B = std::vector<TTileBand>;
    EXPECT_EQ(TileBands(10, 10, 0, 0, 10), (B{{0, 10, 0}}));                           // a plain copy
    EXPECT_EQ(TileBands(25, 10, 0, 0, 25), (B{{0, 10, 0}, {0, 10, 10}, {0, 5, 20}}));  // repeats
    // The fixed ends leave source 2..7 to repeat, five wide. The destination between them, 2..27,
    // takes five repeats; the first is joined to the fixed start as 0..7, so four more follow at
    // 7, 12, 17 and 22 before the end lands at 27.
    EXPECT_EQ(TileBands(30, 10, 2, 3, 30), (B{{0, 7, 0}, {2, 7, 7}, {2, 7, 12}, {2, 7, 17}, {2, 7, 22}, {7, 10, 27}}));
    EXPECT_EQ(TileBands(6, 10, 2, 3, 6), (B{{0, 3, 0}, {7, 10, 3}}));      // smaller than the picture
    // The band at 10 crosses the clip and is still given whole; the one that would start at 20
    // lies past it and is left out.
    EXPECT_EQ(TileBands(30, 10, 0, 0, 12), (B{{0, 10, 0}, {0, 10, 10}}));  // stops at the clip
    EXPECT_EQ(TileBands(0, 10, 0, 0, 10), B{});
    EXPECT_EQ(TileBands(10, 0, 0, 0, 10), B{});
    EXPECT_EQ(TileBands(20, 5, 3, 3, 20).size(), 2u);  // no middle left
}

class WPTest : public KitTest {
protected:
    // An editor panel on a host window (a plain form), shown.
    void MakePanel(int32_t W = 200, int32_t H = 150) {
        // Both windows have their corner at screen (100, 100) and At counts from that corner, so
        // control and sample coordinates agree in the tests.
        Form = new vcl::TForm();
        Form->SetBounds(100, 100, W, H);
        Panel = new TWPControlForm(Form);
        Panel->SetBoundsRect(vcl::Bounds(0, 0, W, H));
        Panel->SetParent(Form);
        Form->Show();
        Pump();
    }
    TWPControlForm* Panel = nullptr;
};

TEST_F(WPTest, TheEditorsColourPaintsItsPixelValue) {
    MakePanel();
    Panel->SetColor(0x53342D);
    Pump();
    // A colour value holds blue in its high byte and red in its low one, the reverse of a pixel:
    // 0x53342D is red 2D, green 34, blue 53.
    EXPECT_EQ(At(50, 50), 0xFF2D3453u);
}

TEST_F(WPTest, FillAlphaZeroPaintsNothingAndTheDefaultPaintsOpaquely) {
    MakePanel();
    Panel->SetColor(0x0000FF);
    auto* inner = new TWPControl(Panel);
    inner->SetBoundsRect(vcl::Bounds(20, 20, 60, 60));
    inner->SetParent(Panel);
    inner->SetColor(0xFF0000);
    inner->SetTransparent(true);  // what is below is painted first
    Pump();
    EXPECT_EQ(At(30, 30), 0xFF0000FFu);
    inner->SetFillAlpha(0);
    Pump();
    EXPECT_EQ(At(30, 30), 0xFFFF0000u);
}

TEST_F(WPTest, ASmallWallpaperRepeatsOverThePanel) {
    MakePanel(100, 60);
    graphics::TDIB wp(16, 8, 32);
    // Red carries x * 16 and blue y * 32, which gives each of the 128 pixels its own value, so a
    // sample tells which picture pixel landed there; point (21, 11), for example, must show
    // picture pixel (5, 3).
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) wp.SetPixel(x, y, 0xFF000000u | uint32_t(x * 16) << 16 | uint32_t(y * 32));
    Panel->SetWallPaper(&wp);
    Pump();
    for (auto [x, y] : {std::pair{0, 0}, {5, 3}, {21, 11}, {99, 59}, {48, 40}})
        EXPECT_EQ(At(x, y), 0xFF000000u | uint32_t((x % 16) * 16) << 16 | uint32_t((y % 8) * 32)) << x << "," << y;
    // Fixed edges: the last band is the picture's bottom rows at the panel's bottom.
    Panel->SetBorder({0, 2, 0, 2});
    Pump();
    // With two fixed rows at each end, picture rows 2..5 repeat over the 56 rows between, 14 times
    // exactly, and rows 6 and 7 close the panel at 58 and 59. The mask keeps blue, which encodes
    // the row.
    EXPECT_EQ(At(0, 59) & 0xFF, uint32_t(7 * 32));
    EXPECT_EQ(At(0, 58) & 0xFF, uint32_t(6 * 32));
    EXPECT_EQ(At(0, 8) & 0xFF, uint32_t(4 * 32));  // rows 0..5 first, then 2..5 repeat from y 6
}

TEST_F(WPTest, KeysReachTheHostWindowUnchanged) {
    MakePanel();
    std::vector<std::pair<uint32_t, uintptr_t>> host;
    struct TSpy {
        std::vector<std::pair<uint32_t, uintptr_t>>* Log;
        platform::TWindowProc Old;
        static intptr_t Proc(void* Self, const platform::TMessage& M) {
            auto* s = static_cast<TSpy*>(Self);
            if (M.Msg == platform::MsgKeyDown || M.Msg == platform::MsgKeyUp) s->Log->push_back({M.Msg, M.WParam});
            return platform::CallWindowProc(s->Old, M);
        }
    } spy{&host, {}};
    // The old procedure must be stored before the spy goes in, since the spy passes each message
    // on through it.
    spy.Old = platform::WindowProcOf(Form->Handle());
    platform::SetWindowProc(Form->Handle(), {&spy, &TSpy::Proc});
    Panel->SetFocus();
    InjectKeyPress(platform::VkF3);
    Pump();
    // The spy lives on this function's stack while the form outlives it, so the form gets its own
    // procedure back before the return.
    platform::SetWindowProc(Form->Handle(), spy.Old);
    EXPECT_EQ(host, (std::vector<std::pair<uint32_t, uintptr_t>>{{platform::MsgKeyDown, platform::VkF3},
                                                                 {platform::MsgKeyUp, platform::VkF3}}));
}

TEST_F(WPTest, TheWheelDoesNothingWhileAnotherWindowHoldsTheCapture) {
    MakePanel();
    int wheels = 0;
    struct THandler {
        int* Count;
        void Wheel(vcl::TObject*, vcl::TShiftState, int32_t, TPoint, bool& Handled) { ++*Count, Handled = true; }
    } h{&wheels};
    auto* box = new TBox(Panel, vcl::Bounds(10, 10, 50, 50), 0xFFFF0000);
    box->OnMouseWheel = vcl::TMouseWheelEvent::Of<&THandler::Wheel>(&h);
    Pump();
    // Screen (120, 120) is (20, 20) in the panel, inside the box at 10..60. The message is sent to
    // the panel, so a count of one shows that it was routed to the control under the pointer.
    const intptr_t at = platform::MakePointParam(120, 120);
    const uintptr_t notch = uintptr_t(120) << 16;
    EXPECT_EQ(platform::SendMessage(Panel->Handle(), platform::MsgMouseWheel, notch, at), 1);
    EXPECT_EQ(wheels, 1);
    vcl::TForm other;
    other.SetBounds(400, 100, 50, 50);
    other.Show();
    platform::SetCapture(other.Handle());
    EXPECT_EQ(platform::SendMessage(Panel->Handle(), platform::MsgMouseWheel, notch, at), 1);
    EXPECT_EQ(wheels, 1);
    platform::ReleaseCapture();
}

TEST_F(KitTest, AFormWithEqualLimitsReportsOnlyClientHits) {
    TCustomWPForm f;
    f.SetBounds(0, 0, 200, 100);
    f.SetWindowBorder({4, 4, 4, 4});
    for (auto [x, y] : {std::pair{0, 0}, {1, 50}, {199, 99}, {100, 2}, {100, 50}}) {
        // The limits are minimum width and height, then maximum width and height. Equal pairs
        // leave nothing to size, so even points on the border count as client.
        f.DirectMinMax({200, 100, 200, 100});
        EXPECT_EQ(f.HitTestAt(x, y), platform::HtClient) << x << "," << y;
    }
    f.DirectMinMax({0, 0, 8192, 8192});
    EXPECT_EQ(f.HitTestAt(0, 0), platform::HtTopLeft);
    EXPECT_EQ(f.HitTestAt(1, 50), platform::HtLeft);
    EXPECT_EQ(f.HitTestAt(199, 99), platform::HtBottomRight);
    EXPECT_EQ(f.HitTestAt(100, 2), platform::HtTop);
    EXPECT_EQ(f.HitTestAt(100, 50), platform::HtClient);
    EXPECT_EQ(f.HitTestAt(1, 10), platform::HtTopLeft);  // within 13 of the top
    f.DirectMinMax({0, 100, 8192, 100});                 // fixed height: sides only
    EXPECT_EQ(f.HitTestAt(1, 2), platform::HtLeft);
    EXPECT_EQ(f.HitTestAt(100, 2), platform::HtClient);
}

TEST_F(KitTest, AFormIsKeptReachableOnScreen) {
    auto owner = std::make_unique<TCustomWPForm>();
    TCustomWPForm* f = owner.get();
    f->SetBounds(100, 100, 200, 100);
    f->Show();
    Pump();
    platform::TMonitorInfo m;
    ASSERT_TRUE(platform::GetMonitorInfo(0, m));
    // However far out the request, 32 pixels of the width stay on the work area, and the top stays
    // between 16 above its top edge and 16 above its bottom edge. At the left that gives Left + 32
    // - 200 for a form 200 wide.
    f->SetBounds(m.WorkArea.Right + 500, m.WorkArea.Top - 300, 200, 100);
    EXPECT_EQ(f->Left(), m.WorkArea.Right - 32);
    EXPECT_EQ(f->Top(), m.WorkArea.Top - 16);
    f->SetBounds(m.WorkArea.Left - 1000, m.WorkArea.Bottom + 50, 200, 100);
    EXPECT_EQ(f->Left(), m.WorkArea.Left + 32 - 200);
    EXPECT_EQ(f->Top(), m.WorkArea.Bottom - 16);
    f->SetMaximized(true);
    EXPECT_EQ(f->BoundsRect(), m.WorkArea);
    EXPECT_EQ(f->NCBorder(), TRect{});
    owner.reset();
}

TEST_F(KitTest, VectorFormAccentsFollowItsHue) {
    TVectorForm f;
    f.SetColor(0x0000C0);  // dark red
    // The last check reads red from bits 16 to 23 of the accent, so the outer bytes are swapped
    // for RGBToHSL. Lightness and saturation come from the largest and smallest channel and would
    // survive a wrong order; only that last check tells red from blue.
    const graphics::THSL a =
        graphics::RGBToHSL(((f.Accent1() & 0xFF) << 16) | (f.Accent1() & 0xFF00) | ((f.Accent1() >> 16) & 0xFF));
    EXPECT_NEAR(a.L, 0.7, 0.01);
    EXPECT_GE(a.S, 0.89);
    EXPECT_GT((f.Accent1() >> 16) & 0xFF, f.Accent1() & 0xFF);  // still red
}

}  // namespace
}  // namespace controls::test

namespace controls::test {
namespace {

TEST_F(KitTest, AVectorFormPaintsItsBackgroundAndFrameThroughItsRoot) {
    auto owner = std::make_unique<TVectorForm>();
    TVectorForm* f = owner.get();
    f->SetColor(0x302010);  // pixel value 0xFF102030
    f->SetBounds(100, 100, 120, 80);
    f->Options -= wpNoMaximizedBorder;
    auto* a = new TBox(f, vcl::Bounds(20, 20, 30, 30), 0xFFFF0000);
    f->Show();
    Pump();
    EXPECT_EQ(At(60, 60), 0xFF102030u);  // the background
    EXPECT_EQ(At(30, 30), 0xFFFF0000u);  // a control painted by the form's root paint
    EXPECT_NE(At(0, 40), 0xFF102030u);   // the frame
    EXPECT_GE(a->Paints, 1);
    owner.reset();
}

}  // namespace
}  // namespace controls::test
