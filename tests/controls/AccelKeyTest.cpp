// Accelerators of the kit's buttons reached the way a person reaches them: keys injected into the
// headless window system, typed on the form, offered by the form to every control it holds.
#include <gtest/gtest.h>

#include <cstdint>

#include "KitFixture.h"
#include "controls/MyTransBtn.h"
#include "platform/Windows.h"

namespace controls::test {
namespace {

using platform::headless::InjectKey;
using platform::headless::InjectKeyPress;

struct TClickSink : vcl::TObject {
    void Clicked(vcl::TObject* Sender) {
        ++Clicks;
        if (FreeOnClick) {
            delete FreeOnClick;
            FreeOnClick = nullptr;
        }
    }
    void KeyPress(vcl::TObject*, char16_t& Key) {
        if (Key == Swallow) Key = 0;
    }
    int Clicks = 0;
    vcl::TControl* FreeOnClick = nullptr;
    char16_t Swallow = 0;
};

uint16_t Vk(char C) { return uint16_t(platform::VkA + (C - 'A')); }

class AccelKeyTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        MakeRoot(300, 200);
    }
    // A push button at (20, 20) inside the form's root panel.
    TQuickBtn* MakeButton(uint8_t Accel, const std::string& Caption = "Go", TClickSink* S = nullptr) {
        auto* b = new TQuickBtn(Form);
        b->SetParent(Root);
        b->SetBounds(20, 20, 60, 20);
        b->SetStayDown(false);
        b->SetAccelKey(Accel);
        b->SetCaption(Caption);
        b->OnClick = vcl::TNotifyEvent::Of<&TClickSink::Clicked>(S ? S : &Sink);
        Pump();
        return b;
    }
    void Type(char C) {
        InjectKeyPress(Vk(C));
        Pump();
    }
    void TypeWithAlt(char C) {
        InjectKey(platform::VkLMenu, true);
        InjectKeyPress(Vk(C));
        InjectKey(platform::VkLMenu, false);
        Pump();
    }
    TClickSink Sink;
};

// The key matches AccelKey in either case, with or without Alt; other keys do nothing.
TEST_F(AccelKeyTest, AKeyTypedOnTheFormClicksTheButton) {
    TQuickBtn* b = MakeButton('W');
    Type('W');
    EXPECT_EQ(Sink.Clicks, 1);
    EXPECT_FALSE(b->Down());  // a push button springs back: no press happened
    Type('X');
    EXPECT_EQ(Sink.Clicks, 1);
    TypeWithAlt('W');
    EXPECT_EQ(Sink.Clicks, 2);
    InjectKey(platform::VkLShift, true);
    Type('W');  // "W"
    InjectKey(platform::VkLShift, false);
    Pump();
    EXPECT_EQ(Sink.Clicks, 3);
}

// A key held down repeats: only its first press triggers.
TEST_F(AccelKeyTest, ARepeatingKeyClicksOnce) {
    MakeButton('W');
    for (int i = 0; i < 4; ++i) InjectKey(Vk('W'), true);
    InjectKey(Vk('W'), false);
    Pump();
    EXPECT_EQ(Sink.Clicks, 1);
}

// The caption's "&" letter triggers with AccelKey 0; AccelKey 255 turns every key off. A check
// box toggles and reports its click.
TEST_F(AccelKeyTest, CaptionAcceleratorAndCheckBoxes) {
    auto* c = new TVectorCheckBox(Form);
    c->SetParent(Root);
    c->SetBounds(20, 60, 80, 10);
    c->SetOptions({tbDirectClick, tbHasDownGlyph, tbTransparent});
    c->SetCaption("&STEREO");
    c->SetAccelKey(0);
    c->OnClick = vcl::TNotifyEvent::Of<&TClickSink::Clicked>(&Sink);
    Pump();
    Type('S');
    EXPECT_TRUE(c->Checked());
    EXPECT_EQ(Sink.Clicks, 1);
    TypeWithAlt('S');
    EXPECT_FALSE(c->Checked());
    EXPECT_EQ(Sink.Clicks, 2);
    c->SetAccelKey(NoAccelKey);
    Type('S');
    EXPECT_FALSE(c->Checked());
    EXPECT_EQ(Sink.Clicks, 2);
}

// Two controls with one key: the first (windowless children bottom to top) takes it and the other
// never hears it. Disabled or hidden ones take no key, which then goes on to the next.
TEST_F(AccelKeyTest, TheFirstAbleControlTakesTheKey) {
    TClickSink second;
    TQuickBtn* a = MakeButton('W');
    MakeButton('W', "Go", &second);
    Type('W');
    EXPECT_EQ(Sink.Clicks, 1);
    EXPECT_EQ(second.Clicks, 0);
    a->SetEnabled(false);
    Type('W');
    EXPECT_EQ(second.Clicks, 1);
    a->SetEnabled(true);
    a->SetVisible(false);
    Type('W');
    EXPECT_EQ(Sink.Clicks, 1);
    EXPECT_EQ(second.Clicks, 2);
    // A hidden panel hides its buttons too.
    a->SetVisible(true);
    Root->SetVisible(false);
    Pump();
    Type('W');
    EXPECT_EQ(Sink.Clicks + second.Clicks, 3);
}

// The focused window's own key handling comes first: a character it consumes is no accelerator.
TEST_F(AccelKeyTest, TheFocusedControlSeesTheCharacterFirst) {
    MakeButton('W');
    Form->OnKeyPress = vcl::TKeyPressEvent::Of<&TClickSink::KeyPress>(&Sink);
    Sink.Swallow = u'w';
    Type('W');
    EXPECT_EQ(Sink.Clicks, 0);
    Sink.Swallow = u'x';
    Type('W');
    EXPECT_EQ(Sink.Clicks, 1);
}

// A click handler that frees the button, or the panel holding it, ends the offer there.
TEST_F(AccelKeyTest, AButtonOrItsPanelFreedByTheClick) {
    TQuickBtn* b = MakeButton('W');
    Sink.FreeOnClick = b;
    Type('W');
    EXPECT_EQ(Sink.Clicks, 1);
    EXPECT_EQ(Root->ControlCount(), 0);
    MakeButton('W');
    Sink.FreeOnClick = Root;
    Root = nullptr;
    Type('W');
    EXPECT_EQ(Sink.Clicks, 2);
    EXPECT_EQ(Form->ControlCount(), 0);
    Type('W');  // nothing left to hear it
    EXPECT_EQ(Sink.Clicks, 2);
}

}  // namespace
}  // namespace controls::test
