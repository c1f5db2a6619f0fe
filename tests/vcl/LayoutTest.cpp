// Alignment, anchors, scaling, parenting and the inherited properties (font, colour, hints).
#include "VclFixture.h"

namespace vcl::test {
namespace {

// Checks layout results as exact pixel rectangles on a 285 by 159 panel that fills the form. SetUp
// builds the form and then the panel, and the tests hang probe children on that panel through
// Child, which sets their anchors. A test then resizes, scales, recolours or reparents something
// and compares the children's bounds or inherited properties with values worked out by hand. The
// expected numbers depend on the starting sizes in SetUp, so changing those sizes means
// recalculating them.
class LayoutTest : public VclTest {
protected:
    void SetUp() override {
        VclTest::SetUp();
        MakeForm(285, 159);
        Panel = new TWinProbe(Form, Bounds(0, 0, 285, 159), &L, "panel");
    }
    // Windowed picks a probe with its own window instead of one drawn by its parent. Both branches
    // are cast to TControl* because the conditional operator needs a common type, so callers that
    // need the windowed interface cast the result back.
    TControl* Child(TRect R, TAnchors A, bool Windowed = false) {
        TControl* c = Windowed ? static_cast<TControl*>(new TWinProbe(Panel, R, &L, "w"))
                               : static_cast<TControl*>(new TProbe(Panel, R, &L, "c"));
        c->SetAnchors(A);
        return c;
    }
    TWinProbe* Panel = nullptr;
};

TEST_F(LayoutTest, AnchorsFollowTheParentsSize) {
    struct TCase {
        const char* What;
        TAnchors Anchors;
        TRect Expected;  // after the panel grows by 40 x 20
    };
    // The panel grows by 40 and 20. An edge anchored on the far side moves by that growth, so
    // right alone shifts left from 197 to 237, while left and right together keep 197 and stretch
    // the width from 34 to 74.
    const TCase cases[] = {
        {"left top", {akLeft, akTop}, Bounds(197, 121, 34, 34)},
        {"top right", {akTop, akRight}, Bounds(237, 121, 34, 34)},
        {"all four", {akLeft, akTop, akRight, akBottom}, Bounds(197, 121, 74, 54)},
        {"right bottom", {akRight, akBottom}, Bounds(237, 141, 34, 34)},
        // Centre kept proportional: (197 + 17) * 325 / 285 - 17, (121 + 17) * 179 / 159 - 17.
        {"none", {}, Bounds(227, 138, 34, 34)},
    };
    for (bool windowed : {false, true})
        for (const TCase& c : cases) {
            // The child is placed while the panel has its base size, since the size at placement
            // is what later resizes are measured against.
            Panel->SetBounds(0, 0, 285, 159);
            TControl* ctl = Child(Bounds(197, 121, 34, 34), c.Anchors, windowed);
            Panel->SetBounds(0, 0, 325, 179);
            EXPECT_EQ(ctl->BoundsRect(), c.Expected) << c.What << " windowed " << windowed;
            // Back to the first size: exactly where it was (the rules, not the last step, decide).
            Panel->SetBounds(0, 0, 285, 159);
            EXPECT_EQ(ctl->BoundsRect(), Bounds(197, 121, 34, 34)) << c.What << " windowed " << windowed;
            delete ctl;
        }
}

TEST_F(LayoutTest, ManyResizeStepsDoNotDrift) {
    TControl* ctl = Child(Bounds(197, 121, 34, 34), {});
    // With no anchors the centre is scaled and rounded at each of the 45 widths from 285 to 593.
    // If a step started from the previous rounded position, the errors would add up and the last
    // check would miss 197, 121.
    for (int w = 285; w < 600; w += 7) Panel->SetBounds(0, 0, w, 159 + (w - 285) / 3);
    Panel->SetBounds(0, 0, 285, 159);
    EXPECT_EQ(ctl->BoundsRect(), Bounds(197, 121, 34, 34));
}

TEST_F(LayoutTest, MovingByHandResetsTheAnchorReference) {
    TControl* ctl = Child(Bounds(197, 121, 34, 34), {akTop, akRight});
    Panel->SetBounds(0, 0, 325, 159);
    // At width 325 the gap to the right edge becomes 325 - 100 - 34 = 191, so width 345 gives left
    // 345 - 191 - 34 = 120. Measuring from the first placement would give 257 instead.
    ctl->SetLeft(100);  // placed anew at width 325
    Panel->SetBounds(0, 0, 345, 159);
    EXPECT_EQ(ctl->Left(), 120);
}

TEST_F(LayoutTest, AlignedChildrenShareTheClientArea) {
    // Padding shrinks the area shared out to 5, 5, 280, 154 before any child takes its strip.
    Panel->SetPadding({5, 5, 5, 5});
    auto* top = Child(Bounds(0, 0, 10, 20), {});
    auto* bottom = Child(Bounds(0, 0, 10, 15), {});
    auto* left = Child(Bounds(0, 0, 30, 10), {});
    auto* right = Child(Bounds(0, 0, 25, 10), {});
    auto* client = Child(Bounds(0, 0, 1, 1), {}, true);
    auto* top2 = Child(Bounds(0, 50, 10, 10), {});  // below `top`: second from the top edge
    top->SetAlign(alTop);
    top2->SetAlign(alTop);
    bottom->SetAlign(alBottom);
    left->SetAlign(alLeft);
    right->SetAlign(alRight);
    client->SetAlign(alClient);
    // Top and bottom strips take the full padded width first, left and right share the height
    // between them, and the client child gets the rest. The two top strips use 20 + 10, so the
    // middle starts at 35, and the bottom one starts at 154 - 15 = 139.
    EXPECT_EQ(top->BoundsRect(), Rect(5, 5, 280, 25));
    EXPECT_EQ(top2->BoundsRect(), Rect(5, 25, 280, 35));
    EXPECT_EQ(bottom->BoundsRect(), Rect(5, 139, 280, 154));
    EXPECT_EQ(left->BoundsRect(), Rect(5, 35, 35, 139));
    EXPECT_EQ(right->BoundsRect(), Rect(255, 35, 280, 139));
    EXPECT_EQ(client->BoundsRect(), Rect(35, 35, 255, 139));
    Panel->SetBounds(0, 0, 305, 179);
    EXPECT_EQ(client->BoundsRect(), Rect(35, 35, 275, 159));
    top->SetVisible(false);  // the others close the gap
    EXPECT_EQ(top2->BoundsRect(), Rect(5, 5, 300, 15));
}

TEST_F(LayoutTest, CustomAlignmentAsksTheParent) {
    struct TPlacer {
        // The four int32_t references are outputs that replace the child's 1 by 1 bounds. R is the
        // area offered: its right edge is 285 here, so the left comes out as 235.
        void Place(TWinControl*, TControl*, int32_t& L, int32_t& T, int32_t& W, int32_t& H, TRect& R) {
            L = R.Right - 50;
            T = 7;
            W = 40;
            H = 9;
        }
    } placer;
    Panel->OnAlignPosition = TAlignPositionEvent::Of<&TPlacer::Place>(&placer);
    auto* c = Child(Bounds(0, 0, 1, 1), {});
    c->SetAlign(alCustom);
    EXPECT_EQ(c->BoundsRect(), Bounds(235, 7, 40, 9));
}

TEST_F(LayoutTest, ChangeScaleScalesBoundsFontAndAnchorReference) {
    auto* ctl = Child(Bounds(197, 121, 34, 34), {akTop, akRight});
    auto* all = Child(Bounds(32, 28, 128, 100), {akLeft, akTop, akRight, akBottom});
    all->Font().SetHeight(-12);  // own font: scaled
    EXPECT_FALSE(all->ParentFont());
    // Factor 3 / 2, with halves rounded up: the panel's 427.5 by 238.5 becomes 428 by 239, and the
    // child's left of 295.5 becomes 296.
    Panel->ScaleBy(3, 2);
    EXPECT_EQ(Panel->BoundsRect(), Bounds(0, 0, 428, 239));
    EXPECT_EQ(ctl->BoundsRect(), Rect(296, 182, 347, 233));
    EXPECT_EQ(all->BoundsRect(), Rect(48, 42, 240, 192));
    EXPECT_EQ(all->Font().Height(), -18);
    EXPECT_EQ(ctl->Font().Height(), Form->Font().Height());  // parent font: left alone
    // Growing the scaled panel moves the anchored ones by the growth alone.
    Panel->SetBounds(0, 0, 438, 249);
    EXPECT_EQ(ctl->BoundsRect(), Rect(306, 182, 357, 233));
    EXPECT_EQ(all->BoundsRect(), Rect(48, 42, 250, 202));
}

TEST_F(LayoutTest, ParentFontColorAndShowHintFollowUntilSetOwn) {
    auto* c = Child(Bounds(0, 0, 10, 10), {});
    auto* w = Child(Bounds(20, 0, 10, 10), {}, true);
    auto* deep = new TProbe(static_cast<TWinControl*>(w), Bounds(0, 0, 5, 5), &L, "deep");
    // Colour following is switched on explicitly at each level. The windowed child needs it too,
    // because deep takes its colour from w and not from the panel.
    c->SetParentColor(true);
    deep->SetParentColor(true);
    static_cast<TWinProbe*>(w)->SetParentColor(true);
    Panel->SetColor(clRed);
    Panel->Font().SetName("Arial");
    Panel->SetShowHint(true);
    EXPECT_EQ(c->Color(), clRed);
    EXPECT_EQ(deep->Color(), clRed);  // through the windowed child
    EXPECT_EQ(deep->Font().Name(), "Arial");
    EXPECT_TRUE(deep->ShowHint());
    EXPECT_TRUE(c->ParentColor());
    // Setting a value of its own clears the matching Parent flag. Changing only the height
    // detaches the whole font, which is why c keeps the name Arial after the panel turns to
    // Tahoma.
    c->SetColor(clBlue);
    c->Font().SetHeight(-20);
    c->SetShowHint(false);
    EXPECT_FALSE(c->ParentColor());
    EXPECT_FALSE(c->ParentFont());
    EXPECT_FALSE(c->ParentShowHint());
    Panel->SetColor(clLime);
    Panel->Font().SetName("Tahoma");
    Panel->SetShowHint(true);
    EXPECT_EQ(c->Color(), clBlue);
    EXPECT_EQ(c->Font().Name(), "Arial");
    EXPECT_FALSE(c->ShowHint());
    EXPECT_EQ(deep->Color(), clLime);
    EXPECT_EQ(deep->Font().Name(), "Tahoma");
    c->SetParentFont(true);  // taken back at once
    EXPECT_EQ(c->Font().Name(), "Tahoma");
    // Taking the parent font back replaces the height as well, so the -20 set earlier is gone.
    EXPECT_EQ(c->Font().Height(), Panel->Font().Height());
}

TEST_F(LayoutTest, ReparentingAdoptsTheNewParentAndMovesTheWindow) {
    auto* other = new TWinProbe(Form, Bounds(0, 0, 50, 50), &L, "other");
    other->Font().SetName("Courier");
    auto* w = static_cast<TWinControl*>(Child(Bounds(5, 5, 10, 10), {}, true));
    TWindowHandle h = w->WindowHandle();
    // A window must exist before the move, or the comparison of handles below would prove nothing.
    ASSERT_NE(h, 0u);
    w->SetParent(other);
    EXPECT_EQ(w->WindowHandle(), h);  // the same window, under the new parent's
    EXPECT_EQ(platform::GetParent(h), other->WindowHandle());
    EXPECT_EQ(w->Font().Name(), "Courier");
    EXPECT_EQ(Panel->ControlCount(), 0);
    w->SetParent(nullptr);  // no parent, no window
    EXPECT_FALSE(w->HandleAllocated());
    EXPECT_FALSE(platform::IsWindow(h));
    EXPECT_THROW(w->Handle(), EInvalidOperation);
    delete w;
    // The new child sits on the panel, so making it the panel's parent would close a cycle; the
    // call has to throw.
    EXPECT_THROW(Panel->SetParent(static_cast<TWinControl*>(Child(Bounds(0, 0, 1, 1), {}, true))), EInvalidOperation);
}

TEST_F(LayoutTest, BackColorComesFromTheNearestWindowedControl) {
    auto* c = Child(Bounds(0, 0, 10, 10), {});
    Panel->SetColor(0x53342D);
    EXPECT_EQ(c->GetBackColor(), 0x53342D);
    Panel->SetColor(clBtnFace);  // system colours answer their value
    EXPECT_EQ(c->GetBackColor(), ColorToRGB(clBtnFace));
    // With no parent there is no windowed control to ask, so a fixed fallback colour comes back.
    TProbe orphan(nullptr, Bounds(0, 0, 1, 1), &L, "orphan");
    EXPECT_EQ(orphan.GetBackColor(), TColor(0xFF000000));
}

TEST_F(LayoutTest, DefaultOpacityAndOutsideRectangles) {
    auto* c = Child(Bounds(3, 4, 30, 20), {});
    TRect r;
    // The rectangle is in the control's own coordinates: the position 3, 4 drops out and only the
    // size 30 by 20 remains.
    c->GetRect_Outside(r);
    EXPECT_EQ(r, Rect(0, 0, 30, 20));
    c->GetRect_Opacity(r);
    EXPECT_TRUE(r.Empty());  // not csOpaque
    c->ControlStyle += csOpaque;
    c->GetRect_Opacity(r);
    EXPECT_EQ(r, Rect(0, 0, 30, 20));
    EXPECT_EQ(c->PaintAlpha(), 256);
    auto rgn = c->GetRgn_BaseClip();
    ASSERT_TRUE(rgn);
    EXPECT_EQ(rgn->Box(), Rect(0, 0, 30, 20));
    // These two lines pin the order of the style enumeration, so inserting or moving a value
    // around csTouch fails here.
    EXPECT_GT(int(csTouch), int(csOverrideStylePaint));
    EXPECT_EQ(int(csQuickTransparent), int(csTouch) + 1);
}

}  // namespace
}  // namespace vcl::test
