// The loaded plugin's editor under a host that shares the platform: shown in the host's window,
// shown and hidden while another thread renders, fifty editors at once, and an instance destroyed
// with its editor shown. The host's clock and timers are the headless ones, moved by hand; the
// plugin's animation ticks run on them.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Messages.h"
#include "platform/Platform.h"
#include "platform/Windows.h"
#include "platform/headless/Injection.h"
#include "platform/headless/TestHooks.h"
#include "plugin/PluginLoading.h"

namespace {

using namespace plugtest;

// The host's side of the binary interface, by offsets.
using THandleMessage = intptr_t (*)(void*, int32_t, intptr_t, intptr_t);
using TAccessParam = int32_t (*)(void*, int32_t, int32_t, int32_t);
using TRenderEffect = void (*)(void*, const float*, float*, int32_t);
void* Slot(void* Plug, int N) { return (*static_cast<void** const*>(Plug))[N]; }
intptr_t Message(void* Plug, int32_t Id, intptr_t Index, intptr_t Value) {
    return reinterpret_cast<THandleMessage>(Slot(Plug, 1))(Plug, Id, Index, Value);
}
int32_t Param(void* Plug, int32_t Index, int32_t Value, int32_t Flags) {
    return reinterpret_cast<TAccessParam>(Slot(Plug, 6))(Plug, Index, Value, Flags);
}
void Render(void* Plug, const float* In, float* Out, int32_t Frames) {
    reinterpret_cast<TRenderEffect>(Slot(Plug, 7))(Plug, In, Out, Frames);
}
constexpr int32_t ShowEditor = 0, Reset = 11, Snapshot = 35, StoreAndMove = 0x11;
constexpr intptr_t EditorWindowOffset = 24;

struct TSnapshotRequest {
    uint8_t* Pixels;
    int32_t MaxWidth, MaxHeight, Reserved, Width, Height;
};

// A host block with a table of its own: main window for message 46, hints recorded with their
// tags, a real processing lock.
struct THost {
    void** Table;
    intptr_t Reserved = 0;
    intptr_t AppWindow = 0;
    platform::TWindowHandle Window = 0;
    std::recursive_mutex Processing;
    std::vector<std::pair<intptr_t, std::string>> Hints;

    static THost* Of(void* H) { return static_cast<THost*>(H); }
    static intptr_t Dispatch(void* H, intptr_t, int32_t Id, intptr_t, intptr_t) {
        return Id == 46 ? intptr_t(Of(H)->Window) : 0;
    }
    static void ParamChanged(void*, intptr_t, int32_t, int32_t) {}
    static void ShowHint(void* H, intptr_t Tag, const char* Text) { Of(H)->Hints.emplace_back(Tag, Text ? Text : ""); }
    static void Lock(void* H) { Of(H)->Processing.lock(); }
    static void Unlock(void* H) { Of(H)->Processing.unlock(); }
    inline static void* Slots[9] = {reinterpret_cast<void*>(&Dispatch),
                                    reinterpret_cast<void*>(&ParamChanged),
                                    reinterpret_cast<void*>(&ShowHint),
                                    nullptr,
                                    nullptr,
                                    nullptr,
                                    nullptr,
                                    reinterpret_cast<void*>(&Lock),
                                    reinterpret_cast<void*>(&Unlock)};
    THost() : Table(Slots) {}
};

intptr_t HostWindowProc(void*, const platform::TMessage& M) { return platform::DefWindowProc(M); }

class EditorFaults : public ::testing::Test {
protected:
    void SetUp() override {
        PinFontconfig();
        ASSERT_TRUE(platform::InitPlatform());
        platform::headless::ResetWindowSystem();
        platform::SetActiveClock(&Clock);
        platform::SetActiveTimerQueue(&Queue);
        platform::TCreateParams p;
        p.ClassName = "FaultsHostWindow";
        p.Style = platform::WsPopup | platform::WsVisible;
        p.X = 100, p.Y = 100, p.Width = 800, p.Height = 600;
        p.Proc = {nullptr, HostWindowProc};
        Host.Window = platform::CreateWindow(p);
        ASSERT_NE(Host.Window, 0u);
        Host.AppWindow = intptr_t(Host.Window);
        Plugin = std::make_unique<TLoadedPlugin>();
        ASSERT_TRUE(Plugin->Loaded()) << dlerror();
        for (int i = 0; i < 2048; ++i) Tone[i] = 0.5f * std::sin(float(i) * 0.05f);
    }
    void TearDown() override {
        Plugin.reset();  // unloads: the plugin's timers and windows go with it
        platform::DestroyWindow(Host.Window);
        platform::headless::ResetWindowSystem();
        platform::SetActiveTimerQueue(nullptr);
        platform::SetActiveClock(nullptr);
        platform::FinalizePlatform();
    }
    void* Make(intptr_t Tag) {
        void* p = Plugin->CreateFor(&Host, Tag);
        EXPECT_NE(p, nullptr);
        return p;
    }
    // Ticks of the host's clock with the messages they bring.
    void Tick(int N = 1) {
        for (int i = 0; i < N; ++i) {
            Queue.Advance(16);
            platform::ProcessMessages();
        }
    }
    static int32_t PictureWidth(void* Plug, int32_t Max = 10) {
        std::vector<uint8_t> buffer(size_t(Max) * size_t(Max) * 3);
        TSnapshotRequest r{buffer.data(), Max, Max, 0, 0, 0};
        Message(Plug, Snapshot, 0, reinterpret_cast<intptr_t>(&r));
        return r.Width;
    }
    static platform::TWindowHandle EditorWindow(void* Plug) {
        return *reinterpret_cast<platform::TWindowHandle*>(static_cast<uint8_t*>(Plug) + EditorWindowOffset);
    }

    platform::TTestClock Clock{10'000'000, 0};
    platform::TManualTimerQueue Queue{&Clock};
    THost Host;
    std::unique_ptr<TLoadedPlugin> Plugin;
    float Tone[2048 * 2] = {};
};

TEST_F(EditorFaults, FiveHundredShowHideCyclesWhileAnotherThreadRenders) {
    void* plug = Make(1);
    std::atomic<bool> stop{false};
    std::atomic<int64_t> rendered{0};
    std::thread audio([&] {
        std::vector<float> out(2048 * 2);
        while (!stop.load()) {
            // As a host does: the processing lock keeps the render call out while it is held.
            std::lock_guard<std::recursive_mutex> lock(Host.Processing);
            Render(plug, Tone, out.data(), 1024);
            rendered.fetch_add(1);
        }
    });
    for (int i = 0; i < 500; ++i) {
        Message(plug, ShowEditor, 0, intptr_t(Host.Window));
        platform::ProcessMessages();
        if (i % 25 == 0) Param(plug, 0, (i / 25) % 2, StoreAndMove);    // the sonogram buffer comes and goes
        if (i % 10 == 0) Message(plug, 1, 0, (i / 10) % 2 ? 0x10 : 0);  // suspended and resumed
        Tick();
        Message(plug, ShowEditor, 0, 0);
        platform::ProcessMessages();
    }
    stop = true;
    audio.join();
    EXPECT_GT(rendered.load(), 0);
    // Still a working editor.
    Message(plug, 1, 0, 0);
    Message(plug, ShowEditor, 0, intptr_t(Host.Window));
    platform::ProcessMessages();
    Tick(2);
    EXPECT_EQ(PictureWidth(plug, 1000), 285);
    TLoadedPlugin::Destroy(plug);
}

TEST_F(EditorFaults, FiftyShownEditorsRenderInTurn) {
    const size_t windows = platform::LiveWindowCount();
    std::vector<void*> plugs;
    for (int i = 0; i < 50; ++i) {
        plugs.push_back(Make(100 + i));
        Param(plugs.back(), 0, i % 2, StoreAndMove);
        Message(plugs.back(), ShowEditor, 0, intptr_t(Host.Window));
        platform::ProcessMessages();
        Message(plugs.back(), Reset, 0, 0);
    }
    std::vector<float> out(2048 * 2);
    for (int round = 0; round < 4; ++round) {
        for (void* p : plugs) Render(p, Tone, out.data(), 2048);
        Tick();
    }
    for (void* p : plugs) EXPECT_EQ(PictureWidth(p), 10);
    for (void* p : plugs) TLoadedPlugin::Destroy(p);
    platform::ProcessMessages();
    Tick(2);
    EXPECT_LE(platform::LiveWindowCount(), windows + 2);  // the plugin's tick and message windows at most
}

// Destroyed with its editor shown: nothing reaches it afterwards, neither a hint nor a tick, and
// the other editor goes on.
TEST_F(EditorFaults, AnInstanceDestroyedWithItsEditorShownGetsNothingMore) {
    void *a = Make(1), *b = Make(2);
    Message(a, ShowEditor, 0, intptr_t(Host.Window));
    Message(b, ShowEditor, 0, intptr_t(Host.Window));
    platform::ProcessMessages();
    // b's editor sits over a's in the same window; a's moves aside.
    platform::SetWindowPos(EditorWindow(a), 0, 400, 0, 0, 0, platform::SwpNoSize | platform::SwpNoZOrder);
    Tick();
    const platform::TIntPoint scopeA = platform::ClientToScreen(EditorWindow(a), {100, 80});
    const platform::TIntPoint scopeB = platform::ClientToScreen(EditorWindow(b), {100, 80});
    platform::headless::InjectMouseMove(scopeA.X, scopeA.Y);
    platform::ProcessMessages();
    Tick(2);
    ASSERT_FALSE(Host.Hints.empty());
    EXPECT_EQ(Host.Hints.back().first, 1);
    TLoadedPlugin::Destroy(a);
    Host.Hints.clear();
    std::vector<float> out(2048 * 2);
    for (int i = 0; i < 6; ++i) {
        platform::headless::InjectMouseMove(i % 2 ? scopeA.X : scopeB.X + i, i % 2 ? scopeA.Y : scopeB.Y);
        platform::ProcessMessages();
        Render(b, Tone, out.data(), 2048);
        Tick(3);
    }
    ASSERT_FALSE(Host.Hints.empty());
    for (const auto& [tag, text] : Host.Hints) EXPECT_EQ(tag, 2) << text;
    EXPECT_EQ(PictureWidth(b), 10);
    TLoadedPlugin::Destroy(b);
}

}  // namespace
