// Under a host that uses the platform itself (as lumetra does), the plugin is one more user of
// the same platform library: unloading and reloading it leaves the platform running for the host,
// with the host's registry, windows and timers as they were.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "platform/Messages.h"
#include "platform/Platform.h"
#include "platform/Registry.h"
#include "platform/SharedLibrary.h"
#include "platform/Timers.h"
#include "platform/Windows.h"
#include "platform/headless/TestHooks.h"
#include "plugin/PluginLoading.h"

namespace {

using namespace plugtest;

constexpr uint32_t MsgHostTick = platform::MsgUser + 7;

std::atomic<platform::TWindowHandle> TickTarget{0};
void PostTick(void*) { platform::PostMessage(TickTarget.load(), MsgHostTick, 0, 0); }

intptr_t HostWindowProc(void* Data, const platform::TMessage& M) {
    if (M.Msg == MsgHostTick) ++*static_cast<int*>(Data);
    return 0;
}

class PlatformHost : public ::testing::Test {
protected:
    void SetUp() override {
        PinFontconfig();
        WarmUpThreads();
        ASSERT_TRUE(platform::InitPlatform());
        platform::RegClear();
        platform::RegWriteString(platform::THive::CurrentUser, "Software\\Host", "Name", "kept");
        Window = platform::CreateMessageWindow("HostWindow", platform::TWindowProc{&Ticks, HostWindowProc});
        ASSERT_NE(Window, 0u);
        TickTarget = Window;
        Timer = platform::SystemTimerQueue().CreateTimer(PostTick, nullptr, 1, 1);
        ASSERT_NE(Timer, 0u);
    }
    void TearDown() override {
        if (Timer) platform::SystemTimerQueue().DeleteTimer(Timer);
        platform::DestroyWindow(Window);
        platform::RegClear();
        platform::FinalizePlatform();
        EXPECT_FALSE(platform::PlatformRunning());
    }
    // Real time: the host's timer runs on the platform's own thread. True once a new tick arrived.
    bool TickArrives() {
        const int before = Ticks;
        for (int i = 0; i < 100 && Ticks == before; ++i) {
            platform::WaitMessage(50);
            platform::ProcessMessages();
        }
        return Ticks > before;
    }

    int Ticks = 0;
    platform::TWindowHandle Window = 0;
    platform::TTimerHandle Timer = 0;
};

TEST_F(PlatformHost, ThePluginSharesThePlatformAndLeavesItRunning) {
    ASSERT_TRUE(TickArrives());
    // The host's platform is the library the plugin loads.
    const std::string folder = platform::ModuleDirectoryOf(reinterpret_cast<const void*>(&platform::InitPlatform));
    EXPECT_TRUE(std::filesystem::equivalent(folder + "/lumetra_platform_x64.so", PlatformPath()));
    // What the host holds of the platform before the plugin comes; each unload must restore it.
    const size_t windows = platform::LiveWindowCount();
    const int graphics = platform::LiveGraphicsObjects();
    THostBlock host;
    for (int round = 0; round < 3; ++round) {
        {
            TLoadedPlugin plugin;
            ASSERT_TRUE(plugin.Loaded()) << round << ": " << dlerror();
            void* first = plugin.Create(host, 1);
            void* second = plugin.Create(host, 2);
            ASSERT_NE(first, nullptr);
            ASSERT_NE(second, nullptr);
            TLoadedPlugin::Destroy(first);
            TLoadedPlugin::Destroy(second);
            // The plugin found the platform running and did not seed a registry of its own.
            EXPECT_EQ(platform::RegReadString(platform::THive::CurrentUser, "Software\\Host", "Name"), "kept");
        }
        EXPECT_FALSE(IsLoaded(PluginPath())) << round;
        EXPECT_TRUE(platform::PlatformRunning()) << round;
        EXPECT_TRUE(platform::IsWindow(Window)) << round;
        EXPECT_EQ(platform::LiveWindowCount(), windows) << "the plugin left windows behind, round " << round;
        EXPECT_EQ(platform::LiveGraphicsObjects(), graphics) << "the plugin left graphics objects, round " << round;
        EXPECT_TRUE(TickArrives()) << "the host's timer stopped with the plugin, round " << round;
    }
}

TEST_F(PlatformHost, UsersNestAndTheLastOneEndsTheTimerThread) {
    EXPECT_FALSE(platform::InitPlatform());  // running already: the host started it
    platform::FinalizePlatform();
    EXPECT_TRUE(platform::PlatformRunning());
    EXPECT_TRUE(TickArrives());

    const int withThread = ThreadCount();
    platform::FinalizePlatform();  // the host's own: the last user
    EXPECT_FALSE(platform::PlatformRunning());
    EXPECT_EQ(ThreadCountSettledAt(withThread - 1), withThread - 1);
    Timer = 0;  // dropped with the thread
    // A new user starts afresh; a timer starts a new thread.
    ASSERT_TRUE(platform::InitPlatform());
    Timer = platform::SystemTimerQueue().CreateTimer(PostTick, nullptr, 1, 1);
    ASSERT_NE(Timer, 0u);
    EXPECT_TRUE(TickArrives());
    EXPECT_EQ(ThreadCount(), withThread);
}

}  // namespace
