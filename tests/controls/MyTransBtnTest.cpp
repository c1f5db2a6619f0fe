// Buttons and check boxes driven by injected clicks and moves; state, click events, the FX level
// and the LED's pixels read back.
#include <gtest/gtest.h>

#include <string>

#include "AnimFixture.h"
#include "KitFixture.h"
#include "controls/MyTransBtn.h"
#include "platform/headless/TestHooks.h"
#include "uikit/QuickDispMetrics.h"

namespace controls::test {
namespace {

using platform::headless::InjectMouseButton;
using platform::headless::InjectMouseMove;
using HB = platform::headless::TMouseButton;

struct TClickSink : vcl::TObject {
    void Clicked(vcl::TObject*) { ++Clicks; }
    int Clicks = 0;
};

class BtnTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        MakeRoot(300, 200);
    }
    // The editor's switch: a vector check box at (20, 20) of 80 x 10.
    TVectorCheckBox* MakeCheckBox(TTransBtnOptions Options = {tbDirectClick, tbHasDownGlyph, tbTransparent}) {
        auto* c = new TVectorCheckBox(Form);
        c->SetParent(Root);
        c->SetBounds(20, 20, 80, 10);
        c->SetOptions(Options);
        c->SetStyle(FS_Transparent);
        c->SetAccelKey(0);
        c->SetFXType(FX_Blend);
        c->SetCaption("&STEREO");
        c->OnClick = vcl::TNotifyEvent::Of<&TClickSink::Clicked>(&Sink);
        Pump();
        return c;
    }
    void Move(int32_t X, int32_t Y) {
        InjectMouseMove(100 + X, 100 + Y);
        Pump();
    }
    void Button(bool Down) {
        InjectMouseButton(HB::Left, Down);
        Pump();
    }
    TClickSink Sink;
};

TEST_F(BtnTest, DirectClickFlipsAndClicksOnTheButtonDown) {
    TVectorCheckBox* c = MakeCheckBox();
    EXPECT_EQ(c->Max(), 1);
    EXPECT_EQ(c->DefaultValue(), 0);
    Move(30, 25);
    Button(true);
    EXPECT_TRUE(c->Checked());
    EXPECT_EQ(c->Value(), 1);
    EXPECT_EQ(Sink.Clicks, 1);
    Button(false);
    EXPECT_TRUE(c->Checked());
    EXPECT_EQ(Sink.Clicks, 1);
    Click(30, 25);
    EXPECT_FALSE(c->Checked());
    EXPECT_EQ(Sink.Clicks, 2);
}

TEST_F(BtnTest, WithoutDirectClickTheLookFollowsThePointerAndReleaseInsideClicks) {
    TVectorCheckBox* c = MakeCheckBox({tbHasDownGlyph, tbTransparent});
    Move(30, 25);
    Button(true);
    EXPECT_TRUE(c->Down());  // flips at once
    EXPECT_EQ(Sink.Clicks, 0);
    Move(200, 150);  // out: the look goes back
    EXPECT_FALSE(c->Down());
    Button(false);
    EXPECT_FALSE(c->Checked());
    EXPECT_EQ(Sink.Clicks, 0);
    Move(30, 25);
    Button(true);
    Move(40, 25);
    Button(false);
    EXPECT_TRUE(c->Checked());
    EXPECT_EQ(Sink.Clicks, 1);
}

TEST_F(BtnTest, PushButtonSpringsBack) {
    auto* b = new TQuickBtn(Form);
    b->SetParent(Root);
    b->SetBounds(20, 50, 60, 20);
    b->SetStayDown(false);
    b->OnClick = vcl::TNotifyEvent::Of<&TClickSink::Clicked>(&Sink);
    Move(30, 60);
    Button(true);
    EXPECT_TRUE(b->Down());
    Button(false);
    EXPECT_FALSE(b->Down());
    EXPECT_EQ(Sink.Clicks, 1);
    // A reset switches it off.
    b->SetDown(true);
    b->ResetToDefault();
    EXPECT_FALSE(b->Down());
}

TEST_F(BtnTest, SetValueExClicksOnlyWhenNotifying) {
    TVectorCheckBox* c = MakeCheckBox();
    c->SetValueEx(1, false);
    EXPECT_TRUE(c->Checked());
    EXPECT_EQ(Sink.Clicks, 0);
    c->SetValueEx(1, true);  // unchanged: nothing
    EXPECT_EQ(Sink.Clicks, 0);
    c->SetValueEx(0, true);
    EXPECT_FALSE(c->Checked());
    EXPECT_EQ(Sink.Clicks, 1);
    c->SetValueEx(-5, true);
    EXPECT_EQ(Sink.Clicks, 1);
    c->SetValueEx(2147483647, true);
    EXPECT_TRUE(c->Checked());
    EXPECT_EQ(c->Value(), 1);
}

TEST_F(BtnTest, AcceleratorKeys) {
    TVectorCheckBox* c = MakeCheckBox();
    c->SetAccelKey(NoAccelKey);
    EXPECT_FALSE(c->DialogChar(u's', false));  // not even the caption's "&"
    c->SetAccelKey(0);
    EXPECT_TRUE(c->DialogChar(u's', false));
    EXPECT_TRUE(c->Checked());
    EXPECT_FALSE(c->DialogChar(u's', true));  // a repeat
    EXPECT_FALSE(c->DialogChar(u'x', false));
    EXPECT_FALSE(c->DialogChar(0, false));
    c->SetAccelKey('W');
    EXPECT_TRUE(c->DialogChar(u'w', false));
    EXPECT_FALSE(c->Checked());
    c->SetEnabled(false);
    EXPECT_FALSE(c->DialogChar(u'w', false));
    EXPECT_EQ(Sink.Clicks, 2);
}

TEST_F(BtnTest, WithoutAnimationsTheLedJumpsBetweenItsColours) {
    const int32_t level = uikit::FancyAnimations;
    uikit::FancyAnimations = 0;
    TVectorCheckBox* c = MakeCheckBox();
    c->SetCheckSize(10);
    Pump();
    const uint32_t off = At(20 + 4 + 5, 25);  // the LED sits Spacing in from the left
    Click(30, 25);
    EXPECT_EQ(c->FXLevel(), FXFull);
    const uint32_t on = At(20 + 4 + 5, 25);
    Click(30, 25);
    EXPECT_EQ(c->FXLevel(), 0);
    EXPECT_EQ(At(20 + 4 + 5, 25), off);
    // On: the lamp's red (0xE8 of 0x2850E8) dominates; off: a dark grey.
    EXPECT_GT(int((on >> 16) & 0xFF), int(on & 0xFF) + 60);
    EXPECT_LT(std::abs(int((off >> 16) & 0xFF) - int(off & 0xFF)), 40);
    uikit::FancyAnimations = level;
}

TEST_F(BtnTest, CheckSizeIsLimitedByTheHeightAndScales) {
    TVectorCheckBox* c = MakeCheckBox();
    c->SetCheckSize(0);
    EXPECT_LE(c->GlyphWidth(), 10);
    EXPECT_GE(c->GlyphWidth(), 2);  // at least a quarter of the height
    c->SetCheckSize(8);
    EXPECT_EQ(c->GlyphWidth(), 8);
    c->ChangeScale(3, 2);
    EXPECT_EQ(c->CheckSize(), 12);
    EXPECT_EQ(c->GlyphWidth(), 12);
}

// The lamp's size is the one the quick font gave when the box was last sized, though it is measured
// only when first painted or asked for: a font changed since leaves it alone.
TEST_F(BtnTest, CheckSizeIsTheFontsAsItStoodWhenSized) {
    TVectorCheckBox* c = MakeCheckBox();
    c->QuickFont().SetHeight(30);
    uikit::TQuickFont sized;
    sized.AssignDescription(c->QuickFont());
    c->SetBounds(20, 20, 80, 60);
    c->QuickFont().SetHeight(8);
    const int32_t then = std::min(60, std::max(15, sized.OddExtent(1)));
    EXPECT_NE(then, std::min(60, std::max(15, c->QuickFont().OddExtent(1))));
    EXPECT_EQ(c->GlyphWidth(), then);
    EXPECT_EQ(c->GlyphHeight(), then);
}

TEST_F(BtnTest, FreedDuringItsOwnClick) {
    TVectorCheckBox* c = MakeCheckBox();
    struct TKiller : vcl::TObject {
        void Clicked(vcl::TObject*) {
            delete *Target;
            *Target = nullptr;
        }
        TVectorCheckBox** Target = nullptr;
    } killer;
    killer.Target = &c;
    c->OnClick = vcl::TNotifyEvent::Of<&TKiller::Clicked>(&killer);
    Click(30, 25);
    EXPECT_EQ(c, nullptr);
}

TEST_F(BtnTest, GlyphFramesShowTheStateAndBlendWithTheLevel) {
    const int32_t level = uikit::FancyAnimations;
    uikit::FancyAnimations = 0;
    graphics::TDIB strip(20, 10, 32);
    strip.FillRect({0, 0, 10, 10}, 0xFFFF0000u);   // frame 0: up
    strip.FillRect({10, 0, 20, 10}, 0xFF0000FFu);  // frame 1: down
    auto* b = new TQuickBtn(Form);
    b->SetParent(Root);
    b->SetBounds(20, 50, 10, 10);
    b->SetGlyph(&strip, 2);
    b->SetSpacing(0);
    Pump();
    EXPECT_EQ(At(25, 55), 0xFFFF0000u);
    b->SetDown(true);
    Pump();
    EXPECT_EQ(At(25, 55), 0xFF0000FFu);
    // FX_Blend: frame 0 with the down frame over it at level / 48; without animations the level jumps.
    b->SetFXType(FX_Blend);
    b->SetDown(false);
    Pump();
    EXPECT_EQ(b->FXLevel(), 0);
    EXPECT_EQ(At(25, 55), 0xFFFF0000u);
    b->SetDown(true);
    Pump();
    EXPECT_EQ(b->FXLevel(), FXFull);
    EXPECT_EQ(At(25, 55), 0xFF0000FFu);
    uikit::FancyAnimations = level;
}

TEST_F(BtnTest, HighVisibilityKeepsTheDownLookAsConfigured) {
    const int32_t level = uikit::FancyAnimations;
    uikit::FancyAnimations = 0;
    const bool hv = HighVisibility;
    HighVisibility = true;
    TVectorCheckBox* c = MakeCheckBox();
    c->SetFXWhen(FX_OnOver);  // only High Visibility drives the effect on a press now
    c->SetHighVisibility(HV_Always);
    c->SetDown(true);
    EXPECT_EQ(c->FXLevel(), FXFull);
    c->SetDown(false);
    EXPECT_EQ(c->FXLevel(), FXFull);  // always lit
    c->SetHighVisibility(HV_OnDown);
    c->SetDown(true);
    c->SetDown(false);
    EXPECT_EQ(c->FXLevel(), 0);
    c->SetHighVisibility(HV_Off);
    c->SetDown(true);
    EXPECT_EQ(c->FXLevel(), 0);  // no effect at all: the look is repainted only
    HighVisibility = hv;
    uikit::FancyAnimations = level;
}

TEST_F(BtnTest, FrameOffsetsFollowTheOptions) {
    struct TCase {
        TTransBtnOptions Options;
        int32_t Down, Disabled, Over;
    };
    for (TCase k :
         {TCase{{}, 0, 0, 0}, TCase{{tbHasDownGlyph}, 1, 0, 0}, TCase{{tbHasDownGlyph, tbHasDisabledGlyph}, 1, 2, 0},
          TCase{{tbHasDownGlyph, tbHasDisabledGlyph, tbHasOnOverGlyph}, 1, 2, 3}, TCase{{tbHasOnOverGlyph}, 1, 0, 1}}) {
        TQuickBtn b;
        b.SetOptions(k.Options);
        EXPECT_EQ(b.DownOffset(), k.Down);
        EXPECT_EQ(b.DisabledOffset(), k.Disabled);
        EXPECT_EQ(b.OverOffset(), k.Over);
    }
}

class AnimatedBtnTest : public BtnTest {
protected:
    void SetUp() override {
        Anim.Install();
        BtnTest::SetUp();
        Anim.Start();
    }
    void TearDown() override {
        BtnTest::TearDown();
        Anim.Stop();
    }
    TAnimationClock Anim;
};

// 85 and 64 level units a millisecond: on in about 145 ms, off in 192.
TEST_F(AnimatedBtnTest, LedFadesInAndOutAtTheDefaultSpeeds) {
    TVectorCheckBox* c = MakeCheckBox();
    uikit::FancyAnimations = std::max(uikit::FancyAnimations, 1);
    Click(30, 25);
    EXPECT_TRUE(c->Checked());
    EXPECT_EQ(c->FXLevel(), 0);
    Anim.Tick();
    EXPECT_EQ(c->FXLevel(), 16 * 85);
    Anim.Tick(8);
    EXPECT_EQ(c->FXLevel(), 9 * 16 * 85);  // 144 ms: not quite there
    Anim.Tick();
    EXPECT_EQ(c->FXLevel(), FXFull);
    Click(30, 25);
    Anim.Tick(11);
    EXPECT_EQ(c->FXLevel(), FXFull - 11 * 16 * 64);
    Anim.Tick();
    EXPECT_EQ(c->FXLevel(), 0);
    // Disabling cuts a running effect short to its end.
    Click(30, 25);
    Anim.Tick(2);
    c->SetEnabled(false);
    EXPECT_EQ(c->FXLevel(), FXFull);
}

}  // namespace
}  // namespace controls::test
