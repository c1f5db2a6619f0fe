// Painting through the paint cycle, read back from the headless screen.
#include "VclFixture.h"

#include "platform/headless/TestHooks.h"

namespace vcl::test {
namespace {

using platform::headless::ReadScreen;

// 0xAARRGGBB on the screen of a platform colour.
uint32_t OnScreen(TColor C) { return 0xFF000000u | ColorToWindowRGB(C); }

class PaintTest : public VclTest {
protected:
    void SetUp() override {
        VclTest::SetUp();
        MakeForm();
        Form->SetColor(clSilver);
        Panel = new TWinProbe(Form, Bounds(20, 20, 100, 80), &L, "panel");
        Panel->PaintColor = clBlue;
        A = new TProbe(Panel, Bounds(10, 10, 30, 30), &L, "a");
        A->PaintColor = clRed;
        B = new TProbe(Panel, Bounds(30, 30, 30, 30), &L, "b");  // overlaps A from (30, 30)
        B->PaintColor = clLime;
        Pump();
    }
    uint32_t At(int32_t X, int32_t Y) { return ReadScreen().At(100 + X, 100 + Y); }  // form client point
    TWinProbe* Panel = nullptr;
    TProbe* A = nullptr;
    TProbe* B = nullptr;
};

TEST_F(PaintTest, ChildrenPaintOverTheirParentBottomToTop) {
    EXPECT_EQ(At(5, 5), OnScreen(clSilver));  // the form's erased background
    EXPECT_EQ(At(25, 25), OnScreen(clBlue));  // the panel
    EXPECT_EQ(At(35, 35), OnScreen(clRed));   // A
    EXPECT_EQ(At(55, 55), OnScreen(clLime));  // B over A's corner
    EXPECT_EQ(At(75, 75), OnScreen(clLime));
    EXPECT_EQ(At(85, 85), OnScreen(clBlue));
}

TEST_F(PaintTest, ZOrderVisibilityAndBoundsRepaintWhatChanged) {
    A->BringToFront();
    Pump();
    EXPECT_EQ(At(55, 55), OnScreen(clRed));
    A->SetVisible(false);
    Pump();
    EXPECT_EQ(At(35, 35), OnScreen(clBlue));
    EXPECT_EQ(At(55, 55), OnScreen(clLime));
    B->SetBounds(60, 10, 20, 20);
    Pump();
    EXPECT_EQ(At(55, 55), OnScreen(clBlue));  // old place repainted
    EXPECT_EQ(At(85, 35), OnScreen(clLime));  // new place
    Panel->SetBounds(40, 40, 100, 80);        // a windowed move carries its children
    Pump();
    EXPECT_EQ(At(25, 25), OnScreen(clSilver));
    EXPECT_EQ(At(105, 55), OnScreen(clLime));
}

TEST_F(PaintTest, InvalidateRepaintsWithTheNewColour) {
    A->PaintColor = clWhite;
    EXPECT_EQ(At(35, 35), OnScreen(clRed));  // nothing until invalidated
    A->Invalidate();
    Pump();
    EXPECT_EQ(At(35, 35), OnScreen(clWhite));
    Panel->PaintColor = clBlack;
    Panel->Repaint();  // paints at once, no loop needed
    EXPECT_EQ(At(25, 25), OnScreen(clBlack));
    EXPECT_EQ(At(35, 35), OnScreen(clWhite));  // the children are painted with it
}

TEST_F(PaintTest, CanvasDrawsOutsidePaintingClippedToTheControl) {
    struct TDrawer {
        TProbe* Target;
        void Click(TObject*) {
            Target->Canvas()->Brush().SetColor(clBlack);
            Target->Canvas()->FillRect({-50, -50, 500, 500});  // cut to the control
        }
    } drawer{A};
    B->SetVisible(false);
    Pump();
    A->OnClick = TNotifyEvent::Of<&TDrawer::Click>(&drawer);
    Click(145, 145);
    EXPECT_EQ(At(35, 35), OnScreen(clBlack));
    EXPECT_EQ(At(25, 25), OnScreen(clBlue));
    EXPECT_EQ(At(65, 35), OnScreen(clBlue));
    EXPECT_EQ(platform::LiveGraphicsObjects(), 0);  // the context went back after the message
    A->SetLeft(12);                                 // the next drawing follows the move
    Pump();
    Click(150, 150);  // not where the first press was: that would be a double click
    EXPECT_EQ(At(61, 35), OnScreen(clBlack));
    EXPECT_EQ(At(31, 35), OnScreen(clBlue));
}

TEST_F(PaintTest, EmptyAndEnormousControlsPaintOnlyWhatShows) {
    auto* none = new TWinProbe(Panel, Bounds(5, 5, 0, 0), &L, "none");
    auto* dot = new TProbe(Panel, Bounds(5, 5, 0, 0), &L, "dot");
    none->PaintColor = dot->PaintColor = clBlack;
    Form->SetBounds(100, 100, 100000, 100000);
    Panel->SetBounds(20, 20, 100000, 100000);
    Pump();
    EXPECT_EQ(Panel->Width(), 100000);
    EXPECT_EQ(At(35, 35), OnScreen(clRed));
    EXPECT_EQ(At(1000, 900), OnScreen(clBlue));  // far out, as far as the desktop goes
    EXPECT_LE(platform::headless::SurfaceBytes(), int64_t(1920) * 1080 * 4);
    L.clear();
    Click(125, 125);  // over the empty ones: the panel's
    EXPECT_EQ(L, (Log{"panel enter", "panel down L 5,5", "panel click", "panel up L 5,5"}));
    EXPECT_EQ(Panel->ControlAtPos({5, 5}, true), nullptr);
}

TEST_F(PaintTest, ControlFreedWhilePaintingIsSkipped) {
    struct TSelfFreeing : TProbe {
        using TProbe::TProbe;
        void Paint() override { delete this; }
    };
    new TSelfFreeing(Panel, Bounds(70, 50, 10, 10), &L, "gone");
    A->Invalidate();
    Panel->Invalidate();
    Pump();  // A and B still paint after it
    EXPECT_EQ(At(35, 35), OnScreen(clRed));
    EXPECT_EQ(Panel->ControlCount(), 2);
}

TEST_F(PaintTest, WindowedControlFreedInItsOwnPaint) {
    struct TSelfFreeing : TWinProbe {
        using TWinProbe::TWinProbe;
        void Paint() override { delete this; }
    };
    new TSelfFreeing(Panel, Bounds(70, 10, 20, 20), &L, "gone");
    size_t windows = platform::LiveWindowCount();
    Pump();
    EXPECT_EQ(platform::LiveWindowCount(), windows - 1);
    EXPECT_EQ(Panel->ControlCount(), 2);
    A->PaintColor = clWhite;
    A->Invalidate();
    Pump();
    EXPECT_EQ(At(35, 35), OnScreen(clWhite));  // painting goes on
}

}  // namespace
}  // namespace vcl::test
