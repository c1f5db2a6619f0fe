// Under a host that does not use the platform itself, the plugin is the platform's only user:
// loading the plugin loads the platform library, and unloading the plugin unloads it again, after
// the platform has ended its threads. ASan's leak checker sees what each unload leaves behind.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "platform/Timers.h"
#include "plugin/PluginLoading.h"

namespace {

using namespace plugtest;

// A timer callback of the host: it stays loaded whatever the plugin does.
struct TTicks {
    std::mutex Lock;
    std::condition_variable Fired;
    int Count = 0;
    static void Tick(void* Self) {
        auto* t = static_cast<TTicks*>(Self);
        {
            std::lock_guard<std::mutex> guard(t->Lock);
            ++t->Count;
        }
        t->Fired.notify_all();
    }
    // Real time: the system queue's thread is the subject here.
    bool WaitFor(int N) {
        std::unique_lock<std::mutex> lock(Lock);
        return Fired.wait_for(lock, std::chrono::seconds(5), [&] { return Count >= N; });
    }
};

class PluginUnload : public ::testing::Test {
protected:
    void SetUp() override {
        PinFontconfig();
        WarmUpThreads();
        ASSERT_FALSE(IsLoaded(PlatformPath())) << "this host must not use the platform itself";
    }
};

TEST_F(PluginUnload, UnloadingThePluginEndsThePlatformsThreadAndUnloadsIt) {
    const int before = ThreadCount();
    TLoadedPlugin plugin;
    ASSERT_TRUE(plugin.Loaded()) << dlerror();
    EXPECT_TRUE(IsLoaded(PlatformPath()));
    THostBlock host;
    // The platform's timer thread runs while an instance lives. This host does not link the
    // platform, so it reaches the queue through the library's symbol.
    void* platform = dlopen(PlatformPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(platform, nullptr);
    using TQueueOf = platform::ITimerQueue& (*)();
    auto systemQueue = reinterpret_cast<TQueueOf>(dlsym(platform, "_ZN8platform16SystemTimerQueueEv"));
    ASSERT_NE(systemQueue, nullptr) << dlerror();
    void* plug = plugin.Create(host);
    ASSERT_NE(plug, nullptr);
    static TTicks ticks;  // static: a thread that outlived the unload would find it still there
    ASSERT_NE(systemQueue().CreateTimer(&TTicks::Tick, &ticks, 1, 1), 0u);
    ASSERT_TRUE(ticks.WaitFor(2));
    EXPECT_GT(ThreadCount(), before);
    dlclose(platform);

    TLoadedPlugin::Destroy(plug);
    plugin.Unload();
    EXPECT_FALSE(IsLoaded(PlatformPath()));
    EXPECT_FALSE(IsLoaded(PluginPath()));
    EXPECT_EQ(ThreadCountSettledAt(before), before);
}

// A user that unloads the platform while it still runs (no FinalizePlatform) leaves no thread
// either: the library's unload hook ends it before the library's code goes.
TEST_F(PluginUnload, ThePlatformUnloadedWhileRunningEndsItsThreadFirst) {
    const int before = ThreadCount();
    void* platform = dlopen(PlatformPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(platform, nullptr) << dlerror();
    auto init = reinterpret_cast<bool (*)()>(dlsym(platform, "_ZN8platform12InitPlatformEv"));
    using TQueueOf = platform::ITimerQueue& (*)();
    auto systemQueue = reinterpret_cast<TQueueOf>(dlsym(platform, "_ZN8platform16SystemTimerQueueEv"));
    ASSERT_NE(init, nullptr);
    ASSERT_NE(systemQueue, nullptr);
    EXPECT_TRUE(init());
    static TTicks ticks;
    ASSERT_NE(systemQueue().CreateTimer(&TTicks::Tick, &ticks, 1, 1), 0u);
    ASSERT_TRUE(ticks.WaitFor(1));
    dlclose(platform);
    EXPECT_FALSE(IsLoaded(PlatformPath()));
    EXPECT_EQ(ThreadCountSettledAt(before), before);
}

TEST_F(PluginUnload, ReloadingStartsAFreshPlatformEachTime) {
    const int before = ThreadCount();
    THostBlock host;
    for (int round = 0; round < 3; ++round) {
        TLoadedPlugin plugin;
        ASSERT_TRUE(plugin.Loaded()) << "round " << round << ": " << dlerror();
        ASSERT_TRUE(IsLoaded(PlatformPath())) << round;
        EXPECT_TRUE(plugin.CreateAndDestroy(host)) << round;
        EXPECT_TRUE(plugin.CreateAndDestroy(host)) << round;  // a second instance after the first is gone
        plugin.Unload();
        EXPECT_FALSE(IsLoaded(PlatformPath())) << round;
        EXPECT_EQ(ThreadCountSettledAt(before), before) << round;
    }
}

}  // namespace

// A host that exits with the plugin still loaded, an instance alive and its editor shown: the
// library's shut-down runs at exit before any of its static objects goes (the sanitizer builds
// report a use after free otherwise), and the process exits cleanly.
TEST(PluginExit, ExitingWithAnEditorShownEndsCleanly) {
    const auto run = [](bool DestroyFirst) {
        TLoadedPlugin* plugin = new TLoadedPlugin;  // never unloaded: the process exits with it
        static THostBlock host;
        void* plug = plugin->Create(host, 1);
        if (!plug) std::_Exit(3);
        using THandleMessage = intptr_t (*)(void*, int32_t, intptr_t, intptr_t);
        reinterpret_cast<THandleMessage>((*static_cast<void***>(plug))[1])(plug, 0, 0, 0x10001);
        if (DestroyFirst) TLoadedPlugin::Destroy(plug);
        std::exit(0);
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(run(false), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(run(true), ::testing::ExitedWithCode(0), "");
}
