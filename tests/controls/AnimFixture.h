#pragma once
// The shared animation timer of the font-cache library ticking every 16 ms on a test clock, for
// kit tests that watch animations. Start it before the kit fixture's set-up and stop it after its
// tear-down.
#include <gtest/gtest.h>

#include "platform/Locator.h"
#include "platform/SharedLibrary.h"
#include "platform/headless/TestHooks.h"
#include "platform/vcl/Forms.h"
#include "uikit/QuickDispMetrics.h"
#include "uikit/QuickTimers.h"

namespace controls::test {

class TAnimationClock {
public:
    void Install() {
        platform::SetActiveClock(&Clock);
        platform::SetActiveTimerQueue(&Queue);
    }
    // After the window system is up: fixed 16 ms ticks (no compositor timing) and the library's timer.
    void Start() {
        platform::TScreenSettings s = platform::ScreenSettings();
        s.HasCompositionTiming = false;
        platform::SetScreenSettings(s);
        ASSERT_NE(Acquire(), nullptr) << "QuickFontCache_x64.so not found beside the test";
        uikit::SetSharedAnimTimerSource(Acquire());
        uikit::SmoothingFactor = 128;
        uikit::InitQuickTimers();
    }
    void Stop() {
        uikit::FinalizeQuickTimers();
        uikit::SetSharedAnimTimerSource(nullptr);
        platform::SetActiveTimerQueue(nullptr);
        platform::SetActiveClock(nullptr);
    }
    void Tick(int N = 1) {
        for (int i = 0; i < N; ++i) {
            Queue.Advance(16);
            vcl::Application->ProcessMessages();
        }
    }
    platform::TTestClock Clock{10'000'000, 0};
    platform::TManualTimerQueue Queue{&Clock};

private:
    using TAcquire = void* (*)();
    static TAcquire Acquire() {
        static TAcquire acquire = [] {
            const platform::TLibraryHandle lib = platform::LoadLocatedLibrary("QuickFontCache.dll");
            return lib ? reinterpret_cast<TAcquire>(platform::LibrarySymbol(lib, "AcquireSharedAnimTimer")) : nullptr;
        }();
        return acquire;
    }
};

}  // namespace controls::test
