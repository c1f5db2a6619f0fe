// The editor-hosting base with a real kit editor on the headless screen: a host window, a plugin
// whose editor is a kit panel with a few controls, the application's hooks, the hint tracker on
// the shared animation timer (ticked by hand), the idle pass and the editor's snapshot.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "controls/QuickControls.h"
#include "controls/QuickHelpers.h"
#include "controls/WPControl.h"
#include "platform/Messages.h"
#include "platform/Windows.h"
#include "platform/headless/Injection.h"
#include "platform/headless/TestHooks.h"
#include "platform/vcl/Forms.h"
#include "plugsdk/QP_EditorPlug.h"
#include "plugsdk/RecordingHost.h"
#include "support/AnimTimerSource.h"
#include "uikit/QuickDispMetrics.h"
#include "uikit/QuickTimers.h"

namespace {

using namespace plugsdk;

// The number of idle messages the host heard with Tag.
int IdleCalls(const TRecordingHost& Host, intptr_t Tag) {
    return int(std::count(Host.Calls.begin(), Host.Calls.end(), TRecordingHost::TCall{Tag, dmIdle}));
}

// A top-level window of the host's, as a host gives the editor to live in.
struct THostWindow {
    platform::TWindowHandle Handle = 0;
    THostWindow(int32_t X, int32_t Y) {
        platform::TCreateParams p;
        p.ClassName = "TestHostWindow";
        p.Style = platform::WsPopup | platform::WsVisible;
        p.X = X, p.Y = Y, p.Width = 400, p.Height = 300;
        p.Proc = {nullptr, [](void*, const platform::TMessage& M) { return platform::DefWindowProc(M); }};
        Handle = platform::CreateWindow(p);
    }
    ~THostWindow() { platform::DestroyWindow(Handle); }
};

// A windowless kit control filled with one pixel value.
class TFill : public controls::TQuickGraphicControl {
public:
    TFill(vcl::TComponent* Owner, vcl::TWinControl* Parent, vcl::TRect R, uint32_t AFill, const std::string& Hint)
        : TQuickGraphicControl(Owner), Fill(AFill) {
        SetBoundsRect(R);
        SetParent(Parent);
        SetHint(Hint);
    }
    void Paint() override {
        if (Bitmap()) Bitmap()->FillRect({0, 0, Width(), Height()}, Fill);
    }
    uint32_t Fill;
};

constexpr uint32_t PanelFill = 0xFF102030, LevelFill = 0xFFC04020, OffFill = 0xFF20C040;

// A plugin whose editor form holds a kit panel of 285 x 159 with two controls, one disabled; the
// panel is shown in the host's window on message 0 and is the EditorWindow while shown.
class TFormPlug : public TEditorQueltPlug {
public:
    TFormPlug(intptr_t Tag, THostObject* Host) : TEditorQueltPlug(Tag, Host) {
        EditorForm = new vcl::TForm();
        Panel = new controls::TWPControlForm(EditorForm);
        Panel->SetBoundsRect(vcl::Bounds(0, 0, 285, 159));
        Panel->SetColor(0x302010);  // PanelFill as a platform colour
        new TFill(EditorForm, Panel, vcl::Bounds(10, 10, 100, 50), LevelFill, "Level|Amplification 64");
        auto* off = new TFill(EditorForm, Panel, vcl::Bounds(120, 10, 80, 50), OffFill, "Off|Switched off");
        off->SetEnabled(false);
    }
    intptr_t HandleMessage(int32_t Id, intptr_t Index, intptr_t Value) override {
        TEditorQueltPlug::HandleMessage(Id, Index, Value);
        if (Id == hmEditorShow) {
            Panel->ShowInWindow(platform::TWindowHandle(Value));
            Object.EditorWindow = Value ? intptr_t(Panel->Handle()) : 0;
        }
        return 0;
    }
    void RenderEffect(const float* Source, float* Destination, int32_t Length) noexcept override {
        if (Source && Destination && Length > 0) std::memcpy(Destination, Source, size_t(Length) * 8);
        Rendered.fetch_add(1, std::memory_order_relaxed);
    }
    controls::TWPControlForm* Panel = nullptr;  // owned by the editor form
    std::atomic<int> Rendered{0};
};

class EditorHost : public ::testing::Test {
protected:
    void SetUp() override {
        platform::headless::ResetWindowSystem();
        platform::ResetScreen();
        platform::TScreenSettings s;
        s.HasCompositionTiming = false;
        platform::SetScreenSettings(s);
        platform::SetActiveClock(&Clock);
        platform::SetActiveTimerQueue(&Queue);
        vcl::InitVcl();
        uikit::InitDispMetrics();
        ASSERT_NE(testsupport::AnimTimerSource(), nullptr) << "QuickFontCache_x64.so not found beside the test";
        uikit::SetSharedAnimTimerSource(testsupport::AnimTimerSource());
        uikit::InitQuickTimers();
        InitPlugHelper();
        HostA = std::make_unique<THostWindow>(300, 200);
        HostB = std::make_unique<THostWindow>(1000, 200);
        Host.MainWindow = intptr_t(HostA->Handle);
        Host.Object.ApplicationWindow = intptr_t(HostA->Handle);
    }
    void TearDown() override {
        for (TFormPlug* p : Plugs) p->Object.Table->DestroyPlugin(&p->Object);
        Plugs.clear();
        FinalizePlugHelper();
        HostA.reset(), HostB.reset();
        uikit::FinalizeQuickTimers();
        uikit::SetSharedAnimTimerSource(nullptr);
        uikit::FinalizeDispMetrics();
        vcl::FinalizeVcl();
        platform::headless::ResetWindowSystem();
        platform::SetActiveTimerQueue(nullptr);
        platform::SetActiveClock(nullptr);
        platform::ResetScreen();
    }
    TFormPlug* Make(intptr_t Tag) {
        Plugs.push_back(new TFormPlug(Tag, &Host.Object));
        return Plugs.back();
    }
    void Destroy(TFormPlug* P) {
        Plugs.erase(std::remove(Plugs.begin(), Plugs.end(), P), Plugs.end());
        P->Object.Table->DestroyPlugin(&P->Object);
    }
    static void Show(TFormPlug* P, platform::TWindowHandle Parent) {
        P->Object.Table->HandleMessage(&P->Object, hmEditorShow, 0, intptr_t(Parent));
        vcl::Application->ProcessMessages();
    }
    void Tick(int N = 1) {
        for (int i = 0; i < N; ++i) {
            Queue.Advance(16);
            vcl::Application->ProcessMessages();
        }
    }
    // The pointer to a screen point, then one tick for the tracker.
    void PointAt(int32_t X, int32_t Y) {
        platform::headless::InjectMouseMove(X, Y);
        vcl::Application->ProcessMessages();
        Tick();
    }
    static intptr_t Snapshot(TFormPlug* P, TSnapshotRequest& R) {
        return P->Object.Table->HandleMessage(&P->Object, hmSnapshot, 0, reinterpret_cast<intptr_t>(&R));
    }

    platform::TTestClock Clock{10'000'000, 0};
    platform::TManualTimerQueue Queue{&Clock};
    TRecordingHost Host;
    std::unique_ptr<THostWindow> HostA, HostB;
    std::vector<TFormPlug*> Plugs;
};

// ---- construction ties the application to the host

TEST_F(EditorHost, ConstructionHandsTheApplicationToTheHost) {
    vcl::TApplication* app = vcl::Application;
    EXPECT_FALSE(app->MainFormOnTaskBar);
    EXPECT_TRUE(app->IdleHintTracking);
    Make(5);
    EXPECT_TRUE(app->MainFormOnTaskBar);
    EXPECT_EQ(app->MainFormHandle(), HostA->Handle);  // the hook answers message 46's window
    EXPECT_EQ(app->Handle, HostA->Handle);            // the host object's application window
    EXPECT_FALSE(app->IdleHintTracking);
    // The newest instance's main window counts.
    Host.MainWindow = intptr_t(HostB->Handle);
    Make(6);
    EXPECT_EQ(app->MainFormHandle(), HostB->Handle);
    // Unloading gives everything back.
    FinalizePlugHelper();
    EXPECT_EQ(app->Handle, 0u);
    EXPECT_EQ(app->MainFormHandle(), 0u);
    EXPECT_FALSE(app->OnHint);
    EXPECT_FALSE(app->OnIdle);
    EXPECT_FALSE(app->OnGetMainFormHandle);
}

// The application's idle pass sends message 59 with the first live instance's tag.
TEST_F(EditorHost, TheIdlePassSendsMessage59ForTheFirstInstanceWhileLoaded) {
    vcl::Application->Idle();
    EXPECT_TRUE(Host.Calls.empty());  // no instance: nothing
    TFormPlug* a = Make(1);
    Make(2);
    Host.Calls.clear();
    vcl::Application->Idle();
    vcl::Application->Idle();
    EXPECT_EQ(Host.Calls, (std::vector<TRecordingHost::TCall>{{1, dmIdle}, {1, dmIdle}}));
    Destroy(a);
    Host.Calls.clear();
    vcl::Application->Idle();
    EXPECT_EQ(Host.Calls, (std::vector<TRecordingHost::TCall>{{2, dmIdle}}));
    FinalizePlugHelper();
    Host.Calls.clear();
    vcl::Application->Idle();
    EXPECT_TRUE(Host.Calls.empty());
    // Loading again installs the handler again and fixes the number format.
    controls::NumberFormat = {',', '.'};
    InitPlugHelper();
    EXPECT_TRUE(vcl::Application->OnIdle);
    EXPECT_EQ(controls::NumberFormat.DecimalSeparator, '.');
    EXPECT_EQ(controls::NumberFormat.ThousandSeparator, 0);
}

// ---- hints

TEST_F(EditorHost, TheControlUnderThePointerGivesItsLongHintToItsEditorsInstance) {
    TFormPlug *a = Make(1), *b = Make(2);
    // A control of the host's own, outside every editor.
    vcl::TForm hostForm;
    hostForm.SetBounds(100, 700, 200, 100);
    new TFill(&hostForm, &hostForm, vcl::Bounds(0, 0, 200, 100), 0xFF808080, "Host|the host's own");
    hostForm.Show();
    PointAt(320, 220);
    EXPECT_TRUE(Host.Hints.empty());  // no editor shown: the tracker is off the timer

    Show(a, HostA->Handle);
    Show(b, HostB->Handle);
    struct TCase {
        int32_t X, Y;
        TRecordingHost::THint Sent;
    };
    const TCase cases[] = {
        {320, 220, {1, "Amplification 64"}},  // a's control at (10, 10) of the editor at (300, 200)
        {1130, 220, {2, "Switched off"}},     // disabled controls give their hint too
        {1020, 220, {2, "Amplification 64"}},
        {150, 750, {1, "the host's own"}},  // outside every editor: the first shown
        {450, 330, {1, ""}},                // a's panel has no hint
    };
    for (const TCase& c : cases) {
        Host.Hints.clear();
        PointAt(c.X, c.Y);
        ASSERT_EQ(Host.Hints.size(), 1u) << c.X << "," << c.Y;
        EXPECT_EQ(Host.Hints[0], c.Sent) << c.X << "," << c.Y;
    }
    // The hook hears of changes only: the same text again sends nothing.
    Host.Hints.clear();
    PointAt(451, 331);
    Tick(3);
    EXPECT_TRUE(Host.Hints.empty());

    // While a control holds the capture the tracker leaves the hint alone.
    platform::SetCapture(HostA->Handle);
    PointAt(320, 220);
    EXPECT_TRUE(Host.Hints.empty());
    platform::ReleaseCapture();
    Tick();
    EXPECT_EQ(Host.Hints, (std::vector<TRecordingHost::THint>{{1, "Amplification 64"}}));

    // Hiding one editor keeps the tracker; hiding both takes it off the timer.
    Show(a, 0);
    Host.Hints.clear();
    PointAt(1130, 220);
    EXPECT_EQ(Host.Hints, (std::vector<TRecordingHost::THint>{{2, "Switched off"}}));
    Show(b, 0);
    Host.Hints.clear();
    PointAt(150, 750);
    Tick(3);
    EXPECT_TRUE(Host.Hints.empty());
}

// Destroyed with its editor shown: neither a hint nor the idle pass reaches it afterwards.
TEST_F(EditorHost, ADestroyedInstanceGetsNoHintAndNoIdle) {
    TFormPlug *a = Make(1), *b = Make(2);
    Show(a, HostA->Handle);
    Show(b, HostB->Handle);
    PointAt(320, 220);
    ASSERT_EQ(Host.Hints.back().Tag, 1);
    Destroy(a);
    Host.Hints.clear(), Host.Calls.clear();
    PointAt(1130, 220);
    PointAt(320, 220);  // where a's editor was: the host's bare window now
    vcl::Application->Idle();
    for (const TRecordingHost::THint& h : Host.Hints) EXPECT_EQ(h.Tag, 2);
    EXPECT_FALSE(Host.Hints.empty());
    EXPECT_EQ(IdleCalls(Host, 1), 0);
    EXPECT_EQ(IdleCalls(Host, 2), 1);
    Destroy(b);  // the last shown editor goes: the tracker leaves the timer with it
    Host.Hints.clear();
    Tick(3);
    EXPECT_TRUE(Host.Hints.empty());
}

// The containment rule: owned by the form, or in the editor's window or below it.
TEST_F(EditorHost, AnEditorContainsWhatItsFormOwnsAndWhatLiesInItsWindow) {
    TFormPlug* a = Make(1);
    Show(a, HostA->Handle);
    // A control owned by somebody else but placed on a's panel: in a's window.
    vcl::TForm other;
    auto* guest = new TFill(&other, a->Panel, vcl::Bounds(0, 100, 20, 20), 0xFF000000, "");
    // A windowed kit panel of another owner inside a's panel, and a control on it.
    auto* inner = new controls::TWPControl(&other);
    inner->SetBoundsRect(vcl::Bounds(200, 100, 40, 40));
    inner->SetParent(a->Panel);
    auto* deep = new TFill(&other, inner, vcl::Bounds(0, 0, 10, 10), 0xFF000000, "");
    // Owned by a's form, though on another form's surface.
    vcl::TForm elsewhere;
    auto* owned = new TFill(a->EditorForm, &elsewhere, vcl::Bounds(0, 0, 10, 10), 0xFF000000, "");
    auto* stranger = new TFill(&other, &elsewhere, vcl::Bounds(20, 0, 10, 10), 0xFF000000, "");
    elsewhere.Show();
    vcl::Application->ProcessMessages();
    EXPECT_TRUE(EditorContains(*a, guest));
    EXPECT_TRUE(EditorContains(*a, inner));
    EXPECT_TRUE(EditorContains(*a, deep));
    EXPECT_TRUE(EditorContains(*a, owned));
    EXPECT_TRUE(EditorContains(*a, a->Panel));
    EXPECT_FALSE(EditorContains(*a, stranger));
    EXPECT_FALSE(EditorContains(*a, &elsewhere));
    EXPECT_FALSE(EditorContains(*a, nullptr));
    Show(a, 0);  // hidden: only what the form owns
    EXPECT_FALSE(EditorContains(*a, guest));
    EXPECT_TRUE(EditorContains(*a, owned));
    delete guest;
    delete inner;
}

// ---- the snapshot

TEST_F(EditorHost, TheSnapshotIsTheScreensPictureBottomRowFirstWithinTheLargestSize) {
    TFormPlug* a = Make(1);
    Show(a, HostA->Handle);
    const platform::headless::TScreenPicture screen = platform::headless::ReadScreen();
    struct TCase {
        int32_t MaxW, MaxH, W, H;
    };
    for (const TCase& c : {TCase{100, 50, 100, 50}, TCase{1000, 1000, 285, 159}, TCase{285, 1, 285, 1},
                           TCase{1, 159, 1, 159}, TCase{7, 3, 7, 3}}) {
        constexpr size_t guard = 64;
        const size_t bytes = size_t(c.MaxW) * size_t(c.MaxH) * 3;
        std::vector<uint8_t> buffer(bytes + guard, 0xAB);
        TSnapshotRequest r{buffer.data(), c.MaxW, c.MaxH, 0x5A5A5A5A, 0, 0};
        EXPECT_EQ(Snapshot(a, r), 0);
        ASSERT_EQ(r.Width, c.W);
        ASSERT_EQ(r.Height, c.H);
        EXPECT_EQ(r.HostReserved, 0x5A5A5A5A);
        const size_t row = size_t(c.W) * 3;
        int wrong = 0;
        for (int32_t y = 0; y < c.H; ++y)
            for (int32_t x = 0; x < c.W; ++x) {
                const uint8_t* p = buffer.data() + size_t(c.H - 1 - y) * row + size_t(x) * 3;
                const uint32_t got = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
                wrong += got != screen.At(300 + x, 200 + y);
            }
        EXPECT_EQ(wrong, 0) << c.MaxW << "x" << c.MaxH;
        // Nothing past 3 x W x H.
        EXPECT_TRUE(std::all_of(buffer.begin() + std::ptrdiff_t(row * size_t(c.H)), buffer.end(),
                                [](uint8_t v) { return v == 0xAB; }))
            << c.MaxW << "x" << c.MaxH;
    }
    // The picture is the editor's own: the level control's pixel and the panel's.
    std::vector<uint8_t> buffer(285 * 159 * 3);
    TSnapshotRequest r{buffer.data(), 285, 159, 0, 0, 0};
    Snapshot(a, r);
    const auto at = [&](int32_t X, int32_t Y) {
        const uint8_t* p = buffer.data() + (size_t(158 - Y) * 285 + size_t(X)) * 3;
        return 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    };
    EXPECT_EQ(at(20, 20), LevelFill);
    EXPECT_EQ(at(130, 20), OffFill);
    EXPECT_EQ(at(5, 150), PanelFill);
}

TEST_F(EditorHost, BadSnapshotRequestsDoNothing) {
    TFormPlug* a = Make(1);
    std::vector<uint8_t> buffer(285 * 159 * 3, 0xAB);
    const TSnapshotRequest hiddenEditor{buffer.data(), 100, 50, 0, 0, 0};
    TSnapshotRequest r = hiddenEditor;
    Snapshot(a, r);  // no editor window yet
    EXPECT_EQ(r.Width, 0);
    Show(a, HostA->Handle);
    const TSnapshotRequest cases[] = {
        {buffer.data(), 0, 50, 0, 0, 0},      {buffer.data(), 100, 0, 0, 0, 0},       {buffer.data(), -1, 50, 0, 0, 0},
        {buffer.data(), 100, -50, 0, 0, 0},   {buffer.data(), INT32_MIN, 5, 0, 0, 0}, {nullptr, 100, 50, 0, 0, 0},
        {buffer.data(), 100, 50, 0, 100, 50},  // answered already
        {buffer.data(), 100, 50, 0, -1, 0},
    };
    for (const TSnapshotRequest& c : cases) {
        TSnapshotRequest k = c;
        EXPECT_EQ(Snapshot(a, k), 0);
        EXPECT_EQ(k.Width, c.Width);
        EXPECT_EQ(k.Height, c.Height);
    }
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t v) { return v == 0xAB; }));
    // A null request.
    EXPECT_EQ(a->Object.Table->HandleMessage(&a->Object, hmSnapshot, 0, 0), 0);
}

// Shown and hidden 500 times while another thread renders through the table: the editor's
// windows come and go on this thread only, and every cycle leaves the lists as they were.
TEST_F(EditorHost, FiveHundredShowHideCyclesWhileAnotherThreadRenders) {
    TFormPlug* a = Make(1);
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        float in[2 * 64] = {}, out[2 * 64];
        while (!stop.load()) a->Object.Table->RenderEffect(&a->Object, in, out, 64);
    });
    const size_t windows = platform::LiveWindowCount();
    for (int i = 0; i < 500; ++i) {
        Show(a, i % 2 ? HostA->Handle : HostB->Handle);
        Tick();
        Show(a, 0);
    }
    stop = true;
    audio.join();
    EXPECT_GT(a->Rendered.load(), 0);
    EXPECT_TRUE(PlugHelper()->OpenEditors.empty());
    EXPECT_LE(platform::LiveWindowCount(), windows + 1);  // the panel's window, made once
    Host.Hints.clear();
    PointAt(320, 220);
    EXPECT_TRUE(Host.Hints.empty());  // the tracker is off the timer again
}

// Fifty instances with their editors shown, each snapshotted in turn, then destroyed in turn.
TEST_F(EditorHost, FiftyShownEditorsAnswerInTurn) {
    std::vector<TFormPlug*> plugs;
    for (int i = 0; i < 50; ++i) {
        plugs.push_back(Make(100 + i));
        Show(plugs.back(), i % 2 ? HostA->Handle : HostB->Handle);
    }
    EXPECT_EQ(PlugHelper()->OpenEditors.size(), 50u);
    Tick(2);
    std::vector<uint8_t> buffer(10 * 10 * 3);
    for (TFormPlug* p : plugs) {
        TSnapshotRequest r{buffer.data(), 10, 10, 0, 0, 0};
        Snapshot(p, r);
        EXPECT_EQ(r.Width, 10);
        float in[16] = {}, out[16];
        p->Object.Table->RenderEffect(&p->Object, in, out, 8);
    }
    for (TFormPlug* p : plugs) Destroy(p);
    EXPECT_TRUE(PlugHelper()->OpenEditors.empty());
    EXPECT_TRUE(PlugHelper()->Instances.empty());
}

}  // namespace
