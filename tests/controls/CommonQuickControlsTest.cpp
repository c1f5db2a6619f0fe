// The label (text flags, auto-size growth, outside rectangle, click-through) and the bordered
// control (frame widths, bevel colours, the frame on the screen).
#include "controls/CommonQuickControls.h"

#include "KitFixture.h"
#include "platform/Windows.h"

namespace controls::test {
namespace {

TEST(LabelTextFlags, ComposeFromOptionsAndAlignment) {
    struct TCase {
        TQuickLabelOptions Options;
        TAlignment Alignment;
        uint32_t Flags;
    };
    // The alignment sets the low bits: right adds 1, centre adds 2. loKeepInside adds 0x2000000
    // with left alignment but nothing once the text is centred, whether by the alignment or by
    // loHCenter, which also overrides taRightJustify. loVCenterUpper replaces loVCenter's 0x18
    // with 0x20 instead of adding to it.
    for (const TCase& c :
         {TCase{{}, taLeftJustify, 0x8000}, TCase{{}, taRightJustify, 0x8001}, TCase{{}, taCenter, 0x8002},
          TCase{{loKeepInside}, taLeftJustify, 0x2008000}, TCase{{loKeepInside}, taCenter, 0x8002},
          TCase{{loVCenter}, taLeftJustify, 0x8018}, TCase{{loVCenter, loVCenterUpper}, taLeftJustify, 0x8020},
          TCase{{loWordWrap, loEndEllipsis, loPathEllipsis}, taLeftJustify, 0x8940},
          TCase{{loHCenter, loKeepInside}, taRightJustify, 0x8002}})
        EXPECT_EQ(LabelTextFlags(c.Options, c.Alignment), c.Flags) << c.Options.Bits << " " << int(c.Alignment);
}

// The arguments after the alignment are the old left, the old width and the new width; the result
// is the new left.
TEST(LabelGrowth, KeepsTheEdgeOfItsAlignment) {
    EXPECT_EQ(LabelLeftAfterGrowth(taLeftJustify, 10, 40, 60), 10);
    EXPECT_EQ(LabelLeftAfterGrowth(taRightJustify, 10, 40, 60), -10);  // right edge stays at 50
    EXPECT_EQ(LabelLeftAfterGrowth(taCenter, 10, 40, 60), 0);          // 10 each side
    EXPECT_EQ(LabelLeftAfterGrowth(taCenter, 10, 40, 43), 9);          // odd: 1 left, 2 right
    // Shrinking rounds toward zero too: the change of -3 halves to -1, so the left edge moves in
    // by 1 and the right edge, from 50 to 48, by 2.
    EXPECT_EQ(LabelLeftAfterGrowth(taCenter, 10, 40, 37), 11);
}

// The fonts are set up once for the suite, so they outlive each test's form and the labels on it.
class LabelTest : public KitTest {
protected:
    static void SetUpTestSuite() { uikit::InitQuickFonts(); }
    static void TearDownTestSuite() { uikit::FinalizeQuickFonts(); }
    // The caption is set last, so that any auto-sizing it causes starts from R with the font,
    // options and alignment already in force.
    TQuickLabel* MakeLabel(TRect R, TQuickLabelOptions Options, TAlignment A, const std::string& Text) {
        auto* l = new TQuickLabel(Root);
        l->QuickFont().SetName("P_Normal");
        l->QuickFont().SetColor(0xFFFFFF);
        l->SetBoundsRect(R);
        l->SetOptions(Options);
        l->SetAlignment(A);
        l->SetParent(Root);
        l->SetCaption(Text);
        return l;
    }
};

TEST_F(LabelTest, AutoSizingKeepsTheAlignedEdgeWhenTheCaptionGrows) {
    MakeRoot(400, 120);
    if (!uikit::FontCacheLoaded()) GTEST_SKIP() << "no font cache library";
    auto* right = MakeLabel(vcl::Bounds(100, 10, 64, 16), {loAutoSize}, taRightJustify, "ab");
    auto* centre = MakeLabel(vcl::Bounds(100, 40, 64, 16), {loAutoSize}, taCenter, "ab");
    auto* left = MakeLabel(vcl::Bounds(100, 70, 64, 16), {loAutoSize}, taLeftJustify, "ab");
    // The edges are recorded after the first caption, because "ab" may itself have resized the
    // labels from their 64 pixels.
    const int32_t rightEdge = right->Left() + right->Width();
    const TRect c0 = centre->BoundsRect();
    right->SetCaption("a much longer caption");
    centre->SetCaption("a much longer caption");
    left->SetCaption("a much longer caption");
    EXPECT_GT(right->Width(), 40);
    EXPECT_EQ(right->Left() + right->Width(), rightEdge);
    EXPECT_EQ(left->Left(), 100);
    // An odd pixel of growth goes to the right: 7 more pixels would split into 3 on the left and 4
    // on the right.
    const int32_t grownLeft = c0.Left - centre->Left(), grownRight = centre->Left() + centre->Width() - c0.Right;
    EXPECT_TRUE(grownRight == grownLeft || grownRight == grownLeft + 1) << grownLeft << " " << grownRight;
}

TEST_F(LabelTest, TransparentTextWiderThanTheLabelIsPaintedAndInvalidatedWhole) {
    MakeRoot(400, 120);
    if (!uikit::FontCacheLoaded()) GTEST_SKIP() << "no font cache library";
    auto* l =
        MakeLabel(vcl::Bounds(100, 40, 64, 16), {loAutoSize, loTransparent}, taLeftJustify, "wide wide wide text");
    l->SetBounds(100, 40, 20, 16);  // narrower than its text by hand
    TRect o;
    // The rectangle is in the label's own coordinates, hence the 100 added below to compare it
    // with positions in the root.
    l->GetRect_Outside(o);
    // Painting what is pending empties the update region, so the box read below comes from the
    // Invalidate call alone.
    Pump();
    EXPECT_GT(o.Right, 60);
    l->Invalidate();
    platform::TIntRect box;
    ASSERT_TRUE(platform::GetUpdateRect(Root->Handle(), &box, false));
    EXPECT_LE(box.Left, 100 + o.Left);
    EXPECT_GE(box.Right, 100 + o.Right);
    Pump();
    // Text pixels beyond the label's own right edge.
    bool lit = false;
    // The label ends at x = 120 and covers rows 40 to 55; a single pixel there that differs from
    // the root's fill proves that text was drawn outside it.
    for (int32_t x = 125; x < 100 + o.Right; ++x)
        for (int32_t y = 40; y < 56; ++y) lit = lit || At(x, y) != 0xFF203040;
    EXPECT_TRUE(lit);
}

TEST_F(LabelTest, HCenterHoldsTheAlignmentAtCentre) {
    MakeRoot();
    auto* l = MakeLabel(vcl::Bounds(10, 10, 64, 16), {loHCenter}, taLeftJustify, "x");
    EXPECT_EQ(l->Alignment(), taCenter);
    // MakeLabel sets the options before the alignment, so the check above already covers one later
    // assignment; this one tries another value.
    l->SetAlignment(taRightJustify);
    EXPECT_EQ(l->Alignment(), taCenter);
}

TEST_F(LabelTest, NoClicksPassesClicksToTheControlBeneath) {
    MakeRoot();
    // Created before the label, the box lies beneath it. The click at (30, 25) is inside both and
    // reaches the box as (20, 15). The root panel logs to the same L, so an exact match also shows
    // that it received nothing.
    new TBox(Root, vcl::Bounds(10, 10, 80, 40), 0xFF00FF00, &L, "wheel");
    auto* l = MakeLabel(vcl::Bounds(20, 20, 40, 16), {loTransparent, loNoClicks}, taLeftJustify, "AMP");
    Pump();
    Click(30, 25);
    EXPECT_EQ(L, (Log{"wheel down 20,15"}));
    EXPECT_EQ(l->Perform(vcl::CmHitTest, 0, 0), 0);
}

TEST_F(LabelTest, OpaqueLabelFillsItsColour) {
    MakeRoot();
    auto* l = MakeLabel(vcl::Bounds(20, 20, 40, 16), {}, taLeftJustify, "");
    // Platform colours keep red in the low byte while screen pixels keep it above green and blue,
    // so 0x0000FF reads back as 0xFFFF0000.
    l->SetColor(0x0000FF);  // red as a platform colour
    Pump();
    EXPECT_EQ(At(30, 28), 0xFFFF0000u);
}

TEST(BorderWidth, TakesZeroOneOrTwoPixels) {
    EXPECT_EQ(BorderWidthOf(bsNone), 0);
    EXPECT_EQ(BorderWidthOf(bsRaised), 0);
    EXPECT_EQ(BorderWidthOf(bsSingle), 1);
    EXPECT_EQ(BorderWidthOf(bsRoomSingle), 1);
    EXPECT_EQ(BorderWidthOf(bsDouble), 2);
    EXPECT_EQ(BorderWidthOf(bsOpaqueDoubleAlt), 2);
}

TEST(BevelColors, ShadeByDepthTimesLuminance) {
    // The depth of 86 at half luminance gives 43: 128 - 43 = 85 (0x55) for the shadow and 128 + 43
    // = 171 (0xAB) for the highlight. The corner takes 1.75 times the step, ending at 203 (0xCB).
    const TBevelColors g = MakeBevelColors(0x808080, 86);  // luminance 0.5: 43
    EXPECT_EQ(g.Shadow, 0x555555u);
    EXPECT_EQ(g.Highlight, 0xABABABu);
    EXPECT_EQ(g.Corner(1.75), 0xCBCBCBu);  // 128 + 75 (75.25)
    const TBevelColors w = MakeBevelColors(0xFFFFFF, 86);
    EXPECT_EQ(w.Highlight, 0xFFFFFFu);  // saturates
    EXPECT_EQ(MakeBevelColors(0x000000, 86).Shadow, 0u);
}

TEST_F(KitTest, BorderStylesTakeTheirWidthAndDrawTheFrame) {
    Form = new vcl::TForm();
    Form->SetBounds(100, 100, 200, 150);
    Form->SetColor(0x808080);
    auto* none = new TQuickBorderedControl(Form);
    none->SetBoundsRect(vcl::Bounds(10, 10, 50, 40));
    // There is no root panel on this form to paint the controls, so each one is made its own paint
    // root.
    none->SetPaintRoot(true);
    none->SetParent(Form);
    auto* dbl = new TQuickBorderedControl(Form);
    dbl->SetBoundsRect(vcl::Bounds(80, 10, 50, 40));
    dbl->SetPaintRoot(true);
    dbl->SetParent(Form);
    dbl->SetBorderStyle(bsDouble);
    Form->Show();
    Pump();
    EXPECT_EQ(none->ClientRect(), (TRect{0, 0, 50, 40}));
    // The border is taken from both sides: 50 - 2 * 2 = 46 and 40 - 2 * 2 = 36. The single border
    // below takes 1 a side, leaving 48 x 38.
    EXPECT_EQ(dbl->ClientRect(), (TRect{0, 0, 46, 36}));
    dbl->SetBorderStyle(bsSingle);
    Pump();
    EXPECT_EQ(dbl->ClientRect(), (TRect{0, 0, 48, 38}));
    // The form stands at (100, 100) and the control covers x 80 to 129 and y 10 to 49 in it, so
    // these points lie on its outermost pixels. The expected colours are those MakeBevelColors
    // gives for 0x808080 at depth 86.
    EXPECT_EQ(ReadScreen().At(100 + 80, 100 + 10), 0xFF555555u);   // top-left: the shadow
    EXPECT_EQ(ReadScreen().At(100 + 129, 100 + 20), 0xFFABABABu);  // right side: the highlight
    EXPECT_EQ(ReadScreen().At(100 + 129, 100 + 49), 0xFFCBCBCBu);  // bottom-right corner
}

}  // namespace
}  // namespace controls::test
