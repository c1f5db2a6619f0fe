// The editor-hosting base as a host and the kit meet it: the start-up messages and what is kept of
// their answers, the process-wide lists of instances and shown editors, the editors' idle work on
// the shared animation timer (ticked by hand), and hints on their way to the host as UTF-8.
#include "plugsdk/QP_EditorPlug.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/Screen.h"
#include "platform/Timers.h"
#include "platform/headless/TestHooks.h"
#include "plugsdk/RecordingHost.h"
#include "support/AnimTimerSource.h"
#include "uikit/QuickTimers.h"

namespace {

using namespace plugsdk;

// A plugin that counts its idle calls.
class TIdlePlug : public TEditorQueltPlug {
public:
    using TEditorQueltPlug::TEditorQueltPlug;
    void EditorIdle() override { ++IdleCalls; }
    int IdleCalls = 0;
};

// A fresh process state for each case: the helper, a hand-driven clock and timer queue under the
// shared animation timer, fixed 16 ms ticks.
class EditorPlug : public ::testing::Test {
protected:
    void SetUp() override {
        platform::ResetScreen();
        platform::TScreenSettings s;
        s.HasCompositionTiming = false;
        platform::SetScreenSettings(s);
        platform::SetActiveClock(&Clock);
        platform::SetActiveTimerQueue(&Queue);
        ASSERT_NE(testsupport::AnimTimerSource(), nullptr) << "QuickFontCache_x64.so not found beside the test";
        uikit::SetSharedAnimTimerSource(testsupport::AnimTimerSource());
        uikit::InitQuickTimers();
        InitPlugHelper();
    }
    void TearDown() override {
        for (TIdlePlug* p : Plugs) p->DestroyPlugin();
        Plugs.clear();
        FinalizePlugHelper();
        uikit::FinalizeQuickTimers();
        uikit::SetSharedAnimTimerSource(nullptr);
        platform::TMessage m;
        while (platform::PeekMessage(m, 0, 0, 0, true)) {}
        platform::SetActiveTimerQueue(nullptr);
        platform::SetActiveClock(nullptr);
        platform::ResetScreen();
    }
    TIdlePlug* Make(intptr_t Tag) {
        Plugs.push_back(new TIdlePlug(Tag, &Host.Object));
        return Plugs.back();
    }
    void Destroy(TIdlePlug* P) {
        Plugs.erase(std::remove(Plugs.begin(), Plugs.end(), P), Plugs.end());
        P->Object.Table->DestroyPlugin(&P->Object);  // as the host does
    }
    static intptr_t Show(TIdlePlug* P, intptr_t Parent) {
        return P->Object.Table->HandleMessage(&P->Object, hmEditorShow, 0, Parent);
    }
    void Tick() {
        Queue.Advance(16);
        platform::ProcessMessages();
    }
    static std::vector<TEditorQueltPlug*> List(std::initializer_list<TIdlePlug*> Plugs) {
        return std::vector<TEditorQueltPlug*>(Plugs.begin(), Plugs.end());
    }

    platform::TTestClock Clock{10'000'000, 0};
    platform::TManualTimerQueue Queue{&Clock};
    TRecordingHost Host;
    std::vector<TIdlePlug*> Plugs;  // destroyed by TearDown unless a case destroyed them
};

// ---- construction and what is kept

TEST_F(EditorPlug, ConstructionAsksTheHostInOrderAndKeepsTheAnswers) {
    TIdlePlug* p = Make(77);
    const std::vector<TRecordingHost::TCall> expected = {
        {77, dmCreated}, {77, dmMainWindow}, {77, dmPathManager}, {77, dmHostText}};
    EXPECT_EQ(Host.Calls, expected);
    EXPECT_EQ(p->InstanceTag(), 77);
    EXPECT_EQ(p->Host(), &Host.Object);
    EXPECT_EQ(PlugHelper()->MainWindow, 0x4600);
    EXPECT_EQ(p->PathManager.Handle, 0x7100);
    ASSERT_TRUE(p->Renderer);
    EXPECT_EQ(p->Renderer->SampleRate, 44100);
    for (uint8_t kind = 0; kind < 2; ++kind) {
        EXPECT_EQ(p->SideConnections[kind].Owner, p);
        EXPECT_EQ(p->SideConnections[kind].Kind, kind);
        EXPECT_TRUE(p->SideConnections[kind].Entries.empty());
    }
    EXPECT_EQ(p->SideConnections[0].HostMessage(), dmSideList0);
    EXPECT_EQ(p->SideConnections[1].HostMessage(), dmSideList1);
    EXPECT_EQ((TRegisteredSideIOList{p, 2, {}}.HostMessage()), -1);
}

// The host's text is copied: the host may reuse its buffer at once; a null answer is an empty text.
TEST_F(EditorPlug, HostTextIsACopyAndANullAnswerIsEmpty) {
    TIdlePlug* a = Make(1);
    std::strcpy(Host.Text, "changed");
    EXPECT_EQ(a->HostText, "host text");
    EXPECT_EQ(Make(2)->HostText, "changed");
    Host.NullText = true;
    EXPECT_EQ(Make(3)->HostText, "");
    std::strcpy(Host.Text,
                "Gr\xC3\xBC\xC3\x9F"
                "e \xE2\x82\xAC");
    Host.NullText = false;
    EXPECT_EQ(Make(4)->HostText,
              "Gr\xC3\xBC\xC3\x9F"
              "e \xE2\x82\xAC");  // bytes kept as the host gave them
}

TEST_F(EditorPlug, TheNewestInstanceGivesTheMainWindow) {
    Make(1);
    Host.MainWindow = 0x4601;
    Make(2);
    EXPECT_EQ(PlugHelper()->MainWindow, 0x4601);
    Destroy(Plugs.back());
    EXPECT_EQ(PlugHelper()->MainWindow, 0x4601);  // kept: no instance gives it back
}

// ---- the lists

TEST_F(EditorPlug, InstancesInCreationOrderUntilDestroyed) {
    TIdlePlug *a = Make(1), *b = Make(2), *c = Make(3);
    EXPECT_EQ(PlugHelper()->Instances, List({a, b, c}));
    Destroy(b);
    EXPECT_EQ(PlugHelper()->Instances, List({a, c}));
    TIdlePlug* d = Make(4);
    EXPECT_EQ(PlugHelper()->Instances, List({a, c, d}));
    Destroy(a), Destroy(c), Destroy(d);
    EXPECT_TRUE(PlugHelper()->Instances.empty());
}

TEST_F(EditorPlug, OpenEditorsInShowingOrderOnceEach) {
    TIdlePlug *a = Make(1), *b = Make(2), *c = Make(3);
    EXPECT_TRUE(PlugHelper()->OpenEditors.empty());
    EXPECT_EQ(Show(c, 0x100), 0);
    EXPECT_EQ(Show(a, 0x200), 0);
    EXPECT_EQ(Show(c, 0x300), 0);  // shown again in another parent: still one entry, in its place
    EXPECT_EQ(PlugHelper()->OpenEditors, List({c, a}));
    EXPECT_EQ(Show(b, 0), 0);  // hiding an editor that is not shown changes nothing
    EXPECT_EQ(PlugHelper()->OpenEditors, List({c, a}));
    Show(c, 0);
    Show(b, 0x400);
    Show(c, 0x500);
    EXPECT_EQ(PlugHelper()->OpenEditors, List({a, b, c}));
    Destroy(b);  // still shown
    EXPECT_EQ(PlugHelper()->OpenEditors, List({a, c}));
    EXPECT_EQ(PlugHelper()->Instances, List({a, c}));
}

// ---- idle work on the animation timer

TEST_F(EditorPlug, EditorIdleRunsOnEveryTickExactlyWhileShown) {
    TIdlePlug *a = Make(1), *b = Make(2);
    Tick();
    EXPECT_EQ(a->IdleCalls + b->IdleCalls, 0);
    Show(a, 0x100);
    EXPECT_EQ(a->IdleCalls, 0);  // registered without a call of its own
    Tick(), Tick();
    EXPECT_EQ(a->IdleCalls, 2);
    Show(a, 0x100);  // a second show registers nothing twice
    Show(b, 0x200);
    Tick();
    EXPECT_EQ(a->IdleCalls, 3);
    EXPECT_EQ(b->IdleCalls, 1);
    Show(a, 0);
    Tick(), Tick();
    EXPECT_EQ(a->IdleCalls, 3);
    EXPECT_EQ(b->IdleCalls, 3);
    Show(b, 0);
    Tick();
    EXPECT_EQ(b->IdleCalls, 3);
}

// Destroyed while shown: the timer forgets it (a call would reach freed memory, which the
// sanitizer builds report), and the others keep ticking.
TEST_F(EditorPlug, ADestroyedInstanceGetsNoMoreTicks) {
    TIdlePlug *a = Make(1), *b = Make(2);
    Show(a, 0x100), Show(b, 0x200);
    Tick();
    Destroy(a);
    Tick(), Tick();
    EXPECT_EQ(b->IdleCalls, 3);
}

// A host that unloads the library with editors still shown: their idle work stops with the helper.
TEST_F(EditorPlug, FinalizingTheHelperStopsTheIdleWorkOfShownEditors) {
    TIdlePlug* a = Make(1);
    Show(a, 0x100);
    Tick();
    FinalizePlugHelper();
    Tick();
    EXPECT_EQ(a->IdleCalls, 1);
    EXPECT_EQ(Show(a, 0), 0);  // without the helper the message is still answered
    EXPECT_EQ(Show(a, 0x100), 0);
    Tick();
    EXPECT_EQ(a->IdleCalls, 1);
}

// ---- hints

TEST_F(EditorPlug, ShowHintTextSendsUtf8WithTheInstanceTag) {
    struct TCase {
        std::u16string Text;
        std::string Utf8;
    };
    const TCase cases[] = {
        {u"", ""},
        {u"440 Hz", "440 Hz"},
        {u"Gr\u00FC\u00DFe \u20AC",
         "Gr\xC3\xBC\xC3\x9F"
         "e \xE2\x82\xAC"},
        {u"\U0001D11E clef", "\xF0\x9D\x84\x9E clef"},                  // a surrogate pair is one character
        {std::u16string(1, char16_t(0xD800)) + u"x", "\xEF\xBF\xBDx"},  // a lone surrogate becomes U+FFFD
    };
    TIdlePlug* p = Make(42);
    for (const TCase& c : cases) {
        Host.Hints.clear();
        p->ShowHintText(c.Text);
        ASSERT_EQ(Host.Hints.size(), 1u);
        EXPECT_EQ(Host.Hints[0], (TRecordingHost::THint{42, c.Utf8}));
    }
}

// Which shown editor's instance gets the hint, and which part of it.
TEST_F(EditorPlug, HintsGoToTheEditorUnderTheMouseElseTheFirstShown) {
    TIdlePlug *a = Make(1), *b = Make(2), *c = Make(3);
    const TEditorQueltPlug* under = nullptr;
    const TContainsMouseControl contains = [&](const TEditorQueltPlug& P) { return &P == under; };

    ForwardHint(u"short|long", contains);  // no editor shown: nobody
    EXPECT_TRUE(Host.Hints.empty());
    EXPECT_EQ(HintTarget(contains), nullptr);

    Show(b, 0x100), Show(c, 0x200), Show(a, 0x300);
    struct TCase {
        const TEditorQueltPlug* Under;
        std::u16string Hint;
        TRecordingHost::THint Sent;
    };
    const TCase cases[] = {
        {nullptr, u"Amplification|Drag to change the level", {2, "Drag to change the level"}},
        {c, u"Scale|Frequency scale: 64", {3, "Frequency scale: 64"}},
        {a, u"no bar: the whole text", {1, "no bar: the whole text"}},
        {a, u"first|second|third", {1, "second|third"}},  // after the first bar only
        {a, u"only short|", {1, ""}},
        {b, u"|", {2, ""}},
    };
    for (const TCase& k : cases) {
        under = k.Under;
        Host.Hints.clear();
        ForwardHint(k.Hint, contains);
        ASSERT_EQ(Host.Hints.size(), 1u);
        EXPECT_EQ(Host.Hints[0], k.Sent);
    }
    // An editor that is shown twice over (a plugin whose editor holds another's): the last one
    // shown that contains the control wins.
    const TContainsMouseControl both = [&](const TEditorQueltPlug& P) { return &P == b || &P == a; };
    EXPECT_EQ(HintTarget(both), a);
    EXPECT_EQ(HintTarget(nullptr), b);  // no answer from the kit: the first shown
    Show(b, 0);
    EXPECT_EQ(HintTarget(nullptr), c);
    Destroy(c);
    EXPECT_EQ(HintTarget(contains), a);
}

// ---- the host's menu entries

TEST_F(EditorPlug, HostMenuEntriesFollowTheKeptItems) {
    TIdlePlug* a = Make(1);
    vcl::TMenuItem root;
    const auto add = [&](const char* Caption) {
        auto* item = new vcl::TMenuItem(&root);
        item->SetCaption(Caption);
        root.Add(item);
    };
    add("&Reset");
    add("-");
    add("stale host entry");
    Host.MenuEntries = {{"Automate", 0}, {"Learn", 2}, {"Off", 1}, {"bad \xFF byte", 3}, {nullptr, 0}};
    int clicks = 0;
    struct TCounter {
        int* N;
        void Click(vcl::TObject*) { ++*N; }
    } counter{&clicks};
    AddHostMenuEntries(*a, root, 2, 2, vcl::TNotifyEvent::Of<&TCounter::Click>(&counter));
    ASSERT_EQ(root.Count(), 7);
    EXPECT_TRUE(root.Items(0)->Visible);
    EXPECT_FALSE(root.Items(1)->Visible);  // the separator hides once host entries follow
    struct TWant {
        const char* Caption;
        bool Checked, Enabled;
    };
    const TWant want[] = {{"Automate", false, true},
                          {"Learn", true, true},
                          {"Off", false, false},
                          {"bad \xEF\xBF\xBD byte", true, false},
                          {"", false, true}};
    for (int n = 0; n < 5; ++n) {
        const vcl::TMenuItem* item = root.Items(2 + n);
        EXPECT_EQ(item->Caption(), want[n].Caption) << n;
        EXPECT_EQ(item->Tag, n);
        EXPECT_EQ(item->Checked(), want[n].Checked) << n;
        EXPECT_EQ(item->Enabled, want[n].Enabled) << n;
    }
    root.Items(3)->Click();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(Host.MenuAsks, (std::vector<intptr_t>(6, 2)));  // five entries and the end
    // Asked again with nothing from the host: only the kept items remain.
    Host.MenuEntries.clear();
    AddHostMenuEntries(*a, root, 0, 2, {});
    EXPECT_EQ(root.Count(), 2);
}

}  // namespace
